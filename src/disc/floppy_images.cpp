// Floppy image files: .adf holds the logical sectors in order; .adl holds 160
// tracks of 4096 bytes, with "Interleaved Disc" alternating the two sides track
// by track (side 0 track 0, side 1 track 0, side 0 track 1, ...).

#include <fcntl.h>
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

namespace {

constexpr std::int64_t kTrackBytes = 4096;
constexpr std::int64_t kFileTracks = 160;
constexpr std::int64_t kMaxFloppySectors = MyDiscImg::kWholeDiscBytes / 256;

std::int64_t LogicalTrackOfFileTrack(std::int64_t f, bool interleaved) {
    return interleaved ? (f / 2) + (f % 2) * 80 : f;
}

// Reads up to out.size() bytes of the file into out; the count read, or -1
// when the file cannot be opened or read. Nothing past the image block is read.
std::int64_t ReadFileInto(const std::filesystem::path& file, std::span<std::uint8_t> out) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const std::int64_t got = posix_io::PreadFull(fd, out.data(), static_cast<std::int64_t>(out.size()), 0);
    ::close(fd);
    return got;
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
    Module1::gDirty = false;
    mLoadedSectors = 0;
    mReadFailed = false;
    if (!IsExistingImageFile(mDiscFN)) {
        const std::int64_t bytes = std::clamp<std::int64_t>(mTracks * mHeads * mSectors * 256, 0, kWholeDiscBytes);
        std::fill(mWholeDisc.begin(), mWholeDisc.begin() + bytes, 0);
        return -1;
    }
    // Bytes left over from the previous image must not leak into this one.
    std::fill(mWholeDisc.begin(), mWholeDisc.end(), 0);
    Module1::gsRoot = mDiscFN.filename().string();
    Module1::gsFile = mDiscFN;
    const std::int64_t got = ReadFileInto(mDiscFN, into);
    if (got < 0) mReadFailed = true;
    // A final piece of less than a sector is not part of the disc.
    return got < 0 ? -1 : got / 256;
}

void MyDiscImg::ReadDisc_ADF() {
    const std::int64_t sectors = ReadFloppyFile(mWholeDisc);
    if (sectors < 0) return;
    mLoadedSectors = sectors;
    std::fill(mWholeDisc.begin() + sectors * 256, mWholeDisc.end(), 0);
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

void LoadDisc_ADF(const std::filesystem::path& file, std::int64_t tracks, std::int64_t heads, std::int64_t sectors) {
    Module1::DiscImg->OpenFile(file, MyDiscImg::kADF, tracks, heads, sectors);
    GetFreeSpaceMap();
}

void LoadDisc_ADL(const std::filesystem::path& file, std::int64_t tracks, std::int64_t heads, std::int64_t sectors) {
    Module1::DiscImg->OpenFile(file, MyDiscImg::kADL, tracks, heads, sectors);
    GetFreeSpaceMap();
}

std::int64_t SectorsToSave(bool pad) {
    const std::int64_t total = Read24(adfs::kMapTotal);
    // A card partition's space beyond the disc is only room to grow (the whole
    // partition is copied by the full backup), so a card saves its disc alone.
    const std::int64_t image =
        Module1::DiscImg->disctype() == MyDiscImg::kCF ? 0 : Module1::DiscImg->SourceSectors();
    const std::int64_t extent = std::max(total, image);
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

bool SaveDisc_ADF(const std::filesystem::path& file) {
    Module1::gDirty = false;
    const bool pad = host::OptionChecked("OptionsPadDiscImages");
    const std::int64_t n = std::min(SectorsToSave(pad), kMaxFloppySectors);
    std::span<std::uint8_t> bytes(Scratch().data(), static_cast<std::size_t>(n * 256));
    Module1::DiscImg->ReadBytes(0, bytes);
    if (!WriteFileAtomically(file, bytes)) {
        Module1::gDirty = true;
        return false;
    }
    return true;
}

bool SaveDisc_ADL(const std::filesystem::path& file) {
    const bool interleaved = host::OptionChecked("OptionsInterleavedDisc");
    Module1::gDirty = false;
    std::int64_t n = std::min(SectorsToSave(true), kMaxFloppySectors);
    // The interleaved order puts every odd file track on the second side, so
    // only the full 160 tracks hold every sector of a smaller disc.
    if (interleaved || n % 16 != 0) n = interleaved ? kMaxFloppySectors : (n + 15) / 16 * 16;
    std::span<std::uint8_t> bytes(Scratch().data(), static_cast<std::size_t>(n * 256));
    for (std::int64_t f = 0; f < n / 16 && f < kFileTracks; ++f) {
        const std::int64_t logical = LogicalTrackOfFileTrack(f, interleaved);
        Module1::DiscImg->ReadBytes(logical * kTrackBytes, bytes.subspan(static_cast<std::size_t>(f * kTrackBytes), kTrackBytes));
    }
    if (!WriteFileAtomically(file, bytes)) {
        Module1::gDirty = true;
        return false;
    }
    return true;
}

}  // namespace Module2
