// The teletext glyph sets built from font bytes, finding and reading the font
// file, and the font file the repository ships.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "screens/teletext_font.h"
#include "support/temp_dir.h"

using screens::TeletextFont;

namespace {

// Font bytes whose every word is `word`.
std::vector<std::uint8_t> UniformFont(std::uint16_t word, std::size_t size = 3456) {
    std::vector<std::uint8_t> bytes(size);
    // Words are stored low byte first, so 0x0155 becomes 0x55, 0x01. An odd size leaves its last
    // byte 0.
    for (std::size_t i = 0; i + 1 < size; i += 2) bytes[i] = word & 255, bytes[i + 1] = word >> 8;
    return bytes;
}

void WriteBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an error.
    return {std::istreambuf_iterator<char>(in), {}};
}

// One glyph to check: its set (1 for contiguous blocks, 2 for separated ones), its index, which is
// the code less 32, and its rows, where bit 11 is the leftmost of 12 columns.
struct RowCase {
    int set, index;
    std::vector<std::uint32_t> rows;  // 20 glyph rows
};

std::vector<std::uint32_t> Rows(std::initializer_list<std::pair<int, std::uint32_t>> bands) {
    // bands: (last row of the band, value), in order; the rest 0.
    std::vector<std::uint32_t> rows(20, 0);
    // y is not reset between bands, so each starts one row below the end of the one before: {5,
    // 0xFC0}, {19, 0} gives rows 0 to 5 the left half and rows 6 to 19 nothing.
    int y = 0;
    for (auto [last, value] : bands)
        for (; y <= last; ++y) rows[y] = value;
    return rows;
}

// Index bits 0, 1, 2, 3, 4 and 6 switch on the top left, top right, middle left, middle right,
// bottom left and bottom right sixels. Index 12 is bits 2 and 3, hence its full-width middle band.
// Bit 5 is clear in each case, as indexes with it set show font glyphs instead.
TEST(TeletextFontTest, BlockShapesFollowTheSixelBits) {
    TeletextFont font;
    screens::BuildMode7Font(UniformFont(0x0155), font);
    const std::vector<RowCase> cases = {
        {1, 0, Rows({{19, 0}})},
        {2, 0, Rows({{19, 0}})},
        {1, 95, Rows({{19, 0xFFF}})},
        {2, 95, Rows({{3, 0x3CF}, {5, 0}, {11, 0x3CF}, {13, 0}, {17, 0x3CF}, {19, 0}})},
        {1, 1, Rows({{5, 0xFC0}, {19, 0}})},
        {2, 1, Rows({{3, 0x3C0}, {19, 0}})},
        {1, 64, Rows({{13, 0}, {19, 0x03F}})},
        {2, 64, Rows({{13, 0}, {17, 0x00F}, {19, 0}})},
        {1, 2, Rows({{5, 0x03F}, {19, 0}})},               // top right
        {1, 12, Rows({{5, 0}, {13, 0xFFF}, {19, 0}})},     // both middle sixels
        {2, 16, Rows({{13, 0}, {17, 0x3C0}, {19, 0}})},    // bottom left, separated
        {1, 31 + 64 - 64, Rows({{13, 0xFFF}, {19, 0xFC0}})},  // index 31: five sixels, no bottom right
    };
    for (const RowCase& c : cases)
        for (int y = 0; y < 20; ++y)
            EXPECT_EQ(font.Row(c.set, c.index, y), c.rows[y]) << "set " << c.set << " index " << c.index << " row " << y;
}

TEST(TeletextFontTest, FontGlyphsFillRowsTwoToNineteenInEverySet) {
    // Each word distinct: code c, row k -> (c << 5 | k) & 0x3FF.
    std::vector<std::uint8_t> bytes(3456);
    for (int c = 0; c < 96; ++c)
        for (int k = 0; k < 18; ++k) {
            const int w = ((c << 5) | k) & 0x3FF;
            // A glyph takes 36 bytes, 18 words of two, so 96 glyphs make 3456. Word 5 of glyph 2
            // is 69 and lies at bytes 82 and 83.
            bytes[36 * c + 2 * k] = w & 255;
            bytes[36 * c + 2 * k + 1] = w >> 8;
        }
    TeletextFont font;
    screens::BuildMode7Font(bytes, font);
    for (int c = 0; c < 96; ++c) {
        // Set 0 has a font glyph at every index. Sets 1 and 2 take one where bit 5 of the index is
        // set, as for 'A' (index 33), and hold blocks elsewhere.
        const std::vector<int> sets = (c & 32) ? std::vector<int>{0, 1, 2} : std::vector<int>{0};
        for (int set : sets) {
            EXPECT_EQ(font.Row(set, c, 0), 0u);
            EXPECT_EQ(font.Row(set, c, 1), 0u);
            // The word moves up two bits, which puts its ten bits in columns 0 to 9 and leaves
            // columns 10 and 11 blank: 69 becomes 276.
            for (int k = 0; k < 18; ++k)
                ASSERT_EQ(font.Row(set, c, k + 2), static_cast<std::uint32_t>((((c << 5) | k) & 0x3FF) * 4))
                    << "set " << set << " code " << c + 32 << " row " << k;
        }
    }
}

TEST(TeletextFontTest, WordBitsLandOnTheirColumns) {
    TeletextFont font;
    screens::BuildMode7Font(UniformFont(0x03FF), font);
    EXPECT_EQ(font.Row(0, 33, 5), 0xFFCu);  // columns 0 to 9
    // Bits 10 to 15 move to bits 12 to 17, beyond the 12 columns. The mask below lets the builder
    // either keep or drop them there.
    screens::BuildMode7Font(UniformFont(0xFC00), font);
    EXPECT_EQ(font.Row(0, 33, 5) & 0xFFF, 0u);  // nothing within the 12 columns
    // Even a word of all ones must leave rows 0 and 1 blank, since the glyph starts at row 2.
    screens::BuildMode7Font(UniformFont(0xFFFF), font);
    EXPECT_EQ(font.Row(0, 33, 0), 0u);
    EXPECT_EQ(font.Row(0, 33, 1), 0u);
}

class FontFileTest : public ::testing::Test {
protected:
    TempDir dir;
    TeletextFont font;
    std::filesystem::path File() const { return dir.path() / "Teletext.fnt"; }
    // The path follows the lower-case name with no separator, and the tests compare the whole text
    // exactly.
    std::string CannotOpen() const { return "Cannot open Teletext font file teletext.fnt" + File().string(); }
};

// No folder at all gives the first message. A missing file, one that is a byte short of 3456 and a
// directory of that name give the second.
TEST_F(FontFileTest, MissingFolderFileOrShortFileIsRefusedWithItsMessage) {
    EXPECT_EQ(screens::LoadTeletextFont(std::nullopt, font), "Cannot find Teletext font file teletext.fnt");
    EXPECT_EQ(screens::LoadTeletextFont(dir.path(), font), CannotOpen());
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{3455}}) {
        WriteBytes(File(), UniformFont(0x0001, size));
        EXPECT_EQ(screens::LoadTeletextFont(dir.path(), font), CannotOpen()) << size;
    }
    std::filesystem::remove(File());
    // Linux lets a directory be opened for reading and fails at the read, so a successful open
    // does not yet prove a font is there.
    std::filesystem::create_directory(File());
    EXPECT_EQ(screens::LoadTeletextFont(dir.path(), font), CannotOpen());
}

// A plain open of a FIFO for reading blocks until a writer appears. None does here, so a loader
// that waited would hang the test run.
TEST_F(FontFileTest, AFifoInThePlaceOfTheFontIsRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
    EXPECT_EQ(screens::LoadTeletextFont(dir.path(), font), CannotOpen());
}

TEST_F(FontFileTest, AWholeFontOrALongerFileIsRead) {
    WriteBytes(File(), UniformFont(0x0001, 3456));
    EXPECT_EQ(screens::LoadTeletextFont(dir.path(), font), "");
    // The glyph's first word, 0x0001, shows at row 2 as 1 << 2 = 4.
    EXPECT_EQ(font.Row(0, 10, 2), 4u);
    auto longer = UniformFont(0x0002, 3456);
    // The 1544 extra bytes differ from the font's own. The last row of the last glyph must still
    // come from word 0x0002, as 2 << 2 = 8.
    longer.resize(5000, 0xFF);
    WriteBytes(File(), longer);
    EXPECT_EQ(screens::LoadTeletextFont(dir.path(), font), "");
    EXPECT_EQ(font.Row(0, 95, 19), 8u);
}

std::filesystem::path SourceDir() {
    const char* s = std::getenv("SECTROVE_SOURCE_DIR");
    // The environment variable wins over the path compiled in, so the tests can be pointed at a
    // source tree elsewhere.
    return s ? std::filesystem::path(s) : std::filesystem::path(SECTROVE_SOURCE_DIR_FALLBACK);
}

// Glyph of a code from the font file bytes, as 18 words.
std::vector<int> Glyph(const std::vector<std::uint8_t>& f, int code) {
    std::vector<int> words;
    // Codes start at 32, so 'A' (65) begins at byte 36 * 33 = 1188.
    for (int k = 0; k < 18; ++k) words.push_back(f[36 * (code - 32) + 2 * k] | f[36 * (code - 32) + 2 * k + 1] << 8);
    return words;
}

TEST(ShippedFontTest, TheScriptRemakesTheShippedFileByteForByte) {
    TempDir dir;
    const auto out = dir.path() / "made.fnt";
    // Needs python3 on the search path. The single quotes keep paths with spaces whole in the
    // shell.
    const std::string command = "python3 '" + (SourceDir() / "scripts" / "make-teletext-font.py").string() + "' '" +
                                out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto shipped = ReadBytes(SourceDir() / "resources" / "Teletext.fnt");
    // ReadBytes gives an empty vector for a missing file, so without this check two missing files
    // would compare equal.
    EXPECT_EQ(shipped.size(), 3456u);
    EXPECT_EQ(ReadBytes(out), shipped);
}

TEST(ShippedFontTest, GlyphsAreTenColumnsWideAndTheUkSetIsThere) {
    const auto f = ReadBytes(SourceDir() / "resources" / "Teletext.fnt");
    // Fatal on a wrong size, because Glyph indexes the bytes without checking.
    ASSERT_EQ(f.size(), 3456u);
    EXPECT_EQ(Glyph(f, 0x20), std::vector<int>(18, 0));
    EXPECT_EQ(Glyph(f, 0x7F), std::vector<int>(18, 0x3FF));  // a solid block
    std::set<std::vector<int>> seen;
    for (int code = 33; code < 127; ++code) {
        const auto g = Glyph(f, code);
        EXPECT_NE(g, std::vector<int>(18, 0)) << code;
        for (int w : g) EXPECT_EQ(w & ~0x3FF, 0) << code;
        // insert reports false when the set already holds these 18 words, which is how a repeated
        // glyph is found.
        EXPECT_TRUE(seen.insert(g).second) << "code " << code << " repeats another glyph";
    }
    // The long dash is one band of full-width rows and nothing else.
    int full = 0;
    for (int w : Glyph(f, 0x60)) {
        EXPECT_TRUE(w == 0 || w == 0x3FF);
        full += w == 0x3FF;
    }
    EXPECT_EQ(full, 2);
    // The double bar: two vertical strokes through the whole cap height.
    for (int k = 0; k < 14; ++k) EXPECT_EQ(Glyph(f, 0x7C)[k], 0x0CC) << k;
    // The hash has two full-width crossbars; the divide sign a bar and two dots.
    int crossbars = 0;
    for (int w : Glyph(f, 0x5F)) crossbars += w == 0x3FF;
    // The count is of rows, not bars: four full-width rows for the two crossbars.
    EXPECT_EQ(crossbars, 4);
}

}  // namespace
