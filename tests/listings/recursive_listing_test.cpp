// *CATALL and *EXALL: banners with directory paths, depth-first order, the
// descent over all 47 slots, refusals in the middle, and damaged catalogues
// (cycles, shared directories, endless chains) that still end quickly.
#include <gtest/gtest.h>

#include <algorithm>

#include "listing_fixture.h"
#include "listings/catalogue_listing.h"

namespace {

using listtest::kStars;
using listtest::kRefusal;

using listtest::Blanks;
using listtest::Lines;
using testsupport::DirSpec;
using testsupport::FileSpec;
using testsupport::ImageBuilder;

// Three lines, each closed by a carriage return, as the sinks receive them; line feeds are added
// when a ListingFile writes them.
std::string Banner(const std::string& path) { return kStars + "\r" + path + "\r" + kStars + "\r"; }

// A header as the listing writes it for a directory with this title, sequence
// number and own name, on a disc with boot option 0.
std::string Header(const std::string& title, const std::string& seq, const std::string& name) {
    // The title is padded to 19 characters and the name to 14, so "GAMES" gets 14 and 9 blanks.
    // Longer strings must not be passed, because a negative count would turn into a huge size in
    // Blanks. The last of the two carriage returns leaves an empty line under the header.
    return title + Blanks(19 - static_cast<int>(title.size())) + " (" + seq + ")\r" + "Drive:0" + Blanks(12) +
           " Option 00 (Off )\r" + "Dir. " + name + Blanks(14 - static_cast<int>(name.size())) +
           " Lib. \"Unset\"\r\r";
}

class RecursiveListingTest : public listtest::ListingTest {
protected:
    // $ holds ALPHA (file), GAMES (dir: ELITE, SUB) and UTILS (empty dir).
    static ImageBuilder Tree() {
        // The start sectors are fixed so that the expected lines can name them: 0x10 appears as
        // 000010, and ALPHA's 300 bytes as 0000012C.
        ImageBuilder img(640);
        img.AddFile("$", FileSpec{.name = "ALPHA", .load = 0x1900, .exec = 0x8023, .bytes = std::vector<std::uint8_t>(300),
                                  .start = 0x10});
        img.AddDirectory("$", DirSpec{.name = "GAMES", .start = 0x20});
        img.AddDirectory("$", DirSpec{.name = "UTILS", .start = 0x30});
        img.AddFile("$.GAMES", FileSpec{.name = "ELITE", .load = 0x2000, .exec = 0x2000,
                                        .bytes = std::vector<std::uint8_t>(10), .start = 0x40, .sequence = 0x03});
        img.AddDirectory("$.GAMES", DirSpec{.name = "SUB", .start = 0x50});
        return img;
    }

    // Goes through the Show form, which also sets the sink's title and name. The defaults list the
    // whole disc from the root at sector 2.
    listtest::RecordingSink ExAll(std::int64_t sector = 2, const std::string& path = "$") {
        listtest::RecordingSink sink;
        listings::ShowExAll(sector, path, sink);
        return sink;
    }
    listtest::RecordingSink CatAll(std::int64_t sector = 2, const std::string& path = "$") {
        listtest::RecordingSink sink;
        listings::ShowCatAll(sector, path, sink);
        return sink;
    }
};

TEST_F(RecursiveListingTest, ExAllOfATreeIsDepthFirstUnderBanners) {
    Load(Tree());
    const auto sink = ExAll();
    // A directory's entries are all written before the descent begins. GAMES and its SUB are then
    // finished before UTILS gets its turn. An empty directory adds a single carriage return after
    // its header.
    const std::string expected =
        Banner("$") + Header("$", "01", "$") +
        "ALPHA      WR (00)  00001900  00008023  0000012C  000010\r"
        "GAMES      DWR(00)  000020\r"
        "UTILS      DWR(00)  000030\r"
        "\r" +
        Banner("$.GAMES") + Header("GAMES", "01", "GAMES") +
        "ELITE      WR (03)  00002000  00002000  0000000A  000040\r"
        "SUB        DWR(00)  000050\r"
        "\r" +
        Banner("$.GAMES.SUB") + Header("SUB", "01", "SUB") + "\r" +
        Banner("$.UTILS") + Header("UTILS", "01", "UTILS") + "\r";
    EXPECT_EQ(sink.text, expected);
    EXPECT_EQ(sink.titles.back(), "*EXALL");
    EXPECT_EQ(sink.name, "$");
}

TEST_F(RecursiveListingTest, CatAllOfATreeWritesCatCells) {
    Load(Tree());
    const auto sink = CatAll();
    // A cell takes 20 characters including its two trailing blanks, and the three of the root
    // share one line. Here an empty directory ends with two carriage returns where *EXALL writes
    // one.
    const std::string expected =
        Banner("$") + Header("$", "01", "$") +
        "ALPHA      WR (00)  GAMES      DWR(00)  UTILS      DWR(00)  \r\r" +
        Banner("$.GAMES") + Header("GAMES", "01", "GAMES") + "ELITE      WR (03)  SUB        DWR(00)  \r\r" +
        Banner("$.GAMES.SUB") + Header("SUB", "01", "SUB") + "\r\r" +
        Banner("$.UTILS") + Header("UTILS", "01", "UTILS") + "\r\r";
    EXPECT_EQ(sink.text, expected);
    EXPECT_EQ(sink.titles.back(), "*CATALL");
    EXPECT_EQ(sink.name, "$");
}

TEST_F(RecursiveListingTest, PathsUseTheDirectoriesOwnNames) {
    ImageBuilder img = Tree();
    const std::int64_t games = 0x20 * 256;
    // A directory's own name sits at byte 1228, apart from the name in its parent's entry. The
    // carriage return falls on the S of "GAMES" and ends the name; without it the result would
    // read "PLAYS".
    const std::string play = "PLAY\r";
    for (std::size_t i = 0; i < play.size(); ++i) img.Poke8(games + 1228 + static_cast<std::int64_t>(i), play[i]);
    for (int i = 0; i < 10; ++i) img.Poke8(0x30 * 256 + 1228 + i, 0);  // UTILS: no own name
    for (int i = 0; i < 10; ++i) img.Poke8(2 * 256 + 1228 + i, 0);     // root: no own name
    Load(img);
    const auto sink = ExAll(2, "$");
    const auto lines = Lines(sink.text);
    std::vector<std::string> paths;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i)
        if (lines[i - 1] == kStars && lines[i + 1] == kStars) paths.push_back(lines[i]);
    // The starting path is used as it was passed in, so the root's blank name does not matter.
    // UTILS has no name to add, which leaves "$" and the separating dot.
    EXPECT_EQ(paths, (std::vector<std::string>{"$", "$.PLAY", "$.PLAY.SUB", "$."}));
    // The parent's entry line keeps the entry's own name.
    EXPECT_NE(sink.text.find("GAMES      DWR(00)  000020\r"), std::string::npos);
    EXPECT_EQ(sink.name, "$");
}

// A directory whose own name holds a line feed (a damaged disc): its banner
// path shows the code as "." and the listing keeps its lines.
TEST_F(RecursiveListingTest, ControlCodesInPathsAreShownAsDots) {
    ImageBuilder img = Tree();
    // The six bytes cover "GAMES" and one byte after it, with a line feed in the middle and
    // another control code at the end.
    const std::string bad = "PL\nAY\x01";
    for (std::size_t i = 0; i < bad.size(); ++i) img.Poke8(0x20 * 256 + 1228 + static_cast<std::int64_t>(i), bad[i]);
    Load(img);
    for (const auto& sink : {ExAll(2, "$"), CatAll(2, "$")}) {
        EXPECT_EQ(sink.text.find('\n'), std::string::npos);
        EXPECT_EQ(sink.text.find('\x01'), std::string::npos);
        const auto lines = Lines(sink.text);
        std::vector<std::string> paths;
        for (std::size_t i = 1; i + 1 < lines.size(); ++i)
            if (lines[i - 1] == kStars && lines[i + 1] == kStars) paths.push_back(lines[i]);
        // The dots have two sources. In "$.PL.AY..SUB" the second stands for the line feed, the
        // third for the code 1, and the first and last separate the levels.
        EXPECT_EQ(paths, (std::vector<std::string>{"$", "$.PL.AY.", "$.PL.AY..SUB", "$.UTILS"}));
    }
}

TEST_F(RecursiveListingTest, SubdirectoryThatIsNoDirectoryIsRefusedAndTheListingGoesOn) {
    ImageBuilder img = Tree();
    // ALPHA holds 300 zero bytes, so no "Hugo" is found there and GAMES is refused as a directory.
    img.SetEntryStart("$", "GAMES", 0x10);  // ALPHA's bytes
    Load(img);
    const std::string text = ExAll().text;
    const std::string afterRoot = "UTILS      DWR(00)  000030\r\r";
    const auto at = text.find(afterRoot);
    ASSERT_NE(at, std::string::npos);
    // The refusal takes the place of the banner and header of GAMES. SUB was reachable only
    // through GAMES and is gone too, while its sibling UTILS is listed as usual.
    EXPECT_EQ(text.substr(at + afterRoot.size()), kRefusal + Banner("$.UTILS") + Header("UTILS", "01", "UTILS") + "\r");
}

TEST_F(RecursiveListingTest, StartingDirectoryWithoutHugoIsOneRefusalLine) {
    Load(Tree());
    for (auto sink : {ExAll(0x10, "X"), CatAll(0x10, "X")}) {
        EXPECT_EQ(sink.text, kRefusal);
        // The name is set once even though nothing could be listed.
        EXPECT_EQ(sink.namesSet, 1);
    }
}

TEST_F(RecursiveListingTest, DescentSeesSlotsPastTheEndOfTheList) {
    // Slot 0 ends the list with a CR; slot 1 still names a directory.
    ImageBuilder img(640);
    img.AddDirectory("$", DirSpec{.name = "HIDDEN", .start = 0x20});
    img.SetEntryRaw("$", 1, FileSpec{.name = "AFTER", .attrs = "DR", .start = 0x20});
    // Byte 5 of the root is the first character of slot 0. The rest of that slot, with its D
    // attribute and start sector, is left as it was.
    img.Poke8(2 * 256 + 5, 13);
    Load(img);
    const std::string text = ExAll().text;
    // No entry line is printed, since the list ends at slot 0, but the descent still follows both
    // slots. They name the same sector, so the first gives the listing and the second the notice.
    // The path shows the directory's own name HIDDEN and not the entry name AFTER.
    EXPECT_EQ(text, Banner("$") + Header("$", "01", "$") + "\r" + Banner("$.HIDDEN") + Header("HIDDEN", "01", "HIDDEN") +
                        "\r" + "Directory Already Listed : $.HIDDEN\r");
}

TEST_F(RecursiveListingTest, CycleBackToTheRootEnds) {
    ImageBuilder img = Tree();
    // SUB's entry now names the root's sector, so the descent from GAMES arrives where the listing
    // began.
    img.SetEntryStart("$.GAMES", "SUB", 2);
    Load(img);
    const auto lines = Lines(ExAll().text);
    // The notice adds the root's own name "$" to the path by which it was reached, hence
    // "$.GAMES.$".
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Directory Already Listed : $.GAMES.$"), 1);
    // Three directories are listed, the root, GAMES and UTILS, with two rows of stars for each.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kStars), 2 * 3);
}

TEST_F(RecursiveListingTest, SharedDirectoriesAreListedOnce) {
    // Root and D1..D4 each hold 47 entries, all naming the next directory:
    // listed naively that would be 47^5 listings.
    ImageBuilder img(2560);
    std::vector<std::uint32_t> dirs;
    for (int i = 1; i <= 5; ++i)
        dirs.push_back(img.AddDirectory("$", DirSpec{.name = "D" + std::to_string(i)}));
    const std::vector<std::string> holders{"$", "$.D1", "$.D2", "$.D3", "$.D4"};
    std::vector<std::uint32_t> holderSectors;
    // The sectors are looked up by path before the loop below overwrites the root's entries, D1 to
    // D5 among them, with new names.
    for (const auto& h : holders) holderSectors.push_back(img.DirectorySector(h));
    // Write the entries directly: slot k of each holder names the next directory.
    for (std::size_t level = 0; level < holderSectors.size(); ++level) {
        const std::int64_t base = std::int64_t(holderSectors[level]) * 256 + 5;
        for (int slot = 0; slot < 47; ++slot) {
            const std::int64_t e = base + 26 * slot;
            const std::string name = "X" + std::to_string(slot);
            // The whole field of ten bytes is rewritten: the name, a carriage return to end it,
            // then zeros. This also clears any attribute bits in the field, so R and D have to be
            // set after it.
            for (int k = 0; k < 10; ++k) img.Poke8(e + k, k < int(name.size()) ? name[k] : (k == int(name.size()) ? 13 : 0));
            img.Poke8(e + 0, static_cast<std::uint8_t>(name[0] | 0x80));  // R
            img.Poke8(e + 3, static_cast<std::uint8_t>(img.Peek8(e + 3) | 0x80));  // D
            // The root (level 0) names D1, and so on up to D4 (level 4), which names D5. D5 keeps
            // its own empty list and ends the chain.
            img.Poke24(e + 22, dirs[level]);
        }
    }
    Load(img);
    const auto lines = Lines(ExAll().text);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kStars), 2 * 6);
    const auto repeats = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("Directory Already Listed : ", 0) == 0;
    });
    // In each of the five holders one slot leads to a new directory and the other 46 meet it
    // again, which makes 230 notices. The listed directories are the root and D1 to D5, six in
    // all.
    EXPECT_EQ(repeats, 46 * 5);
}

TEST_F(RecursiveListingTest, EndlessChainStopsAtTheDepthBound) {
    // 131 directories, each holding one entry "D" that names the next.
    ImageBuilder img(2560);
    // Writes slot 0 of a directory as the entry "D". Its fourth byte has nothing but the top bit
    // set, because the name has already ended at the carriage return.
    const auto entryD = [&img](std::int64_t dirSector, std::uint32_t target) {
        const std::int64_t e = dirSector * 256 + 5;
        img.PokeBytes(e, {'D' | 0x80, 13, 0, 0x80});  // R and D attributes
        img.Poke24(e + 22, target);
    };
    entryD(2, 7);
    for (std::uint32_t i = 0; i < 131; ++i) {
        // The directories lie five sectors apart, as each takes 1280 bytes. The first is at sector
        // 7 and the last at 7 + 5 * 130 = 657, well inside the image.
        const std::int64_t d = (7 + 5 * std::int64_t(i)) * 256;
        // These directories are written by hand, so both "Hugo" marks are needed, near the start
        // and at byte 1275. Without them the listing would refuse the first one and the depth
        // bound would not be reached.
        img.PokeBytes(d + 1, {'H', 'u', 'g', 'o'});
        img.PokeBytes(d + 1275, {'H', 'u', 'g', 'o'});
        img.PokeBytes(d + 1228, {'D', 13});
        if (i < 130) entryD(7 + 5 * i, 7 + 5 * (i + 1));
    }
    Load(img);
    const auto lines = Lines(ExAll().text);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kStars), 2 * 129);  // the root and 128 levels
    // The directory at level 129 is the first one refused for its depth, so its path is "$"
    // followed by 129 times ".D". The chain has 131 below the root, so the bound and not the end
    // of the chain stops it.
    std::string tooDeep = "Directory Too Deep : $";
    for (int i = 0; i < 129; ++i) tooDeep += ".D";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), tooDeep), 1);
    // As the last line, the notice shows that nothing below the refused directory is touched.
    EXPECT_EQ(lines.back(), tooDeep);
}

TEST_F(RecursiveListingTest, ClosedSinkStopsTheListing) {
    Load(Tree());
    listtest::RecordingSink sink;
    sink.closeAfter = 4;
    listings::ShowCatAll(2, "$", sink);
    // The sink closes itself on the fourth chunk but would still record a fifth, so the count
    // proves that the producer looked at Open and stopped.
    EXPECT_EQ(sink.chunks.size(), 4u);
}

TEST_F(RecursiveListingTest, FolderListingSetsNoTitleOrName) {
    Load(Tree());
    listtest::RecordingSink sink;
    // WriteExAll gives the same text as ShowExAll but leaves the title and the name of the sink
    // alone, for callers that put several listings into one.
    listings::WriteExAll(2, "$", sink);
    EXPECT_TRUE(sink.titles.empty());
    EXPECT_EQ(sink.namesSet, 0);
    EXPECT_EQ(sink.text, ExAll().text);
}

}  // namespace
