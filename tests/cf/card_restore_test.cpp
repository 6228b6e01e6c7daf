// Restoring a card partition from a hard-disc image file.
#include <gtest/gtest.h>

#include <random>

#include "cf/card_files.h"
#include "cf/card_partition.h"
#include "cf/card_restore.h"
#include "disc/module1.h"
#include "disc/posix_io.h"
#include "support/faults.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace {

using namespace cardtest;

Bytes Random(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

void WriteFile(const fs::path& p, const Bytes& b) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
    ::close(fd);
}

class CardRestore : public ::testing::Test {
protected:
    void Open(const CardFile& card, int p) {
        Module1::gsRoot = card.Spec(p);
        ASSERT_TRUE(Module2::LoadDisc_CF(card.Spec(p)));
    }

    FakeHost host;
    TempDir dir;
};

TEST_F(CardRestore, WholeSectorsAreWrittenIntoTheLowBytesAndAPartSectorIsIgnored) {
    CardFile card(dir / "card", 4 * kMiB);
    card.Fill(0, 2 * kMiB, 0x77);
    const std::int64_t k = 300, r = 100;
    const Bytes image = Random(static_cast<std::size_t>(k * 256 + r), 1);
    WriteFile(dir / "image.dat", image);
    Open(card, 0);
    Module1::gDirty = true;
    ASSERT_TRUE(cf::RestoreCF(dir / "image.dat"));
    EXPECT_TRUE(Module1::gDirty);
    // Synced at the end: the card file holds it without a close.
    EXPECT_EQ(card.ReadDisc(0, 0, static_cast<std::size_t>(k * 256)), Bytes(image.begin(), image.begin() + k * 256));
    // The last r bytes are not written: sector k keeps the card's bytes.
    EXPECT_EQ(card.Read(k * 512, 512), Bytes(512, 0x77));
    // The high bytes of every word keep what the card held.
    const Bytes words = card.Read(0, static_cast<std::size_t>(k * 512));
    for (std::size_t i = 1; i < words.size(); i += 2) ASSERT_EQ(words[i], 0x77) << i;
    EXPECT_EQ(host.progress.title, "Restore Image");
    EXPECT_EQ(host.progress.labels, (std::vector<std::string>{"Restoring Sectors 0 Of 300", "Restoring Sectors 256 Of 300"}));
    EXPECT_FALSE(host.progress.open);
}

TEST_F(CardRestore, ProgressOfOneOrTwoHundredAndFiftySevenSectors) {
    CardFile card(dir / "card", 4 * kMiB);
    Open(card, 0);
    WriteFile(dir / "one.dat", Bytes(256, 1));
    ASSERT_TRUE(cf::RestoreCF(dir / "one.dat"));
    EXPECT_EQ(host.progress.values, std::vector<double>{100.0});
    host.progress.values.clear();
    WriteFile(dir / "257.dat", Bytes(257 * 256, 2));
    ASSERT_TRUE(cf::RestoreCF(dir / "257.dat"));
    EXPECT_EQ(host.progress.values, (std::vector<double>{0.0, 100.0}));
}

TEST_F(CardRestore, ATenMegabyteImageReportsEveryTwoHundredAndFiftySixSectors) {
    CardFile card(dir / "card", 24 * kMiB);
    WriteFile(dir / "ten.dat", Bytes(40960 * 256, 0x6E));
    Open(card, 0);
    ASSERT_TRUE(cf::RestoreCF(dir / "ten.dat"));
    ASSERT_EQ(host.progress.labels.size(), 160u);
    EXPECT_EQ(host.progress.labels[1], "Restoring Sectors 256 Of 40960");
    EXPECT_EQ(host.progress.labels.back(), "Restoring Sectors 40704 Of 40960");
    EXPECT_DOUBLE_EQ(host.progress.values.back(), 40704.0 / 40959.0 * 100.0);
    EXPECT_EQ(card.ReadDisc(0, 40959 * 256, 256), Bytes(256, 0x6E));
    EXPECT_EQ(card.Read(40960 * 512, 2), Bytes(2, 0));
}

TEST_F(CardRestore, AFileShorterThanASectorWritesNothing) {
    CardFile card(dir / "card", 4 * kMiB);
    card.Fill(0, 1024, 0x33);
    WriteFile(dir / "short.dat", Bytes(255, 9));
    Open(card, 0);
    Module1::gDirty = true;
    ASSERT_TRUE(cf::RestoreCF(dir / "short.dat"));
    EXPECT_FALSE(Module1::gDirty);
    EXPECT_EQ(card.Read(0, 1024), Bytes(1024, 0x33));
    EXPECT_EQ(host.progress.shows, 1);
    EXPECT_FALSE(host.progress.open);
}

TEST_F(CardRestore, AbortStopsAfterTheSectorOfTheReportThatNoticedIt) {
    CardFile card(dir / "card", 4 * kMiB);
    card.Fill(0, 2 * kMiB, 0x77);
    const Bytes image = Random(600 * 256, 2);
    WriteFile(dir / "image.dat", image);
    Open(card, 0);
    host.abortAtEvent = 2;  // noticed at the report of sector 256
    ASSERT_TRUE(cf::RestoreCF(dir / "image.dat"));
    EXPECT_EQ(card.ReadDisc(0, 0, 257 * 256), Bytes(image.begin(), image.begin() + 257 * 256));
    EXPECT_EQ(card.Read(257 * 512, 512), Bytes(512, 0x77));
    EXPECT_FALSE(Module1::gCFPick);
}

TEST_F(CardRestore, PartitionOneStartsAtOneGiB) {
    CardFile card(dir / "card", kGiB + 2 * kMiB);
    card.Fill(kGiB - 4096, 4096, 0x44);
    const Bytes image = Random(40 * 256, 3);
    WriteFile(dir / "image.dat", image);
    Open(card, 1);
    ASSERT_TRUE(cf::RestoreCF(dir / "image.dat"));
    EXPECT_EQ(card.ReadDisc(1, 0, image.size()), image);
    EXPECT_EQ(card.Read(kGiB - 4096, 4096), Bytes(4096, 0x44));
}

TEST_F(CardRestore, RefusalsComeBeforeAnyWrite) {
    CardFile card(dir / "card", 64 * 512);  // a partition of 64 sectors
    card.Fill(0, 64 * 512, 0x55);
    WriteFile(dir / "big.dat", Bytes(65 * 256, 1));
    WriteFile(dir / "fits.dat", Bytes(64 * 256 + 255, 1));
    std::filesystem::create_directory(dir / "folder.dat");
    Open(card, 0);
    const std::pair<fs::path, std::string> cases[] = {
        {dir / "big.dat", "Image Too Large For Partition : big.dat"},
        {dir / "missing.dat", "Cannot Open Disc Image : " + (dir / "missing.dat").string()},
        {dir / "folder.dat", "Cannot Open Disc Image : " + (dir / "folder.dat").string()},
    };
    for (const auto& [file, message] : cases) {
        Module1::gDirty = false;
        const Outcome o = cf::RestoreCF(file);
        EXPECT_FALSE(o) << file;
        EXPECT_EQ(o.message(), message);
        EXPECT_FALSE(Module1::gDirty);
    }
    EXPECT_EQ(host.progress.shows, 0);
    EXPECT_EQ(card.Read(0, 64 * 512), Bytes(64 * 512, 0x55));
    // Exactly the partition's size, with a part sector over, fits.
    EXPECT_TRUE(cf::RestoreCF(dir / "fits.dat"));
    // Without an open partition nothing is restored.
    Module1::DiscImg->CloseFile();
    EXPECT_EQ(cf::RestoreCF(dir / "fits.dat").message(), "Cannot Open CF Card : " + card.Spec(0));
}

// The restore's writes go straight to the card and are not held: one that
// failed is lost, and only the sync's answer can say so. Each open of the card
// starts afresh, so an earlier operation's failure is not the next one's.
TEST_F(CardRestore, AFailedWriteIsReportedThoughTheSyncSucceedsAndNotByTheNextOpen) {
    CardFile card(dir / "card", 4 * kMiB);
    card.Fill(0, 2 * kMiB, 0x77);
    const Bytes image = Random(300 * 256, 4);
    WriteFile(dir / "image.dat", image);
    const fs::path cardFile = fs::weakly_canonical(dir / "card");
    Open(card, 0);
    // Only the first write to the card fails: the sync after it goes through.
    int writes = 0;
    posix_io::SetFaultHook([&](posix_io::Op op, int fd) {
        return op == posix_io::Op::kWrite && testsupport::PathOfDescriptor(fd) == cardFile && ++writes == 1;
    });
    const Outcome failed = cf::RestoreCF(dir / "image.dat");
    posix_io::SetFaultHook({});
    EXPECT_GT(writes, 1);
    EXPECT_EQ(failed.message(), "Cannot Write CF Card : " + card.Spec(0));
    // The first 256 sectors never reached the card; the rest did.
    EXPECT_EQ(card.Read(0, 512), Bytes(512, 0x77));
    EXPECT_EQ(card.ReadDisc(0, 256 * 256, 44 * 256), Bytes(image.begin() + 256 * 256, image.end()));
    // The user restores again, the card opened afresh as every command does.
    Open(card, 0);
    EXPECT_TRUE(cf::RestoreCF(dir / "image.dat"));
    EXPECT_EQ(card.ReadDisc(0, 0, image.size()), image);
}

}  // namespace
