// The main window driven as the user drives it: start-up, the Disc menu's
// commands, the tree and the list, layout, close, and damaged images.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QSerialPort>
#include <QApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>

#include "browser/file_list.h"
#include "browser/ui/catalogue_views.h"
#include "link/ui/link_host.h"
#include "catalogue/catalogue_editors.h"
#include "catalogue/compaction.h"
#include "disc/catalogue_readers.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "main_window_fixture.h"
#include "prefs/xml_preferences.h"
#include "support/adfs_bytes.h"
#include "support/catalogue_checker.h"
#include "support/hostile_discs.h"
#include "support/image_builder.h"
#include "support/ui/qtest_main.h"

using testsupport::ImageBuilder;
using testsupport::ImageFileKind;

namespace {

// A disc with files and two levels of directories.
ImageBuilder SampleDisc(std::uint32_t total) {
    // The 600 bytes show as length 00000258 and the sequence 0x12 as "(12)" in the list's cells.
    ImageBuilder img(total);
    img.AddFile("$", {.name = "README", .load = 0xFFFF1900, .exec = 0xFFFF8023,
                      .bytes = std::vector<std::uint8_t>(600, 7), .attrs = "LWR", .sequence = 0x12});
    img.AddDirectory("$", "GAMES");
    // A parent goes in before its contents, because the path given here names it.
    img.AddDirectory("$.GAMES", "ARCADE");
    img.AddFile("$.GAMES.ARCADE", {.name = "ZAP", .bytes = std::vector<std::uint8_t>(300, 4)});
    img.AddFile("$.GAMES", {.name = "ELITE", .bytes = std::vector<std::uint8_t>(5000, 3)});
    // Many tests below count on the resulting rows: in the tree $ is row 0, GAMES 1, ARCADE 2 and
    // TOOLS 3, and the root's list holds GAMES, README and TOOLS.
    img.AddDirectory("$", "TOOLS");
    return img;
}

// The names come in the order the list shows them, so a comparison checks the sorting as well.
QStringList ListNames(const frmMain& w) {
    QStringList names;
    for (int i = 0; i < w.lvwDB->topLevelItemCount(); ++i) names << w.lvwDB->topLevelItem(i)->text(0);
    return names;
}

// QIcon has no equality operator; copies of one icon share a cache key, so the keys are compared
// instead.
std::int64_t IconKey(const QTreeWidgetItem* item) { return item->icon(0).cacheKey(); }
std::int64_t IconKey(browser::ui::Picture p) { return browser::ui::PictureIcon(p).cacheKey(); }

}  // namespace

// Each test gets a new fixture and makes its window with f->Make(). Preferences, services and
// files are prepared before that call, and answers to questions and dialogs are queued before the
// action that asks for them. The tests then act through the menu, mouse, keys or the window's
// handlers, and read the outcome from the widgets, the recorded messages and Module1's shared
// state: mSelectedNode is the sector of the listed directory, gSelectedNode its tree row or -1,
// and mSelectedItem the recorded list row.
class FrmMainTest : public QObject {
    Q_OBJECT

private:
    // Owns the window as well, so references to the window hold until Destroy or cleanup.
    std::unique_ptr<MainWindowFixture> f;

    // Writes the disc as an interleaved .adl of that name, opens it in a new
    // window and shows the window; false when either fails.
    bool ShowDisc(const std::string& name, const ImageBuilder& img) {
        const auto path = f->Temp(name);
        testsupport::WriteImageFile(path, img.Bytes(), ImageFileKind::AdlInterleaved);
        frmMain& w = f->Make();
        // Waiting for the window matters to the callers that click, because they take their
        // positions from the rows as laid out.
        return w.OpenDisc(path) && QTest::qWaitForWindowExposed(&w);
    }

private slots:
    // Qt Test calls init before and cleanup after each test function, and again for each row of a
    // data-driven one, so no window outlives its case.
    void init() { f = std::make_unique<MainWindowFixture>(); }
    void cleanup() { f.reset(); }

    void startsOnTheBlankDisc() {
        frmMain& w = f->Make();
        // The star marks unsaved changes; a blank disc has never been saved, so it starts with
        // one.
        QCOMPARE(w.windowTitle(), QStringLiteral("Sectrove - NewDisc.adl*"));
        QCOMPARE(MainWindowFixture::TreeShape(w.tvwDB), QStringList{"$"});
        QTreeWidgetItem* root = w.tvwDB->topLevelItem(0);
        // Column 1 holds the directory's sector in decimal, and the root is at sector 2.
        QCOMPARE(root->text(1), QStringLiteral("2"));
        QCOMPARE(root->text(2), QStringLiteral("-1"));
        // With no directories below it the root shows the closed picture; listShowsEveryColumn
        // finds the open one on a root that has rows under it.
        QCOMPARE(IconKey(root), IconKey(browser::ui::Picture::Closed));
        QVERIFY(root->isSelected());
        QCOMPARE(w.lvwDB->topLevelItemCount(), 0);
        QCOMPARE(w.lvwDB->headerItem()->text(0), QStringLiteral("FileName"));
        QCOMPARE(w.lvwDB->headerItem()->text(6), QStringLiteral("Sector"));
        // The disc has 2560 sectors of 256 bytes, 655360 in all. Seven of them are in use, 7 * 256
        // = 1792, which leaves 653568.
        QCOMPARE(w.MsgText->text(), QStringLiteral("653568 Bytes Free, 1792 Bytes Used"));
        QCOMPARE(Module1::mSelectedNode, 2);
        QCOMPARE(Module1::gSelectedNode, 0);
        QCOMPARE(Module1::mSelectedItem, -1);
        QVERIFY(Module1::gDirty);
        QVERIFY(Module1::gsFile.empty());
        QCOMPARE(Module1::DiscImg->disctype(), MyDiscImg::kADL);
        // The disc's own record of its size in sectors, which must agree with the kind of image
        // made.
        QCOMPARE(Module2::Read24(252), 2560);

        // Placed 800 x 600 in the middle of the main screen, as far as the
        // screen has room for the whole window; options at their defaults.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(screen.contains(w.frameGeometry()));
        // What the title bar and borders add to the window's size. It has to be taken off the
        // screen's size to find the room left for the inside.
        const QSize frame = w.frameGeometry().size() - w.size();
        const QSize room = screen.size() - frame;
        QCOMPARE(w.size(), QSize(std::min(800, room.width()), std::min(600, room.height())));
        // On a screen too small to centre the window the difference is negative, and the place is
        // then 0.
        QCOMPARE(w.pos(), QPoint(std::max(0, (screen.width() - 800) / 2), std::max(0, (screen.height() - 600) / 2)));
        QVERIFY(f->menu->IsChecked("OptionsPadDiscImages"));
        QVERIFY(!f->menu->IsChecked("OptionsViewAsToDisc"));
        QVERIFY(f->menu->IsChecked("SerialPort19200"));
        QVERIFY(f->menu->IsChecked("ZARADovoCheckBeforeTransfer"));
        QVERIFY2(std::filesystem::exists(f->PrefFile()), "the preferences are written back at once");
        QVERIFY(f->messages.shown.empty());
        // The refresh timer belongs to dropped files and must not run from start-up.
        QVERIFY(!w.tmrRefresh->isActive());
    }

    void startUpRestoresStoredGeometryAndOptions() {
        // Writes a preferences file as an earlier run would have left it. ResetAll then drops the
        // values held in memory, so that the window can get them from nowhere but the file.
        XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
        XMLPreferences::SetPrefInteger("MainLeft", 31);
        XMLPreferences::SetPrefInteger("MainTop", 42);
        XMLPreferences::SetPrefInteger("MainWidth", 300);
        XMLPreferences::SetPrefInteger("MainHeight", 500);
        XMLPreferences::SetPrefBoolean("PadDiscImages", false);
        XMLPreferences::SetPrefBoolean("ViewAsToDisc", true);
        XMLPreferences::SetPrefBoolean("CheckBeforeTransfer", false);
        XMLPreferences::WritePrefFile();
        XMLPreferences::ResetAll();

        frmMain& w = f->Make();
        QCOMPARE(w.pos(), QPoint(31, 42));
        // The stored width of 300 is raised to the minimum of 400, while the height of 500 is
        // kept.
        QCOMPARE(w.size(), QSize(400, 500));
        QVERIFY(!f->menu->IsChecked("OptionsPadDiscImages"));
        QVERIFY(f->menu->IsChecked("OptionsViewAsToDisc"));
        QVERIFY(!f->menu->IsChecked("ZARADovoCheckBeforeTransfer"));
        // No serial speed was stored, so that option keeps its default beside the restored ones.
        QVERIFY(f->menu->IsChecked("SerialPort19200"));
        QCOMPARE(w.tvwDB->width(), 200);
    }

    // Where the window was at 1x on a 1280 x 1024 screen (centred there): at a
    // larger scale, or on a smaller screen, that reaches past the screen's
    // edges. The whole window, frame and all, is brought onto the screen, and
    // keeps its size where the screen has room for it.
    void startUpShowsTheWholeWindowOnTheScreen() {
        XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
        // Centred on 1280 x 1024: (1280 - 800) / 2 = 240 and (1024 - 600) / 2 = 212.
        XMLPreferences::SetPrefInteger("MainLeft", 240);
        XMLPreferences::SetPrefInteger("MainTop", 212);
        XMLPreferences::SetPrefInteger("MainWidth", 800);
        XMLPreferences::SetPrefInteger("MainHeight", 600);
        XMLPreferences::WritePrefFile();
        XMLPreferences::ResetAll();

        frmMain& w = f->Make();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Started at 1.5 on 1280 x 1024, the screen is 853 x 683 in the window's units.
        if (qEnvironmentVariable("QT_SCALE_FACTOR") == QStringLiteral("1.5")) {
            // 1280 / 1.5 is 853.33 and 1024 / 1.5 is 682.67, so a difference of 1 is allowed for
            // rounding. This makes sure that the run really has the screen it is meant for.
            QVERIFY2(qAbs(area.width() - 853) <= 1 && qAbs(area.height() - 683) <= 1,
                     qPrintable(QStringLiteral("%1 x %2").arg(area.width()).arg(area.height())));
        }
        QVERIFY2(area.contains(w.frameGeometry()),
                 qPrintable(QStringLiteral("(%1, %2) %3 x %4 on %5 x %6")
                                .arg(w.frameGeometry().x()).arg(w.frameGeometry().y())
                                .arg(w.frameGeometry().width()).arg(w.frameGeometry().height())
                                .arg(area.width()).arg(area.height())));
        const QSize room = area.size() - (w.frameGeometry().size() - w.size());
        // The size gives way only where the frame and an 800 x 600 inside do not both fit.
        QCOMPARE(w.size(), QSize(std::min(800, room.width()), std::min(600, room.height())));
        QVERIFY(f->messages.shown.empty());
    }

    void startUpBringsAWildStoredPlacementOntoTheScreen() {
        XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
        // Left and top both lie outside the range of a 32-bit int, so they have to be brought into
        // range before they reach Qt's int coordinates.
        XMLPreferences::SetPrefInteger("MainLeft", std::int64_t(1) << 40);
        XMLPreferences::SetPrefInteger("MainTop", -5000000000LL);
        XMLPreferences::SetPrefInteger("MainWidth", 600);
        XMLPreferences::SetPrefInteger("MainHeight", -7);
        XMLPreferences::WritePrefFile();
        XMLPreferences::ResetAll();

        frmMain& w = f->Make();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY2(w.geometry().intersects(screen), "a window off every screen comes back onto the main one");
        // The width of 600 is acceptable and stays; the height of -7 becomes the minimum of 64.
        QCOMPARE(w.size(), QSize(600, 64));
        QVERIFY(f->messages.shown.empty());
    }

    void opensEachKind_data() {
        // The two enums travel as int and are cast back or compared as int in the test. The totals
        // are sectors of 256 bytes: 2560 make 640K, 1280 make 320K, 640 make 160K and 4224 make
        // 1056K.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("type");
        QTest::newRow("640K .adl") << "disc.adl" << 2560 << int(ImageFileKind::AdlInterleaved) << int(MyDiscImg::kADL);
        QTest::newRow("320K .adf") << "disc.adf" << 1280 << int(ImageFileKind::Adf) << int(MyDiscImg::kADF);
        QTest::newRow("160K .adf") << "small.adf" << 640 << int(ImageFileKind::Adf) << int(MyDiscImg::kADF);
        QTest::newRow("1MB .dat") << "hard.dat" << 4224 << int(ImageFileKind::Dat) << int(MyDiscImg::kDAT);
    }

    void opensEachKind() {
        QFETCH(QString, name);
        QFETCH(int, total);
        QFETCH(int, kind);
        QFETCH(int, type);
        const auto path = f->Temp(name.toStdString());
        testsupport::WriteImageFile(path, SampleDisc(static_cast<std::uint32_t>(total)).Bytes(), ImageFileKind(kind));
        frmMain& w = f->Make();
        // The window starts on an unsaved blank disc, so opening another asks first; false is the
        // answer No.
        f->messages.answers = {false};
        f->dialogs.openAnswers.push_back(path);
        // Comparing with an optional demands that Choose returned a value and that the value is
        // false.
        QCOMPARE(f->menu->Choose("DiscOpenDiscImage"), std::optional<bool>(false));
        QCOMPARE(f->messages.asked, std::vector<std::string>{"Save your changes now ?"});
        QCOMPARE(f->messages.titles, std::vector<std::string>{"Changes will be lost"});
        QCOMPARE(Module1::DiscImg->disctype(), type);
        QCOMPARE(w.windowTitle(), "Sectrove - " + name);
        QCOMPARE(MainWindowFixture::TreeShape(w.tvwDB), (QStringList{"$", "  GAMES", "    ARCADE", "  TOOLS"}));
        QStringList names;
        for (int i = 0; i < w.lvwDB->topLevelItemCount(); ++i) names << w.lvwDB->topLevelItem(i)->text(0);
        QCOMPARE(names, (QStringList{"GAMES", "README", "TOOLS"}));
        // Opening a disc makes the first list row the recorded one, without a click.
        QCOMPARE(Module1::mSelectedItem, 0);
        QVERIFY(w.lvwDB->topLevelItem(0)->isSelected());
        // The numbers differ with the size of the disc, so just the end of the text is common to
        // all the rows.
        QVERIFY(w.MsgText->text().endsWith(" Bytes Used"));
    }

    void listShowsEveryColumn() {
        const auto path = f->Temp("cols.adl");
        ImageBuilder img = SampleDisc(2560);
        testsupport::WriteImageFile(path, img.Bytes(), ImageFileKind::AdlInterleaved);
        frmMain& w = f->Make();
        QVERIFY(w.OpenDisc(path));
        const QTreeWidgetItem* games = w.lvwDB->topLevelItem(0);
        const QTreeWidgetItem* readme = w.lvwDB->topLevelItem(1);
        // Six hex digits padded with zeros. QString writes them in lower case and the list shows
        // upper case, hence toUpper.
        const QString gamesSector = QStringLiteral("%1").arg(img.DirectorySector("$.GAMES"), 6, 16, QLatin1Char('0')).toUpper();
        const QString readmeSector = QStringLiteral("%1").arg(img.StartSector("$.README"), 6, 16, QLatin1Char('0')).toUpper();
        // A directory's sector stands in column 3, where a file has its load address, and its last
        // three columns are empty.
        QCOMPARE(MainWindowFixture::RowTexts(games), (QStringList{"GAMES", "DWR", "(00)", gamesSector, "", "", ""}));
        QCOMPARE(MainWindowFixture::RowTexts(readme),
                 (QStringList{"README", "LWR", "(12)", "FFFF1900", "FFFF8023", "00000258", readmeSector}));
        QCOMPARE(IconKey(games), IconKey(browser::ui::Picture::Closed));
        QCOMPARE(IconKey(readme), IconKey(browser::ui::Picture::Leaf));
        QCOMPARE(IconKey(w.tvwDB->topLevelItem(0)), IconKey(browser::ui::Picture::Open));
        QVERIFY(!w.tvwDB->isColumnHidden(0));
        // Columns 1 and 2 carry data for the program and are hidden from the user.
        QVERIFY(w.tvwDB->isColumnHidden(1) && w.tvwDB->isColumnHidden(2));
        // The columns share the list's width as 25, 8, 7 and four times 15 percent.
        const int width = w.lvwDB->viewport()->width();
        // Integer division drops the remainder, so the expected widths are worked out in the same
        // order, multiplying first.
        QCOMPARE(w.lvwDB->columnWidth(0), width * 25 / 100);
        QCOMPARE(w.lvwDB->columnWidth(3), width * 15 / 100);
    }

    void treeClickListsADirectoryAndDoubleClickEntersOne() {
        const ImageBuilder img = SampleDisc(2560);
        QVERIFY(ShowDisc("nav.adl", img));
        frmMain& w = *f->window;

        // A click on row 1 (GAMES) lists it.
        QTreeWidgetItem* games = w.TreeRow(1);
        QTest::mouseClick(w.tvwDB->viewport(), Qt::LeftButton, {}, w.tvwDB->visualItemRect(games).center());
        // Row and sector are recorded separately: gSelectedNode counts visible tree rows, while
        // mSelectedNode says where the directory lies on the disc.
        QCOMPARE(Module1::gSelectedNode, 1);
        QCOMPARE(Module1::mSelectedNode, img.DirectorySector("$.GAMES"));
        QCOMPARE(w.lvwDB->topLevelItem(0)->text(0), QStringLiteral("ARCADE"));

        // A click on a list row records it; a double click on a file row does nothing.
        QTreeWidgetItem* elite = w.lvwDB->topLevelItem(1);
        QTest::mouseClick(w.lvwDB->viewport(), Qt::LeftButton, {}, w.lvwDB->visualItemRect(elite).center());
        QCOMPARE(Module1::mSelectedItem, 1);
        QTest::mouseDClick(w.lvwDB->viewport(), Qt::LeftButton, {}, w.lvwDB->visualItemRect(elite).center());
        // ELITE is a file, so the listed directory is still GAMES.
        QCOMPARE(Module1::mSelectedNode, img.DirectorySector("$.GAMES"));

        // A double click on the directory row enters it and selects its tree row.
        QTreeWidgetItem* arcade = w.lvwDB->topLevelItem(0);
        QTest::mouseClick(w.lvwDB->viewport(), Qt::LeftButton, {}, w.lvwDB->visualItemRect(arcade).center());
        QTest::mouseDClick(w.lvwDB->viewport(), Qt::LeftButton, {}, w.lvwDB->visualItemRect(arcade).center());
        QCOMPARE(Module1::mSelectedNode, img.DirectorySector("$.GAMES.ARCADE"));
        // ARCADE is visible row 2, below $ and GAMES, and the highlight has to move there from row
        // 1.
        QCOMPARE(Module1::gSelectedNode, 2);
        QVERIFY(w.TreeRow(2)->isSelected());
        QVERIFY(!w.TreeRow(1)->isSelected());
        // The row is fetched again, because entering the directory has filled the list with other
        // entries.
        QCOMPARE(w.lvwDB->topLevelItem(0)->text(0), QStringLiteral("ZAP"));
    }

    // The row the list shows as current is the recorded row, whether a click
    // or a key made it current; a click below the rows leaves it.
    void aRowMadeCurrentByTheKeyboardIsTheRecordedRow() {
        QVERIFY(ShowDisc("keys.adl", SampleDisc(2560)));
        frmMain& w = *f->window;
        const int last = w.lvwDB->topLevelItemCount() - 1;
        // Down from row 1 is expected to reach row 2, so at least three rows are needed.
        QVERIFY(last >= 2);
        QTreeWidgetItem* readme = w.lvwDB->topLevelItem(1);
        // The click gives the keys that follow a known starting row.
        QTest::mouseClick(w.lvwDB->viewport(), Qt::LeftButton, {}, w.lvwDB->visualItemRect(readme).center());
        QCOMPARE(Module1::mSelectedItem, 1);
        QTest::keyClick(w.lvwDB, Qt::Key_Down);
        QCOMPARE(w.lvwDB->currentItem(), w.lvwDB->topLevelItem(2));
        QCOMPARE(Module1::mSelectedItem, 2);
        QTest::keyClick(w.lvwDB, Qt::Key_End);
        QCOMPARE(Module1::mSelectedItem, last);
        QTest::keyClick(w.lvwDB, Qt::Key_Home);
        QCOMPARE(Module1::mSelectedItem, 0);
        // The few rows all fit in the view, so one page down from the first row ends on the last.
        QTest::keyClick(w.lvwDB, Qt::Key_PageDown);
        QCOMPARE(Module1::mSelectedItem, last);
        QTest::keyClick(w.lvwDB, Qt::Key_Up);
        QCOMPARE(Module1::mSelectedItem, last - 1);
        const QRect below = w.lvwDB->visualItemRect(w.lvwDB->topLevelItem(last));
        // The click goes 8 pixels below the last row, so this part runs just when the view has
        // room for that.
        if (below.bottom() + 10 < w.lvwDB->viewport()->height()) {
            QTest::mouseClick(w.lvwDB->viewport(), Qt::LeftButton, {}, QPoint(below.center().x(), below.bottom() + 8));
            QCOMPARE(Module1::mSelectedItem, last - 1);
        }
    }

    void aTreeRowMadeCurrentByTheKeyboardListsItsDirectory() {
        const ImageBuilder img = SampleDisc(2560);
        QVERIFY(ShowDisc("keys.adl", img));
        frmMain& w = *f->window;
        // The current row is the root after opening, so the first Down lands on GAMES without a
        // click.
        w.tvwDB->setFocus();
        QTest::keyClick(w.tvwDB, Qt::Key_Down);  // GAMES
        QCOMPARE(Module1::mSelectedNode, img.DirectorySector("$.GAMES"));
        QCOMPARE(Module1::gSelectedNode, 1);
        QCOMPARE(ListNames(w), (QStringList{"ARCADE", "ELITE"}));
        QTest::keyClick(w.tvwDB, Qt::Key_End);  // TOOLS
        QCOMPARE(Module1::mSelectedNode, img.DirectorySector("$.TOOLS"));
        // The last visible row is 3, as ARCADE's row under GAMES counts too.
        QCOMPARE(Module1::gSelectedNode, 3);
        // TOOLS has no entries, so the rows of the directory listed before it must be gone.
        QCOMPARE(ListNames(w), QStringList{});
        QTest::keyClick(w.tvwDB, Qt::Key_Home);
        QCOMPARE(Module1::mSelectedNode, 2);
        QCOMPARE(ListNames(w), (QStringList{"GAMES", "README", "TOOLS"}));
    }

    void returnOnAListRowIsItsDoubleClick() {
        const ImageBuilder img = SampleDisc(2560);
        QVERIFY(ShowDisc("ret.adl", img));
        frmMain& w = *f->window;
        w.lvwDB->setFocus();
        // Opening leaves row 0 current, so a single Down reaches README.
        QTest::keyClick(w.lvwDB, Qt::Key_Down);  // README, a file: Return does nothing more
        QTest::keyClick(w.lvwDB, Qt::Key_Return);
        QCOMPARE(Module1::mSelectedItem, 1);
        QCOMPARE(Module1::mSelectedNode, 2);
        QTest::keyClick(w.lvwDB, Qt::Key_Up);  // GAMES, a directory: Return enters it
        QTest::keyClick(w.lvwDB, Qt::Key_Return);
        QCOMPARE(Module1::mSelectedNode, img.DirectorySector("$.GAMES"));
        QCOMPARE(Module1::gSelectedNode, 1);
        QVERIFY(w.TreeRow(1)->isSelected());
        QCOMPARE(ListNames(w), (QStringList{"ARCADE", "ELITE"}));
        QTest::keyClick(w.lvwDB, Qt::Key_Enter);  // the keypad's Enter too: into ARCADE
        QCOMPARE(Module1::mSelectedNode, img.DirectorySector("$.GAMES.ARCADE"));
        // Enter worked without an arrow key before it: on entering GAMES its first row, ARCADE,
        // had become the current one.
        QCOMPARE(ListNames(w), QStringList{"ZAP"});
    }

    // Return with the focus frame moved off the highlight (Ctrl and an arrow)
    // is the double-click of the row with the frame, which it highlights.
    void returnOnTheFocusRowEntersThatRow() {
        const ImageBuilder img = SampleDisc(2560);
        QVERIFY(ShowDisc("ret.adl", img));
        frmMain& w = *f->window;
        w.lvwDB->setFocus();
        QTest::keyClick(w.lvwDB, Qt::Key_Down);  // README highlighted
        QTest::keyClick(w.lvwDB, Qt::Key_Up, Qt::ControlModifier);  // the frame on GAMES
        // Frame and highlight now differ: GAMES is current while README is still highlighted. An
        // action that went by the highlight would find a file and enter nothing.
        QCOMPARE(w.lvwDB->currentItem()->text(0), QStringLiteral("GAMES"));
        QTest::keyClick(w.lvwDB, Qt::Key_Return);
        QCOMPARE(Module1::mSelectedNode, img.DirectorySector("$.GAMES"));
        QCOMPARE(ListNames(w), (QStringList{"ARCADE", "ELITE"}));
        // And the other way: the frame on README, GAMES highlighted: nothing entered.
        QTest::keyClick(w.lvwDB, Qt::Key_Home);  // ARCADE
        QTest::keyClick(w.lvwDB, Qt::Key_Down, Qt::ControlModifier);  // the frame on ELITE, a file
        QTest::keyClick(w.lvwDB, Qt::Key_Return);
        QCOMPARE(Module1::mSelectedNode, img.DirectorySector("$.GAMES"));
        QCOMPARE(ListNames(w), (QStringList{"ARCADE", "ELITE"}));
        // The highlight moves from ARCADE to ELITE; it is not added to, so a single row stays
        // selected.
        QCOMPARE(w.lvwDB->selectedItems().size(), 1);
        QCOMPARE(w.lvwDB->selectedItems().front()->text(0), QStringLiteral("ELITE"));
    }

    void aNarrowWindowScrollsTheListSidewaysAndShowsWholeTexts() {
        const auto path = f->Temp("narrow.adl");
        testsupport::WriteImageFile(path, SampleDisc(2560).Bytes(), ImageFileKind::AdlInterleaved);
        frmMain& w = f->Make();
        // Made narrow before the disc is opened, so the columns are set for this width when the
        // rows arrive.
        w.resize(400, 600);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.OpenDisc(path));
        // The tree takes 200 and the splitter 6, which leaves 194 for the list.
        QCOMPARE(w.lvwDB->width(), 400 - 206);
        const QFontMetrics metrics(w.lvwDB->font());
        int columns = 0;
        for (int c = 0; c < 7; ++c) {
            // The heading has a font of its own, so it is measured separately from the rows.
            int widest = QFontMetrics(w.lvwDB->header()->font()).horizontalAdvance(w.lvwDB->headerItem()->text(c));
            for (int r = 0; r < w.lvwDB->topLevelItemCount(); ++r)
                widest = std::max(widest, metrics.horizontalAdvance(w.lvwDB->topLevelItem(r)->text(c)));
            // Strictly wider than the longest text, since a cell also needs some margin around it.
            QVERIFY2(w.lvwDB->columnWidth(c) > widest, qPrintable(QString::number(c)));
            columns += w.lvwDB->columnWidth(c);
        }
        QVERIFY(columns > w.lvwDB->viewport()->width());
        QScrollBar* sideways = w.lvwDB->horizontalScrollBar();
        QVERIFY(sideways->isVisible());
        sideways->setValue(sideways->maximum());
        QHeaderView* header = w.lvwDB->header();
        // Scrolled fully to the right, the last column has to lie inside the view at both edges:
        // its end here, its start in the next check.
        QVERIFY(header->sectionViewportPosition(6) + header->sectionSize(6) <= w.lvwDB->viewport()->width());
        QVERIFY(header->sectionViewportPosition(6) >= 0);
    }

    void controlCharactersShowAsVisiblePlaceholders() {
        ImageBuilder img(2560);
        // Codes below 32 are shown as the character U+2400 plus the code: 10 becomes U+240A, 1
        // becomes U+2401 and a tab, 9, becomes U+2409.
        img.AddFile("$", {.name = std::string("A\nB\x01"), .bytes = std::vector<std::uint8_t>(10, 1)});
        img.AddDirectory("$", "C\tD");
        // The file's own name holds a line feed too, because the window title has to replace it
        // just as the rows do.
        const auto path = f->Temp("x\ny.adl");
        testsupport::WriteImageFile(path, img.Bytes(), ImageFileKind::AdlInterleaved);
        frmMain& w = f->Make();
        QVERIFY(w.OpenDisc(path));
        QCOMPARE(w.windowTitle(), QString::fromUtf8("Sectrove - x\u240Ay.adl"));
        // Asks the view's delegate for the text it would paint. If the delegate were of another
        // type the result would be empty, and the comparisons below would fail without using a
        // null pointer.
        auto shown = [](QAbstractItemView* view, QTreeWidgetItem* item) {
            auto* delegate = qobject_cast<QStyledItemDelegate*>(view->itemDelegate());
            return delegate ? delegate->displayText(item->data(0, Qt::DisplayRole), QLocale()) : QString();
        };
        // The rows keep the true names for whoever reads them; they show placeholders.
        QTreeWidgetItem* file = w.lvwDB->topLevelItem(0);
        QTreeWidgetItem* dir = w.lvwDB->topLevelItem(1);
        QCOMPARE(file->text(0), QStringLiteral("A\nB\x01"));
        QCOMPARE(shown(w.lvwDB, file), QString::fromUtf8("A\u240AB\u2401"));
        QCOMPARE(shown(w.lvwDB, dir), QString::fromUtf8("C\u2409D"));
        QCOMPARE(w.TreeRow(1)->text(0), QStringLiteral("C\tD"));
        QCOMPARE(shown(w.tvwDB, w.TreeRow(1)), QString::fromUtf8("C\u2409D"));
        // Delete, code 127, has its own picture U+2421 outside the rule for low codes; the line
        // separator U+2028 has none and becomes U+FFFD.
        QCOMPARE(browser::ui::VisibleText(QStringLiteral("\x7F\r\u2028ok")), QString::fromUtf8("\u2421\u240D\uFFFDok"));
    }

    void enteringADirectoryWhoseTreeRowIsHiddenSelectsNoTreeRow() {
        const auto path = f->Temp("hidden.adl");
        ImageBuilder img = SampleDisc(2560);
        testsupport::WriteImageFile(path, img.Bytes(), ImageFileKind::AdlInterleaved);
        frmMain& w = f->Make();
        QVERIFY(w.OpenDisc(path));
        w.TreeRow(1)->setExpanded(false);  // GAMES: ARCADE's row goes away
        // The handler is called with the row number, which stands in for a click. GAMES is still
        // row 1 when folded.
        w.tvwDB_CellClick(1, 0);
        QCOMPARE(w.lvwDB->topLevelItem(0)->text(0), QStringLiteral("ARCADE"));
        // The double-click handler acts on the recorded row, so setting that row takes the place
        // of a first click.
        Module1::mSelectedItem = 0;
        w.lvwDB_DoubleClick();
        QCOMPARE(Module1::mSelectedNode, img.DirectorySector("$.GAMES.ARCADE"));
        // With ARCADE's row folded away there is no row number to record. -1 says so, and the
        // highlight must not stay behind on GAMES, which is no longer the listed directory.
        QCOMPARE(Module1::gSelectedNode, -1);
        QVERIFY(w.tvwDB->selectedItems().isEmpty());
        QCOMPARE(w.lvwDB->topLevelItem(0)->text(0), QStringLiteral("ZAP"));
    }

    void rowsActOnTheEntryTheyShowNotOnTheirTexts() {
        const ImageBuilder img = SampleDisc(2560);
        QVERIFY(ShowDisc("identity.adl", img));
        frmMain& w = *f->window;
        // Texts that name other sectors change nothing: the rows keep their entries.
        for (int i = 0; i < w.tvwDB->topLevelItem(0)->childCount(); ++i) w.tvwDB->topLevelItem(0)->child(i)->setText(1, "7");
        // The altered text says sector 7, yet the click lists GAMES at its true sector.
        w.tvwDB_CellClick(1, 0);
        QCOMPARE(Module1::mSelectedNode, img.DirectorySector("$.GAMES"));
        QTreeWidgetItem* arcade = w.lvwDB->topLevelItem(0);
        QCOMPARE(arcade->text(0), QStringLiteral("ARCADE"));
        arcade->setText(1, "WR");        // no "D" any more
        arcade->setText(3, "000002");    // another directory's sector
        Module1::mSelectedItem = 0;
        w.lvwDB_DoubleClick();
        // Going by the texts, the row would be taken for a file, or lead to the root at sector 2;
        // it still enters ARCADE.
        QCOMPARE(Module1::mSelectedNode, img.DirectorySector("$.GAMES.ARCADE"));
        QCOMPARE(w.lvwDB->topLevelItem(0)->text(0), QStringLiteral("ZAP"));
    }

    void collapsingDropsRowsAndExpandingRereadsTheDisc() {
        const auto path = f->Temp("fold.adl");
        testsupport::WriteImageFile(path, SampleDisc(2560).Bytes(), ImageFileKind::AdlInterleaved);
        frmMain& w = f->Make();
        QVERIFY(w.OpenDisc(path));
        QTreeWidgetItem* games = w.TreeRow(1);
        // Folding removes the rows below GAMES but not its own item, so the pointer can be used
        // again to unfold it.
        games->setExpanded(false);
        QCOMPARE(MainWindowFixture::TreeShape(w.tvwDB), (QStringList{"$", "  GAMES", "  TOOLS"}));
        // TreeRow and TreeRowIndex undo each other, and both count visible rows: TOOLS moves up
        // from row 3 to row 2.
        QCOMPARE(w.TreeRowIndex(w.TreeRow(2)), 2);
        QCOMPARE(w.TreeRow(2)->text(0), QStringLiteral("TOOLS"));

        // Made while GAMES is folded and without telling the window, so BOARD can appear below
        // only if unfolding reads the directory again.
        QVERIFY(Module2::NewDirectory(Module2::GetSector(2, "GAMES"), "BOARD") > 0);
        games->setExpanded(true);
        QCOMPARE(MainWindowFixture::TreeShape(w.tvwDB), (QStringList{"$", "  GAMES", "    ARCADE", "    BOARD", "  TOOLS"}));
    }

    void saveAndSaveAs() {
        frmMain& w = f->Make();
        const auto target = f->Temp("saved.adl");
        f->dialogs.saveAnswers.push_back(target);
        QCOMPARE(f->menu->Choose("DiscSaveDiscImage"), std::optional<bool>(false));
        // The dialog records the name it is offered, and an unsaved blank disc proposes its
        // default name.
        QCOMPARE(f->dialogs.proposals, std::vector<std::string>{"NewDisc.adl"});
        // The whole disc is written, 2560 * 256 = 655360 bytes.
        QCOMPARE(std::filesystem::file_size(target), std::uintmax_t(655360));
        QCOMPARE(w.windowTitle(), QStringLiteral("Sectrove - saved.adl"));

        // Save writes to the same file without asking; Save As asks again.
        Module2::NewDirectory(2, "NEW");
        // NewDirectory works on the disc data alone; the rebuild brings the tree and the title up
        // to date with it.
        w.RebuildTree();
        QCOMPARE(w.windowTitle(), QStringLiteral("Sectrove - saved.adl*"));
        f->menu->Choose("DiscSaveDiscImage");
        // Still one proposal, so the second Save opened no dialog.
        QCOMPARE(f->dialogs.proposals.size(), std::size_t(1));
        QCOMPARE(w.windowTitle(), QStringLiteral("Sectrove - saved.adl"));
        f->dialogs.saveAnswers.push_back(f->Temp("copy.adf"));
        f->menu->Choose("DiscSaveDiscImageAs");
        // Save As offers the name the disc has now, and the disc then goes on under the name
        // chosen.
        QCOMPARE(f->dialogs.proposals.back(), std::string("saved.adl"));
        QVERIFY(std::filesystem::exists(f->Temp("copy.adf")));
        QCOMPARE(w.windowTitle(), QStringLiteral("Sectrove - copy.adf"));
        QVERIFY(f->messages.shown.empty());
    }

    void newImages() {
        frmMain& w = f->Make();
        f->messages.answers = {false};
        f->menu->Choose("NewDiscImageTrackSSD320Kadf");
        // A new image counts as unsaved from the start, so each command here asks about the one
        // before it, even though nothing was edited.
        QCOMPARE(f->messages.asked.size(), std::size_t(1));
        QCOMPARE(w.windowTitle(), QStringLiteral("Sectrove - NewDisc.adf*"));
        QCOMPARE(Module2::Read24(252), 1280);
        f->menu->Choose("NewDiscImageTrackSSD160Kadf");
        QCOMPARE(f->messages.asked.size(), std::size_t(2));
        QCOMPARE(Module2::Read24(252), 640);
        // A hard-disc image lives in a file from the moment it is made, so this command needs an
        // answer from the save dialog.
        f->dialogs.saveAnswers.push_back(f->Temp("hard.dat"));
        f->menu->Choose("NewDiscImage1MBHardDisc");
        QCOMPARE(w.windowTitle(), QStringLiteral("Sectrove - hard.dat*"));
        QCOMPARE(Module2::Read24(252), 4224);
        // 4224 sectors of 256 bytes, 1081344 in all, already have their place in the file before
        // any save.
        QCOMPARE(std::filesystem::file_size(f->Temp("hard.dat")), std::uintmax_t(4224 * 256));
        QCOMPARE(MainWindowFixture::TreeShape(w.tvwDB), QStringList{"$"});
        f->menu->Choose("NewDiscImageTrackDSD640Kadl");
        QCOMPARE(f->messages.asked.size(), std::size_t(4));  // the changed hard-disc image is asked about too
        QCOMPARE(w.windowTitle(), QStringLiteral("Sectrove - NewDisc.adl*"));
    }

    void compactShowsItsStatusAndRebuilds() {
        QString during;
        // Wraps the real compaction to catch the status text while the command is still running;
        // by the time Choose returns, the text shows the free space again.
        f->services.compact = [&] {
            Module6::Compact();
            during = f->window->MsgText->text();
        };
        frmMain& w = f->Make();
        for (const char* n : {"A", "B", "C"}) Module2::NewDirectory(2, n);
        // A false result means success here. The hole left by B lies between A and C, so it cannot
        // merge with the free space after C.
        QVERIFY(!Module2::DeleteFile(2, "B", true, true));
        // Two free areas: the hole and the rest of the disc. Compaction closes the hole, which
        // leaves one.
        QCOMPARE(Module1::FreeSpaceNum, 2);
        f->menu->Choose("DiscCompactDisc");
        QCOMPARE(during, QStringLiteral("Compacting Disc"));
        QCOMPARE(Module1::FreeSpaceNum, 1);
        // The tree was not rebuilt by hand after the deletion, so the command itself must have
        // read the disc again.
        QCOMPARE(MainWindowFixture::TreeShape(w.tvwDB), (QStringList{"$", "  A", "  C"}));
        QVERIFY(w.MsgText->text().endsWith(" Bytes Used"));
        QVERIFY(w.windowTitle().endsWith('*'));
    }

    void unreadableFileKeepsTheDisc() {
        frmMain& w = f->Make();
        const auto missing = f->Temp("nothing.adl");
        // The file is never made, so opening it fails, and the blank disc has to survive the
        // attempt with its title and tree.
        QVERIFY(!w.OpenDisc(missing));
        QCOMPARE(f->messages.shown, std::vector<std::string>{"Cannot Open Disc Image : " + missing.string()});
        QCOMPARE(w.windowTitle(), QStringLiteral("Sectrove - NewDisc.adl*"));
        QCOMPARE(MainWindowFixture::TreeShape(w.tvwDB), QStringList{"$"});
    }

    void damagedImagesOpenWithBoundedRows() {
        // Every directory lists its child 47 times, ten levels down, the deepest
        // points back at the root, and one entry lies far beyond the disc.
        const auto path = f->Temp("hostile.adl");
        testsupport::WriteImageFile(path, testsupport::LoopingFanOutDisc(), ImageFileKind::AdlInterleaved);
        frmMain& w = f->Make();
        QVERIFY(w.OpenDisc(path));
        // 518 rows: the root and eleven listings of 47. Following each repeated entry would
        // multiply the rows by 47 at every level, and the loop back to the root would never end.
        QCOMPARE(w.TreeRowCount(), 1 + 47 * 11);
        QCOMPARE(w.lvwDB->topLevelItemCount(), 47);
        // The entry beyond the disc lists nothing.
        QTreeWidgetItem* far = w.TreeRow(w.TreeRowCount() - 1);
        // The sector text is decimal, so 0xFFFFF0 appears as 16777200.
        QCOMPARE(far->text(1), QString::number(0xFFFFF0));
        w.tvwDB_CellClick(w.TreeRowCount() - 1, 0);
        QCOMPARE(w.lvwDB->topLevelItemCount(), 0);
        QVERIFY(f->messages.shown.empty());
    }

    void layoutFollowsResizeAndTheSplitter() {
        frmMain& w = f->Make();
        QWidget* content = w.centralWidget();
        // Measured from the content widget, since the places of the panes count from its corner
        // and not from the frame.
        const int h = content->height();
        QCOMPARE(w.tvwDB->geometry(), QRect(0, 0, 200, h - 28));
        QCOMPARE(w.Rectangle1->geometry(), QRect(200, 0, 6, h - 28));
        QCOMPARE(w.lvwDB->geometry(), QRect(206, 0, content->width() - 206, h - 28));
        QCOMPARE(w.StatusBox->geometry(), QRect(0, h - 28, content->width(), 28));
        // The text keeps 20 free on either side of the bar, hence the width less 40.
        QCOMPARE(w.MsgText->geometry(), QRect(20, 0, content->width() - 40, 28));

        // Widened by the user: the window system's resize.
        w.windowHandle()->resize(1000, w.height());
        // The window system answers a resize later, so the new width is waited for.
        QTRY_COMPARE(w.width(), 1000);
        // Extra width goes to the list alone: it grows to 1000 - 206 = 794 and the tree keeps 200.
        QCOMPARE(w.tvwDB->width(), 200);
        QCOMPARE(w.lvwDB->width(), 1000 - 206);
        QCOMPARE(w.MsgText->width(), 960);

        // Grabbed 3 pixels in and moved 50 to the right: the split goes to 250.
        QTest::mousePress(w.Rectangle1, Qt::LeftButton, {}, QPoint(3, 10));
        QCOMPARE(Module1::gX, 3);
        QTest::mouseMove(w.Rectangle1, QPoint(53, 10));
        QTest::mouseRelease(w.Rectangle1, Qt::LeftButton, {}, QPoint(53, 10));
        // The new split is 200 + 53 - 3 = 250, and letting go of the button moves it no further.
        QCOMPARE(w.tvwDB->width(), 250);
        QCOMPARE(w.Rectangle1->x(), 250);
        QCOMPARE(w.lvwDB->x(), 256);

        // A drag to a split below 200 is ignored; exactly 200 is laid out.
        w.Rectangle1_MouseDown(3);
        // Positions count from the splitter, now at 250, so this asks for 250 - 51 = 199. Because
        // that is refused, the splitter does not move and the next drag again starts from 250,
        // reaching 250 - 50 = 200.
        w.Rectangle1_MouseDrag(3 - 51);
        QCOMPARE(w.tvwDB->width(), 250);
        w.Rectangle1_MouseDrag(3 - 50);
        QCOMPARE(w.tvwDB->width(), 200);

        // Narrower than 400 becomes 400; a resize keeps the split.
        w.resize(399, w.height());
        // The minimum holds for a resize made by the program as well as for a stored size.
        QCOMPARE(w.width(), 400);
        w.resize(700, 300);
        QCOMPARE(w.tvwDB->width(), 200);
        QCOMPARE(w.StatusBox->y(), w.centralWidget()->height() - 28);
    }

    void theStatusLineGrowsWithALargeFont() {
        const QFont saved = QApplication::font();
        QFont large = saved;
        large.setPointSize(26);
        // Set before the window is made, so that its labels are measured with the large font from
        // the beginning.
        QApplication::setFont(large);
        frmMain& w = f->Make();
        const int h = w.centralWidget()->height();
        const QRect bar = w.StatusBox->geometry();
        QVERIFY(w.MsgText->height() >= w.MsgText->sizeHint().height());
        QVERIFY(w.MsgText->width() >= w.MsgText->sizeHint().width());
        // The text's rectangle counts from the bar's corner, so the bar is moved to 0, 0 for the
        // comparison.
        QVERIFY(QRect(QPoint(0, 0), bar.size()).contains(w.MsgText->geometry()));
        // QRect::bottom is the last row inside the rectangle, one less than top plus height; the
        // checks below add 1 for that reason.
        QCOMPARE(bar.bottom(), h - 1);
        QCOMPARE(w.tvwDB->geometry().bottom() + 1, bar.top());
        QCOMPARE(w.lvwDB->geometry().bottom() + 1, bar.top());
        // The window goes first, so that it is not laid out again when the application-wide font
        // is put back.
        f->Destroy();
        QApplication::setFont(saved);
    }

    void closeWithoutChangesStoresGeometryAndOptions() {
        const auto path = f->Temp("plain.adf");
        testsupport::WriteImageFile(path, SampleDisc(1280).Bytes(), ImageFileKind::Adf);
        frmMain& w = f->Make();
        QVERIFY(w.OpenDisc(path));
        w.move(12, 34);
        // Resized by the user: the window system's resize.
        w.windowHandle()->resize(700, 500);
        QTRY_COMPARE(w.size(), QSize(700, 500));
        // Padding is on by default, so choosing the command once turns it off.
        f->menu->Choose("OptionsPadDiscImages");
        QVERIFY(w.close());
        // An opened disc without changes is closed without a question.
        QVERIFY(f->messages.asked.empty());
        QCOMPARE(f->quitCodes, std::vector<int>{0});

        f->Destroy();
        // Drops the values in memory, so that the checks below read what closing wrote to the
        // file.
        XMLPreferences::ResetAll();
        XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
        // The fallback differs from the expected value here and in the checks below, so a key that
        // was not stored fails the test.
        QCOMPARE(XMLPreferences::GetPrefInteger("MainLeft", -1), 12);
        QCOMPARE(XMLPreferences::GetPrefInteger("MainTop", -1), 34);
        QCOMPARE(XMLPreferences::GetPrefInteger("MainWidth", -1), 700);
        QCOMPARE(XMLPreferences::GetPrefInteger("MainHeight", -1), 500);
        QCOMPARE(XMLPreferences::GetPrefBoolean("PadDiscImages", true), false);
        QCOMPARE(XMLPreferences::GetPrefBoolean("ViewAsToDisc", true), false);
        QCOMPARE(XMLPreferences::GetPrefBoolean("CheckBeforeTransfer", false), true);

        // The next start restores them; the tree is back at 200 wide.
        XMLPreferences::ResetAll();
        frmMain& again = f->Make();
        QCOMPARE(again.pos(), QPoint(12, 34));
        QCOMPARE(again.size(), QSize(700, 500));
        QVERIFY(!f->menu->IsChecked("OptionsPadDiscImages"));
        // The split is not among the stored values and starts at its default each time.
        QCOMPARE(again.tvwDB->width(), 200);
    }

    void closeWithChangesAsksOnce() {
        frmMain& w = f->Make();
        // The blank disc counts as changed, so closing asks; after No there is neither a save
        // dialog nor a second question.
        f->messages.answers = {false};
        QVERIFY(w.close());
        QCOMPARE(f->messages.asked, std::vector<std::string>{"Save your changes now ?"});
        QVERIFY(f->dialogs.proposals.empty());
        QCOMPARE(f->quitCodes, std::vector<int>{0});
    }

    void closeWithChangesSavesOnYes() {
        frmMain& w = f->Make();
        Module2::NewDirectory(2, "KEEP");
        f->messages.answers = {true};
        // The disc has no file yet, so Yes leads on to the save dialog, and its answer is queued
        // here.
        f->dialogs.saveAnswers.push_back(f->Temp("kept.adl"));
        QVERIFY(w.close());
        QCOMPARE(f->messages.asked.size(), std::size_t(1));
        QCOMPARE(f->dialogs.proposals, std::vector<std::string>{"NewDisc.adl"});
        // An .adl file holds its tracks interleaved, so the bytes are first put back into sector
        // order.
        const auto saved = testsupport::FromAdlBytes(testsupport::ReadHostFile(f->Temp("kept.adl")), true);
        // The root is at sector 2 and its first entry follows 5 header bytes, at 2 * 256 + 5 =
        // 517. KEEP is the only entry.
        QCOMPARE(testsupport::ReadName(saved.data() + 2 * 256 + 5, 10), std::string("KEEP"));
    }

    void dismissingTheSaveQuestionKeepsTheWindowOpen() {
        frmMain& w = f->Make();
        w.show();
        Module2::NewDirectory(2, "KEEP");
        // An empty optional stands for a question dismissed without Yes or No.
        f->messages.answers = {std::nullopt};
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        QVERIFY(f->quitCodes.empty());
        // Dismissing must leave all as it was: the changes still marked, nothing saved and the
        // program not told to quit.
        QVERIFY(Module1::gDirty);
        QCOMPARE(w.windowTitle(), QStringLiteral("Sectrove - NewDisc.adl*"));
        QVERIFY(f->dialogs.proposals.empty());
        QVERIFY(f->messages.shown.empty());
        // Asked again at the next close; No closes without saving.
        f->messages.answers = {false};
        QVERIFY(w.close());
        QCOMPARE(f->messages.asked.size(), std::size_t(2));
        QCOMPARE(f->quitCodes, std::vector<int>{0});
    }

    void yesWithACancelledOrFailedSaveKeepsTheWindowOpen() {
        frmMain& w = f->Make();
        w.show();
        Module2::NewDirectory(2, "KEEP");
        // Yes, but with no answer queued for the save dialog, which counts as cancelling it.
        f->messages.answers = {true};
        QVERIFY(!w.close());  // the save dialog cancelled
        QCOMPARE(f->dialogs.proposals, std::vector<std::string>{"NewDisc.adl"});
        QVERIFY(w.isVisible());
        QVERIFY(Module1::gDirty);

        // The folder "missing" is never made, so the file cannot be written there.
        const auto unwritable = f->Temp("missing") / "kept.adl";
        f->messages.answers = {true};
        f->dialogs.saveAnswers.push_back(unwritable);
        QVERIFY(!w.close());  // the save fails
        QCOMPARE(f->messages.shown, std::vector<std::string>{"Cannot Save Disc Image : " + unwritable.string()});
        // One question for each attempt to close: a failed save does not ask again by itself.
        QCOMPARE(f->messages.asked.size(), std::size_t(2));
        QVERIFY(w.isVisible());
        QVERIFY(f->quitCodes.empty());
        QVERIFY(Module1::gDirty);
        QCOMPARE(w.windowTitle(), QStringLiteral("Sectrove - NewDisc.adl*"));
    }

    void aHardDiscImageThatCannotBeSavedIsReportedAndNoThenCloses() {
        frmMain& w = f->Make();
        w.show();
        // /dev/full takes the open and refuses every write.
        Module1::DiscImg->OpenFile("/dev/full", MyDiscImg::kDAT, 1, 4, 33);
        QVERIFY(Module1::DiscImg->IsOpen());
        // OpenFile works below the window, so the name that the save and its message use is set by
        // hand.
        Module1::gsFile = "/dev/full";
        Module1::DiscImg->SetData(7 * 256, 0x42);
        // One changed byte is enough to make the hard-disc image count as unsaved.
        QVERIFY(Module1::gDirty);
        f->messages.answers = {true};
        QVERIFY(!w.close());
        QCOMPARE(f->messages.shown, std::vector<std::string>{"Cannot Save Disc Image : /dev/full"});
        QVERIFY(w.isVisible());
        QVERIFY(f->quitCodes.empty());
        // Asked again at the next close: No lets the changes go.
        f->messages.answers = {false};
        QVERIFY(w.close());
        // The count of messages has not grown, so answering No made no further attempt to write.
        QCOMPARE(f->messages.shown.size(), std::size_t(1));
        QCOMPARE(f->messages.asked.size(), std::size_t(2));
        QCOMPARE(f->quitCodes, std::vector<int>{0});
    }

    void closingDuringASaveAsksToAbortIt_data() {
        QTest::addColumn<bool>("abort");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void closingDuringASaveAsksToAbortIt() {
        QFETCH(bool, abort);
        const auto path = f->Temp("hd.dat");
        testsupport::WriteImageFile(path, SampleDisc(8448).Bytes(), ImageFileKind::Dat);
        frmMain& w = f->Make();
        w.show();
        QVERIFY(w.OpenDisc(path));
        QVERIFY(Module2::NewDirectory(2, "LATE") > 0);
        const auto copy = f->Temp("copy.dat");
        f->dialogs.saveAnswers.push_back(copy);
        f->messages.answers = {abort};
        // Starts as true, so the check below also fails if the timer never fired during the save.
        bool closedDuringSave = true;
        // The close box, pressed while the save processes its events.
        QTimer::singleShot(0, &w, [&] { closedDuringSave = w.close(); });
        // Choose returns after the save has ended. The zero timer set above fires as soon as the
        // save lets events through, which puts the close in the middle of it.
        f->menu->Choose("DiscSaveDiscImageAs");
        // The close is refused for the moment whatever the answer, because the save is still on
        // the stack.
        QVERIFY(!closedDuringSave);
        QCOMPARE(f->messages.asked, std::vector<std::string>{"Abort Operation In Progress : Save Image"});
        QCOMPARE(f->messages.titles.front(), std::string());
        if (abort) {
            QCOMPARE(f->messages.shown, std::vector<std::string>{"Save Aborted : " + copy.string()});
            // An aborted save leaves no half-written copy behind.
            QVERIFY(!std::filesystem::exists(copy));
            // Once the save has unwound, the window finishes closing, asking
            // about the changed hard-disc image on the way: No leaves its file
            // as it was opened.
            QTRY_COMPARE_WITH_TIMEOUT(f->quitCodes, std::vector<int>{0}, 10000);
            QVERIFY(!w.isVisible());
            QCOMPARE(f->messages.asked, (std::vector<std::string>{"Abort Operation In Progress : Save Image",
                                                                  "Save your changes now ?"}));
            // Compared with a freshly built disc: the directory LATE never reached the file that
            // was opened.
            QVERIFY(testsupport::ReadHostFile(path) == SampleDisc(8448).Bytes());
            return;
        } else {
            // After No the save runs to its end, and the copy becomes the window's file.
            QVERIFY(f->messages.shown.empty());
            QVERIFY(std::filesystem::exists(copy));
            QCOMPARE(w.windowTitle(), QStringLiteral("Sectrove - copy.dat"));
            // Gives a close that had been put off the chance to run; the window must stay open all
            // the same.
            QCoreApplication::processEvents();
            QVERIFY(w.isVisible());
            QVERIFY(f->quitCodes.empty());
        }
        QCOMPARE(f->messages.asked.size(), std::size_t(1));
    }

    void closeWithAChangedHardDiscAsksAndYesSavesItInPlace() {
        const auto path = f->Temp("hd.dat");
        testsupport::WriteImageFile(path, SampleDisc(4224).Bytes(), ImageFileKind::Dat);
        frmMain& w = f->Make();
        QVERIFY(w.OpenDisc(path));
        QVERIFY(Module2::NewDirectory(2, "LATE") > 0);
        QVERIFY(Module1::gDirty);
        f->messages.answers = {true};
        QVERIFY(w.close());
        QCOMPARE(f->messages.asked, std::vector<std::string>{"Save your changes now ?"});
        QVERIFY2(f->dialogs.proposals.empty(), "saved where it is, no dialog");
        // The bytes of a .dat file are already in sector order, so they are read without
        // conversion.
        const auto bytes = testsupport::ReadHostFile(path);
        bool found = false;
        // The slot depends on the names around it, so all 47 are searched. Entries are 26 bytes
        // long, which puts slot 1 at 2 * 256 + 5 + 26 = 543.
        for (int slot = 0; slot < 47; ++slot)
            found |= testsupport::ReadName(bytes.data() + 2 * 256 + 5 + 26 * slot, 10) == "LATE";
        QVERIFY(found);
        // The checker returns the problems it found, so an empty result means that the saved
        // catalogue is consistent.
        QVERIFY(testsupport::CheckCatalogue(bytes).empty());
    }

    // The journey of a user who edits a hard-disc image and then decides
    // against it: a new directory and a new title, then No to the save
    // question when reopening the image or quitting (also after first
    // dismissing the question with Escape). The file is byte for byte as it
    // was opened, and the window shows it so.
    void anEditedHardDiscAnsweredNoStaysAsOpened_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("reopen, No") << "reopen";
        QTest::newRow("quit, No") << "quit";
        QTest::newRow("quit, Escape, quit, No") << "escape";
    }

    void anEditedHardDiscAnsweredNoStaysAsOpened() {
        QFETCH(QString, how);
        const auto path = f->Temp("journey.dat");
        testsupport::WriteImageFile(path, SampleDisc(4224).Bytes(), ImageFileKind::Dat);
        // Taken before the window touches the file; the later comparisons are made with these
        // bytes.
        const auto opened = testsupport::ReadHostFile(path);
        frmMain& w = f->Make();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        f->dialogs.openAnswers.push_back(path);
        f->menu->Choose("DiscOpenDiscImage");
        QCOMPARE(w.windowTitle(), QStringLiteral("Sectrove - journey.dat"));

        QVERIFY(Module2::NewDirectory(2, "MYWORK") > 0);
        Module2::SetTitle(2, "Changed");
        // The two edits change the disc data alone, so the window is brought up to date before it
        // is looked at.
        w.RebuildTree();
        QVERIFY(MainWindowFixture::TreeShape(w.tvwDB).join('|').contains("MYWORK"));
        QVERIFY(ListNames(w).contains("MYWORK"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Sectrove - journey.dat*"));
        QVERIFY2(testsupport::ReadHostFile(path) == opened, "nothing reaches the file while editing");

        if (how == "reopen") {
            f->messages.answers = {false};
            f->dialogs.openAnswers.push_back(path);
            // Forgets what was asked at the first opening, so the comparison below sees the
            // question of this one alone.
            f->messages.asked.clear();
            f->menu->Choose("DiscOpenDiscImage");
            QCOMPARE(f->messages.asked, std::vector<std::string>{"Save your changes now ?"});
            QVERIFY(f->messages.shown.empty());
            QCOMPARE(w.windowTitle(), QStringLiteral("Sectrove - journey.dat"));
            QVERIFY2(!ListNames(w).contains("MYWORK"), "the window shows the disc as opened");
            QVERIFY(!MainWindowFixture::TreeShape(w.tvwDB).join('|').contains("MYWORK"));
            QVERIFY(testsupport::ReadHostFile(path) == opened);
            // The image was read afresh and has no changes, so this close needs no answer.
            f->messages.answers = {};
            QVERIFY(w.close());
        } else {
            if (how == "escape") {
                f->messages.answers = {std::nullopt};
                QVERIFY(!w.close());
                QVERIFY(w.isVisible());
                // The edit has to live on after Escape, since the user may still choose to save
                // it.
                QVERIFY2(ListNames(w).contains("MYWORK"), "Escape discards nothing");
                QVERIFY(testsupport::ReadHostFile(path) == opened);
            }
            f->messages.answers = {false};
            QVERIFY(w.close());
            QCOMPARE(f->quitCodes, std::vector<int>{0});
        }
        QVERIFY(testsupport::ReadHostFile(path) == opened);
        // Nothing is left beside the image either.
        std::vector<std::string> hidden;
        // Looks through the image's folder for names that begin with a dot, which would be working
        // files left behind.
        for (const auto& e : std::filesystem::directory_iterator(path.parent_path()))
            if (e.path().filename().string().front() == '.') hidden.push_back(e.path().filename().string());
        QCOMPARE(hidden, std::vector<std::string>{});
    }

    void theLinkTakesTheFirstPortOnceTheWindowIsPainted() {
        // Replaces the machine's real list of ports, and is set before the window is made so that
        // start-up sees it.
        f->services.ports = [] {
            return std::vector<serial::PortInfo>{{"first", "/dev/ttyFIRST"}, {"second", "/dev/ttySECOND"}};
        };
        frmMain& w = f->Make();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The port is taken some time after the first painting, so its name is waited for.
        QTRY_COMPARE(w.Link().Port().Port(), std::string("/dev/ttyFIRST"));
        QCOMPARE(w.Link().Port().Serial1()->baudRate(), 19200);
        // Choosing a port at start-up does not open it; gSerialPort is then its place in the list,
        // counted from 0.
        QVERIFY(!w.Link().Port().IsOpen());
        QVERIFY(!Module1::gSerialPortOpen);
        QCOMPARE(Module1::gSerialPort, std::int64_t{0});
        QVERIFY(f->menu->HasHandler("SerialPortReconnect_Action"));
        QVERIFY(f->menu->HasHandler("SerialPort9600_Action"));
    }

    void closeSendsQToAnOpenLink() {
        // The far end of the link is the master side of a pseudo-terminal.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        // Both calls have to succeed before the other side of the terminal can be opened by its
        // name.
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QString slave = QString::fromLocal8Bit(::ptsname(master));
        frmMain& w = f->Make();
        QSerialPort* port = w.Link().Port().Serial1();
        port->setPortName(slave);
        QVERIFY(port->open(QIODevice::ReadWrite));
        // The test opened the port itself, so the flag that tells the program about it is set by
        // hand.
        Module1::gSerialPortOpen = true;
        // Answers the question about the unsaved blank disc, which would otherwise stand in the
        // way of the close.
        f->messages.answers = {false};
        QVERIFY(w.close());
        QVERIFY(!port->isOpen());
        QVERIFY(!Module1::gSerialPortOpen);
        // Room for more than the one byte expected, so that anything sent besides the Q would show
        // in the comparison.
        char got[8] = {};
        // The port is closed by now, but the terminal has kept the byte for the master side to
        // read.
        const ssize_t n = ::read(master, got, sizeof got);
        ::close(master);
        QCOMPARE(QByteArray(got, static_cast<int>(n)), QByteArray("Q"));
    }

    void windowPicture() {
        QVERIFY(ShowDisc("shot.adl", SampleDisc(2560)));
        frmMain& w = *f->window;
        // Renders the window with all its widgets into a picture, which at least shows that
        // painting a filled window works.
        const QPixmap picture = w.grab();
        QVERIFY(!picture.isNull());
        // The picture is written to a file only when the environment variable names one; an
        // ordinary run leaves nothing behind.
        if (const QByteArray out = qgetenv("SECTROVE_SCREENSHOT"); !out.isEmpty()) QVERIFY(picture.save(QString::fromLocal8Bit(out)));
    }
};

SECTROVE_QTEST_MAIN(FrmMainTest)
#include "frm_main_test.moc"
