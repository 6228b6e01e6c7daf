// Seeded random damage to the catalogues of an image: every listing ends, lists
// each directory at most once and writes only well-formed lines.
#include <gtest/gtest.h>

#include <random>

#include "listing_fixture.h"
#include "listings/catalogue_listing.h"

namespace {

using listtest::kStars;

using testsupport::DirSpec;
using testsupport::FileSpec;
using testsupport::ImageBuilder;

class ListingFuzzTest : public listtest::ListingTest {};

TEST_F(ListingFuzzTest, DamagedCataloguesGiveWellFormedListingsThatEnd) {
    // The seed is fixed and the standard defines the sequence of mt19937, so a failing round comes
    // back with the same damage on the next run.
    std::mt19937 rng(20261212);
    for (int round = 0; round < 120; ++round) {
        ImageBuilder img(1280);
        // Sector 2 is the root. With the six directories added below, seven can be listed.
        std::vector<std::uint32_t> dirs{2};
        for (int d = 0; d < 6; ++d) dirs.push_back(img.AddDirectory("$", DirSpec{.name = "D" + std::to_string(d)}));
        for (int f = 0; f < 5; ++f) img.AddFile("$.D1", FileSpec{.name = "F" + std::to_string(f), .bytes = {1, 2, 3}});
        // Damage: random bytes inside the directories, and entries that name
        // random directories (cycles, shared directories, stale slots).
        const int pokes = static_cast<int>(rng() % 60);
        for (int p = 0; p < pokes; ++p) {
            const std::uint32_t dir = dirs[rng() % dirs.size()];
            const std::int64_t base = std::int64_t(dir) * 256;
            switch (rng() % 3) {
                // The entries start at byte 5: 47 slots of 26 bytes, so this reaches bytes 5 to
                // 1226. The directory's own name at 1228 and the "Hugo" marks at 1 and 1275 stay
                // whole, so it is still accepted as a directory.
                case 0: img.Poke8(base + 5 + rng() % (47 * 26), static_cast<std::uint8_t>(rng())); break;
                case 1: {
                    const std::int64_t e = base + 5 + 26 * (rng() % 47);
                    // The top bits of the first and fourth name characters are the R and D
                    // attributes. With D set and a start sector taken from `dirs`, the slot passes
                    // for a subdirectory and may lead back to the root or to its own holder.
                    img.Poke8(e, static_cast<std::uint8_t>('A' + rng() % 26) | 0x80);
                    img.Poke8(e + 3, static_cast<std::uint8_t>(img.Peek8(e + 3) | 0x80));
                    img.Poke24(e + 22, dirs[rng() % dirs.size()]);
                    break;
                }
                // The three start bytes may hold any of 16,777,216 values, of which 1280 lie on
                // this image, so starts beyond its end are the usual case here.
                default: img.Poke24(base + 5 + 26 * (rng() % 47) + 22, static_cast<std::uint32_t>(rng() % 0x1000000)); break;
            }
        }
        Load(img);
        for (int kind = 0; kind < 4; ++kind) {
            listtest::RecordingSink sink;
            switch (kind) {
                case 0: listings::ShowCat(2, sink); break;
                case 1: listings::ShowEX(2, sink); break;
                case 2: listings::ShowCatAll(2, "$", sink); break;
                default: listings::ShowExAll(2, "$", sink); break;
            }
            ASSERT_FALSE(sink.text.empty());
            EXPECT_EQ(sink.text.back(), '\r') << round << " " << kind;
            EXPECT_EQ(sink.text.find('\n'), std::string::npos);
            const auto lines = listtest::Lines(sink.text);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                // A path grows with the depth and may exceed 80 characters, so a line between two
                // rows of stars is spared both checks below.
                const bool path = i > 0 && i + 1 < lines.size() && lines[i - 1] == kStars && lines[i + 1] == kStars;
                if (path) continue;
                EXPECT_LE(lines[i].size(), 80u) << round << " " << kind << ": " << lines[i];
                for (unsigned char c : lines[i]) EXPECT_LT(c, 128) << round;
            }
            // Each directory at most once: no more banners than directories on the disc.
            const auto banners = std::count(lines.begin(), lines.end(), kStars) / 2;
            // Two rows of stars make one banner, hence the halving. A directory listed again
            // through a cycle would push the count above seven.
            EXPECT_LE(banners, static_cast<long>(dirs.size())) << round << " " << kind;
        }
    }
}

}  // namespace
