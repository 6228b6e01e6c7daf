#include "disc/save_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "disc/posix_io.h"

namespace journal {
namespace {

constexpr char kMagic[8] = {'S', 'C', 'T', 'V', 'J', 'R', 'N', '1'};
constexpr char kCommit[8] = {'S', 'C', 'T', 'V', 'C', 'M', 'T', '1'};
constexpr std::size_t kHeaderBytes = 64;
constexpr std::size_t kRecordHeaderBytes = 16;
constexpr std::size_t kTrailerBytes = 24;
// No save writes a piece larger than this; a record claiming more is damage.
constexpr std::uint64_t kLargestPiece = 1 << 20;
constexpr std::size_t kBufferBytes = 1 << 20;

// Which image a journal belongs to: a file by its file system and inode, a
// device by its device number.
struct Identity {
    std::uint64_t kind = 0;  // 1 file, 2 device
    std::uint64_t a = 0, b = 0;
    bool operator==(const Identity&) const = default;
};

Identity IdentityOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    if (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)) return {2, static_cast<std::uint64_t>(st.st_rdev), 0};
    return {1, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void Put64(std::uint8_t* at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t Get64(const std::uint8_t* at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return v;
}

// A 64-bit checksum over the journal's bytes, eight at a time.
class Checksum {
public:
    void Add(const std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            mWord |= static_cast<std::uint64_t>(p[i]) << (8 * mFill);
            if (++mFill == 8) Mix();
        }
    }
    std::uint64_t Value() {
        if (mFill > 0) Mix();
        return mHash;
    }

private:
    void Mix() {
        mHash ^= mWord;
        mHash *= 0x100000001B3ull;
        mHash ^= mHash >> 29;
        mWord = 0;
        mFill = 0;
    }
    std::uint64_t mHash = 0xCBF29CE484222325ull;
    std::uint64_t mWord = 0;
    int mFill = 0;
};

// Syncs a folder, so that a name made, renamed or removed in it lasts.
bool SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = !posix_io::Faulted(posix_io::Op::kWrite, fd) && (::fsync(fd) == 0 || errno == EINVAL);
    ::close(fd);
    return ok;
}

bool SyncData(int fd) {
    if (posix_io::Faulted(posix_io::Op::kWrite, fd)) return false;
    return ::fdatasync(fd) == 0 || errno == EINVAL;
}

// Buffered writing of a journal, summing what it writes.
class Writer {
public:
    explicit Writer(int fd) : mFd(fd) { mBuffer.reserve(kBufferBytes); }
    bool Put(const std::uint8_t* p, std::size_t n, bool sum = true) {
        if (sum) mSum.Add(p, n);
        if (mBuffer.size() + n > kBufferBytes && !Flush()) return false;
        if (n >= kBufferBytes) return posix_io::WriteAll(mFd, p, n);
        mBuffer.insert(mBuffer.end(), p, p + n);
        return true;
    }
    bool Flush() {
        if (mBuffer.empty()) return true;
        const bool ok = posix_io::WriteAll(mFd, mBuffer.data(), mBuffer.size());
        mBuffer.clear();
        return ok;
    }
    std::uint64_t Sum() { return mSum.Value(); }

private:
    int mFd;
    std::vector<std::uint8_t> mBuffer;
    Checksum mSum;
};

bool WriteJournalFile(int out, const Identity& id, std::int64_t newLength, std::span<const Piece> pieces) {
    Writer w(out);
    std::uint8_t header[kHeaderBytes] = {};
    std::memcpy(header, kMagic, 8);
    Put64(header + 8, pieces.size());
    Put64(header + 16, static_cast<std::uint64_t>(newLength));
    Put64(header + 24, id.kind);
    Put64(header + 32, id.a);
    Put64(header + 40, id.b);
    if (!w.Put(header, sizeof header)) return false;
    for (const Piece& p : pieces) {
        std::uint8_t record[kRecordHeaderBytes] = {};
        Put64(record, static_cast<std::uint64_t>(p.offset));
        Put64(record + 8, p.bytes.size());
        if (!w.Put(record, sizeof record) || !w.Put(p.bytes.data(), p.bytes.size())) return false;
    }
    std::uint8_t trailer[kTrailerBytes] = {};
    std::memcpy(trailer, kCommit, 8);
    Put64(trailer + 8, pieces.size());
    Put64(trailer + 16, w.Sum());
    return w.Put(trailer, sizeof trailer, false) && w.Flush();
}

// A journal read whole and found complete.
struct Parsed {
    std::vector<std::uint8_t> bytes;
    Identity id;
    std::int64_t newLength = 0;
    std::vector<Piece> pieces;
};

bool ReadWhole(const std::filesystem::path& path, std::vector<std::uint8_t>& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        out.resize(static_cast<std::size_t>(st.st_size));
        ok = posix_io::PreadFull(fd, out.data(), st.st_size, 0) == st.st_size;
    }
    ::close(fd);
    return ok;
}

bool Parse(const std::filesystem::path& path, Parsed& j) {
    if (!ReadWhole(path, j.bytes)) return false;
    const auto& b = j.bytes;
    if (b.size() < kHeaderBytes + kTrailerBytes || std::memcmp(b.data(), kMagic, 8) != 0) return false;
    const std::uint64_t count = Get64(b.data() + 8);
    j.newLength = static_cast<std::int64_t>(Get64(b.data() + 16));
    j.id = {Get64(b.data() + 24), Get64(b.data() + 32), Get64(b.data() + 40)};
    if (j.newLength < 0) return false;
    Checksum sum;
    sum.Add(b.data(), kHeaderBytes);
    std::size_t at = kHeaderBytes;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (b.size() - at < kRecordHeaderBytes + kTrailerBytes) return false;
        const std::uint64_t offset = Get64(b.data() + at);
        const std::uint64_t length = Get64(b.data() + at + 8);
        if (offset > (std::uint64_t(1) << 62) || length > kLargestPiece) return false;
        if (b.size() - at - kRecordHeaderBytes < length + kTrailerBytes) return false;
        sum.Add(b.data() + at, kRecordHeaderBytes + length);
        j.pieces.push_back({static_cast<std::int64_t>(offset), {b.data() + at + kRecordHeaderBytes, length}});
        at += kRecordHeaderBytes + length;
    }
    return b.size() - at == kTrailerBytes && std::memcmp(b.data() + at, kCommit, 8) == 0 &&
           Get64(b.data() + at + 8) == count && Get64(b.data() + at + 16) == sum.Value();
}

std::string Escaped(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string r;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

std::filesystem::path PartOf(const std::filesystem::path& journal) { return journal.string() + ".part"; }

void RemoveQuietly(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

}  // namespace

std::filesystem::path StateFolder() {
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "Sectrove";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && home[0] == '/' ? home : "/tmp") / ".local" / "state" / "Sectrove";
}

Places PlacesFor(const std::filesystem::path& image, int fd, std::int64_t partition) {
    Places places;
    struct stat st {};
    const bool device = ::fstat(fd, &st) == 0 && (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode));
    if (!device && partition < 0 && image.has_filename()) {
        places.beside = image.parent_path() / ("." + image.filename().string() + ".sectrove-journal");
    }
    std::string key;
    if (device || partition >= 0) {
        key = "device-" + Escaped(image.string());
    } else {
        key = "file-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
    }
    if (partition >= 0) key += "," + std::to_string(partition);
    places.state = StateFolder() / "journals" / (key + ".journal");
    return places;
}

std::filesystem::path Write(const Places& places, int fd, std::int64_t newLength, std::span<const Piece> pieces) {
    const Identity id = IdentityOf(fd);
    for (const auto& path : {places.beside, places.state}) {
        if (path.empty()) continue;
        if (path == places.state) {
            std::error_code ec;
            std::filesystem::create_directories(path.parent_path(), ec);
            ::chmod(path.parent_path().parent_path().c_str(), 0700);
        }
        // Written under a working name and renamed once whole and synced: a
        // complete journal of an earlier save is never half overwritten.
        const auto part = PartOf(path);
        const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0) continue;
        bool ok = WriteJournalFile(out, id, newLength, pieces) && SyncData(out);
        ok = ::close(out) == 0 && ok;
        ok = ok && !posix_io::Faulted(posix_io::Op::kWrite, -1) && ::rename(part.c_str(), path.c_str()) == 0;
        if (!ok) {
            RemoveQuietly(part);
            return {};
        }
        // The journal's name must last before a byte of the image changes.
        if (!SyncFolder(path.parent_path())) return {};
        return path;
    }
    return {};
}

bool ApplyInPlace(int fd, std::int64_t newLength, std::span<const Piece> pieces) {
    for (const Piece& p : pieces) {
        const auto n = static_cast<std::int64_t>(p.bytes.size());
        if (posix_io::PwriteFull(fd, p.bytes.data(), n, p.offset) != n) return false;
    }
    if (newLength > 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return false;
        if (S_ISREG(st.st_mode) && st.st_size < newLength &&
            (posix_io::Faulted(posix_io::Op::kWrite, fd) || ::ftruncate(fd, newLength) != 0))
            return false;
    }
    return SyncData(fd);
}

void Remove(const std::filesystem::path& path) {
    if (path.empty() || posix_io::Faulted(posix_io::Op::kWrite, -1)) return;
    if (::unlink(path.c_str()) == 0) SyncFolder(path.parent_path());
}

Found Recover(const Places& places, int fd) {
    Found found = Found::kNone;
    const Identity id = IdentityOf(fd);
    for (const auto& path : {places.beside, places.state}) {
        if (path.empty()) continue;
        // A journal still being written when its save was killed.
        RemoveQuietly(PartOf(path));
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) continue;
        Parsed j;
        if (!Parse(path, j) || !(j.id == id)) {
            RemoveQuietly(path);
            if (found == Found::kNone) found = Found::kDiscarded;
            continue;
        }
        if (!ApplyInPlace(fd, j.newLength, j.pieces)) return Found::kFailed;
        Remove(path);
        found = Found::kApplied;
    }
    return found;
}

void RemoveLeftovers(const std::filesystem::path& image) {
    if (!image.has_filename() || !image.is_absolute()) return;
    const std::string prefix = "." + image.filename().string() + ".sectrove-";
    DIR* dir = ::opendir(image.parent_path().c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // A temporary file is the prefix and six characters of mkstemp's.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    }
    ::closedir(dir);
    for (const auto& name : names) {
        const auto path = image.parent_path() / name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // A writer that is still at work holds its file locked.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) RemoveQuietly(path);
        ::close(fd);
    }
}

}  // namespace journal
