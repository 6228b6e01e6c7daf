#include "cf/card_restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "cf/card_partition.h"
#include "disc/host_services.h"
#include "disc/job_runner.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/operation_gate.h"
#include "disc/posix_io.h"

namespace cf {
namespace {

constexpr std::int64_t kSectorsPerStep = 256;  // progress, events and Abort every 256 sectors

// A host file open for reading, known to be a regular file. A FIFO or device
// is never waited on.
class ImageFile {
public:
    ~ImageFile() {
        if (mFd >= 0) ::close(mFd);
    }
    bool Open(const std::filesystem::path& path) {
        mFd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (mFd < 0) return false;
        struct stat st {};
        if (::fstat(mFd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
        mSize = st.st_size;
        // Probe one byte: a file the system lets us open but not read is
        // refused now, not half-way through the card.
        std::uint8_t probe;
        return mSize == 0 || ::pread(mFd, &probe, 1, 0) == 1;
    }
    std::int64_t Size() const { return mSize; }
    // Up to out.size() bytes at `at`; the bytes read, 0 at the end or on failure.
    std::int64_t Read(std::int64_t at, std::span<std::uint8_t> out, bool* failed) const {
        const std::int64_t got = posix_io::PreadFull(mFd, out.data(), static_cast<std::int64_t>(out.size()), at, failed);
        return std::max<std::int64_t>(got, 0);
    }

private:
    int mFd = -1;
    std::int64_t mSize = 0;
};

}  // namespace

Outcome RestoreCF(const std::filesystem::path& file) {
    MyDiscImg& disc = *Module1::DiscImg;
    if (disc.disctype() != MyDiscImg::kCF || !disc.IsOpen() || disc.DiscSize() <= 0)
        return Outcome::Refused("Cannot Open CF Card : " + Module1::gsRoot);
    ImageFile in;
    if (!in.Open(file)) return Outcome::Refused("Cannot Open Disc Image : " + file.string());
    const std::int64_t n = in.Size() / 256;
    if (n > disc.DiscSize()) return Outcome::Refused("Image Too Large For Partition : " + file.filename().string());
    auto hold = ops::TryAcquire("Restore Image");
    if (!hold) return Outcome::Refused("");

    Module1::gDirty = false;
    host::WaitCursorScope cursor;
    JobRunner job(*host::Current().saveProgress, "Restore Image");
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kSectorsPerStep * 256));
    bool readFailed = false;
    for (std::int64_t b = 0; b < n; b += kSectorsPerStep) {
        job.SetLabel("Restoring Sectors " + std::to_string(b) + " Of " + std::to_string(n));
        const bool going = job.Step(n > 1 ? static_cast<double>(b) / static_cast<double>(n - 1) * 100.0 : 100.0);
        // After an Abort the sector at hand is still written, then the copy stops.
        const std::int64_t sectors = going ? std::min(kSectorsPerStep, n - b) : 1;
        const std::span<std::uint8_t> bytes(chunk.data(), static_cast<std::size_t>(sectors * 256));
        bool failed = false;
        const std::int64_t got = in.Read(b * 256, bytes, &failed);
        readFailed = readFailed || failed;
        disc.WriteThrough(b * 256, bytes.first(static_cast<std::size_t>(got)));
        if (!going) break;
    }
    job.Finish();
    const SaveResult synced = SyncCard();
    if (readFailed) return Outcome::Refused("Cannot Read Disc Image : " + file.string());
    if (!synced) return Outcome::Refused(CannotWriteCard(synced, Module1::gsRoot));
    return Outcome::Ok();
}

}  // namespace cf
