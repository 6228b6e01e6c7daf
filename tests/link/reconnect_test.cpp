// A Reconnect against the simulated BBC, in virtual time, wherever an
// earlier exchange left the BBC.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
