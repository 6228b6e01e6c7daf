// Export to host folders and the drag-out writer: side-file lines, bytes,
// folders, hostile catalogues, host failures, and the round trip through the
// import.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "catalogue/catalogue_fixture.h"
#include "catalogue/import.h"
#include "catalogue/import_session.h"
#include "commands/catalogue_commands.h"
#include "commands/export.h"
#include "commands/side_files.h"
#include "disc/operation_gate.h"

namespace fs = std::filesystem;
using cattest::CatalogueTest;
using cattest::Pattern;
using testsupport::DirSpec;
using testsupport::FileSpec;
using testsupport::ImageBuilder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Reads in binary so the newline bytes of a side file are compared exactly as they lie on the
// host. A file that cannot be opened reads as an empty string, so a missing side file shows up as
// a text mismatch instead of an exception.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every path below `root`, relative, sorted.
std::vector<std::string> Tree(const fs::path& root) {
    // Throws if root does not exist, so callers create it or export into it first. The order is by
    // byte value: '.' comes before '/', which is why the expected lists put "GAMES.INF" ahead of
    // "GAMES/ARCADE", and '_' comes after the capitals but before small letters.
    std::vector<std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(root)) all.push_back(fs::relative(e.path(), root).string());
    std::sort(all.begin(), all.end());
    return all;
}

// Builds the cells of one list row in the column order the export reads. A file row fills all of
// them; for a directory row the tests pass the directory's start sector in the load position and
// leave exec, size and sector empty.
commands::RowCells Row(std::string name, std::string attr, std::string load, std::string exec, std::string size,
                       std::string sector) {
    return {name, attr, "(00)", load, exec, size, sector};
}

class ExportTest : public CatalogueTest {
protected:
    // May be called repeatedly, since create_directories accepts a folder that is already there.
    // The folder lies below the fixture's own directory, so a test can also look at what sits
    // beside it.
    fs::path Out() {
        const fs::path out = dir / "out";
        fs::create_directories(out);
        return out;
    }
};

}  // namespace

// Exports one file by both routes. ExportRow takes its fields from the text of the list cells,
// ExportFiles walks the directory at a sector and reads them from the catalogue; the row route
// ends the line with one more blank.
TEST_F(ExportTest, file_row_and_directory_entry_lines_differ_by_the_final_blank) {
    ImageBuilder img(640);
    const auto bytes = Pattern(300, 1);
    const auto start = img.AddFile("$", {.name = "HELLO", .load = 0x1900, .exec = 0x8023, .bytes = bytes});
    Load(img);
    const fs::path out = Out();

    commands::Exporter row;
    // Six hex digits and the terminating zero need seven bytes, so eight are enough for a disc
    // address of up to seven digits.
    char sector[8];
    std::snprintf(sector, sizeof sector, "%06X", start);
    row.ExportRow(out, Row("HELLO", "WR", "00001900", "00008023", "0000012C", sector));
    EXPECT_EQ(testsupport::ReadHostFile(out / "HELLO"), bytes);
    EXPECT_EQ(ReadText(out / "HELLO.INF"), "HELLO      00001900 00008023 0000012C WR \n");
    // The width adds up as ten for the name, a blank, three fields of eight digits with a blank
    // after each, two attribute letters and the final blank: 10 + 1 + 27 + 2 + 1 = 41.
    EXPECT_EQ(std::string("HELLO      00001900 00008023 0000012C WR ").size(), 41u);
    EXPECT_THAT(row.Written(), ElementsAre(out / "HELLO", out / "HELLO.INF"));

    const fs::path whole = dir / "whole";
    commands::Exporter walk;
    // The folder "whole" has not been created here, so the export has to make it. Sector 2 is
    // where the root directory starts.
    walk.ExportFiles(whole, 2);
    EXPECT_EQ(testsupport::ReadHostFile(whole / "HELLO"), bytes);
    EXPECT_EQ(ReadText(whole / "HELLO.INF"), "HELLO      00001900 00008023 0000012C WR\n");
    // Exporting only reads the disc, so neither route may mark the image as changed.
    EXPECT_FALSE(Module1::gDirty);
}

// The row the user picked and the objects found below it take different line forms: GAMES.INF ends
// in a blank because it comes from a row, while ARCADE.INF and the files further down come from
// the directory walk and have none.
TEST_F(ExportTest, directories_become_folders_with_their_side_files_beside_them) {
    ImageBuilder img(640);
    const auto games = img.AddDirectory("$", DirSpec{.name = "GAMES", .attrs = "DLR"});
    img.AddDirectory("$.GAMES", DirSpec{.name = "ARCADE", .attrs = "DLR"});
    img.AddFile("$.GAMES.ARCADE", {.name = "ELITE", .load = 0xFFFF1900, .exec = 0xFFFF8023, .bytes = Pattern(600, 2),
                                   .attrs = "LR"});
    img.AddFile("$.GAMES", {.name = "EMPTY", .bytes = {}, .attrs = ""});
    img.AddFile("$.GAMES", {.name = "TENCHARSXY", .bytes = Pattern(5, 3)});
    Load(img);
    const fs::path out = Out();
    char sector[8];
    std::snprintf(sector, sizeof sector, "%06X", games);

    commands::Exporter exporter;
    // The sector stands in the load cell because this is a directory row; the export finds the
    // directory's contents through it.
    exporter.ExportRow(out, Row("GAMES", "DLR", sector, "", "", ""));
    EXPECT_THAT(Tree(out), ElementsAre("GAMES", "GAMES.INF", "GAMES/ARCADE", "GAMES/ARCADE.INF",
                                       "GAMES/ARCADE/ELITE", "GAMES/ARCADE/ELITE.INF", "GAMES/EMPTY",
                                       "GAMES/EMPTY.INF", "GAMES/TENCHARSXY", "GAMES/TENCHARSXY.INF"));
    EXPECT_EQ(ReadText(out / "GAMES.INF"), "GAMES      DLR \n");
    EXPECT_EQ(ReadText(out / "GAMES/ARCADE.INF"), "ARCADE     DLR\n");
    // The length is written in hex: 600 bytes are 0x258. The addresses keep their high FFFF half.
    EXPECT_EQ(ReadText(out / "GAMES/ARCADE/ELITE.INF"), "ELITE      FFFF1900 FFFF8023 00000258 LR\n");
    EXPECT_EQ(testsupport::ReadHostFile(out / "GAMES/ARCADE/ELITE"), Pattern(600, 2));
    // With no attributes the line still ends in a blank. It is the separator after the length, not
    // the extra blank of a row export.
    EXPECT_EQ(ReadText(out / "GAMES/EMPTY.INF"), "EMPTY      00000000 00000000 00000000 \n");
    EXPECT_EQ(fs::file_size(out / "GAMES/EMPTY"), 0u);
    // A ten-character name fills its column, leaving just the separating blank before the load
    // address.
    EXPECT_EQ(ReadText(out / "GAMES/TENCHARSXY.INF"), "TENCHARSXY 00000000 00000000 00000005 WR\n");
    EXPECT_THAT(exporter.Failures(), IsEmpty());
}

// Characters such as '/', ':' and '\' become '_', and a name that Windows reserves for a device
// gets '_' added, in small letters too: "con" gives "con_". The true name survives only in the
// first column of the side file.
TEST_F(ExportTest, host_names_are_mapped_and_the_side_file_keeps_the_adfs_name) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "A/B", .bytes = Pattern(3, 1)});
    img.AddFile("$", {.name = "con", .bytes = Pattern(3, 2)});
    img.AddFile("$", {.name = "X:Y\\Z", .bytes = Pattern(3, 3)});
    Load(img);
    const fs::path out = Out();
    commands::Exporter exporter;
    exporter.ExportFiles(out, 2);
    EXPECT_THAT(Tree(out), ElementsAre("A_B", "A_B.INF", "X_Y_Z", "X_Y_Z.INF", "con_", "con_.INF"));
    // Eleven characters are the ten-wide name column and its separator, so this compares the whole
    // padded name.
    EXPECT_EQ(ReadText(out / "A_B.INF").substr(0, 11), "A/B        ");
    EXPECT_EQ(ReadText(out / "X_Y_Z.INF").substr(0, 11), "X:Y\\Z      ");
}

// Names that would climb out of the folder, a cycle, a subdirectory entry that
// points at no directory, and lengths and sectors past the disc's end.
TEST_F(ExportTest, a_hostile_catalogue_ends_and_writes_only_inside_the_chosen_folder) {
    ImageBuilder img(640);
    img.AddDirectory("$", "LOOP");
    img.AddDirectory("$.LOOP", "INNER");
    img.AddFile("$", {.name = "HUGE", .bytes = Pattern(10, 1)});
    img.AddFile("$", {.name = "OFFDISC", .bytes = Pattern(10, 2)});
    const std::uint32_t root = 2;
    img.SetEntryStart("$.LOOP", "INNER", root);                 // back to "$"
    img.SetEntryLength("$", "HUGE", 0xFFFFFFFF);               // far past the disc's end
    img.SetEntryStart("$", "OFFDISC", 0xFFFFFF);
    // Slots 3 and 4 follow the three entries already in the root. The D in the attributes makes
    // ".." a directory entry, while "." is an ordinary file, so both the folder path and the file
    // path meet a name that means something to the host.
    img.SetEntryRaw("$", 3, FileSpec{.name = "..", .bytes = {}, .length = 4, .attrs = "DR", .start = 7});
    img.SetEntryRaw("$", 4, FileSpec{.name = ".", .bytes = {}, .length = 4, .attrs = "WR", .start = 7});
    Load(img);
    // The extra level "nest" gives a climbing name somewhere observable to land: anything written
    // through ".." from "out" would appear in the listing of "nest".
    const fs::path out = dir / "nest" / "out";
    fs::create_directories(out);

    commands::Exporter exporter;
    exporter.ExportFiles(out, 2);
    // Nothing beside the chosen folder.
    EXPECT_THAT(Tree(dir / "nest"), ::testing::Contains("out")) << ::testing::PrintToString(Tree(dir / "nest"));
    // rfind with position 0 looks at the start of the string only, so this is a prefix test.
    for (const auto& p : Tree(dir / "nest")) EXPECT_EQ(p.rfind("out", 0), 0u) << p;
    // The cycle back to "$" gives a folder that is not filled again.
    EXPECT_TRUE(fs::is_directory(out / "LOOP" / "INNER"));
    // INNER starts at sector 2, the directory the walk began with. The folder itself is made, but
    // filling it would go through LOOP and INNER again without end.
    EXPECT_TRUE(fs::is_empty(out / "LOOP" / "INNER"));
    // A length past the disc gives the bytes that are on it; the side file keeps
    // the catalogue's length.
    const auto huge = testsupport::ReadHostFile(out / "HUGE");
    // The whole image is 640 sectors of 256 bytes and the file starts some way into it, so what
    // can be read is strictly less than that.
    EXPECT_LT(huge.size(), 640u * 256u);
    EXPECT_EQ(std::vector<std::uint8_t>(huge.begin(), huge.begin() + 10), Pattern(10, 1));
    // The length field starts at offset 29: name and blank take 11, load and exec with their
    // blanks 9 each.
    EXPECT_EQ(ReadText(out / "HUGE.INF").substr(29, 8), "FFFFFFFF");
    // The start sector lies beyond the disc, so there are no bytes to copy, yet the host file is
    // still created; file_size would throw if it were missing.
    EXPECT_EQ(fs::file_size(out / "OFFDISC"), 0u);
    // "." and ".." are given safe names; a directory entry at a non-directory
    // gets an empty folder.
    EXPECT_TRUE(fs::is_directory(out / "__"));
    EXPECT_TRUE(fs::is_empty(out / "__"));
    EXPECT_EQ(ReadText(out / "__.INF"), "..         DR\n");
    EXPECT_TRUE(fs::is_regular_file(out / "_"));
}

// One failing object must not end the export. PLAIN comes after both bad names in the catalogue
// and still has to arrive.
TEST_F(ExportTest, a_file_where_a_folder_belongs_and_a_planted_link_are_reported_not_followed) {
    ImageBuilder img(640);
    img.AddDirectory("$", "DIR");
    img.AddFile("$.DIR", {.name = "INSIDE", .bytes = Pattern(9, 1)});
    img.AddFile("$", {.name = "LINKED", .bytes = Pattern(9, 2)});
    img.AddFile("$", {.name = "PLAIN", .bytes = Pattern(9, 3)});
    Load(img);
    const fs::path out = Out();
    const fs::path victim = dir / "victim";
    { std::ofstream(victim) << "keep"; }
    { std::ofstream(out / "DIR") << "a plain file"; }
    // Opening this name for writing in the ordinary way would follow the link and overwrite the
    // victim, which lies outside the chosen folder.
    fs::create_symlink(victim, out / "LINKED");

    commands::Exporter exporter;
    exporter.ExportFiles(out, 2);
    EXPECT_EQ(ReadText(victim), "keep");
    EXPECT_EQ(ReadText(out / "DIR"), "a plain file");
    EXPECT_EQ(testsupport::ReadHostFile(out / "PLAIN"), Pattern(9, 3));
    // A failed object is listed once, under its own path. INSIDE is not listed separately when its
    // folder DIR cannot be made, and no side file appears as a failure of its own.
    EXPECT_THAT(exporter.Failures(), ElementsAre(out / "DIR", out / "LINKED"));
    exporter.Report();
    // Report joins the failures into a single message with one line for each, in the order they
    // happened.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Cannot Write File : " + (out / "DIR").string() + "\nCannot Write File : " +
                                    (out / "LINKED").string());
}

// The old F holds 500 bytes and the new one 20, so a write that did not cut the file would leave a
// tail of x's. OTHER shows that an existing folder is filled, not emptied first.
TEST_F(ExportTest, exporting_twice_replaces_files_and_reuses_folders) {
    ImageBuilder img(640);
    img.AddDirectory("$", "D");
    img.AddFile("$.D", {.name = "F", .bytes = Pattern(20, 1)});
    Load(img);
    const fs::path out = Out();
    fs::create_directories(out / "D");
    { std::ofstream(out / "D" / "F") << std::string(500, 'x'); }
    { std::ofstream(out / "D" / "OTHER") << "stays"; }
    commands::Exporter exporter;
    exporter.ExportFiles(out, 2);
    EXPECT_EQ(testsupport::ReadHostFile(out / "D" / "F"), Pattern(20, 1));
    EXPECT_EQ(ReadText(out / "D" / "OTHER"), "stays");
}

// The files of a disc exported and dropped onto a blank disc come back with
// their names, addresses, lengths, R, W and L, structure and bytes.
TEST_F(ExportTest, round_trip_through_the_import_keeps_every_carried_field) {
    // The files cover the awkward values: zero addresses, an empty file, addresses with the high
    // half set, a name the host cannot hold, no attributes at all, and a file two directories
    // down.
    ImageBuilder img(2560);
    img.AddFile("$", {.name = "!BOOT", .load = 0, .exec = 0, .bytes = Pattern(40, 1), .attrs = "LR"});
    img.AddFile("$", {.name = "ZERO", .load = 0x3000, .exec = 0x3000, .bytes = {}, .attrs = "W"});
    img.AddFile("$", {.name = "A/B", .load = 0xFFFF1900, .exec = 0xFFFF8023, .bytes = Pattern(1000, 2)});
    img.AddDirectory("$", DirSpec{.name = "GAMES", .attrs = "DLR"});
    img.AddDirectory("$.GAMES", "DEEP");
    img.AddFile("$.GAMES.DEEP", {.name = "ELITE", .load = 0x1900, .exec = 0x1900, .bytes = Pattern(7000, 3),
                                 .attrs = "LWR"});
    img.AddFile("$.GAMES", {.name = "BIG", .load = 0x0E00, .exec = 0x8023, .bytes = Pattern(20000, 4), .attrs = ""});
    const auto before = testsupport::ListTree(img.Bytes());
    Load(img);
    const fs::path out = Out();
    // The number is the start sector of the directory to export and the callback stands in for the
    // folder dialog. An empty optional would mean that the user cancelled.
    ASSERT_TRUE(commands::mnuDirectoryExportDirectory(2, [&] { return std::optional<fs::path>(out); }));
    // The contents must be collected now, because FileBytes reads the loaded disc and the next
    // Load replaces it.
    std::map<std::string, std::vector<std::uint8_t>> bytesBefore;
    for (const auto& item : before)
        if (!item.isDirectory) bytesBefore[item.path] = FileBytes(item.path);

    Load(ImageBuilder(2560));
    for (const auto& entry : fs::directory_iterator(out)) {
        // Only the objects are handed over. The import finds each side file from the object's
        // path, which is how the addresses and the name "A/B" come back from a host file called
        // "A_B".
        if (entry.path().extension() == ".INF") continue;
        // ImportFile returns false when the import went through.
        ASSERT_FALSE(Module2::ImportFile(2, entry.path())) << entry.path();
    }
    const auto after = testsupport::ListTree(Live());
    ASSERT_EQ(after.size(), before.size()) << Describe();
    // Reduces attributes to L, W and R, the letters the round trip promises to keep, and leaves
    // their order alone. Any other letter is ignored in the comparison.
    auto rwl = [](const std::string& a) {
        std::string k;
        for (char c : a)
            if (c == 'L' || c == 'W' || c == 'R') k += c;
        return k;
    };
    // Pairs the objects by index, so both discs must list them in the same order, although
    // directory_iterator hands the host entries to the import in no set order.
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].path);
        EXPECT_EQ(after[i].path, before[i].path);
        EXPECT_EQ(after[i].isDirectory, before[i].isDirectory);
        // A folder's side file gives the import only the directory's name.
        if (before[i].isDirectory) continue;
        EXPECT_EQ(rwl(after[i].attrs), rwl(before[i].attrs));
        EXPECT_EQ(after[i].load, before[i].load);
        EXPECT_EQ(after[i].exec, before[i].exec);
        EXPECT_EQ(after[i].length, before[i].length);
        EXPECT_EQ(FileBytes(after[i].path), bytesBefore[before[i].path]);
    }
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

// Goes through the refusals first and the real export last. The counters and the cursor record run
// on through all four calls, so the final checks also prove that the refused calls did no work.
TEST_F(ExportTest, export_file_takes_the_selected_rows_under_the_gate_with_events_between_rows) {
    ImageBuilder img(640);
    const auto a = img.AddFile("$", {.name = "A", .bytes = Pattern(5, 1)});
    const auto b = img.AddFile("$", {.name = "B", .bytes = Pattern(6, 2)});
    const auto c = img.AddFile("$", {.name = "C", .bytes = Pattern(7, 3)});
    Load(img);
    auto hex6 = [](std::uint32_t s) {
        char t[8];
        std::snprintf(t, sizeof t, "%06X", s);
        return std::string(t);
    };
    std::vector<commands::RowCells> rows{Row("A", "WR", "00000000", "00000000", "00000005", hex6(a)),
                                         Row("B", "WR", "00000000", "00000000", "00000006", hex6(b)),
                                         Row("C", "WR", "00000000", "00000000", "00000007", hex6(c))};
    // B is left unselected between two selected rows, so a mix-up of row numbers or an export of
    // the whole range would show.
    std::vector<bool> selected{true, false, true};
    commands::ListRows list;
    list.rowCount = [&] { return static_cast<std::int64_t>(rows.size()); };
    list.cellText = [&](std::int64_t r, int col) { return rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)]; };
    list.isSelected = [&](std::int64_t r) { return static_cast<bool>(selected[static_cast<std::size_t>(r)]); };

    // The events processed during the export see the gate held.
    struct Pump : host::EventPump {
        int calls = 0, busy = 0;
        void ProcessEvents() override {
            ++calls;
            // Adds one for each call made while the gate is held; equal counts at the end mean
            // that it was held every time.
            busy += ops::Busy();
        }
    } pump;
    // Copies the installed services and changes just the event pump, so the fixture's message and
    // cursor recording keeps working.
    host::Services s = host::Current();
    s.events = &pump;
    host::Install(s);

    const fs::path out = Out();
    int asked = 0;
    auto choose = [&] {
        ++asked;
        return std::optional<fs::path>(out);
    };
    // Row -1 means no current row. The command must give up before it asks for a folder, which the
    // counter shows.
    EXPECT_FALSE(commands::mnuFileExportFile(-1, list, choose));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(commands::mnuFileExportFile(0, list, [] { return std::optional<fs::path>(); }));
    EXPECT_TRUE(Tree(out).empty());
    {
        // Holds the gate until the end of this block, as another running operation would. The
        // export must refuse without opening the folder dialog; leaving the block frees the gate
        // for the real run.
        auto other = ops::TryAcquire("Save Image");
        EXPECT_FALSE(commands::mnuFileExportFile(0, list, choose));
        EXPECT_EQ(asked, 0);
    }
    EXPECT_TRUE(commands::mnuFileExportFile(0, list, choose));
    EXPECT_THAT(Tree(out), ElementsAre("A", "A.INF", "C", "C.INF"));
    // Two rows are exported, so events are processed twice: once for each selected row and not at
    // all for B.
    EXPECT_EQ(pump.calls, 2);
    EXPECT_EQ(pump.busy, 2);
    EXPECT_FALSE(ops::Busy());
    EXPECT_FALSE(host.waitCursor);
    // One switch on and one off in the whole test: the three refused calls did not touch the wait
    // cursor, and the successful one restored it.
    EXPECT_THAT(host.cursorChanges, ElementsAre(true, false));
}

TEST_F(ExportTest, an_abort_request_stops_the_directory_export) {
    ImageBuilder img(640);
    for (const char* n : {"A", "B", "C", "D"}) img.AddFile("$", {.name = n, .bytes = Pattern(5, 1)});
    Load(img);
    struct Pump : host::EventPump {
        int calls = 0;
        void ProcessEvents() override {
            // The request arrives during the second call, once B has been reached. B is still
            // finished with its side file and C is not begun, so an abort leaves no object half
            // exported.
            if (++calls == 2) ops::RequestAbort();
        }
    } pump;
    host::Services s = host::Current();
    s.events = &pump;
    host::Install(s);
    const fs::path out = Out();
    // The command reports true even though it was aborted, so the result says that the export ran,
    // not that it is complete.
    EXPECT_TRUE(commands::mnuDirectoryExportDirectory(2, [&] { return std::optional<fs::path>(out); }));
    EXPECT_THAT(Tree(out), ElementsAre("A", "A.INF", "B", "B.INF"));
}

TEST_F(ExportTest, drag_out_writes_into_a_private_folder_and_lists_object_then_side_file) {
    ImageBuilder img(640);
    const auto games = img.AddDirectory("$", "GAMES");
    img.AddFile("$.GAMES", {.name = "ELITE", .bytes = Pattern(50, 1)});
    const auto hello = img.AddFile("$", {.name = "HELLO", .bytes = Pattern(30, 2)});
    Load(img);
    const fs::path folder = commands::MakePrivateFolder(dir.path(), "drag-");
    ASSERT_FALSE(folder.empty());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits. Mode 0700 keeps other users of the machine out of files
    // waiting to be dropped.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The same prefix must give a new folder each time, or two drags could overwrite each other's
    // files.
    EXPECT_NE(commands::MakePrivateFolder(dir.path(), "drag-"), folder);

    char gs[8], hs[8];
    std::snprintf(gs, sizeof gs, "%06X", games);
    std::snprintf(hs, sizeof hs, "%06X", hello);
    const auto items = commands::ListViewDrag(
        folder, {Row("GAMES", "DWR", gs, "", "", ""), Row("HELLO", "WR", "00000000", "00000000", "0000001E", hs)});
    EXPECT_TRUE(items.complete);
    // Only top-level objects are listed. ELITE is on the host inside GAMES and travels with that
    // folder, so listing it too would drop it twice.
    EXPECT_THAT(items.items,
                ElementsAre(folder / "GAMES", folder / "GAMES.INF", folder / "HELLO", folder / "HELLO.INF"));
    EXPECT_EQ(ReadText(folder / "GAMES.INF"), "GAMES      DWR \n");
    EXPECT_EQ(ReadText(folder / "GAMES" / "ELITE.INF"), "ELITE      00000000 00000000 00000032 WR\n");
    EXPECT_EQ(ReadText(folder / "HELLO.INF"), "HELLO      00000000 00000000 0000001E WR \n");

    const fs::path treeFolder = commands::MakePrivateFolder(dir.path(), "drag-");
    // Dragging from the tree gives the folder alone: no GAMES.INF is written beside it, although
    // the files inside still get their side files.
    const auto tree = commands::TreeDirectoryDrag(treeFolder, "GAMES", games);
    EXPECT_THAT(tree.items, ElementsAre(treeFolder / "GAMES"));
    EXPECT_THAT(Tree(treeFolder), ElementsAre("GAMES", "GAMES/ELITE", "GAMES/ELITE.INF"));
}

// Four names that map to one host name, beside a real "X_Y~2" that the new
// names must keep clear of: every object arrives, in slot order the first keeps
// the mapped name, each side file keeps the true name, and one message names
// the renamed objects. The same inside a subdirectory.
TEST_F(ExportTest, objects_whose_names_map_alike_all_arrive_under_names_of_their_own) {
    ImageBuilder img(640);
    // Slot order (names sorted by their bytes): X&01Y, X/Y, X_Y, X_Y~2, X&7FY.
    const std::pair<std::string, unsigned> files[] = {
        {"X_Y", 1}, {"X/Y", 2}, {std::string("X\x01") + "Y", 3}, {"X\x7FY", 4}, {"X_Y~2", 5}};
    // The seed marks each file three ways, by load address, length and pattern, so swapped
    // contents cannot go unnoticed. "X/Y" with seed 2 has load 0x1902 and 12 bytes.
    for (const auto& [name, seed] : files)
        img.AddFile("$", {.name = name, .load = 0x1900 + seed, .bytes = Pattern(10 + seed, seed)});
    img.AddDirectory("$", "SUB");
    img.AddFile("$.SUB", {.name = "PROG/BAS", .bytes = Pattern(7, 6)});
    img.AddFile("$.SUB", {.name = "PROG_BAS", .bytes = Pattern(8, 7)});
    Load(img);
    const fs::path out = Out();
    ASSERT_TRUE(commands::mnuDirectoryExportDirectory(2, [&] { return std::optional<fs::path>(out); }));

    EXPECT_THAT(Tree(out), ElementsAre("SUB", "SUB.INF", "SUB/PROG_BAS", "SUB/PROG_BAS.INF", "SUB/PROG_BAS~2",
                                       "SUB/PROG_BAS~2.INF", "X_Y", "X_Y.INF", "X_Y~2", "X_Y~2.INF", "X_Y~3",
                                       "X_Y~3.INF", "X_Y~4", "X_Y~4.INF", "X_Y~5", "X_Y~5.INF"));
    // Host name -> the true name its side file carries and the object's bytes.
    const std::tuple<const char*, std::string, unsigned, unsigned> expected[] = {
        {"X_Y", std::string("X\x01") + "Y", 3, 13}, {"X_Y~3", "X/Y", 2, 12}, {"X_Y~4", "X_Y", 1, 11},
        {"X_Y~2", "X_Y~2", 5, 15}, {"X_Y~5", "X\x7FY", 4, 14}, {"SUB/PROG_BAS", "PROG/BAS", 6, 7},
        {"SUB/PROG_BAS~2", "PROG_BAS", 7, 8}};
    // Within this loop host is the expected host name and hides the fixture's host, which the
    // message checks below use again.
    for (const auto& [host, name, seed, length] : expected) {
        SCOPED_TRACE(host);
        // Pads the true name to ten characters and adds the separator, the form of the side file's
        // first column.
        EXPECT_EQ(ReadText(out / (std::string(host) + ".INF")).substr(0, 11), (name + std::string(10, ' ')).substr(0, 10) + " ");
        EXPECT_EQ(testsupport::ReadHostFile(out / host), Pattern(length, seed));
    }
    EXPECT_EQ(ReadText(out / "X_Y~3.INF"), "X/Y        00001902 00000000 0000000C WR\n");
    ASSERT_EQ(host.messages.size(), 1u);
    // Objects are named by their path below the root, with the new host name in brackets. The byte
    // 0x7F is shown as "|?". The object that got plain X_Y is left out, since it was given its
    // mapped name without a number.
    EXPECT_EQ(host.messages[0],
              "Files Renamed On Export : SUB.PROG_BAS (PROG_BAS~2), X/Y (X_Y~3), X_Y (X_Y~4), X|?Y (X_Y~5)");
    EXPECT_FALSE(Module1::gDirty);
}

// Four names that the export writes under four host names come back as four
// objects when the export is imported again, as a folder or dropped file by
// file: the two whose true names map alike get names of their own, which one
// message names.
TEST_F(ExportTest, reimporting_an_export_of_four_alike_names_keeps_all_four) {
    ImageBuilder img(640);
    img.AddDirectory("$", "SUB");
    const std::pair<std::string, unsigned> files[] = {
        {"X_Y", 1}, {"X/Y", 2}, {std::string("X\x01") + "Y", 3}, {"X\x7FY", 4}};
    for (const auto& [name, seed] : files)
        img.AddFile("$.SUB", {.name = name, .load = 0x1900 + seed, .bytes = Pattern(10 + seed, seed)});
    Load(img);
    const fs::path out = Out();
    ASSERT_TRUE(commands::mnuDirectoryExportDirectory(2, [&] { return std::optional<fs::path>(out); }));
    ASSERT_THAT(Tree(out / "SUB"), ElementsAre("X_Y", "X_Y.INF", "X_Y~2", "X_Y~2.INF", "X_Y~3", "X_Y~3.INF", "X_Y~4",
                                               "X_Y~4.INF"));
    // The export has already reported its own renames; clearing them lets check demand exactly one
    // message from the import.
    host.messages.clear();

    // Host X_Y carries X&01Y, X_Y~2 X/Y, X_Y~3 X_Y and X_Y~4 X&7FY: stored as X_Y,
    // X/Y, X_Y again (kept as X_Y~2) and X_Y once more (kept as X_Y~3).
    const std::tuple<const char*, unsigned> expected[] = {{"X/Y", 2}, {"X_Y", 3}, {"X_Y~2", 1}, {"X_Y~3", 4}};
    // Checks one finished import: in is the disc directory that received the files, shownFolder
    // the prefix the message puts before host names. It clears the messages at the end so it can
    // be used again.
    auto check = [&](const std::string& in, const std::string& shownFolder) {
        std::vector<std::string> paths;
        for (const auto& [name, seed] : expected) {
            paths.push_back(in + "." + name);
            EXPECT_EQ(FileBytes(in + "." + name), Pattern(10 + seed, seed)) << name;
            for (const auto& item : testsupport::ListTree(Live())) {
                if (item.path == in + "." + name) {
                    EXPECT_EQ(item.load, 0x1900 + seed) << name;
                }
            }
        }
        std::vector<std::string> found;
        for (const auto& item : testsupport::ListTree(Live())) {
            // The added dot leaves out the directory itself. For "$" the prefix takes in
            // everything on the disc, so a side file stored as an object of its own would be
            // noticed.
            if (item.path.rfind(in + ".", 0) == 0) found.push_back(item.path);
        }
        EXPECT_THAT(found, ::testing::UnorderedElementsAreArray(paths)) << Describe();
        EXPECT_THAT(host.messages, ElementsAre("Files Renamed On Import : " + shownFolder + "X_Y~3 (X_Y~2), " +
                                               shownFolder + "X_Y~4 (X_Y~3)"));
        host.messages.clear();
    };

    Load(ImageBuilder(640));
    ASSERT_FALSE(Module2::ImportFile(2, out / "SUB"));
    check("$.SUB", "SUB/");

    Load(ImageBuilder(640));
    std::vector<fs::path> items;
    for (const auto& entry : fs::directory_iterator(out / "SUB")) items.push_back(entry.path());
    // Which object keeps X_Y and which get numbers depends on the order of arrival, and
    // directory_iterator promises none, so the items are sorted first.
    std::sort(items.begin(), items.end());
    {
        // The session spans the whole loop and ends before check runs. The list holds the side
        // files as well, and they must pass through ImportFile without becoming objects.
        catalogue::DropImport drop(items);
        for (const auto& item : items) ASSERT_FALSE(Module2::ImportFile(2, item)) << item;
    }
    check("$", "");
}

// Selected rows go through the same naming: a directory row and a file row
// that map alike, and a name whose side file name is another object's name.
TEST_F(ExportTest, selected_rows_that_map_alike_all_arrive) {
    ImageBuilder img(640);
    const auto dirSector = img.AddDirectory("$", "A/B");
    img.AddFile("$.A/B", {.name = "IN", .bytes = Pattern(3, 1)});
    const auto file = img.AddFile("$", {.name = "A_B", .bytes = Pattern(4, 2)});
    Load(img);
    char ds[8], fsec[8];
    std::snprintf(ds, sizeof ds, "%06X", dirSector);
    std::snprintf(fsec, sizeof fsec, "%06X", file);
    const fs::path out = Out();
    commands::Exporter exporter;
    // Names are given out in row order, so the directory "A/B" takes "A_B" and the file really
    // called "A_B" moves to "A_B~2". The side files still carry the true names.
    exporter.ExportRows(out, {Row("A/B", "DWR", ds, "", "", ""),
                              Row("A_B", "WR", "00000000", "00000000", "00000004", fsec)});
    EXPECT_THAT(exporter.Written(), ElementsAre(out / "A_B", out / "A_B.INF", out / "A_B~2", out / "A_B~2.INF"));
    EXPECT_EQ(ReadText(out / "A_B.INF"), "A/B        DWR \n");
    EXPECT_EQ(ReadText(out / "A_B" / "IN.INF"), "IN         00000000 00000000 00000003 WR\n");
    EXPECT_EQ(ReadText(out / "A_B~2.INF"), "A_B        00000000 00000000 00000004 WR \n");
    EXPECT_EQ(testsupport::ReadHostFile(out / "A_B~2"), Pattern(4, 2));
    EXPECT_THAT(exporter.Renamed(), ElementsAre("A_B (A_B~2)"));
}

TEST(HostNames, KeepClearOfEveryMappedNameAndSideFile) {
    // Only the later of two alike names changes.
    commands::HostNames plain({"X/Y", "X_Y"});
    EXPECT_EQ(plain.Next("X/Y"), "X_Y");
    EXPECT_EQ(plain.Next("X_Y"), "X_Y~2");
    // "~2" and "~4" are names of objects of the directory, and the side file
    // of a "~3" would be the name of another.
    commands::HostNames crowded({"X_Y", "X:Y", "X_Y~2", "X_Y~3.INF", "X_Y~4"});
    EXPECT_EQ(crowded.Next("X_Y"), "X_Y");
    // Tries the numbers upwards from 2: "~2" belongs to an object, "~3" would need the side file
    // "X_Y~3.INF", which is an object's name, and "~4" is taken, leaving "~5".
    EXPECT_EQ(crowded.Next("X:Y"), "X_Y~5");
    EXPECT_EQ(crowded.Next("X_Y~2"), "X_Y~2");
    EXPECT_EQ(crowded.Next("X_Y~3.INF"), "X_Y~3.INF");
    EXPECT_EQ(crowded.Next("X_Y~4"), "X_Y~4");
    // An object whose name is another one's side file name.
    commands::HostNames sides({"G", "G.INF"});
    EXPECT_EQ(sides.Next("G"), "G");
    // G writes both "G" and "G.INF", so the object called "G.INF" has to move even though no other
    // object maps to its name.
    EXPECT_EQ(sides.Next("G.INF"), "G.INF~2");
    // The same name twice (a damaged directory).
    commands::HostNames twice({"A", "A"});
    EXPECT_EQ(twice.Next("A"), "A");
    EXPECT_EQ(twice.Next("A"), "A~2");
    // Shows unprintable bytes in a readable form: 0x01 becomes "|A", 0x7F becomes "|?", and a real
    // '|' is doubled so that it cannot be mistaken for the start of such a pair.
    EXPECT_EQ(commands::ShownName(std::string("X\x01") + "Y|\x7F"), "X|AY|||?");
}

TEST(SideFileLines, fields_and_host_names) {
    // The name is cut to ten characters, while the other fields go in as given, without padding to
    // eight digits. The last argument chooses the extra blank at the end.
    EXPECT_EQ(commands::FileInfLine("ABCDEFGHIJKL", "1", "2", "3", "", false), "ABCDEFGHIJ 1 2 3 ");
    EXPECT_EQ(commands::FolderInfLine("GAMES", "DLR", true), "GAMES      DLR ");
    EXPECT_EQ(commands::FolderInfLine("GAMES", "DLR", false).size(), 14u);
    // An empty name joined to a folder path would name the folder itself, so it has to become
    // something.
    EXPECT_EQ(commands::SafeHostName(""), "_");
    EXPECT_EQ(commands::SafeHostName("."), "_");
    EXPECT_EQ(commands::SafeHostName(".."), "__");
    // Three dots are an ordinary name to the host; just "." and ".." have a special meaning and
    // are replaced.
    EXPECT_EQ(commands::SafeHostName("...") , "...");
    EXPECT_EQ(commands::SafeHostName("A\tB\x7f"), "A_B_");
    EXPECT_EQ(commands::SafeHostName("PRN"), "PRN_");
    // An empty cell counts as zero, which matters because directory rows leave several cells
    // blank.
    EXPECT_EQ(commands::HexCell(""), 0);
    EXPECT_EQ(commands::HexCell("0001F4"), 500);
    // Small hex digits are accepted as well as capitals, and all eight digits count.
    EXPECT_EQ(commands::HexCell("ffff1900"), 0xFFFF1900);
}
