// A hard-disc image used in place changes only when it is saved, and its save
// is atomic: killed at any change it makes to a file, or at random moments,
// the image is the old disc or the new one, and the next open finishes or
// throws away what the kill left (saying so when it finishes one). Also: the
// memory an edited image holds, the lock that keeps a second writer out,
// relative paths, and what killed saves leave beside an image.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>

#include "disc/adfs_layout.h"
#include "disc/atomic_file.h"
#include "disc/catalogue_readers.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "disc_test_files.h"
#include "support/catalogue_checker.h"
#include "support/fake_host.h"
#include "support/image_builder.h"
#include "support/other_process.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;
using testsupport::ImageBuilder;
using namespace disctest;
using ::testing::IsEmpty;

class SaveInPlace : public ::testing::Test {
protected:
    void SetUp() override {
        discs = MakeDiscs();
        ASSERT_THAT(testsupport::CheckCatalogue(discs.before), IsEmpty());
        ASSERT_THAT(testsupport::CheckCatalogue(discs.after), IsEmpty());
        ASSERT_NE(discs.before, discs.after);
        folder = dir / "images";
        fs::create_directory(folder);
        path = folder / "disc.dat";
        WriteFile(path, discs.before);
    }
    MyDiscImg& disc() { return *Module1::DiscImg; }

    // In a child process: open, edit, arm `arm` (the moment of death), save.
    // Returns true when the child ran to its end, false when it was killed.
    template <class Arm>
    bool SaveInChild(Arm arm) {
        const pid_t child = ::fork();
        EXPECT_GE(child, 0);
        if (child == 0) {
            Module2::LoadDisc_DAT(path);
            Edit(discs.before, discs.after);
            arm();
            const bool saved = Module2::SaveDisc_DAT(path, false);
            ::_exit(saved ? 0 : 1);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            return true;
        }
        EXPECT_TRUE(WIFSIGNALED(status));
        return false;
    }

    // What a kill left, and what the next open makes of it: old or new, as
    // the bytes and the catalogue checker read them; a finished save said so.
    void CheckAfterKill(const std::string& when, bool finished) {
        const Bytes left = ReadFile(path);
        const bool old = left == discs.before, now = left == discs.after;
        host.messages.clear();
        ASSERT_TRUE(Module2::LoadDisc_DAT(path)) << when;
        const bool told = host.messages == std::vector<std::string>{"Unfinished Save Completed : " + path.string()};
        EXPECT_TRUE(host.messages.empty() || told) << when << " " << testing::PrintToString(host.messages);
        disc().CloseFile();
        const Bytes opened = ReadFile(path);
        EXPECT_THAT(testsupport::CheckCatalogue(opened), IsEmpty()) << when << "\n" << testsupport::DescribeCatalogue(opened);
        EXPECT_TRUE(opened == discs.before || opened == discs.after) << when;
        if (told) {
            EXPECT_EQ(opened, discs.after) << when;
        } else {
            EXPECT_TRUE(old || now) << when << ": neither disc, and the open finished nothing";
            EXPECT_EQ(opened, left) << when;
        }
        if (finished) {
            EXPECT_EQ(opened, discs.after) << when;
        }
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"disc.dat"}) << when << ": something left beside";
        ++outcomes[opened == discs.after ? 1 : 0];
        if (told) ++finishedByOpen;
    }

    FakeHost host;
    TempDir dir;
    fs::path folder, path;
    Discs discs;
    int outcomes[2] = {0, 0};
    int finishedByOpen = 0;
};

// --- nothing before Save -------------------------------------------------------

TEST_F(SaveInPlace, EditsReachTheFileOnlyWhenSaved) {
    ASSERT_TRUE(Module2::LoadDisc_DAT(path));
    Edit(discs.before, discs.after);
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_EQ(ReadFile(path), discs.before) << "nothing reaches the file before Save";
    EXPECT_EQ(Module2::GetTitle(adfs::kRootSector).substr(0, 6), "Edited") << "the disc reads as edited";
    // Reading the whole disc sees the edit and writes nothing.
    Bytes whole(discs.after.size());
    disc().ReadBytes(0, whole);
    EXPECT_EQ(whole, discs.after);
    EXPECT_EQ(ReadFile(path), discs.before);
    ASSERT_TRUE(Module2::SaveDisc_DAT(path, false));
    EXPECT_EQ(ReadFile(path), discs.after);
    EXPECT_EQ(disc().HeldBytes(), 0);
    // The journal file is kept for the image's next save, and goes with it.
    disc().CloseFile();
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"disc.dat"}) << "the journal is gone";
    EXPECT_TRUE(host.messages.empty());
}

// --- kills -------------------------------------------------------------------------

TEST_F(SaveInPlace, AKillAtEveryChangeOfTheSaveLeavesTheOldOrTheNewDisc) {
    int kills = 0;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 500) << "the save never ended";
        WriteFile(path, discs.before);
        const fs::path reached = dir / "image-written";
        fs::remove(reached);
        const bool finished = SaveInChild([n, reached] {
            // Dies, as by kill -9, just before its nth change to a file: a
            // write, a sync, a size change, a rename or a removal.
            static int changes = 0;
            posix_io::SetFaultHook([n, reached](posix_io::Op op, int fd) {
                if (op == posix_io::Op::kWrite && ++changes == n) ::kill(::getpid(), SIGKILL);
                // A change to the image is made.
                if (op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat") std::ofstream(reached) << "x";
                return false;
            });
        });
        const std::string when = "killed before change " + std::to_string(n);
        CheckAfterKill(when, finished);
        // A save that had begun to change the image is finished by the open.
        if (fs::exists(reached)) EXPECT_EQ(ReadFile(path), discs.after) << when;
        if (finished) break;
        ++kills;
    }
    EXPECT_GE(kills, 6);
    EXPECT_GE(outcomes[0], 1) << "some kills came before the journal was whole";
    EXPECT_GE(finishedByOpen, 1) << "some kills came after it, and the open finished those saves";
}

TEST_F(SaveInPlace, AKillAtRandomMomentsLeavesTheOldOrTheNewDisc) {
    // How long a whole save takes here sets the range of the random moments.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(SaveInChild([] {}));
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::mt19937 rng(24);
    for (int round = 0; round < 25; ++round) {
        WriteFile(path, discs.before);
        const long at = 1 + static_cast<long>(rng() % static_cast<unsigned>(std::max<long>(took.count(), 50)));
        const bool finished = SaveInChild([at] {
            // SIGALRM ends the process where it stands.
            itimerval timer{};
            timer.it_value.tv_sec = at / 1000000;
            timer.it_value.tv_usec = at % 1000000;
            ::setitimer(ITIMER_REAL, &timer, nullptr);
        });
        CheckAfterKill("killed after " + std::to_string(at) + " us", finished);
    }
}

TEST_F(SaveInPlace, AnIncompleteOrDamagedJournalIsThrownAway) {
    const auto journalPath = folder / ".disc.dat.sectrove-journal";
    // A journal cut short, a journal with one byte changed, and one for
    // another file all leave the image as it is.
    ASSERT_TRUE(SaveInChild([] {
        posix_io::SetFaultHook([](posix_io::Op op, int fd) {
            // Stop just before the writes in place: the journal is whole.
            static bool inPlace = false;
            if (op == posix_io::Op::kWrite && fd >= 0 && !inPlace) {
                if (NameOf(fd) == "disc.dat") {
                    inPlace = true;
                    ::kill(::getpid(), SIGKILL);
                }
            }
            return false;
        });
    }) == false);
    ASSERT_EQ(ReadFile(path), discs.before);
    const Bytes whole = ReadFile(journalPath);
    ASSERT_GT(whole.size(), 100u);
    struct Case {
        const char* what;
        Bytes journal;
    };
    Bytes flipped = whole;
    flipped[flipped.size() / 2] ^= 1;
    // A damaged journal is set aside, said, and kept; one whose writing never
    // began (empty) is no journal.
    const Case cases[] = {
        {"cut short", Bytes(whole.begin(), whole.end() - 10)},
        {"one byte changed", flipped},
        {"empty", {}},
    };
    const auto aside = folder / ".disc.dat.sectrove-journal.aside";
    for (const auto& c : cases) {
        WriteFile(journalPath, c.journal);
        host.messages.clear();
        ASSERT_TRUE(Module2::LoadDisc_DAT(path)) << c.what;
        const bool damaged = !c.journal.empty();
        EXPECT_EQ(host.messages, damaged ? std::vector<std::string>{"Unfinished Save Does Not Match : " + path.string() +
                                                                    "\nSet Aside As : " + aside.string()}
                                         : std::vector<std::string>{})
            << c.what;
        disc().CloseFile();
        EXPECT_EQ(ReadFile(path), discs.before) << c.what;
        EXPECT_FALSE(fs::exists(journalPath)) << c.what;
        EXPECT_EQ(fs::exists(aside), damaged) << c.what;
        if (damaged) { EXPECT_EQ(ReadFile(aside), c.journal) << c.what << ": kept as it was"; }
        std::error_code ec;
        fs::remove(aside, ec);
    }
    // The whole journal of another file (a copy under this name) is no journal
    // of a file that holds another disc.
    const auto other = folder / "other.dat";
    const Bytes otherDisc = Pattern(discs.before.size(), 77);
    WriteFile(other, otherDisc);
    WriteFile(folder / ".other.dat.sectrove-journal", whole);
    ASSERT_TRUE(Module2::LoadDisc_DAT(other));
    disc().CloseFile();
    EXPECT_EQ(ReadFile(other), otherDisc);
    // The whole journal of this file finishes its save.
    WriteFile(journalPath, whole);
    host.messages.clear();
    ASSERT_TRUE(Module2::LoadDisc_DAT(path));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Unfinished Save Completed : " + path.string()});
    disc().CloseFile();
    EXPECT_EQ(ReadFile(path), discs.after);
}

// --- memory ------------------------------------------------------------------------

TEST(HeldChanges, A64MBImageWithOneFileChangedHoldsKilobytes) {
    FakeHost host;
    TempDir dir;
    constexpr std::uint32_t kSectors = 2048 * 4 * 33;  // 64 MB
    ImageBuilder img(kSectors);
    const auto start = img.AddFile("$", {.name = "FILE", .bytes = Pattern(3000, 6)});
    const auto path = dir / "big.dat";
    {
        // Sparse: the catalogue and the file, then nothing but the length.
        WriteFile(path, Bytes(img.Bytes().begin(), img.Bytes().begin() + 64 * 1024));
        fs::resize_file(path, kSectors * 256ull);
    }
    ASSERT_TRUE(Module2::LoadDisc_DAT(path));
    MyDiscImg& disc = *Module1::DiscImg;
    // Every byte of the disc read once: reading holds nothing.
    Bytes chunk(1 << 20);
    for (std::int64_t at = 0; at < kSectors * 256ll; at += static_cast<std::int64_t>(chunk.size())) disc.ReadBytes(at, chunk);
    for (std::int64_t at = 0; at < 64 * 1024; ++at) (void)disc.Data(at);
    EXPECT_EQ(disc.HeldBytes(), 0);
    // One file's bytes and its entry changed.
    disc.WriteBytes(start * 256ll, Pattern(3000, 7));
    disc.SetData(img.EntryOffset("$", "FILE") + 10, 0x19);
    EXPECT_GT(disc.HeldBytes(), 0);
    EXPECT_LE(disc.HeldBytes(), 8 * 1024) << "a few blocks, not the disc";
}

// --- one writer at a time -----------------------------------------------------------

TEST(ImageLock, ASecondOpenerIsToldTheImageIsInUse) {
    FakeHost host;
    TempDir dir;
    const auto path = dir / "disc.dat";
    WriteFile(path, ImageBuilder(640).Bytes());
    ASSERT_TRUE(Module2::LoadDisc_DAT(path));
    // Another image object of this process.
    MyDiscImg second;
    second.OpenFile(path, MyDiscImg::kDAT, 1, 4, 33);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(second.InUse());
    // Another process, through the loader: refused with a message, and its
    // current disc stays what it was.
    ASSERT_NO_FATAL_FAILURE(testsupport::ExpectInOtherProcess([&] {
        host.messages.clear();
        const bool loaded = Module2::LoadDisc_DAT(path);
        const bool told = host.messages == std::vector<std::string>{"Disc Image In Use : " + path.string()};
        return !loaded && told;
    }));
    // Closed, the image opens for another again.
    Module1::DiscImg->CloseFile();
    second.OpenFile(path, MyDiscImg::kDAT, 1, 4, 33);
    EXPECT_TRUE(second.IsOpen());
    second.CloseFile();
}

TEST(ImageLock, OpeningTheOpenImageAgainGivesItUpFirst) {
    FakeHost host;
    TempDir dir;
    const auto path = dir / "disc.dat";
    const Bytes image = ImageBuilder(640).Bytes();
    WriteFile(path, image);
    ASSERT_TRUE(Module2::LoadDisc_DAT(path));
    Module1::DiscImg->SetData(2 * 256 + 0x4D9, 'Z');  // the title, unsaved
    ASSERT_TRUE(Module2::LoadDisc_DAT(path));
    EXPECT_TRUE(Module1::DiscImg->IsOpen());
    EXPECT_EQ(Module1::DiscImg->Data(2 * 256 + 0x4D9), image[2 * 256 + 0x4D9]) << "the unsaved change was let go";
    EXPECT_TRUE(host.messages.empty());
}

// --- relative paths ----------------------------------------------------------------

TEST(RelativePaths, AreRefusedAndTheDiscStays) {
    FakeHost host;
    TempDir dir;
    // A file of that name in the working folder is not read either.
    const auto cwd = fs::current_path();
    fs::current_path(dir.path());
    WriteFile(dir / "rel.adl", ImageBuilder(2560).Bytes());
    WriteFile(dir / "rel.dat", ImageBuilder(640).Bytes());
    Module1::DiscImg->SetData(5000, 0x5A);  // the current disc, changed
    Module1::gsRoot = "Current.adl";
    struct Case {
        const char* what;
        bool loaded;
    };
    const Case cases[] = {
        {"adl", Module2::LoadDisc_ADL("rel.adl", 80, 2, 16)},
        {"adf", Module2::LoadDisc_ADF("rel.adl", 80, 1, 16)},
        {"dat", Module2::LoadDisc_DAT("rel.dat")},
    };
    fs::current_path(cwd);
    for (const auto& c : cases) EXPECT_FALSE(c.loaded) << c.what;
    EXPECT_EQ(host.messages, std::vector<std::string>{"Cannot Open Disc Image : rel.dat"});
    EXPECT_EQ(Module1::DiscImg->disctype(), MyDiscImg::kADF);
    EXPECT_EQ(Module1::DiscImg->Data(5000), 0x5A) << "the current disc is kept";
    EXPECT_EQ(Module1::gsRoot, "Current.adl");
}

// --- leftovers -----------------------------------------------------------------------

// In a child process, a writer of 300,000 bytes over `path`, killed at the
// first change that `killAt` picks, asked as the fault hook is (a rename has
// no descriptor: -1).
void KilledWriter(const fs::path& path, bool (*killAt)(posix_io::Op, int)) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        posix_io::SetFaultHook([killAt](posix_io::Op op, int fd) {
            if (killAt(op, fd)) ::kill(::getpid(), SIGKILL);
            return false;
        });
        atomic_file::AtomicFileWriter w(path);
        w.Open();
        w.Write(Bytes(300000, 1));
        w.Commit();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not killed";
}

TEST(Leftovers, WhatAKilledSaveLeftGoesAtTheNextOpenOrSave) {
    FakeHost host;
    TempDir dir;
    auto newFiles = [&] {
        const auto names = Entries(dir.path());
        return std::count_if(names.begin(), names.end(), [](const std::string& e) { return atomic_file::IsTempName(e); });
    };
    for (const char* name : {"disc.dat", "disc.adl"}) {
        const auto path = dir / name;
        const bool floppy = std::string(name).ends_with(".adl");
        WriteFile(path, ImageBuilder(floppy ? 2560 : 640).Bytes());
        // A save killed just before its rename leaves its new file, named.
        ASSERT_NO_FATAL_FAILURE(KilledWriter(path, [](posix_io::Op op, int fd) { return op == posix_io::Op::kWrite && fd == -1; }));
        ASSERT_EQ(newFiles(), 1) << testing::PrintToString(Entries(dir.path()));
        // One under the name earlier versions gave such files, and a journal
        // that was never finished.
        const std::string hidden = "." + std::string(name) + ".sectrove-";
        WriteFile(dir / (hidden + "Ab12Cd"), Bytes(100, 2));
        WriteFile(dir / (hidden + "journal.part"), Bytes(100, 2));
        // A save still at work (its file locked) keeps its file.
        const auto runningPath = dir / (std::string(atomic_file::kTempPrefix) + "RUNNIN");
        WriteFile(runningPath, Bytes(10, 3));
        const int running = ::open(runningPath.c_str(), O_RDONLY);
        ASSERT_EQ(::flock(running, LOCK_EX | LOCK_NB), 0);
        ASSERT_EQ(newFiles(), 2);

        if (floppy) {
            ASSERT_TRUE(Module2::LoadDisc_ADL(path, 80, 2, 16));
        } else {
            ASSERT_TRUE(Module2::LoadDisc_DAT(path));
        }
        const auto after = Entries(dir.path());
        EXPECT_EQ(newFiles(), 1) << name << " " << testing::PrintToString(after);
        EXPECT_FALSE(fs::exists(dir / (hidden + "Ab12Cd"))) << name;
        // The unfinished journal only ever belongs to an image used in place.
        EXPECT_EQ(fs::exists(dir / (hidden + "journal.part")), floppy) << name << " " << testing::PrintToString(after);
        EXPECT_TRUE(fs::exists(runningPath)) << name;
        ::close(running);
        std::error_code ec;
        fs::remove(runningPath, ec);
        fs::remove(dir / (hidden + "journal.part"), ec);
        Module1::DiscImg->CloseFile();
    }
    EXPECT_TRUE(host.messages.empty());
}

// A writer killed while it writes leaves nothing behind at all where the file
// system makes files without a name.
TEST(Leftovers, AWriterKilledWhileWritingLeavesNoFile) {
    TempDir dir;
    const auto path = dir / "disc.adl";
    WriteFile(path, Bytes(1000, 4));
    ASSERT_NO_FATAL_FAILURE(KilledWriter(path, [](posix_io::Op op, int fd) { return op == posix_io::Op::kWrite && fd >= 0; }));
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"disc.adl"});
    EXPECT_EQ(ReadFile(path), Bytes(1000, 4));
}

}  // namespace
