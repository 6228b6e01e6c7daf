// Floppy image files: .adf holds the logical sectors in order; .adl holds 160
// tracks of 4096 bytes, with "Interleaved Disc" alternating the two sides track
// by track (side 0 track 0, side 1 track 0, side 0 track 1, ...).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

#include "disc/adfs_layout.h"
#include "disc/atomic_file.h"
#include "disc/catalogue_readers.h"
#include "disc/host_services.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "disc/save_journal.h"

namespace {

constexpr std::int64_t kTrackBytes = 4096;
constexpr std::int64_t kFileTracks = 160;
constexpr std::int64_t kMaxFloppySectors = MyDiscImg::kWholeDiscBytes / 256;
// The largest hard-disc image the application makes: 64 MB.
constexpr std::int64_t kLargestHardDiscSectors = 2048 * 4 * 33;

std::int64_t LogicalTrackOfFileTrack(std::int64_t f, bool interleaved) {
    return interleaved ? (f / 2) + (f % 2) * 80 : f;
}

// Reads up to out.size() bytes of the file into out; the count read, or -1
// when the file cannot be opened or a read fails (also after some bytes came:
// half an image is not the image). `length` gets the file's length. Only a
// regular file is read: a FIFO or device is never waited on.
std::int64_t ReadFileInto(const std::filesystem::path& file, std::span<std::uint8_t> out, std::int64_t& length) {
    length = 0;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    length = st.st_size;
    bool failed = false;
    const std::int64_t got =
        posix_io::PreadFull(fd, out.data(), static_cast<std::int64_t>(out.size()), 0, &failed);
    ::close(fd);
    return failed ? -1 : got;
}

// Copies `count` bytes of `from` from `offset` on to the end of `out`; false
// when they cannot all be read or written.
bool CopyFilePart(const std::filesystem::path& from, std::int64_t offset, std::int64_t count, atomic_file::AtomicFileWriter& out) {
    const int fd = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<std::uint8_t> chunk(1 << 20);
    bool ok = true;
    for (std::int64_t done = 0; ok && done < count;) {
        const std::int64_t want = std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), count - done);
        ok = posix_io::PreadFull(fd, chunk.data(), want, offset + done) == want &&
             out.Write(std::span(chunk).first(static_cast<std::size_t>(want)));
        done += want;
    }
    ::close(fd);
    return ok;
}

// One image block's worth of scratch space, kept for the whole run: floppy
// loads and saves are frequent and the block is large.
std::vector<std::uint8_t>& Scratch() {
    static std::vector<std::uint8_t> block(MyDiscImg::kWholeDiscBytes);
    return block;
}

}  // namespace

namespace {
// A floppy image's file exists only as a path the user chose: a bare default name
// such as the start-up "NewDisc.adl" must never pick up a file that happens to
// lie in the working directory.
bool IsExistingImageFile(const std::filesystem::path& p) {
    std::error_code ec;
    return p.is_absolute() && std::filesystem::exists(p, ec);
}
}  // namespace

std::int64_t MyDiscImg::ReadFloppyFile(std::span<std::uint8_t> into) {
    mLoadedSectors = 0;
    mFileBytes = 0;
    mReadFailed = false;
    if (!IsExistingImageFile(mDiscFN)) {
        Module1::gDirty = false;
        const std::int64_t bytes = std::clamp<std::int64_t>(mTracks * mHeads * mSectors * 256, 0, kWholeDiscBytes);
        std::fill(mWholeDisc.begin(), mWholeDisc.begin() + bytes, 0);
        return -1;
    }
    // Bytes left over from the previous image must not leak into this one. A
    // file read straight into the disc block clears only what it does not fill
    // (clearing all 640 KB first was a quarter of reading an image); one read
    // elsewhere first leaves the block to be cleared whole.
    const bool direct = into.data() == mWholeDisc.data();
    if (!direct) std::fill(mWholeDisc.begin(), mWholeDisc.end(), 0);
    const std::int64_t got = ReadFileInto(mDiscFN, into, mFileBytes);
    if (got < 0) {
        if (direct) std::fill(mWholeDisc.begin(), mWholeDisc.end(), 0);
        mReadFailed = true;
        return -1;
    }
    if (direct) std::fill(mWholeDisc.begin() + got, mWholeDisc.end(), 0);
    Module1::gDirty = false;
    Module1::gsRoot = mDiscFN.filename().string();
    Module1::gsFile = mDiscFN;
    // A final piece of less than a sector is read as far as it goes; the rest of
    // that sector is zero.
    const std::int64_t sectors = (got + 255) / 256;
    std::fill(into.begin() + got, into.begin() + std::min<std::int64_t>(sectors * 256, static_cast<std::int64_t>(into.size())), 0);
    return sectors;
}

void MyDiscImg::ReadDisc_ADF() {
    const std::int64_t sectors = ReadFloppyFile(mWholeDisc);
    if (sectors < 0) return;
    mLoadedSectors = sectors;
}

void MyDiscImg::ReadDisc_ADL() {
    std::vector<std::uint8_t>& file = Scratch();
    const std::int64_t sectors = ReadFloppyFile(file);
    std::int64_t highest = 0;
    for (std::int64_t i = 0; i < sectors; i += 16) {
        const std::int64_t f = i / 16;
        const std::int64_t logical = LogicalTrackOfFileTrack(f, host::OptionChecked("OptionsInterleavedDisc"));
        const std::int64_t n = std::min<std::int64_t>(16, sectors - i);
        std::memcpy(mWholeDisc.data() + logical * kTrackBytes, file.data() + i * 256, static_cast<std::size_t>(n * 256));
        highest = std::max(highest, logical * 16 + n);
    }
    mLoadedSectors = highest;
}

void MyDiscImg::WriteDisc_ADF() { Module2::SaveDisc_ADF(mDiscFN); }
void MyDiscImg::WriteDisc_ADL() { Module2::SaveDisc_ADL(mDiscFN); }

namespace Module2 {

ImageRead ReadImage(MyDiscImg& fresh, const std::filesystem::path& file, std::int64_t type, std::int64_t tracks,
                    std::int64_t heads, std::int64_t sectors) {
    // A relative path would be read against whatever the working folder is:
    // an image is only ever named in full.
    if (!file.is_absolute()) return ImageRead::kCannotOpen;
    MyDiscImg& current = *Module1::DiscImg;
    // Opening again the image that is open in place: its changes were saved or
    // let go by the caller's question, and it gives up its lock to the new
    // object. Should the new object not open, it is opened again as it was.
    const bool inPlace = type == MyDiscImg::kDAT || type == MyDiscImg::kCF;
    const bool same = inPlace && current.IsFileBacked() && current.IsOpen() && current.IsFile(file);
    if (same) current.CloseFile();
    // The floppy reader names the disc and clears its changed mark; that waits
    // until the image is adopted.
    const std::string root = Module1::gsRoot;
    const std::filesystem::path named = Module1::gsFile;
    const bool dirty = Module1::gDirty;
    fresh.OpenFile(file, type, tracks, heads, sectors);
    Module1::gsRoot = root;
    Module1::gsFile = named;
    Module1::gDirty = dirty;
    ImageRead result = ImageRead::kRead;
    if (fresh.IsFileBacked()) {
        if (!fresh.IsOpen()) {
            result = fresh.InUse() ? ImageRead::kInUse : ImageRead::kCannotOpen;
        } else {
            // The map and the root must come off the file; the rest is read as it is used.
            if (!fresh.ReadMapAndRoot()) result = ImageRead::kCannotRead;
        }
    } else if (fresh.ReadFailed()) {
        result = ImageRead::kCannotRead;
    }
    // What a killed save of a floppy image left beside it goes when it opens.
    if (result == ImageRead::kRead && !inPlace) atomic_file::RemoveLeftovers(file);
    if (result == ImageRead::kRead) {
        const std::string said = RecoveryMessage(fresh, file.string());
        if (!said.empty()) host::ShowMessage(said);
    }
    if (same && result != ImageRead::kRead) {
        fresh.CloseFile();
        current.OpenFile(current.DiscFN(), current.disctype(), current.Tracks(), current.Heads(), current.Sectors());
    }
    return result;
}

bool HoldsAdfsDisc(MyDiscImg& image) {
    auto hugoAt = [&](std::int64_t at) {
        return image.Data(at) == 'H' && image.Data(at + 1) == 'u' && image.Data(at + 2) == 'g' && image.Data(at + 3) == 'o';
    };
    const std::int64_t root = adfs::DirOffset(adfs::kRootSector);
    return hugoAt(root + adfs::kDirHugo1) || hugoAt(root + adfs::kDirHugo2);
}

void AdoptImage(MyDiscImg& fresh) {
    Module1::DiscImg->Swap(fresh);
    const MyDiscImg& now = *Module1::DiscImg;
    if (!now.IsFileBacked()) {
        // As the floppy reader has it: a read disc is unchanged, and named after
        // its file when there was one.
        Module1::gDirty = false;
        if (IsExistingImageFile(now.DiscFN())) {
            Module1::gsRoot = now.DiscFN().filename().string();
            Module1::gsFile = now.DiscFN();
        }
    }
    // The image given up is closed: a file-backed one lets go of what it holds
    // unsaved (callers ask about that first). A floppy image in memory is never
    // written here.
    if (fresh.IsFileBacked()) fresh.CloseFile();
    GetFreeSpaceMap();
}

namespace {
bool LoadFloppy(const std::filesystem::path& file, std::int64_t type, std::int64_t tracks, std::int64_t heads,
                std::int64_t sectors) {
    MyDiscImg fresh;
    if (ReadImage(fresh, file, type, tracks, heads, sectors) != ImageRead::kRead) return false;
    AdoptImage(fresh);
    return true;
}
}  // namespace

bool LoadDisc_ADF(const std::filesystem::path& file, std::int64_t tracks, std::int64_t heads, std::int64_t sectors) {
    return LoadFloppy(file, MyDiscImg::kADF, tracks, heads, sectors);
}

bool LoadDisc_ADL(const std::filesystem::path& file, std::int64_t tracks, std::int64_t heads, std::int64_t sectors) {
    return LoadFloppy(file, MyDiscImg::kADL, tracks, heads, sectors);
}

std::int64_t LargestDiscSectors(std::int64_t type) {
    switch (type) {
        case MyDiscImg::kDAT: return kLargestHardDiscSectors;
        case MyDiscImg::kCF: return std::max<std::int64_t>(Module1::DiscImg->DiscSize(), 0);
        default: return kMaxFloppySectors;
    }
}

std::int64_t DiscCapacitySectors() {
    const MyDiscImg& disc = *Module1::DiscImg;
    if (disc.disctype() == MyDiscImg::kCF) return LargestDiscSectors(MyDiscImg::kCF);
    return std::max(disc.SourceSectors(), LargestDiscSectors(disc.disctype()));
}

std::int64_t SectorsToSave(bool pad) {
    const std::int64_t total = Read24(adfs::kMapTotal);
    // A card partition's space beyond the disc is only room to grow (the whole
    // partition is copied by the full backup), so a card saves its disc alone.
    const std::int64_t image =
        Module1::DiscImg->disctype() == MyDiscImg::kCF ? 0 : Module1::DiscImg->SourceSectors();
    // Padding stops at the largest disc of the image's kind: a corrupt total
    // must not turn a small file into gigabytes. The image's own sectors are
    // always written.
    const std::int64_t extent = std::max(std::min(total, DiscCapacitySectors()), image);
    if (pad) return extent;
    // Without padding the free space at the end of the disc is left out, but
    // only when the last free run really is that free space and nothing of the
    // image lies beyond the disc's total.
    const std::int64_t n = Module1::FreeSpaceNum;
    if (n <= 0) return extent;
    const std::int64_t start = Module1::FreeSpaceMap[static_cast<std::size_t>(n - 1)];
    const std::int64_t length = Module1::FreeSpaceLen[static_cast<std::size_t>(n - 1)];
    if (start + length != total || image > total || start < 0 || start > total) return extent;
    return start;
}

namespace {

// Writes a floppy image file: `bytes` (the image block's part), then the tail
// of the disc's own file past the image block, which no floppy disc reaches
// but which belongs to the file all the same.
atomic_file::AtomicFileWriter::Failure gLastSaveFailure = atomic_file::AtomicFileWriter::Failure::kNone;
std::filesystem::path gLastSaveHeldBy;

bool WriteFloppyFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, std::int64_t tail) {
    atomic_file::AtomicFileWriter out(file);
    gLastSaveFailure = atomic_file::AtomicFileWriter::Failure::kNone;
    gLastSaveHeldBy.clear();
    if (!out.Open()) {
        gLastSaveFailure = out.Why();
        return false;
    }
    if (!out.Write(bytes)) return false;
    if (tail > 0 && !CopyFilePart(Module1::DiscImg->DiscFN(), MyDiscImg::kWholeDiscBytes, tail, out)) {
        out.Discard();
        return false;
    }
    // A read the image in place refused gave zeros in place of its bytes:
    // such a copy is not the disc, and must not be reported saved.
    if (Module1::DiscImg->HoldsUnreadBytes()) {
        out.Discard();
        return false;
    }
    // A file another opener made under the name meanwhile is in use too.
    const bool committed = out.Commit();
    gLastSaveFailure = out.Why();
    gLastSaveHeldBy = out.HeldBy();
    return committed;
}

}  // namespace

std::string SaveFailure(const std::filesystem::path& file) {
    using Failure = atomic_file::AtomicFileWriter::Failure;
    if (gLastSaveFailure == Failure::kInUse) return "Disc Image In Use : " + file.string();
    if (gLastSaveFailure == Failure::kJournalHeld) return "Unfinished Save Not Completed : " + HeldBy(file, gLastSaveHeldBy);
    return "Cannot Save Disc Image : " + file.string();
}

std::string InPlaceSaveFailurePrefix(SaveResult result) {
    switch (result.reason) {
        case SaveReason::kWillComplete: return "Save Will Complete On Next Open : ";
        case SaveReason::kNotCompleted: return "Unfinished Save Not Completed : ";
        case SaveReason::kReadOnly: return "Disc Image Is Read Only : ";
        case SaveReason::kSaved:
        case SaveReason::kCannotSave: break;
    }
    return "Cannot Save Disc Image : ";
}

std::string InPlaceSaveFailure(const MyDiscImg& disc, SaveResult result, const std::string& name) {
    return InPlaceSaveFailurePrefix(result) + (result.reason == SaveReason::kNotCompleted ? HeldBy(disc, name) : name);
}

std::string RecoveryMessage(const MyDiscImg& disc, const std::string& name) {
    const journal::Recovery& found = disc.RecoveryDetails();
    // Everything the open did is said, one line after another.
    std::string said;
    auto say = [&said](const std::string& line) { said += (said.empty() ? "" : "\n") + line; };
    if (found.applied) say("Unfinished Save Completed : " + name);
    // Where each journal that did not fit went, so the user can look at it or
    // remove it.
    for (const auto& aside : found.setAside) {
        if (aside.aside.empty()) say("Unfinished Save Does Not Match : " + name + "\nCannot Set Aside : " + aside.journal.string());
        else say("Unfinished Save Does Not Match : " + name + "\nSet Aside As : " + aside.aside.string());
    }
    if (found.found == journal::Found::kFailed) say("Unfinished Save Not Completed : " + HeldBy(disc, name));
    return said;
}

std::string HeldBy(const MyDiscImg& disc, const std::string& name) {
    const auto& elsewhere = disc.RecoveryDetails().elsewhere;
    return elsewhere.empty() ? name : elsewhere.string();
}

std::string HeldBy(const std::filesystem::path& image, const std::filesystem::path& journal) {
    const auto elsewhere = journal::NamedApart(journal::PlacesFor(image, -1, -1), journal, true);
    return elsewhere.empty() ? image.string() : elsewhere.string();
}

bool SaveDisc_ADF(const std::filesystem::path& file) {
    Module1::gDirty = false;
    const bool pad = host::OptionChecked("OptionsPadDiscImages");
    const std::int64_t tail = Module1::DiscImg->TailBytes();
    // A tail lies after the whole image block, so the block is written whole.
    const std::int64_t n = tail > 0 ? kMaxFloppySectors : std::min(SectorsToSave(pad), kMaxFloppySectors);
    std::span<std::uint8_t> bytes(Scratch().data(), static_cast<std::size_t>(n * 256));
    Module1::DiscImg->ReadBytes(0, bytes);
    if (!WriteFloppyFile(file, bytes, tail)) {
        Module1::gDirty = true;
        return false;
    }
    return true;
}

bool SaveDisc_ADL(const std::filesystem::path& file) {
    const bool interleaved = host::OptionChecked("OptionsInterleavedDisc");
    Module1::gDirty = false;
    const std::int64_t tail = Module1::DiscImg->TailBytes();
    std::int64_t n = std::min(SectorsToSave(true), kMaxFloppySectors);
    // The interleaved order puts every odd file track on the second side, so
    // only the full 160 tracks hold every sector of a smaller disc; a tail lies
    // after all 160.
    if (interleaved || tail > 0) n = kMaxFloppySectors;
    else if (n % 16 != 0) n = (n + 15) / 16 * 16;
    std::span<std::uint8_t> bytes(Scratch().data(), static_cast<std::size_t>(n * 256));
    for (std::int64_t f = 0; f < n / 16 && f < kFileTracks; ++f) {
        const std::int64_t logical = LogicalTrackOfFileTrack(f, interleaved);
        Module1::DiscImg->ReadBytes(logical * kTrackBytes, bytes.subspan(static_cast<std::size_t>(f * kTrackBytes), kTrackBytes));
    }
    if (!WriteFloppyFile(file, bytes, tail)) {
        Module1::gDirty = true;
        return false;
    }
    return true;
}

}  // namespace Module2
