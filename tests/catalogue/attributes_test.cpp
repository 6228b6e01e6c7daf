// The in-place editors: a directory's title, an entry's addresses and attributes.
#include <gmock/gmock.h>

#include "catalogue/catalogue_editors.h"
#include "catalogue_fixture.h"

namespace {

using namespace cattest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks the in-place editors against the bytes they leave on an open 640-sector disc. Both
// fixtures build an image, set known BCD sequence numbers and load it; the tests call an editor,
// then read title, address, attribute and sequence bytes back at fixed offsets. Sequence numbers
// run on from call to call within a test, so the order of the edits matters to the expected
// values. Refused edits are compared with a copy of the whole disc taken beforehand.
class TitleTest : public CatalogueTest {
protected:
    void SetUp() override {
        ImageBuilder img(640);
        img.AddDirectory("$", "GAMES");
        img.SetDirectorySequence("$", 0x20);
        img.SetDirectorySequence("$.GAMES", 0x07);
        Load(img);
        games = Module2::GetSector(2, "GAMES");
    }
    std::vector<std::uint8_t> TitleBytes() const {
        std::vector<std::uint8_t> t(19);
        Module1::DiscImg->ReadBytes(games * 256 + 1241, t);
        return t;
    }
    std::int64_t games = 0;
};

// Builds the 19-byte title field: the text, a CR if there is room, then NULs. The text must not
// exceed 19 characters, or the copy would run past the field.
std::vector<std::uint8_t> Field(const std::string& text) {
    std::vector<std::uint8_t> f(19, 0);
    std::copy(text.begin(), text.end(), f.begin());
    if (text.size() < 19) f[text.size()] = 13;
    return f;
}

TEST_F(TitleTest, StoresTheCutStrippedTitleAndBumpsOnlyItsOwnSequence) {
    struct Case {
        std::string in, stored;
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOPQRS"},        // 19: no CR
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRS"},  // 25: first 19
        {"   My Games   ", "My Games"},
        {"Del\x7F", "Del\x7F"},
        {"", ""},  // CR and 18 NULs
    };
    // One value for each case, as each call edits the same directory again; 09 steps to 10, not
    // 0A.
    const std::uint8_t seqs[] = {0x08, 0x09, 0x10, 0x11, 0x12};  // BCD, from &07
    int k = 0;
    for (const auto& c : cases) {
        Module2::SetTitle(games, c.in);
        // The whole field is compared, so "My Games" also proves that no letters of the longer
        // title before it remain.
        EXPECT_EQ(TitleBytes(), Field(c.stored)) << c.in;
        EXPECT_EQ(Byte(games * 256), seqs[k]);
        EXPECT_EQ(Byte(games * 256 + 1274), seqs[k]);
        ++k;
    }
    EXPECT_EQ(Module2::GetTitle(games), "");
    EXPECT_EQ(Byte(512), 0x20);  // the parent is untouched
    EXPECT_THAT(host.messages, IsEmpty());
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

TEST_F(TitleTest, RefusedTitleWritesNothing) {
    const auto before = Bytes();
    Module2::SetTitle(games, "  Has.Stop  ");
    // The message quotes the title without its outer spaces, so stripping comes before the
    // character check.
    EXPECT_THAT(host.messages, ElementsAre("Title Has.Stop Contains Illegal Characters"));
    EXPECT_EQ(Bytes(), before);
    EXPECT_FALSE(Module1::gDirty);
}

class EntryEditTest : public CatalogueTest {
protected:
    void SetUp() override {
        ImageBuilder img(640);
        img.AddFile("$", {.name = "Prog", .load = 0x11223344, .exec = 0x55667788, .bytes = Pattern(300, 1)});
        img.AddDirectory("$", "SUB");
        img.SetDirectorySequence("$", 0x58);
        Load(img);
    }
    // The root starts at byte 512 and its entries follow 5 header bytes, 26 bytes each: position 1
    // gives 512 + 5 + 26 = 543.
    std::int64_t Entry(const std::string& name) const { return 512 + 5 + 26 * Module2::GetPos(2, name); }
};

TEST_F(EntryEditTest, AddressesGoLowByteFirstAndBumpTheDirectory) {
    Module2::SetFileAddr(2, "prog", "00001900", "FFFFFFFF");
    const std::int64_t e = Entry("PROG");
    EXPECT_EQ(Byte(e + 10), 0x00);
    EXPECT_EQ(Byte(e + 11), 0x19);
    EXPECT_EQ(Byte(e + 12), 0x00);
    EXPECT_EQ(Byte(e + 13), 0x00);
    EXPECT_EQ(LE(e + 14, 4), 0xFFFFFFFFu);
    // The length lies directly after the execution address, so a write of more than four bytes
    // would show here.
    EXPECT_EQ(LE(e + 18, 4), 300u);
    EXPECT_EQ(Byte(512), 0x59);
    EXPECT_EQ(Byte(e + 25), 0x59);
    // The same addresses again still bump and mark the disc.
    Module1::gDirty = false;
    Module2::SetFileAddr(2, "PROG", "00001900", "FFFFFFFF");
    // BCD again: 59 is followed by 60.
    EXPECT_EQ(Byte(512), 0x60);
    EXPECT_EQ(Byte(e + 25), 0x60);
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

TEST_F(EntryEditTest, AbsentNameOrBadAddressWritesNothing) {
    const auto before = Bytes();
    Module2::SetFileAddr(2, "NOPE", "00001900", "00001900");
    Module2::SetFileAttr(2, "NOPE", true, true, true);
    EXPECT_THAT(host.messages, IsEmpty());
    // The first address is valid and the second is not; neither may be written, so both must be
    // checked before the entry changes.
    Module2::SetFileAddr(2, "PROG", "1900", "XYZ");
    EXPECT_THAT(host.messages, ElementsAre("Illegal Address : XYZ"));
    EXPECT_EQ(Bytes(), before);
    EXPECT_FALSE(Module1::gDirty);
}

TEST_F(EntryEditTest, ShortAddressTextsCountAsLeftPadded) {
    Module2::SetFileAddr(2, "PROG", "1900", "8023");
    EXPECT_EQ(LE(Entry("PROG") + 10, 4), 0x1900u);
    EXPECT_EQ(LE(Entry("PROG") + 14, 4), 0x8023u);
}

TEST_F(EntryEditTest, AttributesChangeOnlyBit7OfBytes0To2) {
    const std::int64_t e = Entry("PROG");
    // "Prog" fills bytes 0 to 3, so this flag sits beyond the name's text and must survive all
    // three edits below.
    Module1::DiscImg->SetData(e + 4, Byte(e + 4) | 0x80);  // E
    Module2::SetFileAttr(2, "Prog", false, false, true);
    EXPECT_EQ(Module4::FileAttr(e), "EL");
    EXPECT_EQ(Module2::GetName(2, Module2::GetPos(2, "PROG")), "Prog");
    EXPECT_EQ(Byte(e + 25), Byte(512));
    Module2::SetFileAttr(2, "Prog", false, false, false);
    EXPECT_EQ(Module4::FileAttr(e), "E");
    Module2::SetFileAttr(2, "Prog", true, true, false);
    EXPECT_EQ(Module4::FileAttr(e), "EWR");
    // Three edits from 58 give 59, 60, 61.
    EXPECT_EQ(Byte(512), 0x61);
}

TEST_F(EntryEditTest, LockingADirectoryMirrorsIntoItsOwnName) {
    const std::int64_t sub = Module2::GetSector(2, "SUB");
    const std::uint8_t ownSeq = Byte(sub * 256);
    Module2::SetFileAttr(2, "SUB", true, true, true);
    const std::int64_t e = Entry("SUB");
    EXPECT_EQ(Module4::FileAttr(e), "DLWR");
    EXPECT_EQ(Byte(sub * 256 + 1228), Byte(e));
    EXPECT_EQ(Byte(sub * 256 + 1229), Byte(e + 1));
    EXPECT_EQ(Byte(sub * 256 + 1230), 'B' | 0x80);
    // The entry belongs to the parent, so the directory's own sequence number stays as it was.
    EXPECT_EQ(Byte(sub * 256), ownSeq);
    EXPECT_EQ(Module2::GetDirName(sub), "SUB");
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

TEST_F(EntryEditTest, NoMirrorIntoSectorsThatHoldNoDirectory) {
    // A directory entry pointing at file data: its bytes must not change.
    const std::int64_t e = Entry("SUB");
    const std::int64_t prog = LE(Entry("PROG") + 22, 3);
    for (int i = 0; i < 3; ++i) Module1::DiscImg->SetData(e + 22 + i, static_cast<std::uint8_t>(prog >> (8 * i)));
    // Five sectors are a directory's full size, so they take in offset 1228, where a mirrored name
    // would land.
    const auto data = Sectors(prog, 5);
    Module2::SetFileAttr(2, "SUB", false, false, true);
    EXPECT_EQ(Sectors(prog, 5), data);
    // The entry itself is still locked; only the mirror is left out.
    EXPECT_EQ(Module4::FileAttr(e), "DL");
}

}  // namespace
