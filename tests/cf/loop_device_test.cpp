// A real block device as a card: a loop device over a file in a temporary
// folder. It checks that a card is opened exclusively (a second exclusive open
// of the device is refused while the card is open) and that what the card
// commands write reaches the device without closing it. It needs loop devices
// and the right to attach one (root); without them it says why and skips. The
// loop device is always detached again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>

#include "cf/card_files.h"
#include "cf/card_format.h"
#include "cf/card_partition.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "support/catalogue_checker.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"
#include "support/cannot_run.h"
#include "support/other_process.h"

namespace {

using namespace cardtest;

// Output of a command run without a shell's help beyond popen's.
std::string Run(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return out;
    }
    std::array<char, 256> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe)) out += buf.data();
    *status = ::pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// A loop device attached to a backing file for as long as it lives.
class LoopDevice {
public:
    explicit LoopDevice(const fs::path& backing) {
        int status = 0;
        const std::string dev = Run("losetup --find --show '" + backing.string() + "' 2>&1", &status);
        if (status == 0 && dev.rfind("/dev/loop", 0) == 0) mDevice = dev;
        else mWhy = dev.empty() ? "losetup failed" : dev;
    }
    ~LoopDevice() {
        if (mDevice.empty()) return;
        int status = 0;
        Run("losetup -d '" + mDevice + "' 2>&1", &status);
    }
    const std::string& Device() const { return mDevice; }
    const std::string& Why() const { return mWhy; }

private:
    std::string mDevice;
    std::string mWhy;
};

std::string SkipReason() {
    if (::access("/dev/loop-control", F_OK) != 0) return "no /dev/loop-control: this system has no loop devices";
    int status = 0;
    Run("losetup --version 2>&1", &status);
    if (status != 0) return "losetup is not installed";
    return {};
}

TEST(LoopDeviceCard, OpenedExclusivelyAndSyncedWithoutClosing) {
    const std::string why = SkipReason();
    if (!why.empty()) SECTROVE_CANNOT_RUN(why);
    FakeHost host;
    TempDir dir;
    CardFile backing(dir / "backing", 4 * kMiB);
    backing.Fill(0, 4 * kMiB, 0xAA);
    LoopDevice loop(backing.path());
    if (loop.Device().empty()) SECTROVE_CANNOT_RUN("cannot attach a loop device: " + loop.Why());
    Candidates cards({loop.Device()});

    // The scan finds it; a quick format and a restore go to it.
    EXPECT_EQ(cf::ScanCards(true).size(), 1u);
    const std::string spec = loop.Device() + ",0";
    ASSERT_TRUE(Module2::LoadDisc_CF(spec));

    // While the card is open nobody else opens the device exclusively.
    const int other = ::open(loop.Device().c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
    EXPECT_LT(other, 0);
    EXPECT_EQ(errno, EBUSY);
    if (other >= 0) ::close(other);
    // A second opener of the card, in this process or another, is told the
    // card is in use, not that it cannot be opened.
    {
        MyDiscImg second;
        second.OpenFile(loop.Device(), MyDiscImg::kCF, 0, 0, 0);
        EXPECT_FALSE(second.IsOpen());
        EXPECT_TRUE(second.InUse());
    }
    ASSERT_NO_FATAL_FAILURE(testsupport::ExpectInOtherProcess(
        [&] { return Module2::LoadDisc_CF(spec).message() == "Disc Image In Use : " + spec; },
        "a second opener is told the card is in use"));

    Module1::gCFPick = true;
    const auto end = cf::FormatCFDisc(spec, "1MB", true, host.progress);
    ASSERT_EQ(end.end, cf::FormatEnd::kFinished) << end.message;
    // Synced, not closed: the backing file already holds the new catalogue.
    EXPECT_TRUE(Module1::DiscImg->IsOpen());
    EXPECT_EQ(testsupport::CheckCatalogue(backing.ReadDisc(0, 0, 4096 * 256)), std::vector<std::string>{});
    EXPECT_EQ(backing.Read(7 * 512, 512), Bytes(512, 0xAA));

    Module1::DiscImg->CloseFile();
    const int after = ::open(loop.Device().c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
    EXPECT_GE(after, 0);
    if (after >= 0) ::close(after);
}

}  // namespace
