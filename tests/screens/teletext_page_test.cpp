// Teletext pages: where a file's page starts, and how each control code,
// graphics set, held graphic, double height, conceal and flashing draw cells.
// Cells are checked pixel by pixel against glyphs made here from the test font
// and the sixel geometry, independently of the renderer.
#include <gtest/gtest.h>

#include <random>

#include "disc/module1.h"
#include "screens/teletext_view.h"
#include "screens_fixture.h"
#include "support/fake_host.h"

using namespace screenstest;
using screens::Rgb;

namespace {

// Test font word of code c, row k: distinct for every code, never 0 but for the
// blank space.
int Word(int code, int k) { return code == 32 ? 0 : 0x200 | ((code * 37 + k * 11) & 0x1FF); }

std::vector<std::uint8_t> TestFontBytes() {
    std::vector<std::uint8_t> b(3456);
    for (int code = 32; code < 128; ++code)
        for (int k = 0; k < 18; ++k) {
            b[36 * (code - 32) + 2 * k] = Word(code, k) & 255;
            b[36 * (code - 32) + 2 * k + 1] = Word(code, k) >> 8;
        }
    return b;
}

enum Kind { kText, kBlocks, kSeparatedBlocks };
enum Half { kFull, kUpper, kLower };

// Glyph row g (0 to 19) of a code as the page should show it.
std::uint32_t ExpectedRow(Kind kind, int code, int g) {
    const int i = (code & 127) - 32;
    if (kind == kText || (i & 32)) return g < 2 ? 0 : static_cast<std::uint32_t>(Word(i + 32, g - 2)) << 2;
    const bool separated = kind == kSeparatedBlocks;
    int bandBits;  // the index bits of the left and right sixel of the band
    if (separated) {
        if (g <= 3) bandBits = 0;
        else if (g >= 6 && g <= 11) bandBits = 1;
        else if (g >= 14 && g <= 17) bandBits = 2;
        else return 0;
    } else {
        bandBits = g <= 5 ? 0 : g <= 13 ? 1 : 2;
    }
    const int leftBit[] = {0, 2, 4}, rightBit[] = {1, 3, 6};
    std::uint32_t row = 0;
    if (i >> leftBit[bandBits] & 1) row |= separated ? 0x3C0 : 0xFC0;
    if (i >> rightBit[bandBits] & 1) row |= separated ? 0x00F : 0x03F;
    return row;
}

struct Cell {
    Kind kind;
    int code;  // 32 for a space
    Rgb fg;
    Rgb bg;
    Half half = kFull;
};

class TeletextPageTest : public ::testing::Test {
protected:
    TeletextPageTest() {
        MakeBlankDisc();
        TempWrite();
        EXPECT_TRUE(view.BuildMode7Font(fontDir));
        page.assign(1000, ' ');
    }
    void TempWrite() {
        fontDir = std::filesystem::temp_directory_path() / ("screens-font-" + std::to_string(::getpid()));
        std::filesystem::create_directories(fontDir);
        const auto bytes = TestFontBytes();
        FILE* f = std::fopen((fontDir / "Teletext.fnt").c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    ~TeletextPageTest() override { std::filesystem::remove_all(fontDir); }

    void SetRow(int r, std::initializer_list<int> bytes) {
        int c = 0;
        for (int b : bytes) page[40 * r + c++] = static_cast<std::uint8_t>(b);
    }
    // Shows `page` as a 1024-byte file (the page from its byte 0).
    void Open() {
        list.SelectOnly("PAGE", 50, page, 1024);
        view.Event_Open();
    }
    void ExpectCell(int r, int c, const Cell& e) {
        for (int y = 0; y < 20; ++y) {
            const int g = e.half == kFull ? y : e.half == kUpper ? y / 2 : y / 2 + 10;
            const std::uint32_t bits = ExpectedRow(e.kind, e.code, g);
            for (int x = 0; x < 12; ++x) {
                const Rgb expected = (bits >> (11 - x) & 1) ? e.fg : e.bg;
                ASSERT_EQ(view.srcPic.ColourAt(12 * c + x, 20 * r + y), expected)
                    << "cell (" << r << ", " << c << ") pixel (" << x << ", " << y << ")";
            }
        }
    }
    void ExpectSpace(int r, int c, Rgb bg = kBlack) { ExpectCell(r, c, {kText, 32, bg, bg}); }

    FakeHost host;
    FakeList list;
    FakeTeletextWindow window;
    screens::TeletextView view{window, screens::SelectedRowOf(list.Access())};
    std::filesystem::path fontDir;
    std::vector<std::uint8_t> page;
};

TEST(PageStartTest, ThePageStartsAtByteZeroOnlyForSomeLengths) {
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
        {960, 0}, {1000, 0}, {1023, 0}, {1024, 0}, {1025, 0}, {50000, 0},
        {0, 104}, {959, 104}, {961, 104}, {999, 104}, {1001, 104}, {1022, 104}};
    for (auto [length, start] : cases) EXPECT_EQ(screens::PageStart(length), start) << length;
}

TEST_F(TeletextPageTest, PlainTextIsWhiteOnBlackAndHighBytesShowTheirLowCodes) {
    SetRow(0, {'H', 'i', 0xC1, 0xE1});
    Open();
    EXPECT_EQ(window.title, "View Teletext File - PAGE");
    ExpectCell(0, 0, {kText, 'H', kWhite, kBlack});
    ExpectCell(0, 1, {kText, 'i', kWhite, kBlack});
    ExpectCell(0, 2, {kText, 'A', kWhite, kBlack});
    ExpectCell(0, 3, {kText, 'a', kWhite, kBlack});
    ExpectSpace(24, 39);
}

TEST_F(TeletextPageTest, LowBytesActAsControlCodes) {
    SetRow(1, {5, 'X', 0x11, 0x7F});  // magenta text, then red graphics
    Open();
    ExpectSpace(1, 0);
    ExpectCell(1, 1, {kText, 'X', kMagenta, kBlack});
    ExpectSpace(1, 2);
    ExpectCell(1, 3, {kBlocks, 0x7F, kRed, kBlack});
}

TEST_F(TeletextPageTest, ContiguousAndSeparatedGraphics) {
    SetRow(0, {0x91, 0x7F, 0x9A, 0x7F, 0x23, 0x99, 0x35, 0x41});
    Open();
    ExpectSpace(0, 0);
    ExpectCell(0, 1, {kBlocks, 0x7F, kRed, kBlack});
    ExpectSpace(0, 2);
    ExpectCell(0, 3, {kSeparatedBlocks, 0x7F, kRed, kBlack});
    ExpectCell(0, 4, {kSeparatedBlocks, 0x23, kRed, kBlack});
    ExpectSpace(0, 5);
    ExpectCell(0, 6, {kBlocks, 0x35, kRed, kBlack});
    ExpectCell(0, 7, {kText, 'A', kRed, kBlack});  // capitals stay letters in graphics
}

TEST_F(TeletextPageTest, HeldGraphicsShowInControlCells) {
    SetRow(0, {0x91, 0x9E, 0x7F, 0x97, 0x41});
    SetRow(1, {0x91, 0x9E, 0x7F, 0x81});
    SetRow(2, {0x92, 0x9E, 0x35, 0x9A, 0x9F, 0x96});
    SetRow(3, {0x93, 0x9E, 0x35, 0x41, 0x88, 0x98});
    Open();
    // Nothing held yet, then the block, then 0x97 shows it in the old colour.
    ExpectSpace(0, 0);
    ExpectSpace(0, 1);
    ExpectCell(0, 2, {kBlocks, 0x7F, kRed, kBlack});
    ExpectCell(0, 3, {kBlocks, 0x7F, kRed, kBlack});
    ExpectCell(0, 4, {kText, 'A', kWhite, kBlack});
    // 0x81 turns graphics off at once: a space.
    ExpectSpace(1, 3);
    // The held code takes the set in force where it is shown; 0x9F shows a space.
    ExpectCell(2, 3, {kSeparatedBlocks, 0x35, kGreen, kBlack});
    ExpectSpace(2, 4);
    ExpectSpace(2, 5);
    // A letter is not held; 0x88 makes the held block flash (hidden in phase 0);
    // 0x98 hides its own cell.
    ExpectCell(3, 3, {kText, 'A', kYellow, kBlack});
    ExpectSpace(3, 4);
    ExpectSpace(3, 5);
}

TEST_F(TeletextPageTest, BackgroundCodesTakeHoldAtTheirOwnCell) {
    SetRow(0, {0x81, 0x9D, 'A', 0x9C, 'B'});
    Open();
    ExpectSpace(0, 0);
    ExpectSpace(0, 1, kRed);
    ExpectCell(0, 2, {kText, 'A', kRed, kRed});
    ExpectSpace(0, 3, kBlack);
    ExpectCell(0, 4, {kText, 'B', kRed, kBlack});
    ExpectSpace(0, 39);
    // The next row starts afresh.
    ExpectSpace(1, 0);
}

TEST_F(TeletextPageTest, ConcealHidesOnlyItsOwnCell) {
    SetRow(0, {0x98, 'X', 'Y'});
    SetRow(1, {0x94, 0x9E, 0x7F, 0x98, 0x7F});
    Open();
    ExpectSpace(0, 0);
    ExpectCell(0, 1, {kText, 'X', kWhite, kBlack});
    ExpectCell(0, 2, {kText, 'Y', kWhite, kBlack});
    ExpectCell(1, 3, {kBlocks, 0x7F, kBlack, kBlack});  // the held block, drawn in the background colour
    ExpectCell(1, 4, {kBlocks, 0x7F, kBlue, kBlack});
}

TEST_F(TeletextPageTest, DoubleHeightSpansTwoRows) {
    SetRow(3, {0x8D, 'H', 'I'});
    SetRow(4, {'Q', 0x8D, 'J', 'K'});
    Open();
    ExpectCell(3, 1, {kText, 'H', kWhite, kBlack, kUpper});
    ExpectCell(3, 2, {kText, 'I', kWhite, kBlack, kUpper});
    ExpectSpace(4, 0);  // before its own 0x8D a lower row shows spaces
    ExpectCell(4, 2, {kText, 'J', kWhite, kBlack, kLower});
    ExpectCell(4, 3, {kText, 'K', kWhite, kBlack, kLower});
    ExpectSpace(4, 4);
    ExpectCell(5, 0, {kText, ' ', kBlack, kBlack});
}

TEST_F(TeletextPageTest, RowsAlternateUpperAndLower) {
    for (int r : {0, 1, 2}) SetRow(r, {0x8D, 'A'});
    SetRow(3, {'Z'});
    Open();
    ExpectCell(0, 1, {kText, 'A', kWhite, kBlack, kUpper});
    ExpectCell(1, 1, {kText, 'A', kWhite, kBlack, kLower});
    ExpectCell(2, 1, {kText, 'A', kWhite, kBlack, kUpper});
    ExpectSpace(3, 0);  // a lower row too
}

TEST_F(TeletextPageTest, FlashingIsHiddenInPhaseZeroAndEachTickFlips) {
    SetRow(0, {0x88, 'X', 0x89, 'Y'});
    Open();
    ExpectSpace(0, 1);
    ExpectCell(0, 3, {kText, 'Y', kWhite, kBlack});
    view.Timer1_Action();
    EXPECT_EQ(view.state.Mode7FlashOn, 1);
    ExpectCell(0, 1, {kText, 'X', kWhite, kBlack});
    view.Timer1_Action();
    ExpectSpace(0, 1);
}

TEST_F(TeletextPageTest, DoubleHeightOnTheLastRowIsClearedByTheTick) {
    SetRow(24, {0x8D, 'A'});
    SetRow(0, {'B'});
    Open();
    EXPECT_EQ(view.state.CurrentLineBottom, 1);
    view.Timer1_Action();
    ExpectCell(0, 0, {kText, 'B', kWhite, kBlack});
}

TEST_F(TeletextPageTest, TheBorderIsNeverDrawn) {
    std::fill(page.begin(), page.end(), 0x7F);
    Open();
    for (int y = 0; y < 504; ++y)
        for (int x = 480; x < 484; ++x) ASSERT_EQ(view.srcPic.ColourAt(x, y), kWhite);
    for (int y = 500; y < 504; ++y)
        for (int x = 0; x < 484; ++x) ASSERT_EQ(view.srcPic.ColourAt(x, y), kWhite);
    view.srcPic.Clear();
    view.Timer1_Action();
    ExpectCell(24, 39, {kText, 0x7F, kWhite, kBlack});
}

TEST_F(TeletextPageTest, TheFileLengthChoosesWhereThePageStarts) {
    std::vector<std::uint8_t> file(1200, ' ');
    file[0] = 'S';      // the page from byte 0
    file[104] = 'T';    // the page from byte 104
    Poke(60 * 256, file);
    for (auto [length, code] : {std::pair{960, 'S'}, {1000, 'S'}, {1023, 'S'}, {1200, 'S'}, {500, 'T'}}) {
        list.rows.clear();
        list.AddFile("F", length, 60);
        Module1::mSelectedItem = 0;
        view.Event_Open();
        ExpectCell(0, 0, {kText, code, kWhite, kBlack});
    }
}

TEST_F(TeletextPageTest, NothingPastTheFilesEndComesFromTheDisc) {
    // The disc holds letters after the file; the page shows blank cells there.
    Poke(60 * 256, std::vector<std::uint8_t>(2048, 'U'));
    list.rows.clear();
    list.AddFile("F", 960, 60);
    Module1::mSelectedItem = 0;
    view.Event_Open();
    ExpectCell(23, 39, {kText, 'U', kWhite, kBlack});  // the file's last byte
    for (int c = 0; c < 40; ++c) ExpectSpace(24, c);
    // 500 bytes from byte 104: 396 of them, up to row 9 column 35.
    list.rows.clear();
    list.AddFile("F", 500, 60);
    view.Event_Open();
    ExpectCell(9, 35, {kText, 'U', kWhite, kBlack});
    ExpectSpace(9, 36);
    for (int r = 10; r < 25; ++r) ExpectSpace(r, 20);
    // An empty file or a directory row: a blank page.
    list.rows.clear();
    list.AddFile("F", 0, 60);
    view.Event_Open();
    for (int r = 0; r < 25; ++r) ExpectSpace(r, 0);
}

TEST_F(TeletextPageTest, AWholeThousandBytePageIsShownFromItsFirstByte) {
    // A page as editors save it: 25 rows of 40, no header, 1000 bytes; the
    // disc bytes after it are something else entirely.
    const std::string header = "P100 SECTROVE 100 Sat 12 Dec  18:42:07 X";
    ASSERT_EQ(header.size(), 40u);
    std::vector<std::uint8_t> file(1000);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 40; ++c)
            file[40 * r + c] = static_cast<std::uint8_t>(r == 0 ? header[c] : 'a' + (r + c) % 26);
    std::vector<std::uint8_t> disc = file;
    disc.resize(1280, '#');
    Poke(70 * 256, disc);
    list.rows.clear();
    list.AddFile("PAGE1", 1000, 70);
    Module1::mSelectedItem = 0;
    view.Event_Open();
    for (int c = 0; c < 40; ++c) ExpectCell(0, c, {kText, header[c], kWhite, kBlack});
    for (int c = 0; c < 40; ++c) ExpectCell(24, c, {kText, 'a' + (24 + c) % 26, kWhite, kBlack});
}

TEST_F(TeletextPageTest, EachTickFollowsTheSelectionAndAMissingRowKeepsThePage) {
    SetRow(0, {'A'});
    Open();
    Poke(80 * 256, std::vector<std::uint8_t>(1024, 'B'));
    list.AddFile("OTHER", 1024, 80);
    Module1::mSelectedItem = 1;
    view.Timer1_Action();
    EXPECT_EQ(window.title, "View Teletext File - OTHER");
    ExpectCell(0, 0, {kText, 'B', kWhite, kBlack});
    for (std::int64_t stale : {std::int64_t{-1}, std::int64_t{2}, std::int64_t{99}}) {
        Module1::mSelectedItem = stale;
        view.Timer1_Action();
        EXPECT_EQ(window.title, "View Teletext File - OTHER");
        ExpectCell(0, 0, {kText, 'B', kWhite, kBlack});
    }
}

TEST_F(TeletextPageTest, AMissingFontIsReportedAndDrawsNothing) {
    FakeTeletextWindow other;
    screens::TeletextView fresh(other, screens::SelectedRowOf(list.Access()));
    EXPECT_FALSE(fresh.BuildMode7Font(std::nullopt));
    EXPECT_FALSE(fresh.BuildMode7Font(fontDir / "nowhere"));
    const std::string missing = "Cannot open Teletext font file teletext.fnt" + (fontDir / "nowhere" / "Teletext.fnt").string();
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Cannot find Teletext font file teletext.fnt", missing}));
    EXPECT_EQ(host.messageTitles, (std::vector<std::string>{"", ""}));
}

TEST_F(TeletextPageTest, RandomPagesDrawOnlyTeletextColours) {
    std::mt19937 rng(77);
    for (int round = 0; round < 60; ++round) {
        for (auto& b : page) b = static_cast<std::uint8_t>(rng());
        Open();
        view.state.CurrentLineBottom = rng() % 2;
        view.Timer1_Action();
        for (int y = 0; y < 500; y += 3)
            for (int x = 0; x < 480; x += 5) {
                const Rgb c = view.srcPic.ColourAt(x, y);
                const bool known = c == kBlack || c == kRed || c == kGreen || c == kYellow || c == kBlue ||
                                   c == kMagenta || c == kCyan || c == kWhite;
                ASSERT_TRUE(known);
            }
    }
}

}  // namespace
