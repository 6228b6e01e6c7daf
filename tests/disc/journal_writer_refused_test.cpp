// A writer that would replace the file of the image open in place (a receive
// into it), refused after it looked at the image's journals: the image stays
// open on its file, and its next save must still keep a journal that the next
// open finds, or a save cut short there leaves the image torn for good.
#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "disc/atomic_file.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "disc_test_files.h"
#include "journal_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace disctest;

using ReplaceRefused = JournalTest;

TEST_F(ReplaceRefused, TheOpenImagesNextSaveKeepsAJournalTheNextOpenFinds) {
    struct Case {
        const char* what;
        bool folderSync;  // the folder refuses its syncs (else the rename is refused)
    };
    const Case cases[] = {
        {"its rename refused", false},
        {"its folder's sync refused, the old file put back", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        Open(path);
        Edit(discs.before, discs.after);
        ASSERT_THAT(Save(path), ::testing::IsEmpty());
        const fs::path journal = JournalOf(path);
        ASSERT_TRUE(fs::exists(journal)) << "the save kept no journal beside the image";
        struct stat image {};
        ASSERT_EQ(::stat(path.c_str(), &image), 0);

        // A receive into the open image: a new file written under the lock the
        // image holds, its rename (or its folder's sync) refused.
        {
            atomic_file::AtomicFileWriter out(path);
            atomic_file::AtomicFileWriter::Options options;
            options.heldFd = Module1::DiscImg->FileDescriptor();
            ASSERT_TRUE(out.Open(options));
            ASSERT_TRUE(out.Write(discs.before));
            const std::string folderName = folder.filename().string();
            const bool sync = c.folderSync;
            posix_io::SetFaultHook([folderName, sync](posix_io::Op op, int fd) {
                if (op != posix_io::Op::kWrite) return false;
                return sync ? fd >= 0 && NameOf(fd) == folderName : fd == -1;
            });
            EXPECT_FALSE(out.Commit());
            posix_io::SetFaultHook({});
        }
        struct stat now {};
        ASSERT_EQ(::stat(path.c_str(), &now), 0);
        ASSERT_EQ(now.st_ino, image.st_ino) << "the image was replaced";
        ASSERT_EQ(ReadFile(path), discs.after);

        // The user edits the disc back and saves; the image refuses its second
        // write, the save's first piece in it: the save is left to complete.
        Edit(discs.after, discs.before);
        int writes = 0;
        bool journalNamed = false;
        posix_io::SetFaultHook([&writes, &journalNamed, journal](posix_io::Op op, int fd) {
            if (op != posix_io::Op::kWrite || fd < 0 || NameOf(fd) != "disc.dat") return false;
            // While the image changes its journal must be under its name.
            struct stat named {};
            if (::lstat(journal.c_str(), &named) == 0) journalNamed = true;
            return ++writes == 2;
        });
        const Messages said = Save(path);
        posix_io::SetFaultHook({});
        ASSERT_GE(writes, 2) << "the save never reached the image";
        ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
        EXPECT_EQ(said[0].rfind("Save Will Complete On Next Open", 0), 0u) << said[0];
        EXPECT_TRUE(journalNamed) << "the save changed the image with no journal under any name the open reads";
        Module1::DiscImg->CloseFile();
        ASSERT_NE(ReadFile(path), discs.after) << "no piece reached the image";

        // The next open: the save the user was told would complete does.
        const Messages again = Open(path);
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(path), discs.before) << "the save was lost, the image left torn; the open said "
                                                << ::testing::PrintToString(again);
    }
}

}  // namespace

namespace {

using disctest::JournalTest;
using WholeSaved = JournalTest;

// A save that changes most of the image writes the file whole. The save after
// it, cut short once its first piece reached the image, is promised to
// complete at the next open: its journal must be one that open finds.
TEST_F(WholeSaved, TheNextSaveCutShortIsFinishedByTheNextOpen) {
    namespace fs = std::filesystem;
    Open(path);
    Edit(discs.before, discs.after);
    ASSERT_THAT(Save(path), ::testing::IsEmpty());
    const fs::path journal = disctest::JournalOf(path);
    ASSERT_TRUE(fs::exists(journal));
    struct stat first {};
    ASSERT_EQ(::stat(path.c_str(), &first), 0);
    // Most of the image changed: written whole, a new file under its name.
    const std::vector<std::uint8_t> fill(300 * 1024, 0xC3);
    Module1::DiscImg->WriteBytes(64 * 1024, fill);
    Module1::DiscImg->WriteBytes(600 * 1024, fill);
    ASSERT_THAT(Save(path), ::testing::IsEmpty());
    struct stat second {};
    ASSERT_EQ(::stat(path.c_str(), &second), 0);
    ASSERT_NE(first.st_ino, second.st_ino) << "the image was not written whole";
    const Bytes whole = ReadFile(path);
    // A small change in two places far apart; the image refuses its second write.
    const std::vector<std::uint8_t> mark(256, 0x3C);
    Module1::DiscImg->WriteBytes(64 * 1024, mark);
    Module1::DiscImg->WriteBytes(600 * 1024, mark);
    Bytes wanted = whole;
    std::copy(mark.begin(), mark.end(), wanted.begin() + 64 * 1024);
    std::copy(mark.begin(), mark.end(), wanted.begin() + 600 * 1024);
    int writes = 0;
    bool journalNamed = false;
    // The image as its descriptor (the file written whole may read as
    // nameless through /proc).
    const int image = Module1::DiscImg->FileDescriptor();
    posix_io::SetFaultHook([&](posix_io::Op op, int fd) {
        if (op != posix_io::Op::kWrite || fd < 0 || fd != image) return false;
        if (fs::exists(journal)) journalNamed = true;
        return ++writes == 2;
    });
    const Messages said = Save(path);
    posix_io::SetFaultHook({});
    ASSERT_GE(writes, 2) << "the save never reached the image; it said " << ::testing::PrintToString(said);
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
    EXPECT_EQ(said[0].rfind("Save Will Complete On Next Open", 0), 0u) << said[0];
    EXPECT_TRUE(journalNamed) << "the save changed the image with its journal under no name";
    Module1::DiscImg->CloseFile();
    ASSERT_NE(ReadFile(path), whole) << "no piece reached the image";
    const Messages again = Open(path);
    Module1::DiscImg->CloseFile();
    EXPECT_TRUE(ReadFile(path) == wanted) << "the save was lost; the open said " << ::testing::PrintToString(again);
}

}  // namespace
