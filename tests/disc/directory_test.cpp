/*
 * Builds small discs in memory and checks how a directory is parsed from a span of its bytes. The
 * builder writes the fields, the parser reads them back, and the two must agree on every value
 * compared. Damaged or clipped input still gives a result: the parser keeps what it can read and
 * records what is missing in flags, and IsWalkable() tells whether the directory may be entered.
 */
#include "disc/directory.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "support/image_builder.h"

namespace {

using testsupport::ImageBuilder;

// The result is a view into the disc's bytes, so the vector must outlive it and must hold 1280
// bytes from that sector on.
std::span<const std::uint8_t> DirBytes(const std::vector<std::uint8_t>& disc, std::uint32_t sector) {
    return std::span(disc).subspan(sector * 256u, 1280);
}

TEST(Directory, ParsesEveryFieldOfTheDirectoryAndItsEntries) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "Prog", .load = 0xFFFF1900, .exec = 0x8023, .bytes = std::vector<std::uint8_t>(300, 7), .attrs = "LWR", .sequence = 0x12});
    const std::uint32_t games = img.AddDirectory("$", "GAMES");
    img.SetTitle("$", "My disc");
    const auto& disc = img.Bytes();

    const adfs::Directory d = adfs::ParseDirectory(2, DirBytes(disc, 2));
    EXPECT_TRUE(d.IsWalkable());
    EXPECT_EQ(d.title, "My disc");
    ASSERT_EQ(d.entries.size(), 2u);
    const adfs::Entry& gamesEntry = d.entries[0];  // the builder keeps entries in name order
    EXPECT_EQ(gamesEntry.name, "GAMES");
    EXPECT_TRUE(gamesEntry.IsDirectory());
    EXPECT_EQ(gamesEntry.start, games);
    EXPECT_EQ(gamesEntry.slot, 0);
    const adfs::Entry& prog = d.entries[1];
    EXPECT_EQ(prog.name, "Prog");
    EXPECT_EQ(prog.load, 0xFFFF1900u);
    EXPECT_EQ(prog.exec, 0x8023u);
    EXPECT_EQ(prog.length, 300u);
    EXPECT_TRUE(prog.IsLocked());
    EXPECT_FALSE(prog.IsDirectory());
    EXPECT_EQ(adfs::AttributeLetters(prog.attributes), "LWR");
    EXPECT_EQ(prog.sequence, 0x12);
    EXPECT_EQ(prog.holder, 2);
    EXPECT_EQ(prog.slot, 1);
    // Sector 2, then five bytes of sequence number and "Hugo", then one 26-byte entry for slot 0.
    EXPECT_EQ(prog.Offset(), 2 * 256 + 5 + 26);
    EXPECT_EQ(d.Find("prog"), 1);
    EXPECT_EQ(d.Find("NONE"), -1);

    const adfs::Directory sub = adfs::ParseDirectory(games, DirBytes(disc, games));
    EXPECT_EQ(sub.ownName, "GAMES");
    EXPECT_EQ(sub.parent, 2);
    EXPECT_TRUE(sub.entries.empty());
}

TEST(Directory, ShortOrUnmarkedBytesAreParsedButNotWalkable) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "A", .bytes = std::vector<std::uint8_t>(10, 1)});
    const auto& disc = img.Bytes();
    // 600 bytes keep the first mark and entry but lose the second mark at byte 1275.
    const adfs::Directory clipped = adfs::ParseDirectory(2, DirBytes(disc, 2).first(600));
    EXPECT_FALSE(clipped.complete);
    EXPECT_FALSE(clipped.hugoAtEnd);
    EXPECT_TRUE(clipped.hugoAtStart);
    EXPECT_FALSE(clipped.IsWalkable());
    ASSERT_EQ(clipped.entries.size(), 1u);
    EXPECT_EQ(clipped.entries[0].name, "A");

    const adfs::Directory none = adfs::ParseDirectory(2, {});
    EXPECT_FALSE(none.hugoAtStart);
    EXPECT_TRUE(none.entries.empty());

    // An entry cut by the end of the bytes reads its missing bytes as zero.
    const adfs::Entry cut = adfs::ParseEntry(DirBytes(disc, 2).subspan(5, 12), 2, 0);
    EXPECT_EQ(cut.name, "A");
    // The twelve bytes cover the name and two more; the length, 10 on the disc, starts at entry
    // byte 18.
    EXPECT_EQ(cut.length, 0u);
}

}  // namespace
