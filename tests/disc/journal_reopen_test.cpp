// An open that finishes a committed save, refused (EIO, a full disc) or killed
// at every change it makes in turn, once or twice over, of the image under its
// name, under a name it was given since, as a copy or beside a copy: the
// journal goes to the very file it was written for, stays until the image
// holds the save, a refused change is said, and once gone it never comes back
// over a later save.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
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
using ::testing::IsEmpty;
using ::testing::StartsWith;

class ReopenApply : public JournalTest {
protected:
    enum class Start { kTorn, kSyncFailed, kBeforeWrite, kLongerTorn, kLongerSyncFailed };
    enum class Fault { kEio, kNoSpace, kKill };

    // The file a lengthening save starts from: the disc cut to an odd length
    // inside its free space, and the disc it saves (bytes past that end).
    static constexpr std::size_t kShortLength = 900 * 1024 + 77;
    Bytes ShortFile() const { return Bytes(discs.before.begin(), discs.before.begin() + kShortLength); }
    Bytes LongerDisc() const {
        Bytes d = discs.before;
        const Bytes p = Pattern(3000, 11);
        std::copy(p.begin(), p.end(), d.begin() + 1000 * 1024 + 5);
        return d;
    }

    // The image and its journal as a save leaves them, and the file the save
    // leaves when it runs to its end.
    void Make(Start s, Bytes& saved) {
        Afresh();
        const bool longer = s == Start::kLongerTorn || s == Start::kLongerSyncFailed;
        const Bytes from = longer ? ShortFile() : discs.before;
        const Bytes disc = longer ? LongerDisc() : discs.after;
        auto edit = [&] { Edit(discs.before, disc); };
        // The save unhindered, for what it leaves (the same every time: made
        // once for a start).
        if (saved.empty()) {
            WriteFile(path, from);
            ASSERT_EQ(SaveInChild(path, path, edit, {}), 0);
            saved = ReadFile(path);
            Afresh();
        }
        WriteFile(path, from);
        int writes = 0;
        const fs::path image = path;
        int status = 0;
        switch (s) {
            case Start::kTorn:
            case Start::kLongerTorn:
                // The lengthening save's second change is its one piece.
                status = SaveInChild(path, path, edit, [&writes, at = longer ? 2 : 3](posix_io::Op op, int fd) {
                    if (op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ++writes == at) ::kill(::getpid(), SIGKILL);
                    return false;
                });
                ASSERT_TRUE(WIFSIGNALED(status));
                ASSERT_NE(ReadFile(path), from);
                ASSERT_NE(ReadFile(path), saved);
                break;
            case Start::kBeforeWrite:
                KilledSave();
                ASSERT_EQ(ReadFile(path), from);
                break;
            case Start::kSyncFailed:
            case Start::kLongerSyncFailed:
                status = SaveInChild(path, path, edit, [image, saved](posix_io::Op op, int fd) {
                    return op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ReadFile(image) == saved;
                });
                ASSERT_TRUE(WIFEXITED(status));
                ASSERT_THAT(ChildSaid(), ::testing::ElementsAre(StartsWith("Save Will Complete On Next Open")));
                ASSERT_EQ(ReadFile(path), saved);
                break;
        }
        ASSERT_TRUE(fs::exists(JournalOf(path)));
    }

    // A start made once and put back for every case after: the image in
    // place (the same file, its time as it was) and its journal beside it.
    // Nothing the open reads tells it from the start made again.
    struct Held {
        Bytes image, journal;
        struct timespec modified {};
    };
    Held Hold() { return {ReadFile(path), ReadFile(JournalOf(path)), ModifiedAt(path)}; }
    void PutBack(const Held& held) {
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path() != path) fs::remove_all(e.path());
        fs::remove_all(host.stateHome.path() / "Sectrove");
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, held.image.data(), held.image.size()), static_cast<ssize_t>(held.image.size()));
        const struct timespec times[2] = {{0, UTIME_OMIT}, held.modified};
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
        WriteFile(JournalOf(path), held.journal);
        ::chmod(JournalOf(path).c_str(), 0600);
    }

    // Journals anywhere: beside the image or in the state folder.
    std::vector<std::string> JournalsLeft() const {
        std::vector<std::string> left;
        for (const auto& name : Entries(folder))
            if (name != "disc.dat") left.push_back(name);
        const fs::path state = host.stateHome.path() / "Sectrove" / "journals";
        if (fs::exists(state))
            for (const auto& name : Entries(state)) left.push_back("state/" + name);
        return left;
    }

    // The disc the open shows, as far as the saved file reaches.
    Bytes Shown(std::size_t n) {
        Bytes b(n);
        Module1::DiscImg->ReadBytes(0, b);
        return b;
    }

    // A hook for the open that meets `fault` at its `n`th change (kWrite: a
    // write, a sync, a change of length, a folder's sync, the open for
    // writing itself). `image` says whether that change was the image's.
    static posix_io::FaultHook At(int n, Fault fault, int* seen, bool* onImage) {
        return [=](posix_io::Op op, int fd) {
            if (op != posix_io::Op::kWrite) return false;
            if (++*seen != n) return false;
            *onImage = fd >= 0 && NameOf(fd) == "disc.dat";
            if (fault == Fault::kKill) ::kill(::getpid(), SIGKILL);
            posix_io::SetFaultError(fault == Fault::kNoSpace ? ENOSPC : EIO);
            return true;
        };
    }

    // An open killed at its `n`th change: whether the kill came (the open
    // made that many); `onImage`, where given, whether that change was the
    // image's.
    bool KilledOpen(int n, bool* onImage = nullptr) {
        const fs::path mark = dir / "killed-on-image";
        fs::remove(mark);
        const pid_t child = ::fork();
        if (child == 0) {
            int seen = 0;
            bool image = false;
            posix_io::SetFaultHook([hook = At(n, Fault::kKill, &seen, &image), mark](posix_io::Op op, int fd) {
                if (op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat") std::ofstream(mark) << "x";
                return hook(op, fd);
            });
            Module2::LoadDisc_DAT(path);
            posix_io::SetFaultHook({});
            Module1::DiscImg->CloseFile();
            ::_exit(0);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        if (onImage) *onImage = fs::exists(mark);
        return WIFSIGNALED(status);
    }

    // The open after every fault: the saved disc, said at most to be
    // finished, nothing left.
    void NextOpenFinishes(const Bytes& saved) {
        const Messages said = Open(path);
        Module1::DiscImg->CloseFile();
        for (const auto& m : said) EXPECT_EQ(m, "Unfinished Save Completed : " + path.string());
        EXPECT_EQ(ReadFile(path), saved) << "the committed save is not in the image";
        EXPECT_THAT(JournalsLeft(), IsEmpty());
    }
};

const char* NameOfStart(int s) {
    static const char* names[] = {"a torn image", "a save whose image sync failed", "a save killed before its first write",
                                  "a lengthening save, torn", "a lengthening save whose sync failed"};
    return names[s];
}

// One row for each way an open finishes a save (pieces still to write, or
// every piece already read as new but perhaps never on the device), of a save
// that keeps the file's length and of one that lengthens it; the refusal an
// EIO or a full disc in turn.
TEST_F(ReopenApply, RefusedAtAnyChangeTheOpenSaysSoAndKeepsTheJournal) {
    const struct {
        Start start;
        Fault fault;
    } rows[] = {{Start::kTorn, Fault::kEio},
                {Start::kSyncFailed, Fault::kNoSpace},
                {Start::kLongerTorn, Fault::kNoSpace},
                {Start::kLongerSyncFailed, Fault::kEio}};
    for (const auto& row : rows) {
        const int s = static_cast<int>(row.start);
        const Fault fault = row.fault;
        {
            SCOPED_TRACE(std::string(NameOfStart(s)) + (fault == Fault::kEio ? ", EIO" : ", ENOSPC"));
            int imageChanges = 0;
            Bytes saved;
            Make(static_cast<Start>(s), saved);
            if (HasFatalFailure()) return;
            const Held start = Hold();
            for (int n = 1;; ++n) {
                ASSERT_LT(n, 100);
                SCOPED_TRACE("refused at change " + std::to_string(n));
                PutBack(start);
                if (HasFatalFailure()) return;
                const Bytes held = ReadFile(path);
                int seen = 0;
                bool onImage = false;
                posix_io::SetFaultHook(At(n, fault, &seen, &onImage));
                host.messages.clear();
                const bool opened = Module2::LoadDisc_DAT(path);
                posix_io::SetFaultHook({});
                const Messages said = host.messages;
                if (opened && seen >= n) {
                    if (onImage) {
                        ++imageChanges;
                        // A change to the image refused: the save is not made.
                        EXPECT_THAT(said, ::testing::ElementsAre("Unfinished Save Not Completed : " + path.string()));
                        EXPECT_TRUE(fs::exists(JournalOf(path))) << "the journal went with a refused change";
                        // The disc shown is the saved one all the same.
                        const Bytes shown = Shown(saved.size());
                        EXPECT_TRUE(std::equal(shown.begin(), shown.end(), saved.begin())) << "the pending save is not shown";
                    }
                    Module1::DiscImg->CloseFile();
                } else if (!opened) {
                    EXPECT_EQ(ReadFile(path), held) << "a failed open changed the image";
                    Module1::DiscImg->CloseFile();
                } else {
                    Module1::DiscImg->CloseFile();
                }
                NextOpenFinishes(saved);
                if (seen < n) {
                    std::fprintf(stderr, "%s: %d changes, %d to the image\n", NameOfStart(s), n - 1, imageChanges);
                    EXPECT_GE(imageChanges, 2) << "the open never changed the image";
                    break;
                }
            }
        }
    }
}

// A save that keeps the length with its pieces still to write, and one that
// lengthens the file with every piece already read as new: the open killed at
// every change in turn; and, where the first kill came once the open had begun
// to write the image again, a second open killed at every change from there.
TEST_F(ReopenApply, KilledAtAnyChangeOnceOrTwiceTheNextOpenFinishes) {
    for (const Start start : {Start::kTorn, Start::kLongerSyncFailed}) {
        SCOPED_TRACE(NameOfStart(static_cast<int>(start)));
        Bytes saved;
        Make(start, saved);
        if (HasFatalFailure()) return;
        const Held held = Hold();
        bool twice = false;
        for (int n = 1;; ++n) {
            ASSERT_LT(n, 100);
            SCOPED_TRACE("first open killed at change " + std::to_string(n));
            PutBack(held);
            if (HasFatalFailure()) return;
            bool onImage = false;
            const bool killed = KilledOpen(n, &onImage);
            if (!killed) {
                NextOpenFinishes(saved);
                break;
            }
            if (!onImage || twice) {
                NextOpenFinishes(saved);
                continue;
            }
            twice = true;
            // A second open killed at every change in turn, from the state
            // the first left (the start put back, the first kill again).
            for (int m = 1;; ++m) {
                ASSERT_LT(m, 100);
                SCOPED_TRACE("second open killed at change " + std::to_string(m));
                if (m > 1) {
                    PutBack(held);
                    if (HasFatalFailure()) return;
                    ASSERT_TRUE(KilledOpen(n));
                }
                const bool again = KilledOpen(m);
                NextOpenFinishes(saved);
                if (!again) break;
            }
        }
        EXPECT_TRUE(twice) << "no open was killed once it had begun to write the image";
    }
}

// An image on a medium mounted read-only, with a committed save beside it:
// the open says the save is unfinished and shows it, Save says it cannot
// write, Save As elsewhere keeps the saved disc, and nothing of the journal
// or the image is lost for the open once the medium can be written again.
// Root mounts the folder read-only in a mount namespace of its own.
TEST_F(ReopenApply, OnAReadOnlyMountTheUserIsToldAndNothingIsLost) {
    if (::geteuid() != 0) {
        if (std::getenv("CI")) FAIL() << "needs root to mount the folder read-only (CI runs as root)";
        GTEST_SKIP() << "needs root to mount the folder read-only";
    }
    for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE(NameOfStart(s));
        Bytes saved;
        Make(static_cast<Start>(s), saved);
        if (HasFatalFailure()) return;
        const Bytes held = ReadFile(path);
        const Bytes journal = ReadFile(JournalOf(path));
        const fs::path copy = dir / "copy.dat", said = dir / "said";
        fs::remove(copy);
        fs::remove(said);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                ::_exit(10);
            std::ofstream out(said, std::ios::binary);
            host.messages.clear();
            const bool opened = Module2::LoadDisc_DAT(path);
            out << "open " << opened << '\0';
            for (const auto& m : host.messages) out << m << '\0';
            if (!opened) ::_exit(0);
            const Bytes shown = Shown(saved.size());
            out << "shown " << (shown == saved) << '\0';
            host.messages.clear();
            const bool savedIn = Module2::SaveDisc_DAT(path, false);
            out << "save " << savedIn << '\0';
            for (const auto& m : host.messages) out << m << '\0';
            host.messages.clear();
            const bool savedAs = Module2::SaveDisc_DAT(copy, false);
            out << "saveas " << savedAs << '\0';
            for (const auto& m : host.messages) out << m << '\0';
            Module1::DiscImg->CloseFile();
            out.close();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 10) << "no read-only mount could be made";
        Messages lines;
        {
            std::ifstream in(said, std::ios::binary);
            for (std::string m; std::getline(in, m, '\0');) lines.push_back(m);
        }
        EXPECT_THAT(lines, ::testing::ElementsAre("open 1", "Unfinished Save Not Completed : " + path.string(), "shown 1",
                                                  "save 0", "Disc Image Is Read Only : " + path.string(), "saveas 1"));
        if (fs::exists(copy)) {
            const Bytes c = ReadFile(copy);
            const std::size_t n = std::min(c.size(), saved.size());
            EXPECT_TRUE(std::equal(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(n), saved.begin()))
                << "Save As kept another disc than the one shown";
        }
        EXPECT_EQ(ReadFile(path), held);
        EXPECT_EQ(ReadFile(JournalOf(path)), journal);
        NextOpenFinishes(saved);
    }
}

// The image's folder copied (cp -a) or the image given a second name while
// a committed save is pending: every name and every copy the save had
// reached opens as the saved disc, the original among them, and no journal
// is left behind.
TEST_F(ReopenApply, CopiesAndOtherNamesOfAPendingSaveEachEndSaved) {
    const fs::path second = dir / "second";
    for (const Start start : {Start::kTorn, Start::kSyncFailed, Start::kLongerTorn, Start::kLongerSyncFailed}) {
        SCOPED_TRACE(NameOfStart(static_cast<int>(start)));
        // What the save leaves when it runs to its end.
        Bytes saved;
        // A copy of the folder, opened first, then the original.
        {
            SCOPED_TRACE("cp -a of the folder");
            Make(start, saved);
            if (HasFatalFailure()) return;
            fs::remove_all(second);
            ASSERT_EQ(std::system(("cp -a '" + folder.string() + "' '" + second.string() + "'").c_str()), 0);
            const fs::path copy = second / "disc.dat";
            const Bytes copied = ReadFile(copy);
            const Messages a = Open(copy);
            Module1::DiscImg->CloseFile();
            if (!a.empty() && a[0].rfind("Unfinished Save Does Not Match : " + copy.string(), 0) == 0) {
                // A copy the save had not reached (a lengthened file holding
                // only old bytes) is left as it was, and said so.
                EXPECT_EQ(ReadFile(copy), copied);
                EXPECT_EQ(start, Start::kLongerTorn) << "a copy the save had reached was set aside";
            } else {
                for (const auto& m : a) EXPECT_EQ(m, "Unfinished Save Completed : " + copy.string());
                EXPECT_EQ(ReadFile(copy), saved) << "the copy";
                EXPECT_EQ(Entries(second), std::vector<std::string>{"disc.dat"});
            }
            NextOpenFinishes(saved);
            fs::remove_all(second);
        }
        // A second name made before the save (its journal kept by the
        // file's number), the image opened by it, then the first name.
        {
            SCOPED_TRACE("a hard link made before the save");
            Afresh();
            const bool longer = start == Start::kLongerTorn || start == Start::kLongerSyncFailed;
            const Bytes from = longer ? ShortFile() : discs.before;
            const Bytes disc = longer ? LongerDisc() : discs.after;
            WriteFile(path, from);
            const fs::path other = folder / "other.dat";
            ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
            const fs::path image = path;
            int writes = 0;
            int status = 0;
            if (start == Start::kTorn || start == Start::kLongerTorn) {
                status = SaveInChild(path, path, [&] { Edit(discs.before, disc); }, [&writes, at = longer ? 2 : 3](posix_io::Op op, int fd) {
                    if (op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ++writes == at) ::kill(::getpid(), SIGKILL);
                    return false;
                });
                ASSERT_TRUE(WIFSIGNALED(status));
            } else {
                status = SaveInChild(path, path, [&] { Edit(discs.before, disc); }, [image, saved](posix_io::Op op, int fd) {
                    return op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ReadFile(image) == saved;
                });
                ASSERT_TRUE(WIFEXITED(status));
                ASSERT_THAT(ChildSaid(), ::testing::ElementsAre(StartsWith("Save Will Complete On Next Open")));
            }
            const Messages a = Open(other);
            Module1::DiscImg->CloseFile();
            for (const auto& m : a) EXPECT_EQ(m, "Unfinished Save Completed : " + other.string());
            EXPECT_EQ(ReadFile(other), saved);
            ASSERT_EQ(::unlink(other.c_str()), 0);
            NextOpenFinishes(saved);
        }
    }
}

// A save told "Save Will Complete On Next Open" (or killed once every piece
// was in), its image then renamed: the journal beside the old name is found
// by the file's identity. The user opens the renamed image, undoes the edit
// and saves that, and is told nothing: the undo is saved. No later open may
// put the earlier save back over it.
TEST_F(ReopenApply, ASaveAfterTheImageWasRenamedIsNotUndoneByTheEarlierJournal) {
    const fs::path renamed = folder / "renamed.dat";
    for (const bool birthTimes : {true, false})
    for (const bool inState : {false, true})
    for (const bool syncFailed : {true, false}) {
        SCOPED_TRACE(birthTimes ? "birth times known" : "no birth times: the file's identity is its number");
        SCOPED_TRACE(syncFailed ? "the earlier save's sync failed" : "the earlier save killed at its sync");
        SCOPED_TRACE(inState ? "its journal in the state folder (no room beside the image)" : "its journal beside the image");
        Afresh();
        const fs::path image = path;
        const Bytes after = discs.after;
        posix_io::SetFaultHook({});
        const int status = SaveInChild([image, after, syncFailed, inState, birthTimes](posix_io::Op op, int fd) {
            if (op == posix_io::Op::kBirthTime) return !birthTimes;
            if (inState && op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == ".disc.dat.sectrove-journal") {
                posix_io::SetFaultError(ENOSPC);
                return true;
            }
            if (op != posix_io::Op::kWrite || fd < 0 || NameOf(fd) != "disc.dat" || ReadFile(image) != after) return false;
            if (!syncFailed) ::kill(::getpid(), SIGKILL);
            return true;
        });
        if (syncFailed) {
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_THAT(ChildSaid(), ::testing::ElementsAre(StartsWith("Save Will Complete On Next Open")));
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
        }
        ASSERT_EQ(ReadFile(path), discs.after);
        ASSERT_EQ(fs::exists(JournalOf(path)), !inState);
        ASSERT_FALSE(JournalsLeft().empty());
        fs::rename(path, renamed);
        if (!birthTimes) posix_io::SetFaultHook([](posix_io::Op op, int) { return op == posix_io::Op::kBirthTime; });
        // The renamed image opened, the edit undone, saved.
        const Messages opened = Open(renamed);
        for (const auto& m : opened) EXPECT_EQ(m, "Unfinished Save Completed : " + renamed.string());
        Edit(discs.after, discs.before);
        EXPECT_THAT(Save(renamed), IsEmpty());
        Module1::DiscImg->CloseFile();
        ASSERT_EQ(ReadFile(renamed), discs.before) << "the undo was not saved";
        // Opened again.
        const Messages again = Open(renamed);
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(renamed), discs.before) << "the saved undo was overwritten by the earlier save; the open said: "
                                                   << ::testing::PrintToString(again);
        EXPECT_THAT(again, IsEmpty());
    }
    posix_io::SetFaultHook({});
}

// A save told "Save Will Complete On Next Open"; the user then copies the
// image and swaps the names (the original renamed, the copy put under its
// name). The journal beside the name was written for the original, still in
// the folder: it is left for that file, whose pages may never have reached
// the device, and not taken by the copy that merely holds the same bytes.
TEST_F(ReopenApply, AJournalOfAFileStillInTheFolderIsLeftForItWhenACopyHoldsTheSave) {
    const fs::path original = folder / "orig.dat", copy = folder / "copy.dat";
    const fs::path image = path;
    const Bytes after = discs.after;
    ASSERT_TRUE(WIFEXITED(SaveInChild([image, after](posix_io::Op op, int fd) {
        return op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ReadFile(image) == after;
    })));
    ASSERT_THAT(ChildSaid(), ::testing::ElementsAre(StartsWith("Save Will Complete On Next Open")));
    const struct timespec then = ModifiedAt(path);
    ASSERT_EQ(std::system(("cp '" + path.string() + "' '" + copy.string() + "'").c_str()), 0);
    fs::rename(path, original);
    fs::rename(copy, path);
    // The copy opened under the name.
    const Messages a = Open(path);
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), discs.after);
    // The original's pages dropped for the device's old bytes.
    {
        const int fd = ::open(original.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, discs.before.data(), discs.before.size(), 0), static_cast<ssize_t>(discs.before.size()));
        const struct timespec times[2] = {{0, UTIME_OMIT}, then};
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
    }
    const Messages b = Open(original);
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(original), discs.after) << "the save the original's user was told would complete is lost; the copy's open said "
                                               << ::testing::PrintToString(a) << ", the original's " << ::testing::PrintToString(b);
}

}  // namespace
