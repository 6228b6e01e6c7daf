// A save in place whose first write to the image is refused, so that nothing
// of it reached the image, withdraws its journal by marking it done; where
// that mark's sync fails the save is told "Save Will Complete On Next Open".
// The next open must then finish the save (or say why it cannot): it must
// not read the unsynced done mark and throw the save away in silence.
#include <gmock/gmock.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "disc_test_files.h"
#include "journal_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace disctest;

using Withdrawn = JournalTest;

TEST_F(Withdrawn, ASaveToldItWillCompleteIsCompletedByTheNextOpen) {
    for (const int refuse : {1, 2})
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(std::string(refuse == 1 ? "the done mark refused, " : "the done mark's sync refused, ") +
                     (killed ? "the program killed after the save" : "the image closed after the save"));
        Afresh();
        // The image refuses its first write; after it, the journal refuses
        // its done mark, or takes it and refuses the mark's sync.
        auto hook = [refuse, refused = false, journalWrites = 0](posix_io::Op op, int fd) mutable {
            if (op != posix_io::Op::kWrite || fd < 0) return false;
            if (NameOf(fd) == "disc.dat" && !refused) return refused = true;
            return refused && NameOf(fd).find("journal") != std::string::npos && ++journalWrites == refuse;
        };
        Messages said;
        if (killed) {
            SaveInChild(hook);
            said = ChildSaid();
        } else {
            Open(path);
            Edit(discs.before, discs.after);
            posix_io::SetFaultHook(hook);
            said = Save(path);
            posix_io::SetFaultHook({});
            Module1::DiscImg->CloseFile();
        }
        ASSERT_EQ(ReadFile(path), discs.before) << "the image was written";
        if (said.empty() || said[0].rfind("Save Will Complete On Next Open", 0) != 0) {
            std::fprintf(stderr, "told %s\n", ::testing::PrintToString(said).c_str());
            // Told the save failed: nothing is promised.
            continue;
        }
        const Messages again = Open(path);
        Module1::DiscImg->CloseFile();
        EXPECT_TRUE(ReadFile(path) == discs.after || !again.empty())
            << "told " << ::testing::PrintToString(said) << ", the next open left the image as before and said "
            << ::testing::PrintToString(again);
    }
}

}  // namespace

namespace {

using Refused = JournalTest;

// A Save As of a backup over an image whose journal the writer cannot mark
// (its write or its sync refused, a full disc): the journal committed beside
// the image or in the state folder, or one marked done in a state folder that
// keeps its names. The Save As (as a hard-disc image or as a floppy image)
// fails saying the image is held by an unfinished save, naming the journal
// where the image's name does not lead to it; the image, its journal and the
// folder are left as they were (no file of the writer's left in it), and the
// next open finishes the image's own save.
TEST_F(Refused, ASaveAsOverAnImageWhoseJournalCannotBeMarkedSaysSoAndLeavesTheImage) {
    const fs::path backup = dir / "backup.dat";
    const fs::path state = host.stateHome.path() / "Sectrove" / "journals";
    struct Case {
        const char* what;
        bool inState; // the journal committed in the state folder (no room beside the image)
        bool done;    // the journal marked done in the state folder, which keeps its names
        int refuse;   // the journal's write the writer makes that is refused (1: the mark, 2: its sync)
        int error;
    };
    const Case cases[] = {
        {"committed beside, its mark refused", false, false, 1, EIO},
        {"committed beside, its mark's sync refused", false, false, 2, EIO},
        {"committed beside, no room for its mark", false, false, 1, ENOSPC},
        {"committed in the state folder, its mark refused", true, false, 1, EIO},
        {"committed in the state folder, its mark's sync refused", true, false, 2, EIO},
        {"done in the state folder, its mark refused", true, true, 1, EIO},
        {"done in the state folder, its mark's sync refused", true, true, 2, EIO},
    };
    for (const Case& c : cases)
    for (const bool floppy : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (floppy ? ", saved as a floppy image" : ", saved as a hard-disc image"));
        if (c.done && ::geteuid() != 0) {
            if (std::getenv("CI")) ADD_FAILURE() << "needs root to set the immutable flag (CI runs as root)";
            continue;
        }
        Afresh({backup});
        WriteFile(backup, discs.before);
        ASSERT_NO_FATAL_FAILURE(SaveLeftToComplete(c.inState));
        std::unique_ptr<KeepNames> keeps;
        if (c.done) {
            keeps = std::make_unique<KeepNames>(state);
            ASSERT_TRUE(keeps->set);
            Open(path);
            ASSERT_EQ(ReadFile(path), discs.after) << "the open did not finish the save";
            Module1::DiscImg->CloseFile();
        }
        // The journal the user must be told of: the one in the state folder,
        // which the image's name does not lead to; else the image itself.
        std::string held = path.string();
        if (c.inState) {
            const auto kept = Entries(state);
            ASSERT_EQ(kept.size(), 1u) << "the journal was not kept in the state folder";
            held = (state / kept[0]).string();
        }
        const Bytes imageBefore = ReadFile(path);
        const auto entriesBefore = Entries(folder);
        Open(backup);
        int journalWrites = 0;
        const int refuse = c.refuse, error = c.error;
        posix_io::SetFaultHook([&journalWrites, refuse, error](posix_io::Op op, int fd) {
            if (op != posix_io::Op::kWrite || fd < 0 || NameOf(fd).find("journal") == std::string::npos) return false;
            if (++journalWrites != refuse) return false;
            posix_io::SetFaultError(error);
            return true;
        });
        Messages saved;
        if (floppy) {
            host.messages.clear();
            if (!Module2::SaveDisc_ADL(path)) saved.push_back(Module2::SaveFailure(path));
            for (const auto& m : host.messages) saved.push_back(m);
        } else {
            saved = Save(path);
        }
        posix_io::SetFaultHook({});
        Module1::DiscImg->CloseFile();
        ASSERT_GE(journalWrites, c.refuse) << "the writer never wrote the journal";
        EXPECT_EQ(saved, Messages{"Unfinished Save Not Completed : " + held});
        EXPECT_EQ(ReadFile(path), imageBefore) << "the image was replaced; the Save As said " << ::testing::PrintToString(saved);
        EXPECT_EQ(Entries(folder), entriesBefore) << "the folder was left otherwise";
        keeps.reset();
        const Messages again = Open(path);
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(path), discs.after) << ::testing::PrintToString(saved) << " then " << ::testing::PrintToString(again);
    }
}

}  // namespace

namespace {

using NotOurs = JournalTest;

// A file of another user under the image's journal name, reading as a
// journal marked done (left there by that user's copy of the folder, say). A
// Save As of a backup over the image never removes or writes that file: an
// open of the image sets such a file aside as it stands, and the writer
// leaves it too.
TEST_F(NotOurs, ASaveAsOverTheImageLeavesAnotherUsersFileUnderItsJournalsName) {
    if (::geteuid() != 0) {
        if (std::getenv("CI")) FAIL() << "needs root to give a file to another user and to set the immutable flag";
        GTEST_SKIP() << "needs root";
    }
    const fs::path backup = dir / "backup.dat";
    {
        Afresh({backup});
        WriteFile(backup, discs.before);
        const fs::path image = path;
        const Bytes after = discs.after;
        ASSERT_TRUE(WIFEXITED(SaveInChild([image, after](posix_io::Op op, int fd) {
            return op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ReadFile(image) == after;
        })));
        const fs::path journal = JournalOf(path);
        {
            // An open in a folder that keeps names marks the journal done in place.
            KeepNames keeps(folder);
            ASSERT_TRUE(keeps.set);
            Open(path);
            Module1::DiscImg->CloseFile();
        }
        ASSERT_TRUE(fs::exists(journal));
        ASSERT_EQ(::chown(journal.c_str(), 65534, 65534), 0);
        struct stat was {};
        ASSERT_EQ(::stat(journal.c_str(), &was), 0);
        const Bytes theirs = ReadFile(journal);
        Open(backup);
        const Messages saved = Save(path);
        Module1::DiscImg->CloseFile();
        bool found = false;
        for (const auto& e : fs::directory_iterator(folder)) {
            struct stat st {};
            if (::lstat(e.path().c_str(), &st) == 0 && st.st_ino == was.st_ino) {
                found = true;
                EXPECT_EQ(ReadFile(e.path()), theirs) << "another user's file was written";
                EXPECT_EQ(st.st_mtim.tv_sec, was.st_mtim.tv_sec) << "another user's file was written";
                EXPECT_EQ(st.st_mtim.tv_nsec, was.st_mtim.tv_nsec) << "another user's file was written";
            }
        }
        EXPECT_TRUE(found) << "another user's file was removed; the Save As said " << ::testing::PrintToString(saved);
    }
}

}  // namespace
