// "*EXALL Drive" end to end over real image files in a temporary folder: the
// listing file's layout, progress, cancel, images that cannot be read, the
// operation gate and the disc the run leaves open.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/mount.h>

#include <csignal>

#include <deque>
#include <fstream>
#include <functional>

#include "browser/catalogue_display.h"
#include "browser/disc_commands.h"
#include "disc/host_services.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "listing_fixture.h"
#include "listings/exall_drive.h"
#include "support/fake_host.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"
#include "support/cannot_run.h"

namespace {

using listtest::kStars;

namespace fs = std::filesystem;
using testsupport::FileSpec;
using testsupport::ImageBuilder;
using testsupport::ImageFileKind;

// Runs ExAllDrive::DiscEXALLDrive_Action on image files in a temporary folder and judges it by the
// listing file, the progress values and the disc left in Module1. A run settles unsaved changes,
// asks for the folder, then for the listing file, scans, lists, and leaves a disc open; a refusal
// at one step keeps the later ones from starting. The fakes hold the dialog answers, which a test
// sets before the run. Events calls back from inside a run, which is where tests cancel it or
// change files under it.
class Display final : public browser::CatalogueDisplay {
public:
    void RebuildTree() override { ++rebuilds; }
    void RefillList() override {}
    int rebuilds = 0;
};

// Both choices come back empty, as if the user had cancelled. Answering Yes to the save question
// therefore still saves nothing.
class DiscDialogs final : public browser::DiscDialogs {
public:
    std::optional<fs::path> ChooseImageToOpen() override { return std::nullopt; }
    std::optional<fs::path> ChooseSaveFile(const std::string&) override { return std::nullopt; }
};

// The two optionals are the answers to give, empty meaning cancelled. The ask count and the
// proposals show whether the run got as far as each dialog.
class Dialogs final : public listings::ExAllDialogs {
public:
    std::optional<fs::path> ChooseFolder() override {
        ++folderAsks;
        return folder;
    }
    std::optional<fs::path> ChooseListingFile(const std::string& proposed) override {
        proposals.push_back(proposed);
        return listing;
    }
    std::optional<fs::path> folder, listing;
    int folderAsks = 0;
    std::vector<std::string> proposals;
};

class Events final : public host::EventPump {
public:
    Events() {
        // Starts from the services in force and replaces the event pump alone, so the fake host's
        // messages, questions and progress keep working.
        host::Services s = host::Current();
        s.events = this;
        host::Install(s);
    }
    // Called while the run is under way, so onEvent sees the progress, the gate and the files as
    // they stand between two steps.
    void ProcessEvents() override {
        ++count;
        if (onEvent) onEvent();
    }
    std::function<void()> onEvent;
    int count = 0;
};

class ExAllDriveTest : public ::testing::Test {
protected:
    // The listing file lies beside the discs folder, not in it, so the scan does not come across
    // it unless a test moves it there.
    ExAllDriveTest() : commands(discDialogs, display, [] {}), drive(dialogs, host.progress, commands, display) {
        dialogs.folder = dir / "discs";
        dialogs.listing = dir / "exall.txt";
        fs::create_directories(dir / "discs");
    }

    // An image holding one file `name`, 10 bytes at sector 0x10, loaded at &1900.
    static ImageBuilder Image(std::uint32_t sectors, const std::string& name) {
        ImageBuilder img(sectors);
        // These values reappear in EntryLine: 10 bytes as 0000000A, sector 0x10 as 000010. Change
        // both together.
        img.AddFile("$", FileSpec{.name = name, .load = 0x1900, .exec = 0x1900,
                                  .bytes = std::vector<std::uint8_t>(10), .start = 0x10});
        return img;
    }
    fs::path Put(const std::string& relative, const ImageBuilder& img, ImageFileKind kind) {
        const fs::path p = dir / "discs" / relative;
        // Needed for names such as sub/b.adf, whose folder does not exist yet.
        fs::create_directories(p.parent_path());
        testsupport::WriteImageFile(p, img.Bytes(), kind);
        return p;
    }
    // The three images of most tests: a.adl, c.adf and sub/b.adf (a 40-track disc).
    void PutThree() {
        // The scan takes a folder's own files before its subfolders, so the order is a, c, b. With
        // 16 sectors to a track, 640 sectors make 40 tracks and 1280 make 80.
        a = Put("a.adl", Image(2560, "AAA"), ImageFileKind::AdlInterleaved);
        c = Put("c.adf", Image(1280, "CCC"), ImageFileKind::Adf);
        b = Put("sub/b.adf", Image(640, "BBB"), ImageFileKind::Adf);
    }
    std::string Listing() const {
        const auto bytes = testsupport::ReadHostFile(dir / "exall.txt");
        return std::string(bytes.begin(), bytes.end());
    }
    // The listing file split at CR LF; a CR or LF on its own fails the test.
    std::vector<std::string> ListingLines() const {
        const std::string text = Listing();
        std::vector<std::string> lines;
        std::size_t from = 0;
        // An empty file gives no lines at all, and a text ending in CR LF adds no empty line after
        // it.
        while (from < text.size()) {
            const auto at = text.find("\r\n", from);
            if (at == std::string::npos) {
                ADD_FAILURE() << "text after the last CR LF";
                break;
            }
            lines.push_back(text.substr(from, at - from));
            from = at + 2;
        }
        // The split removes whole CR LF pairs, so a stray one stays inside its line: "x\r\r\n"
        // leaves "x\r" and fails here.
        for (const auto& l : lines)
            EXPECT_TRUE(l.find('\r') == std::string::npos && l.find('\n') == std::string::npos) << l;
        return lines;
    }
    static std::string EntryLine(const std::string& name) {
        // The name may have at most 10 characters; a longer one would make the unsigned
        // subtraction wrap to a huge padding.
        return name + std::string(10 - name.size(), ' ') + " WR (00)  00001900  00001900  0000000A  000010";
    }

    // Members are built in this order. commands and drive are handed references to the ones above
    // them, so those must stay declared first.
    FakeHost host;
    TempDir dir;
    Display display;
    DiscDialogs discDialogs;
    Dialogs dialogs;
    browser::DiscCommands commands;
    listings::ExAllDrive drive;
    fs::path a, b, c;
};

TEST_F(ExAllDriveTest, ListsEveryImageInScanOrderIntoOneFile) {
    PutThree();
    // False is also the result of a full run. In these tests true comes back only when the folder
    // dialog is cancelled.
    EXPECT_FALSE(drive.DiscEXALLDrive_Action());
    EXPECT_EQ(dialogs.proposals, std::vector<std::string>{"exall.txt"});
    const auto lines = ListingLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(Listing().substr(0, 2), "\r\n");
    // Each image: an empty line, its path, an empty line, then its *EXALL.
    const std::vector<std::string> blockA{"", a.string(), "", kStars, "$", kStars};
    // Guards the begin() + 6 below, which would run past the end of a shorter listing.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), blockA);
    std::vector<std::string> paths;
    // A path is told from other text by the empty line on either side and by starting with the
    // temporary folder; the bounds keep both neighbours inside the list.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i)
        if (lines[i - 1].empty() && lines[i + 1].empty() && lines[i].rfind(dir.path().string(), 0) == 0)
            paths.push_back(lines[i]);
    EXPECT_EQ(paths, (std::vector<std::string>{a.string(), c.string(), b.string()}));
    // Each block holds its own image's catalogue.
    const auto at = [&](const std::string& s) { return std::find(lines.begin(), lines.end(), s) - lines.begin(); };
    // The positions must rise as a, AAA, c, CCC, b, BBB, so an image's entry falls between its own
    // path and the next one.
    EXPECT_LT(at(a.string()), at(EntryLine("AAA")));
    EXPECT_LT(at(EntryLine("AAA")), at(c.string()));
    EXPECT_LT(at(c.string()), at(EntryLine("CCC")));
    EXPECT_LT(at(EntryLine("CCC")), at(b.string()));
    EXPECT_LT(at(b.string()), at(EntryLine("BBB")));
    EXPECT_EQ(lines.back(), "");  // *EXALL's empty line after the entries

    EXPECT_EQ(host.progress.title, "*EXALL Progress");
    EXPECT_EQ(host.progress.labels,
              (std::vector<std::string>{"Found 0 Images", "Found 1 Image", "Found 2 Images", "Found 3 Images"}));
    // One value at the start and one after each image: 0, 33.3, 66.7, 100. The tests below rely on
    // this, taking a size of 2 to mean that one image is done and the next not begun.
    ASSERT_EQ(host.progress.values.size(), 4u);
    EXPECT_DOUBLE_EQ(host.progress.values[0], 0.0);
    EXPECT_DOUBLE_EQ(host.progress.values[1], 100.0 / 3.0);
    EXPECT_DOUBLE_EQ(host.progress.values[2], 200.0 / 3.0);
    EXPECT_DOUBLE_EQ(host.progress.values[3], 100.0);
    EXPECT_EQ(host.progress.closes, 1);

    // The last image listed is open again by the open rules: a 40-track disc.
    EXPECT_EQ(Module1::gsFile, b);
    // gsFile has the whole path, gsRoot the file name alone.
    EXPECT_EQ(Module1::gsRoot, "b.adf");
    EXPECT_FALSE(Module1::gDirty);
    EXPECT_EQ(Module1::DiscImg->Tracks(), 40);
    EXPECT_GE(display.rebuilds, 1);
    EXPECT_FALSE(ops::Busy());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(host.waitCursor);
}

TEST_F(ExAllDriveTest, ListingFileNamedAsAnImageIsNotListed) {
    PutThree();
    // Now the listing file is inside the scanned folder and has an image's extension, so only its
    // being left out on purpose keeps it off the list.
    dialogs.listing = dir / "discs" / "z.adl";
    (void)drive.DiscEXALLDrive_Action();
    EXPECT_EQ(drive.FileList(), (std::vector<fs::path>{a, c, b}));
    EXPECT_EQ(Module1::gsFile, b);
}

TEST_F(ExAllDriveTest, RunHoldsTheOperationGate) {
    PutThree();
    Events events;
    std::vector<std::string> titles;
    events.onEvent = [&] { titles.push_back(ops::Title()); };
    (void)drive.DiscEXALLDrive_Action();
    // Without at least one event the loop below would check nothing and pass.
    ASSERT_FALSE(titles.empty());
    for (const auto& t : titles) EXPECT_EQ(t, "*EXALL Progress");
    EXPECT_FALSE(ops::Busy());
}

TEST_F(ExAllDriveTest, RefusedWhileAnotherOperationRuns) {
    PutThree();
    // The gate is held until the end of the test, so the command has to give up before it asks for
    // a folder.
    auto other = ops::TryAcquire("Save Image");
    ASSERT_TRUE(other);
    EXPECT_FALSE(drive.DiscEXALLDrive_Action());
    EXPECT_EQ(dialogs.folderAsks, 0);
    EXPECT_FALSE(fs::exists(dir / "exall.txt"));
}

TEST_F(ExAllDriveTest, CancelledDialogsEndTheCommand) {
    PutThree();
    // Cancelling the folder gives true and the listing file is never asked for; cancelling the
    // listing file gives false. In neither case is a file created or the progress shown.
    dialogs.folder.reset();
    EXPECT_TRUE(drive.DiscEXALLDrive_Action());
    EXPECT_TRUE(dialogs.proposals.empty());
    dialogs.folder = dir / "discs";
    dialogs.listing.reset();
    EXPECT_FALSE(drive.DiscEXALLDrive_Action());
    EXPECT_FALSE(fs::exists(dir / "exall.txt"));
    EXPECT_EQ(host.progress.shows, 0);
}

TEST_F(ExAllDriveTest, ChangedDiscIsOfferedForSavingFirst) {
    PutThree();
    Module1::gDirty = true;
    // The answer No lets the run go on; what counts here is that the question came exactly once.
    host.answerYes = false;
    (void)drive.DiscEXALLDrive_Action();
    EXPECT_EQ(host.questions, std::vector<std::string>{"Save your changes now ?"});
}

TEST_F(ExAllDriveTest, ADismissedSaveQuestionOrACancelledSaveStopsTheScan) {
    PutThree();
    // A mark in sector 7 by which this very disc is known again; a reloaded or blank disc would
    // not carry it.
    Module1::DiscImg->SetData(7 * 256, 0x3C);
    for (bool dismissed : {true, false}) {
        // Set anew for each round, so that the second round asks the question by itself; two
        // questions in all are expected below.
        Module1::gDirty = true;
        host.answerCancel = dismissed;
        host.answerYes = !dismissed;  // Yes, and then the save dialog is cancelled
        EXPECT_FALSE(drive.DiscEXALLDrive_Action());
        EXPECT_EQ(dialogs.folderAsks, 0);
        EXPECT_TRUE(Module1::gDirty);
        EXPECT_EQ(Module1::DiscImg->Data(7 * 256), 0x3C) << "the changed disc is still the current one";
        EXPECT_FALSE(fs::exists(dir / "exall.txt"));
    }
    EXPECT_EQ(host.questions.size(), 2u);
}

TEST_F(ExAllDriveTest, ImageThatVanishedIsRefusedNotListedAsThePreviousOne) {
    PutThree();
    Events events;
    // After the first image is listed, the second disappears.
    events.onEvent = [&] {
        // Two values mean that a is listed and c, the second in scan order, is still to come.
        // Removing it again at a later event does no harm, as fs::remove accepts a missing file.
        if (host.progress.values.size() == 2) fs::remove(c);
    };
    (void)drive.DiscEXALLDrive_Action();
    const auto lines = ListingLines();
    const auto from = std::find(lines.begin(), lines.end(), c.string());
    ASSERT_NE(from, lines.end());
    EXPECT_EQ(*(from + 1), "");
    // The refusal takes the place of the catalogue and gives the file name only. The empty line
    // after it already opens the block of b, so the run went on.
    EXPECT_EQ(*(from + 2), "Cannot Read Disc Image : c.adf");
    EXPECT_EQ(*(from + 3), "");
    EXPECT_EQ(*(from + 4), b.string());
    // The disc of a is still in memory when c fails; a second AAA line would mean it had been
    // listed again under the path of c.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), EntryLine("AAA")), 1);
    EXPECT_EQ(Module1::gsFile, b);
}

// A regular file whose bytes cannot be read: the process's own memory file,
// bound over an image's name (needs mount rights; skipped without them).
TEST_F(ExAllDriveTest, ImageTheLoaderCannotReadIsRefusedNotListedAsThePreviousOne) {
    PutThree();
    // The mount is undone when the test body ends, before the fixture's temporary folder goes; a
    // file that is still a mount point cannot be deleted.
    struct Bind {
        fs::path at;
        bool ok = false;
        Bind(const fs::path& from, const fs::path& to) : at(to) { ok = ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0; }
        ~Bind() {
            if (ok) ::umount(at.c_str());
        }
    } bind("/proc/self/mem", c);
    if (!bind.ok) SECTROVE_CANNOT_RUN("no right to bind-mount here");
    (void)drive.DiscEXALLDrive_Action();
    const auto lines = ListingLines();
    const auto from = std::find(lines.begin(), lines.end(), c.string());
    ASSERT_NE(from, lines.end());
    EXPECT_EQ(*(from + 2), "Cannot Read Disc Image : c.adf");
    EXPECT_EQ(*(from + 4), b.string());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), EntryLine("AAA")), 1);
}

TEST_F(ExAllDriveTest, ImageReplacedByAFifoIsNeverOpened) {
    PutThree();
    Events events;
    events.onEvent = [&] {
        // The test for a regular file makes the swap happen once: afterwards c is a FIFO, and a
        // second mkfifo on a name in use would fail.
        if (host.progress.values.size() == 2 && fs::is_regular_file(c)) {
            fs::remove(c);
            ASSERT_EQ(::mkfifo(c.c_str(), 0600), 0);
        }
    };
    (void)drive.DiscEXALLDrive_Action();
    const auto lines = ListingLines();
    const auto from = std::find(lines.begin(), lines.end(), c.string());
    ASSERT_NE(from, lines.end());
    // Opening a FIFO for reading waits until someone writes to it, so a run that opened c would
    // hang and never get here.
    EXPECT_EQ(*(from + 2), "Cannot Read Disc Image : c.adf");
}

TEST_F(ExAllDriveTest, FileWhoseRootIsNoDirectoryGetsTheRefusalLine) {
    ImageBuilder broken = Image(1280, "XXX");
    // The file itself reads well, but its root lacks the marker. It therefore gets the directory
    // refusal and not the "Cannot Read" line.
    broken.RemoveHugo("$");
    const fs::path x = Put("x.adf", broken, ImageFileKind::Adf);
    (void)drive.DiscEXALLDrive_Action();
    // The whole file is compared, so no row of stars may surround the refusal and no empty line
    // may follow it.
    EXPECT_EQ(Listing(), "\r\n" + x.string() + "\r\n\r\nThis does not appear to be a Directory structure\r\n");
}

TEST_F(ExAllDriveTest, CancelDuringTheListingKeepsTheBlocksWritten) {
    PutThree();
    Events events;
    events.onEvent = [&] {
        // Raised after a is listed and before c is begun, so the run stops between two blocks and
        // not inside one.
        if (host.progress.values.size() == 2) Module1::gCancel = true;
    };
    (void)drive.DiscEXALLDrive_Action();
    const auto lines = ListingLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), a.string()), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.string()), 0);
    // A cancelled run leaves the bar at the share really done, one image of three, and does not
    // jump to 100.
    EXPECT_EQ(host.progress.values.back(), 100.0 / 3.0);
    EXPECT_EQ(host.progress.closes, 1);
    // The disc left open is the last one listed, not the last one found.
    EXPECT_EQ(Module1::gsFile, a);
    EXPECT_FALSE(ops::Busy());
}

TEST_F(ExAllDriveTest, AbortFromTheMainWindowStopsTheRun) {
    PutThree();
    Events events;
    events.onEvent = [&] {
        // The same moment as in the cancel test, but the stop comes through the operation gate and
        // Module1::gCancel is left alone.
        if (host.progress.values.size() == 2) ops::RequestAbort();
    };
    (void)drive.DiscEXALLDrive_Action();
    const auto lines = ListingLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.string()), 0);
    EXPECT_FALSE(ops::Busy());
}

TEST_F(ExAllDriveTest, CancelDuringTheScanListsNothingAndReopensThePreviousDisc) {
    PutThree();
    // Kept outside the discs folder, so the scan cannot find it and it can only be open at the end
    // by being reopened.
    const fs::path previous = dir / "previous.adf";
    testsupport::WriteImageFile(previous, Image(1280, "PREV").Bytes(), ImageFileKind::Adf);
    ASSERT_TRUE(commands.OpenDisc(previous));
    Events events;
    // Set at the first event and at each one after, so the run is cancelled before an image is
    // listed and the only progress value is 0.
    events.onEvent = [&] { Module1::gCancel = true; };
    (void)drive.DiscEXALLDrive_Action();
    EXPECT_EQ(Listing(), "");
    EXPECT_EQ(Module1::gsFile, previous);
    EXPECT_EQ(host.progress.values, std::vector<double>{0.0});
}

TEST_F(ExAllDriveTest, NoImageAndNoFileEndsWithABlankDisc) {
    // No file is open and PutThree is not called, so there is neither a listed image nor a
    // previous one to go back to.
    Module1::gsFile.clear();
    Module1::gsRoot = "NewDisc.adl";
    (void)drive.DiscEXALLDrive_Action();
    EXPECT_EQ(Listing(), "");
    EXPECT_EQ(host.progress.labels, std::vector<std::string>{"Found 0 Images"});
    EXPECT_EQ(host.progress.values, std::vector<double>{0.0});
    EXPECT_EQ(Module1::gsRoot, "NewDisc.adl");
    EXPECT_TRUE(Module1::gsFile.empty());
    // The blank disc counts as changed, since no file holds it. The H checked next is the first
    // letter of its root's marker, so it is a formatted disc.
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_EQ(Module1::DiscImg->Data(2 * 256 + 1), 'H');
    EXPECT_GE(display.rebuilds, 1);
}

TEST_F(ExAllDriveTest, ListingFileThatCannotBeCreatedIsReported) {
    PutThree();
    // The parent folders do not exist, so creating the file fails. That happens before the
    // progress is shown, and the gate and the wait cursor must still be given back.
    dialogs.listing = dir / "no" / "such" / "exall.txt";
    EXPECT_FALSE(drive.DiscEXALLDrive_Action());
    EXPECT_EQ(host.messages, std::vector<std::string>{"Cannot Create File : " + dialogs.listing->string()});
    EXPECT_EQ(host.progress.shows, 0);
    EXPECT_FALSE(ops::Busy());
    EXPECT_FALSE(host.waitCursor);
}

// A listing file that fills up (here: the process's file size limit, which
// binds root too) is reported, and no more images are listed into it.
TEST_F(ExAllDriveTest, ListingFileThatCannotBeWrittenIsReported) {
    PutThree();
    // A hard limit cannot be raised again without privilege, so the run happens in a child and the
    // test process keeps its own. The images are written before this, as they are far larger than
    // 512 bytes.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going past the limit sends SIGXFSZ, which ends the process by default. Once it is
        // ignored the write fails with an error the program can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{512, 512};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        (void)drive.DiscEXALLDrive_Action();
        // A failed expectation in the child would not reach the parent's results, so the findings
        // are gathered and passed back as the exit status. Leaving by _exit skips the destructors,
        // so the temporary folder stays for the parent to remove.
        const bool reported =
            host.messages == std::vector<std::string>{"Cannot Write File : " + dialogs.listing->string()};
        const bool stopped = host.progress.values.size() < 4;  // 0, then fewer than three images
        ::_exit(reported && stopped && !ops::Busy() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Tells a child killed by a signal from one that ended by itself; only then does the exit
    // status mean anything.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
