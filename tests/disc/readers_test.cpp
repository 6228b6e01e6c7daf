// Catalogue readers and text helpers over a blank 640K disc with poked bytes.
#include <gtest/gtest.h>

#include <string>

#include "disc/catalogue_readers.h"
#include "disc/disc_text.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "support/fake_host.h"

namespace {

// Pokes raw bytes into a new disc and checks what the catalogue readers make of them. SetUp builds
// a fresh 655360-byte image for each Readers test, and Poke and PokeText write straight into the
// shared Module1::DiscImg that the readers parse. The free space map is the exception: it is a
// copy in memory, so a poke shows there only after GetFreeSpaceMap. The last three tests poke no
// disc; they check host file names, the resource folder and the reset of global state.
class Readers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Module3::NewDisc("", 80, 2, 16, MyDiscImg::kADL)); }
    void Poke(std::int64_t off, std::initializer_list<int> bytes) {
        for (int b : bytes) Module1::DiscImg->SetData(off++, static_cast<std::uint8_t>(b));
    }
    void PokeText(std::int64_t off, const std::string& s) {
        for (char c : s) Module1::DiscImg->SetData(off++, static_cast<std::uint8_t>(c));
    }
    // Entry slot i of the root.
    static std::int64_t E(int slot) { return 2 * 256 + 5 + 26 * slot; }

    FakeHost host;
};

TEST_F(Readers, MapChecksumOfKnownSectors) {
    // Stops at byte 254, since byte 255 of a map sector holds the checksum itself.
    for (int i = 0; i < 255; ++i) Module1::DiscImg->SetData(i, 0);
    EXPECT_EQ(Module3::CalcCRC(0), 0xFF);
    for (int i = 0; i < 255; ++i) Module1::DiscImg->SetData(i, 0xFF);
    // The sum starts at 255 and adds each carry back in: 255 + 255 = 510 folds to 254 + 1 = 255
    // before the next byte. The last addition leaves 510, whose low byte is 0xFE.
    EXPECT_EQ(Module3::CalcCRC(0), 0xFE);
}

TEST_F(Readers, NamesClearBit7AndEndAtCrOrNul) {
    struct Case { std::vector<int> bytes; std::string name; };
    // Bit 7 is cleared before the end is looked for, so 0x8D ends a name as 13 does and 0x80 as 0
    // does.
    const std::vector<Case> cases = {
        {{'A' | 0x80, 'B', 'C', 'D' | 0x80, 'E', 'F', 'G', 'H', 'I', 'J'}, "ABCDEFGHIJ"},
        {{'A', 'B', 13, 'X', 'Y', 'Z', 'Q', 'R', 'S', 'T'}, "AB"},
        {{'A', 'B', 0x8D, 'X', 'Y', 'Z', 'Q', 'R', 'S', 'T'}, "AB"},
        {{'A', 0, 'C', 13, 0, 0, 0, 0, 0, 0}, "A"},
        {{0x80, 'B', 'C', 13, 0, 0, 0, 0, 0, 0}, ""},
    };
    for (const auto& c : cases) {
        Poke(E(0), {});
        for (std::size_t k = 0; k < 10; ++k) Module1::DiscImg->SetData(E(0) + static_cast<std::int64_t>(k), static_cast<std::uint8_t>(c.bytes[k]));
        EXPECT_EQ(Module2::GetName(2, 0), c.name);
    }
}

TEST_F(Readers, LookupIgnoresCaseAndStopsAtTheFirstEmptySlot) {
    PokeText(E(0), "ABC\r");
    // The start sector is three bytes at offset 22, low byte first: 07 00 01 is 0x010007, or
    // 65543.
    Poke(E(0) + 22, {0x07, 0x00, 0x01});
    PokeText(E(2), "LATER\r");  // after the empty slot 1: never found
    EXPECT_EQ(Module2::GetPos(2, "abc"), 0);
    EXPECT_EQ(Module2::GetPos(2, "LATER"), -1);
    // Eleven characters, one more than a name field holds.
    EXPECT_EQ(Module2::GetPos(2, "ABCDEFGHIJK"), -1);
    EXPECT_EQ(Module2::GetSector(2, "Abc"), 65543);
    EXPECT_EQ(Module2::GetSector(2, "nothing"), -1);
}

TEST_F(Readers, TitlesAndOwnNames) {
    PokeText(2 * 256 + 1241, "  HELLO\r");
    EXPECT_EQ(Module2::GetTitle(2), "HELLO");
    // These 19 characters fill the title field, so the title ends by length, without a CR.
    PokeText(2 * 256 + 1241, "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(Module2::GetTitle(2), "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(Module2::GetDirName(2), "$");
    // Even with its ten name bytes zeroed the root is still called $.
    for (int k = 0; k < 10; ++k) Module1::DiscImg->SetData(2 * 256 + 1228 + k, 0);
    EXPECT_EQ(Module2::GetDirName(2), "$");
    EXPECT_EQ(Module2::GetDirName(20), "");
}

TEST_F(Readers, AttributeLettersComeInOrderEDLWR) {
    Poke(E(0), {0x80 | 'A', 0x80 | 'B', 0x80 | 'C', 0x80 | 'D', 0x80 | 'E', 13});
    EXPECT_EQ(Module4::FileAttr(E(0)), "EDLWR");
    // Bit 7 of name bytes 0 to 4 stands for R, W, L, D and E, and the letters come out last to
    // first: bytes 0 and 2 give "LR".
    Poke(E(0), {'A' | 0x80, 'B', 'C' | 0x80, 'D', 'E', 13});
    EXPECT_EQ(Module4::FileAttr(E(0)), "LR");
    Poke(E(0), {'A', 'B', 'C', 'D', 'E', 13});
    EXPECT_EQ(Module4::FileAttr(E(0)), "");
}

TEST_F(Readers, ContainsDirectoriesLooksOnlyUpToTheFirstEmptySlot) {
    EXPECT_FALSE(Module6::DirectoryContainsDirectories(2));
    EXPECT_FALSE(Module6::DirectoryContainsDirectories(100)) << "no Hugo, no directory";
    PokeText(E(0), "FILE\r");
    PokeText(E(2), "DIR\r");
    // Bit 7 of the fourth name byte marks a directory, but empty slot 1 ends the scan before this
    // entry.
    Module1::DiscImg->SetData(E(2) + 3, 0x80);
    EXPECT_FALSE(Module6::DirectoryContainsDirectories(2));
    // Filling slots 0 to 46, the whole directory, leaves no gap to end the scan early.
    for (int s = 0; s < 47; ++s) PokeText(E(s), "F" + std::to_string(s) + "\r");
    // The fourth byte of "F46" is its CR, so the bit is added to it (0x8D) and the name still ends
    // there.
    Module1::DiscImg->SetData(E(46) + 3, 0x80 | Module1::DiscImg->Data(E(46) + 3));
    EXPECT_TRUE(Module6::DirectoryContainsDirectories(2));
}

TEST_F(Readers, FreeSpaceMapCountsRunsFromByte510) {
    Module1::FreeSpaceMap[0] = 1234;
    Module1::DiscImg->SetData(510, 0);
    Module2::GetFreeSpaceMap();
    EXPECT_EQ(Module1::FreeSpaceNum, 0);
    EXPECT_EQ(Module1::FreeSpaceMap[0], 1234) << "elements past the count keep their values";
    // A run takes 3 bytes, so 4 / 3 gives one run. It starts at sector 7, after 2 map sectors and
    // 5 of root.
    Module1::DiscImg->SetData(510, 4);
    Module2::GetFreeSpaceMap();
    EXPECT_EQ(Module1::FreeSpaceNum, 1);
    EXPECT_EQ(Module1::FreeSpaceMap[0], 7);
    // A count byte beyond the copy's 83 slots loads 83 and never reads past them.
    Module1::DiscImg->SetData(510, 255);
    // 255 / 3 would be 85 runs.
    Module2::GetFreeSpaceMap();
    EXPECT_EQ(Module1::FreeSpaceNum, 83);
}

TEST_F(Readers, HexFields) {
    // Fields are stored low byte first and shown high byte first, leading zeros kept.
    Poke(1000, {0x00, 0x80, 0x00, 0x00});
    EXPECT_EQ(Module3::Get4Hex(1000), "00008000");
    Poke(1000, {0x00, 0x19, 0xFF, 0xFF});
    EXPECT_EQ(Module3::Get4Hex(1000), "FFFF1900");
    Poke(1000, {0x07, 0x00, 0x00});
    EXPECT_EQ(Module3::Get3Hex(1000), "000007");
    Poke(1000, {0x0A});
    EXPECT_EQ(Module3::Get1Hex(1000), "0A");
}

TEST_F(Readers, StatusLineShowsFreeAndUsedAndTheTitleFollowsTheChangedFlag) {
    Module1::gsRoot = "NewDisc.adl";
    Module3::ShowFree();
    // 7 used sectors of 256 bytes are 1792.
    EXPECT_EQ(host.status, "653568 Bytes Free, 1792 Bytes Used");
    EXPECT_EQ(host.title, "Sectrove - NewDisc.adl*");
    Module1::MsgBar("x");
    EXPECT_EQ(host.title, "Sectrove - NewDisc.adl*") << "one star, not two";
    Module1::gDirty = false;
    Module1::MsgBar("x");
    EXPECT_EQ(host.title, "Sectrove - NewDisc.adl");
    // ShowFree goes by the count in memory: with no runs the whole disc is used, whatever the map
    // on the disc says.
    Module1::FreeSpaceNum = 0;
    Module3::ShowFree();
    EXPECT_EQ(host.status, "0 Bytes Free, 655360 Bytes Used");
}

TEST(HostNames, ReservedAndPathCharactersAreMapped) {
    // Reserved names match whole and in either case, so CON1 stays. Dots change only in a name
    // made of nothing else. The last literal is split because "\x01B" would be read as the single
    // character 0x1B.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A/B", "A_B"}, {"a:b\\c", "a_b_c"}, {"con", "con_"}, {"Com", "Com_"}, {"LPT", "LPT_"},
        {"CON1", "CON1"}, {"$.GAME", "$.GAME"}, {"", ""}, {".", "_"}, {"..", "__"}, {"A\x01" "B", "A_B"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Module2::ADFS_TO_MAC(in), out) << in;
}

TEST(ResourceFolder, FoundBesideTheExecutablesFolderOnly) {
    FakeHost host;
    const auto base = std::filesystem::temp_directory_path() / ("sectrove-res-" + std::to_string(::getpid()));
    std::filesystem::create_directories(base / "bin");
    Module1::SetExecutablePath(base / "bin" / "sectrove");
    EXPECT_FALSE(Module1::GetResourceFolder().has_value());
    // The folder belongs beside bin, not in it, and the earlier failed lookup must not be
    // remembered.
    std::filesystem::create_directories(base / "Resources");
    ASSERT_TRUE(Module1::GetResourceFolder().has_value());
    EXPECT_EQ(*Module1::GetResourceFolder(), base / "Resources");
    std::filesystem::remove_all(base);
    // The path is global, so it is cleared for the tests that follow.
    Module1::SetExecutablePath({});
}

TEST(GlobalState, InitEmptiesTheReceiveRingAndForgetsTheFile) {
    FakeHost host;
    Module1::RXHead = 5;
    Module1::RXTail = 9;
    Module1::RXLen = 4;
    Module1::gsFile = "/x.adf";
    Module1::gTraceWindow = true;
    Module1::Init();
    EXPECT_EQ(Module1::RXHead + Module1::RXTail + Module1::RXLen, 0);
    EXPECT_TRUE(Module1::gsFile.empty());
    EXPECT_FALSE(Module1::gTraceWindow);
}

}  // namespace
