// The journal file's layout, and the small pieces of I/O its keeper and its
// recovery share. Only the journal's own files include this.
//
// The file:
//   header (96 bytes, written last)
//     0 magic, 8 state, 16 record count, 24 image length before, 32 image
//     length after, 40 and 48 the bounds the records lie in, 56 bytes of the
//     records, 64 checksum of the records, 72 the identity of the image's
//     file (IdentityOf) when it was written (kept when a writer marks it
//     replaced; 0 for a journal of no file there is), 80 (replaced) the
//     checksum of everything the file replacing it holds, 88 checksum of the
//     header (its state included)
//   records, each: offset (8), length (8), the SHA-256 of the old bytes of
//   every 512-byte unit of the piece (32 each), the new bytes
//   then the time the image file was last modified when the journal was
//   written (seconds (8), nanoseconds (8); zeros for a device), inside the
//   records' length and checksum (not in journals of the previous layout,
//   whose magic ends in '3', which are read still)
// A piece starts on a 512-byte boundary and is a whole number of units, but
// for a piece that ends where the image file does: a crash may tear a piece
// written in place, but not a unit (a device sector), so each unit holds its
// old or its new bytes. Both checksums are the first eight bytes of a SHA-256.
// Numbers are little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <openssl/evp.h>

#include "disc/posix_io.h"

namespace journal::format {

inline constexpr char kMagic[8] = {'S', 'C', 'T', 'V', 'J', 'R', 'N', '4'};
// The layout before the modification time was kept.
inline constexpr char kMagicWithoutTime[8] = {'S', 'C', 'T', 'V', 'J', 'R', 'N', '3'};
// The modification time after the records.
inline constexpr std::int64_t kTimeBytes = 16;
inline constexpr std::uint64_t kCommitted = 1;
inline constexpr std::uint64_t kDone = 2;
// A committed journal whose image file is being replaced whole. It is applied
// only to the very file it was written for, found by its identity (the
// replacement never got the name): never to the file replacing it, nor to a
// copy of either, nor to a file that took its number later.
inline constexpr std::uint64_t kReplaced = 3;
// A committed journal whose own file (the one it was written for) is being
// replaced whole. While its name holds a file that is not its own (the
// writer's new file, or one put there since: ItsFileIsGone), the journal goes
// with its file: applied to it alone, found by its identity, and never to a
// file its save had merely reached elsewhere, which is taken for a copy of
// the file or of what replaced it. With no file under the name, that file may
// be the journal's own, renamed and renumbered (its folder copied before the
// writer got to its rename): a file the save reached is taken for it. A later
// writer replacing the name keeps the mark.
inline constexpr std::uint64_t kItsFileReplaced = 4;
// Marked as replaced, either way.
inline bool IsReplaced(std::uint64_t state) { return state == kReplaced || state == kItsFileReplaced; }
// Holds a save that may still be applied to some file.
inline bool IsPending(std::uint64_t state) { return state == kCommitted || IsReplaced(state); }
inline constexpr std::int64_t kHeaderBytes = 96;
inline constexpr std::int64_t kRecordHeaderBytes = 16;
inline constexpr std::int64_t kUnit = 512;
inline constexpr std::int64_t kHashBytes = 32;
// No save writes a piece larger than this; a record claiming more is damage.
inline constexpr std::int64_t kLargestPiece = 1 << 20;

void Put64(std::uint8_t* at, std::uint64_t v);
std::uint64_t Get64(const std::uint8_t* at);

// SHA-256 taken in pieces (libcrypto's).
class Digest {
public:
    Digest();
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;
    void Add(const std::uint8_t* p, std::size_t n);
    std::array<std::uint8_t, 32> Final();
    // The first eight bytes of the digest, as a number: the checksums.
    std::uint64_t Sum();

private:
    EVP_MD_CTX* mCtx;
};

struct Header {
    std::uint64_t state = 0, count = 0;
    std::int64_t oldLength = 0, newLength = 0, low = 0, high = 0, body = 0;
    std::uint64_t bodySum = 0;
    // The file's identity (IdentityOf); kReplaced: the checksum of what the
    // file replacing it holds (ContentSum).
    std::uint64_t identity = 0, replacing = 0;
    // The records are followed by the image file's modification time (a
    // journal of the current layout).
    bool timed = true;
};
void EncodeHeader(const Header& h, std::uint8_t* out);
// Changes the state of an encoded header, and its checksum with it.
void SetState(std::uint8_t* header, std::uint64_t state);

enum class HeaderRead {
    kWhole,       // a header whose checksum holds
    kBlank,       // none written yet (a save killed before its end)
    kDamaged,     // bytes that are no header of ours
    kUnreadable,  // the file refused the read
};
HeaderRead ReadHeader(int jfd, Header& h);

// When the file open on `fd` was last modified: seconds and nanoseconds, as
// they follow a journal's records (zeros for anything but a file). A file's
// contents are changed (written, truncated, copied over) only with its
// modification time, which a rename, a new link or a change of mode leaves.
void ModifiedAt(int fd, std::uint8_t* out);

// Units of a piece of `n` bytes (the last may be short).
std::int64_t UnitsOf(std::int64_t n);

// Writing of the records at increasing offsets, summing them: small ones
// gathered in a buffer, large ones (a piece's new bytes) written from where
// they lie.
class Writer {
public:
    Writer(int fd, std::int64_t at);
    bool Put(const std::uint8_t* p, std::size_t n);
    bool Flush();
    std::uint64_t Sum() { return mSum.Sum(); }
    std::int64_t Bytes() const { return mBytes; }

private:
    bool Out(const std::uint8_t* p, std::size_t n);
    int mFd;
    std::int64_t mAt;
    std::vector<std::uint8_t> mBuffer;
    std::size_t mFill = 0;
    Digest mSum;
    std::int64_t mBytes = 0;
};

// Sequential reading of a journal's records in bounded pieces.
class Reader {
public:
    Reader(int fd, std::int64_t at, std::int64_t end) : mFd(fd), mAt(at), mEnd(end) {}
    // False at the end of the records, or when the file refused the read
    // (Refused() then).
    bool Get(std::uint8_t* into, std::int64_t n);
    bool AtEnd() const { return mAt == mEnd; }
    bool Refused() const { return mRefused; }
    std::uint64_t Sum() { return mSum.Sum(); }

private:
    int mFd;
    std::int64_t mAt, mEnd;
    bool mRefused = false;
    Digest mSum;
};

// Syncs a folder, so that a name made, renamed or removed in it lasts.
using posix_io::SyncFolder;
// Makes `folder` (the state folder's journals) and whatever folders above it
// are missing, each made to last.
void MakeFolders(const std::filesystem::path& folder);
bool SyncData(int fd);
// The length of the file or device open on `fd`; -1 when unknown.
std::int64_t LengthOf(int fd);
bool IsRegular(int fd);
// A journal file (`journal`, its status) is the user's own, or the owner's of
// the image open on `imageFd` (-1: none), and nobody else may write it: only
// such a journal is ever applied, marked or let go; any other is someone
// else's file under a journal's name.
bool Trusted(const struct stat& journal, int imageFd);
// Reads `n` bytes of the image at `offset`; past its end they are zeros. False
// when the image refused the read.
bool ReadImage(int fd, std::int64_t offset, std::uint8_t* into, std::int64_t n);

// Writes a committed save's pieces into the image in place and makes them
// last: the save's own write-back and an open finishing a save both go
// through it. A file shorter than the save leaves it is lengthened first, so
// that a crash leaves it its old or its new length; then every piece is
// written, whatever the image seems to hold there already (bytes read back
// may be pages whose write-back failed and that are dropped later for the
// device's old bytes: only a write makes them reach the device, or fail
// where it is seen), and the image's data is synced.
class InPlace {
public:
    explicit InPlace(int fd) : mFd(fd) {}
    bool Lengthen(std::int64_t newLength);
    bool Put(std::int64_t offset, std::span<const std::uint8_t> bytes);
    bool Sync() { return SyncData(mFd); }
    // A change may have reached the image (a write, even a failed one, that
    // took any byte; a change of length).
    bool Touched() const { return mTouched; }

private:
    int mFd;
    bool mTouched = false;
};

// What tells one file from another, as a checksum of its file system, its
// number (inode) and its birth time: a file that took the number of one
// removed, a copy, or the same file after a remount that renumbered it have
// identities of their own. 0 when the file cannot be looked at.
std::uint64_t IdentityOf(int fd);
// The identity of the file `p` names (a symbolic link's own); 0 when it
// cannot be looked at.
std::uint64_t IdentityAt(const std::filesystem::path& p);
// A file in a folder, under a name of its own, and its identity.
struct FolderFile {
    std::filesystem::path path;
    std::uint64_t identity = 0;
};
// The files in `folder` a journal kept there may belong to, by name: every
// regular file under a name of its own, with its identity. Never a folder, a
// device or a symbolic link (whose open looks for journals beside the file it
// names, not here), nor a journal or a file writer's unfinished file (names
// holding ".sectrove-").
std::vector<FolderFile> FilesIn(const std::filesystem::path& folder);
// Opens a file FilesIn listed, for reading, as the file it was listed as: -1
// when its name holds another file now (or a link), or it cannot be opened.
int OpenListed(const FolderFile& file);
// The file system gives the file's birth time, so that its identity tells a
// file apart from one that took its number.
bool BirthKnown(int fd);
// The checksum of every byte the file open on `fd` holds; false when a read
// failed.
bool ContentSum(int fd, std::uint64_t& sum);

// A file name standing for a path: the path itself, escaped, while that fits
// in a name; else a digest of it.
std::string KeyOf(const std::filesystem::path& p);

// Puts a journal that is not to be applied out of the way (journal_leftovers),
// under a name no open looks for, beside where it was; the few set aside
// before for the same place are kept, the oldest going first. Where it went;
// empty when it could not be moved.
std::filesystem::path SetAside(const std::filesystem::path& journal);
// Lets go of the journal at `journal` (open on `jfd`) whose save is over (it
// has reached its image, or failed before any of it did), so that it is
// never applied again (over a later save that put some old bytes back): it
// is removed, the removal synced (else, its name able to come back with a
// power cut, the file is marked done through its descriptor), or where its
// name cannot be removed, marked done in place. False when
// neither could be made to last: the journal may still be applied, and
// nothing may write its image until it is let go.
bool LetGo(const std::filesystem::path& journal, int jfd);
// A file in an image's folder that a journal kept by another name there
// belongs to (journal_recovery): the very file it was written for, found by
// its identity (renamed since, or a name made for it since), else one its
// save had reached (a torn file renamed and renumbered by a copy of its
// folder). The open leaves such a journal for that file, and a writer
// replacing the name keeps it for that file.
struct Owner {
    enum Kind { kNone, kWrittenFor, kReached } kind = kNone;
    FolderFile file;
};
// The owner in the folder of `image` (the file whose name keeps the journal),
// other than the file of identity `except`, of the journal open on `jfd` with
// header `h` (committed or replaced). `reached`: look for a file its save
// reached too, when no file is the very one (never once its file is gone).
Owner OwnerIn(const std::filesystem::path& image, int jfd, const Header& h, std::uint64_t except, bool reached);
// The journal (header `h`) was marked as its own file's being replaced, and
// the name that keeps it, `image`, holds a file: what replaced its own, or
// one put there since (its own there is found by its identity).
bool ItsFileIsGone(const std::filesystem::path& image, const Header& h);

// How many journals set aside for one place are kept.
inline constexpr int kAsideKept = 3;

}  // namespace journal::format
