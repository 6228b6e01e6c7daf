// What an open finds beside an image is told, and never keeps the image from
// being saved: another user's journal is set aside unopened (or passed over),
// an empty file's blank journal is nothing, and a journal applied and one set
// aside in the same open are both said.
#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "disc_test_files.h"
#include "journal_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace disctest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using JournalOutcome = JournalTest;

constexpr uid_t kSelf = static_cast<uid_t>(-1);

// What a save did before it first wrote or synced the image: whether it had
// synced the folder naming the image by then.
struct FirstTouch {
    bool folderSynced = false;
    bool imageTouched = false;
    bool folderFirst = false;
};

// Watches every write and sync a save asks for (failing none) and keeps in
// `seen` whether the folder was synced before the image, named "disc.dat" in
// `folder`, was first touched.
void WatchFirstTouch(FirstTouch& seen, const fs::path& folder) {
    seen = {};
    posix_io::SetFaultHook([&seen, folder](posix_io::Op op, int fd) {
        if (op != posix_io::Op::kWrite || fd < 0) return false;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && fs::equivalent(fs::path("/proc/self/fd") / std::to_string(fd), folder))
            seen.folderSynced = true;
        if (!seen.imageTouched && NameOf(fd) == "disc.dat") {
            seen.imageTouched = true;
            seen.folderFirst = seen.folderSynced;
        }
        return false;
    });
}

// A journal its image's user did not write, or that others may write, is set
// aside before it is opened: read (or, for another user, opened) it could be
// refused, and the image would stay unsaveable for good. Where it cannot be
// moved it is passed over. Either way the message says where it is, and the
// image is saved as any other.
TEST_F(JournalOutcome, AJournalOfNeitherTheUserNorTheImagesOwnerIsSetAsideUnopened) {
    struct Case {
        const char* what;
        uid_t journalOwner;  // kSelf: the test's own user
        uid_t imageOwner;
        mode_t mode;
        bool movable;
        bool trusted;  // the journal is applied
    };
    const Case cases[] = {
        {"the user's own", kSelf, kSelf, 0600, true, true},
        {"the image owner's", 4321, 4321, 0600, true, true},
        {"another user's", 4321, kSelf, 0600, true, false},
        {"another user's, in a folder that keeps it", 4321, kSelf, 0600, false, false},
        {"the user's own, writable by the group", kSelf, kSelf, 0620, true, false},
        {"the user's own, writable by everyone, kept", kSelf, kSelf, 0606, false, false},
    };
    const auto journal = JournalOf(path);
    const auto aside = fs::path(journal.string() + ".aside");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        KilledSave();
        ASSERT_TRUE(fs::exists(journal));
        if (c.journalOwner != kSelf || c.imageOwner != kSelf) {
            if (::geteuid() != 0) {
                if (std::getenv("CI")) ADD_FAILURE() << "needs root to give a file another owner (CI runs as root)";
                continue;
            }
            if (c.journalOwner != kSelf) ASSERT_EQ(::chown(journal.c_str(), c.journalOwner, static_cast<gid_t>(-1)), 0);
            if (c.imageOwner != kSelf) ASSERT_EQ(::chown(path.c_str(), c.imageOwner, static_cast<gid_t>(-1)), 0);
        }
        ASSERT_EQ(::chmod(journal.c_str(), c.mode), 0);
        const Bytes planted = ReadFile(journal);
        // An untrusted journal is never read, and the folder may refuse its move.
        const bool trusted = c.trusted, movable = c.movable;
        posix_io::SetFaultHook([trusted, movable](posix_io::Op op, int fd) {
            if (fd < 0) return false;
            const std::string name = NameOf(fd);
            if (op == posix_io::Op::kRead) return !trusted && name == ".disc.dat.sectrove-journal";
            return op == posix_io::Op::kWrite && !movable && name == "images";
        });
        const Messages said = Open(path);
        posix_io::SetFaultHook({});
        if (c.trusted) {
            EXPECT_THAT(said, ElementsAre("Unfinished Save Completed : " + path.string()));
        } else if (c.movable) {
            EXPECT_THAT(said, ElementsAre("Unfinished Save Does Not Match : " + path.string() + "\nSet Aside As : " + aside.string()));
            EXPECT_EQ(ReadFile(aside), planted);
        } else {
            EXPECT_THAT(said, ElementsAre("Unfinished Save Does Not Match : " + path.string() + "\nCannot Set Aside : " + journal.string()));
        }
        // Never read-only: the disc is saved.
        Module1::DiscImg->WriteBytes(300 * 256, Bytes(256, 0x66));
        EXPECT_THAT(Save(path), IsEmpty());
        Module1::DiscImg->CloseFile();
        Bytes expected = c.trusted ? discs.after : discs.before;
        std::fill_n(expected.begin() + 300 * 256, 256, 0x66);
        EXPECT_EQ(ReadFile(path), expected);
        if (!c.movable) EXPECT_EQ(ReadFile(journal), planted) << "left as it was";
    }
}

// A file of no bytes beside a journal with nothing in it (a save killed before
// it wrote one) opens as any file of no bytes: the journal is nothing.
TEST_F(JournalOutcome, AnEmptyImageBesideABlankJournalOpensAsAnyEmptyImage) {
    struct Case {
        const char* what;
        std::size_t journalBytes;  // zeros; SIZE_MAX for no journal
    };
    const Case cases[] = {{"no journal", SIZE_MAX}, {"an empty journal", 0}, {"a header of zeros", 96}};
    WriteFile(path, {});
    const Messages alone = Open(path);
    const journal::Found foundAlone = Module1::DiscImg->Recovery();
    Module1::DiscImg->CloseFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, {});
        if (c.journalBytes != SIZE_MAX) WriteFile(JournalOf(path), Bytes(c.journalBytes, 0));
        EXPECT_EQ(Open(path), alone);
        EXPECT_EQ(Module1::DiscImg->Recovery(), foundAlone);
        EXPECT_EQ(foundAlone, journal::Found::kNone);
        EXPECT_EQ(Save(path), Messages{}) << "the image is not read-only";
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"disc.dat"});
    }
}

// A damaged journal beside the image, and the whole journal of its killed save
// in the state folder: the save is finished and the damaged one set aside, and
// the user is told both.
TEST_F(JournalOutcome, AJournalSetAsideAndOneAppliedInOneOpenAreBothSaid) {
    // The journal's place beside the image is taken, so the save keeps it in
    // the state folder.
    fs::create_directory(JournalOf(path));
    KilledSave();
    fs::remove(JournalOf(path));
    const auto journals = host.stateHome.path() / "Sectrove" / "journals";
    ASSERT_EQ(Entries(journals).size(), 1u);
    Bytes damaged(2048, 0x5A);
    WriteFile(JournalOf(path), damaged);
    const auto aside = JournalOf(path).string() + ".aside";
    EXPECT_THAT(Open(path), ElementsAre("Unfinished Save Completed : " + path.string() + "\nUnfinished Save Does Not Match : " +
                                        path.string() + "\nSet Aside As : " + aside));
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), discs.after);
    EXPECT_EQ(ReadFile(aside), damaged);
}

// The first save that keeps its journal in the state folder makes the folder
// (and those above it that are missing): each new folder's name is made to
// last, by a sync of the folder holding it, before the journal is trusted.
TEST_F(JournalOutcome, TheFoldersASaveMakesForItsJournalAreSyncedIntoTheirParents) {
    const auto home = host.stateHome.path() / "home";
    ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    // The journal's place beside the image is taken.
    fs::create_directory(JournalOf(path));
    ASSERT_TRUE(Module2::LoadDisc_DAT(path));
    Edit(discs.before, discs.after);
    std::vector<std::string> synced;
    posix_io::SetFaultHook([&synced](posix_io::Op op, int fd) {
        struct stat st {};
        if (op == posix_io::Op::kWrite && fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) synced.push_back(NameOf(fd));
        return false;
    });
    EXPECT_THAT(Save(path), IsEmpty());
    posix_io::SetFaultHook({});
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), discs.after);
    ASSERT_TRUE(fs::is_directory(home / "state" / "Sectrove" / "journals"));
    // The folders holding each new one: "home" (state), "state" (Sectrove),
    // "Sectrove" (journals), then "journals" (the journal).
    for (const char* parent : {"home", "state", "Sectrove", "journals"})
        EXPECT_THAT(synced, ::testing::Contains(parent)) << "the folder " << parent << " was not synced" << ::testing::PrintToString(synced);
    struct stat st {};
    ASSERT_EQ(::stat((home / "state" / "Sectrove").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The journal's place beside the image has no room (its file system is full):
// the journal goes to the state folder and the save is made; any other
// failure of the journal's writes fails the save, which leaves the image as
// it was. Nothing is left beside the image either way.
TEST_F(JournalOutcome, AJournalWithNoRoomBesideTheImageIsKeptInTheStateFolder) {
    struct Case {
        const char* what;
        int error;
        bool saved;
    };
    const Case cases[] = {{"no room", ENOSPC, true}, {"over the quota", EDQUOT, true}, {"an I/O error", EIO, false}};
    const auto journals = host.stateHome.path() / "Sectrove" / "journals";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, discs.before);
        fs::remove_all(journals);
        ASSERT_TRUE(Module2::LoadDisc_DAT(path));
        Edit(discs.before, discs.after);
        std::vector<std::string> written;
        const int error = c.error;
        posix_io::SetFaultHook([&written, error](posix_io::Op op, int fd) {
            if (op != posix_io::Op::kWrite || fd < 0) return false;
            const std::string name = NameOf(fd);
            written.push_back(name);
            if (name != ".disc.dat.sectrove-journal") return false;
            posix_io::SetFaultError(error);
            return true;
        });
        const Messages said = Save(path);
        posix_io::SetFaultHook({});
        Module1::DiscImg->CloseFile();
        if (c.saved) {
            EXPECT_THAT(said, IsEmpty());
            EXPECT_EQ(ReadFile(path), discs.after);
            EXPECT_TRUE(std::any_of(written.begin(), written.end(), [](const std::string& n) { return n.starts_with("file-"); }))
                << "the journal was written in the state folder";
        } else {
            EXPECT_THAT(said, ElementsAre("Cannot Save Disc Image : " + path.string()));
            EXPECT_EQ(ReadFile(path), discs.before);
        }
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"disc.dat"});
    }
}

}  // namespace

// A save whose journal could not be written leaves the journal file, with
// nothing in it, for the next save to use. That file's name must last before
// the next save changes a byte of the image, or a power cut may keep the
// image half written and lose the journal that would finish it.
TEST_F(JournalOutcome, AJournalsNameLastsBeforeTheImageChangesWhicheverSaveMadeIt) {
    ASSERT_THAT(Open(path), IsEmpty());
    Edit(discs.before, discs.after);
    bool failed = false;
    posix_io::SetFaultHook([&failed](posix_io::Op op, int fd) {
        if (failed || op != posix_io::Op::kWrite || fd < 0 || NameOf(fd) != ".disc.dat.sectrove-journal") return false;
        failed = true;
        return true;
    });
    ASSERT_THAT(Save(path), ElementsAre(::testing::StartsWith("Cannot Save Disc Image")));
    ASSERT_TRUE(fs::exists(JournalOf(path))) << "the journal file is kept for the next save";
    // The folder synced since the journal file was made, when the image is
    // first written.
    FirstTouch seen;
    WatchFirstTouch(seen, folder);
    EXPECT_THAT(Save(path), IsEmpty());
    posix_io::SetFaultHook({});
    Module1::DiscImg->CloseFile();
    EXPECT_TRUE(seen.imageTouched);
    EXPECT_TRUE(seen.folderFirst) << "the image changed before the journal's name was synced";
    EXPECT_EQ(ReadFile(path), discs.after);
}

// A file put under the image's name by a writer killed before it synced its
// folder (a receive, a Save As): the name holds it only until a power cut. A
// save reported done makes the name last before it changes a byte of the
// image, whatever it writes: nothing, pieces through a journal beside the
// image, or through one in the state folder (a file with a second name). An
// image opened through a symbolic link in another folder is named by the
// folder the link leads to.
TEST_F(JournalOutcome, ASaveMakesTheNameItSavesUnderLastBeforeItChangesTheImage) {
    struct Case {
        const char* what;
        bool edit, secondName, throughLink;
    };
    for (const Case c : {Case{"nothing to write", false, false, false}, Case{"a journal beside the image", true, false, false},
                         Case{"a journal in the state folder", true, true, false},
                         Case{"nothing to write, opened through a link", false, false, true},
                         Case{"a journal beside the image, opened through a link", true, false, true}}) {
        SCOPED_TRACE(c.what);
        const fs::path incoming = folder / "incoming", link = folder / "other.dat", symlink = dir / "link.dat";
        WriteFile(incoming, discs.before);
        ASSERT_EQ(::rename(incoming.c_str(), path.c_str()), 0);
        if (c.secondName) ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
        if (c.throughLink) fs::create_symlink(path, symlink);
        const fs::path opened = c.throughLink ? symlink : path;
        ASSERT_THAT(Open(opened), IsEmpty());
        if (c.edit) Edit(discs.before, discs.after);
        FirstTouch seen;
        WatchFirstTouch(seen, folder);
        EXPECT_THAT(Save(opened), IsEmpty());
        posix_io::SetFaultHook({});
        Module1::DiscImg->CloseFile();
        EXPECT_TRUE(seen.imageTouched) << "the image was neither written nor synced";
        EXPECT_TRUE(seen.folderFirst) << "the save touched the image before the folder naming it was synced";
        EXPECT_EQ(ReadFile(path), c.edit ? discs.after : discs.before);
        fs::remove(link);
        fs::remove(symlink);
    }
}
