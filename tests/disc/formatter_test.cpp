// The blank disc formatter, for every geometry the new-image commands offer.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "disc/catalogue_readers.h"
#include "disc/disc_text.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "support/catalogue_checker.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace {

// Each row's `total` is tracks times heads times sectors, such as 32 * 4 * 33 = 4224. It is stored
// as its own number so that expected values don't come from the formatter's arithmetic.
struct Geometry {
    std::int64_t tracks, heads, sectors, type;
    std::int64_t total;
};

// The new-image menu's geometries.
const std::vector<Geometry> kGeometries = {
    {80, 2, 16, 1, 2560},  {80, 1, 16, 0, 1280},   {40, 1, 16, 0, 640},     {32, 4, 33, 2, 4224},
    {64, 4, 33, 2, 8448},  {128, 4, 33, 2, 16896}, {256, 4, 33, 2, 33792},  {512, 4, 33, 2, 67584},
    {1024, 4, 33, 2, 135168}, {2048, 4, 33, 2, 270336},
};

// Known checksums of blank discs (sector 0, sector 1) by total.
const std::map<std::int64_t, std::pair<int, int>> kChecksums = {
    {2560, {0x11, 0x05}}, {1280, {0x0C, 0x00}}, {4224, {0x97, 0x8C}}, {270336, {0x2B, 0x1F}},
};

// Every non-zero byte of a blank disc of `total` sectors, written out by hand.
std::map<std::int64_t, int> ExpectedNonZero(std::int64_t total) {
    // Numbers are stored low byte first in three bytes. For 2560 sectors (0x0A00) byte 253 is 10;
    // the free run of 2553 (0x09F9) puts 249 at 256 and 9 at 257. The root directory fills sectors
    // 2 to 6, so its first five bytes at 512 are repeated at its end, from 1786.
    std::map<std::int64_t, int> m = {
        {0, 7},
        {252, int(total & 255)}, {253, int((total >> 8) & 255)}, {254, int((total >> 16) & 255)},
        {256, int((total - 7) & 255)}, {257, int(((total - 7) >> 8) & 255)}, {258, int(((total - 7) >> 16) & 255)},
        {510, 3}, {512, 1}, {513, 'H'}, {514, 'u'}, {515, 'g'}, {516, 'o'},
        {1740, '$'}, {1741, 13}, {1753, '$'}, {1754, 13},
        {1786, 1}, {1787, 'H'}, {1788, 'u'}, {1789, 'g'}, {1790, 'o'},
    };
    // Which size bytes are zero depends on the total: 2560 loses keys 252, 254 and 258. The caller
    // reads a missing key as zero.
    std::erase_if(m, [](const auto& kv) { return kv.second == 0; });
    return m;
}

TEST(Formatter, EveryNewImageGeometryGivesTheBlankLayout) {
    for (const auto& g : kGeometries) {
        SCOPED_TRACE("total " + std::to_string(g.total));
        FakeHost host;
        TempDir dir;
        // Only type 2 gets a file; the floppy types pass an empty path and are formatted in
        // memory.
        const auto file = g.type == 2 ? dir / "new.dat" : std::filesystem::path();
        ASSERT_TRUE(Module3::NewDisc(file, g.tracks, g.heads, g.sectors, g.type));
        auto& disc = *Module1::DiscImg;

        auto expected = ExpectedNonZero(g.total);
        // Seven sectors cover the two map sectors and the five of the root. Bytes 255 and 511 are
        // the map checksums, compared below for the totals that have known values.
        for (std::int64_t off = 0; off < 7 * 256; ++off) {
            if (off == 255 || off == 511) continue;
            const int want = expected.count(off) ? expected[off] : 0;
            ASSERT_EQ(disc.Data(off), want) << "byte " << off;
        }
        if (auto it = kChecksums.find(g.total); it != kChecksums.end()) {
            EXPECT_EQ(disc.Data(255), it->second.first);
            EXPECT_EQ(disc.Data(511), it->second.second);
        }
        auto live = [](std::int64_t o) { return Module1::DiscImg->Data(o); };
        EXPECT_EQ(testsupport::CheckCatalogue(live), std::vector<std::string>{})
            << testsupport::DescribeCatalogue(live);

        EXPECT_TRUE(Module1::gDirty);
        EXPECT_EQ(Module1::FreeSpaceNum, 1);
        EXPECT_EQ(Module1::FreeSpaceMap[0], 7);
        EXPECT_EQ(Module1::FreeSpaceLen[0], g.total - 7);
        EXPECT_EQ(Module2::GetName(2, 0), "");
        EXPECT_EQ(Module2::GetDirName(2), "$");
        EXPECT_EQ(Module2::GetTitle(2), "$");
        EXPECT_EQ(Module2::Read24(2 * 256 + 1238), 0);
        EXPECT_EQ(Module1::gTracks, g.tracks);
        // The host is new for each geometry, so this demands exactly one switch to the wait cursor
        // and one back.
        EXPECT_EQ(host.cursorChanges, (std::vector<bool>{true, false}));

        if (g.type == 2) {
            disc.CloseFile();
            EXPECT_EQ(std::filesystem::file_size(file), static_cast<std::uintmax_t>(g.total * 256));
            EXPECT_FALSE(disc.WriteFailed());
        }
    }
}

TEST(Formatter, BlankSummaryText) {
    FakeHost host;
    ASSERT_TRUE(Module3::NewDisc("", 80, 2, 16, MyDiscImg::kADL));
    // 2560 sectors less the 7 in use leave 2553, and 2553 * 256 = 653568.
    EXPECT_EQ(Module3::FreeSpaceText(), "653568 Bytes Free, 1792 Bytes Used");
}

// A corrupt map never makes the summary show a negative or impossible count:
// free space stays within the disc, and the disc within what its kind can be.
TEST(Formatter, SummaryStaysWithinTheDisc) {
    FakeHost host;
    ASSERT_TRUE(Module3::NewDisc("", 40, 1, 16, MyDiscImg::kADF));  // 640 sectors
    Module1::FreeSpaceNum = 2;
    Module1::FreeSpaceMap[0] = 7;
    Module1::FreeSpaceLen[0] = 0xFFFFFF;
    Module1::FreeSpaceMap[1] = 100;
    Module1::FreeSpaceLen[1] = 0xFFFFFF;
    // Both runs are counted, but their sum is capped at the disc's 640 sectors: 640 * 256 =
    // 163840, leaving nothing used.
    EXPECT_EQ(Module3::FreeSpaceText(), "163840 Bytes Free, 0 Bytes Used");
    // A total past the largest floppy counts as the largest floppy.
    Module1::DiscImg->SetData(252, 0xFF);
    Module1::DiscImg->SetData(253, 0xFF);
    Module1::DiscImg->SetData(254, 0xFF);
    // The total is read from the image's bytes, the runs from the arrays. 0xFFFFFF sectors are cut
    // to 2560, or 655360 bytes, and the oversized runs to the same.
    EXPECT_EQ(Module3::FreeSpaceText(), "655360 Bytes Free, 0 Bytes Used");
    Module1::FreeSpaceLen[0] = -5;
    Module1::FreeSpaceLen[1] = 10;
    // A negative run counts as zero and takes nothing from the others: 10 sectors give 2560 bytes,
    // where a plain sum of 5 would give 1280.
    EXPECT_EQ(Module3::FreeSpaceText(), "2560 Bytes Free, 652800 Bytes Used");
}

TEST(Formatter, RefusesGeometriesItCannotHold) {
    FakeHost host;
    ASSERT_TRUE(Module3::NewDisc("", 80, 2, 16, MyDiscImg::kADL));
    // A successful format leaves the flag set, so it is cleared here to show that a refusal
    // doesn't set it.
    Module1::gDirty = false;
    // In turn: 7 sectors, which the map and root would fill with none free; one track past 80; no
    // tracks; and 130000 * 132 = 17160000 sectors, more than a 24-bit total can hold. The loop
    // doesn't read `total`.
    for (auto g : std::vector<Geometry>{{1, 1, 7, 0, 7}, {81, 2, 16, 1, 2592}, {0, 4, 33, 2, 0}, {130000, 4, 33, 2, 0}}) {
        EXPECT_FALSE(Module3::NewDisc("", g.tracks, g.heads, g.sectors, g.type)) << g.tracks;
    }
    EXPECT_FALSE(Module1::gDirty);
    EXPECT_EQ(Module2::Read24(252), 2560) << "the disc is untouched";
}

TEST(Formatter, FormattingAnExistingFloppyFileChangesOnlyMemory) {
    FakeHost host;
    TempDir dir;
    const auto file = dir / "old.adf";
    {
        std::ofstream out(file, std::ios::binary);
        // The stream closes at the end of this block, so all 327680 bytes (80 * 16 * 256) are in
        // the file before the format.
        out << std::string(327680, 'x');
    }
    ASSERT_TRUE(Module3::NewDisc(file, 80, 1, 16, MyDiscImg::kADF));
    EXPECT_EQ(Module1::DiscImg->Data(0), 7);
    EXPECT_EQ(std::filesystem::file_size(file), 327680u);
    std::ifstream in(file, std::ios::binary);
    // The image in memory already starts with 7, while the file still starts with its old byte.
    EXPECT_EQ(in.get(), 'x');
}

}  // namespace
