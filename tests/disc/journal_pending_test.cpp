// A killed save's journal that has not been applied is part of the disc; one
// that cannot be read keeps its image read-only; only the user's own journals
// are applied; those set aside are few, named and never in a save's way; a
// file replaced whole loses its old journal; a failed save stays failed
// through a power cut; records stay inside the image; a journal is found
// under a name made after the crash.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "disc/adfs_layout.h"
#include "disc/atomic_file.h"
#include "disc/catalogue_readers.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "disc/save_journal.h"
#include "disc_test_files.h"
#include "journal_fixture.h"
#include "support/fake_host.h"
#include "support/faults.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;
using testsupport::ImageBuilder;
using namespace disctest;
using Messages = std::vector<std::string>;
using ::testing::IsEmpty;

Bytes ImageNow(std::size_t n) {
    Bytes whole(n);
    Module1::DiscImg->ReadBytes(0, whole);
    return whole;
}

using PendingJournal = JournalTest;

// The image refuses every write after the first one asked (the open's own).
void RefuseImageWrites() {
    posix_io::SetFaultHook([asked = 0](posix_io::Op op, int fd) mutable {
        return op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ++asked > 1;
    });
}

// --- a pending save is part of the disc ----------------------------------------------

TEST_F(PendingJournal, TheDiscShownEditedAndSavedIsTheImageWithTheJournalsBytes) {
    KilledSave();
    RefuseImageWrites();
    EXPECT_EQ(Open(path), Messages{"Unfinished Save Not Completed : " + path.string()});
    posix_io::SetFaultHook({});
    // The disc as the journal makes it: its map, its catalogue, its files.
    EXPECT_EQ(ImageNow(discs.after.size()), discs.after);
    EXPECT_EQ(Module2::GetTitle(adfs::kRootSector).substr(0, 6), "Edited");
    // An edit on top, in a sector the journal changed and in one it did not.
    const Bytes extra = Pattern(3000, 9);
    const std::int64_t at = 300 * 256;
    Module1::DiscImg->WriteBytes(at, extra);
    Module1::DiscImg->WriteBytes(2 * 256 + 100, Bytes(4, 0x42));
    EXPECT_THAT(Save(path), IsEmpty());
    Module1::DiscImg->CloseFile();
    Bytes expected = discs.after;
    std::copy(extra.begin(), extra.end(), expected.begin() + at);
    std::fill_n(expected.begin() + 2 * 256 + 100, 4, 0x42);
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"disc.dat"});
}

TEST_F(PendingJournal, ASaveWithoutEditsLeavesTheFreeSpaceTheJournalsDiscHas) {
    KilledSave();
    RefuseImageWrites();
    EXPECT_EQ(Open(path), Messages{"Unfinished Save Not Completed : " + path.string()});
    posix_io::SetFaultHook({});
    EXPECT_THAT(Save(path), IsEmpty());
    const std::vector<std::int64_t> starts(Module1::FreeSpaceMap.begin(), Module1::FreeSpaceMap.begin() + Module1::FreeSpaceNum);
    const std::vector<std::int64_t> lengths(Module1::FreeSpaceLen.begin(), Module1::FreeSpaceLen.begin() + Module1::FreeSpaceNum);
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), discs.after);
    // The map the program works from is the one now on the disc.
    ASSERT_THAT(Open(path), IsEmpty());
    EXPECT_EQ(std::vector<std::int64_t>(Module1::FreeSpaceMap.begin(), Module1::FreeSpaceMap.begin() + Module1::FreeSpaceNum), starts);
    EXPECT_EQ(std::vector<std::int64_t>(Module1::FreeSpaceLen.begin(), Module1::FreeSpaceLen.begin() + Module1::FreeSpaceNum), lengths);
    Module1::DiscImg->CloseFile();
}

// --- a journal that cannot be read ----------------------------------------------------

TEST_F(PendingJournal, AJournalThatCannotBeReadKeepsTheImageReadOnly) {
    struct Case {
        const char* what;
        int passes;  // reads of the journal that go through before they fail
    };
    const Case cases[] = {{"its first look fails (fstat)", 0}, {"its header cannot be read", 1}, {"its records cannot be read", 2}};
    for (const auto& c : cases) {
        WriteFile(path, discs.before);
        KilledSave();
        const Bytes journal = ReadFile(JournalOf(path));
        {
            testsupport::FailTransfers fail(JournalOf(path), posix_io::Op::kRead, c.passes);
            EXPECT_EQ(Open(path), Messages{"Unfinished Save Not Completed : " + path.string()}) << c.what;
            EXPECT_GE(fail.failed, 1) << c.what;
        }
        EXPECT_EQ(ReadFile(JournalOf(path)), journal) << c.what << ": kept where it is";
        EXPECT_EQ(Entries(folder), (std::vector<std::string>{".disc.dat.sectrove-journal", "disc.dat"})) << c.what;
        // Read-only: the disc as the file has it, no Save in place...
        Module1::DiscImg->WriteBytes(300 * 256, Bytes(256, 0x77));
        EXPECT_EQ(Save(path), Messages{"Unfinished Save Not Completed : " + path.string()}) << c.what;
        EXPECT_EQ(ReadFile(path), discs.before) << c.what;
        // ...but Save As works.
        const auto copy = folder / "copy.dat";
        EXPECT_THAT(Save(copy), IsEmpty()) << c.what;
        EXPECT_EQ(ReadFile(copy)[300 * 256], 0x77) << c.what;
        Module1::DiscImg->CloseFile();
        fs::remove(copy);
        // Once it can be read, the next open finishes the save.
        EXPECT_EQ(Open(path), Messages{"Unfinished Save Completed : " + path.string()}) << c.what;
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(path), discs.after) << c.what;
    }
}

TEST_F(PendingJournal, AJournalTheUserMayNotReadKeepsTheImageReadOnly) {
    // The journal is root's, 0600; the image's user is another. Tests run as
    // root in CI, so the user is a child that gives up root.
    if (::geteuid() != 0) {
        if (std::getenv("CI")) FAIL() << "needs root to run as another user (CI runs as root)";
        GTEST_SKIP() << "needs root to run as another user";
    }
    KilledSave();
    ASSERT_EQ(::chmod(JournalOf(path).c_str(), 0600), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const Bytes journal = ReadFile(JournalOf(path));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        host.messages.clear();
        if (!Module2::LoadDisc_DAT(path)) ::_exit(11);
        if (host.messages != Messages{"Unfinished Save Not Completed : " + path.string()}) ::_exit(12);
        Module1::DiscImg->WriteBytes(300 * 256, Bytes(256, 0x77));
        host.messages.clear();
        if (Module2::SaveDisc_DAT(path, false)) ::_exit(13);
        if (host.messages != Messages{"Unfinished Save Not Completed : " + path.string()}) ::_exit(14);
        Module1::DiscImg->CloseFile();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no other user; 11: no open; 12: the open's message; 13: saved; 14: the save's message";
    EXPECT_EQ(ReadFile(JournalOf(path)), journal);
    EXPECT_EQ(ReadFile(path), discs.before);
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{".disc.dat.sectrove-journal", "disc.dat"}));
}

// --- only the user's own journals -------------------------------------------------------

TEST_F(PendingJournal, AJournalOfAnotherUserOrThatOthersMayWriteIsSetAside) {
    struct Case {
        const char* what;
        uid_t owner;  // -1: the user's own
        mode_t mode;
    };
    const Case cases[] = {
        {"written by another user", 4321, 0600},
        {"writable by the group", static_cast<uid_t>(-1), 0620},
        {"writable by everyone", static_cast<uid_t>(-1), 0606},
    };
    for (const auto& c : cases) {
        WriteFile(path, discs.before);
        KilledSave();
        if (c.owner != static_cast<uid_t>(-1)) {
            if (::geteuid() != 0) {
                if (std::getenv("CI")) ADD_FAILURE() << "needs root to give a journal another owner (CI runs as root)";
                continue;
            }
            ASSERT_EQ(::chown(JournalOf(path).c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        }
        ASSERT_EQ(::chmod(JournalOf(path).c_str(), c.mode), 0);
        const auto aside = folder / ".disc.dat.sectrove-journal.aside";
        EXPECT_EQ(Open(path), Messages{"Unfinished Save Does Not Match : " + path.string() + "\nSet Aside As : " + aside.string()}) << c.what;
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(path), discs.before) << c.what << ": never applied";
        EXPECT_TRUE(fs::exists(aside)) << c.what;
        fs::remove(aside);
    }
}

// --- set aside: few, named, never in the way ----------------------------------------------

TEST_F(PendingJournal, JournalsSetAsideAreFewTheNewestFirstAndNamed) {
    // Five journals that do not fit, one after the other.
    for (int n = 0; n < 5; ++n) {
        WriteFile(path, discs.before);
        KilledSave();
        Bytes other = discs.before;
        other[500 * 256] ^= static_cast<std::uint8_t>(n + 1);
        // A piece of the save now holds neither its old nor its new bytes.
        const auto first = std::mismatch(discs.before.begin(), discs.before.end(), discs.after.begin()).first - discs.before.begin();
        other[static_cast<std::size_t>(first)] = static_cast<std::uint8_t>(discs.before[static_cast<std::size_t>(first)] ^ discs.after[static_cast<std::size_t>(first)] ^ 0xFF);
        WriteFile(path, other);
        const Bytes journal = ReadFile(JournalOf(path));
        const auto aside = folder / ".disc.dat.sectrove-journal.aside";
        EXPECT_EQ(Open(path), Messages{"Unfinished Save Does Not Match : " + path.string() + "\nSet Aside As : " + aside.string()});
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(aside), journal) << "the newest is where the message says";
    }
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{".disc.dat.sectrove-journal.aside", ".disc.dat.sectrove-journal.aside-2",
                                                         ".disc.dat.sectrove-journal.aside-3", "disc.dat"}));
}

TEST_F(PendingJournal, ALongNameSetsItsJournalAsideUnderAShortOne) {
    // The longest name whose journal's name the file system takes: 255 less
    // the dot and ".sectrove-journal".
    const auto longPath = folder / (std::string(255 - 18 - 4, 'L') + ".dat");
    const auto name = longPath.filename().string();
    fs::rename(path, longPath);
    KilledSave(longPath, name, discs.before, discs.after);
    ASSERT_TRUE(fs::exists(JournalOf(longPath)));
    // Another disc with the same map and root: the journal does not fit.
    Bytes other(discs.before.size(), 0);
    std::copy(discs.before.begin(), discs.before.begin() + 7 * 256, other.begin());
    WriteFile(longPath, other);
    const Messages said = Open(longPath);
    Module1::DiscImg->CloseFile();
    ASSERT_EQ(said.size(), 1u);
    const std::string head = "Unfinished Save Does Not Match : " + longPath.string() + "\nSet Aside As : ";
    ASSERT_EQ(said[0].substr(0, head.size()), head);
    const fs::path aside = said[0].substr(head.size());
    EXPECT_EQ(aside.parent_path(), folder);
    EXPECT_TRUE(fs::exists(aside));
    EXPECT_FALSE(fs::exists(JournalOf(longPath)));
}

TEST_F(PendingJournal, AJournalThatCannotBeSetAsideIsNeverInTheWayOfASave) {
    KilledSave();
    // Another disc in the file: the journal does not fit. Every name it could
    // be set aside under is taken by a folder that cannot be moved over.
    Bytes other(discs.before.size(), 0);
    std::copy(discs.before.begin(), discs.before.begin() + 7 * 256, other.begin());
    WriteFile(path, other);
    const Bytes journal = ReadFile(JournalOf(path));
    for (const char* n : {".aside", ".aside-2", ".aside-3"}) {
        const fs::path taken = JournalOf(path).string() + n;
        fs::create_directory(taken);
        WriteFile(taken / "keep", Bytes{1});
    }
    EXPECT_EQ(Open(path), Messages{"Unfinished Save Does Not Match : " + path.string() + "\nCannot Set Aside : " + JournalOf(path).string()});
    Module1::DiscImg->WriteBytes(300 * 256, Bytes(256, 0x66));
    EXPECT_THAT(Save(path), IsEmpty());
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path)[300 * 256], 0x66);
    EXPECT_EQ(ReadFile(JournalOf(path)), journal) << "left as it was";
}

// --- Save As retires the journal of the file it replaces -------------------------------------

TEST_F(PendingJournal, SaveAsOntoAFileRetiresItsJournal) {
    KilledSave();
    // Yesterday's backup, put back with Save As.
    const auto backup = dir / "backup.dat";
    WriteFile(backup, discs.before);
    ASSERT_THAT(Open(backup), IsEmpty());
    EXPECT_THAT(Save(path), IsEmpty());
    Module1::DiscImg->CloseFile();
    EXPECT_THAT(Open(path), IsEmpty());
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), discs.before) << "the killed save is not applied over the restore";
    // As a floppy image too.
    WriteFile(path, discs.before);
    KilledSave();
    WriteFile(backup, Bytes(discs.before.begin(), discs.before.begin() + 640 * 256));
    ASSERT_TRUE(Module2::LoadDisc_ADL(backup, 80, 2, 16));
    ASSERT_TRUE(Module2::SaveDisc_ADL(path));
    const Bytes restored = ReadFile(path);
    EXPECT_THAT(Open(path), IsEmpty());
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), restored);
}

// The receive, a restore of the file by any other writer, or a new file saved
// under the name of one deleted after its save was killed: the name holds
// another file, and the killed save is not applied to it.
TEST_F(PendingJournal, AFileAnyWriterReplacesLosesItsJournal) {
    struct Case {
        const char* what;
        bool removedFirst;
    };
    for (const Case& c : {Case{"replacing the file", false}, Case{"a new file under its name", true}}) {
        SCOPED_TRACE(c.what);
        WriteFile(path, discs.before);
        KilledSave();
        ASSERT_TRUE(fs::exists(JournalOf(path)));
        if (c.removedFirst) fs::remove(path);
        ASSERT_TRUE(atomic_file::WriteFileAtomically(path, discs.before));
        EXPECT_THAT(Open(path), IsEmpty());
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(path), discs.before) << "the killed save is not applied over the new file";
    }
}

// A Save As that puts a backup back over a file whose save was killed, itself
// killed just before or just after its new file takes the name: before, the
// file is still the old disc and its killed save is finished at the next
// open; after, the name holds the backup, and the killed save of the file it
// replaced is set aside, never applied over it.
TEST_F(PendingJournal, ASaveAsKilledAtItsRenameLeavesTheJournalOnlyToTheFileItWasFor) {
    struct Case {
        const char* what;
        bool afterRename;
        const char* said;  // the open's message, before the path
        bool applied;
    };
    const Case cases[] = {
        {"killed just before the rename", false, "Unfinished Save Completed : ", true},
        {"killed just after the rename", true, "Unfinished Save Does Not Match : ", false},
    };
    const auto backup = dir / "backup.dat";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, discs.before);
        KilledSave();
        ASSERT_TRUE(fs::exists(JournalOf(path)));
        WriteFile(backup, discs.before);
        struct stat was {};
        ASSERT_EQ(::stat(path.c_str(), &was), 0);
        KilledSaveAsOver(backup, c.afterRename);
        if (HasFatalFailure()) return;
        struct stat now {};
        ASSERT_EQ(::stat(path.c_str(), &now), 0);
        ASSERT_EQ(now.st_ino != was.st_ino, c.afterRename) << "killed on the wrong side of the rename";
        const Messages said = Open(path);
        Module1::DiscImg->CloseFile();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].substr(0, std::string(c.said).size() + path.string().size()), c.said + path.string());
        EXPECT_EQ(ReadFile(path), c.applied ? discs.after : discs.before);
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename() != "disc.dat") fs::remove(e.path());
    }
}

// One bit flipped anywhere in a committed journal (its header, a record's
// offset, length or hash, the new bytes, the last byte): it is damage, set
// aside and never applied, and the image opens as it is.
TEST_F(PendingJournal, AJournalWithOneFlippedBitIsSetAsideNeverApplied) {
    KilledSave();
    const Bytes journal = ReadFile(JournalOf(path));
    ASSERT_GT(journal.size(), 96u + 16 + 32 + 512);
    const std::size_t at[] = {8, 20, 90, 96, 96 + 8, 96 + 16 + 5, 96 + 16 + 32 + 100, journal.size() / 2, journal.size() - 1};
    const auto aside = folder / ".disc.dat.sectrove-journal.aside";
    for (const std::size_t i : at) {
        SCOPED_TRACE("bit flipped in byte " + std::to_string(i));
        Bytes flipped = journal;
        flipped[i] ^= 0x10;
        WriteFile(JournalOf(path), flipped);
        ASSERT_EQ(::chmod(JournalOf(path).c_str(), 0600), 0);
        WriteFile(path, discs.before);
        EXPECT_EQ(Open(path), Messages{"Unfinished Save Does Not Match : " + path.string() + "\nSet Aside As : " + aside.string()});
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(path), discs.before);
        EXPECT_EQ(ReadFile(aside), flipped);
        fs::remove(aside);
    }
}

// --- a failed save stays failed -------------------------------------------------------------

TEST_F(PendingJournal, AFailedSaveDoesNotComeBackAfterAPowerCut) {
    // The journal file as the disc holds it: its bytes at its last sync. The
    // hook is asked before each write and sync of it, so what the file holds
    // at the last question is what a power cut after the save leaves.
    const auto synced = dir / "synced";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!Module2::LoadDisc_DAT(path)) ::_exit(3);
        Edit(discs.before, discs.after);
        const auto journal = JournalOf(path);
        posix_io::SetFaultHook([&](posix_io::Op op, int fd) {
            if (op != posix_io::Op::kWrite || fd < 0) return false;
            const std::string name = NameOf(fd);
            if (name == journal.filename().string()) WriteFile(synced, ReadFile(journal));
            return name == "disc.dat";
        });
        const bool saved = Module2::SaveDisc_DAT(path, false);
        if (host.messages != Messages{"Cannot Save Disc Image : " + path.string()}) ::_exit(4);
        // The power goes: nothing more reaches the disc.
        ::_exit(saved ? 5 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(fs::exists(synced));
    WriteFile(JournalOf(path), ReadFile(synced));
    EXPECT_THAT(Open(path), IsEmpty()) << "the save the user was told had failed is not finished";
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), discs.before);
}

TEST_F(PendingJournal, ASaveThatRewritesTheWholeFileOutlastsTheJournalOfTheSaveBefore) {
    // One save through the journal (whose "done" is not synced), then one so
    // large that the whole file is written anew, taking back the first one's
    // change; then the power goes.
    const auto synced = dir / "synced";
    const std::int64_t at = 300 * 256;
    const Bytes big = Pattern(700000, 6);
    Bytes expected = discs.before;
    std::copy(big.begin(), big.end(), expected.begin() + 1000 * 256);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!Module2::LoadDisc_DAT(path)) ::_exit(3);
        const auto journal = JournalOf(path);
        posix_io::SetFaultHook([&](posix_io::Op op, int fd) {
            if (op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == journal.filename().string())
                WriteFile(synced, ReadFile(journal));
            return false;
        });
        Module1::DiscImg->WriteBytes(at, Bytes(256, 0x55));
        if (!Module2::SaveDisc_DAT(path, false)) ::_exit(4);
        Module1::DiscImg->WriteBytes(at, Bytes(discs.before.begin() + at, discs.before.begin() + at + 256));
        Module1::DiscImg->WriteBytes(1000 * 256, big);
        if (!Module2::SaveDisc_DAT(path, false)) ::_exit(5);
        if (ReadFile(path) != expected) ::_exit(6);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "3: no open; 4, 5: a save failed; 6: not saved";
    if (fs::exists(JournalOf(path))) {
        ASSERT_TRUE(fs::exists(synced));
        WriteFile(JournalOf(path), ReadFile(synced));
    }
    Open(path);
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), expected) << "the first save is not put back over the second";
}

TEST_F(PendingJournal, AJournalWhoseSaveReachedTheImageNeverBlocksALaterSave) {
    // The first save reaches the image but its journal cannot be marked
    // done; the second fails while writing its journal's records; the third
    // meets no fault and must save.
    ASSERT_THAT(Open(path), IsEmpty());
    const std::string journal = JournalOf(path).filename().string();
    int asked = 0;
    std::vector<int> refuse;
    posix_io::SetFaultHook([&](posix_io::Op op, int fd) {
        if (op != posix_io::Op::kWrite || fd < 0 || NameOf(fd) != journal) return false;
        ++asked;
        return std::find(refuse.begin(), refuse.end(), asked) != refuse.end();
    });
    // The first save asks for its records, its header, their sync, then its
    // mark of done.
    refuse = {4, 5};
    Module1::DiscImg->WriteBytes(300 * 256, Bytes(256, 0x11));
    EXPECT_THAT(Save(path), IsEmpty());
    ASSERT_EQ(asked, 4);
    Module1::DiscImg->WriteBytes(301 * 256, Bytes(256, 0x22));
    EXPECT_EQ(Save(path), Messages{"Cannot Save Disc Image : " + path.string()});
    ASSERT_EQ(asked, 5);
    Module1::DiscImg->WriteBytes(302 * 256, Bytes(256, 0x33));
    EXPECT_THAT(Save(path), IsEmpty());
    posix_io::SetFaultHook({});
    Module1::DiscImg->CloseFile();
    const Bytes now = ReadFile(path);
    EXPECT_EQ(now[300 * 256], 0x11);
    EXPECT_EQ(now[301 * 256], 0x22);
    EXPECT_EQ(now[302 * 256], 0x33);
    EXPECT_THAT(Open(path), IsEmpty());
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"disc.dat"});
}

TEST_F(PendingJournal, ASaveDoneWhoseJournalCannotBeReadBackIsNotAppliedOverABackup) {
    // Every read of the journal fails while a save is made; the save is done,
    // the program dies before it closes the image, and the user copies a
    // backup over it: the next open leaves the backup.
    const std::string journal = JournalOf(path).filename().string();
    const int status = SaveInChild([journal](posix_io::Op op, int fd) {
        return op == posix_io::Op::kRead && fd >= 0 && NameOf(fd) == journal;
    });
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "3: no open; 1: the save failed or said something";
    ASSERT_EQ(ReadFile(path), discs.after);
    WriteFile(path, discs.before);
    EXPECT_THAT(Open(path), IsEmpty());
    EXPECT_EQ(ImageNow(discs.before.size()), discs.before);
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), discs.before) << "the save is not made again over the backup";
}

TEST_F(PendingJournal, ASaveDoneIsNotAppliedOverABackupAfterAPowerCut) {
    // A save is done and the power goes before the image is closed; the user
    // then copies a backup of the disc from before the save over the image.
    // The backup's bytes are what a save killed before its first write in
    // place leaves, so only the journal can say that its save had finished.
    // The journal file as the disc holds it is its bytes at its last sync:
    // the hook is asked before each write and sync of it.
    const auto synced = dir / "synced";
    const auto journal = JournalOf(path);
    // The child's end is the power going: nothing more reaches the disc.
    const int status = SaveInChild([&](posix_io::Op op, int fd) {
        if (op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == journal.filename().string())
            WriteFile(synced, ReadFile(journal));
        return false;
    });
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "3: no open; 1: the save was not reported done";
    ASSERT_EQ(ReadFile(path), discs.after);
    ASSERT_TRUE(fs::exists(JournalOf(path))) << "the journal's name was synced before the image changed";
    ASSERT_TRUE(fs::exists(synced));
    WriteFile(JournalOf(path), ReadFile(synced));
    WriteFile(path, discs.before);
    EXPECT_THAT(Open(path), IsEmpty());
    EXPECT_EQ(ImageNow(discs.before.size()), discs.before) << "the backup is shown";
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), discs.before) << "the save is not made again over the backup";
}

// A save killed after its last write in place, before its sync: the file
// reads as the new disc, but its bytes may be only in memory, and a power cut
// after an open that took the journal away would leave the image half
// written with nothing to finish it. The open syncs the image before the
// journal goes, and keeps the journal when that sync fails.
TEST_F(PendingJournal, AJournalWhoseSaveReachedEveryPieceGoesOnlyOnceTheImageIsSynced) {
    const fs::path image = path;
    const Bytes after = discs.after;
    // Asked before each write in place and before the sync: the sync is the
    // first question at which the file already holds the whole new disc.
    const int status = SaveInChild([image, after](posix_io::Op op, int fd) {
        if (op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ReadFile(image) == after) ::kill(::getpid(), SIGKILL);
        return false;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
    ASSERT_EQ(ReadFile(path), discs.after);
    ASSERT_TRUE(fs::exists(JournalOf(path)));

    // The image's sync is refused: the journal stays for the next open.
    RefuseImageWrites();
    EXPECT_EQ(Open(path), Messages{"Unfinished Save Not Completed : " + path.string()});
    posix_io::SetFaultHook({});
    EXPECT_EQ(ImageNow(discs.after.size()), discs.after) << "the disc being saved is shown";
    Module1::DiscImg->CloseFile();
    EXPECT_TRUE(fs::exists(JournalOf(path))) << "the journal went while the image's bytes were not known to last";

    // The sync goes through: it comes before the sync of the folder that
    // makes the journal's going last.
    std::vector<std::string> synced;
    posix_io::SetFaultHook([&synced](posix_io::Op op, int fd) {
        if (op == posix_io::Op::kWrite && fd >= 0) synced.push_back(NameOf(fd));
        return false;
    });
    EXPECT_THAT(Open(path), IsEmpty());
    posix_io::SetFaultHook({});
    EXPECT_EQ(ImageNow(discs.after.size()), discs.after);
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"disc.dat"});
    const auto imageSync = std::find(synced.begin(), synced.end(), "disc.dat");
    const auto folderSync = std::find(synced.begin(), synced.end(), "images");
    EXPECT_NE(imageSync, synced.end()) << "the image was never synced" << ::testing::PrintToString(synced);
    EXPECT_LT(imageSync, folderSync) << "the journal's going was made to last before the image's bytes" << ::testing::PrintToString(synced);
    EXPECT_EQ(ReadFile(path), discs.after);
}

TEST_F(PendingJournal, AnUnfinishedSavesJournalStaysWhenItCannotBeReadAtClose) {
    // The save's first write in place goes through and the next is refused:
    // the save is to complete at the next open. The journal then refuses
    // every read while the image is closed.
    ASSERT_THAT(Open(path), IsEmpty());
    Edit(discs.before, discs.after);
    RefuseImageWrites();
    EXPECT_EQ(Save(path), Messages{"Save Will Complete On Next Open : " + path.string()});
    const std::string journal = JournalOf(path).filename().string();
    posix_io::SetFaultHook([journal](posix_io::Op op, int fd) {
        return op == posix_io::Op::kRead && fd >= 0 && NameOf(fd) == journal;
    });
    Module1::DiscImg->CloseFile();
    posix_io::SetFaultHook({});
    ASSERT_TRUE(fs::exists(JournalOf(path))) << "the journal of a save still to complete is kept";
    EXPECT_EQ(Open(path), Messages{"Unfinished Save Completed : " + path.string()});
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), discs.after);
}

TEST_F(PendingJournal, TheJournalsRemovalAtCloseIsSynced) {
    ASSERT_THAT(Open(path), IsEmpty());
    Edit(discs.before, discs.after);
    EXPECT_THAT(Save(path), IsEmpty());
    std::vector<std::string> synced;
    posix_io::SetFaultHook([&](posix_io::Op op, int fd) {
        if (op == posix_io::Op::kWrite && fd >= 0) synced.push_back(NameOf(fd));
        return false;
    });
    Module1::DiscImg->CloseFile();
    posix_io::SetFaultHook({});
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"disc.dat"});
    EXPECT_THAT(synced, ::testing::Contains("images")) << "the folder is synced after the journal goes";
}

// --- records inside the image ----------------------------------------------------------------

TEST_F(PendingJournal, RecordsLieInsideTheFileOrTheDiscItsMapDescribes) {
    // The disc is 4,224 sectors, its file as long: a record 7 MB further on,
    // whose old bytes are the zeros a read past the end gives.
    constexpr std::int64_t kFar = 8 << 20;
    const int img = ::open(path.c_str(), O_RDONLY);
    journal::Keeper keeper;
    const Bytes piece = Pattern(1024, 10);
    const journal::Piece pieces[] = {{kFar, piece}};
    ASSERT_TRUE(keeper.Write(journal::PlacesFor(path, img, -1), {0, std::int64_t(1) << 32}, img, kFar + 1024, pieces));
    ::close(img);
    keeper.Close();
    ASSERT_TRUE(fs::exists(JournalOf(path)));
    const Messages said = Open(path);
    Module1::DiscImg->CloseFile();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].substr(0, said[0].find('\n')), "Unfinished Save Does Not Match : " + path.string());
    EXPECT_EQ(fs::file_size(path), discs.before.size()) << "the image did not grow";
}

TEST_F(PendingJournal, AFileOfPartKibibytesKeepsItsLengthWhenItsLastBlockIsSaved) {
    // 4,225 sectors: the file ends a quarter into its last 1 KiB block.
    ImageBuilder img(4225);
    img.AddFile("$", {.name = "A", .bytes = Pattern(5000, 1)});
    const Bytes before = img.Bytes();
    ASSERT_EQ(before.size() % 1024, 256u);
    WriteFile(path, before);
    ASSERT_THAT(Open(path), IsEmpty());
    Module1::DiscImg->WriteBytes(4224 * 256 + 10, Bytes(20, 0x99));
    EXPECT_THAT(Save(path), IsEmpty());
    Module1::DiscImg->CloseFile();
    Bytes expected = before;
    std::fill_n(expected.begin() + 4224 * 256 + 10, 20, 0x99);
    EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(PendingJournal, TheJournalsStateIsInsideItsChecksum) {
    KilledSave();
    // The state (byte 8) turned from committed to done, as damage might.
    Bytes journal = ReadFile(JournalOf(path));
    ASSERT_EQ(journal[8], 1);
    journal[8] = 2;
    WriteFile(JournalOf(path), journal);
    const Messages said = Open(path);
    Module1::DiscImg->CloseFile();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].substr(0, said[0].find('\n')), "Unfinished Save Does Not Match : " + path.string());
}

// --- found under a name made after the crash ---------------------------------------------------

TEST_F(PendingJournal, AJournalIsFoundThroughAHardLinkMadeAfterTheCrash) {
    KilledSave();
    const auto hard = folder / "hard.dat";
    fs::create_hard_link(path, hard);
    EXPECT_EQ(Open(hard), Messages{"Unfinished Save Completed : " + hard.string()});
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(hard), discs.after);
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"disc.dat", "hard.dat"}));
}

// --- faults around the journal's own writes ----------------------------------------------

TEST_F(PendingJournal, ASaveWhoseJournalCannotBeMadeToLastOrWithdrawnStaysFailed) {
    // The journal is whole and synced, but its folder refuses the sync that
    // makes its name last, and from then on the journal refuses every write:
    // it can be neither kept nor withdrawn, and the user is told the save failed.
    ASSERT_THAT(Open(path), IsEmpty());
    Edit(discs.before, discs.after);
    const std::string journal = JournalOf(path).filename().string();
    bool folderRefused = false;
    posix_io::SetFaultHook([&](posix_io::Op op, int fd) {
        if (op != posix_io::Op::kWrite || fd < 0) return false;
        const std::string name = NameOf(fd);
        if (name == "images") folderRefused = true;
        return (name == "images" || name == journal) && folderRefused;
    });
    EXPECT_EQ(Save(path), Messages{"Cannot Save Disc Image : " + path.string()});
    posix_io::SetFaultHook({});
    ASSERT_TRUE(folderRefused);
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), discs.before);
    EXPECT_THAT(Open(path), IsEmpty()) << "the save the user was told had failed is not finished";
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), discs.before);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"disc.dat"});
}

TEST_F(PendingJournal, AJournalFileAnotherUserLeftInASharedFolderIsNeverWrittenInto) {
    // In a folder everyone may write to (sticky), another user leaves an
    // empty file everyone may write where the image's journal goes. The
    // image's user cannot move it away; a save that wrote its journal into it
    // would have it set aside after a crash, leaving the image half saved.
    if (::geteuid() != 0) {
        if (std::getenv("CI")) FAIL() << "needs root to run as other users (CI runs as root)";
        GTEST_SKIP() << "needs root to run as other users";
    }
    const auto state = dir / "state";
    fs::create_directory(state);
    ASSERT_EQ(::chown(state.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    WriteFile(JournalOf(path), Bytes{});
    ASSERT_EQ(::chown(JournalOf(path).c_str(), 4321, 4321), 0);
    ASSERT_EQ(::chmod(JournalOf(path).c_str(), 0666), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        if (!Module2::LoadDisc_DAT(path)) ::_exit(11);
        Edit(discs.before, discs.after);
        // Killed at the second write to the image: the image is half saved.
        posix_io::SetFaultHook([writes = 0](posix_io::Op op, int fd) mutable {
            if (op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ++writes == 2) ::kill(::getpid(), SIGKILL);
            return false;
        });
        Module2::SaveDisc_DAT(path, false);
        ::_exit(12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(ReadFile(JournalOf(path)), Bytes{}) << "the other user's file is left as it was";
    // The image's user opens it again: the save is finished.
    const pid_t again = ::fork();
    ASSERT_GE(again, 0);
    if (again == 0) {
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        if (!Module2::LoadDisc_DAT(path)) ::_exit(11);
        Module1::DiscImg->CloseFile();
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(again, &status, 0), again);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const Bytes now = ReadFile(path);
    EXPECT_TRUE(now == discs.after || now == discs.before) << "the image is a mix of the old and the new disc";
}

TEST(Sha256, GivesTheStandardAnswers) {
    const std::string abc = "abc";
    EXPECT_EQ(disctest::Hex(journal::Sha256({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()})),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(disctest::Hex(journal::Sha256({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
