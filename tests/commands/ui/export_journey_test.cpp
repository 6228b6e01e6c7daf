// Export and drag-out in the real main window, as a user makes them: objects
// whose names map to one host name all leave the disc, and what left comes back
// whole when it is dropped onto a blank disc.
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <fstream>
#include <map>

#include "browser/ui/catalogue_views.h"
#include "catalogue/import.h"
#include "commands/ui/main_window_commands.h"
#include "commands_ui_support.h"
#include "disc/catalogue_readers.h"
#include "disc/image_files.h"
#include "disc/operation_gate.h"
#include "support/ui/qtest_main.h"

using namespace commandstest;
using testsupport::DirSpec;
using testsupport::ImageBuilder;

namespace {

// Byte i is i * 13 + seed cut to eight bits, so SampleBytes(3, 8) is 8, 21, 34. The seed is the
// first byte: files built with different seeds differ from their start, and a mix-up between two
// of them shows in a comparison.
std::vector<std::uint8_t> SampleBytes(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 13 + seed);
    return v;
}

// Opened in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// vector, the same result as an empty file.
std::vector<std::uint8_t> HostBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Keeps the raw bytes, line ends and control characters included, so side files can be compared to
// the last character.
std::string HostText(const std::filesystem::path& p) {
    const auto b = HostBytes(p);
    return std::string(b.begin(), b.end());
}

// What a catalogue holds, object by object: the fields the side files carry and
// every file's bytes (sectors and sequence numbers may differ from disc to disc).
struct Object {
    std::string attrs;
    // Held fills an Object by position, so the order of these fields must match its initialiser.
    std::uint32_t load, exec, length;
    std::vector<std::uint8_t> bytes;
    // Map equality uses this, so two catalogues are equal when their paths, these fields and the
    // bytes all match.
    bool operator==(const Object&) const = default;
};
using Catalogue = std::map<std::string, Object>;

// Reads whatever disc is open at the moment of the call. A catalogue to compare with must
// therefore be taken before the next Open replaces the disc. Keys are full paths such as
// "$.GAMES.PROG/BAS".
Catalogue Held() {
    Catalogue held;
    for (const auto& item : testsupport::ListTree(Live())) {
        Object o{item.attrs, item.load, item.exec, item.length, {}};
        // A directory keeps an empty byte list, since its contents hold sector and sequence
        // numbers that may differ between equal discs. For a file, data starts at start * 256:
        // start sector 7 is byte 1792.
        if (!item.isDirectory)
            for (std::uint32_t i = 0; i < item.length; ++i) o.bytes.push_back(Module1::DiscImg->Data(item.start * 256LL + i));
        held[item.path] = o;
    }
    return held;
}

// Text for a failure message, with numbers in decimal: load 0x1900 prints as 6400. The bytes are
// left out, so two catalogues that differ in bytes alone print the same text.
std::string Describe(const Catalogue& c) {
    std::string text;
    for (const auto& [path, o] : c)
        text += path + " " + o.attrs + " " + std::to_string(o.load) + " " + std::to_string(o.exec) + " " +
                std::to_string(o.length) + "\n";
    return text;
}

// Four names that map to "X_Y" on the host, "PROG/BAS" beside "PROG_BAS" in a
// subdirectory, locked and empty files, a directory inside a directory.
ImageBuilder Colliding() {
    ImageBuilder img(2560);
    img.AddFile("$", {.name = "X_Y", .load = 0x1900, .exec = 0x8023, .bytes = SampleBytes(300, 1)});
    // The lengths 300 to 303 differ by one so that the length field of a side file tells which of
    // the four objects it belongs to: 301 is 0000012D.
    img.AddFile("$", {.name = "X/Y", .load = 0xFFFF1900, .exec = 0xFFFF8023, .bytes = SampleBytes(301, 2), .attrs = "LR"});
    img.AddFile("$", {.name = std::string("X\x01") + "Y", .load = 0x0E00, .bytes = SampleBytes(302, 3)});
    img.AddFile("$", {.name = "X\x7FY", .exec = 0x3000, .bytes = SampleBytes(303, 4), .attrs = "LWR"});
    img.AddDirectory("$", "GAMES");
    img.AddFile("$.GAMES", {.name = "PROG/BAS", .load = 0xFFFF0E00, .exec = 0xFFFF802B, .bytes = SampleBytes(900, 5)});
    img.AddFile("$.GAMES", {.name = "PROG_BAS", .load = 0x1100, .exec = 0x1100, .bytes = SampleBytes(20, 6), .attrs = "R"});
    // A file of no bytes still has to be counted among the objects that come back.
    img.AddFile("$.GAMES", {.name = "EMPTY", .bytes = {}, .attrs = "W"});
    img.AddDirectory("$.GAMES", "ARCADE");
    img.AddFile("$.GAMES.ARCADE", {.name = "ELITE", .load = 0x1900, .exec = 0x1900, .bytes = SampleBytes(7000, 7)});
    return img;
}

// Only names made of bytes 32 to 126 can come back through an import.
ImageBuilder Plain() {
    ImageBuilder img(2560);
    img.AddFile("$", {.name = "!BOOT", .bytes = SampleBytes(40, 1), .attrs = "LR"});
    // "A/B", "A:B" and "A_B" share the host name A_B. In name order "A/B" comes first and keeps
    // it, and the others become A_B~2 and A_B~3.
    img.AddFile("$", {.name = "A/B", .load = 0xFFFF1900, .exec = 0xFFFF8023, .bytes = SampleBytes(1000, 2)});
    img.AddFile("$", {.name = "A_B", .load = 0x1900, .exec = 0x8023, .bytes = SampleBytes(1001, 3), .attrs = "LWR"});
    img.AddFile("$", {.name = "A:B", .bytes = SampleBytes(5, 4), .attrs = "W"});
    // No bytes but addresses that are not zero: they can come back only through the side file.
    img.AddFile("$", {.name = "ZERO", .load = 0x3000, .exec = 0x3000, .bytes = {}});
    img.AddDirectory("$", "GAMES");
    img.AddFile("$.GAMES", {.name = "PROG/BAS", .load = 0xFFFF0E00, .exec = 0xFFFF802B, .bytes = SampleBytes(900, 5)});
    img.AddFile("$.GAMES", {.name = "PROG_BAS", .load = 0x1100, .exec = 0x1100, .bytes = SampleBytes(20, 6), .attrs = "R"});
    img.AddDirectory("$.GAMES", "DEEP");
    img.AddFile("$.GAMES.DEEP", {.name = "ELITE", .load = 0x1900, .exec = 0x1900, .bytes = SampleBytes(7000, 7)});
    // Here a directory and a file share a host name: "G/A" takes G_A, and the file "G_A" goes out
    // as G_A~2.
    img.AddDirectory("$", "G/A");
    img.AddFile("$.G/A", {.name = "IN", .bytes = SampleBytes(3, 8)});
    img.AddFile("$", {.name = "G_A", .bytes = SampleBytes(4, 9)});
    return img;
}

}  // namespace

// Each test opens a disc built in memory, exports it through the menu command or a drag, and then
// checks the host files or opens a blank disc in the same window and drops them there. The open
// disc, the dirty flag and the operation gate are global state, so the order of the steps matters:
// what is wanted from the first disc is read before the second Open.
class ExportJourneyTest : public QObject {
    Q_OBJECT
    std::unique_ptr<MainWindowFixture> f;
    // Bound to the window and menu of the running test, so it is of use only between the first
    // Open and cleanup.
    commands::ui::MainWindowCommands* cmds = nullptr;
    // Read by the folder callback when a command asks, so a test sets it before it chooses the
    // menu item.
    std::filesystem::path chosen;
    int discs = 0;

    // The first call in a test makes the window and its commands, and a later call puts another
    // disc in the same window. A journey thus runs from one disc to the next without losing
    // messages or exported files.
    frmMain& Open(const ImageBuilder& img) {
        if (!f->window) {
            // Sends imports to the real Module2::ImportFile, so that a drop changes the catalogue
            // of the open disc.
            f->services.importer = [](std::int64_t sector, const std::filesystem::path& item) {
                return Module2::ImportFile(sector, item);
            };
            f->Make();
            // The callback takes the place of a folder dialog, which would wait for a user.
            cmds = new commands::ui::MainWindowCommands(*f->window, *f->menu, nullptr,
                                                        [this] { return std::optional<std::filesystem::path>(chosen); });
        }
        // The counter gives disc1.adl, disc2.adl and so on, so a second image does not overwrite
        // the file of the first.
        const auto path = f->Temp("disc" + std::to_string(++discs) + ".adl");
        testsupport::WriteImageFile(path, img.Bytes(), testsupport::ImageFileKind::AdlInterleaved);
        f->window->OpenDisc(path);
        // Cleared after opening, so that a flag found set later comes from the steps of the test.
        Module1::gDirty = false;
        return *f->window;
    }
    static void SelectAll(frmMain& w) {
        // Selecting through the widget is followed by setting mSelectedItem by hand, to the value
        // the Select All command also leaves.
        w.lvwDB->selectAll();
        Module1::mSelectedItem = 0;
    }
    // Drops `items` on the list, which shows "$" of the open disc.
    static void DropOnList(frmMain& w, const std::vector<std::filesystem::path>& items) {
        // The click on tree row 0 makes the list show "$", which is then the directory that
        // receives the drop.
        w.tvwDB_CellClick(0, 0);
        // A failed QVERIFY returns from this helper only. The failure is recorded, but the calling
        // test runs on.
        QVERIFY(MainWindowFixture::DropUrls(w.lvwDB, MainWindowFixture::FileUrls(items), QPoint(10, 10)));
    }

private slots:
    void init() {
        f = std::make_unique<MainWindowFixture>();
        discs = 0;
    }
    void cleanup() {
        // The gate is global and outlives the fixture, so it is reset here, or an operation left
        // open by a failed test would block the next one.
        ops::Reset();
        f.reset();
    }

    // Host names are handed out in name order, not in the order the files were added: byte 0x01
    // sorts before "/", then "_", then 0x7F. So the name with 0x01 gets plain X_Y, and "X_Y"
    // itself, added first, becomes X_Y~3.
    void export_directory_writes_every_object_of_names_that_map_alike() {
        Open(Colliding());
        chosen = f->Temp("out");
        std::filesystem::create_directories(chosen);
        f->menu->Choose("DirectoryExportDirectory");
        // Host name -> the true name its side file keeps, and the object's bytes.
        const std::vector<std::tuple<std::string, std::string, std::vector<std::uint8_t>>> expected = {
            {"X_Y", std::string("X\x01") + "Y", SampleBytes(302, 3)},
            {"X_Y~2", "X/Y", SampleBytes(301, 2)},
            {"X_Y~3", "X_Y", SampleBytes(300, 1)},
            {"X_Y~4", "X\x7FY", SampleBytes(303, 4)},
            {"GAMES/PROG_BAS", "PROG/BAS", SampleBytes(900, 5)},
            {"GAMES/PROG_BAS~2", "PROG_BAS", SampleBytes(20, 6)},
        };
        for (const auto& [host, name, bytes] : expected) {
            QVERIFY2(HostBytes(chosen / host) == bytes, host.c_str());
            // Adding ten spaces and cutting to ten characters pads the name to the width of its
            // field, and one more space ends it: "X/Y" is followed by eight spaces.
            QCOMPARE(HostText(chosen / (host + ".INF")).substr(0, 11), (name + std::string(10, ' ')).substr(0, 10) + " ");
        }
        QCOMPARE(HostText(chosen / "X_Y~2.INF"), std::string("X/Y        FFFF1900 FFFF8023 0000012D LR\n"));
        QCOMPARE(f->messages.shown.size(), std::size_t(1));
        // One message covers the whole export and names just the objects that got a number. Byte
        // 0x7F appears as "|?" here, while the side file keeps the raw byte.
        QCOMPARE(f->messages.shown[0], std::string("Files Renamed On Export : GAMES.PROG_BAS (PROG_BAS~2), "
                                                   "X/Y (X_Y~2), X_Y (X_Y~3), X|?Y (X_Y~4)"));
        // Exporting reads the disc, so it must not leave it marked as changed.
        QVERIFY(!Module1::gDirty);
        QVERIFY(!ops::Busy());
    }

    void dragging_rows_out_carries_every_object_of_names_that_map_alike() {
        frmMain& w = Open(Colliding());
        SelectAll(w);
        // The caller owns the returned data. The folder argument decides where the copies are
        // written, here inside the fixture's own folder.
        std::unique_ptr<QMimeData> mime(cmds->ListViewDrag(QString::fromStdString(f->Temp("").string())));
        QVERIFY(mime);
        // The list shows the rows in name order: GAMES, X&01Y, X/Y, X_Y, X&7FY.
        QStringList carried;
        // Each row gives its object and then its side file. GAMES appears once as a folder, with
        // its files inside and not in this list.
        for (const QUrl& url : mime->urls()) carried << QFileInfo(url.toLocalFile()).fileName();
        QCOMPARE(carried, QStringList({"GAMES", "GAMES.INF", "X_Y", "X_Y.INF", "X_Y~2", "X_Y~2.INF", "X_Y~3",
                                       "X_Y~3.INF", "X_Y~4", "X_Y~4.INF"}));
        // The items share one folder, so the first URL is enough to find it. encodeName turns the
        // Qt string into the bytes the file system uses.
        const std::filesystem::path folder = QFile::encodeName(QFileInfo(mime->urls()[0].toLocalFile()).absolutePath()).toStdString();
        // 300 bytes are 0000012C. The comparison is exact: in the lines checked here attributes
        // with a W are followed by a space, and those without are not.
        QCOMPARE(HostText(folder / "X_Y~3.INF"), std::string("X_Y        00001900 00008023 0000012C WR \n"));
        QCOMPARE(HostText(folder / "X_Y~4.INF"), std::string("X\x7FY        00000000 00003000 0000012F LWR \n"));
        QVERIFY(HostBytes(folder / "X_Y~4") == SampleBytes(303, 4));
        // Numbers start again in each directory, so this is ~2 although the root has already used
        // ~2 to ~4.
        QCOMPARE(HostText(folder / "GAMES" / "PROG_BAS~2.INF"), std::string("PROG_BAS   00001100 00001100 00000014 R\n"));
        QCOMPARE(f->messages.shown.size(), std::size_t(1));
        QCOMPARE(f->messages.shown[0], std::string("Files Renamed On Export : GAMES.PROG_BAS (PROG_BAS~2), "
                                                   "X/Y (X_Y~2), X_Y (X_Y~3), X|?Y (X_Y~4)"));
        QVERIFY(!ops::Busy());
    }

    // Export Directory of "$", then every item of the folder dropped on a blank
    // disc: the two catalogues are equal.
    void a_disc_exported_and_dropped_on_a_blank_disc_comes_back_equal() {
        frmMain& w = Open(Plain());
        // Taken now, because the blank disc opened below replaces the one being read.
        const Catalogue before = Held();
        chosen = f->Temp("exported");
        std::filesystem::create_directories(chosen);
        f->menu->Choose("DirectoryExportDirectory");
        QCOMPARE(f->messages.shown, std::vector<std::string>({"Files Renamed On Export : A:B (A_B~2), A_B (A_B~3), "
                                                              "GAMES.PROG_BAS (PROG_BAS~2), G_A (G_A~2)"}));

        Open(ImageBuilder(2560));
        std::vector<std::filesystem::path> items;
        for (const auto& e : std::filesystem::directory_iterator(chosen)) items.push_back(e.path());
        // directory_iterator gives no fixed order. Sorted, A_B comes before A_B.INF and then
        // A_B~2, so the drop is the same on each run.
        std::sort(items.begin(), items.end());
        DropOnList(w, items);
        const Catalogue after = Held();
        QVERIFY2(after == before, ("before:\n" + Describe(before) + "after:\n" + Describe(after)).c_str());
        QVERIFY(testsupport::CheckCatalogue(Live()).empty());
        // Still the one message from the export: the side files restore distinct names, so the
        // import has nothing to rename.
        QCOMPARE(f->messages.shown.size(), std::size_t(1));
        // The window shows what arrived once its refresh has run.
        QTRY_COMPARE(Names(w.lvwDB), QStringList({"!BOOT", "A/B", "A:B", "A_B", "G/A", "GAMES", "G_A", "ZERO"}));
    }

    // The four names that map alike, exported and dropped back on a blank disc:
    // all four come back with their bytes, the two whose stored names are alike
    // under names of their own, which one message names.
    void an_export_of_names_that_map_alike_dropped_back_keeps_every_object() {
        frmMain& w = Open(Colliding());
        chosen = f->Temp("alike");
        std::filesystem::create_directories(chosen);
        f->menu->Choose("DirectoryExportDirectory");
        // Fixes the export message at index 0, so the import message can be read at index 1 below.
        QCOMPARE(f->messages.shown.size(), std::size_t(1));

        Open(ImageBuilder(2560));
        std::vector<std::filesystem::path> items;
        for (const auto& e : std::filesystem::directory_iterator(chosen)) items.push_back(e.path());
        // The names expected below depend on this order. X_Y arrives first and takes "$.X_Y";
        // X_Y~2 becomes "X/Y"; X_Y~3 wants "X_Y", finds it taken and gets X_Y~2; X_Y~4 then gets
        // X_Y~3.
        std::sort(items.begin(), items.end());
        DropOnList(w, items);
        const Catalogue after = Held();
        // Host X_Y carries X&01Y, X_Y~2 X/Y, X_Y~3 X_Y, X_Y~4 X&7FY.
        const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> expected = {
            {"$.X_Y", SampleBytes(302, 3)}, {"$.X/Y", SampleBytes(301, 2)}, {"$.X_Y~2", SampleBytes(300, 1)}, {"$.X_Y~3", SampleBytes(303, 4)},
            {"$.GAMES.PROG/BAS", SampleBytes(900, 5)}, {"$.GAMES.PROG_BAS", SampleBytes(20, 6)}};
        for (const auto& [path, bytes] : expected) {
            // Checked before at(), which would throw for a missing path and hide which one it was.
            QVERIFY2(after.count(path), path.c_str());
            QVERIFY2(after.at(path).bytes == bytes, path.c_str());
        }
        // Just one file of this disc is LWR, the one with 0x7F in its name, so its attributes
        // followed it under the new name.
        QCOMPARE(after.at("$.X_Y~3").attrs, std::string("LWR"));
        // Four files in the root, GAMES with three files, ARCADE and ELITE make ten.
        QCOMPARE(after.size(), std::size_t(10));
        QVERIFY(testsupport::CheckCatalogue(Live()).empty());
        QCOMPARE(f->messages.shown.size(), std::size_t(2));
        // Each pair is the host name followed by the name given on the disc, the reverse direction
        // of the export message.
        QCOMPARE(f->messages.shown[1], std::string("Files Renamed On Import : X_Y~3 (X_Y~2), X_Y~4 (X_Y~3)"));
        QTRY_COMPARE(Names(w.lvwDB), QStringList({"GAMES", "X/Y", "X_Y", "X_Y~2", "X_Y~3"}));
    }

    // The same by dragging every row out of one window and dropping what the
    // drag carries onto a blank disc.
    void rows_dragged_out_and_dropped_on_a_blank_disc_come_back_equal() {
        frmMain& w = Open(Plain());
        const Catalogue before = Held();
        SelectAll(w);
        std::unique_ptr<QMimeData> mime(cmds->ListViewDrag(QString::fromStdString(f->Temp("").string())));
        QVERIFY(mime);
        // Eight root objects, each with a side file.
        QCOMPARE(mime->urls().size(), 16);
        std::vector<std::filesystem::path> items;
        // Kept in the order of the drag, without sorting, as a drop would deliver them.
        for (const QUrl& url : mime->urls()) items.push_back(QFile::encodeName(url.toLocalFile()).toStdString());

        // The copies made by the drag must outlast this change of disc, since the drop reads them
        // afterwards.
        Open(ImageBuilder(2560));
        DropOnList(w, items);
        const Catalogue after = Held();
        QVERIFY2(after == before, ("before:\n" + Describe(before) + "after:\n" + Describe(after)).c_str());
        QVERIFY(testsupport::CheckCatalogue(Live()).empty());
    }
};

SECTROVE_QTEST_MAIN(ExportJourneyTest)
#include "export_journey_test.moc"
