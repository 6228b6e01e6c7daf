// Trace rows, lines, the window's cut and the trace file's records, read back
// with an independent reader.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <fstream>
#include <iterator>

#include "disc/module1.h"
#include "link/link_rig.h"
#include "link/link_trace.h"
#include "support/temp_dir.h"

namespace {

// Pushes one byte per value, so a zero is kept where a C string would end at it, and values above
// 0x7F need no cast at the call.
std::string ByteString(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// The binary mode matters: the length bytes and line ends are compared exactly as they lie on the
// disc.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Splits a trace file into its records: a length byte, then that many bytes.
std::vector<std::string> Records(const std::string& file) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < file.size()) {
        // Read as unsigned, or a length of 255 would become -1 where char is signed and the walk
        // would go astray.
        const auto n = static_cast<unsigned char>(file[at]);
        // A failed check does not stop the loop: substr takes what is left, and the step below
        // then passes the end, so the walk still finishes.
        EXPECT_LE(at + 1 + n, file.size()) << "record runs past the end";
        lines.push_back(file.substr(at + 1, n));
        at += 1 + n;
    }
    return lines;
}

TEST(TraceRows, Layout) {
    const std::string sixteen = "0123456789ABCDEF";
    const std::string row = serial::DumpHexRow(sixteen, 0, true);
    EXPECT_EQ(row, "TX: 0000 : 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46  0123456789ABCDEF");
    // 76 is 11 for "TX: 0000 : ", 16 times 3 for the hex and its spaces, one more space, and 16
    // characters of text.
    EXPECT_EQ(row.size(), 76u);

    // Each of the 15 absent bytes leaves three spaces, 45 in all, so the text column stays in its
    // place on a short row.
    EXPECT_EQ(serial::DumpHexRow("Z", 16, false), "RX: 0010 : 5A " + std::string(45, ' ') + " Z");
    // The text column drops the top bit before it decides what can be shown: 0xC1 becomes 0x41,
    // "A", while 0xFF becomes 0x7F and shows as a dot. The space, 0x20, stays a space.
    EXPECT_EQ(serial::DumpHexRow(ByteString({0x0D, 0xC1, 0x7F, 0xFF, 0x80, 0x9F, 0x20}), 0, false),
              "RX: 0000 : 0D C1 7F FF 80 9F 20 " + std::string(27, ' ') + " .A.... ");
    // The offset has four hex digits and wraps: 65536 shows as 0000, and 0x1ABCD keeps only ABCD.
    EXPECT_EQ(serial::DumpHexRow("a", 65536, true).substr(0, 8), "TX: 0000");
    EXPECT_EQ(serial::DumpHexRow("a", 0x1ABCD, true).substr(0, 8), "TX: ABCD");
}

TEST(TraceLines, LineFeedAfterEveryCarriageReturn) {
    EXPECT_EQ(serial::TraceLine("1/2/26 10:00:00", "a\rb\r"), "1/2/26 10:00:00 a\r\nb\r\n");
    EXPECT_EQ(serial::TraceLine("S", "no end"), "S no end");
    // A line feed already there is not taken into account, so CR LF comes out as CR LF LF.
    EXPECT_EQ(serial::TraceLine("S", "\r\n"), "S \r\n\n");
}

TEST(TraceLines, RecordsHoldTheLengthAndAreCutAt255) {
    EXPECT_EQ(serial::TraceRecord("abc"), ByteString({3, 'a', 'b', 'c'}));
    EXPECT_EQ(serial::TraceRecord(""), ByteString({0}));
    // The length must fit one byte, so 300 characters give 1 + 255 = 256 bytes.
    const std::string rec = serial::TraceRecord(std::string(300, 'x'));
    EXPECT_EQ(rec.size(), 256u);
    EXPECT_EQ(static_cast<unsigned char>(rec[0]), 255);
}

class TraceTest : public ::testing::Test {
protected:
    LinkRig rig;
    TempDir dir;
};

TEST_F(TraceTest, NothingIsTracedWhileTheWindowIsClosed) {
    Module7::ShowData("x\r");
    Module7::DumpHex("abc", true);
    EXPECT_TRUE(rig.trace.lines.empty());
}

TEST_F(TraceTest, DumpWritesOneLinePerSixteenBytes) {
    rig.OpenTrace();
    // Empty data gives no line at all, not a row with an offset and nothing behind it.
    Module7::DumpHex("", true);
    EXPECT_TRUE(rig.trace.lines.empty());
    Module7::DumpHex(std::string(17, 'q'), false);
    ASSERT_EQ(rig.trace.lines.size(), 2u);
    // The 4 is the rig's stamp "D" and "T" with their spaces, 76 the full row, and 2 the closing
    // CR LF.
    EXPECT_EQ(rig.trace.lines[0].size(), 4u + 76u + 2u);
    EXPECT_EQ(rig.trace.lines[1], "D T RX: 0010 : 71 " + std::string(45, ' ') + " q\r\n");
}

TEST_F(TraceTest, TheWindowIsCutOnlyPast32000Characters) {
    rig.OpenTrace();
    rig.trace.text = std::string(32000, 'a');
    Module7::ShowData("x\r");
    EXPECT_EQ(rig.trace.cuts, 0);
    // The length is tested before the new line goes in, so text of exactly 32000 grows to 32007
    // uncut. The 7 is "D T x" with CR LF.
    EXPECT_EQ(rig.trace.text.size(), 32000u + 7u);

    rig.trace.text = std::string(32001, 'a');
    rig.trace.lines.clear();
    Module7::ShowData("x\r");
    EXPECT_EQ(rig.trace.cuts, 1);
    // The cut takes 4096 characters away, 32001 - 4096 = 27905, and the new line is then added
    // whole.
    EXPECT_EQ(rig.trace.text.size(), 27905u + 7u);
}

TEST_F(TraceTest, ALineForAWindowClosedWhileEventsRunIsDropped) {
    rig.OpenTrace();
    const auto file = dir / "t.log";
    ASSERT_TRUE(serial::OpenTraceFile(file.string()));
    // Closes the window from inside the event processing that ShowData does, so the form pointer
    // is gone by the time the line would be written.
    struct Closer final : host::EventPump {
        void ProcessEvents() override {
            serial::TraceWindowClosed();
            Module1::frmTr = nullptr;
        }
    } closer;
    // Starts from the services in force, so that only the event pump is replaced.
    host::Services s = host::Current();
    s.events = &closer;
    host::Install(s);
    Module7::ShowData("lost\r");
    EXPECT_TRUE(rig.trace.lines.empty());
    EXPECT_FALSE(Module1::gTraceFileOpen);
    // The file was open when ShowData was called, so an empty file shows that the line is dropped
    // there too, not just in the window.
    EXPECT_EQ(ReadFile(file), "");
}

TEST_F(TraceTest, FileGetsRecordsOnlyWhileTheWindowIsOpenAndAppends) {
    const auto file = dir / "trace.log";
    { std::ofstream(file, std::ios::binary) << "OLD"; }
    ASSERT_TRUE(serial::OpenTraceFile(file.string()));
    EXPECT_TRUE(Module1::gTraceFileOpen);
    Module7::ShowData("before\r");  // window closed: nothing
    rig.OpenTrace();
    Module7::ShowData("one\r");
    Module7::DumpHex("AB", true);
    serial::TraceWindowClosed();
    EXPECT_FALSE(Module1::gTraceFileOpen);
    EXPECT_FALSE(Module1::gTraceWindow);
    Module7::ShowData("after\r");
    const std::string bytes = ReadFile(file);
    ASSERT_EQ(bytes.substr(0, 3), "OLD");
    // The old text has no length byte. Left in, its "O" would be read as a length of 79.
    const auto lines = Records(bytes.substr(3));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "D T one\r\n");
    EXPECT_EQ(lines[1], "D T TX: 0000 : 41 42 " + std::string(42, ' ') + " AB\r\n");
}

TEST_F(TraceTest, LongLinesAreCutInTheFileButNotInTheWindow) {
    const auto file = dir / "long.log";
    ASSERT_TRUE(serial::OpenTraceFile(file.string()));
    rig.OpenTrace();
    Module7::ShowData(std::string(400, 'z') + "\r");
    Module7::ShowData("next\r");
    EXPECT_EQ(rig.trace.lines[0].size(), 4u + 400u + 2u);
    // Read while the trace file is still open, so a record must have reached the disc by the time
    // ShowData returns.
    const auto lines = Records(ReadFile(file));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 255u);
    // The first line, 406 characters with its stamp and end, loses its CR LF to the cut. The
    // second record reading back whole shows that the length byte matches what was written.
    EXPECT_EQ(lines[1], "D T next\r\n");
}

TEST_F(TraceTest, AFailedWriteIsReportedOnceAndClosesTheFile) {
    const auto file = dir / "full.log";
    ASSERT_TRUE(serial::OpenTraceFile(file.string()));
    rig.OpenTrace();
    // The file may grow no further than 20 bytes (as on a full disc).
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process. Ignored, it lets the write past the limit fail with
    // an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so the old value can be set again without special rights.
    small.rlim_cur = 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Module7::ShowData(std::string(100, 'y') + "\r");
    // A second line after the failure, to show that the message is not repeated.
    Module7::ShowData("more\r");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(Module1::gTraceFileOpen);
    EXPECT_EQ(rig.host.messages, std::vector<std::string>{"Cannot Write Trace File : " + file.string()});
    EXPECT_EQ(rig.trace.lines.size(), 2u) << "the window keeps tracing";
}

TEST_F(TraceTest, AFileThatCannotBeOpenedIsReportedAndLeftClosed) {
    // A good file is open first, so the checks below show that a failed open also ends the trace
    // already running.
    ASSERT_TRUE(serial::OpenTraceFile((dir / "first.log").string()));
    const std::string bad = (dir / "missing" / "x.log").string();
    EXPECT_FALSE(serial::OpenTraceFile(bad));
    EXPECT_FALSE(Module1::gTraceFileOpen);
    EXPECT_EQ(rig.host.messages, std::vector<std::string>{"Cannot Open Trace File : " + bad});

    const std::string fifo = (dir / "pipe").string();
    // A plain open of a FIFO for writing waits until something reads from it. Nothing does here,
    // so the call coming back at all is part of the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(serial::OpenTraceFile(fifo)) << "a FIFO would hold the link";
    EXPECT_FALSE(Module1::gTraceFileOpen);
    EXPECT_FALSE(serial::OpenTraceFile(dir.path().string())) << "a folder";
}

}  // namespace
