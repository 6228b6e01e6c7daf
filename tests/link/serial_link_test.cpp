// The link's byte I/O, replies, drain, connect and sector blocks against the
// simulated BBC, in virtual time (10 s, 30 s and 2 s waits take no real time).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "link/bbc_wait.h"
#include "link/link_protocol.h"
#include "link/link_rig.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class SerialLinkTest : public ::testing::Test {
protected:
    LinkRig rig;
    serial::SerialLink& serial = rig.serial;

    // Bytes that arrive from the BBC at once.
    void Arrive(const std::string& bytes) {
        rig.bbc.Stale(bytes, rig.clock.now);
        rig.port.open = true;
        rig.port.Deliver();
    }
};

// --- the receive ring --------------------------------------------------------------------

TEST_F(SerialLinkTest, WaitingBytesComeAtOnceOldestFirst) {
    Arrive("xy");
    EXPECT_EQ(serial.get_char(10000), 'x');
    EXPECT_EQ(serial.get_char(0), 'y');
    EXPECT_EQ(rig.clock.now, 0);
    EXPECT_FALSE(Module1::RXTimeout);
}

TEST_F(SerialLinkTest, NoByteTimesOutOnTheClock) {
    rig.Connected();
    EXPECT_EQ(serial.get_char(2000), -1);
    EXPECT_TRUE(Module1::RXTimeout);
    EXPECT_EQ(rig.clock.now, 2000);
}

TEST_F(SerialLinkTest, RingWrapsAndKeepsOrder) {
    Module1::RXHead = Module1::RXTail = 32766;
    Arrive("ABCD");
    EXPECT_EQ(Module1::RXTail, 2);
    EXPECT_EQ(Module1::RXLen, 4);
    std::string got;
    for (int i = 0; i < 4; ++i) got.push_back(static_cast<char>(serial.get_char(10)));
    EXPECT_EQ(got, "ABCD");
    EXPECT_EQ(Module1::RXHead, 2);
}

TEST_F(SerialLinkTest, FullRingDropsNewBytesAndCountsThem) {
    Arrive(std::string(32760, 'a'));
    Arrive(std::string(20, 'b'));
    EXPECT_EQ(Module1::RXLen, 32768);
    EXPECT_EQ(serial.DroppedBytes(), 12);
    std::string got;
    for (int i = 0; i < 32768; ++i) got.push_back(static_cast<char>(serial.get_char(0)));
    EXPECT_EQ(got, std::string(32760, 'a') + std::string(8, 'b'));
    EXPECT_EQ(serial.get_char(5), -1);
}

// --- replies --------------------------------------------------------------------------------

TEST_F(SerialLinkTest, ReplyEndsAfter200msOfSilence) {
    rig.Connected();
    rig.bbc.faults.gapAtByte = 3;
    rig.bbc.faults.gapMs = 150;
    rig.bbc.Stale("", 0);
    rig.serial.Send_Cmd("*HELLO\r");
    std::string reply;
    ASSERT_TRUE(serial.Get_Response(reply, 65535));
    EXPECT_EQ(reply, "Output of HELLO\n\r-----BBC-----PC-----\n\r") << "a 150 ms pause does not end it";

    rig.bbc.faults.gapAtByte = 3;
    rig.bbc.faults.gapMs = 250;
    rig.serial.Send_Cmd("*HELLO\r");
    ASSERT_TRUE(serial.Get_Response(reply, 65535));
    EXPECT_EQ(reply, "Out") << "a 250 ms pause does";
    ASSERT_TRUE(serial.Get_Response(reply, 65535));
    EXPECT_EQ(reply, "put of HELLO\n\r-----BBC-----PC-----\n\r");
}

TEST_F(SerialLinkTest, ReplyOfMaxLengthEndsWithoutWaiting) {
    Arrive("0123456789");
    std::string reply;
    ASSERT_TRUE(serial.Get_Response(reply, 4));
    EXPECT_EQ(reply, "0123");
    EXPECT_EQ(rig.clock.now, 0) << "the fourth byte ends the reply at once";
    EXPECT_EQ(Module1::RXLen, 6);
}

TEST_F(SerialLinkTest, SilentLineGivesNoReplyAfterTenSecondsAndOneTraceLine) {
    rig.Connected();
    rig.OpenTrace();
    std::string reply = "old";
    EXPECT_FALSE(serial.Get_Response(reply, 65535));
    EXPECT_EQ(reply, "");
    EXPECT_EQ(rig.clock.now, 10000);
    EXPECT_EQ(rig.TraceTexts(), std::vector<std::string>{"Timeout waiting for response\r\n"});
}

// --- the drain --------------------------------------------------------------------------------

TEST_F(SerialLinkTest, DrainEndsAfterTwoSecondsOfSilence) {
    Arrive("rubbish");
    EXPECT_TRUE(serial.Swallow_Rubbish());
    EXPECT_EQ(Module1::RXLen, 0);
    EXPECT_EQ(rig.clock.now, 2000);
    EXPECT_TRUE(rig.port.open) << "a drain that ends in silence leaves the port alone";
}

TEST_F(SerialLinkTest, DrainOfABabblingLineStopsAfterThirtySecondsAndClosesThePort) {
    rig.Connected();
    rig.bbc.faults.flood = true;
    rig.bbc.Stale("~", 0);
    EXPECT_FALSE(serial.Swallow_Rubbish());
    EXPECT_EQ(rig.clock.now, 30000);
    EXPECT_FALSE(Module1::gSerialPortOpen);
    EXPECT_FALSE(rig.port.open);
}

TEST_F(SerialLinkTest, DrainOfAFloodStopsAfter65536Bytes) {
    rig.Connected();
    rig.bbc.instant = true;
    rig.bbc.faults.flood = true;
    rig.bbc.Stale("~", 0);
    EXPECT_FALSE(serial.Swallow_Rubbish());
    EXPECT_LT(rig.clock.now, 30000);
    EXPECT_FALSE(Module1::gSerialPortOpen);
}

// The drain at every speed the link offers. Its limits hold the longest
// answer the BBC can send: a 32-sector block coded at its worst (27 27 27 x,
// seven bytes for every four, 14,338 with its end code) and a CRC reply of up
// to six bytes, 14,344 bytes of ten bits, and the drain's 2 s of silence
// after them; never less than 30 s and 65,536 bytes.
struct SpeedCase {
    int baud;
    std::int64_t limitMs;  // 14,344 bytes at the speed, rounded up, + 2 s, or 30 s
};

class DrainAtSpeed : public SerialLinkTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(DrainAtSpeed, LetsTheRestOfTheLongestAnswerGoByAndNoMore) {
    const SpeedCase c = GetParam();
    EXPECT_EQ(serial::DrainLimitsAt(c.baud).ms, c.limitMs);
    EXPECT_EQ(serial::DrainLimitsAt(c.baud).bytes, 65536);
    // A read of 32 sectors of the worst-case pattern, cut by the PC after its
    // first byte: the drain waits the whole block out and ends in silence.
    rig.Connected(c.baud);
    rig.bbc.bufferSize = 8192;
    for (std::size_t i = 0; i < 8192; ++i) rig.bbc.disc[i] = (i % 4 == 3) ? 0x41 : 27;
    serial.Send_Cmd(serial::ReadCommand(0, 0, 32));
    ASSERT_NE(serial.get_char(20000), -1);
    const std::int64_t from = rig.clock.now;
    EXPECT_TRUE(serial.Swallow_Rubbish()) << "the rest of a block given up as babble";
    EXPECT_TRUE(Module1::gSerialPortOpen);
    EXPECT_TRUE(rig.bbc.Idle());
    // It took the block's time at that speed and the 2 s of silence.
    const std::int64_t blockMs = (14338 + 6) * 10 * 1000 / c.baud;
    EXPECT_GE(rig.clock.now - from, blockMs - 200 + 2000);
    // A BBC babbling at the line's pace is given up at the limit, a flood
    // with no pace at 65,536 bytes, whichever the speed.
    rig.bbc.faults.flood = true;
    rig.bbc.Stale("~", rig.clock.now);
    const std::int64_t babbleFrom = rig.clock.now;
    EXPECT_FALSE(serial.Swallow_Rubbish());
    EXPECT_EQ(rig.clock.now - babbleFrom, c.limitMs);
    EXPECT_FALSE(Module1::gSerialPortOpen);
    rig.Connected(c.baud);
    rig.bbc.instant = true;
    rig.bbc.Stale("~", rig.clock.now);
    const std::int64_t floodFrom = rig.clock.now;
    EXPECT_FALSE(serial.Swallow_Rubbish());
    EXPECT_LT(rig.clock.now - floodFrom, 1000);
    EXPECT_FALSE(Module1::gSerialPortOpen);
}

INSTANTIATE_TEST_SUITE_P(Speeds, DrainAtSpeed,
                         ::testing::Values(SpeedCase{19200, 30000}, SpeedCase{9600, 30000}, SpeedCase{4800, 31884},
                                           SpeedCase{2400, 61767}, SpeedCase{1200, 121534}),
                         [](const auto& info) { return std::to_string(info.param.baud); });

// An Escape answered by a byte now and then, never by its error: given up
// on within a drain's limits (30 s of it, then 30 s of draining), not after
// 65,536 such bytes.
TEST_F(SerialLinkTest, AnEscapeAnsweredByATrickleIsGivenUpWithinADrainsLimits) {
    rig.Connected();
    rig.bbc.faults.flood = true;
    rig.bbc.faults.floodGapMs = 1500;
    const std::int64_t start = rig.clock.now;
    EXPECT_EQ(serial.EscapeStarCommand(2000), "");
    EXPECT_LE(rig.clock.now - start, 30000 + 1500 + 30000 + 200);
    EXPECT_FALSE(Module1::gSerialPortOpen);
}

// A BBC sending garbage without end at any pace: a byte now and then (at
// most 199 ms apart, so that no reply ever falls silent) or at the line's
// pace. An Escape gives it up within its 30 s and the drain after it within
// its own; a connect holds it within one drain's 30 s in all, the reply to
// the speed command counted in.
class GarbageBound : public SerialLinkTest, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(GarbageBound, AnEscapeIsGivenUpWithinThirtySecondsThenADrain) {
    rig.Connected();
    rig.bbc.faults.flood = true;
    rig.bbc.faults.floodGapMs = GetParam();
    const std::int64_t start = rig.clock.now;
    EXPECT_EQ(serial.EscapeStarCommand(2000), "");
    EXPECT_LE(rig.clock.now - start, 30000 + 30000 + std::max<std::int64_t>(GetParam(), 1) + 1);
    EXPECT_FALSE(Module1::gSerialPortOpen);
}

TEST_P(GarbageBound, AConnectIsGivenUpWithinOneDrainsLimits) {
    rig.bbc.faults.flood = true;
    rig.bbc.faults.floodGapMs = GetParam();
    const std::int64_t start = rig.clock.now;
    const std::string reply = serial.ConnectBeeb();
    EXPECT_FALSE(serial::IsReadyReply(reply));
    // The speed command at 1200 baud and its settling, then one drain.
    EXPECT_LE(rig.clock.now - start, 1000 + 30000 + std::max<std::int64_t>(GetParam(), 1) + 1);
    EXPECT_FALSE(Module1::gSerialPortOpen);
}

INSTANTIATE_TEST_SUITE_P(Paces, GarbageBound, ::testing::Values(0, 50, 150, 199, 1500),
                         [](const auto& info) { return info.param ? std::to_string(info.param) + "ms" : std::string("line_pace"); });

// --- late answers ----------------------------------------------------------------------------

// What an exchange the link gave up on leaves behind is discarded before the
// next one: at once when nothing is owed, else drained within the drain's
// bounds, on the rig's clock.
struct LateCase {
    const char* name;
    bool owed;              // "B" went unanswered within 10 s after the BBC had spoken
    std::int64_t lateMs;    // its answer comes this long after it was sent (0: never)
    bool flood, instant;    // the late answer never ends (at the line's pace, or at once)
    std::int64_t tookMs;    // the discard's length, -1 when not checked exactly
    bool portOpen;          // after the discard
    bool stillOwed;
};

class LateAnswers : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateAnswers, AreDiscardedWithinTheDrainsBounds) {
    const LateCase c = GetParam();
    LinkRig rig;
    rig.Connected();
    serial::SerialLink& serial = rig.serial;
    std::string reply;
    serial.Send_Cmd("B\r");
    ASSERT_TRUE(serial.Get_Response(reply, serial::kMaxReply));  // the BBC has spoken
    if (c.owed) {
        rig.bbc.faults.replyDelayMs = c.lateMs > 0 ? c.lateMs : 0;
        rig.bbc.faults.silent = c.lateMs == 0;
        rig.bbc.faults.flood = c.flood;
        rig.bbc.instant = c.instant;
        serial.Send_Cmd("B\r");
        EXPECT_FALSE(serial.Get_Response(reply, serial::kMaxReply));
    } else {
        rig.bbc.Stale("left over", rig.clock.now);
    }
    EXPECT_EQ(serial.AnswerOwed(), c.owed);
    const std::int64_t start = rig.clock.now;
    const std::int64_t discarded = serial.DiscardLateBytes();
    const std::int64_t took = rig.clock.now - start;
    if (c.tookMs >= 0) {
        EXPECT_EQ(took, c.tookMs);
    }
    EXPECT_LE(took, 30000);
    if (!c.owed) {
        EXPECT_EQ(discarded, 9);
    } else if (c.lateMs > 0 && !c.flood) {
        EXPECT_EQ(discarded, 5);  // "4096" CR
    } else if (c.instant) {
        EXPECT_GE(discarded, 65536);
        EXPECT_LT(discarded, 65536 + 32768);  // with what the ring held when the drain gave up
    }
    EXPECT_EQ(Module1::gSerialPortOpen, c.portOpen);
    EXPECT_EQ(serial.AnswerOwed(), c.stillOwed);
    EXPECT_EQ(Module1::RXLen, 0);
    if (c.portOpen) {
        // The line is in step: the next discard takes no time.
        rig.bbc.faults = {};
        const std::int64_t again = rig.clock.now;
        serial.DiscardLateBytes();
        EXPECT_EQ(rig.clock.now, again);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateAnswers,
    ::testing::Values(
        // nothing owed: the bytes waiting go, nothing is awaited
        LateCase{"nothing_owed", false, 0, false, false, 0, true, false},
        // the answer 11 s after the command, 1 s into the drain; 2 s of silence after its last byte
        LateCase{"late_answer", true, 11000, false, false, -1, true, false},
        // still silent: 2 s of drain; still owed, but not drained again until the BBC speaks
        LateCase{"still_silent", true, 0, false, false, 2000, true, true},
        // a late answer that never ends: given up after 30 s, the port closed
        LateCase{"babbling", true, 11000, true, false, 30000, false, false},
        // ... or after 65,536 bytes
        LateCase{"flood", true, 11000, true, true, -1, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LateAnswer, ASilentBbcOwesNothingAndAConnectForgetsWhatWasOwed) {
    LinkRig rig;
    rig.Connected();
    rig.bbc.faults.silent = true;
    std::string reply;
    rig.serial.Send_Cmd("B\r");
    EXPECT_FALSE(rig.serial.Get_Response(reply, serial::kMaxReply));
    EXPECT_FALSE(rig.serial.AnswerOwed()) << "a BBC that never spoke on this port is not waited for";
    rig.bbc.faults.silent = false;
    ASSERT_TRUE(serial::IsReadyReply(rig.serial.ConnectBeeb()));
    rig.serial.Send_Cmd("B\r");
    ASSERT_TRUE(rig.serial.Get_Response(reply, serial::kMaxReply));
    rig.bbc.faults.silent = true;
    rig.serial.Send_Cmd("*MOUNT0\r");
    EXPECT_FALSE(rig.serial.Get_Response(reply, serial::kMaxReply));
    EXPECT_TRUE(rig.serial.AnswerOwed());
    EXPECT_EQ(rig.serial.State().lateFor, "*MOUNT0\r");
    (void)rig.serial.ConnectBeeb();
    EXPECT_FALSE(rig.serial.AnswerOwed());
    EXPECT_EQ(rig.serial.State().lateFor, "");
}

TEST_F(SerialLinkTest, UnpluggedAdapterClosesThePort) {
    rig.Connected();
    rig.port.Lose();
    EXPECT_FALSE(Module1::gSerialPortOpen);
    EXPECT_FALSE(rig.port.open);
}

// --- writing ----------------------------------------------------------------------------------

TEST_F(SerialLinkTest, CommandsBelowFullSpeedGoOneByteEveryTenMilliseconds) {
    rig.Connected(9600);
    rig.OpenTrace();
    serial.Send_Cmd("A0\r0\r2\r");
    ASSERT_EQ(rig.port.writes.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(rig.port.writes[i].bytes.size(), 1u);
        EXPECT_EQ(rig.port.writes[i].timeMs, static_cast<std::int64_t>(i) * 10);
    }
    EXPECT_EQ(rig.port.Written(), "A0\r0\r2\r");
    ASSERT_EQ(rig.trace.lines.size(), 1u);
    EXPECT_EQ(rig.trace.lines[0], "D T TX: 0000 : 41 30 0D 30 0D 32 0D " + std::string(27, ' ') + " A0.0.2.\r\n");
}

TEST_F(SerialLinkTest, CommandsAtFullSpeedGoWhole) {
    rig.Connected(19200);
    serial.Send_Cmd("A0\r0\r2\r");
    ASSERT_EQ(rig.port.writes.size(), 1u);
    EXPECT_EQ(rig.port.writes[0].bytes, "A0\r0\r2\r");
    EXPECT_EQ(rig.clock.now, 0);
}

TEST_F(SerialLinkTest, AbortAfterTheThirdCharacterStopsTheCommandUntraced) {
    rig.Connected(9600);
    rig.OpenTrace();
    rig.pump.onEvents = [&] {
        if (rig.port.writes.size() == 3) Module1::TXAbort = true;
    };
    serial.Send_Cmd("A0\r0\r2\r");
    EXPECT_EQ(rig.port.Written(), "A0\r");
    EXPECT_TRUE(rig.trace.lines.empty());
}

TEST_F(SerialLinkTest, AbortAtFullSpeedWritesNothingButTracesTheCommand) {
    rig.Connected(19200);
    rig.OpenTrace();
    Module1::TXAbort = true;
    serial.Send_Cmd("B\r");
    EXPECT_EQ(rig.port.Written(), "");
    ASSERT_EQ(rig.trace.lines.size(), 1u);
    EXPECT_EQ(rig.trace.lines[0].substr(0, 17), "D T TX: 0000 : 42");
}

TEST_F(SerialLinkTest, WritingToAClosedPortOpensIt) {
    serial.Send_Char("Z");
    EXPECT_TRUE(Module1::gSerialPortOpen);
    EXPECT_EQ(rig.port.Written(), "Z");
}

TEST_F(SerialLinkTest, APortThatWillNotOpenLeavesTheFlagClear) {
    rig.port.openable = false;
    serial.Send_Char("Z");
    EXPECT_FALSE(Module1::gSerialPortOpen);
    EXPECT_EQ(rig.port.Written(), "");
}

// --- connecting --------------------------------------------------------------------------------

TEST_F(SerialLinkTest, ConnectSendsTheSpeedAt1200ThenRunsAtTheCheckedSpeed) {
    const std::string reply = serial.ConnectBeeb();
    EXPECT_EQ(reply, "-----BBC-----PC-----\n\r");
    EXPECT_TRUE(serial::IsReadyReply(reply));
    EXPECT_TRUE(Module1::gSerialPortOpen);
    // Open, 1200 baud, the eight bytes one by one, drained, then 19200.
    const std::vector<std::string> expected = {"open",    "baud 1200", "write 1", "write 1", "write 1", "write 1",
                                               "write 1", "write 1",   "write 1", "write 1", "drain",   "baud 19200"};
    EXPECT_EQ(rig.port.ops, expected);
    EXPECT_EQ(rig.port.Written(), " S19200\r");
    for (const auto& w : rig.port.writes) EXPECT_EQ(w.baud, 1200);
    EXPECT_EQ(rig.bbc.garbled, 0);
    EXPECT_EQ(rig.bbc.speedsAnswered, std::vector<int>{19200});
    // 8 characters at 10 ms, 500 ms of settling, then the reply.
    EXPECT_GE(rig.clock.now, 80 + 500);
}

TEST_F(SerialLinkTest, ConnectAt9600PacesLaterCommands) {
    rig.host.options["SerialPort19200"] = false;
    rig.host.options["SerialPort9600"] = true;
    EXPECT_TRUE(serial::IsReadyReply(serial.ConnectBeeb()));
    EXPECT_EQ(rig.port.Written(), " S9600\r");
    EXPECT_EQ(rig.port.baud, 9600);
    rig.port.writes.clear();
    serial.Send_Cmd("B\r");
    EXPECT_EQ(rig.port.writes.size(), 2u);
    EXPECT_EQ(rig.port.writes[1].timeMs - rig.port.writes[0].timeMs, 10);
    std::string reply;
    ASSERT_TRUE(serial.Get_Response(reply, 65535));
    EXPECT_EQ(reply, "4096\r");
    EXPECT_EQ(rig.bbc.garbled, 0);
}

TEST_F(SerialLinkTest, CheckedSpeedIsTheLastCheckedItem) {
    rig.host.options["SerialPort19200"] = false;
    EXPECT_EQ(serial::SerialLink::CheckedSpeed(), 19200);
    rig.host.options["SerialPort4800"] = true;
    EXPECT_EQ(serial::SerialLink::CheckedSpeed(), 4800);
    rig.host.options["SerialPort1200"] = true;
    EXPECT_EQ(serial::SerialLink::CheckedSpeed(), 1200);
}

TEST_F(SerialLinkTest, StaleBytesBeforeTheMarkerAreDrainedAndTheSpeedCommandSaidAgain) {
    Arrive("junk");
    rig.port.ops.clear();
    const std::string reply = serial.ConnectBeeb();
    EXPECT_TRUE(serial::IsReadyReply(reply));
    EXPECT_EQ(rig.bbc.commands, (std::vector<std::string>{"S19200", "S19200"}));
}

TEST_F(SerialLinkTest, SilentBbcGivesAnEmptyReplyAndLeavesThePortOpen) {
    rig.bbc.faults.silent = true;
    EXPECT_EQ(serial.ConnectBeeb(), "");
    EXPECT_TRUE(Module1::gSerialPortOpen);
    EXPECT_GE(rig.clock.now, 10000);
}

TEST_F(SerialLinkTest, ConnectWithAPortThatWillNotOpenFails) {
    rig.port.openable = false;
    EXPECT_EQ(serial.ConnectBeeb(), "");
    EXPECT_FALSE(Module1::gSerialPortOpen);
}

TEST_F(SerialLinkTest, ConnectOnAnOpenPortClosesItFirst) {
    rig.Connected();
    serial.ConnectBeeb();
    ASSERT_GE(rig.port.ops.size(), 2u);
    EXPECT_EQ(rig.port.ops[0], "close");
    EXPECT_EQ(rig.port.ops[1], "open");
}

TEST_F(SerialLinkTest, QuitGoesStraightToThePort) {
    rig.Connected(9600);
    rig.OpenTrace();
    Module1::TXAbort = true;
    serial.Quit();
    EXPECT_EQ(rig.port.Written(), "Q");
    EXPECT_EQ(rig.port.writes.size(), 1u);
    EXPECT_EQ(rig.port.ops, (std::vector<std::string>{"write 1", "drain", "close"}));
    EXPECT_TRUE(rig.trace.lines.empty());
    // The BBC obeys it once 30 ms of quiet have followed it.
    std::uint8_t none = 0;
    EXPECT_FALSE(rig.bbc.Pull(rig.clock.now + 30, none));
    EXPECT_EQ(rig.bbc.commands, std::vector<std::string>{"Q"});
}

// --- sector blocks -------------------------------------------------------------------------------

class SectorBlockTest : public SerialLinkTest {
protected:
    void SetUp() override {
        rig.Connected();
        for (std::size_t i = 0; i < rig.bbc.disc.size(); ++i)
            rig.bbc.disc[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 27 : (i / 256) & 0xFF);
    }
    Bytes DiscBytes(std::size_t first, std::size_t count) const {
        return Bytes(rig.bbc.disc.begin() + static_cast<long>(first * 256),
                     rig.bbc.disc.begin() + static_cast<long>((first + count) * 256));
    }
};

TEST_F(SectorBlockTest, ReadsSectorsWithMatchingCrc) {
    rig.OpenTrace();
    Bytes buffer(4 * 256);
    EXPECT_EQ(serial.ReceiveSectors(buffer, 0, 16, 4), -1);
    EXPECT_EQ(buffer, DiscBytes(16, 4));
    EXPECT_EQ(rig.bbc.commands, std::vector<std::string>{"A0/16/4"});
    const auto texts = rig.TraceTexts();
    const std::string crc = std::to_string(peer::Crc(peer::Code(DiscBytes(16, 4))));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Waiting for CRC\r\n"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Received CRC of " + crc + "\r\n"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "My CRC = " + crc + "\r\n"), texts.end());
}

struct FaultCase {
    const char* name;
    void (*arm)(peer::Faults&);
    int result;
    const char* trace;  // a trace text the failure writes
};

TEST_F(SectorBlockTest, EveryFaultGivesItsCodeAndLeavesTheLineDrained) {
    const std::vector<FaultCase> cases = {
        {"wrong CRC", [](peer::Faults& f) { f.wrongCrc = true; }, 5, "Mismatch in CRC\r\n"},
        {"bad escape", [](peer::Faults& f) { f.badEscape = true; }, 3, "Unknown ESCAPE sequence\r\n"},
        {"read error", [](peer::Faults& f) { f.readError = true; }, 1, "Read Error from BBC\r\n"},
        {"one byte too many", [](peer::Faults& f) { f.extraBytes = 1; }, 4,
         "Data Decompression Failed - Data Length = 513\r\n"},
        {"dropped byte", [](peer::Faults& f) { f.dropBlockByte = 5; }, -2, nullptr},
        {"silence", [](peer::Faults& f) { f.silent = true; }, 0, "Timeout waiting for response\r\n"},
        {"noise first", [](peer::Faults& f) { f.noiseBytes = 3; }, -2, nullptr},
    };
    for (const FaultCase& c : cases) {
        rig.bbc.faults = {};
        c.arm(rig.bbc.faults);
        rig.trace.lines.clear();
        rig.OpenTrace();
        Bytes buffer(2 * 256);
        const int rc = serial.ReceiveSectors(buffer, 0, 0, 2);
        if (c.result == -2) { EXPECT_NE(rc, -1) << c.name; }
        else EXPECT_EQ(rc, c.result) << c.name;
        EXPECT_EQ(Module1::RXLen, 0) << c.name;
        EXPECT_TRUE(rig.bbc.Idle()) << c.name << ": the rest of the answer was drained";
        if (c.trace) {
            const auto texts = rig.TraceTexts();
            EXPECT_NE(std::find(texts.begin(), texts.end(), c.trace), texts.end()) << c.name;
        }
    }
    // The line is clean: the next read works.
    rig.bbc.faults = {};
    Bytes buffer(256);
    EXPECT_EQ(serial.ReceiveSectors(buffer, 0, 3, 1), -1);
    EXPECT_EQ(buffer, DiscBytes(3, 1));
}

TEST_F(SectorBlockTest, CrcMismatchIsReportedWithTheTraceClosed) {
    rig.bbc.faults.wrongCrc = true;
    Bytes buffer(256);
    EXPECT_EQ(serial.ReceiveSectors(buffer, 0, 0, 1), 5);
}

TEST_F(SectorBlockTest, AbortBeforeTheReadWritesNothing) {
    rig.OpenTrace();
    Module1::TXAbort = true;
    Bytes buffer(256);
    EXPECT_EQ(serial.ReceiveSectors(buffer, 0, 0, 1), 0);
    EXPECT_EQ(rig.port.Written(), "");
    const auto texts = rig.TraceTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Transfer Aborted\r\n"), texts.end());
}

TEST_F(SectorBlockTest, CrcReplyTakesItsLeadingNumber) {
    Arrive(std::string("AB\x1b\x03") + "12345\rjunk");
    Bytes buffer(2);
    int crc = 0;
    // Two bytes decoded for a count of 0 sectors is a wrong length; use the
    // decoder directly with a fitting count instead.
    std::string reply;
    EXPECT_EQ(serial.Get_Sectors(buffer, crc, 0), 4);
    ASSERT_TRUE(serial.Get_Response(reply, 65535));
    EXPECT_EQ(serial::LeadingNumber(reply), 12345);
}

TEST_F(SectorBlockTest, WritesTwoZeroSectorsAsTwelveBytes) {
    rig.OpenTrace();
    serial.Send_Cmd(serial::WriteCommand(0, 100, 2));
    std::string reply;
    ASSERT_TRUE(serial.Get_Response(reply, 65535));
    ASSERT_TRUE(serial::IsReadyReply(reply));
    rig.port.writes.clear();
    const Bytes zeros(512, 0);
    int crc = 99;
    serial.Send_Sectors(zeros, crc, 2);
    const std::string wire = rig.port.Written();
    EXPECT_EQ(wire, std::string("\x1b\x00\xff\x00\x1b\x00\xff\x00\x00\x00\x1b\x03", 12));
    EXPECT_EQ(rig.port.writes.size(), 12u) << "one byte at a time";
    EXPECT_EQ(rig.port.writes[11].timeMs - rig.port.writes[0].timeMs, 11) << "1 ms after each";
    EXPECT_EQ(crc, peer::Crc(Bytes(wire.begin(), wire.end())));
    ASSERT_TRUE(serial.Get_Response(reply, 65535));
    EXPECT_EQ(serial::LeadingNumber(reply), crc);
    EXPECT_EQ(rig.bbc.lastWriteCrc, crc);
    const auto texts = rig.TraceTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Compressed Packet Size 10\r\n"), texts.end());
}

TEST_F(SectorBlockTest, WrittenSectorsReachTheBbcDisc) {
    Bytes data(11 * 256);
    for (std::size_t i = 0; i < data.size(); i += 4) {
        data[i] = data[i + 1] = data[i + 2] = 27;
        data[i + 3] = static_cast<std::uint8_t>(i);
    }
    serial.Send_Cmd(serial::WriteCommand(0, 40, 11));
    std::string reply;
    ASSERT_TRUE(serial.Get_Response(reply, 65535));
    int crc = 0;
    serial.Send_Sectors(data, crc, 11);
    EXPECT_EQ(rig.port.Written().size(), std::string(serial::WriteCommand(0, 40, 11)).size() + 4930);
    ASSERT_TRUE(serial.Get_Response(reply, 65535));
    EXPECT_EQ(serial::LeadingNumber(reply), crc);
    EXPECT_EQ(DiscBytes(40, 11), data);
}

// One flipped bit turns the code of a 27 (ESC 1) into the end code (ESC 3):
// the BBC must not take the rest of the block, "Q" and "B" among it, as
// commands, nor write the part before it; it reads to silence and answers
// the CRC of all that came, which is not the CRC of the block sent.
TEST_F(SectorBlockTest, AWriteBlockEndedEarlyByAFlippedCodeIsReadToSilenceNotObeyed) {
    const Bytes before = DiscBytes(5, 1);
    serial.Send_Cmd(serial::WriteCommand(0, 5, 1));
    std::string reply;
    ASSERT_TRUE(serial.Get_Response(reply, 65535));
    ASSERT_TRUE(serial::IsReadyReply(reply));
    // "x", 27, "QB" CR and 251 "A"s, coded, with the 1 after the first ESC flipped to 3.
    const std::string sent{'x', 27, 1, 'Q', 'B', '\r', 27, 0, static_cast<char>(251), 'A', 27, 3};
    std::string damaged = sent;
    damaged[2] = 3;
    serial.Send_Char(damaged);
    ASSERT_TRUE(serial.Get_Response(reply, 65535));
    EXPECT_EQ(serial::LeadingNumber(reply), peer::Crc(Bytes(damaged.begin(), damaged.end())));
    EXPECT_NE(serial::LeadingNumber(reply), peer::Crc(Bytes(sent.begin(), sent.end())));
    EXPECT_EQ(rig.bbc.commands, (std::vector<std::string>{"a0/5/1", "DAMAGED"}));
    EXPECT_EQ(DiscBytes(5, 1), before);
    EXPECT_TRUE(rig.bbc.AtCommandLoop());
}

TEST_F(SectorBlockTest, AbortDuringAWriteStopsAfterTheCurrentByte) {
    const Bytes data(256, 0x41);  // 27 0 255 65, 65, 27 3
    rig.pump.onEvents = [&] {
        if (rig.port.writes.size() == 3) Module1::TXAbort = true;
    };
    int crc = 0;
    serial.Send_Sectors(data, crc, 1);
    const std::string wire = rig.port.Written();
    EXPECT_EQ(wire, std::string("\x1b\x00\xff", 3));
    EXPECT_EQ(crc, peer::Crc(Bytes(wire.begin(), wire.end())));
}

TEST_F(SectorBlockTest, DataShorterThanTheCountIsSentWithZerosAfterIt) {
    const Bytes data(100, 0x41);  // a caller's mistake: one sector wanted, 100 bytes given
    int crc = 0;
    serial.Send_Sectors(data, crc, 1);
    EXPECT_EQ(rig.port.Written(), std::string("\x1b\x00\x64\x41\x1b\x00\x9c\x00\x1b\x03", 10));
}

TEST_F(SectorBlockTest, EscTwoReplyAfterAWrite) {
    rig.bbc.faults.writeError = true;
    serial.Send_Cmd(serial::WriteCommand(0, 0, 1));
    std::string reply;
    ASSERT_TRUE(serial.Get_Response(reply, 65535));
    int crc = 0;
    serial.Send_Sectors(Bytes(256, 1), crc, 1);
    ASSERT_TRUE(serial.Get_Response(reply, 65535));
    EXPECT_TRUE(serial::IsEsc2Reply(reply));
}

TEST_F(SectorBlockTest, CheckCommandGivesTheCrcOfTheRawSectors) {
    serial.Send_Cmd(serial::CheckCommand(0, 5, 3));
    std::string reply;
    ASSERT_TRUE(serial.Get_Response(reply, 65535));
    EXPECT_EQ(serial::LeadingNumber(reply), serial::LinkCrc(DiscBytes(5, 3)));
}

TEST_F(SectorBlockTest, AbortSequenceReachesTheBbc) {
    Module1::TXAbort = false;
    serial.Send_Cmd(serial::kAbortSequence);
    EXPECT_TRUE(serial.Swallow_Rubbish());
    EXPECT_EQ(rig.bbc.commands, std::vector<std::string>{"ESC2"});
}

}  // namespace

namespace {

TEST(SerialLinkAbort, ClosingTheProgramEndsAWaitAtOnce) {
    LinkRig rig;
    rig.Connected();
    auto hold = ops::TryAcquire("Reconnect");
    ASSERT_TRUE(hold);
    rig.pump.onEvents = [&] {
        if (rig.clock.now == 100) ops::RequestAbort();
    };
    std::string reply;
    EXPECT_FALSE(rig.serial.Get_Response(reply, 65535));
    EXPECT_EQ(rig.clock.now, 100);
    EXPECT_TRUE(Module1::TXAbort);
    rig.serial.Send_Cmd("B\r");
    EXPECT_EQ(rig.port.Written(), "") << "nothing more is written";
}

}  // namespace

namespace {

TEST(SerialLinkAbort, AbortPressedDuringAWaitEndsItAtOnce) {
    LinkRig rig;
    rig.Connected();
    rig.bbc.faults.silent = true;
    Module1::TXAbort = false;
    rig.pump.onEvents = [&] {
        if (rig.clock.now == 2500) Module1::TXAbort = true;  // the progress window's Abort
    };
    std::string reply;
    EXPECT_FALSE(rig.serial.Get_Response(reply, 65535));
    EXPECT_EQ(rig.clock.now, 2500);
    EXPECT_TRUE(reply.empty());
    // A wait begun after the abort, such as the drain that follows it, runs
    // its course: 2 s of silence.
    rig.pump.onEvents = nullptr;
    const std::int64_t before = rig.clock.now;
    rig.serial.Swallow_Rubbish();
    EXPECT_EQ(rig.clock.now - before, 2000);
}

TEST(SerialLinkAbort, AStopEndsTheConnectsPacingAndSettlingAtOnce) {
    LinkRig rig;
    rig.bbc.faults.silent = true;
    auto hold = ops::TryAcquire("Reconnect");
    ASSERT_TRUE(hold);
    serial::BbcWait wait("/dev/ttyS9");
    // Escape while the speed command is paced out at 1200 baud: no more of it
    // is written, and neither the 500 ms settling nor the reply is waited for.
    rig.pump.onEvents = [&] {
        if (rig.clock.now == 30) ops::RequestAbort();
    };
    EXPECT_EQ(rig.serial.ConnectBeeb(), "");
    EXPECT_LE(rig.clock.now, 31);
    EXPECT_EQ(rig.port.Written(), " S1");
}

}  // namespace
