// A slow BBC: an answer that trickles a byte now and then, or stops for
// seconds part-way (in a block, between a block and its CRC, between the CRC
// and the fence's reply, inside the ready marker). The transfer ends with
// every sector right, or fails with a message; it never takes a wrong
// sector and never waits without end. And a command the line delivers again
// long after it (once its answer and the fence's have come, while later
// chunks are moved) puts only the chunk it lands in in doubt.
#include <gtest/gtest.h>

#include <algorithm>

#include "disc/module1.h"
#include "support/temp_dir.h"
#include "transfer/transfer_rig.h"

using namespace xfer_test;
using transfer::kDiscImage;

namespace {

// Runs one transfer per table row against the rig's simulated BBC, with a single disturbance in
// it: one command's answer pauses or trickles, or the command is delivered a second time. The test
// turns a row's At into a byte offset within the answer, arms the peer, runs a receive or a send,
// then compares the result with a source image kept aside. A failed transfer is an accepted
// outcome as long as it left a message. Time is read from the rig's clock in milliseconds, and the
// length of the run is judged by it too.
enum class At { Byte, InBlock, AfterBlock, InCrc, AfterCrc, InFence };

// Rows come in three kinds and none mixes them: a pause (pauseMs above 0), a trickle (trickleMs
// above 0) and a repeat (repeatMs above 0). The table fills the fields by position, so a field
// added in the middle would shift the values of every row.
struct SlowCase {
    const char* name;
    bool receive;
    // True in exactly the rows that wait for c0/224/8, the command of the check made before a
    // transfer.
    bool check;
    const char* command;  // whose answer is slow
    double trickleMs;
    std::int64_t trickleBytes;
    At at;                // where the pause falls
    std::int64_t byte;    // with At::Byte
    double pauseMs;
    double repeatMs = 0;  // instead: the command arrives again this long after it
};

// Holds no state: the test body builds its own Rig, so nothing carries over from one row to the
// next.
class SlowBbc : public ::testing::TestWithParam<SlowCase> {};

TEST_P(SlowBbc, EveryChunkRightOrAFailureByName) {
    const SlowCase c = GetParam();
    Rig rig(640);
    SlowPeer(rig, 11);
    rig.peer.baud = 19200;
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = c.check;
    // The slow answer's parts, as the program sends them.
    const std::vector<std::uint8_t> chunk(rig.peer.disc.begin() + 224 * 256, rig.peer.disc.begin() + 232 * 256);
    // Offsets count coded bytes, so the length is taken after Code and not as the chunk's plain
    // 2048. This is the chunk at sectors 224 to 231; the rows for the map, the check and B have
    // other answers and give their offset through At::Byte.
    const std::int64_t block = static_cast<std::int64_t>(xfer_peer::Code(chunk).size());
    // The CRC travels as decimal text with one byte after it, so 54321 would count as 5 + 1 = 6.
    const std::int64_t crc = static_cast<std::int64_t>(std::to_string(xfer_peer::Crc(xfer_peer::Code(chunk))).size()) + 1;
    const std::int64_t marker = 21;
    const bool write = c.command[0] == 'a';
    // A write's answer opens with the marker and carries no block, while a read's opens with the
    // block. So head is 21 for a0 and 0 for A0, and the write rows that pause at byte 8 stop
    // inside the marker.
    const std::int64_t head = write ? marker : 0;
    switch (c.at) {
    case At::Byte: rig.peer.pauseAfter = c.byte; break;
    case At::InBlock: rig.peer.pauseAfter = block / 2; break;
    case At::AfterBlock: rig.peer.pauseAfter = write ? marker : block; break;
    // Two bytes into the CRC: a write pauses after 21 + 0 + 2 = 23 bytes, a read after its coded
    // block plus 2.
    case At::InCrc: rig.peer.pauseAfter = head + (write ? 0 : block) + 2; break;
    case At::AfterCrc: rig.peer.pauseAfter = head + (write ? 0 : block) + crc; break;
    case At::InFence: rig.peer.pauseAfter = head + (write ? 0 : block) + crc + 2; break;
    }
    rig.peer.pauseMs = c.pauseMs;
    rig.peer.trickleMs = c.trickleMs;
    rig.peer.trickleBytes = c.trickleBytes;
    // Only one of the two triggers is armed, so a repeat row leaves the pace of the answer alone.
    if (c.repeatMs > 0) {
        rig.peer.repeatCommand = c.command;
        rig.peer.repeatAfterMs = c.repeatMs;
    } else {
        rig.peer.slowAnswerTo = c.command;
    }
    TempDir dir;
    const auto file = dir / "d.adf";
    bool ok = false;
    // Copied before the transfer starts, so a receive is measured against what the BBC held at
    // that moment.
    std::vector<std::uint8_t> source = rig.peer.disc;
    if (c.receive) {
        // Gives the check an old file of the disc's full size to work on, so that c0 commands are
        // sent at all.
        if (c.check) WriteFile(file, std::vector<std::uint8_t>(source.size(), 0x5A));
        rig.host.receiveFile = file;
        std::filesystem::path chosen;
        ok = rig.transfer.RX_DISC(0, kDiscImage, chosen);
        if (ok) EXPECT_TRUE(ReadFile(file) == source) << "a receive that succeeded holds wrong sectors";
    } else {
        // Sectors 224 to 259 get new bytes: the slowed chunk and the 28 sectors after it. The rest
        // still equals the peer's disc. The pattern repeats every 256 bytes (3, 10, 17 and so on),
        // so all the changed sectors look alike.
        for (std::size_t i = 224 * 256; i < 260 * 256; ++i) source[i] = static_cast<std::uint8_t>(i * 7 + 3);
        WriteFile(file, source);
        rig.host.sendFile = file;
        ok = rig.transfer.TX_DISC(0, kDiscImage);
        // The whole disc is compared, so the sectors outside the changed range must also have kept
        // their bytes.
        if (ok) EXPECT_TRUE(rig.peer.disc == source) << "a send that succeeded left wrong sectors";
    }
    // Keeps a row from passing because its disturbance never took place: the peer is expected to
    // empty the trigger once it has met the command, so a command text the transfer never sends
    // fails here.
    EXPECT_TRUE(rig.peer.slowAnswerTo.empty() && rig.peer.repeatCommand.empty()) << "the command never came";
    if (!ok) EXPECT_FALSE(rig.fake.messages.empty()) << "a failure without a message";
    std::printf("  %s: %s after %.1f s, retries %lld, commands %zu%s%s\n", c.name, ok ? "done" : "failed",
                static_cast<double>(rig.clock.now) / 1000.0, static_cast<long long>(rig.host.window.retries),
                rig.Commands().size(), rig.fake.messages.empty() ? "" : ": ",
                rig.fake.messages.empty() ? "" : rig.fake.messages.front().c_str());
    // The limit is 1,200,000 ms on the rig's clock, far above the longest single pause of 40,000
    // ms, so it catches endless retrying and not one slow answer.
    EXPECT_LT(rig.clock.now, 20 * 60 * 1000) << "ran on for more than 20 minutes";
    // Nothing the transfer did not ask for is still to come.
    rig.pump.ProcessEventsFor(60000);
    // The minute of events just run is longer than the longest pause (40 s) and the longest repeat
    // (12 s), so bytes held back by either have had time to arrive before this call.
    rig.link->DiscardLateBytes();
}

// In chunks of 8 the disc's 640 sectors make 80, and the one at 224 has 28 before it and 51 after,
// which leaves later chunks for a repeated command to land in. The A0/0/2 rows disturb the reading
// of the map instead. The lambda at the end makes the row's name part of the test's name, so names
// must be unique and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, SlowBbc,
    ::testing::Values(
        SlowCase{"read_block_3s", true, false, "A0/224/8", 0, 0, At::InBlock, 0, 3000},
        SlowCase{"read_block_12s", true, false, "A0/224/8", 0, 0, At::InBlock, 0, 12000},
        SlowCase{"read_block_35s", true, false, "A0/224/8", 0, 0, At::InBlock, 0, 35000},
        SlowCase{"read_after_block_12s", true, false, "A0/224/8", 0, 0, At::AfterBlock, 0, 12000},
        SlowCase{"read_in_crc_3s", true, false, "A0/224/8", 0, 0, At::InCrc, 0, 3000},
        SlowCase{"read_in_crc_12s", true, false, "A0/224/8", 0, 0, At::InCrc, 0, 12000},
        SlowCase{"read_after_crc_3s", true, false, "A0/224/8", 0, 0, At::AfterCrc, 0, 3000},
        SlowCase{"read_after_crc_12s", true, false, "A0/224/8", 0, 0, At::AfterCrc, 0, 12000},
        SlowCase{"read_after_crc_40s", true, false, "A0/224/8", 0, 0, At::AfterCrc, 0, 40000},
        SlowCase{"read_in_fence_12s", true, false, "A0/224/8", 0, 0, At::InFence, 0, 12000},
        SlowCase{"read_trickle_50", true, false, "A0/224/8", 50, 3000, At::Byte, -1, 0},
        SlowCase{"read_trickle_150", true, false, "A0/224/8", 150, 3000, At::Byte, -1, 0},
        SlowCase{"read_trickle_210", true, false, "A0/224/8", 210, 3000, At::Byte, -1, 0},
        SlowCase{"read_trickle_250", true, false, "A0/224/8", 250, 3000, At::Byte, -1, 0},
        SlowCase{"check_in_crc_12s", true, true, "c0/224/8", 0, 0, At::Byte, 2, 12000},
        SlowCase{"check_after_crc_12s", true, true, "c0/224/8", 0, 0, At::Byte, 6, 12000},
        SlowCase{"check_trickle_250", true, true, "c0/224/8", 250, 3000, At::Byte, -1, 0},
        SlowCase{"write_in_marker_3s", false, false, "a0/224/8", 0, 0, At::Byte, 8, 3000},
        SlowCase{"write_in_marker_12s", false, false, "a0/224/8", 0, 0, At::Byte, 8, 12000},
        SlowCase{"write_in_crc_12s", false, false, "a0/224/8", 0, 0, At::InCrc, 0, 12000},
        SlowCase{"write_after_crc_12s", false, false, "a0/224/8", 0, 0, At::AfterCrc, 0, 12000},
        SlowCase{"write_after_crc_40s", false, false, "a0/224/8", 0, 0, At::AfterCrc, 0, 40000},
        SlowCase{"write_trickle_150", false, false, "a0/224/8", 150, 3000, At::Byte, -1, 0},
        SlowCase{"write_trickle_250", false, false, "a0/224/8", 250, 3000, At::Byte, -1, 0},
        SlowCase{"map_in_block_12s", true, false, "A0/0/2", 0, 0, At::Byte, 100, 12000},
        SlowCase{"map_trickle_250", true, false, "A0/0/2", 250, 3000, At::Byte, -1, 0},
        SlowCase{"repeat_read_400", true, false, "A0/224/8", 0, 0, At::Byte, -1, 0, 400},
        SlowCase{"repeat_read_1200", true, false, "A0/224/8", 0, 0, At::Byte, -1, 0, 1200},
        SlowCase{"repeat_read_3000", true, false, "A0/224/8", 0, 0, At::Byte, -1, 0, 3000},
        SlowCase{"repeat_read_6000", true, false, "A0/224/8", 0, 0, At::Byte, -1, 0, 6000},
        SlowCase{"repeat_read_12000", true, false, "A0/224/8", 0, 0, At::Byte, -1, 0, 12000},
        SlowCase{"repeat_check_400", true, true, "c0/224/8", 0, 0, At::Byte, -1, 0, 400},
        SlowCase{"repeat_check_1200", true, true, "c0/224/8", 0, 0, At::Byte, -1, 0, 1200},
        SlowCase{"repeat_check_3000", true, true, "c0/224/8", 0, 0, At::Byte, -1, 0, 3000},
        SlowCase{"repeat_check_6000", true, true, "c0/224/8", 0, 0, At::Byte, -1, 0, 6000},
        SlowCase{"repeat_check_12000", true, true, "c0/224/8", 0, 0, At::Byte, -1, 0, 12000},
        SlowCase{"repeat_write_400", false, false, "a0/224/8", 0, 0, At::Byte, -1, 0, 400},
        SlowCase{"repeat_write_1200", false, false, "a0/224/8", 0, 0, At::Byte, -1, 0, 1200},
        SlowCase{"repeat_write_3000", false, false, "a0/224/8", 0, 0, At::Byte, -1, 0, 3000},
        SlowCase{"repeat_write_6000", false, false, "a0/224/8", 0, 0, At::Byte, -1, 0, 6000},
        SlowCase{"repeat_write_12000", false, false, "a0/224/8", 0, 0, At::Byte, -1, 0, 12000},
        SlowCase{"repeat_check_send_400", false, true, "c0/224/8", 0, 0, At::Byte, -1, 0, 400},
        SlowCase{"repeat_check_send_1200", false, true, "c0/224/8", 0, 0, At::Byte, -1, 0, 1200},
        SlowCase{"repeat_check_send_3000", false, true, "c0/224/8", 0, 0, At::Byte, -1, 0, 3000},
        SlowCase{"repeat_check_send_6000", false, true, "c0/224/8", 0, 0, At::Byte, -1, 0, 6000},
        SlowCase{"repeat_check_send_12000", false, true, "c0/224/8", 0, 0, At::Byte, -1, 0, 12000},
        SlowCase{"repeat_map_400", true, false, "A0/0/2", 0, 0, At::Byte, -1, 0, 400},
        SlowCase{"repeat_map_1200", true, false, "A0/0/2", 0, 0, At::Byte, -1, 0, 1200},
        SlowCase{"repeat_map_3000", true, false, "A0/0/2", 0, 0, At::Byte, -1, 0, 3000},
        SlowCase{"repeat_map_6000", true, false, "A0/0/2", 0, 0, At::Byte, -1, 0, 6000},
        SlowCase{"repeat_map_12000", true, false, "A0/0/2", 0, 0, At::Byte, -1, 0, 12000},
        SlowCase{"repeat_opening_b_100", true, false, "B", 0, 0, At::Byte, -1, 0, 100},
        SlowCase{"repeat_opening_b_400", true, false, "B", 0, 0, At::Byte, -1, 0, 400},
        SlowCase{"repeat_opening_b_1200", true, false, "B", 0, 0, At::Byte, -1, 0, 1200},
        SlowCase{"repeat_opening_b_400_send", false, false, "B", 0, 0, At::Byte, -1, 0, 400}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
