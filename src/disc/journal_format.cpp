/*
 * Turns a save journal into bytes and back, and does the image and file look-ups around it. Writer
 * passes records to the file while summing them, and the header, which carries such a sum, is
 * encoded separately. Going back, ReadHeader fills in the fields only once the checksum holds, and
 * a Reader takes the records up to the end it was given. InPlace lengthens, writes and syncs the
 * image, in that order. Identities taken from a descriptor and from a path go through one routine,
 * so they can be compared with each other.
 */
#include "disc/journal_format.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "disc/posix_io.h"
#include "disc/save_journal.h"

namespace journal::format {
namespace {
constexpr std::size_t kBufferBytes = 64 * 1024;
// The checksum covers the 88 bytes before it and fills the last 8 of the 96, so a field is covered
// only if it lies below this offset.
constexpr std::int64_t kHeaderSumAt = 88;
}  // namespace

void Put64(std::uint8_t* at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t Get64(const std::uint8_t* at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return v;
}

namespace {
// The algorithm looked up once: a lookup for every digest (a save takes one
// for each 512 bytes it replaces) costs more than hashing the bytes.
const EVP_MD* Sha256Method() {
    // Set on the first call and kept for the life of the process, so the fetched method is not
    // freed; if the fetch fails, EVP_sha256() serves.
    static const EVP_MD* const md = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched ? fetched : EVP_sha256();
    }();
    return md;
}
}  // namespace

Digest::Digest() : mCtx(EVP_MD_CTX_new()) {
    if (!mCtx || EVP_DigestInit_ex(mCtx, Sha256Method(), nullptr) != 1) throw std::bad_alloc();
}

Digest::~Digest() { EVP_MD_CTX_free(mCtx); }

void Digest::Add(const std::uint8_t* p, std::size_t n) {
    if (n > 0) EVP_DigestUpdate(mCtx, p, n);
}

std::array<std::uint8_t, 32> Digest::Final() {
    std::array<std::uint8_t, 32> out{};
    unsigned int n = 0;
    EVP_DigestFinal_ex(mCtx, out.data(), &n);
    // Starts the context over: a second Final or Sum with no Add between gives the digest of no
    // bytes, not the same value again.
    EVP_DigestInit_ex(mCtx, Sha256Method(), nullptr);
    return out;
}

std::uint64_t Digest::Sum() {
    const auto d = Final();
    return Get64(d.data());
}

namespace {
std::uint64_t HeaderSum(const std::uint8_t* h) {
    Digest d;
    d.Add(h, kHeaderSumAt);
    return d.Sum();
}
}  // namespace

void EncodeHeader(const Header& h, std::uint8_t* out) {
    std::memset(out, 0, kHeaderBytes);
    std::memcpy(out, h.timed ? kMagic : kMagicWithoutTime, 8);
    Put64(out + 8, h.state);
    Put64(out + 16, h.count);
    Put64(out + 24, static_cast<std::uint64_t>(h.oldLength));
    Put64(out + 32, static_cast<std::uint64_t>(h.newLength));
    Put64(out + 40, static_cast<std::uint64_t>(h.low));
    Put64(out + 48, static_cast<std::uint64_t>(h.high));
    Put64(out + 56, static_cast<std::uint64_t>(h.body));
    Put64(out + 64, h.bodySum);
    Put64(out + 72, h.identity);
    Put64(out + 80, h.replacing);
    Put64(out + kHeaderSumAt, HeaderSum(out));
}

void SetState(std::uint8_t* header, std::uint64_t state) {
    Put64(header + 8, state);
    Put64(header + kHeaderSumAt, HeaderSum(header));
}

HeaderRead ReadHeader(int jfd, Header& h) {
    std::uint8_t b[kHeaderBytes];
    bool failed = false;
    const std::int64_t got = posix_io::PreadFull(jfd, b, kHeaderBytes, 0, &failed);
    if (failed || got < 0) return HeaderRead::kUnreadable;
    // A header never written: a save killed while writing its records (or
    // before), which left the image as it was.
    const bool zeros = std::all_of(b, b + got, [](std::uint8_t c) { return c == 0; });
    // A short file is blank only if what it has is all zeros; an empty one qualifies, as there is
    // no byte to fail the test.
    if (got < kHeaderBytes) return zeros ? HeaderRead::kBlank : HeaderRead::kDamaged;
    if (zeros) return HeaderRead::kBlank;
    const bool timed = std::memcmp(b, kMagic, 8) == 0;
    if ((!timed && std::memcmp(b, kMagicWithoutTime, 8) != 0) || Get64(b + kHeaderSumAt) != HeaderSum(b))
        return HeaderRead::kDamaged;
    h.timed = timed;
    h.state = Get64(b + 8);
    h.count = Get64(b + 16);
    h.oldLength = static_cast<std::int64_t>(Get64(b + 24));
    h.newLength = static_cast<std::int64_t>(Get64(b + 32));
    h.low = static_cast<std::int64_t>(Get64(b + 40));
    h.high = static_cast<std::int64_t>(Get64(b + 48));
    h.body = static_cast<std::int64_t>(Get64(b + 56));
    h.bodySum = Get64(b + 64);
    h.identity = Get64(b + 72);
    h.replacing = Get64(b + 80);
    return HeaderRead::kWhole;
}

void ModifiedAt(int fd, std::uint8_t* out) {
    struct stat st {};
    const bool file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    Put64(out, file ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0);
    Put64(out + 8, file ? static_cast<std::uint64_t>(st.st_mtim.tv_nsec) : 0);
}

// Rounds up: 513 bytes give 1024 / 512 = 2 units, 512 give 1, and 0 gives 0.
std::int64_t UnitsOf(std::int64_t n) { return (n + kUnit - 1) / kUnit; }

Writer::Writer(int fd, std::int64_t at) : mFd(fd), mAt(at), mBuffer(kBufferBytes) {}

bool Writer::Put(const std::uint8_t* p, std::size_t n) {
    // Counted before any write, so Sum and Bytes describe the file only if every Put and the
    // closing Flush returned true.
    mSum.Add(p, n);
    mBytes += static_cast<std::int64_t>(n);
    // Not copied: a large record (a piece's new bytes) goes to the file from
    // where it lies, after what the buffer holds.
    const bool large = n >= mBuffer.size() / 2;
    // Flushing first keeps the file in the order of the calls. Afterwards the buffer is empty, and
    // a record that is not large (under 32,768 bytes) is sure to fit its 65,536.
    if ((large || mFill + n > mBuffer.size()) && !Flush()) return false;
    if (large) return Out(p, n);
    std::memcpy(mBuffer.data() + mFill, p, n);
    mFill += n;
    return true;
}

bool Writer::Flush() {
    if (mFill == 0) return true;
    const bool ok = Out(mBuffer.data(), mFill);
    // Emptied even after a failed write: the bytes are not tried again, so a failure is final for
    // this Writer.
    mFill = 0;
    return ok;
}

bool Writer::Out(const std::uint8_t* p, std::size_t n) {
    const auto count = static_cast<std::int64_t>(n);
    if (posix_io::PwriteFull(mFd, p, count, mAt) != count) return false;
    mAt += count;
    return true;
}

bool Reader::Get(std::uint8_t* into, std::int64_t n) {
    // Subtracting avoids the overflow that mAt + n could have when `n` comes from a damaged
    // record.
    if (n < 0 || mEnd - mAt < n) return false;
    bool failed = false;
    const std::int64_t got = posix_io::PreadFull(mFd, into, n, mAt, &failed);
    if (failed) mRefused = true;
    // A file that ends before mEnd stops here with Refused() still false; position and sum have
    // not moved.
    if (got != n) return false;
    mSum.Add(into, static_cast<std::size_t>(n));
    mAt += n;
    return true;
}

// Makes `folder` (the state folder's journals) and whatever folders above it
// are missing, the user's own, each made to last: the folder holding a new
// one is synced, or a journal written into it could vanish with it in a power
// cut while the image holds its pieces half written.
void MakeFolders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    // Climbs from the deepest folder to the first name that exists, stopping at the root; the list
    // is then walked backwards so that parents are made before children.
    for (auto p = folder; !p.empty() && p.has_relative_path(); p = p.parent_path()) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) == 0) break;
        missing.push_back(p);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // The state folder and what is in it are the user's alone.
        const bool ours = it->string().starts_with(StateFolder().string());
        if (::mkdir(it->c_str(), ours ? 0700 : 0777) != 0 && errno != EEXIST) return;
        SyncFolder(it->parent_path());
    }
    ::chmod(StateFolder().c_str(), 0700);
}

bool SyncData(int fd) {
    if (posix_io::Faulted(posix_io::Op::kWrite, fd)) return false;
    return ::fdatasync(fd) == 0 || errno == EINVAL;
}

std::int64_t LengthOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    if (S_ISREG(st.st_mode)) return st.st_size;
    // A block device reports no useful size in st_size, so its end is found by seeking, which
    // moves the descriptor's file position.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    return end < 0 ? -1 : end;
}

bool IsRegular(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool Trusted(const struct stat& journal, int imageFd) {
    struct stat image {};
    const bool imageKnown = imageFd >= 0 && ::fstat(imageFd, &image) == 0;
    const bool mine = journal.st_uid == ::geteuid() || (imageKnown && journal.st_uid == image.st_uid);
    // Mode 0644 passes and 0664 does not. With no image to look at, only the effective user's own
    // journal can pass.
    return mine && (journal.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool ReadImage(int fd, std::int64_t offset, std::uint8_t* into, std::int64_t n) {
    bool failed = false;
    const std::int64_t got = posix_io::PreadFull(fd, into, n, offset, &failed);
    if (failed) return false;
    const std::int64_t keep = std::max<std::int64_t>(got, 0);
    // Clears the tail so that no stale bytes of the caller's buffer pass for image data: 512 bytes
    // asked for 200 before the end give 200 read and 312 zeros.
    if (keep < n) std::memset(into + keep, 0, static_cast<std::size_t>(n - keep));
    return true;
}

bool InPlace::Lengthen(std::int64_t newLength) {
    // Never shortens, and leaves devices alone. A length that cannot be read (-1) counts as too
    // short and goes on to ftruncate.
    if (newLength <= 0 || !IsRegular(mFd) || LengthOf(mFd) >= newLength) return true;
    if (posix_io::Faulted(posix_io::Op::kWrite, mFd)) return false;
    mTouched = true;
    return ::ftruncate(mFd, newLength) == 0;
}

bool InPlace::Put(std::int64_t offset, std::span<const std::uint8_t> bytes) {
    const auto n = static_cast<std::int64_t>(bytes.size());
    const std::int64_t wrote = posix_io::PwriteFull(mFd, bytes.data(), n, offset);
    // A short write still counts as a change; only -1 is taken to mean that nothing reached the
    // image.
    if (wrote != -1) mTouched = true;
    return wrote == n;
}

namespace {
struct Stat {
    std::uint64_t device = 0, inode = 0, birth = 0;
    bool birthKnown = false;
    unsigned mode = 0;
};
constexpr unsigned kAsked = STATX_TYPE | STATX_INO | STATX_BTIME;
// The file open on `fd`, or (with a path) the file `path` names, its last
// link not followed.
bool StatOf(int fd, Stat& out, const char* path = nullptr) {
    struct statx sx {};
    if (path) {
        if (::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kAsked, &sx) != 0) return false;
    } else if (fd < 0 || ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, kAsked, &sx) != 0) {
        return false;
    }
    out.mode = sx.stx_mode;
    out.device = static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    out.inode = sx.stx_ino;
    // Tests stand for a file system that keeps no birth times here.
    out.birthKnown = (sx.stx_mask & STATX_BTIME) != 0 && !posix_io::Faulted(posix_io::Op::kBirthTime, fd);
    // Joined into nanoseconds: 2 s and 5 ns give 2,000,000,005. When unknown it stays 0, and the
    // identity rests on device and inode alone.
    if (out.birthKnown)
        out.birth = static_cast<std::uint64_t>(sx.stx_btime.tv_sec) * 1000000000u + sx.stx_btime.tv_nsec;
    return true;
}
}  // namespace

namespace {
// Hashes three fixed-width numbers rather than the struct, so padding and the mode have no say: a
// chmod keeps the identity.
std::uint64_t IdentityFrom(const Stat& st) {
    std::uint8_t b[24];
    Put64(b, st.device);
    Put64(b + 8, st.inode);
    Put64(b + 16, st.birth);
    Digest d;
    d.Add(b, sizeof b);
    return d.Sum();
}
}  // namespace

std::uint64_t IdentityOf(int fd) {
    Stat st;
    return StatOf(fd, st) ? IdentityFrom(st) : 0;
}

std::uint64_t IdentityAt(const std::filesystem::path& p) {
    Stat st;
    return StatOf(-1, st, p.c_str()) ? IdentityFrom(st) : 0;
}

std::vector<FolderFile> FilesIn(const std::filesystem::path& folder) {
    std::vector<FolderFile> files;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return files;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && name.find(".sectrove-") == std::string::npos) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        // The type and the identity from one look, the name's own file: no
        // link is followed, whatever the folder's entry says of its type.
        Stat st;
        const auto path = folder / name;
        if (StatOf(-1, st, path.c_str()) && S_ISREG(st.mode)) files.push_back({path, IdentityFrom(st)});
    }
    return files;
}

int OpenListed(const FolderFile& file) {
    // O_NONBLOCK keeps a FIFO put under the name from hanging the open; the check below then turns
    // it away.
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // Checked on the open descriptor, so a rename after the open cannot change which file is being
    // judged.
    if (!IsRegular(fd) || IdentityOf(fd) != file.identity) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool BirthKnown(int fd) {
    Stat st;
    return StatOf(fd, st) && st.birthKnown;
}

bool ContentSum(int fd, std::uint64_t& sum) {
    std::vector<std::uint8_t> buffer(kBufferBytes);
    Digest d;
    for (std::int64_t at = 0;;) {
        bool failed = false;
        const std::int64_t got = posix_io::PreadFull(fd, buffer.data(), static_cast<std::int64_t>(buffer.size()), at, &failed);
        if (failed || got < 0) return false;
        d.Add(buffer.data(), static_cast<std::size_t>(got));
        at += got;
        // A read short of the buffer is taken as the end. A file of exactly 65,536 bytes takes a
        // second read, of 0 bytes, to get here.
        if (got < static_cast<std::int64_t>(buffer.size())) break;
    }
    sum = d.Sum();
    return true;
}

namespace {
std::string Escaped(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string r;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        // The percent sign is escaped too, so two paths cannot share an escaped name: "/a b"
        // becomes %2Fa%20b.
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
}  // namespace

std::string KeyOf(const std::filesystem::path& p) {
    std::string key = Escaped(p.string());
    // The limit is on the escaped length, where one byte may take three characters. The digest
    // form has a fixed 7 + 64 = 71.
    if (key.size() <= 160) return key;
    const std::string s = p.string();
    const auto digest = Sha256({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
    static const char* hex = "0123456789abcdef";
    key = "sha256-";
    for (const auto b : digest) {
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    return key;
}

}  // namespace journal::format
