// The file list's rows, read from builder images and checked against the raw
// bytes read independently (support/adfs_bytes.h).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "browser/file_list.h"
#include "browser_fixture.h"
#include "support/adfs_bytes.h"
#include "support/fake_host.h"
#include "support/image_builder.h"

using browser::FileListOf;
using browser::FileListRow;
using testsupport::FileSpec;
using testsupport::ImageBuilder;

namespace {

// Builds disc images in memory and compares the rows the file list makes of them with the bytes of
// the same entries. An ImageBuilder writes the entries, browsertest::MakeCurrent puts its bytes in
// place as the current disc, and FileListOf(2) then lists the root directory, which lies at sector
// 2. FileListOf takes nothing but a sector number, so an image changed later has to be made
// current again before it is listed. Expected works out a row from the raw bytes without calling
// the browser code, so a mistake in the reader is not repeated in the expectation.
class FileList : public ::testing::Test {
protected:
    FakeHost host;
};

// What the row of the entry at disc offset `e` must show, from the bytes alone.
FileListRow Expected(const std::vector<std::uint8_t>& disc, std::int64_t e) {
    using namespace testsupport;
    // The kEnt and kAttrByte offsets below count from here, the first name byte of the entry.
    const std::uint8_t* p = disc.data() + e;
    FileListRow row;
    row.cells[0] = ReadName(p, 10);
    const char* letters = "EDLWR";
    const int bytes[] = {kAttrByteE, kAttrByteD, kAttrByteL, kAttrByteW, kAttrByteR};
    // A flag is bit 7 of its own byte, and the letters come out in the order E, D, L, W, R: with D
    // and R set the cell reads "DR".
    for (int k = 0; k < 5; ++k)
        if (p[bytes[k]] & 0x80) row.cells[1] += letters[k];
    row.cells[2] = fmt::format("({:02X})", p[kEntSequence]);
    row.directory = (p[kAttrByteD] & 0x80) != 0;
    // A directory shows its start sector in cell 3 and leaves cells 4 to 6 empty; a file needs
    // cell 3 for its load address, so its sector stands in cell 6.
    if (row.directory) {
        row.cells[3] = fmt::format("{:06X}", GetLE(p + kEntStart, 3));
    } else {
        row.cells[3] = fmt::format("{:08X}", GetLE(p + kEntLoad, 4));
        row.cells[4] = fmt::format("{:08X}", GetLE(p + kEntExec, 4));
        row.cells[5] = fmt::format("{:08X}", GetLE(p + kEntLength, 4));
        row.cells[6] = fmt::format("{:06X}", GetLE(p + kEntStart, 3));
    }
    return row;
}

TEST_F(FileList, RowsMatchAnIndependentReadingOfTheEntries) {
    ImageBuilder img(2560);
    img.AddDirectory("$", "GAMES");
    img.AddFile("$", {.name = "README", .load = 0xFFFF1900, .exec = 0xFFFF8023, .bytes = std::vector<std::uint8_t>(600, 7),
                      .attrs = "LWR", .sequence = 0x42});
    img.AddFile("$", {.name = "!BOOT", .load = 0x1900, .exec = 0x8023, .bytes = std::vector<std::uint8_t>(20, 1), .attrs = "E"});
    img.AddFile("$", {.name = "ZZZ", .attrs = ""});
    browsertest::MakeCurrent(img.Bytes());
    const auto rows = FileListOf(2);
    // Fatal on a wrong count, since the loop below would check nothing if the list came back
    // empty.
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows) {
        // The entry is looked up by the name shown, so this check does not depend on the order of
        // the rows.
        const auto e = img.EntryOffset("$", row.cells[0]);
        const FileListRow want = Expected(img.Bytes(), e);
        EXPECT_EQ(row.cells, want.cells) << row.cells[0];
        EXPECT_EQ(row.directory, want.directory) << row.cells[0];
    }
}

TEST_F(FileList, CellTextsOfKnownBytes) {
    ImageBuilder img(2560);
    img.AddFile("$", {.name = "F", .load = 0xFFFF1900, .bytes = {1}, .attrs = "LWR", .start = 263, .sequence = 9});
    img.AddDirectory("$", {.name = "D", .attrs = "DLR", .start = 300});
    img.AddFile("$", {.name = "N", .attrs = ""});
    browsertest::MakeCurrent(img.Bytes());
    const auto rows = FileListOf(2);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].cells, (std::array<std::string, 7>{"D", "DLR", "(00)", "00012C", "", "", ""}));
    EXPECT_EQ(rows[1].cells, (std::array<std::string, 7>{"F", "LWR", "(09)", "FFFF1900", "00000000", "00000001", "000107"}));
    EXPECT_EQ(rows[2].cells[1], "");
    EXPECT_TRUE(rows[0].directory);
    // "00012C" in cell 3 is sector 300; a file's row gives -1 although it shows a sector too.
    EXPECT_EQ(browser::DirectorySectorOfRow(rows[0]), 300);
    EXPECT_EQ(browser::DirectorySectorOfRow(rows[1]), -1);
}

// A ten-character name fills its field and has no terminator to stop at, and a set R flag must not
// alter the character that carries it.
TEST_F(FileList, NamesShowTheirCharactersWithoutAttributeBits) {
    ImageBuilder img(2560);
    img.AddFile("$", {.name = "ABCDEFGHIJ", .attrs = "R"});  // ten characters, no CR
    img.AddFile("$", {.name = "B", .attrs = "R"});
    browsertest::MakeCurrent(img.Bytes());
    const auto rows = FileListOf(2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells[0], "ABCDEFGHIJ");
    EXPECT_EQ(rows[1].cells[0], "B");
    EXPECT_EQ(rows[1].cells[1], "R");
}

TEST_F(FileList, EmptyUnmarkedAndFullDirectories) {
    ImageBuilder img(2560);
    browsertest::MakeCurrent(img.Bytes());
    EXPECT_TRUE(FileListOf(2).empty());
    EXPECT_TRUE(FileListOf(7).empty()) << "a sector without \"Hugo\" lists nothing";
    EXPECT_TRUE(FileListOf(1 << 23).empty()) << "a sector far beyond the disc lists nothing";

    // 47 entries fill the directory, F00 to F46, and none of them may be lost at the end of the
    // table.
    for (int i = 0; i < 47; ++i) img.AddFile("$", {.name = fmt::format("F{:02}", i)});
    browsertest::MakeCurrent(img.Bytes());
    EXPECT_EQ(FileListOf(2).size(), 47u);
}

// Entry C still has its bytes in slot 2 but is not listed, because reading stops at slot 1.
TEST_F(FileList, AnEmptyNameEndsTheListing) {
    ImageBuilder img(2560);
    for (const char* n : {"A", "B", "C"}) img.AddFile("$", {.name = n});
    img.Poke8(img.EntryOffset("$", "B"), 0x80 | 13);  // slot 1: CR once bit 7 is cleared
    browsertest::MakeCurrent(img.Bytes());
    const auto rows = FileListOf(2);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells[0], "A");
}

TEST_F(FileList, RowsComeInNameOrderWhateverTheSlotOrder) {
    ImageBuilder img(2560);
    img.SetEntryRaw("$", 0, {.name = "zeta", .attrs = "DR", .start = 100});
    img.SetEntryRaw("$", 1, {.name = "Beta"});
    img.SetEntryRaw("$", 2, {.name = "alpha"});
    // BETA and Beta are equal without regard to case; BETA comes first although its slot is the
    // later one, so slot order does not settle the tie.
    img.SetEntryRaw("$", 3, {.name = "BETA"});
    browsertest::MakeCurrent(img.Bytes());
    std::vector<std::string> names;
    for (const auto& r : FileListOf(2)) names.push_back(r.cells[0]);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "BETA", "Beta", "zeta"}));
}

TEST_F(FileList, HexCellsParseBack) {
    EXPECT_EQ(browser::ParseHex("000107"), 263);
    EXPECT_EQ(browser::ParseHex("FFFF1900"), 0xFFFF1900);
    EXPECT_EQ(browser::ParseHex("ff"), 255);
    EXPECT_EQ(browser::ParseHex(""), -1);
    EXPECT_EQ(browser::ParseHex("12G4"), -1);
    // Eight digits are the most accepted; a ninth gives -1, as do an empty text and a character
    // that is no hex digit.
    EXPECT_EQ(browser::ParseHex("123456789"), -1);
}

}  // namespace
