// A journal belongs to the file it was written for, whatever number or name a
// file has: a file that took the number of one removed, the file that
// replaced it and copies of either never get its save.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "disc/journal_format.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "disc_test_files.h"
#include "journal_fixture.h"
#include "support/cannot_run.h"

namespace {

namespace fs = std::filesystem;
using namespace disctest;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// What is done to the image's folder before the image is opened again.
enum class Then { kNothing, kCopyFolder, kMoveFolder };

class JournalIdentity : public JournalTest {
protected:
    // Opens the image as `then` leaves it (the folder copied, every file
    // renumbered, or moved, to `elsewhere`), with birth times hidden where
    // they are not known; gives the path opened and what the open said. A
    // moved folder is left where it went for the caller to read.
    std::pair<fs::path, Messages> OpenAfter(Then then, bool birthKnown, const fs::path& elsewhere) {
        fs::path image = path;
        if (then == Then::kCopyFolder) {
            fs::copy(folder, elsewhere, fs::copy_options::recursive);
            image = elsewhere / path.filename();
        } else if (then == Then::kMoveFolder) {
            fs::rename(folder, elsewhere);
            image = elsewhere / path.filename();
        }
        if (!birthKnown) posix_io::SetFaultHook([](posix_io::Op op, int) { return op == posix_io::Op::kBirthTime; });
        const Messages said = Open(image);
        Module1::DiscImg->CloseFile();
        posix_io::SetFaultHook({});
        return {image, said};
    }
};

// Where the state folder keeps the journal of the file at `image` by its
// file system and number.
fs::path KeptByNumber(const fs::path& state, const fs::path& image) {
    struct stat st {};
    EXPECT_EQ(::stat(image.c_str(), &st), 0) << image;
    return state / "Sectrove" / "journals" /
           ("inode-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + ".journal");
}

// A file with two names keeps its journal by its number. Its save is killed;
// then its names go, and a backup from before the save comes back under the
// first name, which has a number that was the old file's or that the journal
// is kept under.
TEST_F(JournalIdentity, AJournalKeptByNumberIsNeverAppliedToAFileThatTookTheNumber) {
    struct Case {
        const char* what;
        bool bothNamesGo;
        bool savedAs;  // the backup comes back through a Save As, else another program writes it
        const char* said;  // the open's message, before the path; "" for none
    };
    const Case cases[] = {
        {"the other name removed, the backup saved over the file", false, true, ""},
        {"both names removed, the backup saved as a new file", true, true, ""},
        {"both names removed, another program writes the backup, which takes the number", true, false,
         "Unfinished Save Does Not Match : "},
    };
    const auto state = host.stateHome.path();
    const auto other = folder / "other.dat";
    const auto backup = dir / "backup.dat";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        WriteFile(backup, discs.before);
        fs::create_hard_link(path, other);
        const auto kept = KeptByNumber(state, path);
        KilledSave();
        ASSERT_TRUE(fs::exists(kept)) << "the journal of a file with two names is kept by its number";
        const Bytes journal = ReadFile(kept);
        fs::remove(other);
        if (c.bothNamesGo) fs::remove(path);
        if (c.savedAs) {
            ASSERT_THAT(Open(backup), IsEmpty());
            ASSERT_THAT(Save(path), IsEmpty());
            Module1::DiscImg->CloseFile();
            if (!c.bothNamesGo) {
                EXPECT_FALSE(fs::exists(kept)) << "the journal of the file replaced is retired";
            }
        } else {
            WriteFile(path, discs.before);
            // The new file has the number the journal is kept under.
            fs::remove(kept);
            WriteFile(KeptByNumber(state, path), journal);
        }
        const Messages said = Open(path);
        Module1::DiscImg->CloseFile();
        if (std::string(c.said).empty()) EXPECT_THAT(said, IsEmpty());
        else EXPECT_THAT(said, ::testing::ElementsAre(StartsWith(c.said + path.string())));
        EXPECT_EQ(ReadFile(path), discs.before) << "the killed save is not applied over the backup";
    }
}

// The same where the file system keeps no birth times, so that a file's
// number is all that tells it: a torn save of a file with two names, whose
// journal is kept by its number from the start or follows it there when a
// Save As replaces its first name; then every name goes and a backup from
// before the save, copied in by another program, takes the number. The backup
// never gets the save; the file itself, while it is there, still does.
TEST_F(JournalIdentity, WithoutBirthTimesAJournalKeptByNumberIsAppliedOnlyWhereItsSaveHadReached) {
    struct Case {
        const char* what;
        bool followed;  // the second name made after the save, and a Save As over the first
        bool namesGo;   // else the file itself is opened
        const char* said;
        bool applied;
    };
    const Case cases[] = {
        {"kept by number, both names gone, a backup takes the number", false, true, "Unfinished Save Does Not Match : ", false},
        {"followed to its number, every name gone, a backup takes the number", true, true, "Unfinished Save Does Not Match : ", false},
        {"kept by number, the file itself", false, false, "Unfinished Save Completed : ", true},
        {"followed to its number, the file itself", true, false, "Unfinished Save Completed : ", true},
    };
    const auto state = host.stateHome.path();
    const auto other = folder / "other.dat";
    const auto backup = folder / "backup.dat";
    const auto replacement = dir / "replacement.dat";
    auto noBirth = [](posix_io::Op op, int) { return op == posix_io::Op::kBirthTime; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        if (!c.followed) fs::create_hard_link(path, other);
        TornSave(path, "disc.dat", noBirth);
        if (HasFatalFailure()) return;
        posix_io::SetFaultHook(noBirth);
        fs::path image = path;
        if (c.followed) {
            fs::create_hard_link(path, other);
            WriteFile(replacement, discs.other);
            ASSERT_THAT(Open(replacement), IsEmpty());
            ASSERT_THAT(Save(path), IsEmpty());
            Module1::DiscImg->CloseFile();
            image = other;
        }
        const auto kept = KeptByNumber(state, image);
        ASSERT_TRUE(fs::exists(kept)) << "the journal is kept by the file's number";
        if (c.namesGo) {
            const Bytes journal = ReadFile(kept);
            fs::remove(other);
            fs::remove(path);
            WriteFile(backup, discs.before);
            // The new file has the number the journal is kept under.
            fs::remove(kept);
            WriteFile(KeptByNumber(state, backup), journal);
            image = backup;
        }
        const Messages said = Open(image);
        Module1::DiscImg->CloseFile();
        posix_io::SetFaultHook({});
        EXPECT_THAT(said, ::testing::ElementsAre(StartsWith(c.said + image.string())));
        EXPECT_EQ(ReadFile(image), c.applied ? discs.after : discs.before);
    }
}

// A Save As putting a backup back over a file whose save was killed, itself
// killed just before or just after its rename, and then the folder copied or
// moved (as a copy, a restore or a remount that renumbers files would): the
// killed save is applied to the file it was written for only, never to the
// backup that replaced it or to a copy of either.
TEST_F(JournalIdentity, AJournalOfAFileBeingReplacedIsAppliedOnlyToThatFile) {
    struct Case {
        const char* what;
        bool afterRename;
        Then then;
        bool birthKnown;
        const char* said;  // the open's message, before the path
        bool applied;
    };
    const Case cases[] = {
        {"killed before the rename", false, Then::kNothing, true, "Unfinished Save Completed : ", true},
        {"killed before the rename, the folder copied", false, Then::kCopyFolder, true, "Unfinished Save Does Not Match : ", false},
        {"killed after the rename, the folder copied", true, Then::kCopyFolder, true, "Unfinished Save Does Not Match : ", false},
        {"killed after the rename, the folder moved", true, Then::kMoveFolder, true, "Unfinished Save Does Not Match : ", false},
        {"killed after the rename, the folder copied, no birth times", true, Then::kCopyFolder, false,
         "Unfinished Save Does Not Match : ", false},
        {"killed after the rename, no birth times", true, Then::kNothing, false, "Unfinished Save Does Not Match : ", false},
    };
    const auto backup = dir / "backup.dat";
    const auto elsewhere = dir / "elsewhere";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh({elsewhere});
        KilledSave();
        ASSERT_TRUE(fs::exists(JournalOf(path)));
        WriteFile(backup, discs.before);
        KilledSaveAsOver(backup, c.afterRename);
        if (HasFatalFailure()) return;
        const auto [image, said] = OpenAfter(c.then, c.birthKnown, elsewhere);
        EXPECT_THAT(said, ::testing::ElementsAre(StartsWith(c.said + image.string())));
        EXPECT_EQ(ReadFile(image), c.applied ? discs.after : discs.before);
        if (c.then == Then::kMoveFolder) fs::rename(elsewhere, folder);
    }
}

// The journal as the layout before the file's modification time was kept
// wrote it: the records alone, the magic ending in '3'.
Bytes WithoutTime(Bytes j) {
    auto sum = [](const std::uint8_t* p, std::size_t n) {
        const auto d = journal::Sha256({p, n});
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | d[static_cast<std::size_t>(i)];
        return v;
    };
    auto put = [&](std::size_t at, std::uint64_t v) {
        for (std::size_t i = 0; i < 8; ++i) j[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    std::uint64_t body = 0;
    for (int i = 7; i >= 0; --i) body = body << 8 | j[56 + static_cast<std::size_t>(i)];
    body -= 16;
    j.resize(96 + body);
    j[7] = '3';
    put(56, body);
    put(64, sum(j.data() + 96, body));
    put(88, sum(j.data(), 88));
    return j;
}

// A save killed once its journal is committed, before any byte of it reaches
// the image (or after its first piece did), and then the file as it is, or a
// backup from before the save put back over it in place by another program
// (the same file, the same number and birth time, the same old bytes the
// save's journal finds). A backup put back with its own, older time is never
// given the save. One written in place now moves the time on, as the save's
// own writes do and as a save whose bytes a power cut lost leaves it: that
// cannot be told from a committed save the user was promised, and is
// finished.
TEST_F(JournalIdentity, ABackupPutBackInPlaceWithItsOwnTimeNeverGetsItsSave) {
    struct Case {
        const char* what;
        bool torn;       // the first piece had reached the image
        bool previous;   // the journal is of the layout that kept no modification time
        std::function<void(const fs::path& image, const fs::path& backup)> then;
        bool applied;    // else the journal is set aside and the backup stays
    };
    auto shell = [](const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; };
    const Case cases[] = {
        {"nothing else", false, false, [](auto&, auto&) {}, true},
        {"cp of the backup over it", false, false, [&](auto& i, auto& b) { shell("cp '" + b.string() + "' '" + i.string() + "'"); }, true},
        {"cp -p of the backup over it (the backup's time kept)", false, false,
         [&](auto& i, auto& b) { shell("cp -p '" + b.string() + "' '" + i.string() + "'"); }, false},
        {"cat of the backup into it", false, false, [&](auto& i, auto& b) { shell("cat '" + b.string() + "' > '" + i.string() + "'"); }, true},
        {"truncated to nothing, then the backup written", false, false,
         [](auto& i, auto& b) {
             ASSERT_EQ(::truncate(i.c_str(), 0), 0);
             const Bytes bytes = ReadFile(b);
             const int fd = ::open(i.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
             ::close(fd);
         },
         true},
        {"the first piece reached it, then cp of the backup over it", true, false,
         [&](auto& i, auto& b) { shell("cp '" + b.string() + "' '" + i.string() + "'"); }, true},
        {"the first piece reached it, then cp -p of the backup over it", true, false,
         [&](auto& i, auto& b) { shell("cp -p '" + b.string() + "' '" + i.string() + "'"); }, false},
        {"the first piece reached it", true, false, [](auto&, auto&) {}, true},
        // Its contents untouched: only the time of its last reading, its
        // mode, or its names changed.
        {"touch -a", false, false, [&](auto& i, auto&) { shell("touch -a '" + i.string() + "'"); }, true},
        {"chmod", false, false, [&](auto& i, auto&) { shell("chmod 0604 '" + i.string() + "'"); }, true},
        {"a second name made and removed", false, false,
         [](auto& i, auto&) {
             fs::create_hard_link(i, i.string() + ".second");
             fs::remove(i.string() + ".second");
         },
         true},
        // A journal written before the time was kept is applied as before.
        {"a journal of the previous layout, nothing else", false, true, [](auto&, auto&) {}, true},
    };
    const auto backup = dir / "backup.dat";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        WriteFile(backup, discs.before);
        // A backup made some time before (cp -p keeps its time).
        const struct timespec made[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, backup.c_str(), made, 0), 0);
        if (c.torn) TornSave(path, "disc.dat");
        else KilledSave();
        if (HasFatalFailure()) return;
        const fs::path journal = JournalOf(path);
        ASSERT_TRUE(fs::exists(journal));
        if (c.previous) WriteFile(journal, WithoutTime(ReadFile(journal)));
        const struct timespec was = ModifiedAt(path);
        c.then(path, backup);
        if (HasFatalFailure()) return;
        if (!c.applied) {
            ASSERT_EQ(ReadFile(path), discs.before);
            const struct timespec now = ModifiedAt(path);
            ASSERT_TRUE(now.tv_sec != was.tv_sec || now.tv_nsec != was.tv_nsec)
                << "the file system's clock left the file's modification time as it was";
        }
        const Messages said = Open(path);
        Module1::DiscImg->CloseFile();
        const std::string expected = c.applied ? "Unfinished Save Completed : " : "Unfinished Save Does Not Match : ";
        EXPECT_THAT(said, ::testing::ElementsAre(StartsWith(expected + path.string())));
        EXPECT_EQ(ReadFile(path), c.applied ? discs.after : discs.before);
        EXPECT_FALSE(fs::exists(journal));
    }
}

// A save whose first piece holds what the image holds already (a block
// written back unchanged) and whose second changes it, killed at each write
// to the image in turn: the next open finishes it every time. Its first piece
// written in place would move the file's modification time with every piece
// still holding its old bytes, as a backup copied over it does.
TEST_F(JournalIdentity, ASaveKilledAfterWritingBytesTheImageHeldIsFinished) {
    const std::int64_t same = 16 * 1024, changed = 100 * 1024 + 5;
    Bytes after = discs.before;
    after[static_cast<std::size_t>(changed)] ^= 0x5A;
    auto edit = [&] {
        Module1::DiscImg->WriteBytes(same, Bytes(discs.before.begin() + same, discs.before.begin() + same + 1024));
        Module1::DiscImg->WriteBytes(changed, Bytes{after[static_cast<std::size_t>(changed)]});
    };
    int kills = 0;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 50) << "the save never ended";
        const std::string when = "killed at write " + std::to_string(n);
        Afresh();
        const int status = SaveInChild(path, path, edit, [n, writes = 0](posix_io::Op op, int fd) mutable {
            if (op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ++writes == n) ::kill(::getpid(), SIGKILL);
            return false;
        });
        const Messages said = Open(path);
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(path), after) << when;
        if (WIFEXITED(status)) {
            EXPECT_THAT(said, IsEmpty());
            break;
        }
        // (once every piece is in place the open has nothing to say)
        EXPECT_THAT(said, ::testing::AnyOf(IsEmpty(), ::testing::ElementsAre(StartsWith("Unfinished Save Completed : " + path.string()))))
            << when;
        ++kills;
    }
    EXPECT_GE(kills, 2);
}

// A Save As putting a backup back over a file whose save was killed, where
// the journal of that save cannot be marked as of a file being replaced (its
// header's write or sync fails, or it cannot be read): the Save As stops
// before its rename and says it failed, and the file keeps its name and its
// journal, whose save the next open finishes.
TEST_F(JournalIdentity, ASaveAsOverAFileWhoseJournalCannotBeMarkedStopsBeforeItsRename) {
    struct Case {
        const char* what;
        posix_io::Op op;  // the journal's transfer that fails
        int nth;          // the how-manieth of its kind
    };
    const Case cases[] = {
        {"the mark's write fails", posix_io::Op::kWrite, 1},
        {"the mark's sync fails", posix_io::Op::kWrite, 2},
        {"the journal's header cannot be read", posix_io::Op::kRead, 1},
    };
    const auto backup = dir / "backup.dat";
    Bytes restored = discs.before;  // the backup: one file differs from the disc
    for (std::size_t i = 0; i < 2000; ++i) restored[static_cast<std::size_t>(20 * 256) + i] ^= 0x5A;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        KilledSave();
        ASSERT_TRUE(fs::exists(JournalOf(path)));
        WriteFile(backup, restored);
        struct stat was {};
        ASSERT_EQ(::stat(path.c_str(), &was), 0);
        const fs::path named = path;
        // Killed should the rename come: the crash it must survive.
        const int status = SaveInChild(backup, path, [] {}, [c, named, ino = was.st_ino, seen = 0](posix_io::Op op, int fd) mutable {
            struct stat now {};
            if (::stat(named.c_str(), &now) == 0 && now.st_ino != ino) ::kill(::getpid(), SIGKILL);
            return op == c.op && fd >= 0 && NameOf(fd) == ".disc.dat.sectrove-journal" && ++seen == c.nth;
        });
        ASSERT_TRUE(WIFEXITED(status)) << "the Save As reached its rename";
        EXPECT_EQ(WEXITSTATUS(status), 1) << "the Save As did not say it failed";
        EXPECT_EQ(ReadFile(path), discs.before);
        EXPECT_TRUE(fs::exists(JournalOf(path))) << "the journal stays";
        EXPECT_EQ(Open(path), Messages{"Unfinished Save Completed : " + path.string()});
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(path), discs.after);
        EXPECT_EQ(ReadFile(backup), restored);
    }
}

// A Save As over a file whose save is pending, of a disc that holds some of
// that save's pieces already (new bytes in them, old bytes everywhere else:
// a copy taken of the file while the save was tearing it), killed between its
// rename and retiring the journal. The journal, marked as of a file being
// replaced, now lies beside the replacement, which its save seems to have
// reached. Neither the replacement nor a copy of it ever gets the save: each
// is left as the Save As wrote it.
TEST_F(JournalIdentity, AReplacementHoldingSomeOfThePendingSavesPiecesNeverGetsIt) {
    struct Case {
        const char* what;
        Then then;
        bool birthKnown;
    };
    const Case cases[] = {
        {"the replacement itself", Then::kNothing, true},
        {"the replacement, no birth times", Then::kNothing, false},
        {"the folder copied (every file renumbered)", Then::kCopyFolder, true},
        {"the folder copied, no birth times", Then::kCopyFolder, false},
        {"the folder moved", Then::kMoveFolder, true},
    };
    const auto backup = dir / "partly.dat";
    const auto elsewhere = dir / "elsewhere";
    // Some pieces of the save new, the rest old.
    Afresh();
    TornSave(path, "disc.dat");
    if (HasFatalFailure()) return;
    const Bytes partly = ReadFile(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh({elsewhere});
        WriteFile(backup, partly);
        KilledSave();
        if (HasFatalFailure()) return;
        const fs::path journal = JournalOf(path);
        ASSERT_TRUE(fs::exists(journal));
        KilledSaveAsOver(backup, true);
        if (HasFatalFailure()) return;
        ASSERT_EQ(ReadFile(path), partly) << "the Save As was killed before its rename";
        ASSERT_TRUE(fs::exists(journal)) << "the Save As was killed after retiring the journal";
        const auto [image, said] = OpenAfter(c.then, c.birthKnown, elsewhere);
        EXPECT_THAT(said, ::testing::ElementsAre(StartsWith("Unfinished Save Does Not Match : " + image.string())));
        EXPECT_EQ(ReadFile(image), partly) << "the pending save was applied over the replacement";
        if (c.then == Then::kMoveFolder) fs::rename(elsewhere, folder);
    }
}

// A save reached its file in part, and a copy of the torn file was made
// beside it. Then a writer replaced the file itself: once, whole or killed
// before it let the journal go, or twice (the torn copy saved over it first,
// killed there, then another disc). The journal went with its file: the copy
// it had reached is left as it was, and so is the name's new file.
TEST_F(JournalIdentity, AJournalWhoseOwnFileWasReplacedIsNeverAppliedToACopyOfIt) {
    struct Case {
        const char* what;
        bool copyFirst;  // the copy saved over the file first, killed after its rename
        bool killed;     // the last Save As killed after its rename
    };
    const Case cases[] = {
        {"another disc saved over it", false, false},
        {"another disc saved over it, killed after its rename", false, true},
        {"the copy saved over it, killed after its rename, then another disc", true, false},
        {"the copy saved over it, killed after its rename, then another disc killed so too", true, true},
    };
    const auto copy = folder / "copy.dat";
    const auto other = dir / "other.dat";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes torn = TornWithACopy(copy);
        if (HasFatalFailure()) return;
        if (c.copyFirst) {
            KilledSaveAsOver(copy, true);
            if (HasFatalFailure()) return;
            ASSERT_EQ(ReadFile(path), torn);
        }
        WriteFile(other, discs.other);
        if (c.killed) {
            KilledSaveAsOver(other, true);
            if (HasFatalFailure()) return;
        } else {
            ASSERT_THAT(Open(other), IsEmpty());
            ASSERT_THAT(Save(path), IsEmpty());
            Module1::DiscImg->CloseFile();
        }
        EXPECT_THAT(Open(copy), IsEmpty());
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(copy), torn) << "the save of the file replaced was applied to a copy of it";
        const Messages said = Open(path);
        Module1::DiscImg->CloseFile();
        EXPECT_THAT(said, ::testing::AnyOf(IsEmpty(), ::testing::ElementsAre(StartsWith("Unfinished Save Does Not Match : " + path.string()))));
        EXPECT_EQ(ReadFile(path), discs.other);
    }
}

}  // namespace

namespace {

using JournalIdentityOther = JournalTest;

// A save killed before (untouched) or after (torn) its first piece reached
// the image; then the image is moved or renamed (its journal stays under the
// old name), the folder copied with the journal (every file renumbered), a
// backup (from before the save, or another disc) put under the old name, in
// some order. A file that is not the one the journal was written for gets its
// save only when the save had begun to reach it: a torn copy or a torn file
// renamed and renumbered is finished, wherever the journal is found beside
// it; a backup, or a copy still holding the old bytes, which nothing tells
// apart, is left as it is. A journal the save of another file in the folder
// had reached stays for that file.
TEST_F(JournalIdentityOther, AJournalIsAppliedToAnotherFileOnlyWhenTheSaveHadReachedIt) {
    enum class Step {
        kMoveAway,      // the image moved to another folder, away
        kCopyFolder,    // the folder copied (cp -a) elsewhere: what follows is done there
        kRename,        // the image renamed moved.dat in its folder
        kBackupBefore,  // the disc from before the save copied under the image's old name
        kBackupOther,   // another disc copied under the image's old name
        kTwin,          // the image copied beside itself as twin.dat
        kSaveAsOther,   // another disc saved (Save As) over the image's old name
    };
    enum class Holds { kBefore, kAfter, kOther };
    struct Opened {
        const char* name;  // in the folder the steps ended in
        const char* said;  // the open's message, before the path; "" for none
        Holds holds;
    };
    struct Case {
        const char* what;
        bool torn;
        std::vector<Step> steps;
        std::vector<Opened> opens;
        bool replacing = false;  // a Save As of the backup over the image killed before its rename first
    };
    const Case cases[] = {
        {"torn, moved away, a backup under its name", true, {Step::kMoveAway, Step::kBackupBefore},
         {{"disc.dat", "Unfinished Save Does Not Match : ", Holds::kBefore}}},
        {"untouched, moved away, a backup under its name", false, {Step::kMoveAway, Step::kBackupBefore},
         {{"disc.dat", "Unfinished Save Does Not Match : ", Holds::kBefore}}},
        {"untouched, the folder copied", false, {Step::kCopyFolder},
         {{"disc.dat", "Unfinished Save Does Not Match : ", Holds::kBefore}}},
        {"torn, the folder copied", true, {Step::kCopyFolder}, {{"disc.dat", "Unfinished Save Completed : ", Holds::kAfter}}},
        {"torn, a Save As over it killed before its rename, the folder copied", true, {Step::kCopyFolder},
         {{"disc.dat", "Unfinished Save Completed : ", Holds::kAfter}}, true},
        {"untouched, a Save As over it killed before its rename, the folder copied", false, {Step::kCopyFolder},
         {{"disc.dat", "Unfinished Save Does Not Match : ", Holds::kBefore}}, true},
        {"torn, renamed, the folder copied", true, {Step::kRename, Step::kCopyFolder},
         {{"moved.dat", "Unfinished Save Completed : ", Holds::kAfter}}},
        {"untouched, renamed, the folder copied", false, {Step::kRename, Step::kCopyFolder},
         {{"moved.dat", "", Holds::kBefore}}},
        {"torn, renamed, a backup under its name, the folder copied", true,
         {Step::kRename, Step::kBackupBefore, Step::kCopyFolder},
         {{"disc.dat", "", Holds::kBefore}, {"moved.dat", "Unfinished Save Completed : ", Holds::kAfter}}},
        {"torn, the folder copied, renamed, a backup under its name", true,
         {Step::kCopyFolder, Step::kRename, Step::kBackupBefore},
         {{"disc.dat", "", Holds::kBefore}, {"moved.dat", "Unfinished Save Completed : ", Holds::kAfter}}},
        {"torn, the folder copied, renamed, another disc under its name", true,
         {Step::kCopyFolder, Step::kRename, Step::kBackupOther},
         {{"disc.dat", "", Holds::kOther}, {"moved.dat", "Unfinished Save Completed : ", Holds::kAfter}}},
        {"torn, the folder copied, a copy of it beside it", true, {Step::kCopyFolder, Step::kTwin},
         {{"disc.dat", "Unfinished Save Completed : ", Holds::kAfter}}},
        {"torn, the folder copied, renamed, another disc under its name, opened second", true,
         {Step::kCopyFolder, Step::kRename, Step::kBackupOther},
         {{"moved.dat", "Unfinished Save Completed : ", Holds::kAfter}, {"disc.dat", "", Holds::kOther}}},
        // A writer replacing the old name keeps the journal for the file its
        // save reached, as the open of a file put there does.
        {"torn, the folder copied, renamed, another disc saved over its name", true,
         {Step::kCopyFolder, Step::kRename, Step::kSaveAsOther},
         {{"moved.dat", "Unfinished Save Completed : ", Holds::kAfter}, {"disc.dat", "", Holds::kOther}}},
        {"torn, the folder copied, renamed, another disc saved over its name, opened first", true,
         {Step::kCopyFolder, Step::kRename, Step::kSaveAsOther},
         {{"disc.dat", "", Holds::kOther}, {"moved.dat", "Unfinished Save Completed : ", Holds::kAfter}}},
        {"torn, the folder copied, a copy of it beside it, another disc saved over its name", true,
         {Step::kCopyFolder, Step::kTwin, Step::kSaveAsOther},
         {{"twin.dat", "Unfinished Save Completed : ", Holds::kAfter}, {"disc.dat", "", Holds::kOther}}},
        {"untouched, the folder copied, renamed, another disc saved over its name", false,
         {Step::kCopyFolder, Step::kRename, Step::kSaveAsOther},
         {{"moved.dat", "", Holds::kBefore}, {"disc.dat", "", Holds::kOther}}},
    };
    const auto away = dir / "away";
    const auto elsewhere = dir / "elsewhere";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh({away, elsewhere});
        if (c.torn) TornSave(path, "disc.dat");
        else KilledSave();
        if (HasFatalFailure()) return;
        if (c.replacing) {
            WriteFile(dir / "backup.dat", discs.before);
            KilledSaveAsOver(dir / "backup.dat", false);
            if (HasFatalFailure()) return;
        }
        fs::path at = folder;
        for (const Step step : c.steps) {
            switch (step) {
                case Step::kMoveAway:
                    fs::create_directory(away);
                    fs::rename(at / "disc.dat", away / "disc.dat");
                    break;
                case Step::kCopyFolder:
                    fs::copy(at, elsewhere, fs::copy_options::recursive);
                    at = elsewhere;
                    break;
                case Step::kRename: fs::rename(at / "disc.dat", at / "moved.dat"); break;
                case Step::kBackupBefore: WriteFile(at / "disc.dat", discs.before); break;
                case Step::kBackupOther: WriteFile(at / "disc.dat", discs.other); break;
                case Step::kTwin: fs::copy_file(at / "disc.dat", at / "twin.dat"); break;
                case Step::kSaveAsOther:
                    WriteFile(dir / "replacement.dat", discs.other);
                    ASSERT_THAT(Open(dir / "replacement.dat"), IsEmpty());
                    ASSERT_THAT(Save(at / "disc.dat"), IsEmpty());
                    Module1::DiscImg->CloseFile();
                    break;
            }
        }
        for (const Opened& o : c.opens) {
            SCOPED_TRACE(o.name);
            const fs::path image = at / o.name;
            const Messages said = Open(image);
            Module1::DiscImg->CloseFile();
            if (std::string(o.said).empty()) {
                EXPECT_THAT(said, IsEmpty());
            } else {
                EXPECT_THAT(said, ::testing::ElementsAre(StartsWith(o.said + image.string())));
            }
            EXPECT_EQ(ReadFile(image), o.holds == Holds::kAfter ? discs.after : o.holds == Holds::kOther ? discs.other : discs.before);
        }
    }
}

// A save killed, then a writer replaces one name of the file while the file
// keeps another: a second name made since (a hard link), or the file renamed
// and a backup put under its old name. The killed save stays the file's,
// wherever its journal was kept and whatever step the writer was killed at:
// the other name finishes it, and the file that took the name never gets it.
TEST_F(JournalIdentityOther, ASaveStaysWithItsFileWhenAWriterReplacesAnotherOfItsNames) {
    enum class Holds { kBefore, kAfter, kOther };
    enum class SaveAs { kWhole, kKilledBeforeRename, kKilledAfterRename };
    struct Opened {
        const char* name;
        const char* said;  // the open's message, before the path; "" for none
        Holds holds;
    };
    struct Case {
        const char* what;
        bool torn;
        bool renamed;  // renamed moved.dat with a backup under its name, else a second name other.dat made
        SaveAs saveAs;  // of another disc over disc.dat
        std::vector<Opened> opens;
        bool noStateFolder = false;  // the state folder's journals cannot be made (a file in their place)
        bool noBirthTimes = false;   // the file system keeps none
    };
    const Case cases[] = {
        {"torn, a second name, a Save As over the first", true, false, SaveAs::kWhole,
         {{"other.dat", "Unfinished Save Completed : ", Holds::kAfter}, {"disc.dat", "", Holds::kOther}}},
        {"untouched, a second name, a Save As over the first", false, false, SaveAs::kWhole,
         {{"disc.dat", "", Holds::kOther}, {"other.dat", "Unfinished Save Completed : ", Holds::kAfter}}},
        {"torn, a second name, a Save As over the first killed after its rename", true, false, SaveAs::kKilledAfterRename,
         {{"disc.dat", "", Holds::kOther}, {"other.dat", "Unfinished Save Completed : ", Holds::kAfter}}},
        {"torn, a second name, a Save As over the first killed after its rename, the second opened first", true, false,
         SaveAs::kKilledAfterRename,
         {{"other.dat", "Unfinished Save Completed : ", Holds::kAfter}, {"disc.dat", "", Holds::kOther}}},
        {"torn, renamed, a backup under its name, a Save As over the backup killed before its rename", true, true,
         SaveAs::kKilledBeforeRename,
         {{"disc.dat", "", Holds::kBefore}, {"moved.dat", "Unfinished Save Completed : ", Holds::kAfter}}},
        {"torn, renamed, a backup under its name, a Save As over the backup", true, true, SaveAs::kWhole,
         {{"disc.dat", "", Holds::kOther}, {"moved.dat", "Unfinished Save Completed : ", Holds::kAfter}}},
        {"torn, a second name, a Save As over the first, no state folder to be made", true, false, SaveAs::kWhole,
         {{"disc.dat", "", Holds::kOther}, {"other.dat", "Unfinished Save Completed : ", Holds::kAfter}}, true},
        {"torn, a second name, a Save As over the first, no state folder to be made, no birth times", true, false,
         SaveAs::kWhole, {{"other.dat", "Unfinished Save Completed : ", Holds::kAfter}, {"disc.dat", "", Holds::kOther}}, true, true},
        {"torn, a second name, a Save As over the first, no state folder to be made, no birth times, the first opened first",
         true, false, SaveAs::kWhole,
         {{"disc.dat", "", Holds::kOther}, {"other.dat", "Unfinished Save Completed : ", Holds::kAfter}}, true, true},
    };
    const auto replacement = dir / "replacement.dat";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        posix_io::FaultHook noBirth;
        if (c.noBirthTimes) noBirth = [](posix_io::Op op, int) { return op == posix_io::Op::kBirthTime; };
        if (c.torn) TornSave(path, "disc.dat", noBirth);
        else KilledSave();
        if (HasFatalFailure()) return;
        posix_io::SetFaultHook(noBirth);
        if (c.renamed) {
            fs::rename(path, folder / "moved.dat");
            WriteFile(path, discs.before);
            // The backup's open leaves the journal for the file it was written for.
            EXPECT_THAT(Open(path), IsEmpty());
            Module1::DiscImg->CloseFile();
        } else {
            fs::create_hard_link(path, folder / "other.dat");
        }
        WriteFile(replacement, discs.other);
        if (c.noStateFolder) {
            fs::create_directories(host.stateHome.path() / "Sectrove");
            WriteFile(host.stateHome.path() / "Sectrove" / "journals", Bytes{1});
        }
        if (c.saveAs == SaveAs::kWhole) {
            ASSERT_THAT(Open(replacement), IsEmpty());
            EXPECT_THAT(Save(path), IsEmpty());
            Module1::DiscImg->CloseFile();
        } else {
            KilledSaveAsOver(replacement, c.saveAs == SaveAs::kKilledAfterRename);
            if (HasFatalFailure()) return;
        }
        for (const Opened& o : c.opens) {
            SCOPED_TRACE(o.name);
            const fs::path image = folder / o.name;
            const Messages said = Open(image);
            Module1::DiscImg->CloseFile();
            if (std::string(o.said).empty()) EXPECT_THAT(said, IsEmpty());
            else EXPECT_THAT(said, ::testing::ElementsAre(StartsWith(o.said + image.string())));
            EXPECT_EQ(ReadFile(image), o.holds == Holds::kAfter ? discs.after : o.holds == Holds::kOther ? discs.other : discs.before);
        }
        posix_io::SetFaultHook({});
    }
}

// Where temporary folders are made, for as long as one is made.
struct TemporaryFoldersIn {
    explicit TemporaryFoldersIn(const char* where) : was(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "") {
        ::setenv("TMPDIR", where, 1);
    }
    void Restore() const {
        if (was.empty()) ::unsetenv("TMPDIR");
        else ::setenv("TMPDIR", was.c_str(), 1);
    }
    std::string was;
};

// A folder in shared memory, a file system of its own wherever POSIX shared
// memory works.
struct SharedMemoryDir : private TemporaryFoldersIn, public TempDir {
    SharedMemoryDir() : TemporaryFoldersIn("/dev/shm") { Restore(); }
};

bool OnAnotherFileSystem(const fs::path& a, const fs::path& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev != sb.st_dev;
}

// A torn save, a second name made since (in the folder, or in another folder
// of the file system), and a Save As of another disc over the first name,
// while the state folder, where the second name finds the journal by the
// file's number, lies on another file system, which no link reaches. The save
// stays the file's: the second name finishes it, wherever that name is and
// whether or not birth times tell files apart, and the disc saved over the
// first name keeps what it was given.
TEST_F(JournalIdentityOther, ASaveStaysWithItsFileWhenTheStateFolderIsOnAnotherFileSystem) {
    struct Case {
        const char* what;
        const char* other;  // the second name, from the test's folder
        bool birthKnown;
    };
    const Case cases[] = {
        {"the second name in the image's folder", "images/other.dat", true},
        {"the second name in another folder", "other.dat", true},
        {"the second name in the image's folder, no birth times", "images/other.dat", false},
    };
    const auto replacement = dir / "replacement.dat";
    const std::string stateHome = host.stateHome.path().string();
    SharedMemoryDir elsewhere;
    if (!OnAnotherFileSystem(elsewhere.path(), folder))
        SECTROVE_CANNOT_RUN("no second file system at /dev/shm to keep the state folder on");
    ::setenv("XDG_STATE_HOME", elsewhere.path().c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto other = dir / c.other;
        Afresh({other, elsewhere.path() / "Sectrove"});
        const bool birthKnown = c.birthKnown;
        TornSave(path, "disc.dat", [birthKnown](posix_io::Op op, int) { return op == posix_io::Op::kBirthTime && !birthKnown; });
        if (HasFatalFailure()) return;
        fs::create_hard_link(path, other);
        WriteFile(replacement, discs.other);
        if (!c.birthKnown) posix_io::SetFaultHook([](posix_io::Op op, int) { return op == posix_io::Op::kBirthTime; });
        EXPECT_THAT(Open(replacement), IsEmpty());
        EXPECT_THAT(Save(path), IsEmpty());
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(path), discs.other);
        const Messages said = Open(other);
        Module1::DiscImg->CloseFile();
        EXPECT_THAT(said, ::testing::ElementsAre(StartsWith("Unfinished Save Completed : " + other.string())));
        EXPECT_EQ(ReadFile(other), discs.after) << "the torn save is finished under the name left";
        EXPECT_THAT(Open(path), IsEmpty());
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(path), discs.other);
        posix_io::SetFaultHook({});
    }
    ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
}

// The journals lying beside the image or in the state folder, each with its
// length and its state (the header's word at 8: committed, done, replaced):
// the state a kill left them in. (The rest of a journal differs from run to
// run: it holds the image's modification time.)
std::map<std::string, std::pair<std::size_t, std::uint64_t>> JournalsIn(const fs::path& folder, const fs::path& state) {
    std::map<std::string, std::pair<std::size_t, std::uint64_t>> found;
    auto add = [&found](const fs::path& p) {
        const Bytes bytes = ReadFile(p);
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < 8 && 8 + i < bytes.size(); ++i) word |= std::uint64_t(bytes[8 + i]) << (8 * i);
        found[p.string()] = {bytes.size(), word};
    };
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find("sectrove-journal") != std::string::npos) add(e.path());
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(state / "Sectrove" / "journals", ec)) add(e.path());
    return found;
}

// A torn save, a second name made since, and a Save As of another disc over
// the first name killed at each step after its rename, while the journal kept
// by the first name moves to the file's number in the state folder (on the
// image's file system, or on another, which takes a copy). Then both names
// are opened, the second first or the new file under the first name first
// (the latter for each state the kill left the journals in): the second name
// finishes the save, the first keeps the disc saved over it without a word,
// and no second journal of the save is left anywhere, beside the first name
// or in the state folder, to be applied again later.
TEST_F(JournalIdentityOther, AJournalMovedToItsFilesNumberIsNeverLeftTwiceByAKill) {
    const auto replacement = dir / "replacement.dat";
    const auto other = folder / "other.dat";
    const std::string stateHome = host.stateHome.path().string();
    SharedMemoryDir shared;
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "the state folder on another file system" : "the state folder beside the image");
        if (elsewhere && !OnAnotherFileSystem(shared.path(), folder))
            SECTROVE_CANNOT_RUN("no second file system at /dev/shm to keep the state folder on");
        const fs::path state = elsewhere ? shared.path() : host.stateHome.path();
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        int kills = 0;
        std::vector<std::map<std::string, std::pair<std::size_t, std::uint64_t>>> seen;
        for (int n = 1;; ++n) {
            ASSERT_LT(n, 400) << "the Save As never ended";
            // The torn save and the Save As killed at step n: whether it was.
            auto killedSaveAs = [&] {
                Afresh({state / "Sectrove"});
                TornSave(path, "disc.dat");
                fs::create_hard_link(path, other);
                WriteFile(replacement, discs.other);
                struct stat was {};
                EXPECT_EQ(::stat(path.c_str(), &was), 0);
                const fs::path named = path;
                const int status = SaveInChild(replacement, path, [] {}, [named, n, ino = was.st_ino, steps = 0](posix_io::Op, int) mutable {
                    struct stat now {};
                    if (::stat(named.c_str(), &now) == 0 && now.st_ino != ino && ++steps == n) ::kill(::getpid(), SIGKILL);
                    return false;
                });
                return WIFSIGNALED(status);
            };
            const bool killed = killedSaveAs();
            if (HasFatalFailure()) return;
            // The journals as the kill left them, by where they lie and what
            // they hold: the new file is opened first once for each state.
            const auto journals = JournalsIn(folder, state);
            const bool unseen = std::find(seen.begin(), seen.end(), journals) == seen.end();
            if (unseen) seen.push_back(journals);
            for (const bool replacingFirst : {true, false}) {
                if (replacingFirst && !unseen) continue;
                if (!replacingFirst && unseen) {
                    killedSaveAs();
                    if (HasFatalFailure()) return;
                }
                const std::string when = "killed at step " + std::to_string(n) + " after the rename, " +
                                         (replacingFirst ? "the new file opened first" : "the second name opened first");
                const std::vector<fs::path> order = replacingFirst ? std::vector<fs::path>{path, other} : std::vector<fs::path>{other, path};
                for (const auto& image : order) {
                    const Messages said = Open(image);
                    Module1::DiscImg->CloseFile();
                    if (image == other) {
                        EXPECT_THAT(said, ::testing::ElementsAre(StartsWith("Unfinished Save Completed : " + other.string()))) << when;
                        EXPECT_EQ(ReadFile(other), discs.after) << when;
                    } else {
                        EXPECT_THAT(said, IsEmpty()) << when;
                        EXPECT_EQ(ReadFile(path), discs.other) << when;
                    }
                }
                EXPECT_THAT(JournalsIn(folder, state), IsEmpty()) << when;
            }
            if (!killed) break;
            ++kills;
        }
        EXPECT_GE(kills, 3);
        // The new file opened first met more than one state of the journals.
        EXPECT_GE(seen.size(), 2u);
    }
    ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
}

}  // namespace

namespace {

// The files of a folder a journal kept there may belong to, by name: each
// kind of entry a folder may hold, listed or not, and listed with the
// identity of the file it names. Two names of one file share an identity; a
// copy has its own; a renamed file keeps the one it had.
TEST(JournalFolderFiles, AreTheRegularFilesUnderNamesOfTheirOwn) {
    struct Member {
        const char* name;
        const char* file;  // the file it is listed as (names of one file share it); nullptr: not listed
    };
    const Member members[] = {
        {"disc.dat", "disc"},
        {"other.dat", "disc"},           // a hard link made to it
        {"moved.dat", "was"},            // renamed from was.dat
        {"copy.dat", "copy"},            // a copy of disc.dat
        {".hidden.dat", "hidden"},       // a hidden name is a name like any other
        {"link.dat", nullptr},           // a symbolic link to disc.dat
        {"far.dat", nullptr},            // a symbolic link to a file in another folder
        {"dangling.dat", nullptr},       // a symbolic link to nothing
        {"sub", nullptr},                // a folder
        {"fifo", nullptr},               // a named pipe
        {".disc.dat.sectrove-journal", nullptr},                // a journal
        {".disc.dat.sectrove-journal.aside", nullptr},          // a journal set aside
        {".sectrove-tmp-Ab12Cd", nullptr},                      // a file writer's unfinished file
    };
    TempDir dir;
    const fs::path folder = dir / "images";
    fs::create_directories(folder);
    fs::create_directories(dir / "elsewhere");
    const Bytes bytes(4096, 0x5A);
    WriteFile(folder / "disc.dat", bytes);
    fs::create_hard_link(folder / "disc.dat", folder / "other.dat");
    WriteFile(folder / "was.dat", bytes);
    struct stat was {};
    ASSERT_EQ(::stat((folder / "was.dat").c_str(), &was), 0);
    fs::rename(folder / "was.dat", folder / "moved.dat");
    fs::copy_file(folder / "disc.dat", folder / "copy.dat");
    WriteFile(folder / ".hidden.dat", bytes);
    fs::create_symlink(folder / "disc.dat", folder / "link.dat");
    WriteFile(dir / "elsewhere" / "far.dat", bytes);
    fs::create_symlink(dir / "elsewhere" / "far.dat", folder / "far.dat");
    fs::create_symlink(folder / "gone.dat", folder / "dangling.dat");
    fs::create_directory(folder / "sub");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    for (const char* name : {".disc.dat.sectrove-journal", ".disc.dat.sectrove-journal.aside", ".sectrove-tmp-Ab12Cd"})
        WriteFile(folder / name, bytes);

    const auto listed = journal::format::FilesIn(folder);
    std::map<std::string, std::uint64_t> identityOf;
    for (const auto& f : listed) {
        EXPECT_EQ(f.path.parent_path(), folder);
        EXPECT_NE(f.identity, 0u) << f.path;
        identityOf[f.path.filename().string()] = f.identity;
    }
    EXPECT_EQ(identityOf.size(), listed.size()) << "a name listed twice";
    // Which file each listed name is, read independently of the listing.
    std::map<std::string, std::pair<dev_t, ino_t>> fileOf;
    for (const Member& m : members) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(identityOf.count(m.name), m.file ? 1u : 0u);
        struct stat st {};
        if (m.file && ::lstat((folder / m.name).c_str(), &st) == 0) fileOf[m.file] = {st.st_dev, st.st_ino};
    }
    EXPECT_EQ(fileOf["was"], std::make_pair(was.st_dev, was.st_ino)) << "the renamed file is the file it was";
    for (const Member& a : members)
        for (const Member& b : members)
            if (a.file && b.file && identityOf.count(a.name) && identityOf.count(b.name)) {
                EXPECT_EQ(identityOf[a.name] == identityOf[b.name], std::string(a.file) == b.file) << a.name << " / " << b.name;
            }

    // A listed name opens as the file it was listed as, and as no other file
    // put under it since, nor a link put there.
    for (const auto& f : listed) {
        const int fd = journal::format::OpenListed(f);
        EXPECT_GE(fd, 0) << f.path;
        if (fd >= 0) ::close(fd);
    }
    auto entry = [&](const char* name) {
        for (const auto& f : listed)
            if (f.path.filename() == name) return f;
        ADD_FAILURE() << name << " not listed";
        return journal::format::FolderFile{};
    };
    const auto copy = entry("copy.dat"), hidden = entry(".hidden.dat");
    fs::remove(folder / "copy.dat");
    WriteFile(folder / "copy.dat", bytes);
    EXPECT_EQ(journal::format::OpenListed(copy), -1) << "another file under the name";
    fs::remove(folder / ".hidden.dat");
    fs::create_symlink(dir / "elsewhere" / "far.dat", folder / ".hidden.dat");
    EXPECT_EQ(journal::format::OpenListed(hidden), -1) << "a link under the name";
}

}  // namespace
