// The link's menu commands and port set-up, with a fake port list and windows.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "app/application.h"
#include "app/main_menu.h"
#include "app/options.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "link/link_commands.h"
#include "link/link_rig.h"
#include "support/temp_dir.h"

namespace {

// Counts the windows asked for and answers the file question with whatever the test has put in
// answer. An empty answer stands for a dismissed dialog.
class FakeWindows final : public serial::LinkWindows {
public:
    void ShowPortDialog() override { ++portDialogs; }
    void OpenTraceWindow() override { ++traceWindows; }
    std::optional<std::string> AskTraceFile(const std::string& proposed) override {
        proposals.push_back(proposed);
        return answer;
    }
    int portDialogs = 0, traceWindows = 0;
    std::vector<std::string> proposals;
    std::optional<std::string> answer;
};

class LinkCommandsTest : public ::testing::Test {
protected:
    LinkCommandsTest() {
        app::InstallAsHostOptions(menu);
        app::SelectSpeed(menu, "SerialPort19200");
        commands.Register(menu);
    }
    // The handlers are taken out of the menu while the commands they call still exist; the members
    // are destroyed only after this body.
    ~LinkCommandsTest() override { commands.Unregister(menu); }

    // Lists the marked items in a fixed order. Comparing the result with a single name therefore
    // checks both that this item is marked and that no other is.
    std::vector<std::string> CheckedSpeeds() {
        std::vector<std::string> checked;
        for (const char* item : {"SerialPort19200", "SerialPort9600", "SerialPort4800", "SerialPort2400", "SerialPort1200"})
            if (menu.IsChecked(item)) checked.push_back(item);
        return checked;
    }

    LinkRig rig;
    app::MainMenu menu;
    std::vector<serial::PortInfo> ports{{"ttyS0", "/dev/ttyS0"}, {"ttyUSB0", "/dev/ttyUSB0"}, {"ttyUSB1", "/dev/ttyUSB1"}};
    FakeWindows windows;
    // The list is read through the lambda at every call, so a test can clear or change ports after
    // the commands were built. The commands refer to the rig and the windows, which is why they
    // are declared last.
    serial::LinkCommands commands{rig.serial, [this] { return ports; }, windows};
};

TEST_F(LinkCommandsTest, StartUpPutsTheFirstPortOnTheLinkWithoutOpeningIt) {
    // Starts from another index, so that the 0 expected below must have been set by the call.
    Module1::gSerialPort = 2;
    commands.SetUpSerialPort();
    EXPECT_EQ(Module1::gSerialPort, 0);
    EXPECT_EQ(rig.port.location, "/dev/ttyS0");
    EXPECT_EQ(rig.port.baud, 19200);
    EXPECT_EQ(rig.port.ops, (std::vector<std::string>{"port /dev/ttyS0", "baud 19200", "8N1"}));
    EXPECT_FALSE(rig.port.open);
    EXPECT_FALSE(Module1::gSerialPortOpen);
}

TEST_F(LinkCommandsTest, StartUpWithoutPortsSetsNothing) {
    ports.clear();
    commands.SetUpSerialPort();
    // LinkRig clears the record of its own set-up, so any entry here would come from the command.
    EXPECT_TRUE(rig.port.ops.empty());
    EXPECT_EQ(Module1::gSerialPort, 0);
}

TEST_F(LinkCommandsTest, SpeedItemsMoveTheMarkAndCloseAnOpenPort) {
    struct Case {
        const char* item;
        bool portOpen;
        int closes;
    };
    // The cases run on one fixture, one after the other. The second chooses the speed that the
    // first has already marked, which shows that choosing the marked item again still closes an
    // open port.
    for (const Case& c : {Case{"SerialPort9600", false, 0}, Case{"SerialPort9600", true, 1}, Case{"SerialPort1200", true, 1},
                          Case{"SerialPort19200", false, 0}}) {
        if (c.portOpen) rig.Connected();
        // Connected sets the port's state directly and records nothing; the clearing drops the
        // calls of the earlier cases so that the closes are counted for this one alone.
        rig.port.ops.clear();
        // The optional must hold a value, and that value must be false; an empty one, as when an
        // item is not offered, would not be equal.
        EXPECT_EQ(menu.Choose(c.item), std::optional<bool>(false));
        EXPECT_EQ(CheckedSpeeds(), std::vector<std::string>{c.item});
        EXPECT_FALSE(Module1::gSerialPortOpen);
        EXPECT_EQ(std::count(rig.port.ops.begin(), rig.port.ops.end(), "close"), c.closes) << c.item;
        EXPECT_TRUE(rig.port.Written().empty()) << "nothing is sent";
    }
}

TEST_F(LinkCommandsTest, ReconnectConnectsAndReportsAFailedHandshake) {
    menu.Choose("SerialPortReconnect");
    EXPECT_TRUE(rig.host.messages.empty());
    EXPECT_EQ(rig.port.Written(), " S19200\r");
    EXPECT_TRUE(Module1::gSerialPortOpen);

    // With this ending the BBC's reply no longer passes for a ready reply, although the BBC still
    // answers.
    rig.bbc.readyForm = "\r\n";
    menu.Choose("SerialPortReconnect");
    // The message names the port the link is on, LinkRig's own /dev/ttyS9, which is not in the
    // fixture's list.
    EXPECT_EQ(rig.host.messages, std::vector<std::string>{"Beeb Not Responding : /dev/ttyS9"});
    EXPECT_EQ(rig.host.messageTitles, std::vector<std::string>{"Sectrove"});
    EXPECT_TRUE(Module1::gSerialPortOpen) << "a failed handshake leaves the port open";
}

// A Reconnect while the BBC is busy in a sector call (a read held while its
// disc is out) waits for it: the BBC answers the read once the disc is back,
// then takes the speed command; the reply is drained and the speed command
// said again, and the BBC is reached.
TEST_F(LinkCommandsTest, ReconnectWaitsForABbcBusyInASectorCall) {
    rig.Connected();
    std::string reply;
    rig.serial.Send_Cmd(serial::BufferSizeCommand());
    ASSERT_TRUE(rig.serial.Get_Response(reply, serial::kMaxReply));
    rig.bbc.discIn = false;
    std::vector<std::uint8_t> sectors(4 * 256);
    // With the disc out the read gets no data and times out. The link then remembers that the
    // answer is still to come, and this debt is what Reconnect has to deal with.
    EXPECT_EQ(rig.serial.ReceiveSectors(sectors, 0, 16, 4), serial::kBlockTimeout);
    ASSERT_TRUE(rig.serial.AnswerOwed());
    // Counted from after the time-out, so Reconnect has to go on waiting for 45 seconds of the
    // virtual clock, which take no real time.
    const std::int64_t back = rig.clock.now + 45000;
    rig.pump.onEvents = [&] {
        // The check of discIn makes this happen once, at the first pump at or after the chosen
        // time.
        if (!rig.bbc.discIn && rig.clock.now >= back) rig.bbc.InsertDisc(rig.clock.now);
    };
    menu.Choose("SerialPortReconnect");
    // The text after the expectation is evaluated only when it fails, that is when there is a
    // first message to show.
    EXPECT_TRUE(rig.host.messages.empty()) << rig.host.messages.front();
    EXPECT_TRUE(rig.bbc.discIn);
    rig.serial.Send_Cmd(serial::BufferSizeCommand());
    ASSERT_TRUE(rig.serial.Get_Response(reply, serial::kMaxReply));
    // An ordinary question gets its own answer, so nothing of the held read is left in the line.
    EXPECT_EQ(reply, "4096\r");
}

TEST_F(LinkCommandsTest, ReconnectShowsItsWaitAndClearsALeftOverAbort) {
    // A Cancel in a program-typing window before Go leaves TXAbort set.
    Module1::TXAbort = true;
    rig.host.status = "resting";
    std::vector<std::string> seen;
    rig.pump.onEvents = [&] {
        // Looks once, at the first pump from 300 ms on, while Reconnect is still waiting; by the
        // time Choose returns the cursor and the status have changed again. A wait that never got
        // this far would leave seen empty and fail below.
        if (rig.clock.now >= 300 && seen.empty()) seen = {rig.host.waitCursor ? "wait" : "arrow", rig.host.status};
    };
    menu.Choose("SerialPortReconnect");
    EXPECT_EQ(seen, (std::vector<std::string>{"wait", "Waiting for the BBC on /dev/ttyS9 - Escape stops"}));
    EXPECT_EQ(rig.port.Written(), " S19200\r") << "the speed command went out";
    EXPECT_TRUE(rig.host.messages.empty());
    EXPECT_FALSE(rig.host.waitCursor);
    // Only the waiting text has to be gone; what the status shows instead is left open.
    EXPECT_NE(rig.host.status, "Waiting for the BBC on /dev/ttyS9 - Escape stops");
}

TEST_F(LinkCommandsTest, ReconnectStoppedByTheProgramClosingReportsNothing) {
    rig.bbc.faults.silent = true;
    rig.pump.onEvents = [&] {
        // The abort is asked for only if the clock lands on exactly 700, which depends on the
        // steps in which the link pumps.
        if (rig.clock.now == 700) ops::RequestAbort();
    };
    menu.Choose("SerialPortReconnect");
    EXPECT_TRUE(rig.host.messages.empty());
    EXPECT_LT(rig.clock.now, 1000) << "the wait ended at once";
    EXPECT_FALSE(ops::Busy());
}

TEST_F(LinkCommandsTest, LinkCommandsWaitForARunningOperation) {
    // Holding the gate here plays the part of a disc transfer that is under way.
    auto hold = ops::TryAcquire("Receive Disc");
    ASSERT_TRUE(hold);
    rig.Connected();
    menu.Choose("SerialPortReconnect");
    menu.Choose("SerialPort9600");
    menu.Choose("SerialPortSerialPort");
    EXPECT_TRUE(rig.port.Written().empty());
    EXPECT_TRUE(Module1::gSerialPortOpen);
    EXPECT_EQ(CheckedSpeeds(), std::vector<std::string>{"SerialPort19200"});
    EXPECT_EQ(windows.portDialogs, 0);
    // The same item works as soon as the gate is free, so the gate was all that held it back.
    hold->Release();
    menu.Choose("SerialPortSerialPort");
    EXPECT_EQ(windows.portDialogs, 1);
}

TEST_F(LinkCommandsTest, PortDialogNeedsAPort) {
    ports.clear();
    menu.Choose("SerialPortSerialPort");
    EXPECT_EQ(rig.host.messages, std::vector<std::string>{"No Serial Ports Found On System"});
    EXPECT_EQ(rig.host.messageTitles, std::vector<std::string>{""});
    EXPECT_EQ(windows.portDialogs, 0);
}

TEST_F(LinkCommandsTest, ChosenPortBecomesCurrentAtFullSpeed) {
    rig.port.baud = 1200;
    commands.SelectPort(2);
    EXPECT_EQ(Module1::gSerialPort, 2);
    EXPECT_EQ(rig.port.location, "/dev/ttyUSB1");
    EXPECT_EQ(rig.port.baud, 19200);
    EXPECT_EQ(serial::PreselectedPort(3), 2);
    // The remembered index 2 is past the end of a list of two, whose last index is 1.
    EXPECT_EQ(serial::PreselectedPort(2), 0) << "a port that has gone selects the first row";
    rig.port.ops.clear();
    // An index outside the list changes neither the port nor the remembered choice.
    commands.SelectPort(7);
    EXPECT_TRUE(rig.port.ops.empty());
    EXPECT_EQ(Module1::gSerialPort, 2);
}

// Choosing a port in the dialog (the same one too) while the link is open
// closes the link, wherever the BBC is: the next command connects afresh
// rather than writing to a closed port, and a BBC left in a * command at
// 1200 baud (its Escape lost) is escaped at the speed it was left at, not at
// the full speed a chosen port starts at - by that connect or by a Reconnect.
class PortChosenWhileConnected : public LinkCommandsTest,
                                 public ::testing::WithParamInterface<std::tuple<int, bool, bool>> {};

TEST_P(PortChosenWhileConnected, TheNextCommandConnectsAfresh) {
    // The speed agreed with the BBC, whether it is left inside a * command, and whether a
    // Reconnect comes before the next command.
    const auto [speed, inStarCommand, reconnect] = GetParam();
    app::SelectSpeed(menu, "SerialPort" + std::to_string(speed));
    rig.Connected(speed);
    std::string reply;
    if (inStarCommand) {
        // Drive 1 is empty, so the catalogue command below brings no reply and the BBC stays in
        // it.
        rig.bbc.emptyDrives = "1";
        rig.serial.Send_Cmd(serial::BufferSizeCommand());
        ASSERT_TRUE(rig.serial.Get_Response(reply, serial::kMaxReply));
        rig.serial.Send_Cmd(serial::StarCommand("CAT :1"));
        ASSERT_FALSE(rig.serial.Get_Response(reply, serial::kConsolePiece));
        ASSERT_TRUE(rig.serial.Swallow_Rubbish());
    }
    commands.SelectPort(0);
    EXPECT_EQ(rig.port.location, "/dev/ttyS0");
    if (reconnect) {
        menu.Choose("SerialPortReconnect");
        EXPECT_TRUE(rig.host.messages.empty()) << rig.bbc.Describe();
    } else if (!Module1::gSerialPortOpen) {
        // What every other link command does first.
        EXPECT_TRUE(serial::IsReadyReply(rig.serial.ConnectBeeb())) << rig.bbc.Describe();
    }
    rig.serial.Send_Cmd(serial::BufferSizeCommand());
    ASSERT_TRUE(rig.serial.Get_Response(reply, serial::kMaxReply)) << rig.bbc.Describe();
    EXPECT_EQ(reply, "4096\r");
    // The speed marked in the menu is the agreed one again, although choosing a port sets that
    // port to 19200.
    EXPECT_EQ(rig.bbc.agreedSpeed, speed);
}

// Two speeds and two yes-or-no choices give eight tests, with names such as
// 1200_in_a_star_command_then_reconnect. Test names must differ and may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Speeds, PortChosenWhileConnected,
                         ::testing::Combine(::testing::Values(19200, 1200), ::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_in_a_star_command" : "_at_its_loop") +
                                    (std::get<2>(info.param) ? "_then_reconnect" : "_then_a_command");
                         });

TEST_F(LinkCommandsTest, TraceItems) {
    app::App application(menu);  // enables the trace items from the trace state
    // Brings the items up to date with the trace state; this is needed again after each change
    // before an item is chosen.
    menu.Update();
    menu.Choose("TraceWindow");
    EXPECT_TRUE(Module1::gTraceWindow);
    EXPECT_EQ(windows.traceWindows, 1);
    menu.Update();
    // This tests whether the optional holds a value at all, so it means that the item was not
    // offered.
    EXPECT_FALSE(menu.Choose("TraceWindow")) << "one trace window at a time";

    TempDir dir;
    windows.answer = (dir / "t.log").string();
    menu.Choose("TraceToFile");
    EXPECT_EQ(windows.proposals, std::vector<std::string>{"trace.log"});
    EXPECT_TRUE(Module1::gTraceFileOpen);
    menu.Update();
    EXPECT_FALSE(menu.Choose("TraceToFile")) << "offered only while no trace file is open";
    // Closing the trace window ends the trace file too: the item is offered again below without
    // any other step.
    serial::TraceWindowClosed();
    menu.Update();
    // The dialog is now dismissed: the question is asked a second time, but no file is opened.
    windows.answer.reset();
    menu.Choose("TraceToFile");
    EXPECT_EQ(windows.proposals.size(), 2u);
    EXPECT_FALSE(Module1::gTraceFileOpen);
}

}  // namespace
