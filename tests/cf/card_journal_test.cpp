// A card's journal: every block of a partition larger than ADFS numbers can
// be saved, the last included; a killed save is found when the card comes
// back as another device, but never on another card while it is there; a
// card whose size cannot be read keeps its journal, and one whose map or root
// cannot be read does not open.
#include <gmock/gmock.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "cf/card_files.h"
#include "cf/card_partition.h"
#include "cf/card_restore.h"
#include "cf/card_saves.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "support/fake_host.h"
#include "support/faults.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"

namespace {

using namespace cardtest;
using ::testing::IsEmpty;
using Messages = std::vector<std::string>;

TEST(CardJournal, TheLastBlocksOfAPartitionLargerThanADFSNumbersAreSaved) {
    FakeHost host;
    TempDir dir;
    // Partition 0 of a card 1 GiB and 4 MB long: more device sectors than the
    // &1FFFFF an ADFS disc numbers.
    CardFile card(dir / "card.img", kGiB + 4 * kMiB);
    MyDiscImg disc;
    disc.OpenFile(card.path(), MyDiscImg::kCF, 0, 0, 0);
    ASSERT_TRUE(disc.IsOpen());
    ASSERT_EQ(disc.DiscSize(), 0x1FFFFF);
    for (const std::int64_t sector : {0x1FFFFC, 0x1FFFFD, 0x1FFFFE}) {
        const Bytes bytes = Pattern(256, static_cast<unsigned>(sector));
        disc.WriteBytes(sector * 256, bytes);
        ASSERT_TRUE(disc.WriteBack()) << std::hex << sector;
        EXPECT_EQ(card.ReadDisc(0, sector * 256, 256), bytes) << std::hex << sector;
    }
    disc.CloseFile();
}

// Every read the open makes of the card, from the nth on, refused as a failing
// reader refuses it: the open either fails and says so, or shows the map and
// the root as the card holds them; never zeros read as a map that loses every
// free sector.
TEST(CardOpen, WhoseReadOfItsMapOrRootFailsShowsNoDiscOfZeros) {
    FakeHost host;
    TempDir dir;
    testsupport::ImageBuilder img(4096);
    img.AddFile("$", {.name = "BIG", .bytes = Pattern(100000, 2)});
    const Bytes disc = img.Bytes();
    auto at24 = [&](std::size_t at) { return disc[at] | disc[at + 1] << 8 | disc[at + 2] << 16; };
    ASSERT_GT(disc[510], 0) << "a disc with free space";
    CardFile card(dir / "card.img", kGiB + 4 * kMiB);
    card.WriteDisc(1, 0, disc, 0x5A);
    for (int passes = 0;; ++passes) {
        SCOPED_TRACE("reads let through: " + std::to_string(passes));
        host.messages.clear();
        Outcome outcome = Outcome::Ok();
        int failed = 0;
        {
            testsupport::FailTransfers fail(card.path(), posix_io::Op::kRead, passes);
            outcome = Module2::LoadDisc_CF(card.Spec(1));
            failed = fail.failed;
        }
        const bool opened = outcome.ok();
        if (opened) {
            ASSERT_EQ(Module1::FreeSpaceNum, disc[510] / 3);
            for (int i = 0; i < disc[510] / 3; ++i) {
                EXPECT_EQ(Module1::FreeSpaceMap[static_cast<std::size_t>(i)], at24(3 * i));
                EXPECT_EQ(Module1::FreeSpaceLen[static_cast<std::size_t>(i)], at24(256 + 3 * i));
            }
            Bytes head(7 * 256);
            for (std::size_t i = 0; i < head.size(); ++i) head[i] = Module1::DiscImg->Data(static_cast<std::int64_t>(i));
            EXPECT_TRUE(std::equal(head.begin(), head.end(), disc.begin())) << "the map and the root as the card holds them";
        } else {
            EXPECT_GT(failed, 0);
            EXPECT_EQ(outcome.message(), "Cannot Read CF Card : " + card.Spec(1));
        }
        Module1::DiscImg->CloseFile();
        if (failed == 0) {
            EXPECT_TRUE(opened);
            break;
        }
    }
    EXPECT_EQ(card.ReadDisc(1, 0, disc.size()), disc);
}

class CardComesBack : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ImageBuilder img(4096);
        img.AddFile("$", {.name = "BIG", .bytes = Pattern(100000, 2)});
        before = img.Bytes();
        img.AddFile("$", {.name = "DATA", .bytes = Pattern(50000, 3)});
        img.SetTitle("$", "CardEdit");
        after = img.Bytes();
        card.emplace(dir / "card.img", kGiB + 4 * kMiB);
        card->WriteDisc(1, 0, before, 0xA7);
    }
    void KilledSave() { ASSERT_NO_FATAL_FAILURE(cardtest::KilledSave(*card, 1, before, after)); }
    // Opens the card again, as the next start does: the open finishes the
    // killed save, says so, and leaves the card holding the saved disc.
    void NextOpenFinishesTheSave() {
        host.messages.clear();
        ASSERT_TRUE(Module2::LoadDisc_CF(card->Spec(1)));
        EXPECT_EQ(host.messages, Messages{"Unfinished Save Completed : " + card->Spec(1)});
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(card->ReadDisc(1, 0, after.size()), after);
    }
    std::vector<std::string> Journals() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(host.stateHome.path() / "Sectrove" / "journals"))
            names.push_back(e.path().filename().string());
        return names;
    }

    FakeHost host;
    TempDir dir;
    std::optional<CardFile> card;
    Bytes before, after;
};

TEST_F(CardComesBack, AsAnotherDeviceAndItsSaveIsFinished) {
    KilledSave();
    // The reader comes back under another name.
    const auto moved = dir / "card2.img";
    fs::rename(card->path(), moved);
    const std::string spec = moved.string() + ",1";
    host.messages.clear();
    ASSERT_TRUE(Module2::LoadDisc_CF(spec));
    EXPECT_EQ(host.messages, Messages{"Unfinished Save Completed : " + spec});
    Module1::DiscImg->CloseFile();
    fs::rename(moved, card->path());
    EXPECT_EQ(card->ReadDisc(1, 0, after.size()), after);
    EXPECT_THAT(Journals(), IsEmpty());
}

TEST_F(CardComesBack, ButNotOnAnotherCardWithTheSameDiscWhileItIsThere) {
    KilledSave();
    // A copy of the card, made before the save, in a second reader.
    CardFile clone(dir / "clone.img", kGiB + 4 * kMiB);
    clone.WriteDisc(1, 0, before, 0xA7);
    // Names in the journals' folder that name no device are passed over.
    for (const char* name : {"device-%ZZ,1.journal", "device-%2,1.journal", "device-,1.journal"}) {
        std::ofstream(host.stateHome.path() / "Sectrove" / "journals" / name) << "not a journal";
    }
    host.messages.clear();
    ASSERT_TRUE(Module2::LoadDisc_CF(clone.Spec(1)));
    EXPECT_THAT(host.messages, IsEmpty()) << "the other card's save is not this card's";
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(clone.ReadDisc(1, 0, before.size()), before);
    // The card whose save was killed still finishes it.
    ASSERT_NO_FATAL_FAILURE(NextOpenFinishesTheSave());
}

TEST_F(CardComesBack, WithASizeThatCannotBeReadAndKeepsItsJournal) {
    KilledSave();
    const auto journals = Journals();
    ASSERT_EQ(journals.size(), 1u);
    {
        // Every read of the card fails: its size reads as nothing.
        testsupport::FailTransfers fail(card->path(), posix_io::Op::kRead, 0);
        host.messages.clear();
        EXPECT_FALSE(Module2::LoadDisc_CF(card->Spec(1)));
        Module1::DiscImg->CloseFile();
    }
    EXPECT_EQ(Journals(), journals) << "kept where it is, not set aside";
    EXPECT_EQ(card->ReadDisc(1, 0, before.size()), before);
    ASSERT_NO_FATAL_FAILURE(NextOpenFinishesTheSave());
}

// A card with a bad sector refuses one read of the open and answers the
// next. Whichever read that is, the save a crash left is neither set aside
// nor applied within a size the refusal made up: it stays for the next open,
// which finishes it.
TEST_F(CardComesBack, WhicheverReadOfItsOpenIsRefusedItsSaveIsKeptForTheNextOpen) {
    // The reads of an open that finds no refusal: the size search, the
    // save's pieces and the map and root.
    KilledSave();
    const auto journals = Journals();
    ASSERT_EQ(journals.size(), 1u);
    int reads = 0;
    {
        testsupport::FailTransfers count(card->path(), posix_io::Op::kRead, testsupport::OnlyThe(0));
        ASSERT_TRUE(Module2::LoadDisc_CF(card->Spec(1)));
        reads = count.seen;
    }
    Module1::DiscImg->CloseFile();
    ASSERT_GT(reads, 20);
    for (int k = 1; k <= reads; ++k) {
        SCOPED_TRACE("read refused: " + std::to_string(k));
        card->WriteDisc(1, 0, before, 0xA7);
        KilledSave();
        host.messages.clear();
        Outcome opened = Outcome::Ok();
        {
            testsupport::FailTransfers refuse(card->path(), posix_io::Op::kRead, testsupport::OnlyThe(k));
            opened = Module2::LoadDisc_CF(card->Spec(1));
            ASSERT_EQ(refuse.failed, 1);
        }
        Module1::DiscImg->CloseFile();
        if (Journals() != journals) {
            // Only an open that finished the save may have let go of it, and
            // it says so before it says the disc cannot be read.
            EXPECT_EQ(opened.message(), "Cannot Read CF Card : " + card->Spec(1));
            EXPECT_THAT(Journals(), IsEmpty());
            EXPECT_EQ(host.messages, Messages{"Unfinished Save Completed : " + card->Spec(1)});
            EXPECT_EQ(card->ReadDisc(1, 0, after.size()), after);
            continue;
        }
        // Refused while the card was measured or read, the open fails and
        // says why; refused while the save was checked, the disc is the card
        // as it is and the user is told the save waits.
        if (opened) EXPECT_EQ(host.messages, Messages{"Unfinished Save Not Completed : " + card->Spec(1)});
        else EXPECT_EQ(opened.message(), "Cannot Read CF Card : " + card->Spec(1));
        EXPECT_EQ(card->ReadDisc(1, 0, before.size()), before);
        ASSERT_NO_FATAL_FAILURE(NextOpenFinishesTheSave());
        EXPECT_THAT(Journals(), IsEmpty());
    }
}

// A card whose open could not finish a killed save (the card refused that
// write, and takes writes again after) holds the save as part of its disc. A
// restore onto it, whatever it says, leaves the card holding the backup, or
// the disc it held (with the save finished or not): never the backup's bytes
// in the blocks the held save changed and the old disc's around them.
TEST_F(CardComesBack, ARestoreWhileItHoldsItsSaveNeverLeavesItHalfTheBackup) {
    KilledSave();
    testsupport::ImageBuilder img(4096);
    img.AddFile("$", {.name = "OTHER", .bytes = Pattern(300000, 9)});
    img.SetTitle("$", "Backup");
    const Bytes backup = img.Bytes();
    ASSERT_EQ(backup.size(), before.size());
    const fs::path file = dir / "backup.dat";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(backup.data()), static_cast<std::streamsize>(backup.size()));
    }
    {
        testsupport::FailTransfers refuse(card->path(), posix_io::Op::kWrite, testsupport::OnlyThe(1));
        host.messages.clear();
        ASSERT_TRUE(Module2::LoadDisc_CF(card->Spec(1)));
        ASSERT_EQ(refuse.failed, 1);
    }
    ASSERT_EQ(host.messages, Messages{"Unfinished Save Not Completed : " + card->Spec(1)});
    ASSERT_TRUE(Module1::DiscImg->SavePending());
    const Outcome restored = cf::RestoreCF(file);
    Module1::DiscImg->CloseFile();
    const Bytes now = card->ReadDisc(1, 0, backup.size());
    // The 256-byte sectors of each disc the card holds.
    std::size_t ofBackup = 0, ofOld = 0;
    for (std::size_t s = 0; s < backup.size() / 256; ++s) {
        const auto at = static_cast<std::ptrdiff_t>(s * 256);
        auto same = [&](const Bytes& disc) { return std::equal(now.begin() + at, now.begin() + at + 256, disc.begin() + at); };
        const bool b = same(backup), o = same(before) || same(after);
        if (b && !o) ++ofBackup;
        if (o && !b) ++ofOld;
    }
    EXPECT_TRUE(ofBackup == 0 || ofOld == 0)
        << "the card holds " << ofBackup << " sectors of the backup and " << ofOld << " of its old disc; the restore said "
        << (restored ? std::string("nothing") : restored.message());
    EXPECT_TRUE(now == backup || now == before || now == after);
}

}  // namespace

// A card's journal lies in the state folder, where nothing in the card's name
// leads the user. One that can be neither removed nor marked done once its
// save is finished (an immutable file) holds the card: nothing is saved to
// it until the journal is let go, so the user must be told where it is.
TEST_F(CardComesBack, WhoseJournalCannotBeLetGoIsNamedWhereItHoldsTheCard) {
    if (::geteuid() != 0) {
        if (std::getenv("CI")) FAIL() << "needs root to set the immutable flag (CI runs as root)";
        GTEST_SKIP() << "needs root to set the immutable flag";
    }
    KilledSave();
    const auto journals = Journals();
    ASSERT_EQ(journals.size(), 1u);
    const fs::path journal = host.stateHome.path() / "Sectrove" / "journals" / journals[0];
    ASSERT_EQ(std::system(("chattr +i '" + journal.string() + "' 2>/dev/null").c_str()), 0)
        << "chattr could not set the immutable flag here";
    host.messages.clear();
    const bool opened = static_cast<bool>(Module2::LoadDisc_CF(card->Spec(1)));
    Messages said = host.messages;
    if (opened) {
        Module1::DiscImg->SetData(5 * 256, 0x42);
        host.messages.clear();
        EXPECT_FALSE(cf::SyncCard()) << "a save went onto a card whose journal stays";
        said.insert(said.end(), host.messages.begin(), host.messages.end());
        // A restore onto the held card is refused as well, and says why.
        const fs::path backup = dir / "backup.dat";
        {
            std::ofstream out(backup, std::ios::binary);
            out.write(reinterpret_cast<const char*>(before.data()), static_cast<std::streamsize>(before.size()));
        }
        host.messages.clear();
        const Outcome restored = cf::RestoreCF(backup);
        EXPECT_FALSE(restored) << "a restore went onto a card whose journal stays";
        said.insert(said.end(), host.messages.begin(), host.messages.end());
        if (!restored) {
            EXPECT_NE(restored.message().find(journal.string()), std::string::npos)
                << "the restore refused says only " << restored.message();
        }
        Module1::DiscImg->CloseFile();
    }
    std::system(("chattr -i '" + journal.string() + "' 2>/dev/null").c_str());
    bool held = false, named = false;
    for (const auto& m : said) {
        if (m.find("Not Completed") != std::string::npos) held = true;
        if (m.find(journal.string()) != std::string::npos) named = true;
    }
    EXPECT_TRUE(!held || named) << "the card is held by a journal the user is not told of: " << ::testing::PrintToString(said);
}
