// Journals an open finds away from the image's own name (beside a name the
// file had before, in the state folder by the file's identity): a file that
// took a removed file's number never gets its save, and a renamed image and
// the image now under its old name each keep their own pending save.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "disc_test_files.h"
#include "journal_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace disctest;
using ::testing::StartsWith;

struct FoundElsewhere : JournalTest {
    // Opens `opened` in a child killed at its n-th write, then opens it again:
    // that open finishes the save, and an undo saved after it survives a
    // further open, no journal applied over it. True when the child was
    // killed (false once the open makes fewer than n changes).
    bool AnOpenKilledAtChangeIsFinishedByTheNext(const fs::path& opened, int n) {
        const pid_t child = ::fork();
        EXPECT_GE(child, 0);
        if (child == 0) {
            int seen = 0;
            posix_io::SetFaultHook([&seen, n](posix_io::Op op, int) {
                if (op == posix_io::Op::kWrite && ++seen == n) ::kill(::getpid(), SIGKILL);
                return false;
            });
            Module2::LoadDisc_DAT(opened);
            posix_io::SetFaultHook({});
            Module1::DiscImg->CloseFile();
            ::_exit(0);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        const Messages said = Open(opened);
        for (const auto& m : said) EXPECT_EQ(m, "Unfinished Save Completed : " + opened.string());
        EXPECT_EQ(ReadFile(opened), discs.after) << "the save is lost";
        Edit(discs.after, discs.before);
        EXPECT_THAT(Save(opened), ::testing::IsEmpty());
        Module1::DiscImg->CloseFile();
        const Messages again = Open(opened);
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(opened), discs.before) << "a later save was undone; the open said " << ::testing::PrintToString(again);
        return WIFSIGNALED(status);
    }
};

bool NoBirth(posix_io::Op op, int) { return op == posix_io::Op::kBirthTime; }

// Where no birth times tell files apart: a save killed before its first
// write, its journal in the state folder (no room beside the image); then the
// image removed and a backup from before the save copied in by another
// program as a new file, which takes the removed file's number. The save had
// never reached the backup: it is left as it is, as a backup that takes the
// number under the journal's old name is.
TEST_F(FoundElsewhere, ABackupThatTookARemovedFilesNumberIsNotGivenItsSaveFromTheStateFolder) {
    const int status = SaveInChild([](posix_io::Op op, int fd) {
        if (op == posix_io::Op::kBirthTime) return true;
        if (op != posix_io::Op::kWrite || fd < 0) return false;
        if (NameOf(fd) == ".disc.dat.sectrove-journal") {
            posix_io::SetFaultError(ENOSPC);
            return true;
        }
        if (NameOf(fd) == "disc.dat") ::kill(::getpid(), SIGKILL);
        return false;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(ReadFile(path), discs.before);
    const fs::path state = host.stateHome.path() / "Sectrove" / "journals";
    ASSERT_FALSE(Entries(state).empty()) << "the journal is not in the state folder";
    struct stat was {};
    ASSERT_EQ(::stat(path.c_str(), &was), 0);
    fs::remove(path);
    for (const auto& name : Entries(folder)) fs::remove(folder / name);
    fs::path backup;
    for (int i = 0; i < 64 && backup.empty(); ++i) {
        const fs::path p = folder / ("backup" + std::to_string(i) + ".dat");
        WriteFile(p, discs.before);
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        if (st.st_dev == was.st_dev && st.st_ino == was.st_ino) backup = p;
    }
    ASSERT_FALSE(backup.empty()) << "no new file took the removed file's number";
    posix_io::SetFaultHook(NoBirth);
    const Messages said = Open(backup);
    Module1::DiscImg->CloseFile();
    posix_io::SetFaultHook({});
    EXPECT_EQ(ReadFile(backup), discs.before) << "a save of a removed file was applied over the backup; the open said "
                                              << ::testing::PrintToString(said);
}


// A save told "Save Will Complete On Next Open"; its image renamed, and
// another disc put under the old name and saved with the same outcome (its
// journal goes to the state folder, the name beside being taken). Whichever
// is opened first, and whether or not each file's unsynced pages were dropped
// for its old bytes, each file ends with its own save and no journal is left.
TEST_F(FoundElsewhere, ARenamedImageAndTheImageUnderItsOldNameEachKeepTheirOwnPendingSave) {
    const fs::path renamed = folder / "renamed.dat";
    const fs::path state = host.stateHome.path() / "Sectrove" / "journals";
    for (const bool renamedFirst : {true, false})
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(renamedFirst ? "the renamed image opened first" : "the image under the old name opened first");
        SCOPED_TRACE(dropped ? "both files' pages dropped" : "both files as their saves left them");
        Afresh({renamed});
        const fs::path image = path;
        const Bytes after = discs.after, before = discs.before;
        ASSERT_TRUE(WIFEXITED(SaveInChild([image, after](posix_io::Op op, int fd) {
            return op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ReadFile(image) == after;
        })));
        ASSERT_THAT(ChildSaid(), ::testing::ElementsAre(StartsWith("Save Will Complete On Next Open")));
        const struct timespec thenA = ModifiedAt(path);
        fs::rename(path, renamed);
        WriteFile(path, discs.other);
        const struct timespec thenB = ModifiedAt(path);
        ASSERT_TRUE(WIFEXITED(SaveInChild(path, path, [&] { Edit(discs.other, discs.before); },
                                          [image, before](posix_io::Op op, int fd) {
                                              return op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" &&
                                                     ReadFile(image) == before;
                                          })));
        ASSERT_THAT(ChildSaid(), ::testing::ElementsAre(StartsWith("Save Will Complete On Next Open")));
        ASSERT_EQ(ReadFile(path), discs.before);
        if (dropped) {
            auto drop = [](const fs::path& p, const Bytes& old, const struct timespec& t) {
                const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::pwrite(fd, old.data(), old.size(), 0), static_cast<ssize_t>(old.size()));
                const struct timespec times[2] = {{0, UTIME_OMIT}, t};
                ASSERT_EQ(::futimens(fd, times), 0);
                ::close(fd);
            };
            drop(renamed, discs.before, thenA);
            drop(path, discs.other, thenB);
        }
        Messages said;
        for (const fs::path& p : renamedFirst ? std::vector<fs::path>{renamed, path} : std::vector<fs::path>{path, renamed}) {
            const Messages m = Open(p);
            Module1::DiscImg->CloseFile();
            said.insert(said.end(), m.begin(), m.end());
            for (const auto& line : m) EXPECT_THAT(line, StartsWith("Unfinished Save Completed : " + p.string()));
        }
        EXPECT_EQ(ReadFile(renamed), discs.after) << "the renamed image lost its save; the opens said " << ::testing::PrintToString(said);
        EXPECT_EQ(ReadFile(path), discs.before) << "the image under the old name lost its save; the opens said "
                                                << ::testing::PrintToString(said);
        std::vector<std::string> left;
        for (const auto& n : Entries(folder))
            if (n != "disc.dat" && n != "renamed.dat") left.push_back(n);
        if (fs::exists(state))
            for (const auto& n : Entries(state)) left.push_back("state/" + n);
        EXPECT_THAT(left, ::testing::IsEmpty());
    }
}


// A save told "Save Will Complete On Next Open" (its journal beside the
// image, or in the state folder), the image renamed, and its pages dropped or
// not; the renamed image's open killed at every change it makes in turn. The
// next open finishes the save and no journal is left, and a later save that
// puts the old bytes back is never undone.
TEST_F(FoundElsewhere, AnOpenOfARenamedImageKilledAtAnyChangeIsFinishedByTheNext) {
    const fs::path renamed = folder / "renamed.dat";
    const fs::path state = host.stateHome.path() / "Sectrove" / "journals";
    for (const bool inState : {false, true})
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(inState ? "journal in the state folder" : "journal beside the old name");
        SCOPED_TRACE(dropped ? "pages dropped" : "pages kept");
        for (int n = 1;; ++n) {
            ASSERT_LT(n, 60);
            SCOPED_TRACE("killed at change " + std::to_string(n));
            Afresh({renamed});
            ASSERT_NO_FATAL_FAILURE(SaveLeftToComplete(inState));
            const struct timespec then = ModifiedAt(path);
            fs::rename(path, renamed);
            if (dropped) {
                const int fd = ::open(renamed.c_str(), O_WRONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::pwrite(fd, discs.before.data(), discs.before.size(), 0), static_cast<ssize_t>(discs.before.size()));
                const struct timespec times[2] = {{0, UTIME_OMIT}, then};
                ASSERT_EQ(::futimens(fd, times), 0);
                ::close(fd);
            }
            const bool killed = AnOpenKilledAtChangeIsFinishedByTheNext(renamed, n);
            std::vector<std::string> left;
            for (const auto& name : Entries(folder))
                if (name != "renamed.dat") left.push_back(name);
            if (fs::exists(state))
                for (const auto& name : Entries(state)) left.push_back("state/" + name);
            EXPECT_THAT(left, ::testing::IsEmpty());
            if (!killed) {
                std::fprintf(stderr, "%s, %s: %d changes\n", inState ? "state" : "beside", dropped ? "dropped" : "kept", n - 1);
                break;
            }
        }
    }
}

// A save told "Save Will Complete On Next Open"; the image then renamed, its
// journal left beside the old name or in the state folder. The journal
// refuses a read past its header (a bad block) at every open: the image is
// held unsaved for it, and the user must be told where it is to deal with it.
TEST_F(FoundElsewhere, AnUnreadableJournalFoundBesideAnOldNameIsNamedWhenItHoldsTheImage) {
    const fs::path renamed = folder / "renamed.dat";
    for (const bool inState : {false, true}) {
        SCOPED_TRACE(inState ? "journal in the state folder" : "journal beside the old name");
        Afresh({renamed});
        ASSERT_NO_FATAL_FAILURE(SaveLeftToComplete(inState));
        const fs::path journal = KeptJournal(inState);
        if (HasFailure()) return;
        ASSERT_TRUE(fs::exists(journal));
        fs::rename(path, renamed);
        const std::string name = journal.filename().string();
        // The journal's reads in one open: its header as it is looked for,
        // then the check's, then the header again: the check's is refused.
        int reads = 0;
        posix_io::SetFaultHook([name, &reads](posix_io::Op op, int fd) {
            return op == posix_io::Op::kRead && fd >= 0 && NameOf(fd) == name && ++reads % 3 == 2;
        });
        for (int open = 0; open < 2; ++open) {
            SCOPED_TRACE("open " + std::to_string(open + 1));
            const Messages said = Open(renamed);
            Edit(discs.after, discs.other);
            const Messages saving = Save(renamed);
            Module1::DiscImg->CloseFile();
            Messages all = said;
            all.insert(all.end(), saving.begin(), saving.end());
            bool held = false, named = false;
            for (const auto& m : all) {
                if (m.find("Not Completed") != std::string::npos) held = true;
                if (m.find(journal.string()) != std::string::npos) named = true;
            }
            EXPECT_TRUE(!held || named) << "the image is held for a journal the user is not told of: "
                                        << ::testing::PrintToString(all);
            EXPECT_TRUE(fs::exists(journal)) << "the journal went";
        }
        posix_io::SetFaultHook({});
    }
}


// The immutable flag on a file or folder while it lives: a folder that keeps
// every name in it (a removal is refused, files in it may still be written),
// a file nothing may remove or change. Only root may set it; CI runs as root.
class Immutable {
public:
    explicit Immutable(fs::path p) : mPath(std::move(p)) { mSet = Flag("+i"); }
    ~Immutable() { Free(); }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool Set() const { return mSet; }
    void Free() {
        if (mSet) Flag("-i");
        mSet = false;
    }

private:
    bool Flag(const char* how) const {
        return std::system(("chattr " + std::string(how) + " '" + mPath.string() + "' 2>/dev/null").c_str()) == 0;
    }
    fs::path mPath;
    bool mSet = false;
};

// The path a descriptor was opened by.
fs::path PathOf(int fd) {
    std::error_code ec;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
}

// A save whose journal, once it has reached the image, can be neither removed
// nor marked done stays to be applied again; a later save that puts some old
// bytes back must never be undone by it. The journal lies beside the image or
// in the state folder (no room beside the image). Either an open finishes the
// save ("Save Will Complete On Next Open") and cannot remove its journal, or
// the save itself reaches the image and cannot mark or remove it. Where the
// journal can be marked done in place by the time of the later save (only its
// folder refuses the removal), that save goes on unhindered; where it cannot,
// nothing may write the image until it can, and the user is told. The undo is
// then saved and the image opened again, the journal freed before or not.
TEST_F(FoundElsewhere, AJournalThatCouldNotBeRemovedIsNeverAppliedOverALaterSave) {
    if (::geteuid() != 0) {
        if (std::getenv("CI")) FAIL() << "needs root to set the immutable flag (CI runs as root)";
        GTEST_SKIP() << "needs root to set the immutable flag";
    }
    const fs::path state = host.stateHome.path() / "Sectrove" / "journals";
    struct Case {
        const char* what;
        bool inState;
        bool byOpen;      // an open finishes the save; else the save itself
        bool markable;    // the journal may be written when the later save comes (its folder alone refuses the removal)
        bool freedLater;  // the journal may be removed again before the last open
    };
    const Case cases[] = {
        {"an open's journal beside, its folder keeping names", false, true, true, false},
        {"an open's journal in the state folder, its folder keeping names", true, true, true, false},
        {"an open's journal beside, immutable", false, true, false, false},
        {"an open's journal beside, immutable, freed before the last open", false, true, false, true},
        {"an open's journal in the state folder, immutable", true, true, false, false},
        {"an open's journal in the state folder, immutable, freed before the last open", true, true, false, true},
        {"a save's journal beside, written again after the save", false, false, true, false},
        {"a save's journal in the state folder, written again after the save", true, false, true, false},
        {"a save's journal beside, never written", false, false, false, false},
        {"a save's journal beside, freed before the last open", false, false, false, true},
        {"a save's journal in the state folder, never written", true, false, false, false},
        {"a save's journal in the state folder, freed before the last open", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        const fs::path image = path;
        const Bytes after = discs.after;
        const bool inState = c.inState;
        auto noRoomBeside = [inState](posix_io::Op op, int fd) {
            if (!inState || op != posix_io::Op::kWrite || fd < 0 || NameOf(fd) != ".disc.dat.sectrove-journal") return false;
            posix_io::SetFaultError(ENOSPC);
            return true;
        };
        std::unique_ptr<Immutable> held;
        Messages opened;
        if (c.byOpen) {
            ASSERT_TRUE(WIFEXITED(SaveInChild([image, after, noRoomBeside](posix_io::Op op, int fd) {
                if (noRoomBeside(op, fd)) return true;
                return op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ReadFile(image) == after;
            })));
            ASSERT_THAT(ChildSaid(), ::testing::ElementsAre(StartsWith("Save Will Complete On Next Open")));
            const fs::path journal = c.inState ? state / Entries(state).at(0) : JournalOf(path);
            ASSERT_TRUE(fs::exists(journal));
            held = std::make_unique<Immutable>(c.markable ? journal.parent_path() : journal);
            ASSERT_TRUE(held->Set()) << "chattr could not set the immutable flag here";
            opened = Open(path);
            EXPECT_EQ(ReadFile(path), discs.after) << "the open did not finish the save";
        } else {
            Open(path);
            Edit(discs.before, discs.after);
            // Once the save has reached the image, its journal's folder
            // keeps its names and the journal refuses every write.
            posix_io::SetFaultHook([&held, image, after, noRoomBeside](posix_io::Op op, int fd) {
                if (noRoomBeside(op, fd)) return true;
                if (op != posix_io::Op::kWrite || fd < 0 || NameOf(fd).find("journal") == std::string::npos ||
                    ReadFile(image) != after)
                    return false;
                if (!held) held = std::make_unique<Immutable>(PathOf(fd).parent_path());
                return true;
            });
            const Messages first = Save(path);
            if (c.markable) posix_io::SetFaultHook({});
            ASSERT_TRUE(held && held->Set()) << "the journal was not written after the save reached the image";
            // The save reached the image, and its journal now holds it: the
            // save says so at once.
            EXPECT_THAT(first, ::testing::ElementsAre(StartsWith("Unfinished Save Not Completed : ")));
            ASSERT_EQ(ReadFile(path), discs.after);
        }
        Edit(discs.after, discs.before);
        const Messages saved = Save(path);
        Module1::DiscImg->CloseFile();
        if (c.freedLater) {
            posix_io::SetFaultHook({});
            held->Free();
        }
        const Messages again = Open(path);
        Module1::DiscImg->CloseFile();
        posix_io::SetFaultHook({});
        held.reset();
        const std::string said = ::testing::PrintToString(opened) + ", " + ::testing::PrintToString(saved) + " and " +
                                 ::testing::PrintToString(again);
        // A journal that can be marked done holds nothing up; one that cannot
        // holds the image, and the user is told.
        if (c.markable) {
            EXPECT_THAT(saved, ::testing::IsEmpty()) << said;
        } else {
            EXPECT_THAT(saved, ::testing::ElementsAre(StartsWith("Unfinished Save Not Completed : "))) << said;
        }
        if (saved.empty()) {
            EXPECT_EQ(ReadFile(path), discs.before) << "a save reported done was undone; the user was told " << said;
        } else {
            EXPECT_EQ(ReadFile(path), discs.after) << said;
        }
    }
}

bool AnySays(const std::vector<std::string>& said, const std::string& what) {
    for (const auto& m : said)
        if (m.find(what) != std::string::npos) return true;
    return false;
}

// The journal beside the image can be neither removed (its folder keeps its
// names) nor made to last once marked: the device takes the mark's write but
// refuses every sync of it (and every later write). The open that finishes
// its save, or the save that reached the image, holds the image for it. The device is no better at the next open:
// the mark it reads back is the unsynced one in memory, the journal on the
// device is still committed, and the image must still be held and the user
// told, not let go in silence. (Let go, a power cut then brings the committed
// journal back, to be applied over whatever the image holds by then.)
TEST_F(FoundElsewhere, AMarkTheDeviceNeverTookDoesNotLetTheImageGoAtTheNextOpen) {
    if (::geteuid() != 0) {
        if (std::getenv("CI")) FAIL() << "needs root to set the immutable flag (CI runs as root)";
        GTEST_SKIP() << "needs root to set the immutable flag";
    }
    for (const bool byOpen : {true, false}) {
        SCOPED_TRACE(byOpen ? "an open finishes the save" : "the save itself reaches the image");
        Afresh();
        const fs::path image = path, journal = JournalOf(path);
        const Bytes after = discs.after;
        Bytes committed;
        // Writes on the journal once the image holds the save: the first
        // (the mark) goes through, every later one (its sync) is refused.
        int writes = 0;
        auto refuseAfterMark = [&writes, image, after](posix_io::Op op, int fd) {
            if (op != posix_io::Op::kWrite || fd < 0 || NameOf(fd) != ".disc.dat.sectrove-journal" ||
                ReadFile(image) != after)
                return false;
            return ++writes > 1;
        };
        std::unique_ptr<Immutable> keeps;
        std::vector<std::string> first;
        if (byOpen) {
            ASSERT_TRUE(WIFEXITED(SaveInChild([image, after](posix_io::Op op, int fd) {
                return op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ReadFile(image) == after;
            })));
            ASSERT_THAT(ChildSaid(), ::testing::ElementsAre(StartsWith("Save Will Complete On Next Open")));
            committed = ReadFile(journal);
            keeps = std::make_unique<Immutable>(folder);
            ASSERT_TRUE(keeps->Set()) << "chattr could not set the immutable flag here";
            posix_io::SetFaultHook(refuseAfterMark);
            first = Open(path);
            Module1::DiscImg->CloseFile();
        } else {
            Open(path);
            Edit(discs.before, discs.after);
            posix_io::SetFaultHook([&](posix_io::Op op, int fd) {
                if (op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == ".disc.dat.sectrove-journal" &&
                    ReadFile(image) == after && !keeps) {
                    committed = ReadFile(journal);
                    keeps = std::make_unique<Immutable>(folder);
                }
                return refuseAfterMark(op, fd);
            });
            // The save reached the image: it holds the image for its journal
            // until a later save or open lets it go, and says so.
            first = Save(path);
            Module1::DiscImg->CloseFile();
            ASSERT_TRUE(keeps && keeps->Set()) << "the journal was not written after the save reached the image";
        }
        ASSERT_EQ(ReadFile(path), discs.after);
        ASSERT_TRUE(AnySays(first, "Unfinished Save Not Completed")) << ::testing::PrintToString(first);
        ASSERT_TRUE(fs::exists(journal));
        // The device still refuses the journal's writes.
        const auto again = Open(path);
        Edit(discs.after, discs.before);
        const auto saving = Save(path);
        Module1::DiscImg->CloseFile();
        posix_io::SetFaultHook({});
        std::vector<std::string> said = again;
        said.insert(said.end(), saving.begin(), saving.end());
        EXPECT_TRUE(AnySays(said, "Unfinished Save Not Completed"))
            << "the image was let go on a done mark that never reached the device; the open and save said "
            << ::testing::PrintToString(said);
        // What a power cut leaves: the journal as the device holds it.
        const Bytes now = ReadFile(journal);
        const bool markOnly = now.size() == committed.size() &&
                              std::equal(now.begin() + 96, now.end(), committed.begin() + 96);
        if (markOnly) {
            WriteFile(journal, committed);
            const Bytes image0 = ReadFile(path);
            const auto last = Open(path);
            Module1::DiscImg->CloseFile();
            EXPECT_TRUE(ReadFile(path) == image0 || !saving.empty())
                << "the save the user was told was done is undone after the power cut; the last open said "
                << ::testing::PrintToString(last);
        }
        keeps.reset();
    }
}

}  // namespace

namespace {

// A save told "Save Will Complete On Next Open"; its journal beside the image
// then made immutable (nothing may write, rename or remove it: a journal the
// writer of a replacement cannot open to mark). A backup of the disc from
// before that save is opened and saved as the image's name. The journal of
// the file replaced is never applied to the file replacing it: where it can
// be neither marked as replaced nor set aside, the Save As must fail and say
// so, not be reported done and then undone by the next open.
TEST_F(FoundElsewhere, ASaveAsOverAnImageWhoseJournalCannotBeMarkedIsNeverUndone) {
    if (::geteuid() != 0) {
        if (std::getenv("CI")) FAIL() << "needs root to set the immutable flag (CI runs as root)";
        GTEST_SKIP() << "needs root to set the immutable flag";
    }
    const fs::path backup = folder / "backup.dat";
    for (const bool freed : {false, true}) {
        SCOPED_TRACE(freed ? "the journal freed before the next open" : "the journal immutable still");
        Afresh({backup});
        const fs::path image = path;
        const Bytes after = discs.after;
        ASSERT_TRUE(WIFEXITED(SaveInChild([image, after](posix_io::Op op, int fd) {
            return op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ReadFile(image) == after;
        })));
        ASSERT_THAT(ChildSaid(), ::testing::ElementsAre(StartsWith("Save Will Complete On Next Open")));
        const fs::path journal = JournalOf(path);
        ASSERT_TRUE(fs::exists(journal));
        WriteFile(backup, discs.before);
        Immutable held(journal);
        ASSERT_TRUE(held.Set()) << "chattr could not set the immutable flag here";
        Open(backup);
        const Messages saved = Save(path);
        Module1::DiscImg->CloseFile();
        if (freed) held.Free();
        const Bytes replaced = ReadFile(path);
        const Messages again = Open(path);
        Module1::DiscImg->CloseFile();
        held.Free();
        if (saved.empty()) {
            EXPECT_EQ(ReadFile(path), discs.before) << "the Save As reported done was undone; the next open said "
                                                    << ::testing::PrintToString(again);
        } else {
            EXPECT_EQ(ReadFile(path), replaced) << ::testing::PrintToString(saved) << " then " << ::testing::PrintToString(again);
        }
    }
}

}  // namespace

namespace {

// A save told "Save Will Complete On Next Open", its journal beside the image
// in a folder that keeps its names (the journal cannot be removed, only
// marked done in place). The open that finishes it is killed at each change
// it makes in turn, between its failed removal and the mark among them. The
// next open finishes the save; an undo saved after it (its journal taking
// over the marked one's name) survives a further open, its journal never
// applied over it.
TEST_F(FoundElsewhere, AnOpenKilledAroundTheMarkInAFolderThatKeepsNamesIsFinishedByTheNext) {
    if (::geteuid() != 0) {
        if (std::getenv("CI")) FAIL() << "needs root to set the immutable flag (CI runs as root)";
        GTEST_SKIP() << "needs root to set the immutable flag";
    }
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 40);
        SCOPED_TRACE("killed at change " + std::to_string(n));
        Afresh();
        const fs::path image = path;
        const Bytes after = discs.after;
        ASSERT_TRUE(WIFEXITED(SaveInChild([image, after](posix_io::Op op, int fd) {
            return op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ReadFile(image) == after;
        })));
        ASSERT_THAT(ChildSaid(), ::testing::ElementsAre(StartsWith("Save Will Complete On Next Open")));
        Immutable keeps(folder);
        ASSERT_TRUE(keeps.Set()) << "chattr could not set the immutable flag here";
        const bool killed = AnOpenKilledAtChangeIsFinishedByTheNext(path, n);
        if (!killed) {
            std::fprintf(stderr, "folder keeping names: %d changes\n", n - 1);
            break;
        }
    }
}

}  // namespace

namespace {

// An image held by a journal that cannot be let go (immutable, beside the
// image or in the state folder): its Save refuses naming the journal where it
// is not beside the image, and a Save As to another file still writes the
// disc as shown, the image and its journal left as they are.
TEST_F(FoundElsewhere, AHeldImageRefusesItsSaveNamingTheJournalAndSavesAsAnotherFile) {
    if (::geteuid() != 0) {
        if (std::getenv("CI")) FAIL() << "needs root to set the immutable flag (CI runs as root)";
        GTEST_SKIP() << "needs root to set the immutable flag";
    }
    const fs::path copy = folder / "copy.dat";
    const fs::path state = host.stateHome.path() / "Sectrove" / "journals";
    for (const bool inState : {false, true}) {
        SCOPED_TRACE(inState ? "journal in the state folder" : "journal beside");
        Afresh({copy});
        ASSERT_NO_FATAL_FAILURE(SaveLeftToComplete(inState));
        const fs::path journal = inState ? state / Entries(state).at(0) : JournalOf(path);
        Immutable held(journal);
        ASSERT_TRUE(held.Set()) << "chattr could not set the immutable flag here";
        const Messages opened = Open(path);
        Edit(discs.after, discs.other);
        const Messages saving = Save(path);
        EXPECT_THAT(saving, ::testing::ElementsAre("Unfinished Save Not Completed : " + (inState ? journal : path).string()))
            << ::testing::PrintToString(opened);
        const Messages savedAs = Save(copy);
        Module1::DiscImg->CloseFile();
        held.Free();
        EXPECT_THAT(savedAs, ::testing::IsEmpty());
        EXPECT_EQ(ReadFile(copy), discs.other);
        EXPECT_EQ(ReadFile(path), discs.after);
    }
}

}  // namespace
