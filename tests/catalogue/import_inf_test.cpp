// Side-file lines: the ADFS and DFS forms of a file's line, the folder line, hex
// fields, attribute letters, line ends, and random bytes that must never crash
// the reader.
#include <gmock/gmock.h>

#include <random>

#include "catalogue/inf_side_file.h"
#include "import_fixture.h"

namespace {

using namespace cattest;
using catalogue::FileInf;

// Runs literal side-file lines, and then random ones, through the catalogue's line readers and
// compares the results with expected text. A FileLineCase pairs a line with the fields
// ParseFileInf should give, while a StoredNameCase carries the same parse on through StoredNameOf
// to the name that is kept. Folder lines go through ParseFolderInf, which falls back on the file
// forms. The smaller tests pin the helpers for path parts, hex fields, attribute letters and line
// ends, and the random run at the end chains most of these calls. The tests share no state, so
// their order does not matter.
struct FileLineCase {
    // Becomes the test's name through the lambda at the end of the table, so it must be unique
    // there and hold only letters, digits and underscores, or GoogleTest refuses the suite.
    const char* label;
    std::string line;
    // Acceptance says the layout matched, not that a name was found: the BlankName line is
    // accepted with an empty name.
    bool accepted;
    // True when the name has a dot as its second character, whatever stands before it: A.TXT
    // counts as well as $.GAME. A rejected line gives false.
    bool prefix;
    // The fields stay text. In the variable form 1900 becomes 00001900 and ffff8b20 becomes
    // FFFF8B20; a length that is not given stays empty instead of turning into zeros, and
    // attributes that are not given read RW. A rejected line has these same defaults, with zero
    // addresses and no name.
    std::string name, load, exec, length, attributes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's own
// namespace; without it a failing parameter is printed as raw bytes.
void PrintTo(const FileLineCase& c, std::ostream* os) { *os << c.label; }

class FileLine : public ::testing::TestWithParam<FileLineCase> {};

TEST_P(FileLine, GivesTheFields) {
    const FileLineCase& c = GetParam();
    const FileInf inf = catalogue::ParseFileInf(c.line);
    EXPECT_EQ(inf.accepted, c.accepted);
    EXPECT_EQ(inf.directoryPrefix, c.prefix);
    EXPECT_EQ(inf.name, c.name);
    EXPECT_EQ(inf.load, c.load);
    EXPECT_EQ(inf.exec, c.exec);
    EXPECT_EQ(inf.length, c.length);
    EXPECT_EQ(inf.attributes, c.attributes);
}

// Counting columns from 1, the ADFS form has the name in 1-10, load from 12, exec from 21, length
// from 30 and letters from 39, with blanks in 11, 20, 29 and 38. The blank in 38 is needed even
// when no letters follow. The DFS form has six-digit fields from 12, 19 and 26, and needs the dot
// in column 2 and at least 30 characters. It widens FF1900 to FFFF1900 but 001900 to 00001900; one
// character short, the same line falls to the variable form, which only pads, giving 00FF1900.
INSTANTIATE_TEST_SUITE_P(
    Forms, FileLine,
    ::testing::Values(
        FileLineCase{"Adfs", "GAME       FFFF1900 FFFF8023 00001234 LWR", true, false, "GAME", "FFFF1900", "FFFF8023",
                     "00001234", "LWR"},
        FileLineCase{"AdfsTrailingBlank", "GAME       00000000 00000000 00000010 R ", true, false, "GAME", "00000000",
                     "00000000", "00000010", "R "},
        FileLineCase{"AdfsNoLetters", "GAME       00000000 00000000 00000010 ", true, false, "GAME", "00000000",
                     "00000000", "00000010", ""},
        FileLineCase{"AdfsLeadingBlanksInName", "  MY GAME  00000000 00000000 00000010 WR", true, false, "MY GAME",
                     "00000000", "00000000", "00000010", "WR"},
        FileLineCase{"AdfsDotInColumn2", "A.TXT      00001900 00008023 00000005 WR", true, true, "A.TXT", "00001900",
                     "00008023", "00000005", "WR"},
        // 37 characters are no fixed form; the variable form reads them.
        FileLineCase{"Adfs37CharactersIsTheVariableForm", "GAME       00000000 00000000 00000010", true, false, "GAME",
                     "00000000", "00000000", "00000010", "RW"},
        FileLineCase{"AdfsMissingBlank", "GAME       00000000-00000000 00000010 WR", false, false, "", "00000000",
                     "00000000", "", "RW"},
        FileLineCase{"DfsExample", "$.GAME     FF1900 FF8023 001234 L", true, true, "$.GAME", "FFFF1900", "FFFF8023",
                     "00001234", "RWL"},
        FileLineCase{"DfsUnlocked", "G.GAME     001900 008023 000100  ", true, true, "G.GAME", "00001900",
                     "00008023", "00000100", "RW "},
        FileLineCase{"DfsThirtyCharacters", "$.GAME     001900 008023 00010", true, true, "$.GAME", "00001900",
                     "00008023", "0000010", "RW"},
        // Without the fixed columns the numbers are taken as they stand.
        FileLineCase{"DfsNeedsTheDot", "$GAME      FF1900 FF8023 001234 L", true, false, "$GAME", "00FF1900",
                     "00FF8023", "00001234", "RWL"},
        FileLineCase{"DfsTooShort", "$.GAME     FF1900 FF8023 0012", true, true, "$.GAME", "00FF1900", "00FF8023",
                     "00000012", "RW"},
        // The variable form of other tools, as real side files have it.
        FileLineCase{"VariableTwoAddresses", "$.ENGTEST ffff8b20 ffff1000", true, true, "$.ENGTEST", "FFFF8B20",
                     "FFFF1000", "", "RW"},
        FileLineCase{"VariableFdload", "$.FDLOAD1 ffff0e00 ffff0e00", true, true, "$.FDLOAD1", "FFFF0E00",
                     "FFFF0E00", "", "RW"},
        FileLineCase{"VariableZeros", "$.!BOOT 0 0", true, true, "$.!BOOT", "00000000", "00000000", "", "RW"},
        FileLineCase{"VariableAccessByteAndCrc", "$.BOOT  FF001900 FF008023 00000100 08 CRC=4D2E", true, true,
                     "$.BOOT", "FF001900", "FF008023", "00000100", "RWL"},
        FileLineCase{"VariableLockedWord", "R.PROGRAM FFFF1900 FFFF8023 00001234 Locked", true, true, "R.PROGRAM",
                     "FFFF1900", "FFFF8023", "00001234", "RWL"},
        FileLineCase{"VariableTabs", "$.TAB\tffff1900\t\tffff8023", true, true, "$.TAB", "FFFF1900", "FFFF8023", "",
                     "RW"},
        FileLineCase{"VariableLockWithoutLength", "X 1900 8023 L", true, false, "X", "00001900", "00008023", "",
                     "RWL"},
        FileLineCase{"VariableAccessByteReadOnly", "X 1900 8023 3 01", true, false, "X", "00001900", "00008023",
                     "00000003", "R"},
        FileLineCase{"VariableBadAddress", "X 19G0 8023", false, false, "", "00000000", "00000000", "", "RW"},
        FileLineCase{"VariableNineDigits", "X 123456789 8023", false, false, "", "00000000", "00000000", "", "RW"},
        FileLineCase{"VariableOneAddress", "X 1900", false, false, "", "00000000", "00000000", "", "RW"},
        // Both forms accept: the ADFS form's fields win, the prefix stays.
        FileLineCase{"BothForms", "$.ABCDEFG  112233 4 5566 788 00000010 L ", true, true, "$.ABCDEFG", "112233 4",
                     "5566 788", "00000010", "L "},
        FileLineCase{"Empty", "", false, false, "", "00000000", "00000000", "", "RW"},
        FileLineCase{"BlankName", "           00000000 00000000 00000010 WR", true, false, "", "00000000",
                     "00000000", "00000010", "WR"}),
    [](const auto& info) { return std::string(info.param.label); });

// The name a file's side file stores: the prefix off first, then the last part
// of a path, then the cut to ten; never a ".".
struct StoredNameCase {
    const char* label;
    std::string line;
    // The letter before the prefix dot, in the case it was written; it is empty for $ and for a
    // name without a prefix.
    std::string directory, name;
};

void PrintTo(const StoredNameCase& c, std::ostream* os) { *os << c.label; }

class StoredNames : public ::testing::TestWithParam<StoredNameCase> {};

TEST_P(StoredNames, HoldNoDotAndKeepTenCharacters) {
    const StoredNameCase& c = GetParam();
    // Starting from the raw line lets the column form affect the name: $.GAMES.ELITE gives ELITE
    // in the variable form, but the ADFS form's ten columns hold only $.GAMES.EL, which gives EL.
    const catalogue::StoredName stored = catalogue::StoredNameOf(catalogue::ParseFileInf(c.line));
    EXPECT_EQ(stored.directory, c.directory);
    EXPECT_EQ(stored.name, c.name);
}

// Blanks and control characters inside a name become underscores. The control-character line is
// two adjacent literals because a hex escape takes in every hex digit after it, so a B written
// directly behind would join the escape. The last line is rejected although "a" is a hex number,
// since "side" is not one and two addresses are needed.
INSTANTIATE_TEST_SUITE_P(
    Lines, StoredNames,
    ::testing::Values(
        StoredNameCase{"RootPrefixThenTenCharacters", "$.ABCDEFGHIJ FFFF1900 FFFF8023 00000100", "", "ABCDEFGHIJ"},
        StoredNameCase{"RootPrefixThenElevenCharacters", "$.ABCDEFGHIJK 0 0", "", "ABCDEFGHIJ"},
        StoredNameCase{"FullPathKeepsItsLastPart", "$.GAMES.ELITE 1900 8023", "", "ELITE"},
        StoredNameCase{"DirectoryLetterAndLongName", "R.PROGRAMMING FFFF1900 FFFF8023 00001234 Locked", "R",
                       "PROGRAMMIN"},
        StoredNameCase{"DirectoryLetterAndPath", "A.B.C.LAST 0 0", "A", "LAST"},
        StoredNameCase{"PathEndingInADot", "$.GAMES. 0 0", "", "GAMES"},
        StoredNameCase{"DotsAlone", "$... 0 0", "", ""},
        StoredNameCase{"NoPrefixButAPath", "GAMES.ELITE 0 0", "", "ELITE"},
        StoredNameCase{"NoPrefixTwelveCharacters", "ABCDEFGHIJKL 0 0", "", "ABCDEFGHIJ"},
        StoredNameCase{"DfsFormRoot", "$.ABCDEFG  001900 008023 000100 L", "", "ABCDEFG"},
        StoredNameCase{"DfsFormLetter", "A.PROG     001900 008023 000100 L", "A", "PROG"},
        StoredNameCase{"DfsFormLowerCaseLetter", "g.DATA     001900 008023 000005  ", "g", "DATA"},
        StoredNameCase{"AdfsFormDotInColumn2", "A.TXT      00001900 00008023 00000005 WR", "A", "TXT"},
        StoredNameCase{"AdfsFormPlainName", "TENCHARSXY 00001900 00008023 00000005 WR", "", "TENCHARSXY"},
        StoredNameCase{"AdfsFormBlankInName", "$.MY GAME  00001900 00008023 00000005 WR", "", "MY_GAME"},
        StoredNameCase{"AdfsFormPathInTenColumns", "$.GAMES.EL 00001900 00008023 00000005 WR", "", "EL"},
        StoredNameCase{"VariableWithCrc", "$.BOOT  FF001900 FF008023 00000100 08 CRC=4D2E", "", "BOOT"},
        StoredNameCase{"ControlCharacterInName", "$.A\x01" "B 0 0", "", "A_B"},
        StoredNameCase{"NotASideFileLine", "not a side file line", "", ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LastPart, OfAPath) {
    EXPECT_EQ(catalogue::LastPart("$.GAMES.ELITE"), "ELITE");
    EXPECT_EQ(catalogue::LastPart("ELITE"), "ELITE");
    // A dot at the end is dropped before the split, so the part before it is returned and not an
    // empty one.
    EXPECT_EQ(catalogue::LastPart("GAMES."), "GAMES");
    EXPECT_EQ(catalogue::LastPart(".."), "");
    EXPECT_EQ(catalogue::LastPart(""), "");
}

TEST(FolderLine, NameNeedsABlankInColumn11) {
    EXPECT_EQ(catalogue::ParseFolderInf("GAMES      DR"), "GAMES");
    EXPECT_EQ(catalogue::ParseFolderInf(" MY GAMES  DLR "), "MY GAMES");
    EXPECT_EQ(catalogue::ParseFolderInf("GAMES      "), "GAMES");
    // In the folder's own form the name is kept whole, so A. is not taken off as a prefix. D is a
    // hex digit, but one number is too few for a file's line.
    EXPECT_EQ(catalogue::ParseFolderInf("A.B        D"), "A.B");
    EXPECT_EQ(catalogue::ParseFolderInf("GAMES     "), "");    // exactly 10 characters
    EXPECT_EQ(catalogue::ParseFolderInf("GAMESXXXXXYDR"), "");  // no blank in column 11
    EXPECT_EQ(catalogue::ParseFolderInf("           DR"), "");
    EXPECT_EQ(catalogue::ParseFolderInf(""), "");
}

// A folder's line that is not in the folder's own form is read as a file's
// line would be, fixed columns first, then fields separated by blanks or tabs.
TEST(FolderLine, AFilesFormsGiveTheName) {
    // A blank in column 11 does not settle the form. "$.HOST 0 0 0 DLR" has one there, yet its
    // first ten columns are "$.HOST 0 0", so it must be read as a file's line to give HOST. "MY
    // GAMES   DLR" has no two addresses and keeps its inner blank.
    const std::pair<const char*, const char*> rows[] = {
        {"$.HOST 0 0 0 DLR", "HOST"},
        {"$.GAMES 00000000 00000000 00000000 DL", "GAMES"},
        {"$.FDLOAD1 ffff0e00 ffff0e00", "FDLOAD1"},
        {"LEVELS\t0\t0", "LEVELS"},
        {"$.GAMES.ELITE FF001900 FF008023 Locked", "ELITE"},
        {"GAMES      00000000 00000000 00000000 DLR", "GAMES"},
        {"$.ARCADE   FF1900 FF8023 001234 L", "ARCADE"},
        {"ARCADE     DLR", "ARCADE"},
        {"MY GAMES   DLR", "MY GAMES"},
    };
    for (const auto& [line, name] : rows) EXPECT_EQ(catalogue::ParseFolderInf(line), name) << line;
}

TEST(HexField, PairsGoLowByteLastAndABadPairReadsZero) {
    EXPECT_EQ(catalogue::HexFieldValue("FFFF1900"), 0xFFFF1900u);
    EXPECT_EQ(catalogue::HexFieldValue("00001234"), 0x1234u);
    EXPECT_EQ(catalogue::HexFieldValue("ffff8023"), 0xFFFF8023u);
    // The pairs are 12, G4, 56 and 78; G4 counts as 00 and the others keep their places.
    EXPECT_EQ(catalogue::HexFieldValue("12G45678"), 0x12005678u);
    EXPECT_EQ(catalogue::HexFieldValue("1234 678"), 0x12340078u);
    // A lone last digit is a bad pair too: 12, 34 and 56 fill the upper three bytes and the 7
    // reads as 00, with no shift to the right.
    EXPECT_EQ(catalogue::HexFieldValue("1234567"), 0x12345600u);
    EXPECT_EQ(catalogue::HexFieldValue(""), 0u);
}

TEST(AttributeLetters, OnlyRWAndLCountInEitherCase) {
    const auto a = catalogue::AttributesIn("EDlwr");
    EXPECT_TRUE(a.r && a.w && a.l);
    const auto b = catalogue::AttributesIn("ED ");
    EXPECT_FALSE(b.r || b.w || b.l);
    const auto c = catalogue::AttributesIn("RW");
    EXPECT_TRUE(c.r && c.w && !c.l);
}

TEST(FirstLine, EndsAtLfCrlfOrCr) {
    EXPECT_EQ(catalogue::FirstLine("ONE\nTWO"), "ONE");
    EXPECT_EQ(catalogue::FirstLine("ONE\r\nTWO"), "ONE");
    EXPECT_EQ(catalogue::FirstLine("ONE\rTWO"), "ONE");
    // The trailing blank must survive: an ADFS line without letters is 38 characters long only
    // because of it, and at 37 it would be read in the variable form, with RW instead of no
    // attributes.
    EXPECT_EQ(catalogue::FirstLine("ONE "), "ONE ");
    EXPECT_EQ(catalogue::FirstLine("\nTWO"), "");
}

// Random lines, mostly shaped like the forms, never crash and keep the fields
// inside the line.
TEST(SideFileFuzz, RandomLinesAreReadSafely) {
    // The fixed seed and plain remainders, in place of library distributions, give the same lines
    // on every run, so a failure can be repeated.
    std::mt19937 rng(2024);
    const std::string shapes[] = {"$.GAME     FF1900 FF8023 001234 L", "GAME       FFFF1900 FFFF8023 00001234 LWR",
                                  "GAMES      DR"};
    for (int i = 0; i < 20000; ++i) {
        std::string line = shapes[rng() % 3];
        // Lengths run from 0 to 49, so a shape is cut anywhere, down to nothing, or padded with
        // blanks past its end.
        line.resize(rng() % 50, ' ');
        const int flips = static_cast<int>(rng() % 4);
        // The empty check comes before the remainder by the line's size, which would otherwise
        // divide by zero.
        for (int k = 0; k < flips && !line.empty(); ++k) line[rng() % line.size()] = static_cast<char>(rng() % 256);
        const FileInf inf = catalogue::ParseFileInf(line);
        EXPECT_LE(inf.name.size(), 10u);
        // Eight characters hold for rejected lines as well, because those carry the zero defaults.
        EXPECT_EQ(inf.load.size(), 8u);
        EXPECT_EQ(inf.exec.size(), 8u);
        EXPECT_LE(catalogue::ParseFolderInf(line).size(), 10u);
        const catalogue::StoredName stored = catalogue::StoredNameOf(inf);
        EXPECT_LE(stored.name.size(), 10u);
        EXPECT_LE(stored.directory.size(), 1u);
        EXPECT_EQ((stored.name + stored.directory).find_first_of("."), std::string::npos) << line;
        // The results are dropped; the calls only have to survive the odd bytes that a fixed form
        // passes on, as it checks its blank columns and not its digits.
        catalogue::HexFieldValue(inf.load);
        catalogue::AttributesIn(inf.attributes);
    }
}

}  // namespace
