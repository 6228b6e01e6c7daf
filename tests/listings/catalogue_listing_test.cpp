// The *CAT and *EX listings of one directory: header, entry cells, *EX lines,
// the line structure of *CAT and the refusal of a sector without "Hugo".
#include <gtest/gtest.h>

#include "listing_fixture.h"
#include "listings/catalogue_listing.h"

namespace {

using listtest::kRefusal;

using listtest::Blanks;
using listtest::Lines;
using testsupport::DirSpec;
using testsupport::FileSpec;
using testsupport::ImageBuilder;

class CatalogueListingTest : public listtest::ListingTest {
protected:
    // Sector 2 is the root, which starts at byte 2 * 256 = 512. The title is checked on each call,
    // so a refused sector must set it exactly once too.
    std::string Cat(std::int64_t sector = 2) {
        listtest::RecordingSink sink;
        listings::ShowCat(sector, sink);
        EXPECT_EQ(sink.titles, std::vector<std::string>{"*CAT"});
        EXPECT_EQ(sink.namesSet, 0);
        return sink.text;
    }
    std::string Ex(std::int64_t sector = 2) {
        listtest::RecordingSink sink;
        listings::ShowEX(sector, sink);
        EXPECT_EQ(sink.titles, std::vector<std::string>{"*EX"});
        EXPECT_EQ(sink.namesSet, 0);
        return sink.text;
    }
    // `count` entries named E00, E01, ... written straight into the root's slots.
    static void FillRoot(ImageBuilder& img, int count) {
        // The buffer holds the E, two digits and the closing null, so count may not pass 100. The
        // directory is full sooner: 47 slots of 26 bytes from offset 5 end at 1227, just before
        // its own name at 1228.
        for (int i = 0; i < count; ++i) {
            char name[4];
            std::snprintf(name, sizeof name, "E%02d", i);
            img.SetEntryRaw("$", i, FileSpec{.name = name, .start = 100u + static_cast<std::uint32_t>(i)});
        }
    }
};

// Title, drive and directory are padded to 19 columns, so the right halves line up: "Drive:0"
// takes 12 blanks, "Dir. $" takes 13.
const std::string kRootHeader = "$" + Blanks(18) + " (01)\r" + "Drive:0" + Blanks(12) + " Option 00 (Off )\r" +
                                "Dir. $" + Blanks(13) + " Lib. \"Unset\"\r\r";

TEST_F(CatalogueListingTest, EmptyRootCatIsHeaderAndTwoEmptyLines) {
    // *CAT ends its row of cells with one carriage return and the list with another; both still
    // come when there are no cells.
    Load(ImageBuilder(640));
    EXPECT_EQ(Cat(), kRootHeader + "\r\r");
}

TEST_F(CatalogueListingTest, EmptyRootExIsHeaderAlone) {
    Load(ImageBuilder(640));
    EXPECT_EQ(Ex(), kRootHeader);
}

TEST_F(CatalogueListingTest, HeaderLineTwoForEveryBootOption) {
    struct Case {
        std::uint8_t option;
        std::string line;
    };
    // The option byte is shown in hex, 255 as FF, and only 0 to 3 have a word. 19 columns and 11
    // for the option make 30; a bracketed word adds 6, empty brackets add 2, hence 36 and 32.
    const std::vector<Case> cases{
        {0, "Drive:0            " " Option 00 (Off )"},
        {1, "Drive:0            " " Option 01 (Load)"},
        {2, "Drive:0            " " Option 02 (Run )"},
        {3, "Drive:0            " " Option 03 (Exec)"},
        {4, "Drive:0            " " Option 04 ()"},
        {5, "Drive:0            " " Option 05 ()"},
        {255, "Drive:0            " " Option FF ()"},
    };
    for (const Case& c : cases) {
        ImageBuilder img(640);
        img.SetBootOption(c.option);
        Load(img);
        const auto lines = Lines(Cat());
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.line) << int(c.option);
        EXPECT_EQ(lines[1].size(), c.option < 4 ? 36u : 32u);
    }
}

TEST_F(CatalogueListingTest, HeaderTitleAndSequenceAndUnnamedRoot) {
    ImageBuilder img(640);
    // 19 letters fill the title field to its last column, so no padding is left before the
    // sequence number.
    img.SetTitle("$", "ABCDEFGHIJKLMNOPQRS");
    img.SetDirectorySequence("$", 0x42);
    for (int i = 0; i < 10; ++i) img.Poke8(2 * 256 + 1228 + i, 0);  // no own name
    Load(img);
    const auto lines = Lines(Ex());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "ABCDEFGHIJKLMNOPQRS (42)");
    // The root's own name was wiped above, so this $ cannot have been read from it.
    EXPECT_EQ(lines[2], "Dir. $             " " Lib. \"Unset\"");
    EXPECT_EQ(lines[2].size(), 32u);
    EXPECT_EQ(lines[3], "");
}

TEST_F(CatalogueListingTest, EntryCellsAndExLines) {
    ImageBuilder img(640);
    img.SetEntryRaw("$", 0, FileSpec{.name = "ABCDEFGHIJ", .load = 0xFFFF1900, .exec = 0x8023,
                                     .length = 0x12C, .attrs = "WR", .start = 0x10, .sequence = 0x07});
    img.SetEntryRaw("$", 1, FileSpec{.name = "ALL", .attrs = "RWLDE", .start = 0x123456, .sequence = 0x99});
    img.SetEntryRaw("$", 2, FileSpec{.name = "DIR", .attrs = "DLR", .start = 0x20});
    img.SetEntryRaw("$", 3, FileSpec{.name = "NONE", .length = 0, .attrs = "", .start = 0x30});
    Load(img);
    const auto lines = Lines(Ex());
    ASSERT_EQ(lines.size(), 8u);
    // Load, exec and length have eight digits, the start sector six: 20 columns of cell, three
    // times 8 + 2, then 6 make 56.
    EXPECT_EQ(lines[4], "ABCDEFGHIJ WR (07)  FFFF1900  00008023  0000012C  000010");
    // The attribute field has three columns, filled in the order E, D, L, W, R, so with all five
    // set only EDL shows. No load, exec or length follows, which leaves 20 + 6 = 26 columns.
    EXPECT_EQ(lines[5], "ALL        EDL(99)  123456");
    EXPECT_EQ(lines[6], "DIR        DLR(00)  000020");
    EXPECT_EQ(lines[7], "NONE          (00)  00000000  00000000  00000000  000030");
    EXPECT_EQ(lines[4].size(), 56u);
    EXPECT_EQ(lines[5].size(), 26u);
    const auto cat = Lines(Cat());
    // A *CAT cell is the first 20 columns of the *EX line, and its two closing blanks stay even
    // after the last cell.
    EXPECT_EQ(cat[4], "ABCDEFGHIJ WR (07)  ALL        EDL(99)  DIR        DLR(00)  NONE          (00)  ");
}

TEST_F(CatalogueListingTest, CatPutsFourCellsToALine) {
    struct Case {
        int entries;
        std::vector<std::size_t> lengths;  // of the lines after the header
    };
    std::vector<Case> cases{{0, {0, 0}}, {1, {20, 0}}, {4, {80, 0}}, {5, {80, 20, 0}}, {8, {80, 80, 0}}};
    // 47 entries make 11 full lines of four 20-column cells and one of three, 60 columns, before
    // the closing empty line.
    Case all{47, {}};
    for (int i = 0; i < 11; ++i) all.lengths.push_back(80);
    all.lengths.push_back(60);
    all.lengths.push_back(0);
    cases.push_back(all);
    for (const Case& c : cases) {
        ImageBuilder img(640);
        FillRoot(img, c.entries);
        Load(img);
        const std::string text = Cat();
        // Tests that the text starts with the header; without that the substr below would cut at
        // the wrong place.
        ASSERT_EQ(text.rfind(kRootHeader, 0), 0u) << c.entries;
        const auto lines = Lines(text.substr(kRootHeader.size()));
        std::vector<std::size_t> lengths;
        for (const auto& l : lines) lengths.push_back(l.size());
        EXPECT_EQ(lengths, c.lengths) << c.entries;
        EXPECT_EQ(text.back(), '\r');
    }
}

TEST_F(CatalogueListingTest, ExListsEveryEntryOneToALine) {
    ImageBuilder img(640);
    FillRoot(img, 47);
    Load(img);
    const auto lines = Lines(Ex());
    ASSERT_EQ(lines.size(), 4u + 47u);
    EXPECT_EQ(lines[4].substr(0, 3), "E00");
    EXPECT_EQ(lines[50].substr(0, 3), "E46");
}

TEST_F(CatalogueListingTest, NameStartingWithCarriageReturnEndsTheList) {
    // 13 | 0x80 is 141: bit 7 of a name byte carries an attribute, so it has to be dropped before
    // the compare. Slot 2 still holds E02, yet nothing after the end mark may be listed.
    for (std::uint8_t end : {std::uint8_t{13}, std::uint8_t{0}, std::uint8_t{13 | 0x80}}) {
        ImageBuilder img(640);
        FillRoot(img, 3);
        img.Poke8(2 * 256 + 5 + 26, end);  // slot 1's first name byte
        Load(img);
        const auto lines = Lines(Ex());
        ASSERT_EQ(lines.size(), 5u) << int(end);
        EXPECT_EQ(lines[4].substr(0, 3), "E00");
    }
}

// A damaged disc's names, title and own name holding control codes (a line
// feed among them): the listing shows each as ".", as the hex view shows an
// unprintable byte, and no line of it is broken.
TEST_F(CatalogueListingTest, ControlCodesInNamesAreShownAsDots) {
    ImageBuilder img(640);
    // The literal is split because a hex escape takes in each hex digit that follows: "\x07B"
    // would be the single character 0x7B.
    img.SetEntryRaw("$", 0, FileSpec{.name = std::string("A\x07" "B"), .start = 0x10});
    img.SetEntryRaw("$", 1, FileSpec{.name = std::string("LINE\nFEED"), .start = 0x11});
    img.SetEntryRaw("$", 2, FileSpec{.name = std::string("\x1B" "ESC\x7F"), .start = 0x12});
    img.SetTitle("$", std::string("TI\nTLE\x0C"));
    const std::string own = std::string("R\x0A" "OOT");
    for (std::size_t i = 0; i < 10; ++i) img.Poke8(2 * 256 + 1228 + static_cast<std::int64_t>(i), i < own.size() ? own[i] : 0);
    Load(img);
    for (const std::string& text : {Ex(), Cat()}) {
        // 127 is refused along with the codes below 32, and a carriage return may only be a line
        // end, which the line count below confirms.
        for (char c : text) EXPECT_TRUE(c == '\r' || (c >= 32 && c < 127)) << int(static_cast<unsigned char>(c));
    }
    const auto ex = Lines(Ex());
    ASSERT_EQ(ex.size(), 7u);
    EXPECT_EQ(ex[0], "TI.TLE.             (01)");
    EXPECT_EQ(ex[2], "Dir. R.OOT          Lib. \"Unset\"");
    EXPECT_EQ(ex[4].substr(0, 11), "A.B        ");
    EXPECT_EQ(ex[5].substr(0, 11), "LINE.FEED  ");
    EXPECT_EQ(ex[6].substr(0, 11), ".ESC.      ");
    EXPECT_EQ(Lines(Cat())[4].substr(0, 60), "A.B        WR (00)  LINE.FEED  WR (00)  .ESC.      WR (00)  ");
}

TEST_F(CatalogueListingTest, SectorWithoutHugoIsRefused) {
    struct Case {
        const char* what;
        std::int64_t offset;
        std::uint8_t value;
    };
    // Bytes 513 and 516 are the first and last letters of the marker. It is compared with case and
    // with all eight bits, unlike the first byte of a name.
    for (const Case& c : {Case{"lower-case h", 2 * 256 + 1, 'h'}, Case{"o with bit 7", 2 * 256 + 4, 'o' | 0x80}}) {
        ImageBuilder img(640);
        img.Poke8(c.offset, c.value);
        Load(img);
        EXPECT_EQ(Cat(), kRefusal) << c.what;
        EXPECT_EQ(Ex(), kRefusal) << c.what;
    }
    // The second marker is not looked at.
    ImageBuilder img(640);
    img.RemoveHugo("$", false, true);
    Load(img);
    EXPECT_EQ(Cat(), kRootHeader + "\r\r");
}

TEST_F(CatalogueListingTest, SectorsPastTheDiscAreRefused) {
    Load(ImageBuilder(640));
    // The last sector here is 639. Sector 0x7FFFFF starts at byte 2147483392, so offsets inside
    // that directory run past a signed 32-bit number.
    EXPECT_EQ(Cat(0x7FFFFF), kRefusal);
    EXPECT_EQ(Ex(-1), kRefusal);
}

TEST_F(CatalogueListingTest, ClosedSinkStopsTheListing) {
    ImageBuilder img(640);
    FillRoot(img, 47);
    Load(img);
    listtest::RecordingSink sink;
    // 51 lines are due, but once the sink has closed after its second chunk no third may reach it.
    sink.closeAfter = 2;
    listings::ShowEX(2, sink);
    EXPECT_EQ(sink.chunks.size(), 2u);
}

}  // namespace
