// Finding images under a host folder, their names and loaders, the shell form
// of their paths (read back by bash), and the listing file.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>

#include "disc/host_services.h"
#include "listings/folder_scan.h"
#include "listings/listing_file.h"
#include "support/fake_host.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"
#include "support/cannot_run.h"

namespace {

namespace fs = std::filesystem;

// Parent folders come first because an ofstream does not create them. The single byte "x" is no
// disc image, so a test that finds such a file shows that the scan goes by the name and not by the
// contents.
void Touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

// Calls `onEvent` with the number of events processed so far, keeping the other fakes.
class ScriptedEvents final : public host::EventPump {
public:
    // Takes a copy of the services installed at this moment, swaps in itself as the event pump and
    // installs the copy. The fakes must therefore be in place before this is built, as they are
    // when a fixture's FakeHost exists first.
    explicit ScriptedEvents(std::function<void(int)> onEvent) : mOnEvent(std::move(onEvent)) {
        host::Services s = host::Current();
        s.events = this;
        host::Install(s);
    }
    // The count goes up before the call, so the callback sees 1 for the first batch of events.
    void ProcessEvents() override { mOnEvent(++count); }
    int count = 0;

private:
    std::function<void(int)> mOnEvent;
};

// Keeps the order of the scan, which the tests compare, and drops the temporary folder's own path,
// which they cannot know in advance.
std::vector<std::string> Relative(const std::vector<fs::path>& images, const fs::path& root) {
    std::vector<std::string> r;
    for (const auto& p : images) r.push_back(fs::relative(p, root).string());
    return r;
}

TEST(ImageNames, FoundByTheirLastFourCharactersLoadedByWhatTheyContain) {
    struct Case {
        const char* name;
        bool found;
        listings::ImageLoader loader;
    };
    using L = listings::ImageLoader;
    // The two questions are answered apart. "x.adf.adl" is found by its ending ".adl", yet ".adf"
    // inside it wins the choice of loader. "x.adl.bak" and "x.adfx" contain an extension and so
    // have a loader, but their last four characters are ".bak" and "adfx", so a scan passes them
    // over. Upper and lower case count as the same, and ".adf" alone is a full match.
    for (const Case& c : {Case{"a.adf", true, L::kAdf}, Case{"a.adl", true, L::kAdl}, Case{"GAMES.ADF", true, L::kAdf},
                          Case{"Mixed.AdL", true, L::kAdl}, Case{"x.adf.adl", true, L::kAdf},
                          Case{"x.adl.bak", false, L::kAdl}, Case{"adf", false, L::kNone},
                          Case{".adf", true, L::kAdf}, Case{"x.dat", false, L::kNone}, Case{"x.adfx", false, L::kAdf}}) {
        EXPECT_EQ(listings::IsImageName(c.name), c.found) << c.name;
        EXPECT_EQ(listings::LoaderOf(c.name), c.loader) << c.name;
    }
}

// The singular is for exactly 1; zero takes the plural.
TEST(ImageNames, FoundLabel) {
    EXPECT_EQ(listings::FoundText(0), "Found 0 Images");
    EXPECT_EQ(listings::FoundText(1), "Found 1 Image");
    EXPECT_EQ(listings::FoundText(2), "Found 2 Images");
    EXPECT_EQ(listings::FoundText(10000), "Found 10000 Images");
}

class FolderScanTest : public ::testing::Test {
protected:
    // Reports to the fake progress window in `host`, so a test can read the labels afterwards.
    // Without a second argument the scan is not interrupted.
    std::vector<fs::path> Scan(const fs::path& folder, const std::function<bool()>& keepGoing = [] { return true; }) {
        std::vector<fs::path> images;
        listings::AuditDirectories(host.progress, folder, images, keepGoing);
        return images;
    }
    FakeHost host;
    TempDir dir;
};

TEST_F(FolderScanTest, OwnImagesFirstThenEachSubfolderWithEverythingBelowIt) {
    const fs::path root = dir / "root";
    for (const char* f : {"c.adf", "a.adl", "sub/b.adf", "sub/deeper/e.adl", "sub/a0.adf", "Zz/d.ADL", "x.adf.adl",
                          "x.adl.bak", "notes.txt", ".hidden.adf", "B.ADF"})
        Touch(root / f);
    // Case is ignored in the order, so "B.ADF" falls between "a.adl" and "c.adf", and "sub" comes
    // before "Zz". Of the eleven files "x.adl.bak" and "notes.txt" drop out, which leaves the nine
    // of the last label.
    const auto images = Relative(Scan(root), root);
    EXPECT_EQ(images, (std::vector<std::string>{".hidden.adf", "a.adl", "B.ADF", "c.adf", "x.adf.adl", "sub/a0.adf",
                                                "sub/b.adf", "sub/deeper/e.adl", "Zz/d.ADL"}));
    EXPECT_EQ(host.progress.labels.back(), "Found 9 Images");
    EXPECT_EQ(host.progress.labels.front(), "Found 1 Image");
}

TEST_F(FolderScanTest, FollowsNoLinkAndTakesRegularFilesOnly) {
    const fs::path root = dir / "root";
    Touch(dir / "elsewhere/far.adf");
    Touch(root / "real.adf");
    // The links cover a folder outside the root, an image inside it, an image outside it, and the
    // root itself. Following "loop" would lead the scan back into the folder it is in.
    fs::create_directory_symlink(dir / "elsewhere", root / "linked");
    fs::create_symlink(root / "real.adf", root / "alias.adf");
    fs::create_symlink(dir / "elsewhere/far.adf", root / "far.adl");
    fs::create_directory_symlink(root, root / "loop");
    // A pipe can carry an image's name without being a regular file. Opening one for reading would
    // normally wait for a writer.
    ASSERT_EQ(::mkfifo((root / "pipe.adf").c_str(), 0600), 0);
    // A folder named like an image is not listed as one, but it is still entered, so "inside.adl"
    // must turn up below it.
    fs::create_directory(root / "folder.adf");
    Touch(root / "folder.adf/inside.adl");
    const auto images = Relative(Scan(root), root);
    EXPECT_EQ(images, (std::vector<std::string>{"real.adf", "folder.adf/inside.adl"}));
}

// A bind mount can lead back into a folder already scanned; the scan enters no
// folder twice (needs mount rights; skipped without them).
TEST_F(FolderScanTest, FolderReachedAgainThroughABindMountIsScannedOnce) {
    const fs::path root = dir / "root";
    Touch(root / "a.adf");
    fs::create_directories(root / "sub" / "again");
    // Ties the mount to the scope of the test. The destructor runs when the test body ends, before
    // the fixture's `dir` is destroyed, and unmounts only what was really mounted.
    struct Bind {
        fs::path at;
        bool ok = false;
        Bind(const fs::path& from, const fs::path& to) : at(to) { ok = ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0; }
        ~Bind() {
            if (ok) ::umount(at.c_str());
        }
    } bind(root, root / "sub" / "again");
    if (!bind.ok) SECTROVE_CANNOT_RUN("no right to bind-mount here");
    const auto images = Relative(Scan(root), root);
    // A bind mount is no symbolic link, so refusing links does not help here. Scanning the mounted
    // folder as a new one would add "sub/again/a.adf", the same file under a second path.
    EXPECT_EQ(images, std::vector<std::string>{"a.adf"});
}

TEST_F(FolderScanTest, UnreadableOrMissingFolderFindsNothing) {
    EXPECT_TRUE(Scan(dir / "missing").empty());
    Touch(dir / "file.adf");
    // A regular file given as the folder yields nothing, not even itself, although its name is an
    // image name.
    EXPECT_TRUE(Scan(dir / "file.adf").empty());
}

TEST_F(FolderScanTest, CancelDuringTheScanStopsAtOnce) {
    const fs::path root = dir / "root";
    for (const char* f : {"a.adf", "b.adf", "c.adf", "d.adf", "sub/e.adf"}) Touch(root / f);
    bool cancel = false;
    // The flag is raised from inside the second round of event processing, the way a click on
    // Cancel would arrive, and the scan learns of it through the keepGoing callback.
    ScriptedEvents events([&](int n) {
        if (n == 2) cancel = true;
    });
    const auto images = Scan(root, [&] { return !cancel; });
    EXPECT_LE(images.size(), 2u);
    for (const auto& p : images) EXPECT_EQ(p.parent_path(), root);  // no subfolder was entered
    // A count that stays at 2 shows that the scan processed no further events once it was told to
    // stop.
    EXPECT_EQ(events.count, 2);
}

TEST_F(FolderScanTest, ManyFoldersAndImagesAreNotCapped) {
    const fs::path root = dir / "root";
    // Makes f0 to f1000, which is 1001 folders. Just f7 and f1000 hold images, 30 and 1, so the
    // scan has to get past 999 empty folders to reach the total of 31.
    for (int f = 0; f < 1001; ++f) fs::create_directories(root / ("f" + std::to_string(f)));
    for (int i = 0; i < 30; ++i) Touch(root / "f7" / ("i" + std::to_string(i) + ".adl"));
    Touch(root / "f1000" / "last.adf");
    const auto images = Scan(root);
    ASSERT_EQ(images.size(), 31u);
    EXPECT_EQ(images.front().filename(), "last.adf");  // "f1000" sorts before "f7"
}

// Runs bash on a script that prints its first argument as given by `word`.
std::string BashReads(const std::string& word, const fs::path& scratch) {
    // The word goes into a script file and not onto the command line below, because std::system
    // hands its text to sh first, and that shell would interpret the word before bash saw it.
    const fs::path script = scratch / "echo.sh";
    const fs::path out = scratch / "out.bin";
    {
        std::ofstream s(script, std::ios::binary);
        // The word stands unquoted, so its own escapes must hold it together. If "/a b" were
        // written bare, printf would get two arguments and print "/ab", which no longer matches
        // the path. The '%s' format adds no newline.
        s << "printf '%s' " << word << " > '" << out.string() << "'\n";
    }
    // The inner block above has closed the script by now, so its text is on disk when bash reads
    // it. A failing bash gives a marker that matches none of the tested paths.
    if (std::system(("bash '" + script.string() + "'").c_str()) != 0) return "<bash failed>";
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ShellPath, BashReadsEveryPathBackUnchanged) {
    TempDir scratch;
    // Between them the paths hold blanks, both kinds of quote, expansions, glob patterns,
    // operators, control codes and bytes that are not valid UTF-8. A path on Linux is a string of
    // bytes, so the last kind must survive as well.
    const std::vector<std::string> paths{
        "/home/user/discs/games.adl",
        "/tmp/with space/a b.adf",
        "/tmp/quotes'\"/x.adf",
        "/tmp/$HOME/`id`/$(id)/x.adf",
        "/tmp/glob*?[a]{b,c}/~user/x.adf",
        "/tmp/semi;amp&pipe|lt<gt>/#hash!bang/x.adf",
        "/tmp/back\\slash/x.adf",
        std::string("/tmp/cr\rlf\ntab\t/x.adf"),
        std::string("/tmp/ctl\x01\x1b\x7f/x.adf"),
        "/tmp/caf\xc3\xa9/\xff\xfe raw.adf",
        "/tmp/-dash/=eq/%pct/@at/+plus/,comma/:colon.adf",
    };
    for (const std::string& p : paths) {
        const std::string shell = listings::ShellPath(p);
        EXPECT_EQ(BashReads(shell, scratch.path()), p) << shell;
        // The shell form has to spell carriage returns and line feeds as escapes, even for the
        // path that contains both. A raw carriage return would also gain a line feed in a
        // ListingFile and split the path over two lines.
        EXPECT_EQ(shell.find('\r'), std::string::npos);
        EXPECT_EQ(shell.find('\n'), std::string::npos);
    }
    EXPECT_EQ(listings::ShellPath("/home/user/discs/games.adl"), "/home/user/discs/games.adl");
    EXPECT_EQ(listings::ShellPath("/a b"), "/a\\ b");
}

TEST(ListingFile, EveryCarriageReturnGetsALineFeed) {
    TempDir dir;
    listings::ListingFile out;
    ASSERT_TRUE(out.Create(dir / "exall.txt").ok());
    // Covers a carriage return at the start of a chunk and two in a row. "\r/path\r\r" becomes
    // "\r\n/path\r\n\r\n", so an empty line stays an empty line.
    out.ShowData("\r/path\r\r");
    // The chunk ends without a carriage return, and the next one must follow directly: chunks are
    // pieces of a stream, not lines.
    out.ShowData("line\rno end");
    out.ShowData(std::string(100000, 'x') + "\r");
    ASSERT_TRUE(out.Close().ok());
    const auto bytes = testsupport::ReadHostFile(dir / "exall.txt");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text, "\r\n/path\r\n\r\nline\r\nno end" + std::string(100000, 'x') + "\r\n");
}

TEST(ListingFile, ReplacesAnExistingFile) {
    TempDir dir;
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // Create. It is longer than the new text, so a file that was not emptied would keep a visible
    // tail.
    std::ofstream(dir / "exall.txt") << "old contents that are longer";
    listings::ListingFile out;
    ASSERT_TRUE(out.Create(dir / "exall.txt").ok());
    out.ShowData("new\r");
    ASSERT_TRUE(out.Close().ok());
    const auto bytes = testsupport::ReadHostFile(dir / "exall.txt");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new\r\n");
}

TEST(ListingFile, FileThatCannotBeCreatedIsRefused) {
    TempDir dir;
    // Opening a pipe for writing normally waits until something reads from it. Create has to
    // refuse it without such a wait, or the test would hang.
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    for (const fs::path& p : {dir / "no/such/folder/exall.txt", dir / "fifo.txt", dir / "folder"}) {
        listings::ListingFile out;
        const Outcome created = out.Create(p);
        EXPECT_FALSE(created.ok()) << p;
        EXPECT_EQ(created.message(), "Cannot Create File : " + p.string());
        // Producers look at Open to decide whether to go on, so a sink whose file was refused must
        // report itself closed.
        EXPECT_FALSE(out.Open());
    }
}

// A write that fails (here: past the process's file size limit, which holds for
// root too) is reported when the file is closed, and the sink closes at once.
TEST(ListingFile, FailedWriteIsReported) {
    TempDir dir;
    const fs::path file = dir / "exall.txt";
    // The size limit holds for a whole process and could not be raised again without privileges,
    // so it is set in a child and the test run itself keeps its own limits.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. With it ignored, a write past the limit fails
        // with an error, which is the case to be tested.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        listings::ListingFile out;
        // Code 2 tells a failed creation apart from a wrong report at the end, which gives 1. The
        // child leaves through _exit so that it does not run the exit handlers it inherited from
        // the test program.
        if (!out.Create(file).ok()) ::_exit(2);
        // Up to 1,000,000 bytes are offered against a limit of 4096, and the loop ends early once
        // the sink closes itself. The check afterwards would fail if all 100 chunks had been
        // accepted.
        for (int i = 0; i < 100 && out.Open(); ++i) out.ShowData(std::string(10000, 'x'));
        const bool stillOpen = out.Open();
        const Outcome closed = out.Close();
        ::_exit(!stillOpen && !closed.ok() && closed.message() == "Cannot Write File : " + file.string() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to read, so this has to hold before the code is
    // compared.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
