#include "disc/my_disc_img.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <string>

#include "disc/adfs_layout.h"
#include "disc/atomic_file.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/posix_io.h"
#include "disc/save_journal.h"

namespace {

constexpr std::int64_t kCFBlockBytes = 2048;   // device bytes holding one 1024-byte disc block
constexpr std::int64_t kDeviceSector = 512;

// Device bytes of card cache block `block` that lie on the device: a card whose
// size is not a whole number of blocks ends inside its last block, and writing
// the block whole there would count as a failure although every sector that
// exists was written.
// The partition's disc ends there too: a partition of more sectors than ADFS
// numbers ends inside a block.
std::int64_t CFBlockBytesOnDevice(std::int64_t numSecs, std::int64_t discSectors, std::int64_t partition,
                                  std::int64_t block) {
    const std::int64_t partitionStart = partition * MyDiscImg::kCFPartitionBytes;
    const std::int64_t start = partitionStart + block * kCFBlockBytes;
    const std::int64_t end = std::min(numSecs * kDeviceSector, partitionStart + std::max<std::int64_t>(discSectors, 0) * kDeviceSector);
    return std::clamp<std::int64_t>(end - start, 0, kCFBlockBytes);
}

// The ADFS bytes of card device bytes: the low byte of every 16-bit word. A
// whole card partition passes through here on a backup, so the common case
// takes 16 bytes at a time.
void TakeLowBytes(const std::uint8_t* words, std::uint8_t* out, std::size_t n) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (; k + 16 <= n; k += 16) {
        const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 2 * k)), low);
        const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 2 * k + 16)), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(a, b));
    }
#endif
    for (; k < n; ++k) out[k] = words[2 * k];
}

// The file `file` names, links followed: where its folder, its journal and
// its writer's leftovers are. The name itself where it cannot be resolved.
std::filesystem::path Resolved(const std::filesystem::path& file) {
    std::error_code ec;
    auto resolved = std::filesystem::weakly_canonical(file, ec);
    return ec ? file : resolved;
}

}  // namespace

MyDiscImg::MyDiscImg()
    : mWholeDisc(kWholeDiscBytes, 0), mCFSector(32768, 0) {
    mBSector[0].assign(kCFBlockBytes, 0);
    mBSector[1].assign(kCFBlockBytes, 0);
    EmptySlots();
}

MyDiscImg::~MyDiscImg() {
    // The program's own flows close a file-backed image before replacing it; at
    // destruction only the descriptor (and with it the lock) is released,
    // nothing is written.
    if (mFileNumber != -1) ::close(static_cast<int>(mFileNumber));
}

void MyDiscImg::Swap(MyDiscImg& other) noexcept {
    using std::swap;
    swap(mDiscFN, other.mDiscFN);
    swap(mType, other.mType);
    swap(mWholeDisc, other.mWholeDisc);
    swap(mTracks, other.mTracks);
    swap(mHeads, other.mHeads);
    swap(mSectors, other.mSectors);
    swap(mFileNumber, other.mFileNumber);
    swap(mNumSecs, other.mNumSecs);
    swap(mLoadedSectors, other.mLoadedSectors);
    swap(mFileBytes, other.mFileBytes);
    swap(mReadFailed, other.mReadFailed);
    swap(mCFSector, other.mCFSector);
    swap(mBuffer, other.mBuffer);
    swap(mBSector, other.mBSector);
    swap(mChanged, other.mChanged);
    swap(mPartitionOffsetOn, other.mPartitionOffsetOn);
    swap(mWriteFailed, other.mWriteFailed);
    swap(mRecovery, other.mRecovery);
    swap(mPending, other.mPending);
    swap(mPendingLength, other.mPendingLength);
    swap(mJournal, other.mJournal);
    swap(mInUse, other.mInUse);
    swap(mReadOnly, other.mReadOnly);
    swap(mNameLasts, other.mNameLasts);
    swap(mDroppedWrites, other.mDroppedWrites);
    // The hot block points into the slots or the changed blocks, which moved
    // with the swap (vectors and held blocks keep their storage).
    swap(mHotBlock, other.mHotBlock);
    swap(mHotBytes, other.mHotBytes);
    swap(mHotChanged, other.mHotChanged);
}

void MyDiscImg::SetFileName(const std::filesystem::path& file) {
    mDiscFN = file;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    mFileBytes = ec ? 0 : static_cast<std::int64_t>(size);
}

std::int64_t MyDiscImg::TailBytes() const {
    if (IsFileBacked()) return 0;
    return std::max<std::int64_t>(mFileBytes - kWholeDiscBytes, 0);
}

void MyDiscImg::EmptySlots() {
    for (auto& b : mBuffer) b = Buffer{};
    mHotBlock = -1;
    mHotBytes = nullptr;
    mHotChanged = false;
}

void MyDiscImg::ForgetChanges() {
    mChanged.clear();
    EmptySlots();
}

std::int64_t MyDiscImg::HeldBytes() const {
    // Every held block has the same size.
    return mChanged.empty() ? 0 : static_cast<std::int64_t>(mChanged.size() * mChanged.begin()->second.size());
}

bool MyDiscImg::IsFile(const std::filesystem::path& file) const {
    if (mFileNumber == -1) return false;
    struct stat open {}, other {};
    if (::fstat(static_cast<int>(mFileNumber), &open) != 0) return false;
    const auto path = mType == kCF ? CFDevicePath(file) : file;
    if (::stat(path.c_str(), &other) != 0) return false;
    if (S_ISBLK(open.st_mode) || S_ISCHR(open.st_mode)) return open.st_rdev == other.st_rdev && open.st_mode == other.st_mode;
    return open.st_dev == other.st_dev && open.st_ino == other.st_ino;
}

std::int64_t MyDiscImg::Limit() const {
    switch (mType) {
        case kDAT: return kMaxHardDiscBytes;
        // A card partition ends where the device or the partition does.
        case kCF: return std::max<std::int64_t>(DiscSize(), 0) * 256;
        default: return kWholeDiscBytes;
    }
}

// --- opening and closing -------------------------------------------------

void MyDiscImg::OpenFile(const std::filesystem::path& file, std::int64_t type, std::int64_t tracks,
                         std::int64_t heads, std::int64_t sectors) {
    if (mFileNumber != -1) CloseFile();
    mDiscFN = file;
    mTracks = tracks;
    mHeads = heads;
    mSectors = sectors;
    mType = type;
    ForgetChanges();
    mReadFailed = false;
    mRecovery = {};
    mPending = false;
    mPendingLength = 0;
    mJournal.reset();
    mInUse = false;
    mReadOnly = false;
    mNameLasts = false;
    switch (type) {
        case kADF: ReadDisc_ADF(); break;
        case kADL: ReadDisc_ADL(); break;
        case kDAT:
        case kCF:
            API_Open(type);
            // A card's size bounds its journal's records.
            if (type == kCF) MeasureDevice();
            if (mFileNumber != -1) {
                mRecovery = journal::Recover(JournalPlaces(), JournalBounds(), static_cast<int>(mFileNumber));
                mPending = mRecovery.found == journal::Found::kFailed;
                if (mPending && mRecovery.readable) HoldPending();
                if (type == kDAT) atomic_file::RemoveLeftovers(Resolved(mDiscFN));
            }
            break;
        default: break;
    }
}

void MyDiscImg::CloseFile() {
    if (mType == kADF || mType == kADL) {
        // A floppy image is written to its own file only when that is a file the
        // user chose: the bare start-up name is no file at all.
        if (!mDiscFN.empty() && mDiscFN.is_absolute()) {
            bool ok = mType == kADF ? Module2::SaveDisc_ADF(mDiscFN) : Module2::SaveDisc_ADL(mDiscFN);
            if (!ok) mWriteFailed = true;
        }
    } else if (mType == kDAT || mType == kCF) {
        // Whatever was not saved is let go: the file stays as it was.
        ForgetChanges();
        // The journal file goes too, unless it holds a save still to be applied.
        mJournal.reset();
        if (mFileNumber != -1) API_Close();
    }
    mFileNumber = -1;
}

void MyDiscImg::Flush() {
    CloseFile();
    OpenFile(mDiscFN, mType, mTracks, mHeads, mSectors);
}

journal::Places MyDiscImg::JournalPlaces() const {
    return journal::PlacesFor(mType == kCF ? CFDevicePath(mDiscFN) : mDiscFN, static_cast<int>(mFileNumber),
                              mType == kCF ? mTracks : -1);
}

journal::Bounds MyDiscImg::FileBounds(std::int64_t fileLength, std::int64_t discSectors) {
    auto blocks = [](std::int64_t n) { return (n + kBlockBytes - 1) / kBlockBytes * kBlockBytes; };
    return {0, std::min(std::max(blocks(fileLength), blocks(discSectors * 256)), kMaxHardDiscBytes)};
}

journal::Bounds MyDiscImg::JournalBounds() const {
    if (mType == kCF) {
        const std::int64_t low = mTracks * kCFPartitionBytes;
        return {low, low + std::max<std::int64_t>(DiscSize(), 0) * kDeviceSector};
    }
    const int fd = static_cast<int>(mFileNumber);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return {0, 0};
    if (!S_ISREG(st.st_mode)) return {0, std::min<std::int64_t>(::lseek(fd, 0, SEEK_END), kMaxHardDiscBytes)};
    // The file and the disc its own map describes (a file may be shorter than
    // its disc: a save that reaches its free space lengthens it). No save
    // lengthens a file past these, and a save that changes the disc's size
    // lengthens the file first (WriteBack), so they are the same before a
    // save and after it: the open finds the bounds the save used, whether or
    // not its change of length, or its new map, reached the file.
    std::uint8_t total[3] = {};
    std::int64_t sectors = 0;
    if (posix_io::PreadFull(fd, total, 3, adfs::kMapTotal) == 3) sectors = total[0] | total[1] << 8 | std::int64_t(total[2]) << 16;
    return FileBounds(static_cast<std::int64_t>(st.st_size), sectors);
}

void MyDiscImg::HoldPending() {
    const std::int64_t base = mType == kCF ? mTracks * kCFPartitionBytes : 0;
    const std::int64_t stride = BlockStride();
    const bool read = journal::ReadPending(
        mRecovery.journal, JournalBounds(), static_cast<int>(mFileNumber),
        [&](std::int64_t offset, std::span<const std::uint8_t> bytes) {
            for (std::size_t i = 0; i < bytes.size();) {
                const std::int64_t at = offset + static_cast<std::int64_t>(i) - base;
                const std::int64_t pos = at % stride;
                const std::size_t n = std::min<std::size_t>(bytes.size() - i, static_cast<std::size_t>(stride - pos));
                if (at >= 0) {
                    std::uint8_t* dst = BlockForWrite(at / stride, pos == 0 && static_cast<std::int64_t>(n) == stride);
                    std::memcpy(dst + pos, bytes.data() + i, n);
                }
                i += n;
            }
        },
        &mPendingLength);
    // Read once to be checked, but not again: nothing of it can be trusted,
    // and the image is only to be read until it opens again.
    if (!read) {
        ForgetChanges();
        mRecovery.readable = false;
    }
}

SaveResult MyDiscImg::WriteBack(std::int64_t minLength) {
    const SaveResult saved{SaveReason::kSaved};
    const SaveResult cannot{SaveReason::kCannotSave};
    if (mType != kDAT && mType != kCF) return saved;
    if (mFileNumber == -1) {
        if (mChanged.empty()) return saved;
        mWriteFailed = true;
        return cannot;
    }
    // Changes made where a read was refused may carry its zeros: saved, they
    // would replace the real bytes on the image. The image stays as it is.
    if (HoldsUnreadBytes() && !mChanged.empty()) {
        mWriteFailed = true;
        return cannot;
    }
    const int fd = static_cast<int>(mFileNumber);
    // A file that cannot be written: a disc that differs from it cannot be
    // saved into it (the zero sectors a save would add are what the file
    // already reads as, so an unchanged disc needs nothing written).
    if (mReadOnly) {
        if (mChanged.empty() && !mPending) return saved;
        mWriteFailed = true;
        return {SaveReason::kReadOnly};
    }
    // A save reported done leaves its disc under the name the image is held
    // by, and the folder's entry for that name may not have been made to last:
    // a writer killed between its rename and its folder's sync (a receive, a
    // Save As) leaves the file it put there unsynced in the folder, and a
    // power cut would bring back the file it replaced. The folder is synced
    // once for the file in use, before any byte changes, so that where it
    // cannot be the save has simply failed.
    if (mType == kDAT && !mNameLasts) {
        if (!posix_io::SyncFolder(Resolved(mDiscFN).parent_path())) {
            mWriteFailed = true;
            return cannot;
        }
        mNameLasts = true;
    }
    if (mPending) {
        // A journal that could not be read or checked: the disc shown is the
        // image without it, and no save may go on top of that.
        if (!mRecovery.readable) {
            mWriteFailed = true;
            return {SaveReason::kNotCompleted};
        }
        // A journal that could not be applied comes first; the changes held
        // here include its pieces, so the save follows once it is done.
        mJournal.reset();
        if (const journal::Recovery again = journal::Recover(JournalPlaces(), JournalBounds(), fd);
            again.found == journal::Found::kFailed) {
            // The journal that holds the image now is the one the user is told of.
            mRecovery.journal = again.journal;
            mRecovery.elsewhere = again.elsewhere;
            mWriteFailed = true;
            return {SaveReason::kNotCompleted};
        }
        mPending = false;
        minLength = std::max(minLength, mPendingLength);
        mPendingLength = 0;
        EmptySlots();
    }
    std::int64_t fileLength = 0;
    bool regular = false;
    {
        struct stat st {};
        regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (regular) fileLength = st.st_size;
    }
    // Only a file is lengthened; a device is as long as it is.
    std::int64_t newLength = 0;
    if (mType == kDAT && regular && minLength > 0 && fileLength < minLength) newLength = std::min(minLength, kMaxHardDiscBytes);
    if (mChanged.empty() && newLength == 0) {
        // Nothing to write; the file is synced all the same, as a save promises.
        if (posix_io::Faulted(posix_io::Op::kWrite, fd) || (::fsync(fd) != 0 && errno != EINVAL)) {
            mWriteFailed = true;
            return cannot;
        }
        return saved;
    }
    if (mType == kDAT && regular) {
        // The file's length after the save: a changed block wholly past its
        // end lengthens it too. One its end lies inside was held with zeros
        // past the end (what the file reads as there): a byte there that is
        // not zero now is a change, and the file is lengthened to the end of
        // the last sector holding one, so that no changed byte is dropped,
        // whichever command saves (Save, a send or a receive of the image).
        if (!mChanged.empty()) {
            const auto last = mChanged.rbegin();
            const std::int64_t lastStart = last->first * kBlockBytes;
            const std::span<const std::uint8_t> bytes = last->second;
            if (lastStart >= fileLength) {
                newLength = std::max(newLength, lastStart + kBlockBytes);
            } else if (lastStart + kBlockBytes > fileLength) {
                for (std::int64_t k = static_cast<std::int64_t>(bytes.size()) - 1; k >= fileLength - lastStart; --k) {
                    if (bytes[static_cast<std::size_t>(k)] != 0) {
                        newLength = std::max(newLength, lastStart + (k / 256 + 1) * 256);
                        break;
                    }
                }
            }
        }
        if (newLength <= fileLength) newLength = 0;
        const int whole = RewriteWhole(std::max(fileLength, newLength));
        if (whole == 1) {
            ForgetChanges();
            return saved;
        }
        if (whole == 0) {
            mWriteFailed = true;
            return cannot;
        }
        // A save that changes the size of the disc in its map (a new disc
        // made over the file, a disc received into it) changes the bounds
        // that map gives once it reaches the file, and a kill may leave
        // either map there: the file is first lengthened (and that made to
        // last) to reach both discs, so that its length alone gives the
        // bounds the open finds. It reads as zeros there already.
        std::uint8_t total[3] = {};
        ReadBytes(adfs::kMapTotal, total);
        const std::int64_t held = total[0] | total[1] << 8 | std::int64_t(total[2]) << 16;
        const std::int64_t now = JournalBounds().high;
        const std::int64_t then = FileBounds(fileLength, held).high;
        if (then != now) {
            const std::int64_t reach = std::max(now, then);
            if (posix_io::Faulted(posix_io::Op::kWrite, fd) || ::ftruncate(fd, reach) != 0 || ::fdatasync(fd) != 0) {
                mWriteFailed = true;
                return cannot;
            }
            fileLength = reach;
            if (newLength <= reach) newLength = 0;
        }
    }
    const std::int64_t finalLength = std::max(fileLength, newLength);
    // Adjacent changed blocks are one piece, up to a bound the journal reads
    // in one go.
    constexpr std::int64_t kMostPerPiece = 1 << 20;
    const std::int64_t base = mType == kCF ? mTracks * kCFPartitionBytes : 0;
    const std::int64_t stride = BlockStride();
    std::vector<journal::Piece> pieces;
    std::int64_t runEnd = -1, runStart = 0;
    for (const auto& [block, bytes] : mChanged) {
        // A file's last block may end inside it: only the bytes it has are written.
        const std::int64_t n = mType == kDAT && regular ? std::min(kBlockBytes, finalLength - block * kBlockBytes)
                                                        : BlockBytesOnFile(block);
        if (n <= 0) continue;
        const std::int64_t at = base + block * stride;
        // The pieces are the held bytes where they lie, uncopied: blocks side
        // by side in memory as on the disc make one piece.
        if (at == runEnd && runEnd - runStart + n <= kMostPerPiece &&
            bytes.data() == pieces.back().bytes.data() + pieces.back().bytes.size()) {
            pieces.back().bytes = std::span<const std::uint8_t>(pieces.back().bytes.data(), pieces.back().bytes.size() + static_cast<std::size_t>(n));
        } else {
            pieces.push_back({at, std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(n))});
            runStart = at;
        }
        // A block that ends short (the card's last) ends its run too.
        runEnd = n == stride ? at + n : -1;
    }
    if (!mJournal) mJournal = std::make_unique<journal::Keeper>();
    if (!mJournal->Write(JournalPlaces(), JournalBounds(), fd, newLength, pieces)) {
        mWriteFailed = true;
        // Nothing reached the image, but a journal it committed could be
        // neither withdrawn nor let go: the next open would apply it.
        if (!mJournal->Holding().empty()) return HeldByJournal(mJournal->Holding(), newLength);
        return cannot;
    }
    bool touched = false;
    if (!journal::ApplyInPlace(fd, newLength, pieces, &touched)) {
        mWriteFailed = true;
        // Nothing reached the image: the journal is withdrawn (synced), and
        // the save simply failed. A withdrawal written but not synced reads
        // as withdrawn to the next open, which would throw the save away: it
        // cannot be promised, so the save failed too (a power cut that loses
        // the mark brings back no more than the disc still shown as changed).
        if (!touched && (mJournal->Withdraw() || mJournal->Withdrawn())) return cannot;
        // The journal stays: the next open of the image (or the next save)
        // finishes this save, and until then nothing else writes the image.
        // The changes held are its pieces and what is edited after.
        mPending = true;
        mRecovery.readable = true;
        mPendingLength = newLength;
        return {SaveReason::kWillComplete};
    }
    // The image holds the save. A journal that could be neither marked done
    // nor removed could be applied again over a later save that put some old
    // bytes back: the save is held as one still pending, which the next save
    // (or open) finishes again and lets go of before anything else is written.
    const bool letGo = mJournal->Done();
    mJournal->Settle();
    // The file now holds every changed block: they are read from it again.
    ForgetChanges();
    if (!letGo) return HeldByJournal(mJournal->Holding(), newLength);
    return saved;
}

SaveResult MyDiscImg::HeldByJournal(const std::filesystem::path& journal, std::int64_t newLength) {
    // As an open holds an image whose journal it cannot let go: the save is
    // pending, its pieces part of the disc (they are already, held or in the
    // file), and the user is told which journal holds the image, now rather
    // than at the next save.
    mPending = true;
    mPendingLength = newLength;
    mRecovery.found = journal::Found::kFailed;
    mRecovery.readable = true;
    mRecovery.journal = journal;
    mRecovery.byJournal = true;
    mRecovery.elsewhere = journal::NamedApart(JournalPlaces(), journal, true);
    mWriteFailed = true;
    return {SaveReason::kNotCompleted};
}

int MyDiscImg::RewriteWhole(std::int64_t length) {
    const int fd = static_cast<int>(mFileNumber);
    // Worth it when the journal would write more than the file holds; not for
    // a file with other names, which would keep the old bytes.
    if (HeldBytes() * 2 < length) return -1;
    struct stat open {}, named {};
    if (::fstat(fd, &open) != 0 || !S_ISREG(open.st_mode) || open.st_nlink != 1) return -1;
    std::error_code ec;
    const auto resolved = std::filesystem::weakly_canonical(mDiscFN, ec);
    if (ec || ::stat(resolved.c_str(), &named) != 0 || named.st_dev != open.st_dev || named.st_ino != open.st_ino) return -1;
    // A journal left by a killed save of this image is dealt with at its open;
    // one still here would be replaced by nothing, so it is used instead.
    const auto places = JournalPlaces();
    for (const auto& p : {places.beside, places.state, places.byInode}) {
        struct stat st {};
        if (!p.empty() && (!mJournal || p != mJournal->Path()) && ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return -1;
    }
    // The new file must be this image as the user set it up (owner, group,
    // mode, ACLs, attributes) and must replace it without another opener
    // slipping in: where that cannot be (or the folder takes no new file),
    // the journal saves in place instead.
    atomic_file::AtomicFileWriter out(resolved);
    atomic_file::AtomicFileWriter::Options options;
    options.heldFd = fd;
    options.sameAttributes = true;
    if (!out.Open(options)) return -1;
    // A file system without room for a second copy of the image may still
    // have room for the journal, which holds only the changed blocks: it is
    // tried next (the new file is gone by then, its space free again).
    auto noRoom = [&out] { return out.Why() == atomic_file::AtomicFileWriter::Failure::kNoSpace ? -1 : 0; };
    // The file in large pieces: long runs of changed blocks (a compaction's)
    // straight from the memory that holds them side by side, the rest put
    // together in a buffer from the old file and the changed blocks between.
    constexpr std::int64_t kChunk = 1 << 20;
    constexpr std::int64_t kLongRun = 64 * 1024;
    // Bytes of held blocks from `it` on that follow each other on the disc and
    // in memory, counted up to `most`.
    auto runBytes = [&](HeldBlocks::iterator it, std::int64_t most) {
        const std::uint8_t* p = it->second.data();
        const std::int64_t first = it->first;
        std::int64_t n = 0;
        for (; n < most && it != mChanged.end() && it->first == first + n / kBlockBytes && it->second.data() == p + n; ++it)
            n += kBlockBytes;
        return n;
    };
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kChunk));
    auto it = mChanged.begin();
    for (std::int64_t at = 0; at < length;) {
        if (it != mChanged.end() && it->first * kBlockBytes == at) {
            const std::int64_t run = std::min(runBytes(it, kChunk), length - at);
            if (run >= kLongRun) {
                if (!out.Write(std::span<const std::uint8_t>(it->second.data(), static_cast<std::size_t>(run)))) return noRoom();
                at += run;
                it = mChanged.lower_bound(at / kBlockBytes);
                continue;
            }
        }
        std::int64_t n = std::min(kChunk, length - at);
        // A long run ahead ends the piece: it is written where it is.
        for (auto k = it; k != mChanged.end() && k->first * kBlockBytes < at + n; ++k) {
            if (k->first * kBlockBytes > at && runBytes(k, kLongRun) >= kLongRun) {
                n = k->first * kBlockBytes - at;
                break;
            }
        }
        bool failed = false;
        const std::int64_t got = posix_io::PreadFull(fd, chunk.data(), n, at, &failed);
        if (failed) return 0;
        if (got < n) std::memset(chunk.data() + std::max<std::int64_t>(got, 0), 0, static_cast<std::size_t>(n - std::max<std::int64_t>(got, 0)));
        for (; it != mChanged.end() && it->first * kBlockBytes < at + n; ++it) {
            const std::int64_t from = it->first * kBlockBytes - at;
            std::memcpy(chunk.data() + from, it->second.data(), static_cast<std::size_t>(std::min(kBlockBytes, n - from)));
        }
        if (!out.Write(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(n)))) return noRoom();
        at += n;
    }
    // An earlier save's journal (one whose mark of done could not be made to
    // last) must not come back after a power cut and put its pieces over the
    // file written whole.
    if (mJournal && !mJournal->Withdraw()) return 0;
    const bool committed = out.Commit();
    const int now = out.TakeDescriptor();
    if (now < 0) {
        // Nothing changed: a rename the folder refused, or a file system that
        // filled up, leaves the journal to do it.
        return out.Why() == atomic_file::AtomicFileWriter::Failure::kRenameRefused ? -1 : noRoom();
    }
    // The new file is the image now, locked from its making; the old one (and
    // its lock) goes.
    ::close(fd);
    mFileNumber = now;
    // Only a failed sync of the folder is left: the rename's lasting through
    // a crash is in doubt.
    return committed ? 1 : 0;
}

// --- blocks --------------------------------------------------------------------

std::int64_t MyDiscImg::BlockStride() const { return mType == kCF ? kCFBlockBytes : kBlockBytes; }

std::int64_t MyDiscImg::BlockBytesOnFile(std::int64_t block) const {
    return mType == kCF ? CFBlockBytesOnDevice(mNumSecs, DiscSize(), mTracks, block) : kBlockBytes;
}

int MyDiscImg::GetBuffer(std::int64_t block) {
    if (mBuffer[0].blockNumber == block) return 0;
    if (mBuffer[1].blockNumber == block) return 1;
    // The slot loaded earlier is replaced; slots hold only the file's bytes,
    // so nothing is written on the way.
    int slot;
    if (mBuffer[0].blockNumber == -1) slot = 0;
    else if (mBuffer[1].blockNumber == -1) slot = 1;
    else slot = mBuffer[0].mostRecent ? 1 : 0;
    const std::int64_t stride = BlockStride();
    API_Read(block * stride, mBSector[slot].data(), stride);
    mBuffer[slot].blockNumber = block;
    mBuffer[slot].mostRecent = 1;
    mBuffer[1 - slot].mostRecent = 0;
    return slot;
}

const std::uint8_t* MyDiscImg::BlockForRead(std::int64_t block) {
    if (block == mHotBlock) return mHotBytes;
    auto it = mChanged.find(block);
    if (it != mChanged.end()) {
        mHotChanged = true;
        mHotBytes = it->second.data();
    } else {
        mHotChanged = false;
        mHotBytes = mBSector[GetBuffer(block)].data();
    }
    mHotBlock = block;
    return mHotBytes;
}

std::uint8_t* MyDiscImg::BlockForWrite(std::int64_t block, bool whole) {
    if (block == mHotBlock && mHotChanged) return mHotBytes;
    const std::int64_t stride = BlockStride();
    auto [it, made] = mChanged.try_emplace(block, static_cast<std::size_t>(stride));
    if (made) {
        int held = -1;
        for (int i = 0; i < 2; ++i)
            if (mBuffer[i].blockNumber == block) held = i;
        if (held >= 0) {
            // The slot's copy would go stale: the changed block takes its bytes
            // and the slot is freed.
            std::memcpy(it->second.data(), mBSector[held].data(), static_cast<std::size_t>(stride));
            mBuffer[held] = Buffer{};
        } else if (!whole) {
            API_Read(block * stride, it->second.data(), stride);
        }
    }
    mHotBlock = block;
    mHotBytes = it->second.data();
    mHotChanged = true;
    return mHotBytes;
}

void MyDiscImg::SyncHeld(std::int64_t sectorBytes, std::int64_t first, std::int64_t count, const std::uint8_t* src) {
    constexpr std::int64_t kSectorsPerBlock = kBlockBytes / 256;
    auto apply = [&](std::int64_t block, std::uint8_t* bytes) {
        const std::int64_t lo = std::max(first, block * kSectorsPerBlock);
        const std::int64_t hi = std::min(first + count, (block + 1) * kSectorsPerBlock);
        for (std::int64_t s = lo; s < hi; ++s) {
            std::uint8_t* dst = bytes + (s - block * kSectorsPerBlock) * sectorBytes;
            if (src) std::memcpy(dst, src + (s - first) * sectorBytes, static_cast<std::size_t>(sectorBytes));
            else std::memset(dst, 0, static_cast<std::size_t>(sectorBytes));
        }
    };
    for (int i = 0; i < 2; ++i)
        if (mBuffer[i].blockNumber >= 0) apply(mBuffer[i].blockNumber, mBSector[i].data());
    const std::int64_t firstBlock = first / kSectorsPerBlock;
    const std::int64_t lastBlock = (first + count - 1) / kSectorsPerBlock;
    for (auto it = mChanged.lower_bound(firstBlock); it != mChanged.end() && it->first <= lastBlock; ++it)
        apply(it->first, it->second.data());
}

bool MyDiscImg::ReadMapAndRoot() {
    // Sectors 0 to 6 lie in the first two blocks, the two the slots hold.
    for (std::int64_t at = 0; at < 7 * 256; at += kBlockBytes) Data(at);
    return !mReadFailed;
}

// --- byte access -------------------------------------------------------------

std::uint8_t MyDiscImg::Data(std::int64_t offset) {
    if (offset < 0 || offset >= Limit()) return 0;
    if (mType == kDAT) return BlockForRead(offset / kBlockBytes)[offset & 1023];
    if (mType == kCF) return BlockForRead(offset / kBlockBytes)[2 * (offset & 1023)];
    return mWholeDisc[static_cast<std::size_t>(offset)];
}

void MyDiscImg::SetData(std::int64_t offset, std::uint8_t value) {
    if (offset < 0 || offset >= Limit()) {
        ++mDroppedWrites;
        return;
    }
    if (mType == kDAT || mType == kCF) {
        BlockForWrite(offset / kBlockBytes)[mType == kCF ? 2 * (offset & 1023) : (offset & 1023)] = value;
    } else {
        mWholeDisc[static_cast<std::size_t>(offset)] = value;
    }
    Module1::gDirty = true;
}

bool MyDiscImg::FileHoldsBlocks(std::int64_t first, std::int64_t last) const {
    const auto changed = mChanged.lower_bound(first);
    return changed == mChanged.end() || changed->first > last;
}

void MyDiscImg::ReadBytes(std::int64_t offset, std::span<std::uint8_t> out) {
    // Whole blocks that no slot holds and that are not changed are read
    // straight from the file or device, many at a time: a long sequential read
    // (an image copy) then costs a few large transfers instead of one per
    // block, and leaves the slots as they were.
    constexpr std::int64_t kDirectBlocks = 256;
    const std::int64_t limit = Limit();
    // A short read inside the disc with no changed block in it is one read of
    // the file: a directory (1,280 bytes over two or three blocks) then costs
    // one transfer.
    const auto size = static_cast<std::int64_t>(out.size());
    if (mType == kDAT && offset >= 0 && size > 0 && size <= 4 * kBlockBytes && offset + size <= limit &&
        FileHoldsBlocks(offset / kBlockBytes, (offset + size - 1) / kBlockBytes)) {
        API_Read(offset, out.data(), size);
        return;
    }
    std::size_t i = 0;
    while (i < out.size()) {
        const std::int64_t at = offset + static_cast<std::int64_t>(i);
        if (at < 0) {
            const std::size_t n = std::min<std::size_t>(out.size() - i, static_cast<std::size_t>(-at));
            std::memset(out.data() + i, 0, n);
            i += n;
            continue;
        }
        if (at >= limit) {
            std::memset(out.data() + i, 0, out.size() - i);
            break;
        }
        const std::size_t inRange = std::min<std::size_t>(out.size() - i, static_cast<std::size_t>(limit - at));
        if (mType == kDAT || mType == kCF) {
            const std::int64_t block = at / kBlockBytes;
            const std::int64_t in = at & 1023;
            std::int64_t run = 0;
            if (in == 0) {
                const std::int64_t whole = std::min<std::int64_t>(static_cast<std::int64_t>(inRange) / kBlockBytes, kDirectBlocks);
                const auto nextChanged = mChanged.lower_bound(block);
                const std::int64_t changedAt = nextChanged == mChanged.end() ? INT64_MAX : nextChanged->first;
                while (run < whole && block + run != changedAt) ++run;
            }
            if (run >= 2) {
                std::uint8_t* dst = out.data() + i;
                const std::int64_t bytes = run * kBlockBytes;
                if (mType == kDAT) {
                    API_Read(block * kBlockBytes, dst, bytes);
                } else {
                    static std::vector<std::uint8_t> words;
                    words.resize(static_cast<std::size_t>(kDirectBlocks * kCFBlockBytes));
                    API_Read(block * kCFBlockBytes, words.data(), 2 * bytes);
                    TakeLowBytes(words.data(), dst, static_cast<std::size_t>(bytes));
                }
                i += static_cast<std::size_t>(bytes);
                continue;
            }
            const std::uint8_t* src = BlockForRead(block);
            const std::size_t n = std::min<std::size_t>(inRange, static_cast<std::size_t>(kBlockBytes - in));
            if (mType == kDAT) std::memcpy(out.data() + i, src + in, n);
            else TakeLowBytes(src + 2 * in, out.data() + i, n);
            i += n;
        } else {
            std::memcpy(out.data() + i, mWholeDisc.data() + at, inRange);
            i += inRange;
        }
    }
}

void MyDiscImg::WriteBytes(std::int64_t offset, std::span<const std::uint8_t> in) {
    std::size_t i = 0;
    bool wrote = false;
    while (i < in.size()) {
        const std::int64_t at = offset + static_cast<std::int64_t>(i);
        if (at < 0 || at >= Limit()) {
            ++mDroppedWrites;
            ++i;
            continue;
        }
        wrote = true;
        if (mType == kDAT || mType == kCF) {
            const std::int64_t pos = at & 1023;
            const std::size_t n = std::min<std::size_t>(in.size() - i, static_cast<std::size_t>(kBlockBytes - pos));
            // A block written whole on a hard-disc image needs nothing of the file.
            std::uint8_t* dst = BlockForWrite(at / kBlockBytes, mType == kDAT && pos == 0 && n == kBlockBytes);
            if (mType == kDAT) {
                std::memcpy(dst + pos, in.data() + i, n);
            } else {
                for (std::size_t k = 0; k < n; ++k) dst[2 * (pos + static_cast<std::int64_t>(k))] = in[i + k];
            }
            i += n;
        } else {
            const std::size_t n = std::min<std::size_t>(in.size() - i, static_cast<std::size_t>(Limit() - at));
            std::memcpy(mWholeDisc.data() + at, in.data() + i, n);
            i += n;
        }
    }
    if (wrote) Module1::gDirty = true;
}

bool MyDiscImg::HeldBack() {
    // The held blocks of an image holding a pending save are that save's
    // pieces: a write the image refuses, put into them all the same, would
    // leave a disc made of the two, which the save that finally applies the
    // journal writes out whole. Nothing changes, and the write has failed.
    if (!mPending) return false;
    mWriteFailed = true;
    return true;
}

void MyDiscImg::ClearSector(std::int64_t sector) {
    if (sector < 0 || sector * 256 >= Limit()) {
        ++mDroppedWrites;
        return;
    }
    if ((mType == kDAT || mType == kCF) && HeldBack()) return;
    if (mType == kDAT) {
        static const std::uint8_t zeros[256] = {};
        if (API_Write(sector * 256, zeros, 256) != 256) mWriteFailed = true;
        SyncHeld(256, sector, 1, nullptr);
    } else if (mType == kCF) {
        static const std::uint8_t zeros[512] = {};
        if (API_Write(sector * 512, zeros, 512) != 512) mWriteFailed = true;
        SyncHeld(kDeviceSector, sector, 1, nullptr);
    } else {
        std::memset(mWholeDisc.data() + sector * 256, 0, 256);
    }
}

void MyDiscImg::ClearSectors(std::int64_t first, std::int64_t count) {
    if (mType != kDAT) {
        for (std::int64_t s = first; s < first + count; ++s) ClearSector(s);
        return;
    }
    if (HeldBack()) return;
    static const std::vector<std::uint8_t> zeros(64 * 1024, 0);
    std::int64_t s = std::max<std::int64_t>(first, 0);
    const std::int64_t end = std::min(first + count, Limit() / 256);
    while (s < end) {
        const std::int64_t n = std::min<std::int64_t>(end - s, static_cast<std::int64_t>(zeros.size()) / 256);
        if (API_Write(s * 256, zeros.data(), n * 256) != n * 256) mWriteFailed = true;
        s += n;
    }
    if (end > first) SyncHeld(256, first, end - first, nullptr);
}

void MyDiscImg::WriteThrough(std::int64_t offset, std::span<const std::uint8_t> in) {
    if (mType != kDAT && mType != kCF) {
        WriteBytes(offset, in);
        return;
    }
    const std::int64_t limit = Limit();
    const std::int64_t start = std::max<std::int64_t>(offset, 0);
    const std::int64_t end = std::min(offset + static_cast<std::int64_t>(in.size()), limit);
    mDroppedWrites += static_cast<std::int64_t>(in.size()) - std::max<std::int64_t>(end - start, 0);
    if (end <= start || HeldBack()) return;
    const std::uint8_t* src = in.data() + (start - offset);
    const std::int64_t n = end - start;
    // Like every write through the object, it marks the disc changed.
    Module1::gDirty = true;
    if (mType == kDAT) {
        if (API_Write(start, src, n) != n) mWriteFailed = true;
    } else {
        // The device holds each byte in the low half of a word: the words are
        // read, their low bytes set, and written back whole. Where the card
        // refused that read, the high bytes are not known: written, the zeros
        // standing in for them would replace what the card holds there. The
        // write is refused, nothing of it reaches the card, and it counts as
        // a failed write.
        std::vector<std::uint8_t> words(static_cast<std::size_t>(2 * n));
        bool refused = false;
        API_Read(2 * start, words.data(), 2 * n, &refused);
        if (refused) {
            mWriteFailed = true;
            return;
        }
        for (std::int64_t k = 0; k < n; ++k) words[static_cast<std::size_t>(2 * k)] = src[k];
        if (API_Write(2 * start, words.data(), 2 * n) != 2 * n) mWriteFailed = true;
    }
    // Held blocks take the new bytes; the slots read them afresh.
    for (auto it = mChanged.lower_bound(start / kBlockBytes); it != mChanged.end() && it->first * kBlockBytes < end; ++it) {
        const std::int64_t lo = std::max(start, it->first * kBlockBytes);
        const std::int64_t hi = std::min(end, (it->first + 1) * kBlockBytes);
        for (std::int64_t at = lo; at < hi; ++at) {
            const std::int64_t pos = at - it->first * kBlockBytes;
            it->second[static_cast<std::size_t>(mType == kCF ? 2 * pos : pos)] = src[at - start];
        }
    }
    for (auto& slot : mBuffer) slot = Buffer{};
    mHotBlock = -1;
    mHotBytes = nullptr;
}

std::int64_t MyDiscImg::SourceSectors() const {
    switch (mType) {
        case kDAT: {
            if (mFileNumber == -1) return 0;
            const off_t end = ::lseek(static_cast<int>(mFileNumber), 0, SEEK_END);
            // A part sector at the end still holds bytes of the image.
            return end > 0 ? (end + 255) / 256 : 0;
        }
        case kCF: return std::max<std::int64_t>(DiscSize(), 0);
        default: return mLoadedSectors;
    }
}

// --- CompactFlash ------------------------------------------------------------

std::filesystem::path MyDiscImg::CFDevicePath(const std::filesystem::path& discFN) {
    // A path written as "volume:/dev/x" names the device after its last colon;
    // a Linux path that merely contains a colon is used whole.
    const std::string s = discFN.string();
    const auto colon = s.rfind(':');
    if (colon != std::string::npos && colon + 1 < s.size() && s[colon + 1] == '/') return s.substr(colon + 1);
    return discFN;
}

void MyDiscImg::ClearCFSector() { std::fill(mCFSector.begin(), mCFSector.end(), 0); }

void MyDiscImg::WriteCFSector(std::int64_t start, std::int64_t count) {
    if (mType != kCF || count < 1 || count > 64 || start < 0 || (start + count) * 256 > Limit()) {
        ++mDroppedWrites;
        return;
    }
    if (HeldBack()) return;
    const std::int64_t bytes = count * kDeviceSector;
    if (API_Write(start * kDeviceSector, mCFSector.data(), bytes) != bytes) mWriteFailed = true;
    SyncHeld(kDeviceSector, start, count, mCFSector.data());
}

void MyDiscImg::MeasureDevice() {
    if (mFileNumber == -1) {
        mNumSecs = 0;
        return;
    }
    mPartitionOffsetOn = false;
    std::uint8_t* scratch = mBSector[0].data();
    // The end of the card is where reads come back short. A read the card
    // refused says nothing of where it ends: taken for the end, it would
    // open the card smaller than it is, and without a word. The search stops
    // there, the card has no size, and the refusal is kept (ReadFailed) for
    // the open to report.
    bool refused = false;
    auto readsWhole = [&](std::int64_t sector) {
        bool now = false;
        const bool whole = !refused && sector >= 0 && API_Read(sector * kDeviceSector, scratch, kDeviceSector, &now) == kDeviceSector;
        refused = refused || now;
        return whole;
    };
    if (!readsWhole(0)) {
        mNumSecs = 0;
    } else {
        std::int64_t lo = 0, hi = kCFMaxDeviceSectors;
        while (lo < hi && !refused) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (readsWhole(mid)) lo = mid + 1;
            else hi = mid - 1;
        }
        std::int64_t final = std::min(lo, hi);
        if (final > kCFMaxDeviceSectors - 1) final = kCFMaxDeviceSectors - 1;
        mNumSecs = 0;
        for (std::int64_t j = final - 2; j <= final; ++j) {
            if (readsWhole(j)) mNumSecs = j + 1;
        }
    }
    if (refused) mNumSecs = 0;
    std::fill(mBSector[0].begin(), mBSector[0].end(), 0);
    mPartitionOffsetOn = true;
}

std::int64_t MyDiscImg::DiscSize() const {
    if (mFileNumber == -1) return 0;
    std::int64_t size = mTracks == 1 ? mNumSecs - 2097152 : mNumSecs;
    return std::min(size, kCFMaxPartitionSectors);
}

// --- host file access --------------------------------------------------------

void MyDiscImg::API_Open(std::int64_t type) {
    // Names replaced under the opener again and again are given up on.
    constexpr int kOpenTries = 8;
    int fd = -1;
    for (int tries = 0; tries < kOpenTries; ++tries) {
        if (type == kDAT) {
            fd = ::open(mDiscFN.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            // A file opened for writing in place counts as a change to it.
            if (fd >= 0 && posix_io::Faulted(posix_io::Op::kWrite, fd)) {
                const int error = errno;
                ::close(fd);
                fd = -1;
                errno = error;
            }
            // A file that may be read but not written (a read-only medium, no
            // write permission) is opened to be read: it can be viewed, copied
            // and saved elsewhere, and a save into it says why it cannot be.
            mReadOnly = false;
            if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
                fd = ::open(mDiscFN.c_str(), O_RDONLY | O_CLOEXEC);
                mReadOnly = fd >= 0;
            }
        } else {
            // Exclusive: a card that the system has mounted is refused.
            fd = ::open(CFDevicePath(mDiscFN).c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
            if (fd < 0 && errno == EBUSY) {
                // Busy: mounted, or held by another Sectrove, whose lock tells.
                const int probe = ::open(CFDevicePath(mDiscFN).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                if (probe >= 0) {
                    if (::flock(probe, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) mInUse = true;
                    ::close(probe);
                }
            }
        }
        // One writer at a time: another Sectrove (or another image object of
        // this one) that has the file or device open holds its lock.
        // A file system without locks lets the image open unlocked.
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            mInUse = true;
            ::close(fd);
            fd = -1;
        }
        // A writer that replaced the file between the open and the lock has
        // let go of the old file, now nameless: the name's file is opened
        // again, so that this image never saves into a file nobody sees.
        if (fd < 0 || type != kDAT || atomic_file::NamesFile(mDiscFN, fd)) break;
        ::close(fd);
        fd = -1;
        mInUse = tries + 1 == kOpenTries;
    }
    mFileNumber = fd;
}

std::int64_t MyDiscImg::API_Read(std::int64_t offset, std::uint8_t* block, std::int64_t count, bool* refused) {
    if (refused) *refused = false;
    if (mFileNumber == -1 || offset < 0) return 0;
    if (mType == kCF && mPartitionOffsetOn) offset += mTracks * kCFPartitionBytes;
    bool error = false;
    const std::int64_t got = posix_io::PreadFull(static_cast<int>(mFileNumber), block, count, offset, &error);
    if (refused) *refused = error;
    // A read the file or device refused (not a short one at its end, which
    // is how the size search of a card finds the end) is kept in mind, so a
    // copy of the image never passes the zeros off as its contents.
    if (error) mReadFailed = true;
    const std::int64_t keep = got > 0 ? got : 0;
    if (keep < count) std::memset(block + keep, 0, static_cast<std::size_t>(count - keep));
    return got;
}

std::int64_t MyDiscImg::API_Write(std::int64_t offset, const std::uint8_t* block, std::int64_t count) {
    // A half-written image waits for its journal: nothing else writes it.
    if (mFileNumber == -1 || offset < 0 || mPending) return 0;
    if (mType == kCF && mPartitionOffsetOn) offset += mTracks * kCFPartitionBytes;
    return posix_io::PwriteFull(static_cast<int>(mFileNumber), block, count, offset);
}

void MyDiscImg::API_Close() {
    if (mFileNumber != -1) {
        if (::fsync(static_cast<int>(mFileNumber)) != 0 && errno != EINVAL) mWriteFailed = true;
        if (::close(static_cast<int>(mFileNumber)) != 0) mWriteFailed = true;
    }
    mFileNumber = -1;
}
