// A chunk the line keeps failing is given up with a message naming it, after
// a bounded number of passes, never retried until the user gives up; a BBC
// that stays silent on an owed answer is waited for, then given up too. The
// old file survives a receive given up.
#include <gtest/gtest.h>

#include "disc/module1.h"
#include "support/temp_dir.h"
#include "transfer/transfer_rig.h"

using namespace xfer_test;
using transfer::kDataImage;

namespace {

struct GiveUpCase {
    const char* name;
    bool send;
    void (*arm)(xfer_peer::Faults&);
    bool discOut;          // the disc is taken out before the second chunk, never put back
    const char* message;
    const char* armOn = "A0/0/8";  // the faults start once the BBC has seen this command
};

class GiveUp : public ::testing::TestWithParam<GiveUpCase> {};

TEST_P(GiveUp, AChunkThatKeepsFailingEndsTheTransferWithItsStepNamed) {
    const GiveUpCase c = GetParam();
    Rig rig(640);
    rig.peer.Format({{64, 576}}, 3);
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    TempDir dir;
    xfer_peer::DiscPeer model(640);
    model.Format({{64, 576}}, 8);
    WriteFile(dir / "s.adf", model.disc);
    const std::vector<std::uint8_t> old(640 * 256, 0x5A);
    WriteFile(dir / "r.adf", old);
    rig.host.sendFile = dir / "s.adf";
    rig.host.receiveFile = dir / "r.adf";
    // Every answer after the first chunk goes wrong.
    bool armed = false;
    std::int64_t stoppedAt = -1;
    rig.pump.onEvents = [&] {
        if (!armed && rig.Count(c.armOn) > 0) {
            armed = true;
            c.arm(rig.peer.faults);
            if (c.discOut) rig.peer.discIn = false;
        }
        // Rather than wait for ever, a user who has waited two hours of the rig's time presses Abort.
        if (stoppedAt < 0 && rig.clock.now > 2 * 3600 * 1000) {
            stoppedAt = rig.clock.now;
            Module1::TXAbort = true;
        }
    };
    std::filesystem::path file;
    const bool ran = c.send ? rig.transfer.TX_DISC(0, kDataImage) : rig.transfer.RX_DISC(0, kDataImage, file);
    EXPECT_FALSE(ran);
    EXPECT_EQ(stoppedAt, -1) << "still retrying after two hours";
    EXPECT_EQ(rig.fake.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(rig.fake.messageTitles, std::vector<std::string>{"Sectrove"});
    EXPECT_FALSE(rig.host.window.open);
    EXPECT_TRUE(rig.host.sounds.empty());
    EXPECT_EQ(ReadFile(dir / "r.adf"), old) << "the old file stays as it was";
    if (!c.discOut) {
        EXPECT_LE(rig.Count(c.send ? "a0/8/8" : "A0/8/8"), 9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GiveUp,
    ::testing::Values(
        GiveUpCase{"receive_wrong_crc", false, [](xfer_peer::Faults& f) { f.wrongReadCrcs = 1000; }, false,
                   "Error reading sectors 8 to 15"},
        GiveUpCase{"receive_bad_escape", false, [](xfer_peer::Faults& f) { f.badEscapes = 1000; }, false,
                   "Error reading sectors 8 to 15"},
        GiveUpCase{"receive_silent", false, [](xfer_peer::Faults& f) { f.silentReads = 1000; }, false,
                   "Error reading sectors 8 to 15"},
        GiveUpCase{"send_wrong_crc", true, [](xfer_peer::Faults& f) { f.wrongWriteCrcs = 1000; }, false,
                   "Error writing sectors 8 to 15", "a0/8/8"},
        GiveUpCase{"send_no_ready_marker", true, [](xfer_peer::Faults& f) { f.noReadyMarkers = 1000; }, false,
                   "Error writing sectors 8 to 15", "a0/0/8"},
        GiveUpCase{"send_damaged_blocks", true, [](xfer_peer::Faults& f) { f.damagedBlocks = 1000; }, false,
                   "Error writing sectors 8 to 15", "a0/8/8"},
        // the read waits for the disc, the question behind it too: three minutes, then given up
        GiveUpCase{"receive_disc_never_back", false, [](xfer_peer::Faults&) {}, true, "Error reading sectors 8 to 15"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GiveUpWait, ADiscNeverPutBackIsWaitedForThreeMinutesThenGivenUp) {
    Rig rig(640);
    rig.peer.Format({{64, 576}}, 3);
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    TempDir dir;
    rig.host.receiveFile = dir / "r.adf";
    std::int64_t outAt = -1;
    rig.pump.onEvents = [&] {
        if (outAt < 0 && rig.Count("A0/0/8") > 0) {
            outAt = rig.clock.now;
            rig.peer.discIn = false;
        }
    };
    std::filesystem::path file;
    EXPECT_FALSE(rig.transfer.RX_DISC(0, kDataImage, file));
    ASSERT_GE(outAt, 0);
    // The read's own wait and drain, then three minutes for the owed answer.
    EXPECT_GE(rig.clock.now - outAt, 180000);
    EXPECT_LE(rig.clock.now - outAt, 180000 + 40000);
    // Nothing but questions went out while the read was owed.
    EXPECT_EQ(rig.Count("A0/16/"), 0);
    EXPECT_EQ(rig.Count("A0/8/"), 1);
}

}  // namespace

// A BBC that starts sending garbage without end (at the line's pace, or a
// byte every 150 ms, so that no reply ever falls silent) in the middle of a
// transfer: the link's drain gives the line up at its limits and closes the
// port, and the transfer gives the chunk up there by name, rather than
// opening the port again without a connect and draining it once more on
// every one of the chunk's passes (half an hour at 1200 baud). Bounds: what
// is left of the chunk's block, then one drain of the speed (121.5 s at
// 1200, 30 s at 19200) and the replies' waits.
struct BabbleCase {
    bool send;
    int baud;
    std::int64_t gapMs;
    std::int64_t boundMs;
};

class BabblingLine : public ::testing::TestWithParam<BabbleCase> {};

TEST_P(BabblingLine, EndsTheTransferWithinADrainOfItsSpeed) {
    const BabbleCase c = GetParam();
    Rig rig(640);
    rig.peer.bufferSize = 8192;
    rig.peer.instant = false;
    rig.peer.baud = c.baud;
    rig.port.SetBaudRate(c.baud);
    rig.peer.Format({{600, 40}}, 5);
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    TempDir dir;
    xfer_peer::DiscPeer model(640);
    model.Format({{600, 40}}, 8);
    WriteFile(dir / "s.adf", model.disc);
    rig.host.sendFile = dir / "s.adf";
    rig.host.receiveFile = dir / "r.adf";
    // From the command for sectors 32 to 63 on (a receive reads the map first).
    const char* command = c.send ? "a0/" : "A0/";
    const int sent = c.send ? 2 : 3;
    std::int64_t from = -1;
    rig.pump.onEvents = [&] {
        if (from < 0 && rig.Count(command) >= sent) {
            from = rig.clock.now;
            rig.peer.babble = true;
            rig.peer.babbleGapMs = c.gapMs;
        }
    };
    std::filesystem::path chosen;
    EXPECT_FALSE(c.send ? rig.transfer.TX_DISC(0, kDataImage) : rig.transfer.RX_DISC(0, kDataImage, chosen));
    ASSERT_GE(from, 0);
    EXPECT_LE(rig.clock.now - from, c.boundMs);
    ASSERT_EQ(rig.fake.messages.size(), 1u);
    EXPECT_EQ(rig.fake.messages[0], std::string(c.send ? "Error writing sectors" : "Error reading sectors") + " 32 to 63");
}

INSTANTIATE_TEST_SUITE_P(Speeds, BabblingLine,
                         ::testing::Values(BabbleCase{false, 1200, 0, 240000}, BabbleCase{false, 1200, 150, 240000},
                                           BabbleCase{false, 19200, 0, 80000}, BabbleCase{false, 19200, 150, 80000},
                                           BabbleCase{true, 1200, 0, 240000}, BabbleCase{true, 1200, 150, 240000},
                                           BabbleCase{true, 19200, 0, 80000}, BabbleCase{true, 19200, 150, 80000}),
                         [](const auto& info) {
                             return std::string(info.param.send ? "send_" : "receive_") + std::to_string(info.param.baud) +
                                    (info.param.gapMs > 0 ? "_trickle" : "_paced");
                         });
