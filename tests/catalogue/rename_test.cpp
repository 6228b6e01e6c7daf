// Module2::RenameFile: refusals in their order, the new name's bytes, the sorted
// place and the own-name mirror of a directory.
#include <gmock/gmock.h>

#include "catalogue/catalogue_editors.h"
#include "catalogue_fixture.h"

namespace {

using namespace cattest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Gives each test a fresh disc with plain, locked and directory entries in "$". The "A-B" entry
// lets a forbidden name collide with an existing one.
class RenameTest : public CatalogueTest {
protected:
    void SetUp() override {
        ImageBuilder img(640);
        img.AddFile("$", {.name = "BBB", .bytes = Pattern(10, 1)});
        img.AddFile("$", {.name = "Prog", .load = 0x1900, .exec = 0x8023, .bytes = Pattern(700, 2)});
        img.AddFile("$", {.name = "ZZZ", .bytes = Pattern(20, 3)});
        img.AddFile("$", {.name = "LOCKED", .bytes = Pattern(5, 4), .attrs = "LWR"});
        img.AddDirectory("$", {.name = "LDIR", .attrs = "DLWR"});
        img.AddDirectory("$", "SUB");
        // An entry whose name holds a character no rename could give it.
        img.AddFile("$", {.name = "A-B"});
        // A known starting number, so that the tests can expect 0x31 after one change.
        img.SetDirectorySequence("$", 0x30);
        Load(img);
    }
    // Byte offset of an entry in "$": the directory starts at sector 2 (512), with five bytes
    // before the first entry and 26 for each. Position 1 gives 512 + 5 + 26 = 543. Ask again after
    // a rename, as the sorted position may change.
    std::int64_t Entry(const std::string& name) const { return 512 + 5 + 26 * Module2::GetPos(2, name); }
};

struct Refused {
    const char* label;
    std::string newName, oldName;
    bool force;
    std::string message;  // "" = refused silently
};

class RenameRefusal : public RenameTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RenameRefusal, ChangesNothing) {
    // The whole image is kept, so that a refusal which touches even one byte is noticed.
    const auto before = Bytes();
    EXPECT_TRUE(Module2::RenameFile(GetParam().newName, GetParam().oldName, 2, GetParam().force));
    if (GetParam().message.empty()) {
        EXPECT_THAT(host.messages, IsEmpty());
    } else {
        EXPECT_THAT(host.messages, ElementsAre(GetParam().message));
    }
    EXPECT_EQ(Bytes(), before);
    EXPECT_FALSE(Module1::gDirty);
}

// The rows fix the order of the tests: lock, existing name, illegal characters. "a-b" holds a
// forbidden hyphen but matches "A-B", so it is reported as existing. "ABCDEFGHI$XYZ" is cut to ten
// characters first, which still leaves the "$" in it. Lock messages repeat the old name as the
// caller spelled it.
INSTANTIATE_TEST_SUITE_P(
    Table, RenameRefusal,
    ::testing::Values(Refused{"Absent", "NEW", "NOPE", false, ""},
                      Refused{"LockedFile", "NEW", "locked", false, "Cannot Rename Locked File : locked"},
                      Refused{"LockedDirectory", "NEW", "LDIR", false, "Cannot Rename Locked Directory : LDIR"},
                      Refused{"SameNameOtherCase", "PROG", "Prog", false, "PROG Already Exists"},
                      Refused{"ExistsAfterStrip", "  zzz ", "Prog", false, "zzz Already Exists"},
                      Refused{"ExistsBeforeIllegal", "a-b", "Prog", false, "a-b Already Exists"},
                      Refused{"BlankInside", " MY FILE ", "Prog", false, "File MY FILE Contains Illegal Characters"},
                      Refused{"Hyphen", "A-C", "Prog", false, "File A-C Contains Illegal Characters"},
                      Refused{"CutBeforeTest", "ABCDEFGHI$XYZ", "Prog", false,
                              "File ABCDEFGHI$ Contains Illegal Characters"},
                      Refused{"BlanksOnly", "   ", "Prog", false, "File  Contains Illegal Characters"}),
    [](const auto& info) { return info.param.label; });

TEST_F(RenameTest, NewNameTakesItsSortedPlaceAndTheDirectorysSequence) {
    EXPECT_FALSE(Module2::RenameFile("AAA", "ZZZ", 2, false));
    EXPECT_EQ(Module2::GetName(2, 0), "A-B");  // "-" sorts before "A"
    EXPECT_EQ(Module2::GetName(2, 1), "AAA");
    EXPECT_EQ(Module2::GetName(2, 2), "BBB");
    const std::int64_t e = Entry("AAA");
    // 0x30 goes up by one, and the same number must stand at the start of the directory, near its
    // end at 1274 and in the renamed entry.
    EXPECT_EQ(Byte(512), 0x31);
    EXPECT_EQ(Byte(512 + 1274), 0x31);
    EXPECT_EQ(Byte(e + 25), 0x31);
    // A name shorter than ten bytes ends with 13, and the rest of the field must be zero.
    EXPECT_EQ(Byte(e + 3), 13);
    for (int i = 4; i < 10; ++i) EXPECT_EQ(Byte(e + i), 0);
    EXPECT_EQ(FileBytes("$.AAA"), Pattern(20, 3));
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

TEST_F(RenameTest, KeepsAttributesAddressesLengthAndStart) {
    const std::int64_t before = Entry("LOCKED");
    // Read before the rename, because the entry moves to another offset while the start sector it
    // holds must not change.
    const std::uint32_t start = LE(before + 22, 3);
    // The leading blanks go before the cut, leaving "ABCDEFGHIJ"; cutting first would have kept
    // just eight letters.
    EXPECT_FALSE(Module2::RenameFile("  ABCDEFGHIJKL", "LOCKED", 2, true));
    const std::int64_t e = Entry("ABCDEFGHIJ");
    EXPECT_EQ(Module4::FileAttr(e), "LWR");
    EXPECT_EQ(Byte(e + 9), 'J');  // ten characters, no CR
    EXPECT_EQ(LE(e + 22, 3), start);
    EXPECT_EQ(LE(e + 18, 4), 5u);

    // "." separates the steps of a path on the BBC: no name can hold one.
    EXPECT_TRUE(Module2::RenameFile("A.B", "Prog", 2, false));
    EXPECT_EQ(host.messages.back(), "File A.B Contains Illegal Characters");
    EXPECT_FALSE(Module2::RenameFile("A/B", "Prog", 2, false));
    const std::int64_t p = Entry("A/B");
    EXPECT_EQ(LE(p + 10, 4), 0x1900u);
    EXPECT_EQ(LE(p + 14, 4), 0x8023u);
    EXPECT_EQ(FileBytes("$.A/B"), Pattern(700, 2));
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

TEST_F(RenameTest, DirectoryOwnNameFollowsWithAttributeBits) {
    // Found under the old name. A rename changes the entry, not where the directory lies, so the
    // sector is still right afterwards.
    const std::int64_t sub = Module2::GetSector(2, "SUB");
    EXPECT_FALSE(Module2::RenameFile("Tools", "sub", 2, false));
    const std::int64_t e = Entry("TOOLS");
    // The directory holds its own name at 1228, and it must equal the entry's ten bytes with the
    // attribute bits in them: 'T' (0x54) with its top bit set is 0xD4.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Byte(sub * 256 + 1228 + i), Byte(e + i)) << i;
    EXPECT_EQ(Byte(sub * 256 + 1228), 'T' | 0x80);
    EXPECT_EQ(Module2::GetDirName(sub), "Tools");
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

// Forcing gets past the lock but does not remove it: the renamed directory is still "DLWR".
TEST_F(RenameTest, LockedDirectoryRenamesWhenForced) {
    EXPECT_FALSE(Module2::RenameFile("OPEN", "LDIR", 2, true));
    EXPECT_EQ(Module4::FileAttr(Entry("OPEN")), "DLWR");
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

}  // namespace
