// The writer that keeps the journal of an open image's saves.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "disc/journal_format.h"
#include "disc/posix_io.h"
#include "disc/save_journal.h"

namespace journal {

using namespace format;

Keeper::~Keeper() { Close(); }

bool Keeper::Write(const Places& places, Bounds bounds, int fd, std::int64_t newLength, std::span<const Piece> pieces) {
    // No save replaces a journal still to be applied.
    if (mCommitted && !mSettled) return false;
    mHolding.clear();
    // The journal kept open from the last save may have lost its name since
    // (a writer that replaced the image's file let it go): one no open finds
    // is no journal, so a new one is made, its name synced.
    if (mFd >= 0 && !Named()) Forget();
    std::vector<std::filesystem::path> full;
    for (;;) {
        bool made = false;
        if (mFd < 0 && !Choose(places, full, made)) return false;
        const std::filesystem::path at = mPath;
        bool noRoom = false;
        if (WriteHere(bounds, fd, newLength, pieces, noRoom)) return true;
        // A journal left that may be applied holds the image: no other is written.
        if (!noRoom || !mHolding.empty()) return false;
        // No room where the journal is (a full file system beside the image):
        // nothing of the save has reached the image and the file holds
        // nothing to keep, so it goes and the next place is tried.
        full.push_back(at);
        if (mFd >= 0 && !Discard()) return false;
    }
}

bool Keeper::Choose(const Places& places, const std::vector<std::filesystem::path>& full, bool& made) {
    // A file with other names keeps its journal where every name finds it.
    const std::filesystem::path order[2] = {places.manyNames ? places.byInode : places.beside, places.state};
    for (const auto& path : order) {
        if (path.empty() || std::find(full.begin(), full.end(), path) != full.end()) continue;
        if (path.parent_path().parent_path() == StateFolder()) MakeFolders(path.parent_path());
        int out = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        made = out >= 0;
        // One left there is an earlier journal of this image that the open
        // found nothing to do with; its header says whether it may go.
        if (out < 0 && errno == EEXIST) out = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (out < 0) continue;  // a folder in its place, or a folder that takes no files
        // Only a file the open left with nothing in it to keep (never
        // committed, or of a save that had finished) is taken over: a
        // journal that fits no image and could not be set aside stays as
        // it is, and this save uses the next place.
        Header there;
        const HeaderRead read = made ? HeaderRead::kBlank : ReadHeader(out, there);
        const bool free = read == HeaderRead::kBlank || (read == HeaderRead::kWhole && there.state == kDone);
        // A file someone else made or may write (another user's, in a
        // shared folder) is never ours to fill: the open would set such a
        // journal aside, leaving the image half saved after a crash.
        struct stat st {};
        const bool ours = ::fstat(out, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                          (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
        if (!ours || !free) {
            ::close(out);
            continue;
        }
        mFd = out;
        mPath = path;
        mNameLasts = false;
        return true;
    }
    return false;
}

bool Keeper::WriteHere(Bounds bounds, int fd, std::int64_t newLength, std::span<const Piece> pieces, bool& noRoom) {
    // A write into the journal failed: whether for want of room.
    auto failed = [&noRoom] {
        noRoom = errno == ENOSPC || errno == EDQUOT;
        return false;
    };
    Header h;
    h.state = kCommitted;
    h.count = pieces.size();
    h.oldLength = LengthOf(fd);
    h.newLength = std::max(h.oldLength, newLength);
    h.low = bounds.low;
    h.high = bounds.high;
    const bool regular = IsRegular(fd);
    h.identity = IdentityOf(fd);
    if (h.oldLength < 0 || (h.newLength > h.oldLength && (!regular || h.newLength > bounds.high))) return false;
    Writer w(mFd, kHeaderBytes);
    // The old bytes are read and hashed a bounded part of a piece at a time,
    // a whole number of units.
    std::vector<std::uint8_t> was(static_cast<std::size_t>(128 * kUnit));
    // One context for every unit's digest, and the digest of a unit of zeros.
    Digest units;
    static const std::array<std::uint8_t, 32> zeroUnit = [] {
        const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(kUnit), 0);
        return Sha256(zeros);
    }();
    std::int64_t next = bounds.low;
    for (const Piece& p : pieces) {
        const auto n = static_cast<std::int64_t>(p.bytes.size());
        if (p.offset < next || n < 1 || n > kLargestPiece || p.offset > bounds.high - n) return false;
        // Only a piece that ends where the file does may end inside a unit.
        if (p.offset % kUnit != 0 || (n % kUnit != 0 && !(regular && p.offset + n == h.newLength))) return false;
        if (regular && p.offset > h.newLength - n) return false;
        next = p.offset + n;
        std::uint8_t rec[kRecordHeaderBytes];
        Put64(rec, static_cast<std::uint64_t>(p.offset));
        Put64(rec + 8, static_cast<std::uint64_t>(n));
        if (!w.Put(rec, sizeof rec)) return failed();
        const auto part = static_cast<std::int64_t>(was.size());
        for (std::int64_t from = 0; from < n; from += part) {
            const std::int64_t m = std::min(part, n - from);
            if (!ReadImage(fd, p.offset + from, was.data(), m)) return false;
            for (std::int64_t at = 0; at < m; at += kUnit) {
                const auto size = static_cast<std::size_t>(std::min(kUnit, m - at));
                const std::uint8_t* unit = was.data() + at;
                // Free space is mostly zeros, whose digest is known.
                const bool zeros = size == static_cast<std::size_t>(kUnit) && unit[0] == 0 &&
                                   std::memcmp(unit, unit + 1, size - 1) == 0;
                const auto digest = zeros ? zeroUnit : (units.Add(unit, size), units.Final());
                if (!w.Put(digest.data(), digest.size())) return failed();
            }
        }
        if (!w.Put(p.bytes.data(), p.bytes.size())) return failed();
    }
    // The image's time at the commit: a file found later with every piece
    // old and its time gone back before this was put back by another writer
    // (a backup with its own older time), and the save is not made over it.
    std::uint8_t modified[kTimeBytes];
    ModifiedAt(fd, modified);
    if (!w.Put(modified, sizeof modified)) return failed();
    if (!w.Flush()) return failed();
    h.body = w.Bytes();
    h.bodySum = w.Sum();
    EncodeHeader(h, mHeader.data());
    // The header last: until it is there, the journal is no journal.
    if (posix_io::PwriteFull(mFd, mHeader.data(), kHeaderBytes, 0) != kHeaderBytes || !SyncData(mFd)) {
        failed();
        // Whatever reached the file, it must not be taken for this save.
        std::uint8_t zeros[kHeaderBytes] = {};
        mCommitted = false;
        if (posix_io::PwriteFull(mFd, zeros, kHeaderBytes, 0) != kHeaderBytes || !SyncData(mFd)) Discard();
        return false;
    }
    mCommitted = true;
    // The committed header is this save's now (until it, a header left
    // committed was of a save that had reached the image, whatever this one
    // wrote after it).
    mSettled = false;
    // A journal's name must last before a byte of the image changes: synced
    // once for the file in use, whether this keeper made it or took over one
    // left by a save killed before it got that far (or one of its own whose
    // first save failed before it did).
    if (!mNameLasts) {
        if (!SyncFolder(mPath.parent_path())) {
            if (!Withdraw()) Discard();
            return false;
        }
        mNameLasts = true;
    }
    return true;
}

bool Keeper::MarkDone(bool sync) {
    if (mFd < 0) return true;
    if (!mCommitted) return sync ? SyncData(mFd) : true;
    // The state lies inside the header's checksum: the header is written
    // again whole (one device sector, so never torn).
    std::array<std::uint8_t, kHeaderBytes> done = mHeader;
    SetState(done.data(), kDone);
    if (posix_io::PwriteFull(mFd, done.data(), kHeaderBytes, 0) != kHeaderBytes) return false;
    mHeader = done;
    mCommitted = false;
    if (sync && !SyncData(mFd)) return false;
    mSettled = true;
    return true;
}

bool Keeper::Done() {
    // The mark must outlast a power cut: lost, the journal reads as a save
    // yet to be applied, and a backup of the disc from before it, copied
    // over the image later, holds exactly the old bytes such a save finds,
    // so the next open would make the save again over the backup.
    if (MarkDone(true)) return true;
    // The image holds the save (synced), so the journal may simply go; its
    // removal, synced, is what lasts instead of the mark.
    return LetGoOrHold();
}

bool Keeper::Withdraw() { return MarkDone(true); }

bool Keeper::Discard() {
    // The save failed before the image changed, and its journal could not be
    // marked so: it goes as every journal whose save is over goes, or the
    // next open would finish a save the user was told had failed (over what
    // was saved since, where that put old bytes back).
    return LetGoOrHold();
}

bool Keeper::LetGoOrHold() {
    const bool gone = mFd < 0 || LetGo(mPath, mFd);
    if (!gone) mHolding = mPath;
    Forget();
    return gone;
}

bool Keeper::Named() const {
    struct stat open {}, there {};
    return ::fstat(mFd, &open) == 0 && ::lstat(mPath.c_str(), &there) == 0 && open.st_dev == there.st_dev &&
           open.st_ino == there.st_ino;
}

void Keeper::Forget() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
    mPath.clear();
    mCommitted = false;
    mSettled = false;
    mNameLasts = false;
}

void Keeper::Close() {
    if (mFd < 0) return;
    const bool pending = mCommitted && !mSettled;
    // One whose save is over (finished, withdrawn, or never committed) goes
    // as every such journal goes: a withdrawal whose sync failed is made to
    // last, or the removal is, or a power cut could bring back a save the
    // user was told had failed.
    if (!pending) LetGo(mPath, mFd);
    Forget();
}

bool ApplyInPlace(int fd, std::int64_t newLength, std::span<const Piece> pieces, bool* touched) {
    InPlace image(fd);
    bool ok = image.Lengthen(newLength);
    for (auto p = pieces.begin(); ok && p != pieces.end(); ++p) ok = image.Put(p->offset, p->bytes);
    ok = ok && image.Sync();
    if (touched) *touched = image.Touched();
    return ok;
}

}  // namespace journal
