// Hard-disc images (.dat) and card backups: the logical 256-byte sectors of the
// disc in order, sector n at file offset n * 256, no header. A .dat file is
// never read into memory: the disc image object keeps it open and works on it
// in place; a card partition is used the same way.
//
// Saving copies the open disc to a host file through a temporary file that
// replaces the destination only when the whole copy succeeded. An aborted or
// failed copy leaves whatever was at the destination as it was, says so, and
// keeps the disc marked changed. Saving an image onto the very file it is open
// from saves the changes it holds in place, through a journal, instead of
// copying the file onto itself.
//
// Both functions report their own failures; callers show nothing more.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "disc/atomic_file.h"
#include "disc/catalogue_readers.h"
#include "disc/host_services.h"
#include "disc/image_files.h"
#include "disc/job_runner.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/operation_gate.h"

namespace {

constexpr std::int64_t kHeads = 4;
constexpr std::int64_t kSectorsPerTrack = 33;
constexpr std::int64_t kTrackBytes = kHeads * kSectorsPerTrack * 256;  // 33,792
constexpr std::int64_t kSectorsPerStep = 256;  // progress, events and Abort every 256 sectors

// True when `destination` is the file or device the image has open, whatever
// path names it (another spelling, a link).
bool IsOpenImage(const MyDiscImg& disc, const std::filesystem::path& destination) {
    if (!disc.IsFileBacked() || !disc.IsOpen()) return false;
    struct stat open {}, dest {};
    if (::fstat(disc.FileDescriptor(), &open) != 0) return false;
    if (::stat(destination.c_str(), &dest) != 0) return false;
    return open.st_dev == dest.st_dev && open.st_ino == dest.st_ino;
}

// A failure message, shown under the standard pointer.
void Report(const std::string& text, const std::filesystem::path& file) {
    host::SetWaitCursor(false);
    host::ShowMessage(text + file.string());
}

// Sectors a save writes: the disc's sectors as the padding option says, or for
// a whole-partition copy every sector of the open card partition.
std::int64_t SectorsOfCopy(const MyDiscImg& disc, bool whole) {
    const bool card = disc.disctype() == MyDiscImg::kCF;
    const std::int64_t partition = std::max<std::int64_t>(disc.DiscSize(), 0);
    if (!whole) {
        const std::int64_t n = Module2::SectorsToSave(host::OptionChecked("OptionsPadDiscImages"));
        // The map of a damaged or foreign partition may claim more sectors than
        // the partition holds: the copy ends where the partition does.
        return card ? std::min(n, partition) : n;
    }
    if (card) return partition;
    // Only a card has a partition; any other image is copied whole, padded.
    return Module2::SectorsToSave(true);
}

// Saving onto the open image's own file: the file already is the image, so the
// changed blocks it holds are saved in place, and a file shorter than the
// sectors a copy would hold is lengthened with zero sectors in the same save.
// It is never shortened: that would only drop free space, at the risk of the
// image.
SaveResult SaveInPlace(MyDiscImg& disc, std::int64_t sectors) {
    return disc.WriteBack(disc.disctype() == MyDiscImg::kDAT ? sectors * 256 : 0);
}

}  // namespace

namespace Module2 {

std::int64_t DatTracks(std::int64_t length) {
    // One more than the whole tracks, also when the length is an exact multiple.
    return length / kTrackBytes + 1;
}

bool LoadDisc_DAT(const std::filesystem::path& file) {
    host::WaitCursorScope cursor;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    const std::int64_t tracks = DatTracks(ec ? 0 : static_cast<std::int64_t>(size));
    MyDiscImg fresh;
    switch (ReadImage(fresh, file, MyDiscImg::kDAT, tracks, kHeads, kSectorsPerTrack)) {
        case ImageRead::kCannotOpen: Report("Cannot Open Disc Image : ", file); return false;
        case ImageRead::kCannotRead: Report("Cannot Read Disc Image : ", file); return false;
        case ImageRead::kInUse: Report("Disc Image In Use : ", file); return false;
        case ImageRead::kRead: break;
    }
    Module1::gHeads = kHeads;
    Module1::gTracks = tracks;
    AdoptImage(fresh);
    return true;
}

bool SaveDisc_DAT(const std::filesystem::path& file, bool whole) {
    auto& disc = *Module1::DiscImg;
    Module1::gDirty = false;
    host::WaitCursorScope cursor;
    const std::int64_t n = SectorsOfCopy(disc, whole);

    if (IsOpenImage(disc, file)) {
        const SaveResult result = SaveInPlace(disc, n);
        if (result) return true;
        Module1::gDirty = true;
        Report(InPlaceSaveFailure(disc, result, file.string()), {});
        return false;
    }

    // A hard-disc image or card that did not open has nothing to copy; saving
    // its zeros would pass an empty disc off as the image.
    if (disc.IsFileBacked() && !disc.IsOpen()) {
        Module1::gDirty = true;
        Report("Cannot Read Disc Image : ", disc.DiscFN());
        return false;
    }
    // The copy reads through the changes the image holds: it is the disc as
    // edited, while the image's own file stays as it was until it is saved.
    // What the copy reads from: commands run while it handles events, and one
    // that opens another image must not leave a file made of two discs.
    const auto sourceFile = disc.DiscFN();
    const auto sourceType = disc.disctype();
    const int sourceFd = disc.FileDescriptor();
    auto sameSource = [&] {
        return disc.DiscFN() == sourceFile && disc.disctype() == sourceType && disc.FileDescriptor() == sourceFd;
    };

    // One long operation at a time: a copy started while another runs (from
    // that one's event processing) is refused.
    auto hold = ops::TryAcquire("Save Image");
    if (!hold) {
        Module1::gDirty = true;
        return false;
    }
    JobRunner job(*host::Current().saveProgress, "Save Image");
    atomic_file::AtomicFileWriter out(file);
    bool written = out.Open();
    bool aborted = false;
    bool lostSource = false;
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kSectorsPerStep * 256));
    for (std::int64_t e = 0; written && e < n; e += kSectorsPerStep) {
        job.SetLabel("Saving Sectors " + std::to_string(e) + " Of " + std::to_string(n));
        if (!job.Step(n > 1 ? static_cast<double>(e) / static_cast<double>(n - 1) * 100.0 : 100.0)) {
            aborted = true;
            break;
        }
        if (!sameSource()) {
            lostSource = true;
            break;
        }
        const std::int64_t count = std::min(kSectorsPerStep, n - e);
        const std::span<std::uint8_t> bytes(chunk.data(), static_cast<std::size_t>(count * 256));
        disc.ReadBytes(e * 256, bytes);
        written = out.Write(bytes);
    }
    // Every sector written: the window shows the end before it closes (a
    // single step already showed it).
    if (n > 1 && written && !aborted && !lostSource) {
        job.SetLabel("Saving Sectors " + std::to_string(n) + " Of " + std::to_string(n));
        job.Step(100.0);
    }
    // A read the image refused (now or earlier, into a cache block) gave zeros
    // in place of its bytes: such a copy is not the image.
    const bool readFailed = lostSource || (disc.HoldsUnreadBytes());
    const bool saved = !aborted && written && !readFailed && out.Commit();
    if (!saved) out.Discard();
    job.Finish();
    if (saved) return true;

    Module1::gDirty = true;
    if (out.InUse()) Report("Disc Image In Use : ", file);
    else if (out.Why() == atomic_file::AtomicFileWriter::Failure::kJournalHeld)
        Report("Unfinished Save Not Completed : " + HeldBy(file, out.HeldBy()), {});
    else if (aborted) Report("Save Aborted : ", file);
    else if (readFailed) Report("Cannot Read Disc Image : ", sourceFile);
    else Report("Cannot Save Disc Image : ", file);
    return false;
}

}  // namespace Module2
