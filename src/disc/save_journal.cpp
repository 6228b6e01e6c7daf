#include "disc/save_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// The file:
//   header (96 bytes, written last)
//     0 magic, 8 state, 16 record count, 24 image length before, 32 image
//     length after, 40 and 48 the bounds the records lie in, 56 bytes of the
//     records, 64 checksum of the records, 72 checksum of the header (its
//     state left out), 80 zeros
//   records, each: offset (8), length (8), the SHA-256 of the old bytes of
//   every 512-byte unit of the piece (32 each), the new bytes
// A piece starts and ends on a 512-byte boundary: a crash may tear a piece
// written in place, but not a unit (a device sector), so each unit holds its
// old or its new bytes.
// Numbers are little-endian.
constexpr char kMagic[8] = {'S', 'C', 'T', 'V', 'J', 'R', 'N', '2'};
constexpr std::uint64_t kCommitted = 1;
constexpr std::uint64_t kDone = 2;
constexpr std::int64_t kHeaderBytes = 96;
constexpr std::int64_t kRecordHeaderBytes = 16;
constexpr std::int64_t kUnit = 512;
constexpr std::int64_t kHashBytes = 32;
// No save writes a piece larger than this; a record claiming more is damage.
constexpr std::int64_t kLargestPiece = 1 << 20;
constexpr std::size_t kBufferBytes = 1 << 20;

void Put64(std::uint8_t* at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t Get64(const std::uint8_t* at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return v;
}

std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// A 64-bit checksum taken eight bytes at a time; the same whatever pieces the
// bytes arrive in. It only has to tell a torn or damaged file from a whole one.
class Checksum {
public:
    void Add(const std::uint8_t* p, std::size_t n) {
        if (mFill > 0) {
            const std::size_t k = std::min(n, 8 - mFill);
            std::memcpy(mTail + mFill, p, k);
            mFill += k;
            p += k;
            n -= k;
            if (mFill < 8) return;
            Word(mTail);
            mFill = 0;
        }
        for (; n >= 8; n -= 8, p += 8) Word(p);
        if (n > 0) {
            std::memcpy(mTail, p, n);
            mFill = n;
        }
    }
    std::uint64_t Value() const {
        std::uint64_t h = mHash;
        for (std::size_t i = 0; i < mFill; ++i) h = Rotl(h ^ (mTail[i] * kP5), 11) * kP1;
        h ^= static_cast<std::uint64_t>(mWords) * 8 + static_cast<std::uint64_t>(mFill);
        h ^= h >> 33;
        h *= kP2;
        h ^= h >> 29;
        h *= kP3;
        h ^= h >> 32;
        return h;
    }

private:
    static constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ull;
    static constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
    static constexpr std::uint64_t kP3 = 0x165667B19E3779F9ull;
    static constexpr std::uint64_t kP4 = 0x85EBCA77C2B2AE63ull;
    static constexpr std::uint64_t kP5 = 0x27D4EB2F165667C5ull;
    void Word(const std::uint8_t* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        mHash ^= Rotl(w * kP2, 31) * kP1;
        mHash = Rotl(mHash, 27) * kP1 + kP4;
        ++mWords;
    }
    std::uint64_t mHash = kP5;
    std::uint64_t mWords = 0;
    std::uint8_t mTail[8] = {};
    std::size_t mFill = 0;
};

// SHA-256 (FIPS 180-4).
class Sha {
public:
    void Add(const std::uint8_t* p, std::size_t n) {
        mBits += static_cast<std::uint64_t>(n) * 8;
        while (n > 0) {
            if (mFill == 0 && n >= 64) {
                Block(p);
                p += 64;
                n -= 64;
                continue;
            }
            const std::size_t k = std::min<std::size_t>(n, 64 - mFill);
            std::memcpy(mBuf + mFill, p, k);
            mFill += k;
            p += k;
            n -= k;
            if (mFill == 64) {
                Block(mBuf);
                mFill = 0;
            }
        }
    }
    std::array<std::uint8_t, 32> Digest() {
        const std::uint64_t bits = mBits;
        const std::uint8_t one = 0x80;
        Add(&one, 1);
        const std::uint8_t zero = 0;
        while (mFill != 56) Add(&zero, 1);
        std::uint8_t len[8];
        for (int i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
        Add(len, 8);
        std::array<std::uint8_t, 32> out{};
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j) out[static_cast<std::size_t>(4 * i + j)] = static_cast<std::uint8_t>(mH[i] >> (24 - 8 * j));
        return out;
    }

private:
    static std::uint32_t R(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
    void Block(const std::uint8_t* p) {
        static constexpr std::uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<std::uint32_t>(p[4 * i]) << 24 | static_cast<std::uint32_t>(p[4 * i + 1]) << 16 |
                   static_cast<std::uint32_t>(p[4 * i + 2]) << 8 | p[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = R(w[i - 15], 7) ^ R(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = R(w[i - 2], 17) ^ R(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = mH[0], b = mH[1], c = mH[2], d = mH[3], e = mH[4], f = mH[5], g = mH[6], h = mH[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = h + (R(e, 6) ^ R(e, 11) ^ R(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const std::uint32_t t2 = (R(a, 2) ^ R(a, 13) ^ R(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        mH[0] += a;
        mH[1] += b;
        mH[2] += c;
        mH[3] += d;
        mH[4] += e;
        mH[5] += f;
        mH[6] += g;
        mH[7] += h;
    }
    std::uint32_t mH[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::uint8_t mBuf[64] = {};
    std::size_t mFill = 0;
    std::uint64_t mBits = 0;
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

// The length of the file or device open on `fd`; -1 when unknown.
std::int64_t LengthOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    if (S_ISREG(st.st_mode)) return st.st_size;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    return end < 0 ? -1 : end;
}

bool IsRegular(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Reads `n` bytes of the image at `offset`; past its end they are zeros. False
// when the image refused the read.
bool ReadImage(int fd, std::int64_t offset, std::uint8_t* into, std::int64_t n) {
    bool failed = false;
    const std::int64_t got = posix_io::PreadFull(fd, into, n, offset, &failed);
    if (failed) return false;
    const std::int64_t keep = std::max<std::int64_t>(got, 0);
    if (keep < n) std::memset(into + keep, 0, static_cast<std::size_t>(n - keep));
    return true;
}

struct Header {
    std::uint64_t state = 0, count = 0;
    std::int64_t oldLength = 0, newLength = 0, low = 0, high = 0, body = 0;
    std::uint64_t bodySum = 0;
};

std::uint64_t HeaderSum(const std::uint8_t* h) {
    Checksum sum;
    sum.Add(h, 8);
    sum.Add(h + 16, 56);
    return sum.Value();
}

void EncodeHeader(const Header& h, std::uint8_t* out) {
    std::memset(out, 0, kHeaderBytes);
    std::memcpy(out, kMagic, 8);
    Put64(out + 8, h.state);
    Put64(out + 16, h.count);
    Put64(out + 24, static_cast<std::uint64_t>(h.oldLength));
    Put64(out + 32, static_cast<std::uint64_t>(h.newLength));
    Put64(out + 40, static_cast<std::uint64_t>(h.low));
    Put64(out + 48, static_cast<std::uint64_t>(h.high));
    Put64(out + 56, static_cast<std::uint64_t>(h.body));
    Put64(out + 64, h.bodySum);
    Put64(out + 72, HeaderSum(out));
}

// Buffered writing of the records at increasing offsets, summing them.
class Writer {
public:
    Writer(int fd, std::int64_t at) : mFd(fd), mAt(at) { mBuffer.reserve(kBufferBytes); }
    bool Put(const std::uint8_t* p, std::size_t n) {
        mSum.Add(p, n);
        mBytes += static_cast<std::int64_t>(n);
        if (mBuffer.size() + n > kBufferBytes && !Flush()) return false;
        if (n >= kBufferBytes) return Out(p, n);
        mBuffer.insert(mBuffer.end(), p, p + n);
        return true;
    }
    bool Flush() {
        if (mBuffer.empty()) return true;
        const bool ok = Out(mBuffer.data(), mBuffer.size());
        mBuffer.clear();
        return ok;
    }
    std::uint64_t Sum() const { return mSum.Value(); }
    std::int64_t Bytes() const { return mBytes; }

private:
    bool Out(const std::uint8_t* p, std::size_t n) {
        const auto count = static_cast<std::int64_t>(n);
        if (posix_io::PwriteFull(mFd, p, count, mAt) != count) return false;
        mAt += count;
        return true;
    }
    int mFd;
    std::int64_t mAt;
    std::vector<std::uint8_t> mBuffer;
    Checksum mSum;
    std::int64_t mBytes = 0;
};

// Sequential reading of a journal's records in bounded pieces.
class Reader {
public:
    Reader(int fd, std::int64_t at, std::int64_t end) : mFd(fd), mAt(at), mEnd(end) {}
    bool Get(std::uint8_t* into, std::int64_t n) {
        if (n < 0 || mEnd - mAt < n) return false;
        if (posix_io::PreadFull(mFd, into, n, mAt) != n) return false;
        mSum.Add(into, static_cast<std::size_t>(n));
        mAt += n;
        return true;
    }
    bool AtEnd() const { return mAt == mEnd; }
    std::uint64_t Sum() const { return mSum.Value(); }

private:
    int mFd;
    std::int64_t mAt, mEnd;
    Checksum mSum;
};

enum class Verdict {
    kThrowAway,    // no journal to apply: unfinished, or its save had finished
    kApply,
    kSetAside,
    kCannotCheck,  // the image refused a read: the journal stays for a later open
};

bool ReadHeader(int jfd, Header& h, bool& blank) {
    std::uint8_t b[kHeaderBytes];
    blank = false;
    const std::int64_t got = posix_io::PreadFull(jfd, b, kHeaderBytes, 0);
    if (got < 0) return false;
    // A header never written: a save killed while writing its records (or
    // before), which left the image as it was.
    if (got < kHeaderBytes || std::all_of(b, b + kHeaderBytes, [](std::uint8_t c) { return c == 0; })) {
        blank = got < kHeaderBytes ? std::all_of(b, b + got, [](std::uint8_t c) { return c == 0; }) : true;
        return false;
    }
    if (std::memcmp(b, kMagic, 8) != 0 || Get64(b + 72) != HeaderSum(b)) return false;
    h.state = Get64(b + 8);
    h.count = Get64(b + 16);
    h.oldLength = static_cast<std::int64_t>(Get64(b + 24));
    h.newLength = static_cast<std::int64_t>(Get64(b + 32));
    h.low = static_cast<std::int64_t>(Get64(b + 40));
    h.high = static_cast<std::int64_t>(Get64(b + 48));
    h.body = static_cast<std::int64_t>(Get64(b + 56));
    h.bodySum = Get64(b + 64);
    return true;
}

// Checks a journal against the image on `fd`: its header, its bounds, every
// record and the checksum, and what the image holds at every piece now.
// Records lie inside the image and do not overlap: no journal of an image
// with these bounds needs more bytes than this.
std::int64_t MostBytes(Bounds bounds) {
    const std::int64_t span = std::max<std::int64_t>(bounds.high - bounds.low, 0);
    const std::int64_t units = span / kUnit + 1;
    return kHeaderBytes + span + units * (kRecordHeaderBytes + kHashBytes);
}

Verdict Check(int jfd, Bounds bounds, int fd, Header& h) {
    struct stat st {};
    if (::fstat(jfd, &st) != 0 || st.st_size > MostBytes(bounds)) return Verdict::kSetAside;
    bool blank = false;
    if (!ReadHeader(jfd, h, blank)) return blank ? Verdict::kThrowAway : Verdict::kSetAside;
    if (h.state == kDone) return Verdict::kThrowAway;
    if (h.state != kCommitted) return Verdict::kSetAside;
    const std::int64_t span = bounds.high - bounds.low;
    if (span <= 0) return Verdict::kSetAside;
    if (h.body < 0 || h.body > MostBytes(bounds) || st.st_size - kHeaderBytes < h.body) return Verdict::kSetAside;
    if (h.count > static_cast<std::uint64_t>(span / kUnit)) return Verdict::kSetAside;
    if (h.oldLength < 0 || h.newLength < 0) return Verdict::kSetAside;
    const bool regular = IsRegular(fd);
    // Only a file is lengthened by a save, and never past the bounds.
    if (h.newLength < h.oldLength || (h.newLength > h.oldLength && (!regular || h.newLength > bounds.high)))
        return Verdict::kSetAside;
    const std::int64_t length = LengthOf(fd);
    if (length != h.oldLength && length != h.newLength) return Verdict::kSetAside;

    Reader r(jfd, kHeaderBytes, kHeaderBytes + h.body);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kLargestPiece)), now(static_cast<std::size_t>(kLargestPiece));
    std::vector<std::uint8_t> hashes(static_cast<std::size_t>(kLargestPiece / kUnit * kHashBytes));
    std::int64_t next = bounds.low;
    bool fits = true, readable = true;
    // Every piece already holds its new bytes: the save had finished.
    bool finished = length == h.newLength;
    for (std::uint64_t i = 0; i < h.count; ++i) {
        std::uint8_t rec[kRecordHeaderBytes];
        if (!r.Get(rec, kRecordHeaderBytes)) return Verdict::kSetAside;
        const auto offset = static_cast<std::int64_t>(Get64(rec));
        const auto n = static_cast<std::int64_t>(Get64(rec + 8));
        if (offset < next || n < 1 || n > kLargestPiece || offset > bounds.high - n) return Verdict::kSetAside;
        if (offset % kUnit != 0 || n % kUnit != 0) return Verdict::kSetAside;
        // A file's records lie inside the length it has after the save.
        if (regular && offset > h.newLength - n) return Verdict::kSetAside;
        next = offset + n;
        const std::int64_t units = n / kUnit;
        if (!r.Get(hashes.data(), units * kHashBytes) || !r.Get(bytes.data(), n)) return Verdict::kSetAside;
        if (!fits) continue;
        if (!ReadImage(fd, offset, now.data(), n)) {
            fits = readable = false;
            continue;
        }
        for (std::int64_t u = 0; u < units && fits; ++u) {
            const auto at = static_cast<std::size_t>(u * kUnit);
            if (std::memcmp(now.data() + at, bytes.data() + at, kUnit) == 0) continue;
            finished = false;
            const auto old = Sha256({now.data() + at, static_cast<std::size_t>(kUnit)});
            if (std::memcmp(old.data(), hashes.data() + u * kHashBytes, kHashBytes) != 0) fits = false;
        }
    }
    if (!r.AtEnd() || r.Sum() != h.bodySum) return Verdict::kSetAside;
    if (!readable) return Verdict::kCannotCheck;
    if (!fits) return Verdict::kSetAside;
    return finished ? Verdict::kThrowAway : Verdict::kApply;
}

// Writes the records of a checked journal in place.
bool Apply(int jfd, const Header& h, int fd) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kLargestPiece));
    // The length first, so that a crash leaves the image its old or its new length.
    if (IsRegular(fd) && LengthOf(fd) < h.newLength &&
        (posix_io::Faulted(posix_io::Op::kWrite, fd) || ::ftruncate(fd, h.newLength) != 0))
        return false;
    Reader r(jfd, kHeaderBytes, kHeaderBytes + h.body);
    for (std::uint64_t i = 0; i < h.count; ++i) {
        std::uint8_t rec[kRecordHeaderBytes];
        if (!r.Get(rec, kRecordHeaderBytes)) return false;
        const auto offset = static_cast<std::int64_t>(Get64(rec));
        const auto n = static_cast<std::int64_t>(Get64(rec + 8));
        if (n < 1 || n > kLargestPiece || n % kUnit != 0) return false;
        if (!r.Get(bytes.data(), n / kUnit * kHashBytes) || !r.Get(bytes.data(), n)) return false;
        if (posix_io::PwriteFull(fd, bytes.data(), n, offset) != n) return false;
    }
    return SyncData(fd);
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

// A file name standing for a path: the path itself, escaped, while that fits
// in a name; else a digest of it.
std::string KeyOf(const std::filesystem::path& p) {
    std::string key = Escaped(p.string());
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

void RemoveQuietly(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

// Puts a journal that is not to be applied out of the way, under a name no
// open looks for, beside where it was.
void SetAside(const std::filesystem::path& path) {
    for (int i = 1; i < 100; ++i) {
        const std::filesystem::path aside = path.string() + (i == 1 ? ".aside" : ".aside-" + std::to_string(i));
        struct stat st {};
        if (::lstat(aside.c_str(), &st) == 0) continue;
        if (::rename(path.c_str(), aside.c_str()) == 0) SyncFolder(path.parent_path());
        return;
    }
}

int Rank(Found f) {
    switch (f) {
        case Found::kNone: return 0;
        case Found::kApplied: return 1;
        case Found::kSetAside: return 2;
        case Found::kFailed: return 3;
    }
    return 0;
}

}  // namespace

std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> bytes) {
    Sha sha;
    sha.Add(bytes.data(), bytes.size());
    return sha.Digest();
}

std::filesystem::path StateFolder() {
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "Sectrove";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && home[0] == '/' ? home : "/tmp") / ".local" / "state" / "Sectrove";
}

Places PlacesFor(const std::filesystem::path& image, int fd, std::int64_t partition) {
    Places places;
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    const bool device = known && (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode));
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(image, ec);
    if (ec || resolved.empty()) resolved = image;
    const auto journals = StateFolder() / "journals";
    if (device || partition >= 0) {
        places.state = journals / ("device-" + KeyOf(resolved) + "," + std::to_string(partition) + ".journal");
        return places;
    }
    if (resolved.has_filename()) places.beside = resolved.parent_path() / ("." + resolved.filename().string() + ".sectrove-journal");
    places.state = journals / ("file-" + KeyOf(resolved) + ".journal");
    if (known) {
        places.byInode = journals / ("inode-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + ".journal");
        places.manyNames = st.st_nlink > 1;
    }
    return places;
}

Keeper::~Keeper() { Close(); }

bool Keeper::Write(const Places& places, Bounds bounds, int fd, std::int64_t newLength, std::span<const Piece> pieces) {
    bool made = false;
    if (mFd < 0) {
        // A file with other names keeps its journal where every name finds it.
        const std::filesystem::path order[2] = {places.manyNames ? places.byInode : places.beside, places.state};
        for (const auto& path : order) {
            if (path.empty()) continue;
            if (path.parent_path().parent_path() == StateFolder()) {
                std::error_code ec;
                std::filesystem::create_directories(path.parent_path(), ec);
                ::chmod(path.parent_path().parent_path().c_str(), 0700);
            }
            int out = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            made = out >= 0;
            // One left there is an earlier journal of this image that the open
            // found nothing to do with; its header says whether it may go.
            if (out < 0 && errno == EEXIST) out = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (out < 0) continue;  // a folder in its place, or a folder that takes no files
            if (!IsRegular(out)) {
                ::close(out);
                continue;
            }
            mFd = out;
            mPath = path;
            break;
        }
        if (mFd < 0) return false;
    }
    // No save replaces a journal still to be applied.
    Header old;
    bool blank = false;
    if (!mSettled && ReadHeader(mFd, old, blank) && old.state == kCommitted) return false;
    mSettled = false;

    Header h;
    h.state = kCommitted;
    h.count = pieces.size();
    h.oldLength = LengthOf(fd);
    h.newLength = std::max(h.oldLength, newLength);
    h.low = bounds.low;
    h.high = bounds.high;
    if (h.oldLength < 0 || (h.newLength > h.oldLength && (!IsRegular(fd) || h.newLength > bounds.high))) return false;
    Writer w(mFd, kHeaderBytes);
    std::vector<std::uint8_t> was;
    std::int64_t next = bounds.low;
    for (const Piece& p : pieces) {
        const auto n = static_cast<std::int64_t>(p.bytes.size());
        if (p.offset < next || n < 1 || n > kLargestPiece || p.offset > bounds.high - n) return false;
        if (p.offset % kUnit != 0 || n % kUnit != 0) return false;
        if (IsRegular(fd) && p.offset > h.newLength - n) return false;
        next = p.offset + n;
        was.resize(static_cast<std::size_t>(n));
        if (!ReadImage(fd, p.offset, was.data(), n)) return false;
        std::uint8_t rec[kRecordHeaderBytes];
        Put64(rec, static_cast<std::uint64_t>(p.offset));
        Put64(rec + 8, static_cast<std::uint64_t>(n));
        if (!w.Put(rec, sizeof rec)) return false;
        for (std::int64_t at = 0; at < n; at += kUnit) {
            const auto digest = Sha256({was.data() + at, static_cast<std::size_t>(kUnit)});
            if (!w.Put(digest.data(), digest.size())) return false;
        }
        if (!w.Put(p.bytes.data(), p.bytes.size())) return false;
    }
    if (!w.Flush()) return false;
    h.body = w.Bytes();
    h.bodySum = w.Sum();
    std::uint8_t header[kHeaderBytes];
    EncodeHeader(h, header);
    // The header last: until it is there, the journal is no journal.
    if (posix_io::PwriteFull(mFd, header, kHeaderBytes, 0) != kHeaderBytes || !SyncData(mFd)) {
        // Whatever reached the file, it must not be taken for this save.
        std::uint8_t zeros[kHeaderBytes] = {};
        if (posix_io::PwriteFull(mFd, zeros, kHeaderBytes, 0) != kHeaderBytes) Close();
        return false;
    }
    // A journal's name must last before a byte of the image changes.
    if (made && !SyncFolder(mPath.parent_path())) {
        Done();
        return false;
    }
    return true;
}

bool Keeper::Done() {
    if (mFd < 0) return true;
    std::uint8_t state[8];
    Put64(state, kDone);
    // Not synced: should this be lost, the journal's pieces all hold their new
    // bytes (or all their old ones), and the next open throws it away unseen
    // (or applies it).
    if (posix_io::PwriteFull(mFd, state, 8, 8) != 8) return false;
    mSettled = true;
    return true;
}

void Keeper::Close() {
    if (mFd < 0) return;
    Header h;
    bool blank = false;
    const bool pending = !mSettled && ReadHeader(mFd, h, blank) && h.state == kCommitted;
    struct stat mine {}, there {};
    if (!pending && ::fstat(mFd, &mine) == 0 && ::lstat(mPath.c_str(), &there) == 0 && mine.st_dev == there.st_dev &&
        mine.st_ino == there.st_ino)
        ::unlink(mPath.c_str());
    ::close(mFd);
    mFd = -1;
    mPath.clear();
    mSettled = false;
}

bool ApplyInPlace(int fd, std::int64_t newLength, std::span<const Piece> pieces, bool* touched) {
    bool mark = false;
    if (!touched) touched = &mark;
    *touched = false;
    if (newLength > 0 && IsRegular(fd) && LengthOf(fd) < newLength) {
        if (posix_io::Faulted(posix_io::Op::kWrite, fd)) return false;
        *touched = true;
        if (::ftruncate(fd, newLength) != 0) return false;
    }
    for (const Piece& p : pieces) {
        const auto n = static_cast<std::int64_t>(p.bytes.size());
        const std::int64_t wrote = posix_io::PwriteFull(fd, p.bytes.data(), n, p.offset);
        if (wrote != -1) *touched = true;
        if (wrote != n) return false;
    }
    return SyncData(fd);
}

Found Examine(const std::filesystem::path& path, Bounds bounds, int fd) {
    const int jfd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (jfd < 0) return Found::kNone;
    Header h;
    const Verdict v = IsRegular(jfd) ? Check(jfd, bounds, fd, h) : Verdict::kSetAside;
    ::close(jfd);
    switch (v) {
        case Verdict::kApply: return Found::kApplied;
        case Verdict::kSetAside: return Found::kSetAside;
        case Verdict::kThrowAway: return Found::kNone;
        case Verdict::kCannotCheck: return Found::kFailed;
    }
    return Found::kNone;
}

Found Recover(const Places& places, Bounds bounds, int fd) {
    Found found = Found::kNone;
    for (const auto& path : {places.beside, places.state, places.byInode}) {
        if (path.empty()) continue;
        // A journal of the earlier format still being written when its save was killed.
        RemoveQuietly(path.string() + ".part");
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        // A folder in a journal's place is none of ours.
        if (S_ISDIR(st.st_mode)) continue;
        Verdict v = Verdict::kSetAside;
        Header h;
        const int jfd = S_ISREG(st.st_mode) ? ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
        if (jfd >= 0) v = Check(jfd, bounds, fd, h);
        Found here = Found::kNone;
        switch (v) {
            case Verdict::kThrowAway: ::unlink(path.c_str()); break;
            case Verdict::kSetAside:
                SetAside(path);
                here = Found::kSetAside;
                break;
            case Verdict::kCannotCheck: here = Found::kFailed; break;
            case Verdict::kApply:
                if (Apply(jfd, h, fd)) {
                    ::unlink(path.c_str());
                    here = Found::kApplied;
                } else {
                    here = Found::kFailed;
                }
                break;
        }
        if (jfd >= 0) ::close(jfd);
        if (Rank(here) > Rank(found)) found = here;
        // The image is half written: nothing else may touch it now.
        if (found == Found::kFailed) return found;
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
