// Formatting card partitions, quick and full, on sparse files.
#include <gtest/gtest.h>

#include "cf/card_files.h"
#include "cf/card_format.h"
#include "disc/module1.h"
#include "support/catalogue_checker.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace {

using namespace cardtest;

// Fixture shared by the format tests. A test lays known filler bytes on a sparse card, runs
// Format, then reads the file back with CardFile's own calls, so the code under test is not used
// to judge its own writes. gtest builds a new fixture for each test, so the recorded labels,
// messages and event counts start afresh.
class CardFormat : public ::testing::Test {
protected:
    // Sets the pick flag before formatting, so a test that finds it false afterwards, as the abort
    // test does, knows the format cleared it.
    cf::FormatResult Format(const CardFile& card, int p, const std::string& capacity, bool quick) {
        Module1::gCFPick = true;
        return cf::FormatCFDisc(card.Spec(p), capacity, quick, host.progress);
    }
    // The catalogue of the disc in partition p, read from the card file itself.
    std::vector<std::string> Problems(const CardFile& card, int p, std::int64_t sectors) {
        // An ADFS sector is 256 bytes but takes 512 on the card, one disc byte per 16-bit word.
        // For 4096 sectors this asks for 1 MiB of disc bytes, which ReadDisc takes from 2 MiB of
        // file.
        return testsupport::CheckCatalogue(card.ReadDisc(p, 0, static_cast<std::size_t>(sectors * 256)));
    }

    FakeHost host;
    TempDir dir;
};

TEST_F(CardFormat, CapacityTextsAskForTheseSectors) {
    // One MB is 4096 sectors of 256 bytes, and fractions are cut off: 0.001 gives 4.096, so 4. The
    // unit may be missing ("7" is 7 * 4096 = 28672), an exponent is not read ("1e3MB" counts as
    // 1), no number or a negative one gives 0, and anything above 512MB is held at 2097152.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"1MB", 4096},         {"2MB", 8192},      {"4MB", 16384},      {"8MB", 32768},
        {"16MB", 65536},       {"32MB", 131072},   {"64MB", 262144},    {"128MB", 524288},
        {"256MB", 1048576},    {"512MB", 2097152}, {"300MB", 1228800},  {"1.5MB", 6144},
        {"0.001MB", 4},        {"MB", 0},          {"", 0},             {"-5MB", 0},
        {"2048MB", 2097152},   {"99999999999MB", 2097152}, {"7", 28672}, {"1e3MB", 4096},
    };
    for (const auto& [text, sectors] : cases) EXPECT_EQ(cf::CapacitySectors(text), sectors) << text;
    ASSERT_EQ(std::size(cf::kCapacityRows), 10u);
    EXPECT_STREQ(cf::kCapacityRows[0], "1MB");
    EXPECT_STREQ(cf::kCapacityRows[9], "512MB");
}

TEST_F(CardFormat, FullFormatOf1MBZeroesExactlyItsSectorsAndWritesTheBlankDisc) {
    CardFile card(dir / "card", 8 * kMiB);
    // The format covers 4096 * 512 bytes, the first 2 MiB, so the third MiB of filler shows any
    // write past the end.
    card.Fill(0, 3 * kMiB, 0xAA);
    const auto end = Format(card, 0, "1MB", false);
    ASSERT_EQ(end.end, cf::FormatEnd::kFinished) << end.message;
    EXPECT_EQ(end.message, "");

    // Sixteen reports, none from the tail.
    ASSERT_EQ(host.progress.labels.size(), 16u);
    EXPECT_EQ(host.progress.labels.front(), "Formatting Sectors 0 Of 4096");
    EXPECT_EQ(host.progress.labels[1], "Formatting Sectors 256 Of 4096");
    EXPECT_EQ(host.progress.labels.back(), "Formatting Sectors 3840 Of 4096");
    // The percentage is taken against the last sector number, 4095, so the last report stands at
    // about 93.8 and not 100.
    EXPECT_NEAR(host.progress.values.back(), 3840.0 / 4095.0 * 100.0, 1e-9);

    // Until the card is closed the map may be in the cache: the format syncs it.
    const Bytes map = card.ReadDisc(0, 0, 512);
    // Three-byte numbers, low byte first: 16 * 256 = 4096 sectors in the disc, then 249 + 15 * 256
    // = 4089 free, which is 4096 less the seven sectors of map and root.
    EXPECT_EQ((Bytes{map[252], map[253], map[254]}), (Bytes{0, 16, 0}));
    EXPECT_EQ((Bytes{map[256], map[257], map[258]}), (Bytes{249, 15, 0}));
    // The free space list's length in bytes: one entry of three.
    EXPECT_EQ(map[510], 3);
    EXPECT_EQ(Problems(card, 0, 4096), std::vector<std::string>{});
    // Sectors 7 to 4095 are zero in both bytes of every word; sector 4096 on
    // keeps what the card held.
    const Bytes data = card.Read(7 * 512, (4096 - 7) * 512);
    EXPECT_EQ(std::count(data.begin(), data.end(), 0), static_cast<long>(data.size()));
    EXPECT_EQ(card.Read(4096 * 512, 4), Bytes(4, 0xAA));
    EXPECT_EQ(card.Read(3 * kMiB - 1, 1), Bytes(1, 0xAA));
    // The partition stays open as the changed current disc.
    EXPECT_TRUE(Module1::DiscImg->IsOpen());
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_EQ(Module1::FreeSpaceNum, 1);
    EXPECT_EQ(Module1::FreeSpaceLen[0], 4089);
}

TEST_F(CardFormat, QuickFormatRewritesOnlySectorsZeroToSix) {
    CardFile card(dir / "card", 4 * kMiB);
    card.Fill(0, kMiB, 0x5C);
    const auto end = Format(card, 0, "2MB", true);
    ASSERT_EQ(end.end, cf::FormatEnd::kFinished);
    EXPECT_TRUE(host.progress.labels.empty());
    EXPECT_EQ(host.eventsProcessed, 0);
    // ADFS sectors 0 to 6 hold exactly the blank layout of 8192 sectors.
    Bytes expected(1792, 0);
    // Free space starts at sector 7. The size is 0x2000 = 8192 sectors and the free length 0x1FF9
    // = 8185.
    expected[0] = 7;
    expected[253] = 0x20;
    expected[256] = 0xF9, expected[257] = 0x1F;
    expected[510] = 3;
    // The root fills sectors 2 to 6, bytes 512 to 1791. The same number and "Hugo" stand at both
    // its start and its end.
    expected[512] = 1, expected[1786] = 1;
    for (int i = 0; i < 4; ++i) expected[513 + i] = expected[1787 + i] = static_cast<std::uint8_t>("Hugo"[i]);
    expected[1740] = '$', expected[1741] = 13, expected[1753] = '$', expected[1754] = 13;
    // The map checksums, computed here as the filing system defines them.
    for (int half : {0, 256}) {
        // Runs from byte 254 down to 0, leaving out the checksum's own byte 255, and feeds each
        // carry into the next addition. In the first half 255 + 0x20 = 287 leaves 31 carry 1, the
        // next byte makes it 32, and the 7 at byte 0 gives 39. The second half comes to 27, its
        // last carry dropped.
        int sum = 255, carry = 0;
        for (int n = 254; n >= 0; --n) {
            sum += expected[static_cast<std::size_t>(half + n)] + carry;
            carry = sum / 256;
            sum %= 256;
        }
        expected[static_cast<std::size_t>(half + 255)] = static_cast<std::uint8_t>(sum);
    }
    EXPECT_EQ(card.ReadDisc(0, 0, 1792), expected);
    // The high bytes of the words, and every sector from 7 on, are as they were.
    const Bytes words = card.Read(0, 7 * 512);
    // ReadDisc drops the high bytes, so the comparison above cannot see them; odd offsets in the
    // raw file are those bytes.
    for (std::size_t i = 1; i < words.size(); i += 2) ASSERT_EQ(words[i], 0x5C) << i;
    EXPECT_EQ(card.Read(7 * 512, kMiB - 7 * 512), Bytes(kMiB - 7 * 512, 0x5C));
}

TEST_F(CardFormat, PartitionOneNeverTouchesPartitionZero) {
    CardFile card(dir / "card", kGiB + 4 * kMiB);
    // Filler on both sides of partition 0 catches a write that starts too early as well as one
    // that leaves out the partition's 1 GiB offset.
    card.Fill(kGiB - kMiB, kMiB, 0x11);     // the end of partition 0
    card.Fill(0, 64 * 1024, 0x22);          // its start
    card.Fill(kGiB, 3 * kMiB, 0xAA);        // partition 1
    const auto end = Format(card, 1, "1MB", false);
    ASSERT_EQ(end.end, cf::FormatEnd::kFinished);
    EXPECT_EQ(card.Read(kGiB - kMiB, kMiB), Bytes(kMiB, 0x11));
    EXPECT_EQ(card.Read(0, 64 * 1024), Bytes(64 * 1024, 0x22));
    EXPECT_EQ(Problems(card, 1, 4096), std::vector<std::string>{});
    EXPECT_EQ(card.Read(kGiB + 4096 * 512, 512), Bytes(512, 0xAA));
}

TEST_F(CardFormat, APartitionSmallerThanAskedIsFormattedToItsOwnSize) {
    // 1.5 MB of card: 3072 device sectors, so a disc of 3072 sectors.
    CardFile card(dir / "card", 3 * kMiB / 2);
    const auto end = Format(card, 0, "512MB", false);
    ASSERT_EQ(end.end, cf::FormatEnd::kFinished);
    const Bytes map = card.ReadDisc(0, 0, 512);
    // 0x0C00 is 3072, the size of the card and not the 2097152 sectors asked for.
    EXPECT_EQ((Bytes{map[252], map[253], map[254]}), (Bytes{0x00, 0x0C, 0x00}));
    EXPECT_EQ(Problems(card, 0, 3072), std::vector<std::string>{});
}

TEST_F(CardFormat, AWholePartitionIsCappedAtItsLargestSize) {
    CardFile card(dir / "card", 3 * kGiB);
    for (const char* capacity : {"512MB", "3000MB"}) {
        ASSERT_EQ(Format(card, 1, capacity, true).end, cf::FormatEnd::kFinished) << capacity;
        const Bytes map = card.ReadDisc(1, 0, 512);
        // 0x1FFFFF, or 2097151: one sector fewer than the 2097152 device sectors in a full GiB.
        EXPECT_EQ((Bytes{map[252], map[253], map[254]}), (Bytes{255, 255, 31})) << capacity;
    }
}

TEST_F(CardFormat, AbortAtTheFirstReportLeavesOnlySectorsZeroToSixtyThreeZeroed) {
    CardFile card(dir / "card", 4 * kMiB);
    card.Fill(0, 3 * kMiB, 0xAA);
    host.abortAtEvent = 1;
    const auto end = Format(card, 0, "1MB", false);
    EXPECT_EQ(end.end, cf::FormatEnd::kAborted);
    EXPECT_EQ(host.progress.labels, std::vector<std::string>{"Formatting Sectors 0 Of 4096"});
    // The zeroing had done 64 device sectors, 32 KiB, when the abort took effect. No blank disc
    // follows, so the map is left as zeros too.
    EXPECT_EQ(card.Read(0, 64 * 512), Bytes(64 * 512, 0));
    EXPECT_EQ(card.Read(64 * 512, 3 * kMiB - 64 * 512), Bytes(3 * kMiB - 64 * 512, 0xAA));
    EXPECT_FALSE(Module1::gCFPick);
    EXPECT_FALSE(Module1::gDirty);
    EXPECT_FALSE(Module1::DiscImg->IsOpen());
}

TEST_F(CardFormat, TooSmallOrUnopenablePartitionsAreRefusedBeforeAnyWrite) {
    CardFile card(dir / "card", 4 * kMiB), tiny(dir / "tiny", 16 * 512);
    card.Fill(0, kMiB, 0xAA);
    tiny.Fill(0, 16 * 512, 0xAA);
    struct Case {
        const CardFile* card;
        int p;
        const char* capacity;
        bool quick;
        std::string message;
    };
    // Too small by request (4, 0 and 40 sectors) or by card (16 sectors, whatever is asked). The
    // 40 would do for a quick format but not for a full one. Partition 1 would start at 1 GiB, far
    // past the end of a 4 MiB card.
    const Case cases[] = {
        {&card, 0, "0.001MB", true, "Disc Too Small : " + card.Spec(0)},
        {&card, 0, "nothing", true, "Disc Too Small : " + card.Spec(0)},
        {&card, 0, "0.01MB", false, "Disc Too Small : " + card.Spec(0)},
        {&tiny, 0, "1MB", false, "Disc Too Small : " + tiny.Spec(0)},
        {&card, 1, "1MB", true, "Cannot Open CF Card : " + card.Spec(1)},
    };
    for (const Case& c : cases) {
        const auto end = Format(*c.card, c.p, c.capacity, c.quick);
        EXPECT_EQ(end.end, cf::FormatEnd::kRefused) << c.capacity;
        EXPECT_EQ(end.message, c.message) << c.capacity;
        EXPECT_FALSE(Module1::DiscImg->IsOpen());
    }
    // Checked once after all the cases, so a write by any one of them would show.
    EXPECT_EQ(card.Read(0, kMiB), Bytes(kMiB, 0xAA));
    EXPECT_EQ(tiny.Read(0, 16 * 512), Bytes(16 * 512, 0xAA));
    // Seven sectors are just enough for a quick format.
    CardFile seven(dir / "seven", 7 * 512);
    // The 4096 sectors asked for are cut to the card's seven, which hold the map and root and
    // leave nothing free.
    EXPECT_EQ(Format(seven, 0, "1MB", true).end, cf::FormatEnd::kFinished);
}

TEST_F(CardFormat, TheDialogsOkRefusalCountsAsNoPick) {
    CardFile card(dir / "card", 4 * kMiB);
    Module1::gCFPick = false;
    // FormatPicked returns only how it ended, so the refusal's text is looked for among the host's
    // messages. The flag starts false here: a refusal must leave it so, and the successful format
    // below must set it.
    EXPECT_EQ(cf::FormatPicked(card.Spec(0), "0", true, host.progress), cf::FormatEnd::kRefused);
    EXPECT_FALSE(Module1::gCFPick);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Disc Too Small : " + card.Spec(0)});
    EXPECT_EQ(cf::FormatPicked(card.Spec(0), "1MB", true, host.progress), cf::FormatEnd::kFinished);
    EXPECT_TRUE(Module1::gCFPick);
    EXPECT_EQ(Module1::gsRoot, card.Spec(0));
}

}  // namespace
