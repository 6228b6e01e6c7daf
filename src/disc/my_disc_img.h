// The one disc image object through which every byte of the current disc passes.
//
// Four kinds of image hide behind disc byte offsets (sector * 256 + byte):
//   0  .adf floppy image, held whole in memory
//   1  .adl floppy image, held whole in memory
//   2  .dat hard-disc image, used in place
//   3  ADFS partition of a CompactFlash card (raw device), used in place, with
//      each ADFS byte in the low byte of a 16-bit word and partitions 1 GiB apart.
//
// An image used in place changes only when it is saved: every block written
// is held in memory (a map of changed 1 KiB blocks over the file, which reads
// consult first) until WriteBack saves them through a journal, so that closing
// without saving, or a crash, leaves the file or device byte for byte as it was
// opened. Unchanged blocks are read from the file as they are used, through
// two slots that hold the last blocks read.
//
// While open, such an image holds an advisory lock on its file or device: a
// second opener, in this process or another, is refused (InUse()).
//
// Callers never learn where the bytes live. Nothing here shows a message: an image
// that cannot be opened reads as zeros and drops writes, which IsOpen() and
// WriteFailed() let a caller detect and report. Every offset is checked against
// the largest disc the kind can hold, so a corrupt catalogue can never make the
// object read or write outside its image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "disc/held_blocks.h"
#include "disc/save_journal.h"

// How a save of an image used in place went.
enum class SaveReason {
    kSaved,
    kCannotSave,    // nothing of it reached the image
    kWillComplete,  // its journal is whole: the next open (or save) finishes it
    kNotCompleted,  // a journal of an earlier save could not be applied (or read) first, or this one's let go
    kReadOnly,      // the image's file may be read but not written
};
struct SaveResult {
    SaveReason reason = SaveReason::kSaved;
    explicit operator bool() const { return reason == SaveReason::kSaved; }
};

class MyDiscImg {
public:
    enum Type : std::int64_t { kADF = 0, kADL = 1, kDAT = 2, kCF = 3 };

    static constexpr std::int64_t kWholeDiscBytes = 0xA0000;        // 655,360
    static constexpr std::int64_t kBlockBytes = 1024;               // disc bytes per cache block
    static constexpr std::int64_t kMaxHardDiscBytes = std::int64_t(1) << 32;  // 24-bit sector numbers
    static constexpr std::int64_t kCFPartitionBytes = std::int64_t(1) << 30;  // device bytes per partition
    static constexpr std::int64_t kCFMaxDeviceSectors = 0x400000;   // 4,194,304 x 512 bytes
    static constexpr std::int64_t kCFMaxPartitionSectors = 0x1FFFFF;

    // A slot of the read cache: a block as the file holds it.
    struct Buffer {
        std::int64_t blockNumber = -1;  // disc byte offset div 1024; -1 = empty
        std::uint8_t mostRecent = 0;
    };

    MyDiscImg();
    ~MyDiscImg();
    MyDiscImg(const MyDiscImg&) = delete;
    MyDiscImg& operator=(const MyDiscImg&) = delete;

    // Closes a file-backed image, letting go of the changes it holds (a caller
    // that wants them kept saves first, with WriteBack); a floppy image is
    // written to its own file.
    void CloseFile();
    // CloseFile, then the same image opened again.
    void Flush();
    // Makes file the current image of the given kind and geometry. For kind 3,
    // tracks is the partition number (0 or 1). An image used in place is
    // locked; a journal left by a killed save is applied first when complete
    // (RecoveredSave()) and thrown away when not, and temporary files a killed
    // save left beside a hard-disc image are removed.
    void OpenFile(const std::filesystem::path& file, std::int64_t type, std::int64_t tracks,
                  std::int64_t heads, std::int64_t sectors);

    // Byte access by disc byte offset. Out-of-range reads give 0; out-of-range
    // writes are dropped and counted. Every write marks the disc changed.
    std::uint8_t Data(std::int64_t offset);
    void SetData(std::int64_t offset, std::uint8_t value);
    // Bulk forms of Data: the same bytes and rules, one cache lookup per block.
    void ReadBytes(std::int64_t offset, std::span<std::uint8_t> out);
    void WriteBytes(std::int64_t offset, std::span<const std::uint8_t> in);

    // Zeroes one 256-byte sector straight on the image, past the held changes
    // (which take the zeros too): for the formatters, whose whole purpose is
    // to write the image.
    void ClearSector(std::int64_t sector);
    // ClearSector of sectors first to first + count - 1, in large writes.
    void ClearSectors(std::int64_t first, std::int64_t count);
    // Writes bytes straight on an image used in place (a card's low bytes,
    // keeping the others), past the held changes, which take the new bytes
    // too: for a restore, whose whole purpose is to write the partition, and
    // which must not hold a whole partition in memory. Other kinds: WriteBytes.
    // Marks the disc changed, as every write does; a failed write sets WriteFailed.
    void WriteThrough(std::int64_t offset, std::span<const std::uint8_t> in);
    // CompactFlash formatting: zero the 32 KiB buffer, write count (1-64) device
    // sectors of it at partition-relative device sector start.
    void ClearCFSector();
    void WriteCFSector(std::int64_t start, std::int64_t count);

    std::int64_t disctype() const { return mType; }
    // Exchanges everything this object holds (image, file, cache) with `other`:
    // an image is read into a new object and takes the place of the current one
    // only once it has been read whole.
    void Swap(MyDiscImg& other) noexcept;
    // A floppy image held in memory now belongs to `file` (it was saved there).
    void SetFileName(const std::filesystem::path& file);
    // Sectors of the open CompactFlash partition (0 or less: none usable).
    std::int64_t DiscSize() const;

    // --- file, cache and limit queries ---
    const std::filesystem::path& DiscFN() const { return mDiscFN; }
    // The image lives in a file or device (kinds 2 and 3), not in memory.
    bool IsFileBacked() const { return mType == kDAT || mType == kCF; }
    // A file-backed image (kinds 2 and 3) has its file or device open.
    bool IsOpen() const { return mFileNumber != -1; }
    int FileDescriptor() const { return static_cast<int>(mFileNumber); }
    // Saves the changes held for a file-backed image into its file or device,
    // atomically: first into a synced journal, then in place, synced, then the
    // journal is removed. `minLength` (bytes) lengthens a shorter hard-disc
    // image file with zeros as part of the same save. Changes held over an
    // image that HoldsUnreadBytes are never saved: nothing is written, and
    // the save fails (kCannotSave). On failure the changes
    // stay held, and the result says why: the image is as it was, or (only the
    // writes in place failed) finished by its journal at the next open, or a
    // journal of an earlier save still waits to be applied.
    SaveResult WriteBack(std::int64_t minLength = 0);
    // The image holds changes not yet saved.
    bool HasChanges() const { return !mChanged.empty(); }
    // Bytes held in memory for changed blocks of an image used in place.
    std::int64_t HeldBytes() const;
    // The open found a complete journal of a killed save and finished it.
    bool RecoveredSave() const { return mRecovery.found == journal::Found::kApplied; }
    // What the last open found of a journal left by a killed save.
    journal::Found Recovery() const { return mRecovery.found; }
    const journal::Recovery& RecoveryDetails() const { return mRecovery; }
    // A complete journal of this image is not applied yet: nothing writes the
    // image (saves, clears, writes through) until a later save or open applies
    // it. When the journal could be read, the disc is the image with the
    // journal's new bytes (held as changes) and a save applies the journal
    // first; when it could not, the image is read-only while it is open.
    bool SavePending() const { return mPending; }
    // The last open was refused because another opener holds the image.
    bool InUse() const { return mInUse; }
    // The hard-disc image's file may be read but not written (a read-only
    // medium, a file without write permission): it opened read-only, and a
    // save of its changes into it fails (SaveReason::kReadOnly).
    bool ReadOnly() const { return mReadOnly; }
    // True when `file` names the file or device this image has open.
    bool IsFile(const std::filesystem::path& file) const;
    // Something could not be written (a write-back, a clear) since the last
    // ClearWriteFailed; also counts writes dropped for lying outside the image.
    // The last floppy open found its file but could not read it, or a read of
    // the open hard-disc image or card was refused since it was opened.
    bool ReadFailed() const { return mReadFailed; }
    // An image in place or a card, as it opens: reads the map and the root
    // into the blocks the disc then serves them from (the free space map and
    // the catalogue are taken from there), and says whether every read of the
    // image so far succeeded. An open that gets false must not show the disc:
    // a refused read leaves zeros, a map that owns no free sector.
    bool ReadMapAndRoot();
    // A read of the image in place (file or card) was refused since it was
    // opened: zeros stood in for bytes never had. Any byte of the disc may
    // stem from them, a change made over them too (a directory read as zeros
    // and written back whole looks like any other write), so neither a copy
    // of this disc nor a save of its changes into the image may stand for it.
    bool HoldsUnreadBytes() const { return IsFileBacked() && mReadFailed; }
    bool WriteFailed() const { return mWriteFailed; }
    void ClearWriteFailed() { mWriteFailed = false; }
    std::int64_t DroppedWrites() const { return mDroppedWrites; }
    // Largest disc byte offset + 1 the current kind may address.
    std::int64_t Limit() const;
    // Sectors the image itself holds: for a floppy the sectors read from its
    // file, for a hard-disc image the file's length / 256, for a card the
    // partition size. Savers never write fewer, so nothing beyond the map's
    // total (another filing system's data) is lost.
    std::int64_t SourceSectors() const;
    // Bytes of a floppy image's file past the image block (a file longer than
    // any floppy disc): kept in the file, copied on by every floppy save.
    std::int64_t TailBytes() const;
    std::int64_t NumSecs() const { return mNumSecs; }
    std::int64_t Tracks() const { return mTracks; }
    std::int64_t Heads() const { return mHeads; }
    std::int64_t Sectors() const { return mSectors; }
    // The floppy image block (655,360 bytes), for the floppy readers and writers.
    std::uint8_t* WholeDisc() { return mWholeDisc.data(); }

    // The device a card path names: the text after a last ":" when that is an
    // absolute path ("volume:/dev/sdb"), else the path whole.
    static std::filesystem::path CFDevicePath(const std::filesystem::path& discFN);

private:
    // The bytes of a block for reading: held changed, else loaded into a slot.
    const std::uint8_t* BlockForRead(std::int64_t block);
    // The bytes of a block for writing: the block becomes a changed one.
    std::uint8_t* BlockForWrite(std::int64_t block, bool whole = false);
    int GetBuffer(std::int64_t block);
    // True when no block of first..last is held changed.
    bool FileHoldsBlocks(std::int64_t first, std::int64_t last) const;
    // Bytes a block takes on the file or device, and where it starts there
    // (the partition offset of a card left out).
    std::int64_t BlockStride() const;
    std::int64_t BlockBytesOnFile(std::int64_t block) const;
    // Zeroes (src null) or sets from src, in the held blocks and the slots,
    // the sectors [first, first + count) just written straight to the image.
    void SyncHeld(std::int64_t sectorBytes, std::int64_t first, std::int64_t count, const std::uint8_t* src);
    // A write straight to the image (a clear, a write through, a card
    // format's) while a save is pending: refused whole, the image and the disc
    // shown left as they are, and counted as a failed write. True then.
    bool HeldBack();
    void EmptySlots();
    void ForgetChanges();
    // Starts a floppy read: the image block cleared, the file read into `into`,
    // then the disc name and file; the sectors read (a final part sector
    // counts), or -1 when the file is missing or could not be read whole.
    std::int64_t ReadFloppyFile(std::span<std::uint8_t> into);
    void ReadDisc_ADF();
    void ReadDisc_ADL();
    void WriteDisc_ADF();
    void WriteDisc_ADL();
    void API_Open(std::int64_t type);
    // Reads count bytes (zeros past what arrives); `refused`, when given, says
    // whether the file or device refused the read (which ReadFailed keeps).
    std::int64_t API_Read(std::int64_t offset, std::uint8_t* block, std::int64_t count, bool* refused = nullptr);
    std::int64_t API_Write(std::int64_t offset, const std::uint8_t* block, std::int64_t count);
    void API_Close();
    void MeasureDevice();
    journal::Places JournalPlaces() const;
    // Where the journal's records may lie, the same for a save and for the
    // open after it: a card's partition; a hard-disc image file's own length,
    // or the disc its map describes, whichever is the longer (FileBounds).
    journal::Bounds JournalBounds() const;
    // The bounds of a hard-disc image file `fileLength` bytes long whose map
    // gives its disc `discSectors` sectors: each to a whole number of blocks.
    static journal::Bounds FileBounds(std::int64_t fileLength, std::int64_t discSectors);
    // The new bytes of a journal that could not be applied become held changes.
    void HoldPending();
    // A save left its journal (`journal`, of a save to `newLength`) that could
    // be neither withdrawn nor let go: the image is held by it until it is
    // let go, and the save says so (kNotCompleted, naming the journal as an
    // open would).
    SaveResult HeldByJournal(const std::filesystem::path& journal, std::int64_t newLength);
    // Saves a hard-disc image whose changes are most of it as a whole new
    // file renamed over the old one; -1 when that does not apply here (the
    // journal is used instead), else whether it worked.
    int RewriteWhole(std::int64_t length);

    std::filesystem::path mDiscFN;
    std::int64_t mType = 0;
    std::vector<std::uint8_t> mWholeDisc;
    std::int64_t mTracks = 0, mHeads = 0, mSectors = 0;
    std::int64_t mFileNumber = -1;
    std::int64_t mNumSecs = 0;
    std::int64_t mLoadedSectors = 0;  // floppy: sectors read from the file
    std::int64_t mFileBytes = 0;      // floppy: length of its file when read
    bool mReadFailed = false;
    std::vector<std::uint8_t> mCFSector;
    Buffer mBuffer[2];
    std::vector<std::uint8_t> mBSector[2];
    // Changed blocks, by block number, in the layout of the file or device
    // (1,024 bytes; 2,048 device bytes for a card). Held until saved.
    HeldBlocks mChanged;
    // The block last reached, for byte-at-a-time access: its number and bytes,
    // and whether those are a changed block's (writable).
    std::int64_t mHotBlock = -1;
    std::uint8_t* mHotBytes = nullptr;
    bool mHotChanged = false;
    bool mPartitionOffsetOn = true;
    bool mWriteFailed = false;
    journal::Recovery mRecovery;
    bool mPending = false;
    // A pending journal's length of the image file after its save.
    std::int64_t mPendingLength = 0;
    std::unique_ptr<journal::Keeper> mJournal;
    bool mInUse = false;
    bool mReadOnly = false;
    // The folder entry naming the file in use has been synced by a save.
    bool mNameLasts = false;
    std::int64_t mDroppedWrites = 0;
};
