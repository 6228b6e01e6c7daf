// A read error is the BBC's ESC 2 in place of a block, and nothing after it
// but the fence's reply. The same two bytes come of one bit flipped on the
// line in a run's code (ESC 0 arriving as ESC 2), and the rest of that block
// then follows: taken for a read error, a readable sector would be given up
// (its old bytes kept) once the transfer reads sector by sector.
#include <gtest/gtest.h>

#include <algorithm>

#include "disc/module1.h"
#include "support/temp_dir.h"
#include "transfer/transfer_rig.h"

using namespace xfer_test;
using transfer::kDataImage;

namespace {

struct FlipCase {
    const char* name;
    std::size_t runAt;  // where in sector 18 a run of eight equal bytes lies
};

class ReadErrorOnTheLine : public ::testing::TestWithParam<FlipCase> {};

// Sector 20 cannot be read, so the chunk 16..23 is read sector by sector;
// the answer for sector 18 has its run code flipped to ESC 2. Only sector
// 20 is given up; 18 is read again and ends right.
TEST_P(ReadErrorOnTheLine, IsNotTakenForAnUnreadableSector) {
    const FlipCase c = GetParam();
    Rig rig(640);
    SlowPeer(rig, 21);
    std::fill_n(rig.peer.disc.begin() + 18 * 256 + static_cast<long>(c.runAt), 8, std::uint8_t{0x55});
    rig.peer.badReads = {20};
    rig.peer.faults.runAsReadErrorAt = 18;
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    TempDir dir;
    std::vector<std::uint8_t> old(640 * 256, 0xEE);
    WriteFile(dir / "d.adf", old);
    rig.host.receiveFile = dir / "d.adf";
    std::filesystem::path file;
    ASSERT_TRUE(rig.transfer.RX_DISC(0, kDataImage, file));
    EXPECT_EQ(rig.peer.faults.runAsReadErrorAt, -1) << "the flip never came";
    const std::vector<std::uint8_t> got = ReadFile(dir / "d.adf");
    ASSERT_EQ(got.size(), old.size());
    EXPECT_TRUE(std::equal(got.begin() + 18 * 256, got.begin() + 19 * 256, rig.peer.disc.begin() + 18 * 256))
        << "sector 18 was given up";
    EXPECT_TRUE(std::equal(got.begin() + 20 * 256, got.begin() + 21 * 256, old.begin() + 20 * 256));
    // The chunk's read error and sector 20's; 18 was only in doubt.
    EXPECT_EQ(rig.transfer.BadSectors(), 2);
    EXPECT_GE(rig.host.window.retries, 1);
    EXPECT_TRUE(rig.fake.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Flips, ReadErrorOnTheLine,
                         ::testing::Values(FlipCase{"run_first", 0}, FlipCase{"run_inside", 100}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
