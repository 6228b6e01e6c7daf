// The catalogue commands' logic: deletions (also across a compaction),
// addresses, attributes, the boot option and the contextual menus. Every
// changed disc goes through the independent catalogue checker.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalogue/catalogue_editors.h"
#include "catalogue/catalogue_fixture.h"
#include "catalogue/compaction.h"
#include "commands/catalogue_commands.h"
#include "support/catalogue_checker.h"

#include <algorithm>
#include <map>

using cattest::CatalogueTest;
using cattest::Pattern;
using testsupport::DirSpec;
using testsupport::ImageBuilder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Cells in column order: name, attributes, sequence number, load address, exec address and two
// more values. The numbers are fixed fillers, not read from any disc, so a cell that later shows
// something else has been rewritten by the command under test.
commands::RowCells FileRow(const std::string& name, const std::string& attr = "WR") {
    return {name, attr, "(00)", "00000000", "00000000", "00000000", "000000"};
}
// A directory row has a six-digit value in the fourth cell, where a file row has its load address,
// and leaves the cells after it empty.
commands::RowCells DirRow(const std::string& name, const std::string& attr = "DWR") {
    return {name, attr, "(00)", "000000", "", "", ""};
}

// A list of rows held by the test.
struct FakeList {
    // Both vectors are indexed without a range check, so a test must give one selected flag for
    // each row.
    std::vector<commands::RowCells> rows;
    std::vector<bool> selected;
    // The functions returned hold a pointer to this object, so the list must outlive them and stay
    // where it is. The commands change the rows through them, and the test then reads the result
    // straight from the rows.
    commands::ListRows Access() {
        commands::ListRows l;
        l.rowCount = [this] { return static_cast<std::int64_t>(rows.size()); };
        l.cellText = [this](std::int64_t r, int c) { return rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]; };
        l.isSelected = [this](std::int64_t r) { return static_cast<bool>(selected[static_cast<std::size_t>(r)]); };
        l.setCellText = [this](std::int64_t r, int c, const std::string& t) {
            rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = t;
        };
        return l;
    }
};

class CommandsTest : public CatalogueTest {};

}  // namespace

// A is deleted, B is locked and refused, and C is never tried although it could be deleted. The
// refresh is still asked for because A has gone; the tree stays as it is because no directory was
// touched.
TEST_F(CommandsTest, delete_stops_at_the_first_refusal_and_keeps_what_went_before) {
    ImageBuilder img(640);
    for (const char* n : {"A", "B", "C"}) img.AddFile("$", {.name = n, .bytes = Pattern(300, 1), .attrs = n[0] == 'B' ? "LWR" : "WR"});
    Load(img);
    const auto after = commands::DeleteRows(2, 0, {FileRow("A"), FileRow("B", "LWR"), FileRow("C")}, false, true);
    EXPECT_THAT(Paths(), ElementsAre("$.B", "$.C"));
    EXPECT_THAT(host.messages, ElementsAre("Cannot Delete Locked File : B"));
    EXPECT_TRUE(after.refresh);
    EXPECT_FALSE(after.rebuildTree);
    EXPECT_EQ(after.listed, 2);
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

TEST_F(CommandsTest, delete_with_no_selected_row_does_nothing_and_a_directory_row_rebuilds_the_tree) {
    ImageBuilder img(640);
    img.AddDirectory("$", "SUB");
    img.AddFile("$.SUB", {.name = "IN", .bytes = Pattern(10, 1)});
    Load(img);
    // A current row of -1 makes the call do nothing, even though a row is handed in and deleting
    // it would be allowed.
    const auto none = commands::DeleteRows(2, -1, {DirRow("SUB")}, true, true);
    EXPECT_FALSE(none.refresh);
    EXPECT_THAT(Paths(), ElementsAre("$.SUB", "$.SUB.IN"));

    // The last argument decides about directories with contents: false refuses SUB, true below
    // deletes it together with the file in it. A listed directory of -1 comes back as 2, the
    // sector of the root.
    const auto keep = commands::DeleteRows(-1, 0, {DirRow("SUB")}, true, false);
    EXPECT_THAT(host.messages, ElementsAre("Cannot Delete Non Empty Directory : SUB"));
    EXPECT_FALSE(keep.rebuildTree);
    EXPECT_EQ(keep.listed, 2);

    const auto gone = commands::DeleteRows(2, 0, {DirRow("SUB")}, true, true);
    EXPECT_TRUE(gone.rebuildTree);
    EXPECT_TRUE(gone.directoryDeleted);
    EXPECT_THAT(Paths(), IsEmpty());
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

// The first deletion brings the map to 80 runs, so the disc is compacted and
// the listed directory moves; the later rows are still exactly the selected
// entries of that directory.
TEST_F(CommandsTest, a_compaction_part_way_through_deletes_exactly_the_selected_entries) {
    // Builds a disc one free run short of the limit. Each file fills exactly one sector and a
    // directory takes up to 47 files, so four directories are needed to have enough files to
    // delete.
    ImageBuilder img(2560);
    std::vector<std::string> holes;
    for (int d = 0; d < 4; ++d) {
        const std::string dir = "H" + std::to_string(d);
        img.AddDirectory("$", dir.c_str());
        for (int f = 0; f < 47; ++f) {
            const std::string name = "F" + std::to_string(f);
            img.AddFile("$." + dir, {.name = name, .bytes = Pattern(256, static_cast<unsigned>(d * 100 + f))});
            // Taking every other file leaves a used sector between two freed ones, so no two holes
            // merge. Each directory offers 24 such files: three of them give 72, and the fourth
            // gives the 6 that are left up to 78.
            if (f % 2 == 0 && holes.size() < 78) holes.push_back("$." + dir + "." + name);
        }
    }
    // The sector of LIST before the compaction. It is only good for starting the deletion, since
    // the directory has another sector afterwards.
    const auto listSector = img.AddDirectory("$", "LIST");
    for (int f = 1; f <= 6; ++f) {
        const std::string name = "R" + std::to_string(f);
        img.AddFile("$.LIST", {.name = name, .bytes = Pattern(256, static_cast<unsigned>(900 + f))});
    }
    Load(img);
    // These deletions go through the program's own code, so the free space map is the one it would
    // make itself. The builder's sector numbers stay usable in this loop because no directory has
    // moved yet.
    for (const std::string& path : holes) {
        // Splits at the last dot: "$.H0.F2" becomes the directory "$.H0" and the name "F2".
        const auto dot = path.rfind('.');
        const std::string dir = path.substr(0, dot);
        ASSERT_FALSE(Module2::DeleteFile(img.DirectorySector(dir), path.substr(dot + 1), false, false));
    }
    // Byte 510 is the length of the free space list, at 3 bytes a run. The 78 holes and the free
    // space at the end of the disc make 79 runs, or 237 bytes. Deleting R1, which lies between the
    // LIST directory and R2, adds the 80th.
    ASSERT_EQ(Byte(510) / 3, 79);
    std::map<std::string, std::vector<std::uint8_t>> kept;
    for (const std::string& p : Paths())
        if (p.rfind("$.LIST", 0) != 0 && p.find(".F") != std::string::npos) kept[p] = FileBytes(p);

    // The difference is tested, not the total, since the counter may already have been raised by
    // earlier work in the same process.
    const auto compactions = Module6::CompactionCount();
    // Only R1 is deleted at the old sector. R3 and R5 have to be looked up in the directory's new
    // place; using the old sector for them would act on whatever lies there now.
    const auto after = commands::DeleteRows(listSector, 0, {FileRow("R1"), FileRow("R3"), FileRow("R5")}, false, false);
    EXPECT_EQ(Module6::CompactionCount(), compactions + 1);
    EXPECT_TRUE(after.rebuildTree);
    EXPECT_NE(after.listed, listSector);
    // A different sector number alone could be wrong. The first name found there is R2, which
    // shows that it is LIST at its new place with R1 gone.
    EXPECT_EQ(Module2::GetName(after.listed, 0), "R2");
    std::vector<std::string> list;
    // The dot at the end of the prefix leaves out the entry for LIST itself.
    for (const std::string& p : Paths())
        if (p.rfind("$.LIST.", 0) == 0) list.push_back(p);
    EXPECT_THAT(list, ElementsAre("$.LIST.R2", "$.LIST.R4", "$.LIST.R6"));
    // R4 was filled with the seed 900 + 4, so its contents have survived the move as well as its
    // name.
    EXPECT_EQ(FileBytes("$.LIST.R4"), Pattern(256, 904));
    for (const auto& [path, bytes] : kept) EXPECT_EQ(FileBytes(path), bytes) << path;
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

// The first number is the sector of the directory that holds the row, the second that of the row's
// own directory. The root has no parent and passes -1, and the call then deletes nothing even with
// deletion of full directories allowed.
TEST_F(CommandsTest, delete_directory_of_a_tree_row_uses_that_rows_own_directory) {
    ImageBuilder img(640);
    img.AddDirectory("$", "KEEP");
    img.AddFile("$.KEEP", {.name = "K", .bytes = Pattern(10, 1)});
    const auto go = img.AddDirectory("$", "GO");
    img.AddFile("$.GO", {.name = "G", .bytes = Pattern(10, 2)});
    Load(img);
    commands::DeleteTreeDirectory(-1, 2, "$", true, true);  // the root row
    EXPECT_THAT(Paths(), ElementsAre("$.GO", "$.GO.G", "$.KEEP", "$.KEEP.K"));
    commands::DeleteTreeDirectory(2, go, "GO", true, true);
    EXPECT_THAT(Paths(), ElementsAre("$.KEEP", "$.KEEP.K"));
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

// Accepts one to eight hexadecimal digits in either case, and returns them in upper case, padded
// with zeros to eight. The first fault found decides the message: load length, exec length, load
// characters, exec characters. "12G4" with "123456789" is refused for the exec length although the
// load address has a bad character.
TEST(AddressCheck, lengths_first_then_characters) {
    struct Case {
        // The two inputs, the message expected (empty when accepted), then the two addresses
        // returned, which stay empty after any refusal.
        const char *load, *exec, *refusal, *l, *e;
    };
    for (const Case& c : std::vector<Case>{
             {"1900", "8023", "", "00001900", "00008023"},
             {"ffff1900", "fFfF8023", "", "FFFF1900", "FFFF8023"},
             {"", "8023", "Load Address Is Wrong Length", "", ""},
             {"123456789", "1", "Load Address Is Wrong Length", "", ""},
             {"1", "", "Exec Address Is Wrong Length", "", ""},
             {"12G4", "123456789", "Exec Address Is Wrong Length", "", ""},
             {" 1234", "0", "Load Address Contains Illegal Characters", "", ""},
             {"12G4", "XYZ", "Load Address Contains Illegal Characters", "", ""},
             {"0", "12-4", "Exec Address Contains Illegal Characters", "", ""},
         }) {
        const auto check = commands::CheckAddresses(c.load, c.exec);
        EXPECT_EQ(check.refusal, c.refusal) << c.load << "/" << c.exec;
        EXPECT_EQ(check.load, c.l);
        EXPECT_EQ(check.exec, c.e);
    }
}

TEST_F(CommandsTest, addresses_are_written_and_the_row_read_back_from_the_disc) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "PROG", .load = 0x1900, .exec = 0x8023, .bytes = Pattern(10, 1)});
    // 0x99 is the highest two-digit sequence number, so the next one starts again at 00, which is
    // what the row has to show.
    img.SetDirectorySequence("$", 0x99);
    Load(img);
    FakeList list{{FileRow("PROG")}, {true}};
    commands::ApplyAddresses(2, list.Access(), 0, "FFFF0E00", "00001900");
    EXPECT_EQ(list.rows[0][commands::kLoad], "FFFF0E00");
    EXPECT_EQ(list.rows[0][commands::kExec], "00001900");
    EXPECT_EQ(list.rows[0][commands::kSeq], "(00)");
    // Position of the first entry of the root directory: sector 2 starts at byte 512, and 5 bytes
    // of header come before the entries. Within an entry the load address is at byte 10 and the
    // exec address at byte 14, each 4 bytes, low byte first.
    const std::int64_t e = 2 * 256 + 5;
    EXPECT_EQ(LE(e + 10, 4), 0xFFFF0E00u);
    EXPECT_EQ(LE(e + 14, 4), 0x1900u);
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

// The addresses go to every file row the list's commands act on (the
// highlighted rows, or the focus row alone when none is), never to a directory.
TEST_F(CommandsTest, addresses_go_to_every_file_row_acted_on_and_to_no_directory) {
    struct Case {
        const char* what;
        std::vector<bool> selected;  // A, DIR, B, C
        std::int64_t focus;
        std::vector<const char*> changed;
    };
    // The second case shows that the focus row is left out as soon as other rows are highlighted.
    // The last shows that a highlighted directory still counts as a highlight: the focus row A
    // doesn't step in for it, and nothing changes.
    for (const Case& c : std::vector<Case>{
             {"three highlighted, the focus among them", {true, true, false, true}, 2, {"A", "C"}},
             {"highlighted rows, the focus elsewhere", {false, false, true, true}, 0, {"B", "C"}},
             {"none highlighted: the focus row", {false, false, false, false}, 2, {"B"}},
             {"none highlighted, the focus on the directory", {false, false, false, false}, 1, {}},
             {"the directory alone highlighted", {false, true, false, false}, 0, {}},
         }) {
        // Each case gets a new disc, so addresses written by one case can't make the next one
        // pass.
        ImageBuilder img(640);
        img.AddFile("$", {.name = "A", .load = 0x1100, .exec = 0x1101, .bytes = Pattern(10, 1)});
        img.AddDirectory("$", "DIR");
        img.AddFile("$", {.name = "B", .load = 0x2200, .exec = 0x2202, .bytes = Pattern(10, 2)});
        img.AddFile("$", {.name = "C", .load = 0x3300, .exec = 0x3303, .bytes = Pattern(10, 3)});
        Load(img);
        FakeList list{{FileRow("A"), DirRow("DIR"), FileRow("B"), FileRow("C")}, c.selected};
        commands::ApplyAddresses(2, list.Access(), c.focus, "0000ABCD", "0000EF01");
        // Six different addresses, so a value written to the wrong file, or load and exec
        // exchanged, can't go unnoticed.
        const std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> old{
            {"A", {0x1100, 0x1101}}, {"B", {0x2200, 0x2202}}, {"C", {0x3300, 0x3303}}};
        for (const auto& item : testsupport::ListTree(Bytes())) {
            // Takes off the leading "$." to get the name in the root. DIR isn't in the map and is
            // passed over.
            const std::string name = item.path.substr(2);
            if (!old.count(name)) continue;
            const bool changed = std::find_if(c.changed.begin(), c.changed.end(),
                                              [&](const char* n) { return name == n; }) != c.changed.end();
            EXPECT_EQ(item.load, changed ? 0xABCDu : old.at(name).first) << c.what << ": " << name;
            EXPECT_EQ(item.exec, changed ? 0xEF01u : old.at(name).second) << c.what << ": " << name;
        }
        for (std::size_t r = 0; r < list.rows.size(); ++r) {
            const std::string& name = list.rows[r][commands::kName];
            const bool changed = std::find_if(c.changed.begin(), c.changed.end(),
                                              [&](const char* n) { return name == n; }) != c.changed.end();
            // A row that wasn't acted on must keep its filler text of zeros, although the disc
            // holds other addresses for B or C. This shows that only the changed rows are read
            // back.
            EXPECT_EQ(list.rows[r][commands::kLoad], changed ? "0000ABCD" : (name == "DIR" ? "000000" : "00000000"))
                << c.what << ": " << name;
        }
        EXPECT_THAT(Problems(), IsEmpty()) << c.what << Describe();
    }
}

// What a dialog names: the one row alone, or the count, the kind and the names,
// the names past the shown ones counted.
TEST(RowsNamed, names_the_rows_a_dialog_will_change) {
    // Numbers the rows 0, 1, 2 and so on: the size of the list before each addition is the index
    // of the row being added.
    auto rows = [](std::initializer_list<commands::RowCells> cells) {
        std::vector<commands::SelectedRow> out;
        for (const auto& c : cells) out.push_back({static_cast<std::int64_t>(out.size()), c});
        return out;
    };
    struct Case {
        std::vector<commands::SelectedRow> rows;
        std::size_t shown;
        const char* text;
    };
    // The kind is "Files" or "Directories" when all rows agree and "Entries" when they are mixed.
    // With 2 names shown out of 4, the rest becomes "And 2 More"; when the limit equals the number
    // of rows, as with 3 of 3, nothing is added.
    for (const Case& c : std::vector<Case>{
             {{}, 6, ""},
             {rows({FileRow("Castle")}), 6, "Castle"},
             {rows({DirRow("GAMES")}), 6, "GAMES"},
             {rows({FileRow("Castle"), FileRow("Chardes"), FileRow("Cloud")}), 6, "3 Files : Castle, Chardes, Cloud"},
             {rows({DirRow("GAMES"), DirRow("WORK")}), 6, "2 Directories : GAMES, WORK"},
             {rows({FileRow("Castle"), DirRow("GAMES")}), 6, "2 Entries : Castle, GAMES"},
             {rows({FileRow("A"), FileRow("B"), FileRow("C"), FileRow("D")}), 2, "4 Files : A, B And 2 More"},
             {rows({FileRow("A"), FileRow("B"), FileRow("C")}), 3, "3 Files : A, B, C"},
         }) {
        EXPECT_EQ(commands::RowsNamed(c.rows, c.shown), c.text);
    }
}

// A field left empty (not changed in the dialog) keeps each file's own address.
TEST_F(CommandsTest, an_address_left_as_shown_keeps_each_files_own) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "A", .load = 0x1100, .exec = 0x1101, .bytes = Pattern(10, 1)});
    img.AddFile("$", {.name = "B", .load = 0x2200, .exec = 0x2202, .bytes = Pattern(10, 2)});
    Load(img);
    FakeList list{{FileRow("A"), FileRow("B")}, {true, true}};
    // The filler cells are replaced by the addresses on the disc, so that the list shows what it
    // would show for these files.
    list.rows[0][commands::kLoad] = "00001100";
    list.rows[0][commands::kExec] = "00001101";
    list.rows[1][commands::kLoad] = "00002200";
    list.rows[1][commands::kExec] = "00002202";
    // The empty load address leaves 1100 for A and 2200 for B, while both get the new exec
    // address. Taking the focus row's value for all would give B the load address of A.
    commands::ApplyAddresses(2, list.Access(), 0, "", "0000EF01");
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> seen;
    for (const auto& item : testsupport::ListTree(Bytes())) seen[item.path] = {item.load, item.exec};
    EXPECT_EQ(seen["$.A"], std::make_pair(0x1100u, 0xEF01u));
    EXPECT_EQ(seen["$.B"], std::make_pair(0x2200u, 0xEF01u));
    // The other way round. The exec address kept is now the EF01 written by the first call, not
    // the value that the files started with.
    commands::ApplyAddresses(2, list.Access(), 0, "00003000", "");
    for (const auto& item : testsupport::ListTree(Bytes())) seen[item.path] = {item.load, item.exec};
    EXPECT_EQ(seen["$.A"], std::make_pair(0x3000u, 0xEF01u));
    EXPECT_EQ(seen["$.B"], std::make_pair(0x3000u, 0xEF01u));
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

TEST_F(CommandsTest, attributes_go_to_every_selected_row_and_keep_d_and_e) {
    ImageBuilder img(640);
    img.AddDirectory("$", DirSpec{.name = "DIR", .attrs = "DLR"});
    img.AddFile("$", {.name = "EXE", .bytes = Pattern(10, 1), .attrs = "EWR"});
    img.AddFile("$", {.name = "OTHER", .bytes = Pattern(10, 2), .attrs = "R"});
    Load(img);
    FakeList list{{DirRow("DIR", "DLR"), FileRow("EXE", "EWR"), FileRow("OTHER", "R")}, {true, true, false}};
    // With only the first of the three flags set, L goes from DIR and W goes from EXE and R is
    // left. D and E aren't among the flags and are carried over from the old attributes: "DLR"
    // becomes "DR" and "EWR" becomes "ER".
    commands::ApplyAttributes(2, list.Access(), 0, true, false, false);
    EXPECT_EQ(list.rows[0][commands::kAttr], "DR");
    EXPECT_EQ(list.rows[1][commands::kAttr], "ER");
    EXPECT_EQ(list.rows[2][commands::kAttr], "R");
    // The changed row shows a sequence number read from the disc; the row that wasn't selected
    // keeps its filler.
    EXPECT_EQ(list.rows[1][commands::kSeq], "(03)");
    EXPECT_EQ(list.rows[2][commands::kSeq], "(00)");
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

// The missing name ends the run instead of being passed over: A before it is changed, C after it
// keeps "WR" although it is selected and exists.
TEST_F(CommandsTest, attributes_stop_at_a_row_the_directory_no_longer_holds) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "A", .bytes = Pattern(10, 1)});
    img.AddFile("$", {.name = "C", .bytes = Pattern(10, 2)});
    Load(img);
    FakeList list{{FileRow("A"), FileRow("GONE"), FileRow("C")}, {true, true, true}};
    commands::ApplyAttributes(2, list.Access(), 0, true, true, true);
    EXPECT_EQ(list.rows[0][commands::kAttr], "LWR");
    EXPECT_EQ(list.rows[2][commands::kAttr], "WR");
}

TEST_F(CommandsTest, boot_option_reads_two_bits_and_writes_a_valid_checksum) {
    ImageBuilder img(640);
    // 7 is binary 111, so a read that didn't mask the byte to its low two bits would give 7 and
    // not 3.
    img.SetBootOption(7);
    Load(img);
    const auto before = Bytes();
    EXPECT_EQ(commands::ReadBootOption(), 3);
    commands::WriteBootOption(3);
    // Writing replaces the whole byte, so the third bit that was set in the 7 has gone.
    EXPECT_EQ(Byte(509), 3);
    // The checksum of map sector 1 as the ROM computes it, over bytes 256 to 510.
    unsigned sum = 255, carry = 0;
    // Starts at 255 and goes from byte 510 down to byte 256. The carry of each addition goes into
    // the next one; the carry of the last is dropped. Byte 511 holds the result and isn't part of
    // the sum.
    for (int n = 254; n >= 0; --n) {
        sum += Byte(256 + n) + carry;
        carry = sum >> 8;
        sum &= 255;
    }
    EXPECT_EQ(Byte(511), sum);
    const auto after = Bytes();
    // Map sector 0 has to stay as it was, since the boot option and its checksum both lie in
    // sector 1.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 256, after.begin()));
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();

    // 4 has neither of the two low bits set, so it reads as option 0.
    Module1::DiscImg->SetData(509, 4);
    EXPECT_EQ(commands::ReadBootOption(), 0);
}

TEST(ContextMenus, items_follow_the_current_row) {
    auto texts = [](const std::vector<commands::MenuEntry>& menu) {
        std::vector<std::string> t;
        for (const auto& m : menu) t.push_back(m.text);
        return t;
    };
    // The arguments are the current row, the number of rows and the attributes of the row. A D
    // among the attributes gives the directory views and leaves out the addresses, which a
    // directory doesn't have.
    EXPECT_THAT(texts(commands::ListMenu(0, 3, "DLR")),
                ElementsAre("View As *CAT", "View As *CATALL", "View As *EX", "View As *EXALL", "Select All",
                            "Set File Attributes...", "Delete File", "Rename File...", "Export File..."));
    const auto file = commands::ListMenu(1, 3, "WR");
    EXPECT_THAT(texts(file), ElementsAre("View As Text", "View As Basic", "Disassemble File", "View As Hex",
                                         "View As Wordwise", "View As Teletext", "View As Mode", "Select All",
                                         "Set File Attributes...", "Set File Addresses...", "Delete File",
                                         "Rename File...", "Export File..."));
    // Item 6 is "View As Mode", the one in this menu whose choices are in a submenu.
    EXPECT_THAT(texts(file[6].children), ElementsAre("Mode 0", "Mode 1", "Mode 2", "Mode 4", "Mode 5"));
    // Without a current row there are no views, even though attributes are passed. The same six
    // items are left when the list is empty, whatever row is given, as the check of row 0 of 0
    // below shows.
    EXPECT_THAT(texts(commands::ListMenu(-1, 3, "DR")),
                ElementsAre("Select All", "Set File Attributes...", "Set File Addresses...", "Delete File",
                            "Rename File...", "Export File..."));
    EXPECT_EQ(commands::ListMenu(0, 0, "D").size(), 6u);
    EXPECT_EQ(commands::TreeMenu().size(), 9u);
    // Spaces are taken off before the name is cut to ten characters. Cutting first would let the
    // two leading spaces use up part of the ten, and leave "ABCDEFGH".
    EXPECT_EQ(commands::StoredName("  ABCDEFGHIJKL "), "ABCDEFGHIJ");
}
