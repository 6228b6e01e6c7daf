// A card partition used in place changes only when it is saved, and its save
// is atomic: killed at every change it makes to a file or the card, the
// partition holds the old disc or the new one, and the next open finishes a
// save whose journal (in the user's state folder) was whole, saying so. A card
// that another opener holds is refused.
#include <gmock/gmock.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cf/card_files.h"
#include "cf/card_partition.h"
#include "cf/card_saves.h"
#include "disc/catalogue_readers.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "support/catalogue_checker.h"
#include "support/fake_host.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"

namespace {

using namespace cardtest;
using ::testing::IsEmpty;

class CardSave : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ImageBuilder img(4096);
        img.AddDirectory("$", "GAMES");
        img.AddFile("$.GAMES", {.name = "ELITE", .bytes = Pattern(20000, 1)});
        img.AddFile("$", {.name = "BIG", .bytes = Pattern(100000, 2)});
        before = img.Bytes();
        img.AddDirectory("$.GAMES", "NEW");
        img.AddFile("$.GAMES.NEW", {.name = "DATA", .bytes = Pattern(50000, 3)});
        img.SetTitle("$", "CardEdit");
        after = img.Bytes();
        // Partition 1 of a card 1 GiB and 4 MB long; the other partition's
        // bytes and the high bytes of the words are not the disc's.
        card.emplace(dir / "card.img", kGiB + 4 * kMiB);
        card->Fill(0, 4096, 0x3C);
        card->WriteDisc(1, 0, before, 0xA7);
        spec = card->Spec(1);
        wholeBefore = card->Read(kGiB, 4 * kMiB);
    }
    Bytes Disc() const { return card->ReadDisc(1, 0, before.size()); }
    // Writes the bytes of `after` that differ from `before`.
    void Edit() { cardtest::Edit(before, after); }

    FakeHost host;
    TempDir dir;
    std::optional<CardFile> card;
    std::string spec;
    Bytes before, after, wholeBefore;
};

TEST_F(CardSave, EditsReachTheCardOnlyWhenSaved) {
    ASSERT_TRUE(Module2::LoadDisc_CF(spec));
    Edit();
    EXPECT_EQ(card->Read(kGiB, 4 * kMiB), wholeBefore) << "nothing reaches the card before Save";
    EXPECT_EQ(Module2::GetTitle(2).substr(0, 8), "CardEdit");
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(card->Read(kGiB, 4 * kMiB), wholeBefore) << "closed unsaved: the card is as it was";

    ASSERT_TRUE(Module2::LoadDisc_CF(spec));
    Edit();
    ASSERT_TRUE(Module1::DiscImg->WriteBack());
    EXPECT_EQ(Disc(), after);
    const Bytes words = card->Read(kGiB, 2 * after.size());
    for (std::size_t i = 1; i < words.size(); i += 2) ASSERT_EQ(words[i], 0xA7) << "high bytes kept, at " << i;
    EXPECT_EQ(card->Read(0, 4096), Bytes(4096, 0x3C)) << "partition 0 untouched";
    // The journal file is kept for the card's next save, and goes with it.
    Module1::DiscImg->CloseFile();
    EXPECT_TRUE(fs::is_empty(host.stateHome.path() / "Sectrove" / "journals")) << "the journal is gone";
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(CardSave, AKillAtEveryChangeOfTheSaveLeavesTheOldOrTheNewDisc) {
    int kills = 0, finishedByOpen = 0;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 500) << "the save never ended";
        card->WriteDisc(1, 0, before, 0xA7);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!Module2::LoadDisc_CF(spec)) ::_exit(2);
            Edit();
            int changes = 0;
            posix_io::SetFaultHook([&changes, n](posix_io::Op op, int) {
                if (op == posix_io::Op::kWrite && ++changes == n) ::kill(::getpid(), SIGKILL);
                return false;
            });
            ::_exit(cf::SyncCard() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const std::string when = "killed before change " + std::to_string(n);
        const Bytes left = Disc();
        host.messages.clear();
        ASSERT_TRUE(Module2::LoadDisc_CF(spec)) << when;
        const bool told = host.messages == std::vector<std::string>{"Unfinished Save Completed : " + spec};
        EXPECT_TRUE(host.messages.empty() || told) << when << testing::PrintToString(host.messages);
        Module1::DiscImg->CloseFile();
        const Bytes opened = Disc();
        EXPECT_THAT(testsupport::CheckCatalogue(opened), IsEmpty()) << when;
        EXPECT_TRUE(opened == before || opened == after) << when;
        if (told) {
            EXPECT_EQ(opened, after) << when;
            ++finishedByOpen;
        } else {
            EXPECT_TRUE(left == before || left == after) << when << ": neither disc, and the open finished nothing";
        }
        EXPECT_EQ(card->Read(0, 4096), Bytes(4096, 0x3C)) << when;
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(opened, after);
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status));
        ++kills;
    }
    EXPECT_GE(kills, 5);
    EXPECT_GE(finishedByOpen, 1);
}

TEST_F(CardSave, AnotherCardInTheReaderIsNeverGivenTheFirstCardsSave) {
    // A save killed once its journal is whole, just before the card is written.
    ASSERT_NO_FATAL_FAILURE(KilledSave(*card, 1, before, after));
    // Another card goes into the reader: the same device, another disc.
    testsupport::ImageBuilder img(4096);
    img.AddFile("$", {.name = "SECOND", .bytes = Pattern(150000, 9)});
    img.SetTitle("$", "Second");
    const Bytes second = img.Bytes();
    card->WriteDisc(1, 0, second, 0xA7);
    const Bytes wholeSecond = card->Read(kGiB, 4 * kMiB);
    host.messages.clear();
    ASSERT_TRUE(Module2::LoadDisc_CF(spec));
    ASSERT_EQ(host.messages.size(), 1u);
    const std::string said = "Unfinished Save Does Not Match : " + spec + "\nSet Aside As : ";
    EXPECT_EQ(host.messages[0].substr(0, said.size()), said);
    EXPECT_TRUE(host.messages[0].ends_with(".aside")) << host.messages[0];
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(card->Read(kGiB, 4 * kMiB), wholeSecond) << "the second card is left byte for byte as it was";
    EXPECT_EQ(card->Read(0, 4096), Bytes(4096, 0x3C));
    // The journal is kept aside, and not met again.
    const auto journals = host.stateHome.path() / "Sectrove" / "journals";
    int aside = 0;
    for (const auto& e : fs::directory_iterator(journals)) aside += e.path().string().ends_with(".aside");
    EXPECT_EQ(aside, 1);
    host.messages.clear();
    ASSERT_TRUE(Module2::LoadDisc_CF(spec));
    EXPECT_TRUE(host.messages.empty());
    Module1::DiscImg->CloseFile();
}

TEST_F(CardSave, ACardAnotherOpenerHoldsIsRefused) {
    MyDiscImg other;
    other.OpenFile(card->path(), MyDiscImg::kCF, 0, 0, 0);
    ASSERT_TRUE(other.IsOpen());
    const Outcome opened = Module2::LoadDisc_CF(spec);
    EXPECT_FALSE(opened);
    EXPECT_EQ(opened.message(), "Disc Image In Use : " + spec);
    other.CloseFile();
    EXPECT_TRUE(Module2::LoadDisc_CF(spec));
}

}  // namespace
