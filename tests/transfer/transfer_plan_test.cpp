/*
 * Checks the calculations that decide what a transfer moves and where it goes, with no rig or peer
 * involved. Text replies become a chunk size and a drive size; map bytes become free runs, and
 * those become the areas to move; a sector number becomes a position in the image file. Map builds
 * the raw bytes that ReadFreeSpaceMap parses, and Spans flattens what PlanAreas returns for
 * comparison.
 */
#include "transfer/transfer_plan.h"

#include <gtest/gtest.h>

#include <vector>

using namespace transfer;

namespace {

// A map of the given size and free runs, written byte by byte here.
std::vector<std::uint8_t> Map(std::int64_t size, const std::vector<std::pair<std::int64_t, std::int64_t>>& runs, int countByte = -1) {
    // Run starts lie from byte 0 and run lengths from byte 256, three bytes each with the low byte
    // first, so a length of 993 is stored as E1 03 00 in hex.
    std::vector<std::uint8_t> b(512, 0);
    auto put = [&](std::size_t at, std::int64_t v) {
        b[at] = v & 0xFF;
        b[at + 1] = (v >> 8) & 0xFF;
        b[at + 2] = (v >> 16) & 0xFF;
    };
    // 82 runs fill bytes 0 to 245, which keeps them clear of the disc size at 252.
    for (std::size_t i = 0; i < runs.size() && i < 82; ++i) {
        put(3 * i, runs[i].first);
        put(256 + 3 * i, runs[i].second);
    }
    put(252, size);
    // The count is stored as three times the number of runs. Passing countByte makes the map claim
    // a number of runs it does not hold.
    b[510] = static_cast<std::uint8_t>(countByte >= 0 ? countByte : 3 * static_cast<int>(runs.size()));
    return b;
}

// The end is exclusive: {0, 7} covers sectors 0 to 6.
std::vector<std::pair<std::int64_t, std::int64_t>> Spans(const std::vector<Area>& areas) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const Area& a : areas) out.push_back({a.first, a.end});
    return out;
}

}  // namespace

TEST(BufferReply, SectorsPerChunkWithinTheBbcsAddressSpace) {
    // Whole sectors of 256 bytes, rounded down: 2048 gives 8 and 300 gives 1. Below 256 not even
    // one sector fits, and 65536 is past the upper limit.
    EXPECT_EQ(BufferSectors("2048\r"), 8);
    EXPECT_EQ(BufferSectors("300"), 1);
    EXPECT_EQ(BufferSectors("1024"), 4);
    EXPECT_EQ(BufferSectors("65535\r"), 255);
    EXPECT_EQ(BufferSectors("256"), 1);
    for (const char* bad : {"", "255", "0", "65536", "99999999999999999999999999", "abc", "\r"})
        EXPECT_EQ(BufferSectors(bad), std::nullopt) << bad;
}

TEST(FreeReply, SixHexDigitsEachSideOfTheFirstCr) {
    // The two numbers are added: 2553 + 7 = 2560 sectors. Text after the second number is ignored,
    // but a missing first CR, a short number or a space among the digits refuses the reply.
    EXPECT_EQ(DriveSize("0009F9\r000007\r"), 0x9F9 + 7);
    EXPECT_EQ(DriveSize("0009f9\r000287\r-----BBC-----PC-----"), 0x9F9 + 0x287);
    for (const char* bad : {"", "0009F9", "0009F9000007", "00Z9F9\r000007\r", "0009F9\r00 007\r", "9F9\r7\r", "0009F9\r"})
        EXPECT_EQ(DriveSize(bad), std::nullopt) << bad;
}

TEST(FreeSpaceMap, RunsSentinelAndTotals) {
    // A free run ending before the disc's end gets a sentinel.
    auto map = ReadFreeSpaceMap(Map(1280, {{7, 993}}));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->discSize, 1280);
    // The sentinel is a run of length 0 at the disc's end. It closes the used area after the last
    // free run: 7 + 993 = 1000, so 1000 to 1280 is moved, and 7 + 280 gives the 287 used.
    EXPECT_EQ(map->start, (std::vector<std::int64_t>{7, 1280}));
    EXPECT_EQ(map->length, (std::vector<std::int64_t>{993, 0}));
    EXPECT_EQ(map->usedTotal, 287);
    EXPECT_EQ(Spans(PlanAreas(*map, kDataImage)), (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 7}, {1000, 1280}}));
    EXPECT_EQ(SectorsPlanned(*map, kDataImage), 287);
    EXPECT_EQ(Spans(PlanAreas(*map, kDiscImage)), (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1280}}));
    EXPECT_EQ(SectorsPlanned(*map, kDiscImage), 1280);

    // A last run reaching the disc's end gets none.
    map = ReadFreeSpaceMap(Map(1280, {{7, 1273}}));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->start.size(), 1u);
    EXPECT_EQ(Spans(PlanAreas(*map, kDataImage)), (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 7}}));

    // A full disc: one area over the whole disc.
    map = ReadFreeSpaceMap(Map(640, {}));
    ASSERT_TRUE(map);
    EXPECT_EQ(Spans(PlanAreas(*map, kDataImage)), (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 640}}));
    EXPECT_EQ(map->usedTotal, 640);
}

TEST(FreeSpaceMap, TraceLines) {
    auto map = ReadFreeSpaceMap(Map(2560, {{7, 2553}}));
    ASSERT_TRUE(map);
    EXPECT_EQ(MapTraceLines(*map), (std::vector<std::string>{"Address : Length\r", "000007  : 0009F9\r",
                                                             "Size : 000A00, 2560 sectors\r", "Free : 0009F9, 2553 sectors\r",
                                                             "Used : 000007, 7 sectors\r"}));
}

TEST(FreeSpaceMap, HostileMapsAreRefusedOrClipped) {
    EXPECT_FALSE(ReadFreeSpaceMap(Map(640, {}, 3 * 83)));       // 83 runs
    EXPECT_FALSE(ReadFreeSpaceMap(Map(640, {}, 255)));          // 85 runs
    EXPECT_TRUE(ReadFreeSpaceMap(Map(640, {}, 3 * 82)));
    // Seven sectors is the smallest disc size accepted, so 6 fails and 7 passes below.
    EXPECT_FALSE(ReadFreeSpaceMap(Map(6, {})));
    EXPECT_FALSE(ReadFreeSpaceMap(Map(0, {})));
    EXPECT_FALSE(ReadFreeSpaceMap(std::vector<std::uint8_t>{}));  // no bytes at all
    EXPECT_TRUE(ReadFreeSpaceMap(Map(7, {})));

    // Runs past the disc's end: the areas stop at the disc size.
    auto map = ReadFreeSpaceMap(Map(2560, {{100, 10}, {5000, 20}}));
    ASSERT_TRUE(map);
    EXPECT_EQ(Spans(PlanAreas(*map, kDataImage)), (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 100}, {110, 2560}}));
    // Runs out of order: the negative area is passed over.
    map = ReadFreeSpaceMap(Map(640, {{300, 10}, {100, 10}}));
    ASSERT_TRUE(map);
    // After the run at 300 the next area would go from 310 back to 100, so it is dropped. The two
    // areas left overlap from 110 to 300 and together cover the whole disc.
    EXPECT_EQ(Spans(PlanAreas(*map, kDataImage)), (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 300}, {110, 640}}));
}

TEST(ImageKinds, FromDiscSizeAndFromName) {
    EXPECT_EQ(KindForDiscSize(640), ImageKind::Adf);
    EXPECT_EQ(KindForDiscSize(1280), ImageKind::Adf);
    EXPECT_EQ(KindForDiscSize(2560), ImageKind::Adl);
    EXPECT_EQ(KindForDiscSize(4096), ImageKind::Dat);
    EXPECT_EQ(KindForFileName("GAMES.adf"), ImageKind::Adf);
    EXPECT_EQ(KindForFileName("games.ADF"), ImageKind::Adf);
    EXPECT_EQ(KindForFileName("x.AdL"), ImageKind::Adl);
    EXPECT_EQ(KindForFileName("hd.dat"), ImageKind::Dat);
    EXPECT_EQ(KindForFileName("games.img"), std::nullopt);
    // The ending needs its dot, so a bare "adf" names no kind.
    EXPECT_EQ(KindForFileName("adf"), std::nullopt);
    EXPECT_EQ(KindForFileName("NewDisc"), std::nullopt);
}

TEST(ImageKinds, SectorPositions) {
    // Adl files alternate the two sides track by track, 16 sectors or 4096 bytes at a time. Sector
    // 16 starts the first side's second track, the third in the file, at 2 * 4096; sector 1280
    // starts the second side, at 4096. Adf and Dat are plain sector * 256.
    EXPECT_EQ(SectorFilePosition(ImageKind::Adl, 16), 8192);
    EXPECT_EQ(SectorFilePosition(ImageKind::Adl, 1280), 4096);
    EXPECT_EQ(SectorFilePosition(ImageKind::Adl, 2559), 655360 - 256);
    EXPECT_EQ(SectorFilePosition(ImageKind::Adl, 15), 3840);
    EXPECT_EQ(SectorFilePosition(ImageKind::Adf, 1279), 327424);
    EXPECT_EQ(SectorFilePosition(ImageKind::Dat, 100000), 25600000);
}

TEST(Hex, SixDigits) {
    EXPECT_EQ(Hex6(7), "000007");
    EXPECT_EQ(Hex6(0x9F9), "0009F9");
    // Only the low six digits are kept, so the leading 1 is lost.
    EXPECT_EQ(Hex6(0x1234567), "234567");
}
