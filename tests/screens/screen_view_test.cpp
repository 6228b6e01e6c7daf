// The screen view without a window: decoding of every mode into the picture,
// placement, lengths, palettes, flashing colours, buttons and Reset.
#include <gtest/gtest.h>

#include <random>

#include "disc/module1.h"
#include "screens/screen_view.h"
#include "screens_fixture.h"
#include "support/fake_host.h"

using namespace screenstest;
using screens::Rgb;
using screens::ScreenView;

namespace {

constexpr std::int64_t kSector = 100;  // where the test files lie

class ScreenViewTest : public ::testing::Test {
protected:
    ScreenViewTest() {
        MakeBlankDisc();
        view.Event_Open();
    }

    // Puts `bytes` on the disc as the selected file and renders it in `mode`.
    void Show(int mode, const std::vector<std::uint8_t>& bytes, std::int64_t length = -1) {
        list.SelectOnly("SCREEN", kSector, bytes, length < 0 ? static_cast<std::int64_t>(bytes.size()) : length);
        view.Tag = mode;
        view.Show_File();
    }
    Rgb At(int x, int y) const { return view.srcPic.ColourAt(x, y); }
    // Every pixel of picture rows y0..y1 has the colour.
    bool RowsAre(int y0, int y1, Rgb colour) const {
        for (int y = y0; y <= y1; ++y)
            for (int x = 0; x < 640; ++x)
                if (At(x, y) != colour) return false;
        return true;
    }

    FakeHost host;
    FakeList list;
    FakeScreenWindow window;
    ScreenView view{window, screens::SelectedRowOf(list.Access())};
};

// Bytes of one character row in the mode, by the BBC's screen layout.
std::int64_t LayoutBytes(int mode) { return mode == 4 || mode == 5 ? 320 : 640; }

std::vector<std::uint8_t> FirstByte(std::uint8_t b, std::size_t size = 640) {
    std::vector<std::uint8_t> v(size, 0);
    v[0] = b;
    return v;
}

// One decoding case: a file of one character row whose first byte is `byte`,
// the rest 0; picture rows 0 and 1 show `runs` (first column, last column,
// colour) and black elsewhere.
struct DecodeCase {
    int mode;
    std::uint8_t byte;
    std::vector<std::tuple<int, int, Rgb>> runs;
};

TEST_F(ScreenViewTest, EachModeDecodesItsFirstByteCellByCell) {
    const std::vector<DecodeCase> cases = {
        {0, 0x80, {{0, 0, kWhite}}},
        {0, 0x01, {{7, 7, kWhite}}},
        {0, 0xA5, {{0, 0, kWhite}, {2, 2, kWhite}, {5, 5, kWhite}, {7, 7, kWhite}}},
        {4, 0x01, {{14, 15, kWhite}}},
        {4, 0x80, {{0, 1, kWhite}}},
        {1, 0x88, {{0, 1, kWhite}}},   // logical 3
        {1, 0x80, {{0, 1, kYellow}}},  // logical 2
        {1, 0x08, {{0, 1, kRed}}},     // logical 1
        {1, 0x44, {{2, 3, kWhite}}},   // pixel 1: bits 6 and 2
        {1, 0x11, {{6, 7, kWhite}}},   // pixel 3: bits 4 and 0
        {5, 0x01, {{12, 15, kRed}}},
        {5, 0x20, {{8, 11, kYellow}}},
        {2, 0xAA, {{0, 3, kWhite}}},   // left 15 (white in phase False), right 0
        {2, 0x55, {{4, 7, kWhite}}},
        {2, 0x02, {{0, 3, kRed}}},     // left 1
        {2, 0x20, {{0, 3, kBlue}}},    // left 4
        {2, 0x08, {{0, 3, kGreen}}},   // left 2
        {2, 0x01, {{4, 7, kRed}}},     // right 1
        {2, 0x10, {{4, 7, kBlue}}},    // right 4
        {2, 0x80, {{0, 3, kBlack}}},   // left 8: black in phase False
        {2, 0x22, {{0, 3, kMagenta}}}, // left 5
        {2, 0x0A, {{0, 3, kYellow}}},  // left 3
        {2, 0x2A, {{0, 3, kWhite}}},   // left 7
        {2, 0x28, {{0, 3, kCyan}}},    // left 6
    };
    for (const DecodeCase& c : cases) {
        view.srcPic.Clear();
        Show(c.mode, FirstByte(c.byte, c.mode == 4 || c.mode == 5 ? 320 : 640));
        for (int y : {0, 1})
            for (int x = 0; x < 640; ++x) {
                Rgb expected = kBlack;
                for (auto [x0, x1, colour] : c.runs)
                    if (x >= x0 && x <= x1) expected = colour;
                ASSERT_EQ(At(x, y), expected) << "mode " << c.mode << " byte " << int(c.byte) << " x " << x << " y " << y;
            }
        EXPECT_TRUE(RowsAre(2, 15, kBlack)) << "mode " << c.mode << " byte " << int(c.byte);
        EXPECT_TRUE(RowsAre(16, 511, kBlack)) << "rows below the file's one character row are logical colour 0";
    }
}

TEST_F(ScreenViewTest, BytesFollowTheCharacterCellOrder) {
    std::vector<std::uint8_t> bytes(1280, 0);
    bytes[1] = 0xFF;    // scanline 1 of the first cell: picture rows 2 and 3, columns 0-7
    bytes[8] = 0xFF;    // top scanline of the second cell: columns 8-15, rows 0 and 1
    bytes[640] = 0xFF;  // the second character row: picture rows 16 and 17
    Show(0, bytes);
    auto white = [&](int x, int y) { return At(x, y) == kWhite; };
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(white(x, 2), x < 8) << x;
        EXPECT_EQ(white(x, 3), x < 8) << x;
        EXPECT_EQ(white(x, 0), x >= 8) << x;
        EXPECT_EQ(white(x, 1), x >= 8) << x;
        EXPECT_EQ(white(x, 16), x < 8) << x;
        EXPECT_EQ(white(x, 17), x < 8) << x;
        EXPECT_FALSE(white(x, 4));
        EXPECT_FALSE(white(x, 18));
    }
}

TEST_F(ScreenViewTest, LengthsDecideTheCompleteRowsDrawn) {
    // A whole screen in each mode fills the picture.
    for (auto [mode, size] : {std::pair{0, 20480}, {1, 20480}, {2, 20480}, {4, 10240}, {5, 10240}}) {
        view.srcPic.Clear();
        Show(mode, std::vector<std::uint8_t>(size, 0));
        EXPECT_TRUE(RowsAre(0, 511, kBlack)) << "mode " << mode;
    }
    // 20000 bytes in MODE 0: 31 whole rows, then the file's last 160 bytes
    // (20 cells) at the start of row 31, and logical colour 0 after them.
    view.srcPic.Clear();
    Show(0, std::vector<std::uint8_t>(20000, 0xFF));
    EXPECT_TRUE(RowsAre(0, 495, kWhite));
    for (int y = 496; y < 512; ++y)
        for (int x = 0; x < 640; ++x) ASSERT_EQ(At(x, y), x < 160 ? kWhite : kBlack) << x << "," << y;
    // 30000 bytes in MODE 4: the first 10240 fill the picture.
    view.srcPic.Clear();
    Show(4, std::vector<std::uint8_t>(30000, 0));
    EXPECT_TRUE(RowsAre(0, 511, kBlack));
    EXPECT_EQ(window.title, "View Mode 4 File - SCREEN");
}

TEST_F(ScreenViewTest, ADirectoryRowHoldsNoBytesAndShowsColourZero) {
    list.AddDirectory("GAMES", 7);
    Module1::mSelectedItem = 0;
    view.Tag = 0;
    view.Show_File();
    EXPECT_EQ(window.title, "View Mode 0 File - GAMES");
    EXPECT_TRUE(RowsAre(0, 511, kBlack));
    EXPECT_EQ(window.refreshes, 1);
    EXPECT_EQ(window.swatches, (std::vector<Rgb>{kBlack, kWhite}));
}

TEST_F(ScreenViewTest, ShowFileSetsTheTimerByModeAndIgnoresOtherTags) {
    for (auto [mode, timer] : {std::pair{0, false}, {1, false}, {2, true}, {4, false}, {5, false}}) {
        Show(mode, FirstByte(0));
        EXPECT_EQ(window.timer, timer) << mode;
        EXPECT_EQ(window.title, "View Mode " + std::to_string(mode) + " File - SCREEN");
    }
    window.title = "unchanged";
    window.timer = true;
    const int refreshes = window.refreshes;
    view.Tag = 3;
    view.Show_File();
    EXPECT_EQ(window.title, "unchanged");
    EXPECT_TRUE(window.timer);
    EXPECT_EQ(window.refreshes, refreshes);
}

TEST_F(ScreenViewTest, SwatchesFollowTheModesPalette) {
    Show(0, FirstByte(0));
    EXPECT_EQ(window.swatches, (std::vector<Rgb>{kBlack, kWhite}));
    Show(1, FirstByte(0));
    EXPECT_EQ(window.swatches, (std::vector<Rgb>{kBlack, kRed, kYellow, kWhite}));
    Show(2, FirstByte(0));
    EXPECT_EQ(window.swatches, (std::vector<Rgb>{kBlack, kRed, kGreen, kYellow, kBlue, kMagenta, kCyan, kWhite}));
    Show(5, FirstByte(0));
    EXPECT_EQ(window.swatches, (std::vector<Rgb>{kBlack, kRed, kYellow, kWhite}));
}

TEST_F(ScreenViewTest, Mode2ColoursFlashBetweenPairedLogicalColours) {
    // Logical 8 + c shows colour c in phase False and 7 - c in phase True.
    const std::vector<std::pair<Rgb, Rgb>> phases = {{kBlack, kWhite}, {kRed, kCyan},     {kGreen, kMagenta},
                                                      {kYellow, kBlue}, {kBlue, kYellow}, {kMagenta, kGreen},
                                                      {kCyan, kRed},    {kWhite, kBlack}};
    std::vector<std::uint8_t> bytes(640, 0);
    // Left pixel of byte c is logical colour 8 + c: bit 7 plus c's bits in 5, 3, 1.
    for (int c = 0; c < 8; ++c) bytes[8 * c] = static_cast<std::uint8_t>(0x80 | (c & 4 ? 0x20 : 0) | (c & 2 ? 0x08 : 0) | (c & 1 ? 0x02 : 0));
    Show(2, bytes);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(At(8 * c, 0), phases[c].first) << c;
    view.Timer1_Action();
    for (int c = 0; c < 8; ++c) EXPECT_EQ(At(8 * c, 0), phases[c].second) << c;
    view.Timer1_Action();
    for (int c = 0; c < 8; ++c) EXPECT_EQ(At(8 * c, 1), phases[c].first) << c;
}

TEST_F(ScreenViewTest, FlashPairsFollowTheLogicalNumbersNotTheColours) {
    std::vector<std::uint8_t> bytes(640, 0);
    bytes[0] = 0x80;  // left pixel: logical 8
    bytes[8] = 0xAA;  // left pixel: logical 15
    Show(2, bytes);
    ASSERT_TRUE(view.cmdPalet_Chosen(0, kRed));  // logical 0 becomes red
    EXPECT_EQ(At(0, 0), kRed);
    EXPECT_EQ(At(8, 0), kWhite);
    view.Timer1_Action();
    EXPECT_EQ(At(0, 0), kWhite);
    EXPECT_EQ(At(8, 0), kRed);
}

TEST_F(ScreenViewTest, APaletteChoiceChangesOnlyItsModesRow) {
    std::vector<std::uint8_t> bytes(640, 0);
    bytes[0] = 0x80;  // MODE 1: logical 2 (yellow) in columns 0-1
    Show(1, bytes);
    EXPECT_EQ(At(0, 0), kYellow);
    ASSERT_TRUE(view.cmdPalet_Chosen(2, kBlue));
    EXPECT_EQ(At(0, 0), kBlue);
    EXPECT_EQ(window.swatches[2], kBlue);
    EXPECT_EQ(view.palettes.colpal[1][2], kBlue);
    EXPECT_EQ(view.palettes.colpal[5][2], kYellow);
    // Grey is no choice: nothing changes and nothing is drawn.
    const int refreshes = window.refreshes;
    EXPECT_FALSE(view.cmdPalet_Chosen(2, kGrey));
    EXPECT_EQ(view.palettes.colpal[1][2], kBlue);
    EXPECT_EQ(window.refreshes, refreshes);
    // The colour an entry already has still counts as a choice.
    EXPECT_TRUE(view.cmdPalet_Chosen(2, kBlue));
    EXPECT_EQ(window.refreshes, refreshes + 1);
}

TEST_F(ScreenViewTest, ResetRestoresTheCurrentModesRowOnly) {
    Show(4, FirstByte(0x80, 320));
    ASSERT_TRUE(view.cmdPalet_Chosen(1, kRed));
    view.Tag = 0;
    ASSERT_TRUE(view.cmdPalet_Chosen(1, kGreen));
    view.Tag = 4;
    view.cmdReset_Action();
    EXPECT_EQ(view.palettes.colpal[4][1], kWhite);
    EXPECT_EQ(view.palettes.colpal[0][1], kGreen);
    EXPECT_EQ(At(0, 0), kWhite);

    // MODE 2: Reset neither resets nor flips the flash phase.
    Show(2, FirstByte(0x80));
    view.Timer1_Action();  // phase True: logical 8 shows colour 7
    ASSERT_TRUE(view.cmdPalet_Chosen(0, kRed));
    ASSERT_TRUE(view.cmdPalet_Chosen(7, kGreen));
    EXPECT_EQ(At(0, 0), kGreen);
    view.cmdReset_Action();
    EXPECT_TRUE(view.palettes.Mode2Flash);
    EXPECT_EQ(At(0, 0), kWhite);
    EXPECT_EQ(view.palettes.colpal[2][0], kBlack);

    // Reset with a Tag of no mode writes nothing and draws nothing.
    view.Tag = 3;
    const int refreshes = window.refreshes;
    view.cmdReset_Action();
    EXPECT_EQ(window.refreshes, refreshes);
}

TEST_F(ScreenViewTest, ModeButtonsClearTheWholePictureAndSetTheTimer) {
    Show(4, std::vector<std::uint8_t>(5000, 0));  // 15 rows: picture rows 0-239
    EXPECT_TRUE(RowsAre(0, 239, kBlack));
    view.cmdMode_Action(0);  // 7 rows of 640 bytes and a part; colour 0 after them
    EXPECT_EQ(view.Tag, 0);
    EXPECT_FALSE(window.timer);
    EXPECT_TRUE(RowsAre(0, 511, kBlack));

    view.cmdMode_Action(2);
    EXPECT_TRUE(window.timer);
    EXPECT_FALSE(view.palettes.Mode2Flash);
    view.Timer1_Action();
    EXPECT_TRUE(view.palettes.Mode2Flash);
    view.cmdMode_Action(2);  // pressed again: phase back to False
    EXPECT_FALSE(view.palettes.Mode2Flash);
    view.cmdMode_Action(1);
    EXPECT_FALSE(window.timer);
    EXPECT_EQ(window.title, "View Mode 1 File - SCREEN");
}

TEST_F(ScreenViewTest, NoSelectedRowOrAStaleIndexKeepsPictureAndTitle) {
    Show(2, std::vector<std::uint8_t>(640, 0));
    const std::string title = window.title;
    for (std::int64_t index : {std::int64_t{-1}, std::int64_t{1}, std::int64_t{5000}}) {
        Module1::mSelectedItem = index;
        view.Timer1_Action();
        view.cmdReset_Action();
        view.cmdMode_Action(0);  // clears, then has nothing to draw
        view.Tag = 2;
        EXPECT_EQ(window.title, title);
    }
}

TEST_F(ScreenViewTest, EachRenderFollowsTheSelectionOfThatMoment) {
    Show(2, std::vector<std::uint8_t>(640, 0));
    Poke(200 * 256, std::vector<std::uint8_t>(640, 0xFF));  // logical 15 everywhere
    list.AddFile("OTHER", 640, 200);
    Module1::mSelectedItem = 1;
    view.Timer1_Action();
    EXPECT_EQ(window.title, "View Mode 2 File - OTHER");
    EXPECT_EQ(At(0, 0), kBlack);  // logical 15 in phase True
}

TEST_F(ScreenViewTest, AShortFileIsColourZeroBelowItsLastByteAndNotTheDiscsBytes) {
    // The disc holds 0xFF after the file: none of it may show.
    Poke(kSector * 256, std::vector<std::uint8_t>(20480, 0xFF));
    for (auto [mode, colour0] : {std::pair{0, kBlack}, {1, kBlack}, {2, kBlack}, {4, kBlack}, {5, kBlack}}) {
        view.srcPic.Clear();  // a new picture, as the window's first render meets it
        // One whole character row of 0x00 and 8 bytes (one cell) of 0x00.
        list.rows.clear();
        list.AddFile("SHORT", LayoutBytes(mode) + 8, kSector);
        std::vector<std::uint8_t> zeros(static_cast<std::size_t>(LayoutBytes(mode) + 8), 0);
        Poke(kSector * 256, zeros);
        Module1::mSelectedItem = 0;
        view.Tag = mode;
        view.Show_File();
        EXPECT_TRUE(RowsAre(0, 511, colour0)) << "mode " << mode;
        Poke(kSector * 256, std::vector<std::uint8_t>(20480, 0xFF));
    }
    // Colour 0 follows the palette: red for logical 0 after a palette change.
    Poke(kSector * 256, std::vector<std::uint8_t>(640, 0));
    view.Tag = 1;
    view.cmdPalet_Chosen(0, kRed);
    EXPECT_TRUE(RowsAre(0, 511, kRed));
}

TEST_F(ScreenViewTest, AFileRunningOffTheDiscReadsZerosThere) {
    MakeBlankDisc(640);
    Poke(639 * 256, std::vector<std::uint8_t>(256, 0xFF));
    list.AddFile("EDGE", 20480, 639);
    Module1::mSelectedItem = 0;
    view.Tag = 0;
    view.Show_File();
    EXPECT_EQ(At(0, 0), kWhite);               // the disc's last sector
    EXPECT_EQ(At(256, 0), kBlack);             // past the disc: zeros
    EXPECT_TRUE(RowsAre(16, 511, kBlack));
}

TEST_F(ScreenViewTest, RandomFilesDrawOnlyPaletteColours) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 40; ++round) {
        const int mode = std::array{0, 1, 2, 4, 5}[rng() % 5];
        std::vector<std::uint8_t> bytes(rng() % 21000);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        view.srcPic.Clear();
        Show(mode, bytes, static_cast<std::int64_t>(rng() % 0x100000));
        if (rng() % 2) view.Timer1_Action();
        for (int y = 0; y < 512; y += 7)
            for (int x = 0; x < 640; x += 3) {
                const Rgb c = At(x, y);
                const bool known = c == kBlack || c == kRed || c == kGreen || c == kYellow || c == kBlue ||
                                   c == kMagenta || c == kCyan || c == kWhite;
                ASSERT_TRUE(known) << std::hex << c;
            }
    }
}

}  // namespace
