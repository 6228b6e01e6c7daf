// A block whose own writing stalls (the PC's write blocks, or its events
// hold it up) for longer than the BBC waits inside a block is not continued:
// the BBC has given the block up and is back at its command loop.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.h"
#include "transfer/transfer_rig.h"

using namespace xfer_test;
using transfer::kDiscImage;

// The PC's own writing of a block stalls (the write blocks) for longer than
// the BBC waits inside a block: the rest of the block, lines of a text file
// here, must not reach the BBC's command loop.
class StalledBlockWrite : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(StalledBlockWrite, IsNotContinuedIntoTheCommandLoop) {
    const std::int64_t stallMs = GetParam();
    Rig rig(640);
    rig.peer.Format({{600, 40}}, 3);
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    std::vector<std::uint8_t> image = rig.peer.disc;
    const std::string line = "*CDIR HACKED\r";
    for (std::size_t i = 512; i < 8 * 256; ++i) image[i] = static_cast<std::uint8_t>(line[i % line.size()]);
    std::fill(rig.peer.disc.begin() + 512, rig.peer.disc.end(), std::uint8_t{0});
    TempDir dir;
    WriteFile(dir / "s.adf", image);
    rig.host.sendFile = dir / "s.adf";
    bool stalled = false;
    rig.port.onWrite = [&] {
        if (!stalled && rig.peer.blockBytesIn == 1000) {
            stalled = true;
            rig.clock.now += stallMs;
        }
    };
    EXPECT_TRUE(rig.transfer.TX_DISC(0, kDiscImage));
    EXPECT_TRUE(stalled);
    for (const std::string& c : rig.peer.commands) EXPECT_FALSE(c.starts_with("*CDIR")) << "obeyed: " << c;
    EXPECT_TRUE(rig.peer.disc == image) << "sectors differ";
    EXPECT_GE(rig.transfer.Retries(), 1);
}

INSTANTIATE_TEST_SUITE_P(Stalls, StalledBlockWrite, ::testing::Values(1500, 3500, 10000),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });
