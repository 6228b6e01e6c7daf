// Probes of a save's journal against files moved, replaced and planted.
#include <gmock/gmock.h>

#include <signal.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "disc_test_files.h"
#include "journal_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace disctest;

using JournalAttack = JournalTest;

// A save killed while it writes the image, its journal kept beside the image
// or (no room beside it) in the state folder under the image's path. The torn
// file is then renamed, and a backup from before the save is put under the old
// name: the journal is the renamed file's, which must get the save whichever
// file is opened first, and the backup must stay as it was put back.
TEST_F(JournalAttack, AJournalStaysWithTheFileWhenAnotherTakesItsName) {
    struct Case {
        const char* what;
        bool besideFull;
        bool movedFirst;
    };
    const Case cases[] = {
        {"kept beside, the renamed file opened first", false, true},
        {"kept beside, the backup opened first", false, false},
        {"kept in the state folder, the renamed file opened first", true, true},
        {"kept in the state folder, the backup opened first", true, false},
    };
    const auto moved = folder / "moved.dat";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        const bool full = c.besideFull;
        TornSave(path, "disc.dat", [full](posix_io::Op op, int fd) {
            if (!full || op != posix_io::Op::kWrite || fd < 0 || NameOf(fd) != ".disc.dat.sectrove-journal") return false;
            posix_io::SetFaultError(ENOSPC);
            return true;
        });
        if (HasFatalFailure()) return;
        fs::rename(path, moved);
        WriteFile(path, discs.before);
        for (const auto& image : c.movedFirst ? std::vector<fs::path>{moved, path} : std::vector<fs::path>{path, moved}) {
            Open(image);
            Module1::DiscImg->CloseFile();
        }
        EXPECT_EQ(ReadFile(path), discs.before) << "the backup under the old name was changed";
        EXPECT_EQ(ReadFile(moved), discs.after) << "the torn file never got its save";
    }
}

// Sets or clears the immutable flag of `p` (a file nobody, root included, may
// rename or remove); false where the file system has none.
bool SetImmutable(const fs::path& p, bool on) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Another user plants a journal beside the image, which cannot be moved away:
// it is passed over and said, and the owner's saves still reach the image,
// and survive a kill as any save does.
TEST_F(JournalAttack, AJournalPlantedByAnotherUserThatCannotBeMovedNeverBlocksASave) {
    const auto planted = folder / ".disc.dat.sectrove-journal";
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        bool committedLooking;
    };
    const Case cases[] = {
        {"another user's, 0600, empty", 54321, 0600, false},
        {"the user's, writable by all, holding a header", ::geteuid(), 0666, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, discs.before);
        Bytes junk(4096, 0);
        if (c.committedLooking) {
            const char magic[8] = {'S', 'C', 'T', 'V', 'J', 'R', 'N', '3'};
            std::copy(magic, magic + 8, junk.begin());
            junk[8] = 1;
        }
        WriteFile(planted, junk);
        ASSERT_EQ(::chown(planted.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(planted.c_str(), c.mode), 0);
        if (!SetImmutable(planted, true)) GTEST_FAIL() << "the folder's file system keeps no immutable flag";
        const auto opened = Open(path);
        Edit(discs.before, discs.after);
        const auto saved = Save(path);
        Module1::DiscImg->CloseFile();
        EXPECT_TRUE(saved.empty()) << (saved.empty() ? "" : saved.front());
        EXPECT_EQ(ReadFile(path), discs.after) << "the save did not reach the image";
        // A save killed once its journal is whole is finished by the next open.
        WriteFile(path, discs.before);
        KilledSave();
        Open(path);
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(path), discs.after) << "the killed save was not finished";
        SetImmutable(planted, false);
        fs::remove(planted);
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path() != path) fs::remove_all(e.path());
    }
}

// Things that are no journal under journals' names beside the image (named
// pipes, a link to the image, a second name of the image): the image opens
// without waiting, saying at most that it set such a thing aside, its bytes
// are kept, and its save is made without a word.
TEST_F(JournalAttack, NoJournalsUnderJournalsNamesNeverHangOrHarmASave) {
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const fs::path own = JournalOf(path), other = JournalOf(folder / "other.dat");
    const Case cases[] = {
        {"a named pipe as its journal", [&] { ASSERT_EQ(::mkfifo(own.c_str(), 0600), 0); }},
        {"a named pipe as another name's journal", [&] { ASSERT_EQ(::mkfifo(other.c_str(), 0600), 0); }},
        {"a named pipe as another name's journal, that name a named pipe too",
         [&] {
             ASSERT_EQ(::mkfifo(other.c_str(), 0600), 0);
             ASSERT_EQ(::mkfifo((folder / "other.dat").c_str(), 0600), 0);
         }},
        {"a link to the image as its journal", [&] { fs::create_symlink(path, own); }},
        {"a second name of the image as another name's journal", [&] { fs::create_hard_link(path, other); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        c.make();
        if (HasFatalFailure()) return;
        // Its own journal's name holding no file is set aside, and said.
        for (const auto& m : Open(path)) EXPECT_THAT(m, ::testing::StartsWith("Unfinished Save Does Not Match : ")) << m;
        EXPECT_EQ(ReadFile(path), discs.before);
        Edit(discs.before, discs.after);
        EXPECT_THAT(Save(path), ::testing::IsEmpty());
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(path), discs.after);
        EXPECT_THAT(Open(path), ::testing::IsEmpty());
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(path), discs.after);
    }
}

}  // namespace
