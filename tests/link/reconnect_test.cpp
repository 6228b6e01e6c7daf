// A Reconnect against the simulated BBC, in virtual time, wherever an
// earlier exchange left the BBC.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "disc/module1.h"
#include "link/link_protocol.h"
#include "link/link_rig.h"

namespace {

// A Reconnect finds the BBC wherever an earlier exchange left it: it answers
// the ready marker (after the rest of what it was doing), and then "B".
struct LeftCase {
    const char* name;
    void (*leave)(LinkRig&);
};

class ReconnectFrom : public ::testing::TestWithParam<LeftCase> {};

TEST_P(ReconnectFrom, TheBbcAnswersTheMarkerThenTheBufferSize) {
    LinkRig rig;
    rig.Connected();
    GetParam().leave(rig);
    // What the Reconnect command does: close, connect.
    rig.serial.ClosePort();
    const std::int64_t start = rig.clock.now;
    EXPECT_TRUE(serial::IsReadyReply(rig.serial.ConnectBeeb()));
    EXPECT_LE(rig.clock.now - start, 60000);
    rig.serial.Send_Cmd(serial::BufferSizeCommand());
    std::string reply;
    ASSERT_TRUE(rig.serial.Get_Response(reply, serial::kMaxReply));
    EXPECT_EQ(reply, "4096\r");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReconnectFrom,
    ::testing::Values(
        // waiting inside a write block, half of it come
        LeftCase{"mid_write_block",
                 [](LinkRig& r) {
                     r.serial.Send_Cmd(serial::WriteCommand(0, 8, 4));
                     std::string reply;
                     (void)r.serial.Get_Response(reply, serial::kMaxReply);
                     for (int i = 0; i < 300; ++i) r.serial.Send_Char(std::string(1, static_cast<char>(i & 0x7F)));
                 }},
        // still sending a read's block, slowly: the rest comes after the connect
        LeftCase{"mid_read_answer",
                 [](LinkRig& r) {
                     r.bbc.speed = r.bbc.agreedSpeed = 1200;
                     r.port.baud = 1200;
                     r.serial.Send_Cmd(serial::ReadCommand(0, 0, 16));
                     r.pump.ProcessEventsFor(200);
                 }},
        // a late answer and noise on their way
        LeftCase{"late_answer_and_noise",
                 [](LinkRig& r) {
                     r.bbc.Stale("1234\r", r.clock.now + 700);
                     r.bbc.faults.noiseBytes = 40;
                 }},
        // at 1200 baud, the speed an earlier connect left it at
        LeftCase{"left_at_1200",
                 [](LinkRig& r) {
                     r.bbc.speed = r.bbc.agreedSpeed = 1200;
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// A BBC left in a * command that waits for an empty drive (its Escape lost
// on the line) takes nothing but Escape; a speed command it hears cleanly -
// left at 1200, the speed every connect starts at - is passed over. Closing
// the port ends nothing on the BBC, so the next connect reaches it the first
// time, whatever speed it was left at and whichever is chosen now (a
// Reconnect, or a speed item and then the next command), and however the
// port came to be closed: by the user with the command's answer given up on,
// or by the link itself on a line that babbled on after it.
class ReconnectFromAStarCommand : public ::testing::TestWithParam<std::tuple<int, int, bool>> {};

TEST_P(ReconnectFromAStarCommand, EscapesItAndAgreesTheChosenSpeed) {
    const auto [leftAt, chosen, babbled] = GetParam();
    LinkRig rig;
    for (int b : {19200, 9600, 4800, 2400, 1200}) rig.host.options["SerialPort" + std::to_string(b)] = b == chosen;
    rig.Connected(leftAt);
    rig.bbc.emptyDrives = "1";
    std::string reply;
    rig.serial.Send_Cmd(serial::BufferSizeCommand());
    ASSERT_TRUE(rig.serial.Get_Response(reply, serial::kMaxReply));
    rig.serial.Send_Cmd("*");
    rig.serial.Send_Cmd(serial::StarCommand("CAT :1"));
    ASSERT_FALSE(rig.serial.Get_Response(reply, serial::kConsolePiece));
    if (babbled) {
        // A byte every 150 ms: the drain gives the line up and closes the port.
        rig.bbc.faults.flood = true;
        rig.bbc.faults.floodGapMs = 150;
        ASSERT_FALSE(rig.serial.Swallow_Rubbish());
        ASSERT_FALSE(Module1::gSerialPortOpen);
        rig.bbc.faults.flood = false;
        rig.pump.ProcessEventsFor(1000);
    } else {
        ASSERT_TRUE(rig.serial.Swallow_Rubbish());
        ASSERT_TRUE(rig.serial.StuckInStarCommand());
        rig.serial.ClosePort();
    }
    EXPECT_TRUE(serial::IsReadyReply(rig.serial.ConnectBeeb())) << rig.bbc.Describe();
    EXPECT_EQ(rig.bbc.agreedSpeed, chosen);
    rig.serial.Send_Cmd(serial::BufferSizeCommand());
    ASSERT_TRUE(rig.serial.Get_Response(reply, serial::kMaxReply));
    EXPECT_EQ(reply, "4096\r");
    // Escaped once; no command was lost to it.
    EXPECT_EQ(std::count(rig.bbc.commands.begin(), rig.bbc.commands.end(), std::string("ESCAPE")), 1);
}

INSTANTIATE_TEST_SUITE_P(Speeds, ReconnectFromAStarCommand,
                         ::testing::Combine(::testing::Values(19200, 9600, 1200), ::testing::Values(19200, 1200),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return "left_at_" + std::to_string(std::get<0>(info.param)) + "_chosen_" +
                                    std::to_string(std::get<1>(info.param)) +
                                    (std::get<2>(info.param) ? "_after_a_babble" : "");
                         });

}  // namespace

// A Reconnect at another speed while the BBC is still sending a long answer
// at the speed it was agreed at before (a 32-sector block of the worst
// pattern, which the PC gave up on after its first byte). The PC reads those
// bytes at the new speed as garbage, at worst a zero byte in every frame
// time of its own. The BBC takes the speed command only once the answer has
// gone, so the connect's drain lets the whole of it go by at the old speed
// (its bytes counted at the speed they are read at) and the first Reconnect
// reaches the BBC at the chosen speed.
struct MidAnswerCase {
    int old;
    int chosen;
    std::int64_t oldLimitMs;  // the drain's time at the old speed (14,344 bytes + 2 s, or 30 s)
};

class ReconnectAtAnotherSpeed : public ::testing::TestWithParam<MidAnswerCase> {};

TEST_P(ReconnectAtAnotherSpeed, WhileTheBbcStillSendsAtTheOldOneWorksFirstTime) {
    const MidAnswerCase c = GetParam();
    LinkRig rig;
    auto choose = [&](int speed) {
        for (int b : {19200, 9600, 4800, 2400, 1200}) rig.host.options["SerialPort" + std::to_string(b)] = b == speed;
    };
    choose(c.old);
    rig.Connected(c.old);
    rig.port.garbleSlowBytes = true;
    rig.bbc.bufferSize = 8192;
    for (std::size_t i = 0; i < 8192; ++i) rig.bbc.disc[i] = (i % 4 == 3) ? 0x41 : 27;
    rig.serial.Send_Cmd(serial::ReadCommand(0, 0, 32));
    ASSERT_NE(rig.serial.get_char(20000), -1);
    // The user picks another speed (which closes the port) and reconnects.
    choose(c.chosen);
    rig.serial.ClosePort();
    const std::int64_t start = rig.clock.now;
    EXPECT_TRUE(serial::IsReadyReply(rig.serial.ConnectBeeb())) << rig.bbc.Describe();
    EXPECT_EQ(rig.bbc.agreedSpeed, c.chosen);
    EXPECT_TRUE(Module1::gSerialPortOpen);
    // The speed command at 1200 and its settling, one drain at the old
    // speed, the speed command again and its answer.
    EXPECT_LE(rig.clock.now - start, 1000 + c.oldLimitMs + 1000 + 500);
    rig.serial.Send_Cmd(serial::BufferSizeCommand());
    std::string reply;
    ASSERT_TRUE(rig.serial.Get_Response(reply, serial::kMaxReply));
    EXPECT_TRUE(reply == "8192\r") << reply.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Speeds, ReconnectAtAnotherSpeed,
                         ::testing::Values(MidAnswerCase{1200, 19200, 121534}, MidAnswerCase{1200, 9600, 121534},
                                           MidAnswerCase{2400, 19200, 61767}, MidAnswerCase{4800, 19200, 31884},
                                           MidAnswerCase{19200, 1200, 30000}),
                         [](const auto& info) {
                             return "from_" + std::to_string(info.param.old) + "_to_" + std::to_string(info.param.chosen);
                         });
