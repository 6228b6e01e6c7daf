// A save torn in its file, and then a writer replacing that file whole (a
// Save As, a receive) killed on its way: the journal goes with the file it
// was written for. Whatever is done to the folder after, the file itself,
// wherever it lies and under whatever name, finishes the save; no copy of it,
// nor the file that replaced it, nor a copy of that, ever gets it.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "disc/atomic_file.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "disc/save_journal.h"
#include "disc_test_files.h"
#include "journal_fixture.h"
#include "support/cannot_run.h"
#include "support/temp_dir.h"

namespace own_file_replaced_test {

namespace fs = std::filesystem;
using namespace disctest;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The state word of the journal at `p` (bytes 8 to 15, little-endian), read
// here from the bytes as they lie.
std::uint64_t StateWord(const fs::path& p) {
    const auto bytes = ReadFile(p);
    if (bytes.size() < 16) return 0;
    std::uint64_t v = 0;
    for (int i = 15; i >= 8; --i) v = v << 8 | bytes[static_cast<std::size_t>(i)];
    return v;
}

// The journal at `p` with its state word and the identity it names (bytes 72
// to 79) set, its header's checksum (bytes 88 to 95: the first eight bytes of
// the SHA-256 of the 88 before, little-endian) made again.
void Rewrite(const fs::path& p, std::uint64_t state, std::uint64_t identity, bool keepIdentity) {
    auto bytes = ReadFile(p);
    ASSERT_GE(bytes.size(), 96u);
    auto put = [&](std::size_t at, std::uint64_t v) {
        for (std::size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(8, state);
    if (!keepIdentity) put(72, identity);
    const auto d = journal::Sha256({bytes.data(), 88});
    for (std::size_t i = 0; i < 8; ++i) bytes[88 + i] = d[i];
    WriteFile(p, bytes);
}

// Where the state folder keeps the journal of the file at `image` by its
// file system and number.
fs::path KeptByNumber(const fs::path& state, const fs::path& image) {
    struct stat st {};
    EXPECT_EQ(::stat(image.c_str(), &st), 0) << image;
    return state / "Sectrove" / "journals" /
           ("inode-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + ".journal");
}

void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

enum class Holds { kBefore, kAfter, kOther, kTorn };

class JournalOwnFileReplaced : public JournalTest {
protected:
    // A Save As of `from` over `path`, killed just before its rename or just
    // after it, with no birth times known throughout where `noBirth`.
    void KilledWriter(const fs::path& from, bool afterRename, bool noBirth = false) {
        struct stat was {};
        ASSERT_EQ(::stat(path.c_str(), &was), 0);
        const fs::path named = path;
        const int status = SaveInChild(from, path, [] {}, [named, afterRename, noBirth, ino = was.st_ino](posix_io::Op op, int fd) {
            if (op == posix_io::Op::kBirthTime) return noBirth;
            if (op != posix_io::Op::kWrite) return false;
            struct stat now {};
            const bool renamed = ::stat(named.c_str(), &now) == 0 && now.st_ino != ino;
            if (afterRename ? renamed : fd == -1) ::kill(::getpid(), SIGKILL);
            return false;
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not killed";
    }
    // A whole Save As of `from` over `to`.
    void SavedAs(const fs::path& from, const fs::path& to) {
        ASSERT_THAT(Open(from), IsEmpty());
        ASSERT_THAT(Save(to), IsEmpty());
        Module1::DiscImg->CloseFile();
    }
    // Opens `image` and checks what it said and what it holds after.
    void Expect(const fs::path& image, const std::string& said, Holds holds, bool noBirth = false) {
        SCOPED_TRACE(image.string());
        if (noBirth) posix_io::SetFaultHook([](posix_io::Op op, int) { return op == posix_io::Op::kBirthTime; });
        const Messages got = Open(image);
        Module1::DiscImg->CloseFile();
        posix_io::SetFaultHook({});
        if (said.empty()) {
            EXPECT_THAT(got, IsEmpty());
        } else if (said == "?") {
            EXPECT_THAT(got, ::testing::AnyOf(IsEmpty(), ::testing::ElementsAre(StartsWith("Unfinished Save Does Not Match : "))));
        } else {
            EXPECT_THAT(got, ::testing::ElementsAre(StartsWith(said + image.string())));
        }
        const Bytes now = ReadFile(image);
        switch (holds) {
            case Holds::kBefore: EXPECT_EQ(now, discs.before); break;
            case Holds::kAfter: EXPECT_EQ(now, discs.after) << "the save was lost"; break;
            case Holds::kOther: EXPECT_EQ(now, discs.other) << "the save was applied over the file that replaced its own"; break;
            case Holds::kTorn: EXPECT_EQ(now, torn) << "the save was applied to a copy of its file"; break;
        }
    }
    Bytes torn;
};

const std::string kCompleted = "Unfinished Save Completed : ";

// The writer was killed before its rename: the torn file keeps its name and
// its save, which it finishes wherever it is opened from.
TEST_F(JournalOwnFileReplaced, ATornFileWhoseWriterNeverRenamedFinishesItsSave) {
    struct Case {
        const char* what;
        std::function<void()> before;  // before the writer
        std::function<fs::path()> after;  // after it: the file to open
        bool noBirth = false;
    };
    const auto elsewhere = dir / "elsewhere";
    const Case cases[] = {
        {"reopened", {}, [this] { return path; }},
        {"reopened with no birth times", {}, [this] { return path; }, true},
        {"the folder copied with cp -a", {},
         [&] {
             Shell("cp -a '" + folder.string() + "' '" + elsewhere.string() + "'");
             return elsewhere / "disc.dat";
         }},
        {"the folder copied with cp -a, no birth times", {},
         [&] {
             Shell("cp -a '" + folder.string() + "' '" + elsewhere.string() + "'");
             return elsewhere / "disc.dat";
         },
         true},
        {"the folder moved", {},
         [&] {
             fs::rename(folder, elsewhere);
             return elsewhere / "disc.dat";
         }},
        {"the folder copied with cp -a, the file renamed there", {},
         [&] {
             Shell("cp -a '" + folder.string() + "' '" + elsewhere.string() + "'");
             fs::rename(elsewhere / "disc.dat", elsewhere / "moved.dat");
             return elsewhere / "moved.dat";
         }},
        {"the folder copied with cp -a in its place, the file renamed there", {},
         [&] {
             Shell("cp -a '" + folder.string() + "' '" + elsewhere.string() + "'");
             fs::remove_all(folder);
             fs::rename(elsewhere, folder);
             fs::rename(path, folder / "moved.dat");
             return folder / "moved.dat";
         }},
        {"a second name made before the writer, opened by it", [this] { fs::create_hard_link(path, folder / "link.dat"); },
         [this] { return folder / "link.dat"; }},
        {"a second name made after the writer, opened by it", {},
         [this] {
             fs::create_hard_link(path, folder / "link.dat");
             return folder / "link.dat";
         }},
        {"renamed away", {},
         [this] {
             fs::rename(path, folder / "moved.dat");
             return folder / "moved.dat";
         }},
        {"renamed away, the other disc put under its name", {},
         [this] {
             fs::rename(path, folder / "moved.dat");
             WriteFile(path, discs.other);
             return folder / "moved.dat";
         }},
        {"renamed away and back", {},
         [this] {
             fs::rename(path, folder / "moved.dat");
             fs::rename(folder / "moved.dat", path);
             return path;
         }},
        {"a second writer killed before its rename too", {},
         [this] {
             KilledWriter(dir / "other.dat", false);
             return path;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh({elsewhere});
        auto noBirth = [](posix_io::Op op, int) { return op == posix_io::Op::kBirthTime; };
        TornSave(path, "disc.dat", c.noBirth ? posix_io::FaultHook(noBirth) : posix_io::FaultHook{});
        if (HasFatalFailure()) return;
        if (c.before) c.before();
        WriteFile(dir / "other.dat", discs.other);
        KilledWriter(dir / "other.dat", false, c.noBirth);
        if (HasFatalFailure()) return;
        if (!c.before) {
            ASSERT_EQ(StateWord(JournalOf(path)), 4u) << "the journal was not marked as its file's being replaced";
        }
        const fs::path image = c.after();
        Expect(image, kCompleted, Holds::kAfter, c.noBirth);
        if (fs::exists(elsewhere) && !fs::exists(folder)) fs::rename(elsewhere, folder);
    }
}

// A torn file, a copy of it, and writers over its name: the copy never gets
// the save, nor does what replaced the file or a copy of that.
TEST_F(JournalOwnFileReplaced, NoCopyOfTheFileNorOfItsReplacementGetsItsSave) {
    struct Opened {
        const char* name;
        std::string said;  // before the path; "" none; "?" none or "Does Not Match"
        Holds holds;
    };
    struct Case {
        const char* what;
        std::function<void()> steps;
        std::vector<Opened> opens;
    };
    const auto other = dir / "other.dat";
    const Case cases[] = {
        {"killed before its rename", [&] { KilledWriter(other, false); },
         {{"copy.dat", "", Holds::kTorn}, {"disc.dat", kCompleted, Holds::kAfter}}},
        {"killed after its rename", [&] { KilledWriter(other, true); },
         {{"copy.dat", "", Holds::kTorn}, {"disc.dat", "?", Holds::kOther}}},
        {"killed after its rename, the replacement copied beside", [&] {
             KilledWriter(other, true);
             fs::copy_file(path, folder / "again.dat");
         },
         {{"again.dat", "", Holds::kOther}, {"copy.dat", "", Holds::kTorn}, {"disc.dat", "?", Holds::kOther}}},
        // Once nothing is under the journal's name, the copy cannot be told
        // from the file itself renamed after its folder was copied (whose
        // writer never renamed), which must finish its save: the copy
        // finishes it too.
        {"killed after its rename, the replacement renamed away", [&] {
             KilledWriter(other, true);
             fs::rename(path, folder / "again.dat");
         },
         {{"again.dat", "", Holds::kOther}, {"copy.dat", kCompleted, Holds::kAfter}}},
        {"killed after its rename, the disc from before the save copied over the replacement", [&] {
             KilledWriter(other, true);
             WriteFile(path, discs.before);
         },
         {{"copy.dat", "", Holds::kTorn}, {"disc.dat", "?", Holds::kBefore}}},
        {"killed after its rename, the copy renamed to its name", [&] {
             KilledWriter(other, true);
             fs::rename(folder / "copy.dat", path);
             fs::copy_file(path, folder / "copy.dat");
         },
         {{"copy.dat", "", Holds::kTorn}}},
        {"killed before, then killed after its rename, then whole", [&] {
             KilledWriter(other, false);
             KilledWriter(other, true);
             SavedAs(other, path);
         },
         {{"copy.dat", "", Holds::kTorn}, {"disc.dat", "", Holds::kOther}}},
        {"the copy saved over it killed before its rename, then killed after", [&] {
             KilledWriter(folder / "copy.dat", false);
             KilledWriter(other, true);
         },
         {{"copy.dat", "", Holds::kTorn}, {"disc.dat", "?", Holds::kOther}}},
        {"killed after its rename three times", [&] {
             KilledWriter(other, true);
             KilledWriter(other, true);
             KilledWriter(other, true);
         },
         {{"copy.dat", "", Holds::kTorn}, {"disc.dat", "?", Holds::kOther}}},
        {"killed after its rename, the folder copied with cp -a", [&] {
             KilledWriter(other, true);
             Shell("cp -a '" + folder.string() + "' '" + (dir / "copied").string() + "'");
             fs::remove_all(folder);
             fs::rename(dir / "copied", folder);
         },
         {{"copy.dat", "", Holds::kTorn}, {"disc.dat", "?", Holds::kOther}}},
        {"killed before its rename, the folder copied with cp -a, the copy opened", [&] {
             KilledWriter(other, false);
             Shell("cp -a '" + folder.string() + "' '" + (dir / "copied").string() + "'");
             fs::remove_all(folder);
             fs::rename(dir / "copied", folder);
         },
         {{"copy.dat", "", Holds::kTorn}, {"disc.dat", kCompleted, Holds::kAfter}}},
        {"whole, then the replacement's copy saved over it killed after its rename", [&] {
             SavedAs(other, path);
             KilledWriter(other, true);
         },
         {{"copy.dat", "", Holds::kTorn}, {"disc.dat", "", Holds::kOther}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        torn = TornWithACopy(folder / "copy.dat");
        if (HasFatalFailure()) return;
        WriteFile(other, discs.other);
        c.steps();
        if (HasFatalFailure()) return;
        for (const Opened& o : c.opens) Expect(folder / o.name, o.said, o.holds);
    }
}

// A receive is a writer like a Save As: it replaces the torn file whole with
// a file seeded from it.
TEST_F(JournalOwnFileReplaced, AWriterSeededFromTheTornFileGivesItsSaveToNoCopy) {
    for (const bool afterRename : {false, true}) {
        SCOPED_TRACE(afterRename ? "killed after its rename" : "whole");
        torn = TornWithACopy(folder / "copy.dat");
        if (HasFatalFailure()) return;
        // What a receive that gave up every sector but the first leaves: the
        // torn file's bytes, its first sector received afresh.
        Bytes received = torn;
        for (int i = 0; i < 256; ++i) received[static_cast<std::size_t>(i)] ^= 0xA5;
        struct stat was {};
        ASSERT_EQ(::stat(path.c_str(), &was), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const fs::path named = path;
            posix_io::SetFaultHook([named, afterRename, ino = was.st_ino](posix_io::Op op, int) {
                struct stat now {};
                if (afterRename && op == posix_io::Op::kWrite && ::stat(named.c_str(), &now) == 0 && now.st_ino != ino)
                    ::kill(::getpid(), SIGKILL);
                return false;
            });
            atomic_file::AtomicFileWriter w(path);
            const bool ok = w.Open() && w.Write(received) && w.Commit();
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(afterRename ? WIFSIGNALED(status) : WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_EQ(ReadFile(path), received);
        Expect(folder / "copy.dat", "", Holds::kTorn);
        const Messages said = Open(path);
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(path), received) << "the save was applied to the file that replaced its own";
    }
}

// A journal kept by a file's number that a writer found there as of no file
// there is (its file gone, the number taken by the writer's new file): it
// names no file. A second writer over that file's name, killed before its
// rename, never makes it the file's own: the file, a backup holding the old
// bytes the journal's save finds, is left as it is.
TEST_F(JournalOwnFileReplaced, AJournalOfNoFileIsNeverMadeTheOwnOfTheFileHoldingItsNumber) {
    for (const bool secondWriter : {false, true}) {
        SCOPED_TRACE(secondWriter ? "a second writer killed before its rename" : "opened");
        Afresh();
        KilledSave();
        if (HasFatalFailure()) return;
        const fs::path beside = JournalOf(path);
        ASSERT_TRUE(fs::exists(beside));
        // The journal's own file goes; a backup of it from before the save
        // takes the name, and the number the journal is kept under.
        fs::remove(path);
        WriteFile(path, discs.before);
        const fs::path kept = KeptByNumber(host.stateHome.path(), path);
        fs::create_directories(kept.parent_path());
        fs::rename(beside, kept);
        // As a writer marks it: replaced, of no file.
        Rewrite(kept, 3, 0, false);
        if (secondWriter) {
            WriteFile(dir / "other.dat", discs.other);
            KilledWriter(dir / "other.dat", false);
            if (HasFatalFailure()) return;
        }
        Expect(path, "?", Holds::kBefore);
    }
}

// A journal a writer marked replaced before the mark said whose file it was
// (state 3): where the writer never renamed, its file finishes the save; where
// it did, the file under the name is left as the writer made it; and a later
// writer over the file itself gives it to no copy.
TEST_F(JournalOwnFileReplaced, AJournalMarkedReplacedTheEarlierWayStillGoesWithItsFile) {
    struct Case {
        const char* what;
        bool afterRename;
        bool laterWriter;  // a second writer over the name, killed after its rename
        Holds holds;       // what disc.dat holds after its open
        std::string said;
    };
    const Case cases[] = {
        {"the writer never renamed", false, false, Holds::kAfter, kCompleted},
        {"the writer renamed", true, false, Holds::kOther, "?"},
        {"the writer never renamed, a later one did", false, true, Holds::kOther, "?"},
    };
    const auto other = dir / "other.dat";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        torn = TornWithACopy(folder / "copy.dat");
        if (HasFatalFailure()) return;
        WriteFile(other, discs.other);
        KilledWriter(other, c.afterRename);
        if (HasFatalFailure()) return;
        Rewrite(JournalOf(path), 3, 0, true);
        if (c.laterWriter) {
            KilledWriter(other, true);
            if (HasFatalFailure()) return;
        }
        if (c.afterRename == c.laterWriter) Expect(folder / "copy.dat", "", Holds::kTorn);
        Expect(path, c.said, c.holds);
    }
}

// A torn file whose first writer was killed before its rename, and a second
// writer: the mark of the journal as its file's being replaced is refused
// (its write or its sync, as an I/O error or a full disc): the writer stops
// before its rename and says it failed, and the file finishes its save. Or
// the writer renames and its setting the journal aside (or its move to where
// a second name of the file finds it) is refused, and the machine stops
// there: the file that replaced it, and the copy, are left as they are, and
// the file's other name finishes the save.
TEST_F(JournalOwnFileReplaced, ARefusedMarkOrMoveOfTheJournalLosesNoSaveAndGivesItToNoCopy) {
    struct Case {
        const char* what;
        int journalWrite;  // the journal's write refused: the first (the mark) or the second (its sync); 0 none
        int error;
        const char* folderName;  // a folder whose write is refused after the rename
        int folderWrite;   // which of them (in the image's folder 1 is its sync, 2 the journal's setting aside); 0 none
        bool link;         // the file has a second name, link.dat
    };
    const Case cases[] = {
        {"the mark's write refused", 1, EIO, "", 0, false},
        {"the mark's write refused, the disc full", 1, ENOSPC, "", 0, false},
        {"the mark's sync refused", 2, EIO, "", 0, false},
        {"the mark's sync refused, the disc full", 2, ENOSPC, "", 0, false},
        {"the journal's setting aside refused", 0, 0, "images", 2, false},
        {"the journal's move to where the file's other name finds it refused", 0, 0, "journals", 1, true},
    };
    const auto backup = dir / "other.dat";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        torn = TornWithACopy(folder / "copy.dat");
        if (HasFatalFailure()) return;
        if (c.link) fs::create_hard_link(path, folder / "link.dat");
        WriteFile(backup, discs.other);
        KilledWriter(backup, false);
        if (HasFatalFailure()) return;
        struct stat was {};
        ASSERT_EQ(::stat(path.c_str(), &was), 0);
        const fs::path named = path;
        const int status = SaveInChild(backup, path, [] {}, [c, named, ino = was.st_ino, journalWrites = 0, folderWrites = 0](posix_io::Op op, int fd) mutable {
            if (op != posix_io::Op::kWrite || fd < 0) return false;
            struct stat now {};
            const bool renamed = ::stat(named.c_str(), &now) == 0 && now.st_ino != ino;
            if (c.journalWrite != 0 && renamed) ::kill(::getpid(), SIGKILL);
            if (NameOf(fd) == ".disc.dat.sectrove-journal" && ++journalWrites == c.journalWrite) {
                posix_io::SetFaultError(c.error);
                return true;
            }
            if (renamed && NameOf(fd) == c.folderName && ++folderWrites == c.folderWrite) return true;
            return false;
        });
        ASSERT_TRUE(WIFEXITED(status)) << "the writer reached its rename with the journal unmarked";
        if (c.journalWrite != 0) {
            EXPECT_EQ(WEXITSTATUS(status), 1) << "the writer did not say it failed";
            EXPECT_EQ(ReadFile(path), torn);
            Expect(folder / "copy.dat", "", Holds::kTorn);
            Expect(path, kCompleted, Holds::kAfter);
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            ASSERT_TRUE(fs::exists(JournalOf(path))) << "the journal's move was not refused";
            Expect(folder / "copy.dat", "", Holds::kTorn);
            Expect(path, "?", Holds::kOther);
            if (c.link) Expect(folder / "link.dat", kCompleted, Holds::kAfter);
        }
    }
}

using ForeignJournal = JournalTest;

// Another user's file under the image's journal name, reading as the
// committed journal of the image, which has a second name (a journal of its
// own would follow it to where that name finds it): a Save As over the first
// name leaves it where it is, unwritten, whether the state folder lies on the
// image's file system or on another (where a move is a copy, which would be
// the user's own). The image's second name never gets its save.
TEST_F(ForeignJournal, AWriterNeverMovesAnotherUsersFileUnderTheJournalsName) {
    if (::geteuid() != 0) {
        if (std::getenv("CI")) FAIL() << "needs root to give a file to another user";
        GTEST_SKIP() << "needs root";
    }
    const std::string stateHome = host.stateHome.path().string();
    // A folder in shared memory: a file system of its own.
    const std::string tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", "/dev/shm", 1);
    TempDir shared;
    if (tmpdir.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", tmpdir.c_str(), 1);
    struct stat a {}, b {};
    const bool another = ::stat(shared.path().c_str(), &a) == 0 && ::stat(folder.c_str(), &b) == 0 && a.st_dev != b.st_dev;
    for (const bool elsewhere : {false, true}) {
        for (const bool tornSave : {false, true}) {
            SCOPED_TRACE(std::string(tornSave ? "torn" : "untouched") + (elsewhere ? ", the state folder on another file system" : ""));
            if (elsewhere && !another) SECTROVE_CANNOT_RUN("no second file system at /dev/shm to keep the state folder on");
            ::setenv("XDG_STATE_HOME", (elsewhere ? shared.path() : host.stateHome.path()).c_str(), 1);
            Afresh({shared.path() / "Sectrove"});
            if (tornSave) TornSave(path, "disc.dat");
            else KilledSave();
            if (HasFatalFailure()) return;
            const Bytes was = ReadFile(path);
            const fs::path journal = JournalOf(path);
            ASSERT_TRUE(fs::exists(journal));
            const fs::path link = folder / "link.dat";
            fs::create_hard_link(path, link);
            ASSERT_EQ(::chown(journal.c_str(), 65534, 65534), 0);
            struct stat theirs {};
            ASSERT_EQ(::stat(journal.c_str(), &theirs), 0);
            const Bytes bytes = ReadFile(journal);
            WriteFile(dir / "other.dat", discs.other);
            ASSERT_THAT(Open(dir / "other.dat"), IsEmpty());
            const Messages saved = Save(path);
            Module1::DiscImg->CloseFile();
            bool found = false;
            for (const auto& e : fs::directory_iterator(folder)) {
                struct stat st {};
                if (::lstat(e.path().c_str(), &st) == 0 && st.st_ino == theirs.st_ino && st.st_dev == theirs.st_dev) {
                    found = true;
                    EXPECT_EQ(ReadFile(e.path()), bytes) << "another user's file was written";
                }
            }
            EXPECT_TRUE(found) << "another user's file was taken from the folder; the Save As said " << ::testing::PrintToString(saved);
            Open(link);
            Module1::DiscImg->CloseFile();
            EXPECT_EQ(ReadFile(link), was) << "another user's journal was applied";
        }
    }
    ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
}

}  // namespace own_file_replaced_test
