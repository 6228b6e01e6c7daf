/*
 * Drives viewer::FileSink against real files in a temporary directory and compares what lands
 * there byte for byte. Each test sets up a FakeHost before creating a sink, and reported failures
 * are read back from its messages. A sink that could be created is fed chunks and then closed, and
 * its file is read only after Close.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "support/fake_host.h"
#include "support/temp_dir.h"
#include "viewer/file_sink.h"

namespace {
std::string ReadSunkFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

TEST(file_sink, holds_exactly_the_chunks_with_line_feeds_as_utf8) {
    FakeHost host;
    TempDir dir;
    const auto path = dir / "output.txt";
    std::ofstream(path) << "old contents that must go";
    auto sink = viewer::FileSink::Create(path);
    ASSERT_TRUE(sink);
    sink->ShowData("AB\rCD\r");
    sink->ShowData("");
    sink->ShowData("\r\n");
    sink->ShowData("\xA3\xFF");
    EXPECT_TRUE(sink->Close());
    // An LF follows each CR even if the chunk had one already, so "\r\n" becomes CR LF LF. Bytes
    // above 0x7F count as Latin-1: 0xA3 is written as C2 A3.
    EXPECT_EQ(ReadSunkFile(path), "AB\r\nCD\r\n\r\n\n\xC2\xA3\xC3\xBF");
    EXPECT_TRUE(host.messages.empty());
}

TEST(file_sink, large_output_is_written_whole) {
    FakeHost host;
    TempDir dir;
    auto sink = viewer::FileSink::Create(dir / "big.txt");
    ASSERT_TRUE(sink);
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        sink->ShowData("0123456789\r");
        expected += "0123456789\r\n";
    }
    ASSERT_TRUE(sink->Close());
    EXPECT_EQ(ReadSunkFile(dir / "big.txt"), expected);
}

TEST(file_sink, what_cannot_be_created_is_reported) {
    FakeHost host;
    TempDir dir;
    EXPECT_FALSE(viewer::FileSink::Create(dir / "missing" / "out.txt"));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Cannot Create File : " + (dir / "missing" / "out.txt").string());

    // A FIFO without a reader is refused at once rather than waited on.
    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(viewer::FileSink::Create(fifo));
    EXPECT_EQ(host.messages.size(), 2u);
}

TEST(file_sink, a_failed_write_is_reported_once_and_closes_the_sink) {
    FakeHost host;
    TempDir dir;
    // A file size limit makes the writes fail, also for root.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process; ignored, it lets
    // the write fail with an error instead.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit drops, so the old value can be restored without privileges.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    // The file there before stays as it was.
    std::ofstream(dir / "full.txt") << "old";
    auto sink = viewer::FileSink::Create(dir / "full.txt");
    ASSERT_TRUE(sink);
    const std::string line(99, 'x');
    for (int i = 0; i < 30000; ++i) sink->ShowData(line + "\r");  // 3 MB: past what it buffers
    // Results are kept in locals and checked once the limit and signal handler, which are
    // process-wide, are restored.
    const bool openAfter = sink->Open();
    sink->ShowData("more\r");
    const bool closed = sink->Close();

    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(openAfter);
    EXPECT_FALSE(closed);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Cannot Write File : " + (dir / "full.txt").string());
    EXPECT_EQ(ReadSunkFile(dir / "full.txt"), "old");
    // Only full.txt remains, so the failed output left no extra file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}
