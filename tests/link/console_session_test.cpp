// The * command console's exchange, against the simulated BBC in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "link/console_session.h"
#include "link/link_rig.h"

namespace {

const std::string kReady = "-----BBC-----PC-----";
const std::string kError = "-----BBCerror1-----PC-----";

class FakeConsole final : public serial::ConsoleWindow {
public:
    void AppendOutput(std::string_view bytes) override {
        pieces.emplace_back(bytes);
        transcript += bytes;
    }
    void CommandDone() override { ++done; }
    std::vector<std::string> pieces;
    std::string transcript;
    int done = 0;
};

class ConsoleTest : public ::testing::Test {
protected:
    // The peer answers nothing of its own; the test queues what the BBC says.
    void Scripted() {
        rig.Connected();
        rig.bbc.faults.silent = true;
    }
    // Queues bytes from the BBC once the peer has heard `after` (or at once).
    void SayWhen(const std::string& after, std::string bytes) {
        script.push_back({after, std::move(bytes), false});
        rig.pump.onEvents = [this] { RunScript(); };
        RunScript();
    }
    void RunScript() {
        for (Step& s : script) {
            if (s.said) continue;
            bool heard = s.after.empty();
            for (const std::string& c : rig.bbc.commands) heard = heard || c == s.after;
            if (!heard) continue;
            s.said = true;
            rig.bbc.Stale(s.bytes, rig.clock.now);
        }
    }

    struct Step {
        std::string after;
        std::string bytes;
        bool said;
    };
    LinkRig rig;
    FakeConsole console;
    serial::ConsoleSession session{console};
    std::vector<Step> script;
};

TEST_F(ConsoleTest, OnAnOpenPortSendsStarThenTheLineAndAppendsTheOutput) {
    rig.Connected();
    EXPECT_TRUE(session.SendCommand("CAT"));
    EXPECT_EQ(rig.port.Written(), "**CAT\r");
    ASSERT_EQ(rig.port.writes.size(), 2u);  // "*" on its own, then the line
    EXPECT_EQ(rig.port.writes[0].bytes, "*");
    EXPECT_EQ(console.transcript, "Output of *CAT\n\r\n");
    EXPECT_EQ(console.done, 1);
    EXPECT_TRUE(rig.host.messages.empty());
    EXPECT_FALSE(ops::Busy());
}

TEST_F(ConsoleTest, AClosedPortIsConnectedFirstAtTheCheckedSpeed) {
    Module1::gSerialPortOpen = false;
    rig.port.open = false;
    EXPECT_TRUE(session.SendCommand("HELP"));
    EXPECT_EQ(rig.bbc.commands, (std::vector<std::string>{"S19200", "**HELP"}));
    EXPECT_EQ(rig.port.Written(), " S19200\r**HELP\r");
    EXPECT_EQ(console.transcript, "Output of *HELP\n\r\n");
    EXPECT_TRUE(Module1::gSerialPortOpen);
}

TEST_F(ConsoleTest, NoAnswerToTheConnectIsBeebNotRespondingAndNothingIsSent) {
    Module1::gSerialPortOpen = false;
    rig.port.open = false;
    rig.bbc.faults.silent = true;
    EXPECT_FALSE(session.SendCommand("CAT"));
    EXPECT_EQ(rig.host.messages, (std::vector<std::string>{"Beeb Not Responding : /dev/ttyS9"}));
    EXPECT_EQ(rig.host.messageTitles, (std::vector<std::string>{"Sectrove"}));
    EXPECT_EQ(rig.port.Written(), " S19200\r");
    EXPECT_EQ(console.done, 0);
}

TEST_F(ConsoleTest, TheConnectTakesTheMarkerWithoutItsFirstHyphen) {
    Module1::gSerialPortOpen = false;
    rig.port.open = false;
    rig.bbc.faults.silent = true;
    // The first hyphen lost at the speed change.
    SayWhen("", kReady.substr(1) + "\n\r");
    SayWhen("**X", "fine\r" + kReady);
    EXPECT_TRUE(session.SendCommand("X"));
    EXPECT_TRUE(rig.host.messages.empty());
    EXPECT_EQ(console.transcript, "fine\r\n");
}

TEST_F(ConsoleTest, AnEmptyLineSendsStarThenStarAndCr) {
    rig.Connected();
    EXPECT_TRUE(session.SendCommand(""));
    EXPECT_EQ(rig.port.Written(), "**\r");
    EXPECT_EQ(console.done, 1);
}

// The BBC program takes 200 characters after its command letter, the
// console's own "*" among them: a longer line is refused here, whole.
TEST_F(ConsoleTest, ALineLongerThanTheBbcTakesIsRefusedAndNothingIsSent) {
    struct Case {
        std::size_t length;
        bool sent;
    };
    for (const Case c : {Case{1, true}, Case{199, true}, Case{200, false}, Case{201, false}, Case{5000, false}}) {
        LinkRig local;
        local.Connected();
        FakeConsole out;
        serial::ConsoleSession s{out};
        // Letters, and a "Q" at character 201 as a command would begin there.
        std::string line(c.length, 'X');
        if (line.size() > 200) line[200] = 'Q';
        EXPECT_TRUE(s.SendCommand(line)) << c.length;
        if (c.sent) {
            EXPECT_EQ(local.port.Written(), "**" + line + "\r") << c.length;
            EXPECT_TRUE(local.host.messages.empty()) << c.length;
            EXPECT_EQ(local.bbc.commands.back(), "**" + line) << c.length;
        } else {
            EXPECT_EQ(local.port.Written(), "") << c.length;
            EXPECT_TRUE(local.bbc.commands.empty()) << c.length;
            ASSERT_EQ(local.host.messages.size(), 1u) << c.length;
            EXPECT_EQ(local.host.messages[0], "* Command too long : " + std::to_string(c.length) + " characters, the BBC takes 199");
            EXPECT_EQ(local.host.messageTitles[0], "* Command Error");
            EXPECT_EQ(out.done, 0);
        }
        EXPECT_FALSE(ops::Busy());
    }
}

// A line end inside the line (text pasted from several lines) would end the
// command there and start another, an Escape would press Escape: a line
// holding a control character is refused whole.
TEST_F(ConsoleTest, ALineHoldingAControlCharacterIsRefusedAndNothingIsSent) {
    struct Case {
        std::string line;
        std::size_t at;  // the first control character, counted from 1
    };
    for (const Case& c : {Case{"CAT\rQ", 4}, Case{"CAT\nQ\r", 4}, Case{std::string("X\x1b\x02", 3), 2},
                          Case{std::string("\0Q", 2), 1}, Case{"DIR\t$", 4}}) {
        LinkRig local;
        local.Connected();
        FakeConsole out;
        serial::ConsoleSession s{out};
        EXPECT_TRUE(s.SendCommand(c.line));
        EXPECT_EQ(local.port.Written(), "") << c.at;
        EXPECT_TRUE(local.bbc.commands.empty()) << c.at;
        ASSERT_EQ(local.host.messages.size(), 1u) << c.at;
        EXPECT_EQ(local.host.messages[0], "* Command holds a control character at character " + std::to_string(c.at) +
                                              ": the BBC takes one line of text");
        EXPECT_EQ(local.host.messageTitles[0], "* Command Error");
        EXPECT_EQ(out.done, 0);
        EXPECT_FALSE(ops::Busy());
    }
}

TEST_F(ConsoleTest, AnErrorEchoesTheMarkerAndShowsTheBbcTextAsIs) {
    rig.Connected();
    EXPECT_TRUE(session.SendCommand("ERRANT"));
    EXPECT_EQ(rig.port.Written(), "**ERRANT\r" + kError);
    EXPECT_EQ(rig.host.messages, (std::vector<std::string>{"Bad command"}));
    EXPECT_EQ(rig.host.messageTitles, (std::vector<std::string>{"* Command Error"}));
    EXPECT_TRUE(console.transcript.empty());
    EXPECT_EQ(console.done, 0);  // the command line keeps its text
}

TEST_F(ConsoleTest, ErrorFormsWithAndWithoutTheFirstHyphen) {
    for (const std::string& form : {kError + "\r", kError.substr(1) + "\n\r", kError.substr(1) + "\r"}) {
        LinkRig local;
        local.Connected();
        local.bbc.faults.silent = true;
        local.bbc.Stale(form, 0);
        local.pump.onEvents = [&] {
            if (!local.bbc.commands.empty() && local.bbc.commands.back() == "ERROR-ECHO") {
                local.bbc.Stale("Not found\r", local.clock.now);
                local.bbc.commands.push_back("said");
            }
        };
        FakeConsole window;
        serial::ConsoleSession s(window);
        EXPECT_TRUE(s.SendCommand("X"));
        EXPECT_EQ(local.host.messages, (std::vector<std::string>{"Not found\r"})) << form;
        EXPECT_TRUE(window.transcript.empty());
    }
}

TEST_F(ConsoleTest, TheErrorTextIsLatinOneShownAsUtf8) {
    Scripted();
    SayWhen("", kError + "\r");
    SayWhen("ERROR-ECHO", "Costs \xA3" "5 <b>bold</b>");
    EXPECT_TRUE(session.SendCommand("X"));
    EXPECT_EQ(rig.host.messages, (std::vector<std::string>{"Costs \xC2\xA3" "5 <b>bold</b>"}));
}

TEST_F(ConsoleTest, NoErrorTextIsProblemSending) {
    Scripted();
    SayWhen("", kError + "\n\r");
    EXPECT_TRUE(session.SendCommand("X"));
    EXPECT_EQ(rig.host.messages, (std::vector<std::string>{"Problem sending * Command"}));
    EXPECT_EQ(rig.host.messageTitles, (std::vector<std::string>{"* Command Error"}));
}

TEST_F(ConsoleTest, NoReplyWithinTenSecondsIsBeebNotRespondingAsForTheConnect) {
    Scripted();
    const std::int64_t start = rig.clock.now;
    EXPECT_TRUE(session.SendCommand("X"));
    EXPECT_EQ(rig.host.messages, (std::vector<std::string>{"Beeb Not Responding : /dev/ttyS9"}));
    EXPECT_EQ(rig.host.messageTitles, (std::vector<std::string>{"Sectrove"}));
    EXPECT_GE(rig.clock.now - start, 10000);
    EXPECT_EQ(console.done, 0);
}

TEST_F(ConsoleTest, ACommandStuckOnAnEmptyDriveIsEscapedBeforeBeebNotResponding) {
    rig.Connected();
    rig.bbc.emptyDrives = "1";
    const std::int64_t start = rig.clock.now;
    EXPECT_TRUE(session.SendCommand("CAT :1"));
    EXPECT_EQ(rig.bbc.commands, (std::vector<std::string>{"**CAT :1", "ESCAPE", "ERROR-ECHO"}));
    EXPECT_EQ(rig.host.messages, (std::vector<std::string>{"Beeb Not Responding : /dev/ttyS9"}));
    EXPECT_EQ(console.transcript, "Escape\r\n");
    EXPECT_GE(rig.clock.now - start, 10000);
    // The BBC is back at its command loop: the next command is answered at once.
    console.transcript.clear();
    const std::int64_t before = rig.clock.now;
    EXPECT_TRUE(session.SendCommand("HELP"));
    EXPECT_EQ(console.transcript, "Output of *HELP\n\r\n");
    EXPECT_EQ(rig.host.messages.size(), 1u);
    EXPECT_LT(rig.clock.now - before, 1000);
}

// A console on the simulated BBC, each row its own.
struct ConsoleOnTheLine {
    // The speed the user picks for the port.
    void Choose(int speed) {
        for (int b : {19200, 9600, 4800, 2400, 1200}) rig.host.options["SerialPort" + std::to_string(b)] = b == speed;
    }
    // Leaves the BBC in a * command stuck on an empty drive at `speed`, the
    // Escape that should end it lost on the line, so the command says "Beeb
    // Not Responding". `whileStuck` runs at every pump of that command.
    void LeaveInEmptyDriveCommand(int speed, std::function<void()> whileStuck = nullptr) {
        Choose(speed);
        rig.Connected(speed);
        ASSERT_TRUE(session.SendCommand("CAT"));  // the BBC has spoken on this port
        rig.bbc.emptyDrives = "1";
        rig.port.loseEscapes = 1;
        rig.pump.onEvents = std::move(whileStuck);
        EXPECT_TRUE(session.SendCommand("CAT :1"));
        rig.pump.onEvents = nullptr;
        ASSERT_EQ(rig.port.loseEscapes, 0);
        EXPECT_EQ(rig.host.messages, (std::vector<std::string>{"Beeb Not Responding : /dev/ttyS9"}));
    }

    LinkRig rig;
    FakeConsole console;
    serial::ConsoleSession session{console};
};

// The Escape that should end a command stuck on an empty drive is lost on the
// line, and the BBC stays in the command. Whatever happened to the port since
// (kept open, closed by a change of speed, given up on a line that babbled,
// or closed by a change of speed after bytes trickled past the Escape's wait
// and then stopped), the next command escapes the BBC first and the
// transcript shows that Escape's error before the command's own output, as
// the BBC's screen does.
TEST(ConsoleLeftInAStarCommand, TheNextCommandShowsTheEscapeThatEndedIt) {
    enum class Since { KeptOpen, SpeedChanged, Babbled, TrickledThenSpeedChanged };
    for (const int leftAt : {19200, 1200}) {
        for (const Since since : {Since::KeptOpen, Since::SpeedChanged, Since::Babbled, Since::TrickledThenSpeedChanged}) {
            const std::string row = "left at " + std::to_string(leftAt) + ", port " +
                                    (since == Since::KeptOpen                   ? "kept open"
                                     : since == Since::SpeedChanged             ? "closed by a speed change"
                                     : since == Since::Babbled                  ? "closed on a babble"
                                                                                : "closed by a speed change after a trickle");
            SCOPED_TRACE(row);
            ConsoleOnTheLine f;
            LinkRig& rig = f.rig;
            std::function<void()> whileStuck;
            if (since == Since::Babbled) {
                // The BBC trickles a byte every 150 ms from the lost Escape on:
                // the Escape's wait and then its drain give the line up.
                whileStuck = [&] {
                    if (rig.port.loseEscapes == 0 && !rig.bbc.faults.flood && Module1::gSerialPortOpen) {
                        rig.bbc.faults.flood = true;
                        rig.bbc.faults.floodGapMs = 150;
                    }
                };
            }
            std::int64_t trickleFrom = -1;
            if (since == Since::TrickledThenSpeedChanged) {
                // The same trickle outlasts the Escape's 30 s wait, then stops
                // 5 s into the drain that follows: the drain falls silent, the
                // port stays open, and no error ever came for the Escape.
                whileStuck = [&] {
                    if (rig.port.loseEscapes == 0 && trickleFrom < 0 && Module1::gSerialPortOpen) {
                        trickleFrom = rig.clock.now;
                        rig.bbc.faults.flood = true;
                        rig.bbc.faults.floodGapMs = 150;
                    }
                    if (trickleFrom >= 0 && rig.clock.now >= trickleFrom + 35000) rig.bbc.faults.flood = false;
                };
            }
            ASSERT_NO_FATAL_FAILURE(f.LeaveInEmptyDriveCommand(leftAt, whileStuck));
            rig.bbc.faults.flood = false;
            if (since == Since::Babbled) {
                ASSERT_FALSE(Module1::gSerialPortOpen);
                rig.pump.ProcessEventsFor(1000);
            }
            if (since == Since::TrickledThenSpeedChanged) {
                ASSERT_TRUE(Module1::gSerialPortOpen);
                ASSERT_GE(rig.clock.now, trickleFrom + 35000);
            }
            if (since == Since::SpeedChanged || since == Since::TrickledThenSpeedChanged) {
                f.Choose(9600);
                rig.serial.ClosePort();
            }
            f.console.transcript.clear();
            rig.host.messages.clear();
            rig.bbc.commands.clear();
            EXPECT_TRUE(f.session.SendCommand("HELP"));
            EXPECT_EQ(f.console.transcript, "Escape\r\nOutput of *HELP\n\r\n");
            EXPECT_EQ(rig.host.messages, std::vector<std::string>{});
            EXPECT_EQ(std::count(rig.bbc.commands.begin(), rig.bbc.commands.end(), std::string("ESCAPE")), 1);
            EXPECT_EQ(rig.bbc.commands.back(), "**HELP");
        }
    }
}

// The BBC is left in a command stuck on an empty drive (its Escape lost) and
// the port is closed on it (a change of speed, or a Reconnect at the same
// speed); the Escape the next connect sends first is lost on the line too, so
// that connect gets no ready marker and its command says "Beeb Not
// Responding". The BBC is still in the command at the speed it was left at,
// whatever speed the port was opened at since: the command after that
// escapes it first, as a connect does, and runs.
TEST(ConsoleLeftInAStarCommand, AConnectWhoseEscapeWasLostLeavesItForTheNextCommand) {
    // Left at 1200, the speed every connect starts at, it hears the speed
    // command cleanly and passes it over (left at another speed, that
    // command arrives garbled and escapes it).
    const int leftAt = 1200;
    for (const int chosen : {19200, 9600, 1200}) {
        SCOPED_TRACE("connect at " + std::to_string(chosen));
        ConsoleOnTheLine f;
        LinkRig& rig = f.rig;
        ASSERT_NO_FATAL_FAILURE(f.LeaveInEmptyDriveCommand(leftAt));
        f.Choose(chosen);
        rig.serial.ClosePort();
        rig.port.loseEscapes = 1;
        rig.host.messages.clear();
        EXPECT_FALSE(f.session.SendCommand("HELP"));
        ASSERT_EQ(rig.port.loseEscapes, 0);
        EXPECT_EQ(rig.host.messages, (std::vector<std::string>{"Beeb Not Responding : /dev/ttyS9"}));
        ASSERT_TRUE(rig.bbc.InStarCommand());
        f.console.transcript.clear();
        rig.host.messages.clear();
        rig.bbc.commands.clear();
        EXPECT_TRUE(f.session.SendCommand("HELP")) << rig.bbc.Describe();
        EXPECT_EQ(f.console.transcript, "Escape\r\nOutput of *HELP\n\r\n");
        EXPECT_EQ(rig.host.messages, std::vector<std::string>{});
        EXPECT_EQ(std::count(rig.bbc.commands.begin(), rig.bbc.commands.end(), std::string("ESCAPE")), 1);
        EXPECT_EQ(rig.bbc.agreedSpeed, chosen);
        ASSERT_FALSE(rig.bbc.commands.empty());
        EXPECT_EQ(rig.bbc.commands.back(), "**HELP");
    }
}

TEST_F(ConsoleTest, OutputThatEndsByItselfAfterAStopIsNotTheNextCommands) {
    // The BBC finishes the command before the Escape reaches it and takes
    // the ESC at its command loop.
    rig.Connected();
    rig.bbc.starOutput["*LONG"] = std::string(100, 'a') + std::string(2900, 'b') + "\r";
    rig.bbc.faults.gapAtByte = 100;
    rig.bbc.faults.gapMs = 1000;
    bool stopped = false;
    rig.pump.onEvents = [&] {
        if (!stopped && !console.transcript.empty()) {
            stopped = true;
            session.Stop();
        }
    };
    EXPECT_TRUE(session.SendCommand("LONG"));
    EXPECT_EQ(rig.bbc.received.back().byte, 27);  // Escape went out after the stop
    EXPECT_EQ(console.transcript, std::string(100, 'a'));
    EXPECT_TRUE(rig.host.messages.empty());
    rig.pump.onEvents = nullptr;
    console.transcript.clear();
    const std::int64_t before = rig.clock.now;
    EXPECT_TRUE(session.SendCommand("HELP"));
    // The ESC the BBC took at its loop took the lone "*" after it with it.
    EXPECT_EQ(console.transcript, "Output of HELP\n\r\n");
    EXPECT_LT(rig.clock.now - before, 1000);
}

TEST_F(ConsoleTest, RepliesThatAreOutputNotErrors) {
    // The bare marker without a line end, and text around the marker.
    for (const std::string& first : {kError, "x" + kError + "\r", kError + "\r\n"}) {
        LinkRig local;
        local.Connected();
        local.bbc.faults.silent = true;
        local.bbc.Stale(first, 0);
        FakeConsole window;
        serial::ConsoleSession s(window);
        EXPECT_TRUE(s.SendCommand("X"));
        EXPECT_TRUE(local.host.messages.empty()) << first;
        EXPECT_EQ(window.pieces.front().substr(0, 5), first.substr(0, 5));
        EXPECT_EQ(window.done, 1);
    }
}

TEST_F(ConsoleTest, OnlyTheReadyMarkerFormsEndTheOutputAndWhatFollowsIsDropped) {
    Scripted();
    SayWhen("", "A\rB\n\rC\r\n" + kReady + "\n\rLATE");
    EXPECT_TRUE(session.SendCommand("X"));
    EXPECT_EQ(console.transcript, "A\r\nB\n\r\nC\r\n\n");
    EXPECT_EQ(console.done, 1);
}

TEST_F(ConsoleTest, AMarkerAloneLeavesTheTranscriptAsItWas) {
    Scripted();
    SayWhen("", kReady);
    EXPECT_TRUE(session.SendCommand("X"));
    EXPECT_EQ(console.transcript, "");
    EXPECT_EQ(console.done, 1);
}

TEST_F(ConsoleTest, LongOutputComesInPiecesOf1024AndEachIsAppended) {
    Scripted();
    std::string out;
    for (int i = 0; i < 3000; ++i) out.push_back(static_cast<char>('a' + i % 26));
    SayWhen("", out + kReady + "\r");
    const std::int64_t start = rig.clock.now;
    EXPECT_TRUE(session.SendCommand("X"));
    ASSERT_EQ(console.pieces.size(), 3u);
    EXPECT_EQ(console.pieces[0].size(), 1024u);
    EXPECT_EQ(console.pieces[1].size(), 1024u);
    EXPECT_EQ(console.transcript, out);
    EXPECT_LT(rig.clock.now - start, 1000);  // ended at the marker, not by a time-out
}

TEST_F(ConsoleTest, AMarkerSplitAtThePieceLimitIsFoundInNeitherPiece) {
    Scripted();
    const std::string out(1014, 'x');
    SayWhen("", out + kReady + "\r");
    const std::int64_t start = rig.clock.now;
    EXPECT_TRUE(session.SendCommand("X"));
    EXPECT_EQ(console.transcript, out + kReady + "\r\n");
    EXPECT_GE(rig.clock.now - start, 10000);  // only the silence after it ended the collection
    EXPECT_EQ(console.done, 1);
}

TEST_F(ConsoleTest, APauseInTheOutputSplitsItIntoPieces) {
    rig.Connected();
    rig.bbc.faults.gapAtByte = 5;
    rig.bbc.faults.gapMs = 300;
    EXPECT_TRUE(session.SendCommand("LONG"));
    ASSERT_EQ(console.pieces.size(), 2u);
    EXPECT_EQ(console.pieces[0], "Outpu");
    EXPECT_EQ(console.transcript, "Output of *LONG\n\r\n");
}

TEST_F(ConsoleTest, ReturnDuringACommandIsIgnoredAndTheGateIsHeld) {
    rig.Connected();
    bool tried = false;
    rig.pump.onEvents = [&] {
        if (tried || rig.bbc.commands.empty()) return;
        tried = true;
        EXPECT_TRUE(ops::Busy());
        EXPECT_EQ(ops::Title(), "* Commands");
        EXPECT_TRUE(session.Running());
        EXPECT_TRUE(session.SendCommand("SECOND"));
    };
    EXPECT_TRUE(session.SendCommand("FIRST"));
    EXPECT_TRUE(tried);
    EXPECT_EQ(rig.port.Written(), "**FIRST\r");
    EXPECT_FALSE(ops::Busy());
    EXPECT_FALSE(session.Running());
}

TEST_F(ConsoleTest, ReturnWhileAnotherOperationRunsSendsNothing) {
    rig.Connected();
    auto other = ops::TryAcquire("Receiving Disc Image");
    EXPECT_TRUE(session.SendCommand("CAT"));
    EXPECT_EQ(rig.port.Written(), "");
    EXPECT_EQ(console.done, 0);
}

TEST_F(ConsoleTest, StopEndsAnEndlessCollectionAndTheLineIsDrained) {
    Scripted();
    rig.bbc.faults.flood = true;  // the output never ends
    bool stopped = false;
    rig.pump.onEvents = [&] {
        if (!stopped && console.transcript.size() > 3000) {
            stopped = true;
            session.Stop();  // Escape
        }
    };
    EXPECT_TRUE(session.SendCommand("DUMP"));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(console.done, 1);
    EXPECT_NE(console.transcript.find("~~~"), std::string::npos);
    // A line that never falls silent is given up: the port is closed so that
    // the next command connects afresh.
    EXPECT_FALSE(Module1::gSerialPortOpen);
    EXPECT_FALSE(ops::Busy());
    EXPECT_FALSE(session.Running());
}

TEST_F(ConsoleTest, StopWhileWaitingForTheFirstByteShowsNothingAndDrainsWhatComesLate) {
    Scripted();
    bool stopped = false;
    rig.pump.onEvents = [&] {
        if (!stopped && rig.clock.now > 3000) {
            stopped = true;
            session.Stop();
            rig.bbc.Stale("late output\r" + kReady, rig.clock.now);
        }
    };
    const std::int64_t start = rig.clock.now;
    EXPECT_TRUE(session.SendCommand("X"));
    EXPECT_TRUE(rig.host.messages.empty());
    EXPECT_EQ(Module1::RXLen, 0);                // the late answer was drained
    EXPECT_TRUE(Module1::gSerialPortOpen);       // the line fell silent
    EXPECT_LT(rig.clock.now - start, 3000 + 2000 + 100);
}

TEST_F(ConsoleTest, ALateAnswerToAnEarlierCommandIsNotTheNextCommandsOutput) {
    rig.Connected();
    ASSERT_TRUE(session.SendCommand("CAT"));  // the BBC has spoken on this port
    // A slow command: its answer comes after the link has given up on it.
    rig.bbc.faults.replyDelayMs = 11000;
    EXPECT_TRUE(session.SendCommand("SLOW"));
    EXPECT_EQ(rig.host.messages, (std::vector<std::string>{"Beeb Not Responding : /dev/ttyS9"}));
    console.transcript.clear();
    EXPECT_TRUE(session.SendCommand("EX"));
    // The Escape that settled the late answer took the lone "*" after it with it.
    EXPECT_EQ(console.transcript, "Output of EX\n\r\n");
    EXPECT_EQ(rig.host.messages.size(), 1u);
    // Once the line is in step again, commands go straight out.
    const std::int64_t before = rig.clock.now;
    EXPECT_TRUE(session.SendCommand("HELP"));
    EXPECT_EQ(console.transcript, "Output of EX\n\r\nOutput of *HELP\n\r\n");
    EXPECT_LT(rig.clock.now - before, 2000);
}

// A read given up on while the disc was out, and a drain that found the BBC
// still silent: the read's block comes when the disc goes back, and must not
// be shown as the next command's output.
TEST_F(ConsoleTest, AReadAnsweredAfterTheDrainFoundSilenceIsNotTheNextCommandsOutput) {
    rig.Connected();
    ASSERT_TRUE(session.SendCommand("CAT"));  // the BBC has spoken on this port
    rig.bbc.discIn = false;
    std::vector<std::uint8_t> buffer(512);
    EXPECT_EQ(rig.serial.ReceiveSectors(buffer, 0, 0, 2), serial::kBlockTimeout);
    ASSERT_TRUE(rig.serial.AnswerOwed());
    const std::int64_t start = rig.clock.now;
    rig.pump.onEvents = [&] {
        if (!rig.bbc.discIn && rig.clock.now >= start + 500) rig.bbc.InsertDisc(rig.clock.now);
    };
    console.transcript.clear();
    EXPECT_TRUE(session.SendCommand("EX"));
    EXPECT_EQ(console.transcript, "Output of *EX\n\r\n");
    EXPECT_FALSE(rig.serial.AnswerOwed());
}

// ... and while the disc stays out, the command is not sent at all; once the
// disc is back, the next command's output is its own.
TEST_F(ConsoleTest, ACommandWhileAReadStillWaitsForItsDiscIsNotSent) {
    rig.Connected();
    ASSERT_TRUE(session.SendCommand("CAT"));
    rig.bbc.discIn = false;
    std::vector<std::uint8_t> buffer(512);
    EXPECT_EQ(rig.serial.ReceiveSectors(buffer, 0, 0, 2), serial::kBlockTimeout);
    console.transcript.clear();
    EXPECT_TRUE(session.SendCommand("EX"));
    EXPECT_EQ(console.transcript, "");
    EXPECT_EQ(rig.host.messages, (std::vector<std::string>{"Beeb Not Responding : /dev/ttyS9"}));
    for (const std::string& c : rig.bbc.commands) EXPECT_NE(c, "**EX");
    rig.bbc.InsertDisc(rig.clock.now);
    EXPECT_TRUE(session.SendCommand("HELP"));
    EXPECT_EQ(console.transcript, "Output of *HELP\n\r\n");
    EXPECT_FALSE(rig.serial.AnswerOwed());
}

TEST_F(ConsoleTest, TheProgramClosingEndsTheExchangeWithoutMessageOrDrain) {
    Scripted();
    rig.pump.onEvents = [&] {
        if (rig.clock.now == 50) ops::RequestAbort();
    };
    EXPECT_TRUE(session.SendCommand("X"));
    EXPECT_TRUE(rig.host.messages.empty());
    EXPECT_LT(rig.clock.now, 200);
}

TEST(ConsoleText, LatinOneToUtf8) {
    EXPECT_EQ(serial::Latin1ToUtf8("A\x7F\x80\xFF"), "A\x7F\xC2\x80\xC3\xBF");
    EXPECT_EQ(serial::Latin1ToUtf8(""), "");
}

TEST(ConsoleText, PieceCutAtTheFirstWholeMarker) {
    bool found = false;
    EXPECT_EQ(serial::ConsoleOutputPiece("ab\r" + kReady + "cd" + kReady, found), "ab\r\n");
    EXPECT_TRUE(found);
    EXPECT_EQ(serial::ConsoleOutputPiece("ab" + kReady.substr(0, 19), found), "ab" + kReady.substr(0, 19));
    EXPECT_FALSE(found);
    EXPECT_EQ(serial::ConsoleOutputPiece("\n\r\r\n", found), "\n\r\n\r\n\n");
}

}  // namespace
