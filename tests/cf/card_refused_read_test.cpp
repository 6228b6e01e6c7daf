// A card that refuses a read: its open, its scan, a restore and a backup
// never take the zeros that stood in for the bytes as what the card holds.
#include <gtest/gtest.h>

#include <functional>

#include "cf/card_files.h"
#include "cf/card_partition.h"
#include "cf/card_restore.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "support/faults.h"
#include "support/fake_host.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"

namespace {

using namespace cardtest;

using testsupport::FailTransfers;
using testsupport::OnlyThe;
constexpr auto kRead = posix_io::Op::kRead;

class CardRefusedRead : public ::testing::Test {
protected:
    FakeHost host;
    TempDir dir;
};

// Whichever read of the open the card refuses (one of the size search's, one
// of the map's), the open fails and says so: the card never opens smaller
// than it is, nor with a catalogue of zeros. Once the card reads again it
// opens whole.
TEST_F(CardRefusedRead, AnyReadOfTheOpenRefusedFailsItWithAMessageAndNeverShrinksTheCard) {
    struct Case {
        const char* name;
        std::int64_t bytes;
        int partition;
        std::int64_t sectors;  // the partition's true size, from the file's length
    };
    const Case cases[] = {
        {"small", 4 * kMiB, 0, 4 * kMiB / 512},
        {"two", kGiB + 4 * kMiB, 1, 4 * kMiB / 512},
    };
    const Bytes disc = testsupport::ImageBuilder(4096).Bytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardFile card(dir / c.name, c.bytes);
        card.WriteDisc(c.partition, 0, disc, 0x3C);
        int reads = 0;
        {
            FailTransfers count(card.path(), kRead, OnlyThe(0));
            ASSERT_TRUE(Module2::LoadDisc_CF(card.Spec(c.partition)));
            reads = count.seen;
        }
        ASSERT_EQ(Module1::DiscImg->DiscSize(), c.sectors);
        Module1::DiscImg->CloseFile();
        ASSERT_GT(reads, 20) << "the size search reads the card";
        for (int k = 1; k <= reads; ++k) {
            SCOPED_TRACE("read refused: " + std::to_string(k));
            Outcome opened = Outcome::Ok();
            {
                FailTransfers refuse(card.path(), kRead, OnlyThe(k));
                opened = Module2::LoadDisc_CF(card.Spec(c.partition));
                ASSERT_EQ(refuse.failed, 1);
            }
            EXPECT_FALSE(opened);
            EXPECT_EQ(opened.message(), "Cannot Read CF Card : " + card.Spec(c.partition));
            EXPECT_FALSE(Module1::DiscImg->IsOpen());
        }
        ASSERT_TRUE(Module2::LoadDisc_CF(card.Spec(c.partition)));
        EXPECT_EQ(Module1::DiscImg->DiscSize(), c.sectors);
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(card.ReadDisc(c.partition, 0, disc.size()), disc);
    }
}

// A partition the card refused a read of is listed as one that may hold
// ADFS, never as a foreign one (which the format dialog offers to format
// over), and never left out without a word.
TEST_F(CardRefusedRead, TheScanListsAPartitionWhoseReadWasRefusedAsADFS) {
    CardFile card(dir / "card", 4 * kMiB);
    card.MarkADFS(0);
    const std::string p0 = card.path().string() + ": - Partition 0";
    Candidates cards({card.path()});
    int reads = 0;
    {
        FailTransfers count(card.path(), kRead, OnlyThe(0));
        ASSERT_EQ(cf::ScanCards(true).size(), 1u);
        reads = count.seen;
    }
    for (int k = 1; k <= reads; ++k) {
        SCOPED_TRACE("read refused: " + std::to_string(k));
        std::vector<cf::CardRow> rows;
        {
            FailTransfers refuse(card.path(), kRead, OnlyThe(k));
            rows = cf::ScanCards(true);
        }
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].text, p0);
        for (const auto& row : rows) EXPECT_TRUE(row.adfs) << row.text;
    }
}

// A restore writes each ADFS byte into the low byte of a card word and keeps
// the high byte the card held, which it reads first. Where the card refuses
// that read, the words are not written (zeros would replace the high bytes),
// the restore goes on with the rest and reports that it failed.
TEST_F(CardRefusedRead, ARestoreWritesNothingWhereTheCardRefusedItsWordsAndReportsIt) {
    struct Case {
        const char* name;
        testsupport::WhichTransfers refuse;  // which reads of the card, counted from 1
        std::vector<bool> written;        // each 256-sector step of the restore
    };
    const Case cases[] = {
        {"every read", [](int) { return true; }, {false, false, false}},
        {"the second", OnlyThe(2), {true, false, true}},
        {"the last", OnlyThe(3), {true, true, false}},
    };
    Bytes image(600 * 256);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 256 + 1);
    const fs::path file = dir / "image.dat";
    {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(::write(fd, image.data(), image.size()), static_cast<ssize_t>(image.size()));
        ::close(fd);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardFile card(dir / "card", 4 * kMiB);
        card.Fill(0, 2 * kMiB, 0x77);
        Module1::gsRoot = card.Spec(0);
        ASSERT_TRUE(Module2::LoadDisc_CF(card.Spec(0)));
        Outcome restored = Outcome::Ok();
        {
            FailTransfers refuse(card.path(), kRead, c.refuse);
            restored = cf::RestoreCF(file);
            EXPECT_GT(refuse.failed, 0);
        }
        EXPECT_EQ(restored.message(), "Cannot Write CF Card : " + card.Spec(0));
        Module1::DiscImg->CloseFile();
        const Bytes words = card.Read(0, 600 * 512);
        for (std::size_t step = 0; step < c.written.size(); ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const std::size_t first = step * 256, last = std::min<std::size_t>(first + 256, 600);
            bool asCardHeld = true, asRestored = true;
            for (std::size_t i = first * 256; i < last * 256; ++i) {
                asCardHeld = asCardHeld && words[2 * i] == 0x77 && words[2 * i + 1] == 0x77;
                asRestored = asRestored && words[2 * i] == image[i] && words[2 * i + 1] == 0x77;
            }
            EXPECT_EQ(asRestored, c.written[step]);
            EXPECT_EQ(asCardHeld, !c.written[step]);
        }
        fs::remove(card.path());
    }
}

}  // namespace
