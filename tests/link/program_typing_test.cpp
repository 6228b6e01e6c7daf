// Typing the BBC-side programs: the bytes on the wire, their pacing on the
// link's clock, the port's speeds, Cancel, and the missing-file messages.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "link/link_rig.h"
#include "link/program_typing.h"
#include "support/temp_dir.h"

namespace {

const std::string kStars = "REM ******************************\r";
// The leading CR ends whatever line was being typed, so that the first REM starts a line of its
// own. The *FX 2,0 gives input back to the BBC's keyboard and so has to come last.
const std::string kCompleted = "\r" + kStars + "REM File Transfer Complete\r" +
                               "REM Type SAVE \"RIZEDIZ\" to save file\r" + "REM Then RUN to start program\r" + kStars +
                               "*FX 2,0\r";
const std::string kCancelled = "\r" + kStars + "REM File Transfer Aborted\r" + kStars + "*FX 2,0\r";
// The loader takes &1669 + 1 = 5738 bytes with GET, stores them from &2FB3 up and calls that
// address only when their sum modulo 256 is 206. Everything sent after RUN is therefore taken as
// program bytes, not as typed lines. The files in these tests are shorter than that.
const std::string kLoader =
    "10CLS:P.\"Please Wait ...\";:*DISC\r"
    "20T%=0:F.A%=0TO&1669:C%=GET:T%=(T%+C%)AND255:A%?&2FB3=C%\r"
    "30IF A% MOD 128 = 0 THEN VDU 46\r"
    "40N.:*FX2,0\r"
    "50IFT%=206 CALL &2FB3 ELSE PRINT\"TRANSFER CORRUPT - PLEASE TRY AGAIN\"\r"
    "RUN\r";

class FakeTypingWindow final : public serial::TypingWindow {
public:
    void SetBar(double percent) override {
        bars.push_back(percent);
        if (onBar) onBar(percent);
    }
    void CloseWindow() override { ++closes; }
    std::vector<double> bars;
    int closes = 0;
    // Lets a test act in the middle of a run, at a chosen point of the bar.
    std::function<void(double)> onBar;
};

// Lays out a program folder in a temporary directory, with bin beside Resources, and points the
// executable path into it so that the programs are looked for there. The port starts closed at
// 19200 and the BBC listens at 1200.
class TypingTest : public ::testing::Test {
protected:
    TypingTest() {
        std::filesystem::create_directories(dir.path() / "bin");
        std::filesystem::create_directories(resources);
        Module1::SetExecutablePath(dir.path() / "bin" / "sectrove");
        rig.port.open = false;
        rig.port.baud = 19200;
        rig.bbc.speed = 1200;
    }
    // The path is global, so it is cleared before the temporary folder goes away.
    ~TypingTest() override { Module1::SetExecutablePath({}); }

    void WriteResource(const std::string& name, const std::string& bytes) {
        std::ofstream(resources / name, std::ios::binary) << bytes;
    }
    // Every pause between two bytes written, in ms of the link's clock.
    std::vector<std::int64_t> Gaps() const {
        // Bytes that went out in one write share its time and give a gap of 0. A test asking for
        // at least 10 ms therefore also demands that the bytes are written one at a time.
        std::vector<std::int64_t> gaps;
        std::int64_t last = -1;
        for (const auto& w : rig.port.writes) {
            for (std::size_t i = 0; i < w.bytes.size(); ++i) {
                if (last >= 0) gaps.push_back(w.timeMs - last);
                last = w.timeMs;
            }
        }
        return gaps;
    }

    TempDir dir;
    // Built from dir, so it has to be declared after it.
    std::filesystem::path resources = dir.path() / "Resources";
    LinkRig rig;
    FakeTypingWindow window;
};

TEST_F(TypingTest, TheTransferProgramIsTypedLineByLineThenTheClosingRows) {
    WriteResource("zaradovo.bas", "10 REM x\n20 PRINT \"A\"\n");
    serial::ProgramTyping typing(serial::BbcProgram::Transfer, window);
    typing.cmdOK_Action();
    EXPECT_EQ(rig.port.Written(), "10 REM x\r20 PRINT \"A\"\r" + kCompleted);
    for (const auto& w : rig.port.writes) EXPECT_EQ(w.baud, 1200);
    for (std::int64_t gap : Gaps()) ASSERT_GE(gap, 10);
    EXPECT_EQ(rig.port.ops.front(), "baud 1200");
    // The end: drained at 1200, then 19200, closed and opened again.
    const std::vector<std::string> tail(rig.port.ops.end() - 5, rig.port.ops.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"drain", "baud 19200", "8N1", "close", "open"}));
    EXPECT_TRUE(rig.port.open);
    EXPECT_EQ(rig.port.baud, 19200);
    EXPECT_TRUE(Module1::gSerialPortOpen);
    EXPECT_FALSE(Module1::TXAbort);
    ASSERT_FALSE(window.bars.empty());
    EXPECT_DOUBLE_EQ(window.bars.back(), 100.0);
    // Progress is counted in bytes of the file, line ends included: the first line takes 9 and the
    // second 13, so after the first the bar stands at 9 of 22.
    EXPECT_DOUBLE_EQ(window.bars[1], 100.0 * 9 / 22);
    EXPECT_EQ(window.closes, 1);
    EXPECT_TRUE(rig.host.messages.empty());
    EXPECT_FALSE(ops::Busy());
}

TEST_F(TypingTest, LineEndsOfEveryKindAndEmptyLines) {
    // CR LF, CR and LF each end one line. The empty line is sent as a bare CR, and the last line
    // gets its CR although the file has none there.
    WriteResource("zaradovo.bas", "10A\r\n20B\r30C\n\n40D");
    serial::ProgramTyping typing(serial::BbcProgram::Transfer, window);
    typing.cmdOK_Action();
    EXPECT_EQ(rig.port.Written(), "10A\r20B\r30C\r\r40D\r" + kCompleted);
}

TEST_F(TypingTest, AnEmptyProgramTypesOnlyTheClosingRows) {
    WriteResource("zaradovo.bas", "");
    serial::ProgramTyping typing(serial::BbcProgram::Transfer, window);
    typing.cmdOK_Action();
    EXPECT_EQ(rig.port.Written(), kCompleted);
}

TEST_F(TypingTest, APortOpenAt9600IsClosedTypedAt1200AndLeftAt19200) {
    WriteResource("zaradovo.bas", "10 END\n");
    rig.Connected(9600);
    serial::ProgramTyping typing(serial::BbcProgram::Transfer, window);
    typing.cmdOK_Action();
    // Connected records no calls, so the close is the first thing the run does, before the speed
    // is changed.
    EXPECT_EQ(rig.port.ops[0], "close");
    EXPECT_EQ(rig.port.ops[1], "baud 1200");
    EXPECT_EQ(rig.port.writes.front().baud, 1200);
    EXPECT_EQ(rig.port.baud, 19200);
    EXPECT_TRUE(rig.port.open);
}

TEST_F(TypingTest, CancelInTheMiddleOfALineSendsTheCancelledRows) {
    WriteResource("zaradovo.bas", "10 PRINT \"HELLO\"\n20 GOTO 10\n");
    serial::ProgramTyping typing(serial::BbcProgram::Transfer, window);
    rig.pump.onEvents = [&] {
        // The hook runs at every pump, and several may pass with four bytes written; the two other
        // conditions keep it to one cancel during the run.
        if (rig.port.Written().size() == 4 && !Module1::TXAbort && typing.Running()) typing.cmdCancel_Action();
    };
    typing.cmdOK_Action();
    // The CR that opens the cancelled rows ends the half-typed "10 P".
    EXPECT_EQ(rig.port.Written(), "10 P" + kCancelled);
    EXPECT_FALSE(Module1::TXAbort);
    EXPECT_TRUE(rig.port.open);
    EXPECT_EQ(rig.port.baud, 19200);
    // At least one, because the cancel and the end of the run may both close the window.
    EXPECT_GE(window.closes, 1);
}

TEST_F(TypingTest, CancelBeforeGoSendsNothingAndLeavesTheAbortFlag) {
    serial::ProgramTyping typing(serial::BbcProgram::Transfer, window);
    typing.cmdCancel_Action();
    // No run is there to clear the flag, so it stays set after the window has closed.
    EXPECT_TRUE(Module1::TXAbort);
    EXPECT_EQ(window.closes, 1);
    EXPECT_TRUE(rig.port.ops.empty());
}

TEST_F(TypingTest, MissingProgramNamesThePathAndLeavesThePortAt19200) {
    serial::ProgramTyping typing(serial::BbcProgram::Transfer, window);
    typing.cmdOK_Action();
    // The port is opened before the file is looked for, so it has to be put back to 19200 on this
    // path too.
    EXPECT_EQ(rig.host.messages,
              (std::vector<std::string>{"zaradovo.bas not found at " + (resources / "zaradovo.bas").string()}));
    EXPECT_EQ(rig.port.Written(), "");
    EXPECT_TRUE(rig.port.open);
    EXPECT_EQ(rig.port.baud, 19200);
    EXPECT_EQ(window.closes, 1);
}

TEST_F(TypingTest, MissingResourceFolderNamesWhereItWasLookedFor) {
    // The whole folder is removed, not just the file, and the message still gives the full path
    // where the program should have been.
    std::filesystem::remove_all(resources);
    serial::ProgramTyping typing(serial::BbcProgram::Format, window);
    typing.cmdOK_Action();
    EXPECT_EQ(rig.host.messages, (std::vector<std::string>{"Aform not found at " + (resources / "Aform").string()}));
    // The loader was typed first and now waits on the BBC.
    EXPECT_EQ(rig.port.Written(), kLoader);
}

TEST_F(TypingTest, AProgramThatCannotBeReadIsReported) {
    // A folder with the program's name is there to be found but cannot be read as a file, which
    // leads to the other message.
    std::filesystem::create_directories(resources / "zaradovo.bas");
    serial::ProgramTyping typing(serial::BbcProgram::Transfer, window);
    typing.cmdOK_Action();
    EXPECT_EQ(rig.host.messages,
              (std::vector<std::string>{"Cannot Open File : " + (resources / "zaradovo.bas").string()}));
    EXPECT_EQ(rig.port.Written(), "");
    EXPECT_EQ(window.closes, 1);
}

TEST_F(TypingTest, TheFormatProgramIsTheLoaderThenTheRawBytesTenMsApart) {
    std::string aform;
    // Because 7 is odd, any 256 bytes in a row hold all byte values, among them CR, LF, ESC and
    // zero, so a change made to any of them on the way would show.
    for (int i = 0; i < 600; ++i) aform.push_back(static_cast<char>((i * 7) & 0xFF));
    WriteResource("Aform", aform);
    rig.OpenTrace();
    serial::ProgramTyping typing(serial::BbcProgram::Format, window);
    typing.cmdOK_Action();
    EXPECT_EQ(rig.port.Written(), kLoader + aform);
    const std::vector<std::int64_t> gaps = Gaps();
    for (std::int64_t gap : gaps) ASSERT_GE(gap, 10);
    EXPECT_EQ(window.bars.front(), 0.0);
    EXPECT_DOUBLE_EQ(window.bars.back(), 100.0);
    // One call at 0 before the first byte, then one for each of the 600 bytes.
    EXPECT_EQ(window.bars.size(), 601u);
    // The loader's lines are traced as sent; the program's bytes are not.
    int txRows = 0;
    // Adds one for a row that begins with the TX mark.
    for (const std::string& line : rig.TraceTexts()) txRows += line.rfind("TX: ", 0) == 0;
    int loaderRows = 0;
    for (std::size_t from = 0, to = 0; from < kLoader.size(); from = to + 1) {
        to = kLoader.find('\r', from);
        // A row holds 16 bytes and each line starts a new one, so the division rounds up: the
        // first line has 33 bytes with its CR and takes 3 rows, RUN takes 1.
        loaderRows += static_cast<int>((to - from + 1 + 15) / 16);
    }
    EXPECT_EQ(txRows, loaderRows);
    EXPECT_TRUE(rig.port.open);
    EXPECT_EQ(rig.port.baud, 19200);
}

TEST_F(TypingTest, CancelDuringTheFormatProgramStopsItsBytes) {
    WriteResource("Aform", std::string(500, 'x'));
    serial::ProgramTyping typing(serial::BbcProgram::Format, window);
    window.onBar = [&](double percent) {
        // Each of the 500 bytes is 0.2 percent, so the bar reaches 10 after 50 bytes, and the
        // cancel must stop the next one. The check of the flag keeps it to one cancel.
        if (percent >= 10.0 && !Module1::TXAbort) typing.cmdCancel_Action();
    };
    typing.cmdOK_Action();
    // Unlike the typed program, no cancelled rows follow: the loader would store them as part of
    // the program.
    EXPECT_EQ(rig.port.Written(), kLoader + std::string(50, 'x'));
    EXPECT_TRUE(Module1::TXAbort);  // nothing more goes to the BBC's loader
    EXPECT_TRUE(rig.port.open);
    EXPECT_EQ(rig.port.baud, 19200);
}

TEST_F(TypingTest, APortThatDoesNotOpenIsReportedAndTheWindowStays) {
    WriteResource("zaradovo.bas", "10 END\n");
    rig.port.openable = false;
    serial::ProgramTyping typing(serial::BbcProgram::Transfer, window);
    typing.cmdOK_Action();
    EXPECT_EQ(rig.host.messages, (std::vector<std::string>{"Error Opening Serial Port"}));
    EXPECT_FALSE(Module1::gSerialPortOpen);
    // The run ends before anything is typed, so the port keeps the typing speed it was given, and
    // the window stays for another try.
    EXPECT_EQ(rig.port.baud, 1200);
    EXPECT_EQ(window.closes, 0);
    EXPECT_EQ(rig.port.Written(), "");
    // Go again once the port is there.
    rig.port.openable = true;
    typing.cmdOK_Action();
    EXPECT_EQ(rig.port.Written(), "10 END\r" + kCompleted);
}

TEST_F(TypingTest, AFailedReopenAtTheEndClearsTheOpenFlag) {
    WriteResource("zaradovo.bas", "10 END\n");
    window.onBar = [&](double percent) {
        // The bar reaches 100 before the port is closed and opened again, so this makes just that
        // second opening fail.
        if (percent == 100.0) rig.port.openable = false;
    };
    serial::ProgramTyping typing(serial::BbcProgram::Transfer, window);
    typing.cmdOK_Action();
    EXPECT_FALSE(rig.port.open);
    EXPECT_FALSE(Module1::gSerialPortOpen);
}

TEST_F(TypingTest, ASecondGoDuringARunDoesNothingAndTheGateIsHeld) {
    WriteResource("zaradovo.bas", "10 END\n");
    serial::ProgramTyping typing(serial::BbcProgram::Transfer, window);
    bool tried = false;
    rig.pump.onEvents = [&] {
        if (tried) return;
        // Set before the nested call, so that a pump inside it could not start the attempt over
        // again.
        tried = true;
        EXPECT_TRUE(ops::Busy());
        EXPECT_EQ(ops::Title(), "Send Basic Program");
        typing.cmdOK_Action();
    };
    typing.cmdOK_Action();
    EXPECT_TRUE(tried);
    // The program went out once, so the nested Go added nothing.
    EXPECT_EQ(rig.port.Written(), "10 END\r" + kCompleted);
}

TEST_F(TypingTest, GoWhileAnotherOperationRunsDoesNothing) {
    // The program is in place, so only the held gate can be what stops the run.
    WriteResource("zaradovo.bas", "10 END\n");
    auto other = ops::TryAcquire("Sending Disc Image");
    serial::ProgramTyping typing(serial::BbcProgram::Transfer, window);
    typing.cmdOK_Action();
    EXPECT_TRUE(rig.port.ops.empty());
}

TEST_F(TypingTest, TheProgramClosingStopsTheRunAsCancelDoes) {
    WriteResource("zaradovo.bas", "10 PRINT \"HELLO\"\n20 GOTO 10\n");
    serial::ProgramTyping typing(serial::BbcProgram::Transfer, window);
    rig.pump.onEvents = [&] {
        if (rig.port.Written().size() == 3) ops::RequestAbort();
    };
    typing.cmdOK_Action();
    // Only the bytes written before the request are fixed here; whether another one still goes out
    // is left open.
    EXPECT_EQ(rig.port.Written().substr(0, 3), "10 ");
    EXPECT_NE(rig.port.Written().find("REM File Transfer Aborted"), std::string::npos);
}

TEST(ProgramLines, SplitAndReadPositions) {
    const auto lines = serial::ProgramLines("a\r\nbb\rc\n\nd");
    ASSERT_EQ(lines.size(), 5u);
    const std::vector<std::string> texts = {"a", "bb", "c", "", "d"};
    const std::vector<std::int64_t> ends = {3, 6, 8, 9, 10};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, texts[i]);
        EXPECT_EQ(lines[i].readTo, ends[i]);
    }
    // An empty file has no lines at all, not one empty line, so nothing is typed for it.
    EXPECT_TRUE(serial::ProgramLines("").empty());
}

}  // namespace
