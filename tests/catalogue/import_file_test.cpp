// Module2::ImportFile: names from host files and side files, DFS directory
// prefixes, the sectors a file takes, replacing a file of the same name, the
// refusals (each leaving the disc as it was), special host files that must never
// be opened, and a replacement whose delete compacts the disc under the import.
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "catalogue/compaction.h"
#include "import_fixture.h"
#include "support/faults.h"

namespace {

using namespace cattest;
using testsupport::DirSpec;
using testsupport::FileSpec;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ImportFileTest : public ImportTest {};

// --- names --------------------------------------------------------------------------

struct HostNameCase {
    const char* label;
    std::string hostName;
    std::string stored;
};

void PrintTo(const HostNameCase& c, std::ostream* os) { *os << c.label; }

class HostNames : public ImportTest, public ::testing::WithParamInterface<HostNameCase> {};

TEST_P(HostNames, BecomeStorableAdfsNames) {
    Load(ImageBuilder(640));
    const auto data = Pattern(300, 1);
    EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host(GetParam().hostName), data)));
    EXPECT_THAT(Paths(), ElementsAre("$." + GetParam().stored));
    EXPECT_EQ(FileBytes("$." + GetParam().stored), data);
    EXPECT_EQ(Item("$." + GetParam().stored).attrs, "WR");
    EXPECT_THAT(host.messages, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    WithoutSideFile, HostNames,
    // "." separates directories on the BBC: a host name's dots are stored as "/".
    ::testing::Values(HostNameCase{"DotBecomesSlash", "README.TXT", "README/TXT"},
                      HostNameCase{"DotAtPosition2BecomesSlash", "A.TXT", "A/TXT"},
                      HostNameCase{"EveryDot", "a.b.c", "a/b/c"},
                      HostNameCase{"BlankBecomesUnderscore", "MY FILE", "MY_FILE"},
                      HostNameCase{"CutToTenBeforeTheDot", "LONGFILENAME.TXT", "LONGFILENA"},
                      HostNameCase{"OuterBlanksGo", "  PADDED  ", "PADDED"},
                      HostNameCase{"NonAsciiCharacter", "caf\xC3\xA9", "caf_"},
                      HostNameCase{"ThreeByteCharacters", "\xE6\x97\xA5\xE6\x9C\xAC.txt", "__/txt"},
                      HostNameCase{"ControlCharacters", "a\x01" "b\tc", "a_b_c"},
                      HostNameCase{"ByteAbove127", "x\xFFy", "x_y"},
                      HostNameCase{"Delete127", "x\x7Fy", "x_y"},
                      HostNameCase{"OnlyDots", "...", "___"},
                      HostNameCase{"OnlyBlanks", "   ", "_"},
                      HostNameCase{"LeadingDot", ".hidden", "/hidden"}),
    [](const auto& info) { return std::string(info.param.label); });

// Names sort upper-cased by character code, a name that starts a longer one
// first; the attribute bits in a stored name's bytes and letter case count for
// nothing, so a name equal but for them replaces its file.
TEST_F(ImportFileTest, EachNameGoesToItsPlaceInTheDirectory) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "BETA", .bytes = Pattern(10, 1), .attrs = "WR"});
    img.AddFile("$", {.name = "MIDDLE", .bytes = Pattern(10, 2), .attrs = "LR"});
    Load(img);
    unsigned k = 10;
    for (const char* name : {"Z", "beta", "ABC", "MIDDLE1", "A_", "BETB", "a[", "AB", "BET"})
        EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host(std::string("h/") + name), Pattern(40, ++k)))) << name;
    EXPECT_THAT(Paths(), ElementsAre("$.AB", "$.ABC", "$.a[", "$.A_", "$.BET", "$.beta", "$.BETB", "$.MIDDLE", "$.MIDDLE1",
                                     "$.Z"));
    EXPECT_EQ(FileBytes("$.beta"), Pattern(40, 12));
    EXPECT_EQ(Item("$.MIDDLE").attrs, "LR");
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
    EXPECT_THAT(host.messages, IsEmpty());
}

TEST_F(ImportFileTest, SideFilesAndDesktopFilesArePassedOver) {
    Load(ImageBuilder(640));
    const auto before = Bytes();
    for (const char* name : {".DS_Store", "notes.inf", "GAME.INF", "x.ds_store"}) {
        EXPECT_FALSE(Module2::ImportFile(2, WriteText(Host(name), "GAME       00000000 00000000 00000001 WR\n")));
    }
    EXPECT_EQ(Bytes(), before);
    EXPECT_FALSE(Module1::gDirty);
    EXPECT_THAT(host.messages, IsEmpty());
}

// --- side files -----------------------------------------------------------------------

class SideFileLineEnds : public ImportTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(SideFileLineEnds, GiveNameAddressesAndAttributes) {
    Load(ImageBuilder(640));
    const auto data = Pattern(700, 2);
    const std::string eol = GetParam();
    WriteText(Host("data.bin.INF"), AdfsLine("ELITE", 0x1900, 0x8023, 700, "R") + eol + (eol.empty() ? "" : "LW" + eol));
    EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host("data.bin"), data)));
    const auto item = Item("$.ELITE");
    EXPECT_EQ(item.load, 0x1900u);
    EXPECT_EQ(item.exec, 0x8023u);
    EXPECT_EQ(item.length, 700u);
    EXPECT_EQ(item.attrs, "R");  // the next line's letters play no part
    EXPECT_EQ(FileBytes("$.ELITE"), data);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, SideFileLineEnds, ::testing::Values("\n", "\r\n", "\r", ""),
                         [](const auto& info) {
                             return info.param == "\n" ? std::string("Lf") : info.param == "\r\n" ? "CrLf"
                                                         : info.param == "\r"                     ? "Cr"
                                                                                                  : "None";
                         });

// Side files of other tools, fields separated by blanks or tabs: their addresses
// and lock reach the entry.
TEST_F(ImportFileTest, SideFilesInTheVariableFormGiveAddresses) {
    Load(ImageBuilder(640));
    const auto data = Pattern(40, 3);
    WriteText(Host("a/ENGTEST.INF"), "$.ENGTEST ffff8b20 ffff1000\n");
    EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host("a/ENGTEST"), data)));
    WriteText(Host("a/prog.INF"), "$.PROG\tFFFF1900\tFFFF8023\t00000028\tLocked\n");
    EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host("a/prog"), data)));
    const auto engtest = Item("$.ENGTEST");
    EXPECT_EQ(engtest.load, 0xFFFF8B20u);
    EXPECT_EQ(engtest.exec, 0xFFFF1000u);
    EXPECT_EQ(engtest.attrs, "WR");
    const auto prog = Item("$.PROG");
    EXPECT_EQ(prog.load, 0xFFFF1900u);
    EXPECT_EQ(prog.exec, 0xFFFF8023u);
    EXPECT_EQ(prog.attrs, "LWR");
    EXPECT_THAT(host.messages, IsEmpty());
}

TEST_F(ImportFileTest, SideFileIsFoundExactlyElseIgnoringCase) {
    Load(ImageBuilder(640));
    WriteText(Host("a/prog.INF"), AdfsLine("EXACT", 1, 2, 10, "WR") + "\n");
    WriteText(Host("a/PROG.INF"), AdfsLine("OTHER", 1, 2, 10, "WR") + "\n");
    EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host("a/prog"), Pattern(10, 3))));
    // No exact match: the first in name order of those equal but for case.
    WriteText(Host("b/Prog.Inf"), AdfsLine("SECOND", 1, 2, 10, "WR") + "\n");
    WriteText(Host("b/PROG.inf"), AdfsLine("FIRST", 1, 2, 10, "WR") + "\n");
    EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host("b/prog"), Pattern(10, 3))));
    EXPECT_THAT(Paths(), ElementsAre("$.EXACT", "$.FIRST"));
}

TEST_F(ImportFileTest, DfsSideFileWithRootPrefixGoesIntoTheTarget) {
    Load(ImageBuilder(640));
    const auto data = Pattern(4660, 4);
    WriteText(Host("g.INF"), DfsLine("$.GAME", 0xFF1900, 0xFF8023, 0x1234, "L") + "\r\n");
    EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host("g"), data)));
    const auto item = Item("$.GAME");
    EXPECT_EQ(item.load, 0xFFFF1900u);
    EXPECT_EQ(item.exec, 0xFFFF8023u);
    EXPECT_EQ(item.length, 0x1234u);
    EXPECT_EQ(item.attrs, "LWR");
    EXPECT_FALSE(Module1::gRebuildTree);
}

TEST_F(ImportFileTest, DfsDirectoryIsMadeWhenMissingAndReusedAfter) {
    ImageBuilder img(640);
    img.AddDirectory("$", "SUB");
    Load(img);
    const std::int64_t sub = img.DirectorySector("$.SUB");
    WriteText(Host("one.INF"), DfsLine("G.GAME", 0x1900, 0x8023, 5, "") + "\n");
    WriteText(Host("two.INF"), DfsLine("g.DATA", 0x1900, 0x8023, 5, "") + "\n");
    EXPECT_FALSE(Module2::ImportFile(sub, WriteHost(Host("one"), Pattern(5, 5))));
    EXPECT_TRUE(Module1::gRebuildTree);
    EXPECT_FALSE(Module2::ImportFile(sub, WriteHost(Host("two"), Pattern(5, 6))));
    EXPECT_THAT(Paths(), ElementsAre("$.SUB", "$.SUB.G", "$.SUB.G.DATA", "$.SUB.G.GAME"));
    EXPECT_EQ(Item("$.SUB.G.GAME").attrs, "WR");
}

// The first run holds the file before the DFS directory is made, but not after
// the directory took five of its six sectors: the file must go elsewhere.
// A side file's directory is made only where every walk still enters it.
TEST_F(ImportFileTest, DfsDirectoryIsNotMadeBelowTheDeepestDirectory) {
    ImageBuilder img(1200);
    const std::string path = NestDirectories(img, 127);
    Load(img);
    const auto before = Bytes();
    WriteText(Host("x.INF"), DfsLine("G.GAME", 0, 0, 3, "") + "\n");
    EXPECT_TRUE(Module2::ImportFile(img.DirectorySector(path), WriteHost(Host("x"), Pattern(3, 1))));
    EXPECT_THAT(host.messages, ElementsAre("Directory Nested Too Deep : G"));
    EXPECT_EQ(Bytes(), before);
}

TEST_F(ImportFileTest, RunIsChosenAfterTheDfsDirectoryTookItsSectors) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "A", .bytes = Pattern(10, 1), .start = 13});
    Load(img);
    ASSERT_THAT(Runs(), ElementsAre(FreeRun{7, 6}, FreeRun{14, 626}));
    WriteText(Host("x.INF"), DfsLine("G.GAME", 0, 0, 300, "") + "\n");
    EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host("x"), Pattern(300, 2))));
    EXPECT_EQ(Item("$.G").start, 7u);
    EXPECT_EQ(Item("$.G.GAME").start, 14u);
    EXPECT_EQ(FileBytes("$.G.GAME"), Pattern(300, 2));
    EXPECT_EQ(FileBytes("$.A"), Pattern(10, 1));
}

TEST_F(ImportFileTest, AdfsNameWithDotInColumn2TakesTheDirectoryRoad) {
    Load(ImageBuilder(640));
    WriteText(Host("x.INF"), AdfsLine("A.TXT", 0, 0, 3, "WR") + "\n");
    EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host("x"), Pattern(3, 7))));
    EXPECT_THAT(Paths(), ElementsAre("$.A", "$.A.TXT"));
}

// The prefix comes off before the cut to ten, and a path keeps its last part:
// every name stored holds no ".".
TEST_F(ImportFileTest, SideFileNamesLoseTheirPrefixBeforeTheCut) {
    Load(ImageBuilder(640));
    const std::pair<const char*, const char*> lines[] = {
        {"ten", "$.ABCDEFGHIJ FFFF1900 FFFF8023 00000005\n"},
        {"path", "$.GAMES.ELITE 1900 8023\n"},
        {"letter", "R.PROGRAMMING FFFF1900 FFFF8023 00000005 Locked\n"},
    };
    for (const auto& [host, line] : lines) {
        WriteText(Host(std::string(host) + ".INF"), line);
        EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host(host), Pattern(5, 1)))) << host;
    }
    EXPECT_THAT(Paths(), ElementsAre("$.ABCDEFGHIJ", "$.ELITE", "$.R", "$.R.PROGRAMMIN"));
    EXPECT_EQ(Item("$.ABCDEFGHIJ").load, 0xFFFF1900u);
    EXPECT_EQ(Item("$.ELITE").exec, 0x8023u);
    EXPECT_EQ(Item("$.R.PROGRAMMIN").attrs, "LWR");
    EXPECT_THAT(host.messages, IsEmpty());
    EXPECT_THAT(Problems(), IsEmpty());
}

TEST_F(ImportFileTest, SideFileWithoutNameLeavesTheHostName) {
    Load(ImageBuilder(640));
    WriteText(Host("first.INF"), "not a side file line\n");
    WriteText(Host("second.INF"), AdfsLine("", 0x100, 0, 3, "WR") + "\n");
    WriteText(Host("third.INF"), DfsLine("$.", 0x100, 0, 3, "L") + "\n");
    for (const char* name : {"first", "second", "third"}) {
        EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host(name), Pattern(3, 8))));
    }
    EXPECT_THAT(Paths(), ElementsAre("$.first", "$.second", "$.third"));
    EXPECT_EQ(Item("$.second").load, 0x100u);
    EXPECT_EQ(Item("$.third").attrs, "LWR");
}

TEST_F(ImportFileTest, EntryTakesTheHostFilesLengthWhateverTheSideFileSays) {
    Load(ImageBuilder(640));
    WriteText(Host("f.INF"), AdfsLine("BIG", 0, 0, 0x10000, "WR") + "\n");
    EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host("f"), Pattern(300, 9))));
    EXPECT_EQ(Item("$.BIG").length, 300u);
    EXPECT_THAT(Runs(), ElementsAre(FreeRun{9, 631}));
}

// --- sectors ---------------------------------------------------------------------------

struct FileSizeCase {
    std::size_t bytes;
    std::int64_t sectors;
};

void PrintTo(const FileSizeCase& c, std::ostream* os) { *os << c.bytes << " bytes"; }

class FileSizes : public ImportTest, public ::testing::WithParamInterface<FileSizeCase> {};

TEST_P(FileSizes, TakeWholeSectorsWithTheTailCleared) {
    ImageBuilder img(640);
    for (std::size_t i = 7 * 256; i < img.MutableBytes().size(); ++i) img.MutableBytes()[i] = 0xAA;
    Load(img);
    const auto data = Pattern(GetParam().bytes, 10);
    EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host("f"), data)));
    const auto item = Item("$.f");
    EXPECT_EQ(item.length, data.size());
    EXPECT_EQ(item.start, 7u);
    auto expected = data;
    expected.resize(static_cast<std::size_t>(GetParam().sectors * 256), 0);
    EXPECT_EQ(Sectors(7, GetParam().sectors), expected);
    EXPECT_EQ(Byte(256 * (7 + GetParam().sectors)), 0xAA);
    EXPECT_THAT(Runs(), ElementsAre(FreeRun{static_cast<std::uint32_t>(7 + GetParam().sectors),
                                            static_cast<std::uint32_t>(633 - GetParam().sectors)}));
}

INSTANTIATE_TEST_SUITE_P(Lengths, FileSizes,
                         ::testing::Values(FileSizeCase{0, 0}, FileSizeCase{1, 1}, FileSizeCase{256, 1}, FileSizeCase{257, 2},
                                           FileSizeCase{70000, 274}));

TEST_F(ImportFileTest, RunOfExactlyTheFilesSectorsLeavesTheMap) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "A", .bytes = Pattern(256, 1), .start = 7});
    img.AddFile("$", {.name = "B", .bytes = Pattern(256, 2), .start = 10});
    img.AddFile("$", {.name = "C", .bytes = Pattern(256, 3), .start = 14});
    Load(img);
    ASSERT_THAT(Runs(), ElementsAre(FreeRun{8, 2}, FreeRun{11, 3}, FreeRun{15, 625}));
    EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host("D"), Pattern(257, 4))));
    EXPECT_EQ(Item("$.D").start, 8u);
    EXPECT_THAT(Runs(), ElementsAre(FreeRun{11, 3}, FreeRun{15, 625}));
    EXPECT_EQ(Byte(510), 6);
}

// --- replacing -------------------------------------------------------------------------

TEST_F(ImportFileTest, FileOfTheSameNameIsReplaced) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "PROG", .bytes = Pattern(600, 1)});
    img.AddFile("$", {.name = "ZED", .bytes = Pattern(10, 2)});
    img.SetDirectorySequence("$", 0x41);
    Load(img);
    const auto data = Pattern(100, 3);
    EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host("Prog"), data)));
    EXPECT_THAT(Paths(), ElementsAre("$.Prog", "$.ZED"));
    EXPECT_EQ(FileBytes("$.Prog"), data);
    // Once for the removal, once for the import.
    EXPECT_EQ(Byte(2 * 256), 0x43);
    EXPECT_EQ(Item("$.Prog").sequence, 0x43);
    EXPECT_EQ(Item("$.Prog").start, 7u);
    EXPECT_THAT(host.messages, IsEmpty());
}

// A directory whose entries are out of order (written by another tool, or
// damaged): the name already there is found wherever it lies and replaced,
// never listed a second time.
class OutOfOrderImport : public ImportTest {
protected:
    // The directory stays out of order (the import sorts nothing it did not
    // place): the test looks at the catalogue's problems itself.
    void TearDown() override {}
};

TEST_F(OutOfOrderImport, FileOfTheSameNameIsReplacedNotListedTwice) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "A", .bytes = Pattern(10, 1)});
    img.AddFile("$", {.name = "B", .bytes = Pattern(10, 2)});
    img.AddFile("$", {.name = "Castle", .bytes = Pattern(300, 3)});
    for (int k = 1; k <= 30; ++k) img.AddFile("$", {.name = "D" + std::to_string(k + 10), .bytes = Pattern(10, 4)});
    // Root entries 2 ("Castle") and 30 ("D38") swap places.
    auto& bytes = img.MutableBytes();
    const auto entry = [&](int k) { return bytes.begin() + 2 * 256 + 5 + 26 * k; };
    std::swap_ranges(entry(2), entry(2) + 26, entry(30));
    Load(img);
    ASSERT_EQ(Module2::GetName(2, 30), "Castle");
    const auto data = Pattern(100, 9);
    EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host("Castle"), data)));
    const auto paths = Paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "$.Castle"), 1) << ::testing::PrintToString(paths);
    EXPECT_EQ(paths.size(), 33u);
    EXPECT_EQ(FileBytes("$.Castle"), data);
    EXPECT_THAT(host.messages, IsEmpty());
    // Nothing else is wrong with the disc: no sector lost or shared.
    const auto problems = Problems();
    EXPECT_FALSE(problems.empty()) << "still out of order";
    for (const auto& p : problems) EXPECT_THAT(p, ::testing::EndsWith("(entries out of order)")) << Describe();
}

struct LockedCase {
    const char* label;
    bool overwriteLocked;
    bool interleaved;
    bool replaced;
};

void PrintTo(const LockedCase& c, std::ostream* os) { *os << c.label; }

class LockedFile : public ImportTest, public ::testing::WithParamInterface<LockedCase> {};

TEST_P(LockedFile, IsReplacedOnlyWhileOverwriteLockedFilesIsChecked) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "PROG", .bytes = Pattern(600, 1), .attrs = "LWR"});
    Load(img);
    host.options["OptionsOverwriteLockedFiles"] = GetParam().overwriteLocked;
    host.options["OptionsInterleavedDisc"] = GetParam().interleaved;
    const auto before = Bytes();
    const auto data = Pattern(100, 3);
    EXPECT_EQ(Module2::ImportFile(2, WriteHost(Host("PROG"), data)), !GetParam().replaced);
    EXPECT_THAT(host.messages, IsEmpty());
    if (GetParam().replaced) {
        EXPECT_EQ(FileBytes("$.PROG"), data);
        EXPECT_EQ(Item("$.PROG").attrs, "WR");
    } else {
        EXPECT_EQ(Bytes(), before);
        EXPECT_FALSE(Module1::gDirty);
    }
}

INSTANTIATE_TEST_SUITE_P(Options, LockedFile,
                         ::testing::Values(LockedCase{"OverwriteChecked", true, false, true},
                                           LockedCase{"OverwriteUnchecked", false, true, false},
                                           LockedCase{"BothChecked", true, true, true},
                                           LockedCase{"NeitherChecked", false, false, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ImportFileTest, OnlyRoomBeingTheReplacedFilesIsNotEnough) {
    ImageBuilder img(20);
    img.AddFile("$", {.name = "PROG", .bytes = Pattern(13 * 256, 1)});
    Load(img);
    ASSERT_THAT(Runs(), IsEmpty());
    EXPECT_TRUE(Module2::ImportFile(2, WriteHost(Host("PROG"), Pattern(256, 2))));
    EXPECT_THAT(host.messages, ElementsAre("Not Enough Free Contiguous Space on Disc"));
    EXPECT_THAT(Paths(), ElementsAre("$.PROG"));
}

// A replacement whose delete brings the map to 80 runs compacts the disc and
// moves the target directory D under the import: the new file must still land
// in D, at D's new place.
TEST_F(ImportFileTest, ReplacementThatCompactsTheDiscStillLandsInTheTarget) {
    ImageBuilder img(640);
    // 79 one-sector files with a one-sector gap after each but the last: 78 runs.
    img.AddDirectory("$", DirSpec{.name = "P", .start = 171});
    img.AddDirectory("$", DirSpec{.name = "Q", .start = 176});
    AddSpacedFiles(img, 79, 7, 2);
    // D, then X and Y without a gap: removing X makes a run of its own.
    img.AddDirectory("$", DirSpec{.name = "D", .start = 164});
    img.AddFile("$.D", {.name = "X", .bytes = Pattern(256, 90), .start = 169});
    img.AddFile("$.D", {.name = "Y", .bytes = Pattern(256, 91), .start = 170});
    Load(img);
    ASSERT_EQ(Runs().size(), 79u);
    const auto compactions = Module6::CompactionCount();
    const auto y = FileBytes("$.D.Y");
    const auto data = Pattern(100, 92);
    EXPECT_FALSE(Module2::ImportFile(164, WriteHost(Host("X"), data)));
    EXPECT_EQ(Module6::CompactionCount(), compactions + 1);
    EXPECT_NE(Item("$.D").start, 164u);
    EXPECT_EQ(FileBytes("$.D.X"), data);
    EXPECT_EQ(FileBytes("$.D.Y"), y);
    EXPECT_EQ(FileBytes("$.Q.F78"), Pattern(200, 78));
}

// --- refusals --------------------------------------------------------------------------

// Each refusal comes before the first write: the disc stays as it was.
struct RefusalCase {
    const char* label;
    std::function<void(ImageBuilder&)> disc;
    std::string hostName;    // written in the folder "sub"
    std::size_t bytes;
    std::string sideLine;    // the side file's line; "" for none
    std::string unreadable;  // "file" or "side": that one cannot be read
    std::int64_t target;
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class Refusals : public ImportTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, LeaveTheDiscAsItWas) {
    const RefusalCase& c = GetParam();
    ImageBuilder img(640);
    if (c.disc) c.disc(img);
    Load(img);
    const auto before = Bytes();
    const auto file = WriteHost(Host("sub/" + c.hostName), Pattern(c.bytes, 1));
    const auto side = Host("sub/" + c.hostName + ".INF");
    if (!c.sideLine.empty()) WriteText(side, c.sideLine + "\n");
    {
        // The file's reads fail as a broken disc's would, whoever runs the test.
        std::optional<testsupport::FailTransfers> shut;
        if (!c.unreadable.empty()) shut.emplace(c.unreadable == "file" ? file : side, posix_io::Op::kRead);
        EXPECT_TRUE(Module2::ImportFile(c.target, file));
        if (shut) { EXPECT_GE(shut->failed, 1); }
    }
    EXPECT_THAT(host.messages, ElementsAre(c.message));
    EXPECT_EQ(Bytes(), before);
    EXPECT_FALSE(Module1::gDirty);
}

void FullRoot(ImageBuilder& img) {
    for (int k = 0; k < 47; ++k) img.AddFile("$", {.name = "F" + std::to_string(k + 10), .bytes = Pattern(1, 1)});
}

INSTANTIATE_TEST_SUITE_P(
    Import, Refusals,
    ::testing::Values(
        RefusalCase{"LargerThanAnyRun", nullptr, "big", 633 * 256 + 1, "", "", 2,
                    "Not Enough Free Contiguous Space on Disc"},
        RefusalCase{"FullDirectory", FullRoot, "NEW", 5, "", "", 2, "Directory Full"},
        RefusalCase{"FullDirectoryEvenForAReplacement", FullRoot, "F10", 5, "", "", 2, "Directory Full"},
        RefusalCase{"DirectoryOfTheSameName", [](ImageBuilder& img) { img.AddDirectory("$", "PROG"); }, "prog", 10,
                    "", "", 2, "Cannot Yet Overwrite A Directory"},
        RefusalCase{"DfsPrefixNamingAFile",
                    [](ImageBuilder& img) { img.AddFile("$", {.name = "G", .bytes = Pattern(10, 1)}); }, "x", 3,
                    DfsLine("G.GAME", 0, 0, 3, ""), "", 2, "Cannot Import Into A File : x"},
        RefusalCase{"TargetIsNoDirectory",
                    [](ImageBuilder& img) { img.AddFile("$", {.name = "F", .bytes = Pattern(1280, 1)}); }, "x", 5, "",
                    "", 7, "Cannot Change Damaged Directory"},
        RefusalCase{"UnreadableHostFile", nullptr, "secret", 300, "", "file", 2, "Cannot Read File : secret"},
        RefusalCase{"UnreadableSideFile", nullptr, "game", 300, AdfsLine("GAME", 0, 0, 300, "WR"), "side", 2,
                    "Cannot Read File : game.INF"}),
    [](const auto& info) { return std::string(info.param.label); });

// --- host items that are no regular file --------------------------------------------------

TEST_F(ImportFileTest, SpecialFilesAndLinksToFoldersAreNeverOpened) {
    Load(ImageBuilder(640));
    const auto before = Bytes();
    ASSERT_EQ(::mkfifo(Host("fifo").c_str(), 0644), 0);
    // A writer holds the FIFO open, with bytes waiting: an import that opened it
    // would not block but read them, and the disc would show it.
    const int writer = ::open(Host("fifo").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "FIFODATA", 8), 8);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = Host("sock").string();
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sockPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::filesystem::create_directory(Host("folder"));
    MakeFolder(Host("folder"), "FOLDER");
    std::filesystem::create_directory_symlink(Host("folder"), Host("link"));
    WriteText(Host("link.INF"), FolderLine("LINK") + "\n");
    std::filesystem::create_symlink(Host("nowhere"), Host("dangling"));
    std::vector<std::string> names = {"fifo", "sock", "link", "dangling"};
    // A device node (the null device's numbers) where this test may make one.
    if (::mknod(Host("device").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0) names.push_back("device");

    for (const auto& name : names) EXPECT_FALSE(Module2::ImportFile(2, Host(name))) << name;
    ::close(sock);
    char left[16];
    EXPECT_EQ(::read(writer, left, sizeof left), 8) << "nothing read the FIFO";
    ::close(writer);
    EXPECT_EQ(Bytes(), before);
    EXPECT_THAT(host.messages, IsEmpty());
    EXPECT_FALSE(Module1::gRebuildTree);
}

// A corrupt map that makes a 16 KB image look like 4 GB: a host file larger
// than any disc of its kind is refused before a byte of it is read.
TEST_F(ImportFileTest, AFileLargerThanTheDiscCanBeIsNeverRead) {
    ImageBuilder img(64);
    img.SetTotalSectors(0xFFFFFF);
    img.SetFreeRuns({{7, 0xFFFFF8}});
    Load(img);
    const auto before = Bytes();
    const auto big = Host("big");
    { std::ofstream touch(big); }
    std::filesystem::resize_file(big, 80u * 1024 * 1024);
    testsupport::FailTransfers watch(big, posix_io::Op::kRead, 1 << 30);
    EXPECT_TRUE(Module2::ImportFile(2, big));
    EXPECT_EQ(watch.seen, 0);
    EXPECT_THAT(host.messages, ElementsAre("Not Enough Free Contiguous Space on Disc"));
    EXPECT_EQ(Bytes(), before);
}

TEST_F(ImportFileTest, LinkToAFileImportsTheFileUnderTheLinksName) {
    Load(ImageBuilder(640));
    const auto data = Pattern(500, 4);
    std::filesystem::create_symlink(WriteHost(Host("target.bin"), data), Host("LINKED"));
    EXPECT_FALSE(Module2::ImportFile(2, Host("LINKED")));
    EXPECT_EQ(FileBytes("$.LINKED"), data);
}

}  // namespace
