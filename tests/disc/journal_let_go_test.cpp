// A save's journal that can be neither withdrawn nor marked done, in a folder
// that keeps its names (nothing in it can be removed): one of a save that
// failed must never be applied later over what the user saved since, and
// one that holds the image must be named by the save that left it so.
#include <gmock/gmock.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "disc_test_files.h"
#include "journal_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace disctest;

// The file open on `fd` is a journal whose header, as the file reads now,
// is of a save committed and not yet done (the layout's magic, then state 1).
bool ReadsCommitted(int fd) {
    std::uint8_t head[16] = {};
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
    return std::memcmp(head, "SCTVJRN", 7) == 0 && head[8] == 1 && std::all_of(head + 9, head + 16, [](std::uint8_t b) { return b == 0; });
}

bool IsJournal(int fd) { return fd >= 0 && NameOf(fd).find("journal") != std::string::npos; }

// Root alone sets the flag that keeps a folder's names.
bool NeedsRoot() {
    if (::geteuid() == 0) return false;
    if (std::getenv("CI")) ADD_FAILURE() << "needs root to set the immutable flag (CI runs as root)";
    return true;
}

using FailedSave = JournalTest;

// The image saved once (its journal file stays beside it, marked done, for
// the next save), then the folder keeps its names. The next save commits
// its journal but cannot make that last, and cannot withdraw it: told it
// failed, that save must not come back at the next open, nor be applied over
// the disc the user saves after it. Where even a done mark cannot be
// written, the journal holds the image, and the save says so.
TEST_F(FailedSave, ItsJournalIsNeverAppliedLaterOverTheDiscSavedSince) {
    struct Case {
        const char* what;
        int refused;  // writes to the journal refused while it reads committed (-1: every one)
        bool later;   // the user saves again, the faults gone
    };
    const Case cases[] = {
        {"its sync and its withdrawal refused, then closed", 2, false},
        {"its sync and its withdrawal refused, then saved again", 2, true},
        {"every write to it refused, then closed", -1, false},
        {"every write to it refused, then saved again", -1, true},
    };
    if (NeedsRoot()) return;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        Open(path);
        Edit(discs.before, discs.after);
        ASSERT_THAT(Save(path), ::testing::IsEmpty());
        ASSERT_TRUE(fs::exists(JournalOf(path)));
        auto keeps = std::make_unique<KeepNames>(folder);
        ASSERT_TRUE(keeps->set);
        // The user undoes the edits and saves.
        Edit(discs.after, discs.before);
        int refused = 0;
        const int most = c.refused;
        posix_io::SetFaultHook([&refused, most](posix_io::Op op, int fd) {
            if (op != posix_io::Op::kWrite || !IsJournal(fd) || !ReadsCommitted(fd)) return false;
            if (most >= 0 && refused >= most) return false;
            ++refused;
            return true;
        });
        const Messages said = Save(path);
        posix_io::SetFaultHook({});
        ASSERT_GE(refused, 2) << "the journal was never committed";
        ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
        ASSERT_EQ(ReadFile(path), discs.after) << "the failed save reached the image";
        const bool held = said[0].rfind("Unfinished Save Not Completed : ", 0) == 0;
        EXPECT_TRUE(held || said[0] == "Cannot Save Disc Image : " + path.string()) << said[0];
        if (c.later) {
            // The user puts the edits back and saves: the image is what it was.
            Edit(discs.before, discs.after);
            EXPECT_THAT(Save(path), ::testing::IsEmpty()) << "after " << said[0];
        }
        Module1::DiscImg->CloseFile();
        keeps.reset();
        const Messages again = Open(path);
        Module1::DiscImg->CloseFile();
        if (held && !c.later) {
            // Told the save was left unfinished: the next open finishes it.
            EXPECT_EQ(ReadFile(path), discs.before);
            EXPECT_EQ(again, Messages{"Unfinished Save Completed : " + path.string()});
        } else {
            EXPECT_EQ(ReadFile(path), discs.after) << "a save told " << said[0] << " came back at the next open";
            EXPECT_THAT(again, ::testing::IsEmpty());
        }
    }
}

// A save refused at the image's first write, whose withdrawal was written
// but not synced, says it failed; the image is then closed, the journal's
// removal made but its folder refusing the sync. A power cut brings the
// journal's name back with what its last sync left: the save the user was
// told had failed, and closed without saving, must not be made then.
TEST_F(FailedSave, ClosedWithItsRemovalNotSyncedDoesNotComeBackAfterAPowerCut) {
    Open(path);
    Edit(discs.before, discs.after);
    const fs::path journal = JournalOf(path);
    // The journal's bytes at the last question the hook let through (asked
    // just before each write and sync).
    Bytes lasting;
    bool refusedImage = false, closing = false;
    int asked = 0;
    posix_io::SetFaultHook([&](posix_io::Op op, int fd) {
        if (op != posix_io::Op::kWrite || fd < 0) return false;
        const std::string name = NameOf(fd);
        if (name == "disc.dat") return refusedImage = true;
        const bool isJournal = name.rfind(journal.filename().string(), 0) == 0;
        // The withdrawal's sync refused; at the close, the folder's sync.
        const bool refuse = (refusedImage && isJournal && ++asked == 2) || (closing && name == folder.filename().string());
        if (isJournal && !refuse) lasting = ReadFile("/proc/self/fd/" + std::to_string(fd));
        return refuse;
    });
    const Messages said = Save(path);
    ASSERT_EQ(said, Messages{"Cannot Save Disc Image : " + path.string()});
    ASSERT_GE(asked, 2) << "the journal was not withdrawn";
    closing = true;
    Module1::DiscImg->CloseFile();
    posix_io::SetFaultHook({});
    ASSERT_EQ(ReadFile(path), discs.before);
    // The power cut: the removal never lasted.
    if (!fs::exists(journal)) WriteFile(journal, lasting);
    ASSERT_EQ(::chmod(journal.c_str(), 0600), 0);
    EXPECT_THAT(Open(path), ::testing::IsEmpty()) << "the save the user was told had failed came back";
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), discs.before);
}

using FinishedSave = JournalTest;

// A save that reached the image whose journal can then be neither marked
// done nor removed: the journal holds the image (a backup put back later
// holds the old bytes it would be applied over). The save says so at once,
// naming the journal where the image's name does not lead to it; the next
// save, once the journal can be marked, lets it go and is made.
TEST_F(FinishedSave, WhoseJournalCannotBeLetGoSaysTheImageIsHeld) {
    if (NeedsRoot()) return;
    for (const bool inState : {false, true}) {
        SCOPED_TRACE(inState ? "the journal in the state folder" : "the journal beside the image");
        Afresh();
        Open(path);
        Edit(discs.before, discs.after);
        // No room beside the image sends the journal to the state folder.
        posix_io::SetFaultHook([inState](posix_io::Op op, int fd) {
            if (!inState || op != posix_io::Op::kWrite || fd < 0 || NameOf(fd) != ".disc.dat.sectrove-journal") return false;
            posix_io::SetFaultError(ENOSPC);
            return true;
        });
        ASSERT_THAT(Save(path), ::testing::IsEmpty());
        posix_io::SetFaultHook({});
        const fs::path journal = KeptJournal(inState);
        if (HasFailure()) return;
        ASSERT_TRUE(fs::exists(journal));
        auto keeps = std::make_unique<KeepNames>(journal.parent_path());
        ASSERT_TRUE(keeps->set);
        Edit(discs.after, discs.before);
        // Once the image has been written, the journal takes no write.
        bool written = false;
        posix_io::SetFaultHook([&written](posix_io::Op op, int fd) {
            if (op != posix_io::Op::kWrite || fd < 0) return false;
            if (NameOf(fd) == "disc.dat") written = true;
            return written && IsJournal(fd);
        });
        const Messages said = Save(path);
        posix_io::SetFaultHook({});
        ASSERT_TRUE(written);
        EXPECT_EQ(ReadFile(path), discs.before) << "the save did not reach the image";
        EXPECT_EQ(said, Messages{"Unfinished Save Not Completed : " + (inState ? journal : path).string()});
        // The journal can be marked again: the next save lets it go and is made.
        Module1::DiscImg->SetData(0x3000, 0x5A);
        EXPECT_THAT(Save(path), ::testing::IsEmpty());
        Module1::DiscImg->CloseFile();
        keeps.reset();
        Bytes now = discs.before;
        now[0x3000] = 0x5A;
        EXPECT_THAT(Open(path), ::testing::IsEmpty());
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(path), now);
    }
}

// A save that reached the image whose journal's done mark was written but
// not synced, and whose removal was made but its folder refused the sync: a
// power cut brings the journal's name back, holding what its last sync left.
// A save reported done must not come back then: not over the image, nor over
// a backup from before it copied over the image. Where no mark can be made
// to last, the save says the image is held.
TEST_F(FinishedSave, WhoseJournalsRemovalIsNotSyncedComesBackAsNoSaveAfterAPowerCut) {
    struct Case {
        const char* what;
        bool everyWrite;  // every later write to the journal refused, not the done mark's sync alone
        bool backup;      // a backup from before the save copied over the image after the power cut
    };
    const Case cases[] = {
        {"its done mark's sync refused, reopened", false, false},
        {"its done mark's sync refused, a backup put back", false, true},
        {"every later write to it refused, reopened", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        Open(path);
        Edit(discs.before, discs.after);
        const fs::path journal = JournalOf(path);
        // What the journal holds on the device: its bytes at the last question
        // the hook let through (asked just before each write and sync, so a
        // write's bytes count once a later sync is let through).
        Bytes lasting;
        bool written = false;
        int asked = 0;
        const bool every = c.everyWrite;
        posix_io::SetFaultHook([&, every](posix_io::Op op, int fd) {
            if (op != posix_io::Op::kWrite || fd < 0) return false;
            const std::string name = NameOf(fd);
            if (name == "disc.dat") written = true;
            // Its name, or its name and " (deleted)" once removed.
            const bool isJournal = name.rfind(journal.filename().string(), 0) == 0;
            // Once the image holds the save: the journal's second question (the
            // done mark's sync), or every one, is refused, and every sync of
            // the folder.
            const bool refuse = written && ((isJournal && (++asked == 2 || (every && asked > 2))) || name == folder.filename().string());
            if (isJournal && !refuse) lasting = ReadFile("/proc/self/fd/" + std::to_string(fd));
            return refuse;
        });
        const Messages said = Save(path);
        posix_io::SetFaultHook({});
        ASSERT_TRUE(written);
        ASSERT_GE(asked, 2) << "the journal was not marked done";
        Module1::DiscImg->CloseFile();
        ASSERT_EQ(ReadFile(path), discs.after);
        if (c.everyWrite)
            EXPECT_EQ(said, Messages{"Unfinished Save Not Completed : " + path.string()});
        else
            EXPECT_THAT(said, ::testing::IsEmpty());
        // The power cut: the removal never lasted.
        if (!fs::exists(journal)) WriteFile(journal, lasting);
        ASSERT_EQ(::chmod(journal.c_str(), 0600), 0);
        if (c.backup) WriteFile(path, discs.before);
        const Messages again = Open(path);
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(path), c.backup ? discs.before : discs.after) << "the save came back after a power cut";
        if (!c.everyWrite) EXPECT_THAT(again, ::testing::IsEmpty());
    }
}

}  // namespace
