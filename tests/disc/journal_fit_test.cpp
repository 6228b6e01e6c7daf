// A save's journal belongs to the image state it was written for: applied
// only when every piece holds its old or its new bytes, found under every
// name of the image, never lost, bounded, and never able to stop an image
// opening. And only one writer: no save replaces a file another opener holds.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>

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

class JournalFit : public JournalTest {
protected:
    // Opens the image, as the next start does, and closes it again: the open
    // finished the journal's save, leaving nothing of it beside the image
    // (`applies`), or said it set the journal aside.
    void OpenAfterKill(bool applies, const char* what) {
        const Messages said = Open(path);
        Module1::DiscImg->CloseFile();
        if (applies) {
            EXPECT_EQ(said, Messages{"Unfinished Save Completed : " + path.string()}) << what;
            EXPECT_EQ(ReadFile(path), discs.after) << what;
            EXPECT_EQ(Entries(folder), std::vector<std::string>{"disc.dat"}) << what;
        } else {
            EXPECT_EQ(said, Messages{"Unfinished Save Does Not Match : " + path.string() + "\nSet Aside As : " +
                                     Aside().string()})
                << what;
        }
    }
    // Where a journal that does not fit its image is set aside.
    fs::path Aside() const { return folder / ".disc.dat.sectrove-journal.aside"; }
};

// --- applied only to its own state ------------------------------------------------

TEST_F(JournalFit, IsAppliedOnlyWhenEveryPieceHoldsItsOldOrNewBytes) {
    struct Case {
        const char* what;
        bool replace;   // rm then cp, rather than cp over the file
        Bytes put;      // what the file holds when it is opened
        bool applies;
    };
    Bytes half = discs.before;
    // Half the save reached the file before the kill: the bytes up to the
    // middle of the changed ones.
    std::size_t first = 0, last = 0;
    for (std::size_t i = 0; i < half.size(); ++i)
        if (discs.before[i] != discs.after[i]) {
            if (first == 0) first = i;
            last = i;
        }
    for (std::size_t i = 0; i < (first + last) / 2; ++i) half[i] = discs.after[i];
    ASSERT_NE(half, discs.before);
    ASSERT_NE(half, discs.after);
    Bytes restored = discs.before;  // yesterday's backup: one file differs
    for (std::size_t i = 0; i < 20000; ++i) restored[static_cast<std::size_t>(20 * 256) + i] ^= 0x5A;
    const Case cases[] = {
        {"the disc the save was written for", false, discs.before, true},
        {"the disc half saved", false, half, true},
        {"a backup put back over it", false, restored, false},
        {"another image copied over it", false, discs.other, false},
        {"another image in its place (rm, cp)", true, discs.other, false},
    };
    for (const auto& c : cases) {
        WriteFile(path, discs.before);
        KilledSave(path, "disc.dat");
        ASSERT_TRUE(fs::exists(JournalOf(path))) << c.what;
        if (c.replace) fs::remove(path);
        // Written over in place by another program, the disc the save was
        // written for too: its time moves on, as the save's own writes move
        // it, so only what the pieces hold decides.
        WriteFile(path, c.put);
        OpenAfterKill(c.applies, c.what);
        if (!c.applies) {
            EXPECT_EQ(ReadFile(path), c.put) << c.what << ": left byte for byte as it was";
            // Set aside, not deleted: and not met again by the next open.
            EXPECT_EQ(Entries(folder), (std::vector<std::string>{".disc.dat.sectrove-journal.aside", "disc.dat"})) << c.what;
            EXPECT_THAT(Open(path), ::testing::IsEmpty()) << c.what;
            Module1::DiscImg->CloseFile();
            fs::remove(Aside());
        }
    }
}

// A journal's header with the bounds its records were written in set to
// [low, high), its checksum (the first eight bytes of the SHA-256 of the 88
// bytes before it) made to hold again.
void SetHeaderBounds(const fs::path& journal, std::uint64_t low, std::uint64_t high) {
    Bytes j = ReadFile(journal);
    ASSERT_GE(j.size(), 96u);
    auto put = [&j](std::size_t at, std::uint64_t v) {
        for (int i = 0; i < 8; ++i) j[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(40, low);
    put(48, high);
    const auto sum = journal::Sha256({j.data(), 88});
    std::copy(sum.begin(), sum.begin() + 8, j.begin() + 88);
    WriteFile(journal, j);
}

TEST_F(JournalFit, IsAppliedOnlyWithTheBoundsTheImageGivesItsSaves) {
    // The image's bounds: its file and its disc, 4224 sectors, both.
    constexpr std::uint64_t kImage = 4224 * 256;
    ASSERT_EQ(discs.before.size(), kImage);
    // The end of the save's last record: the block after the last changed byte.
    std::size_t last = 0;
    for (std::size_t i = 0; i < discs.before.size(); ++i)
        if (discs.before[i] != discs.after[i]) last = i;
    const std::uint64_t recordsEnd = (last / 1024 + 1) * 1024;
    ASSERT_LT(recordsEnd, kImage);
    struct Case {
        const char* what;
        std::uint64_t low, high;
        bool applies;
    };
    const Case cases[] = {
        {"the image's own", 0, kImage, true},
        {"reaching a block further", 0, kImage + 1024, false},
        {"a disc of 4 GiB", 0, std::uint64_t(1) << 32, false},
        {"ending with its records", 0, recordsEnd, false},
        {"starting after its first record", 1024, kImage, false},
    };
    for (const auto& c : cases) {
        WriteFile(path, discs.before);
        KilledSave(path, "disc.dat");
        SetHeaderBounds(JournalOf(path), c.low, c.high);
        const Bytes journal = ReadFile(JournalOf(path));
        OpenAfterKill(c.applies, c.what);
        if (!c.applies) {
            EXPECT_EQ(ReadFile(path), discs.before) << c.what << ": left as it was";
            EXPECT_EQ(ReadFile(Aside()), journal) << c.what << ": kept whole";
            fs::remove(Aside());
        }
    }
}

// --- found under every name ----------------------------------------------------------

TEST_F(JournalFit, IsFoundUnderEveryNameOfTheImageAndMovesWithIt) {
    struct Case {
        const char* what;
        fs::path savedThrough;
        std::string imageName;  // the name the image's descriptor has
        fs::path openedAs;
        bool moveFolder;
        bool hardLink;
    };
    const auto link = dir / "link.dat";
    const auto hard = folder / "hard.dat";
    const auto moved = dir / "elsewhere" / "disc.dat";
    const Case cases[] = {
        {"saved through a symbolic link, opened by the real path", link, "disc.dat", path, false, false},
        {"saved by the real path, opened through a symbolic link", path, "disc.dat", link, false, false},
        {"saved through a hard link, opened by the other name", hard, "hard.dat", path, false, true},
        {"saved by one name, opened by a hard link", path, "disc.dat", hard, false, true},
        {"torn, moved with its journal, as by a copy to another file system", path, "disc.dat", moved, true, false},
    };
    for (const auto& c : cases) {
        WriteFile(path, discs.before);
        std::error_code ec;
        fs::remove(link, ec);
        fs::remove(hard, ec);
        fs::create_symlink(path, link);
        if (c.hardLink) fs::create_hard_link(path, hard);
        // A copy is another file: its journal is its own only once the save
        // has reached it (a file holding the old bytes throughout may as well
        // be a backup put there).
        if (c.moveFolder) TornSave(c.savedThrough, c.imageName);
        else KilledSave(c.savedThrough, c.imageName);
        if (HasFatalFailure()) return;
        if (c.moveFolder) {
            // Copied, not renamed: a new inode on what might be another device.
            fs::remove(link);
            fs::create_directories(moved.parent_path());
            fs::copy(folder, moved.parent_path(), fs::copy_options::recursive);
            fs::remove_all(folder);
        }
        const Messages said = Open(c.openedAs);
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(said, Messages{"Unfinished Save Completed : " + c.openedAs.string()}) << c.what;
        EXPECT_EQ(ReadFile(c.openedAs), discs.after) << c.what;
        // Nothing is left to be found again.
        EXPECT_THAT(Open(c.openedAs), ::testing::IsEmpty()) << c.what;
        Module1::DiscImg->CloseFile();
        if (c.moveFolder) {
            EXPECT_EQ(Entries(moved.parent_path()), std::vector<std::string>{"disc.dat"}) << c.what;
            fs::remove_all(moved.parent_path());
            fs::create_directory(folder);
        }
    }
}

// --- a failed recovery -------------------------------------------------------------------

TEST_F(JournalFit, ARecoveryThatFailsIsSaidAndNothingWritesTheImageUntilItIsApplied) {
    KilledSave(path, "disc.dat");
    const Bytes journal = ReadFile(JournalOf(path));
    ASSERT_FALSE(journal.empty());
    // The image refuses writes while the journal would be applied (the open
    // itself, which asks too, goes through).
    posix_io::SetFaultHook([](posix_io::Op op, int fd) {
        static int asked = 0;
        return op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ++asked > 1;
    });
    EXPECT_EQ(Open(path), Messages{"Unfinished Save Not Completed : " + path.string()});
    EXPECT_EQ(ReadFile(JournalOf(path)), journal) << "the journal stays for the next open";
    // The user edits and saves: the save may not replace the pending journal.
    posix_io::SetFaultHook({});
    Edit(discs.before, discs.after);
    Module1::DiscImg->WriteBytes(300 * 256, Pattern(3000, 9));
    const std::string title = "Unfinished Save Not Completed : " + path.string();
    posix_io::SetFaultHook([](posix_io::Op op, int fd) { return op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat"; });
    host.messages.clear();
    EXPECT_FALSE(Module2::SaveDisc_DAT(path, false));
    EXPECT_EQ(host.messages, Messages{title});
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_EQ(ReadFile(JournalOf(path)), journal) << "no save replaces a journal still to be applied";
    EXPECT_EQ(ReadFile(path), discs.before);
    // Once the image takes writes again, the next save applies the journal first.
    posix_io::SetFaultHook({});
    host.messages.clear();
    EXPECT_TRUE(Module2::SaveDisc_DAT(path, false));
    EXPECT_THAT(host.messages, ::testing::IsEmpty());
    Module1::DiscImg->CloseFile();
    Bytes expected = discs.after;
    const Bytes extra = Pattern(3000, 9);
    std::copy(extra.begin(), extra.end(), expected.begin() + 300 * 256);
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"disc.dat"});
}

// --- bounded -------------------------------------------------------------------------------

TEST_F(JournalFit, AHugeJournalFileIsSetAsideAndTheImageOpens) {
    // 64 GiB, sparse: far more than any journal of a .dat can need.
    const auto journal = JournalOf(path);
    WriteFile(journal, Pattern(4096, 8));
    fs::resize_file(journal, std::uintmax_t(64) << 30);
    EXPECT_EQ(Open(path), Messages{"Unfinished Save Does Not Match : " + path.string() + "\nSet Aside As : " + journal.string() + ".aside"});
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), discs.before);
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(fs::exists(journal.string() + ".aside"));
}

TEST_F(JournalFit, RecordsOutsideTheImageAreNeverApplied) {
    // Journals whose checksums hold, written for an image reaching far further
    // than a .dat may; and one whose piece at 1 GiB held other bytes.
    struct Case {
        const char* what;
        std::int64_t offset;
        std::int64_t newLength;
    };
    constexpr std::int64_t kGiB = std::int64_t(1) << 30;
    const Case cases[] = {
        {"a record at 4 GiB", 4 * kGiB, 4 * kGiB + 1024},
        {"a record at 2^40", std::int64_t(1) << 40, (std::int64_t(1) << 40) + 1024},
        {"a new length of 2^40", 1024, std::int64_t(1) << 40},
        {"a record at 1 GiB that held other bytes", kGiB, kGiB + 1024},
    };
    const Bytes piece = Pattern(1024, 10);
    for (const auto& c : cases) {
        // The bytes the piece held when the journal was written: not zeros,
        // which is what this image holds past its end.
        const auto source = dir / "source.img";
        {
            const int fd = ::open(source.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            const Bytes held = Pattern(1024, 11);
            ASSERT_EQ(::pwrite(fd, held.data(), held.size(), c.offset), 1024);
            ::close(fd);
        }
        const int src = ::open(source.c_str(), O_RDONLY);
        const int img = ::open(path.c_str(), O_RDONLY);
        journal::Keeper keeper;
        const journal::Piece pieces[] = {{c.offset, piece}};
        ASSERT_TRUE(keeper.Write(journal::PlacesFor(path, img, -1), {0, std::int64_t(1) << 62}, src, c.newLength, pieces)) << c.what;
        ::close(img);
        ::close(src);
        fs::remove(source);
        // The keeper lets its file go only when it holds nothing to apply.
        keeper.Close();
        ASSERT_TRUE(fs::exists(JournalOf(path))) << c.what;
        // Its header claims the image's own bounds (its file and its disc,
        // 4224 sectors): the records themselves must be found outside them.
        SetHeaderBounds(JournalOf(path), 0, 4224 * 256);
        EXPECT_EQ(Open(path), Messages{"Unfinished Save Does Not Match : " + path.string() + "\nSet Aside As : " + JournalOf(path).string() + ".aside"})
            << c.what;
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(fs::file_size(path), discs.before.size()) << c.what << ": the image did not grow";
        EXPECT_EQ(ReadFile(path), discs.before) << c.what;
        fs::remove(JournalOf(path).string() + ".aside");
    }
}

// --- truthful messages ---------------------------------------------------------------------

TEST_F(JournalFit, ASaveWhoseJournalIsWholeSaysItWillCompleteAtTheNextOpen) {
    ASSERT_THAT(Open(path), ::testing::IsEmpty());
    Edit(discs.before, discs.after);
    // The first piece reaches the image, then it refuses writes.
    posix_io::SetFaultHook([](posix_io::Op op, int fd) {
        static int writes = 0;
        return op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ++writes > 1;
    });
    host.messages.clear();
    EXPECT_FALSE(Module2::SaveDisc_DAT(path, false));
    EXPECT_EQ(host.messages, Messages{"Save Will Complete On Next Open : " + path.string()});
    EXPECT_TRUE(Module1::gDirty);
    posix_io::SetFaultHook({});
    Module1::DiscImg->CloseFile();
    EXPECT_NE(ReadFile(path), discs.before);
    EXPECT_NE(ReadFile(path), discs.after);
    EXPECT_EQ(Open(path), Messages{"Unfinished Save Completed : " + path.string()});
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), discs.after);
}

TEST_F(JournalFit, ASaveThatWroteNothingInPlaceSimplyFailed) {
    ASSERT_THAT(Open(path), ::testing::IsEmpty());
    Edit(discs.before, discs.after);
    posix_io::SetFaultHook([](posix_io::Op op, int fd) { return op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat"; });
    host.messages.clear();
    EXPECT_FALSE(Module2::SaveDisc_DAT(path, false));
    EXPECT_EQ(host.messages, Messages{"Cannot Save Disc Image : " + path.string()});
    posix_io::SetFaultHook({});
    // The changes are still held, and a later save works.
    host.messages.clear();
    EXPECT_TRUE(Module2::SaveDisc_DAT(path, false));
    EXPECT_THAT(host.messages, ::testing::IsEmpty());
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), discs.after);
    EXPECT_THAT(Open(path), ::testing::IsEmpty());
    Module1::DiscImg->CloseFile();
}

TEST_F(JournalFit, AJournalLeftAfterItsSaveFinishedIsNotAnUnfinishedSave) {
    // Every change after the image's own writes fails: the journal cannot be
    // marked finished, nor its removal synced, so a power cut could bring it
    // back: the save says the image is held. The process then ends without
    // closing.
    const int status = SaveInChild([](posix_io::Op op, int fd) {
        static bool imageWritten = false;
        if (op != posix_io::Op::kWrite) return false;
        const bool image = fd >= 0 && NameOf(fd) == "disc.dat";
        if (image) imageWritten = true;
        return imageWritten && !image;
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(ChildSaid(), Messages{"Unfinished Save Not Completed : " + path.string()});
    ASSERT_EQ(ReadFile(path), discs.after);
    EXPECT_THAT(Open(path), ::testing::IsEmpty());
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), discs.after);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"disc.dat"});
}

TEST_F(JournalFit, AFolderInTheJournalsPlaceFallsBackToTheStateFolder) {
    fs::create_directory(JournalOf(path));
    ASSERT_THAT(Open(path), ::testing::IsEmpty());
    Edit(discs.before, discs.after);
    host.messages.clear();
    EXPECT_TRUE(Module2::SaveDisc_DAT(path, false));
    EXPECT_THAT(host.messages, ::testing::IsEmpty());
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), discs.after);
    EXPECT_TRUE(fs::is_directory(JournalOf(path))) << "the folder is not the journal's to remove";
    // A save killed with its journal in the state folder is found there.
    WriteFile(path, discs.before);
    KilledSave(path, "disc.dat");
    EXPECT_EQ(Open(path), Messages{"Unfinished Save Completed : " + path.string()});
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path), discs.after);
}

// --- one writer -------------------------------------------------------------------------------

TEST_F(JournalFit, NoSaveReplacesAFileAnotherOpenerHoldsInPlace) {
    // Another Sectrove holds disc.dat in place (another image object stands in).
    MyDiscImg holder;
    holder.OpenFile(path, MyDiscImg::kDAT, 1, 4, 33);
    ASSERT_TRUE(holder.IsOpen());
    const auto source = folder / "source.dat";
    WriteFile(source, discs.other);
    ASSERT_THAT(Open(source), ::testing::IsEmpty());
    host.messages.clear();
    EXPECT_FALSE(Module2::SaveDisc_DAT(path, false)) << "Save As onto the held image";
    EXPECT_EQ(host.messages, Messages{"Disc Image In Use : " + path.string()});
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_EQ(ReadFile(path), discs.before);
    // As a floppy image too.
    EXPECT_FALSE(Module2::SaveDisc_ADL(path));
    EXPECT_EQ(Module2::SaveFailure(path), "Disc Image In Use : " + path.string());
    EXPECT_EQ(ReadFile(path), discs.before);
    // Let go, it may be replaced.
    holder.CloseFile();
    EXPECT_TRUE(Module2::SaveDisc_DAT(path, false));
    const Bytes saved = ReadFile(path);
    ASSERT_GE(saved.size(), 7u * 256);
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 7 * 256), Bytes(discs.other.begin(), discs.other.begin() + 7 * 256));
}

// --- a save that rewrites the whole file ---------------------------------------------------------

TEST(WholeFileSave, AKillAtEveryChangeLeavesTheOldOrTheNewDisc) {
    // Most of a small disc changes: the save writes a new file and renames it
    // over the old one.
    FakeHost host;
    TempDir dir;
    ImageBuilder img(400);
    img.AddFile("$", {.name = "A", .bytes = Pattern(8000, 1)});
    const Bytes before = img.Bytes();
    img.AddFile("$", {.name = "B", .bytes = Pattern(80000, 2)});
    const Bytes after = img.Bytes();
    const auto path = dir / "small.dat";
    int kills = 0;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 200);
        WriteFile(path, before);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Module2::LoadDisc_DAT(path);
            Edit(before, after);
            posix_io::SetFaultHook([n](posix_io::Op op, int) {
                static int changes = 0;
                if (op == posix_io::Op::kWrite && ++changes == n) ::kill(::getpid(), SIGKILL);
                return false;
            });
            ::_exit(Module2::SaveDisc_DAT(path, false) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const bool finished = WIFEXITED(status);
        if (finished) { EXPECT_EQ(WEXITSTATUS(status), 0); }
        const Bytes left = ReadFile(path);
        EXPECT_TRUE(left == before || left == after) << "killed before change " << n;
        host.messages.clear();
        ASSERT_TRUE(Module2::LoadDisc_DAT(path));
        EXPECT_THAT(host.messages, ::testing::IsEmpty());
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(ReadFile(path), left);
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"small.dat"}) << "killed before change " << n;
        if (finished) {
            EXPECT_EQ(left, after);
            break;
        }
        ++kills;
    }
    EXPECT_GE(kills, 3);
    // And without kills, in one process: the image stays open and locked on the new file.
    WriteFile(path, before);
    ASSERT_TRUE(Module2::LoadDisc_DAT(path));
    Edit(before, after);
    ASSERT_TRUE(Module2::SaveDisc_DAT(path, false));
    EXPECT_EQ(ReadFile(path), after);
    MyDiscImg second;
    second.OpenFile(path, MyDiscImg::kDAT, 1, 4, 33);
    EXPECT_TRUE(second.InUse());
    Module1::DiscImg->WriteBytes(7 * 256, Bytes(256, 0xEE));
    ASSERT_TRUE(Module2::SaveDisc_DAT(path, false));
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(ReadFile(path)[7 * 256], 0xEE);
}

// A file system without room for a second copy of the image (here the new
// file's writes meet ENOSPC, whoever runs the test) still takes the journal,
// which holds only the changed blocks: the save goes through it, in place.
// When the journal finds no room either, the save fails and the image is as
// it was.
TEST(WholeFileSave, AFileSystemWithoutRoomForACopySavesThroughTheJournal) {
    FakeHost host;
    TempDir dir;
    ImageBuilder img(2560);  // 640 KB
    img.AddFile("$", {.name = "A", .bytes = Pattern(8000, 1)});
    const Bytes before = img.Bytes();
    img.AddFile("$", {.name = "B", .bytes = Pattern(400 * 1024, 2)});
    const Bytes after = img.Bytes();
    const auto path = dir / "disc.dat";
    for (const bool journalFits : {true, false}) {
        SCOPED_TRACE(journalFits ? "the journal fits" : "the journal does not fit either");
        WriteFile(path, before);
        struct stat was {};
        ASSERT_EQ(::stat(path.c_str(), &was), 0);
        ASSERT_TRUE(Module2::LoadDisc_DAT(path));
        Edit(before, after);
        ASSERT_GT(Module1::DiscImg->HeldBytes() * 2, static_cast<std::int64_t>(before.size())) << "a whole-file save";
        int full = 0, journalWrites = 0;
        posix_io::SetFaultHook([&](posix_io::Op op, int fd) {
            struct stat st {};
            if (op != posix_io::Op::kWrite || fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
            const std::string name = testsupport::PathOfDescriptor(fd).filename().string();
            if (name == "disc.dat") return false;
            if (name == ".disc.dat.sectrove-journal" && (journalFits || ++journalWrites == 1)) return false;
            ++full;
            posix_io::SetFaultError(ENOSPC);
            return true;
        });
        host.messages.clear();
        const bool saved = Module2::SaveDisc_DAT(path, false);
        posix_io::SetFaultHook({});
        EXPECT_GE(full, 1) << "the new file met a full disc";
        Module1::DiscImg->CloseFile();
        struct stat now {};
        ASSERT_EQ(::stat(path.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino) << "the image was never replaced";
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"disc.dat"});
        if (journalFits) {
            EXPECT_TRUE(saved);
            EXPECT_THAT(host.messages, ::testing::IsEmpty());
            EXPECT_TRUE(ReadFile(path) == after);
        } else {
            EXPECT_FALSE(saved);
            EXPECT_EQ(host.messages, Messages{"Cannot Save Disc Image : " + path.string()});
            EXPECT_TRUE(ReadFile(path) == before);
        }
    }
}

}  // namespace
