// The view window's menu bar, and the main menu's view items opening windows.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QtTest>
#include <map>

#include "app/main_menu.h"
#include "commands/view_commands.h"
#include "disc/catalogue_readers.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "support/image_builder.h"
#include "support/ui/qtest_main.h"
#include "view_fixture.h"
#include "viewer/builtin_views.h"
#include "commands/ui/view_wiring.h"

namespace {
// Collects the view windows now on screen. The visibility test matters because a closed window
// stays in Qt's top-level list until its posted deletion runs.
std::vector<frmView*> ViewWindows() {
    std::vector<frmView*> v;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<frmView*>(w); view && view->isVisible()) v.push_back(view);
    return v;
}
}  // namespace

class ViewMenusTest : public QObject {
    Q_OBJECT
private slots:
    // The main menu and the window openers outlive a single test, so both are reset before each
    // one to drop handlers left by an earlier install.
    void init() {
        f = std::make_unique<ViewFixture>();
        app::ResetMainMenu();
        commands::ResetWindowOpeners();
    }
    // Windows go first and the fixture last, because closing a view writes to the preferences that
    // the fixture redirects.
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        ViewFixture::DeleteClosed();
        app::ResetMainMenu();
        f.reset();
    }

    void viewWindowMenuBar() {
        // This one can live on the stack because it is never closed; a view that closes also
        // deletes itself.
        frmView w;
        QMenuBar* bar = w.menuBar();
        const QList<QAction*> menus = bar->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->text(), QString("&File"));
        QCOMPARE(menus[1]->text(), QString("&Edit"));
        const struct {
            const char* name;
            const char* text;
            const char* shortcut;
        } items[] = {
            {"FileSaveFile", "Save File...", "Ctrl+Shift+S"}, {"FilePageSetup", "Page Setup...", "Ctrl+Shift+P"},
            {"FilePrint", "Print", "Ctrl+P"},                 {"FileClose", "Close", "Ctrl+W"},
            {"EditFind", "Find...", "Ctrl+F"},                {"EditFindNext", "Find Next", "Ctrl+G"},
            {"EditCut", "Cu&t", "Ctrl+X"},                    {"EditCopy", "&Copy", "Ctrl+C"},
            {"EditPaste", "&Paste", "Ctrl+V"},                {"EditClear", "Clear", ""},
            {"EditSelectAll", "Select &All", "Ctrl+A"},
        };
        for (const auto& i : items) {
            // Looks the action up by object name through all menus under the bar, so the table
            // does not fix which menu holds an item. A missing one fails with its name.
            auto* a = bar->findChild<QAction*>(i.name);
            QVERIFY2(a, i.name);
            QCOMPARE(a->text(), QString(i.text));
            // For EditClear the empty string gives an empty key sequence, which checks that it has
            // no shortcut.
            QCOMPARE(a->shortcut(), QKeySequence(QString(i.shortcut)));
        }
        QVERIFY(!bar->findChild<QAction*>("EditPaste")->isEnabled());  // read-only text
    }

    void closeItemClosesTheWindow() {
        // On the heap, as the close posts a deletion; the QPointer turning null shows that the
        // menu item led to it.
        QPointer<frmView> w = new frmView;
        w->show();
        w->menuBar()->findChild<QAction*>("FileClose")->trigger();
        ViewFixture::DeleteClosed();
        QVERIFY(!w);
    }

    void mainMenuItemsOpenViewsOfTheSelection() {
        // A disc with one text file, listed in a list of one row.
        testsupport::ImageBuilder img(640);
        img.AddFile("$", {.name = "README", .bytes = {'H', 'E', 'L', 'L', 'O', '\r'}});
        const auto path = f->dir / "disc.adf";
        testsupport::WriteImageFile(path, img.Bytes(), testsupport::ImageFileKind::Adf);
        // 40 times 1 times 16 equals the 640 the image was built with. Loading comes before
        // GetSector below, which looks README up in the loaded disc.
        Module2::LoadDisc_ADF(path, 40, 1, 16);
        // Room for six hex digits and the terminating zero, with one to spare; snprintf would cut
        // off anything longer.
        char sector[8];
        std::snprintf(sector, sizeof sector, "%06llX", static_cast<unsigned long long>(Module2::GetSector(2, "README")));
        const std::string sectorCell = sector;
        app::FileListAccess list;
        list.rowCount = [] { return std::int64_t(1); };
        // Only column 6 holds a looked-up value, the sector as six hex digits. The other cells are
        // fixed, and 00000006 agrees with the six bytes of README.
        list.cellText = [sectorCell](std::int64_t, int column) -> std::string {
            const char* cells[] = {"README", "WR", "(00)", "00000000", "00000000", "00000006", ""};
            return column == 6 ? sectorCell : cells[column];
        };

        // Comes before the install, since a view command without a producer gets no handler, as
        // the Wordwise check shows.
        viewer::RegisterBuiltInProducers();
        app::MainMenu& menu = app::frmMainMenu();
        // Compares addresses: the install returns the same object that the accessor hands out
        // afterwards.
        QVERIFY(&commands::ui::InstallViewCommands(menu, list) == commands::ui::InstalledViewCommands());
        QVERIFY(!menu.HasHandler("FileViewAsWordwise_Action"));  // its producer is not registered here
        // Rows count from 0, so this selects the list's only row.
        Module1::mSelectedItem = 0;
        for (const char* item : {"FileViewAsText", "FileViewAsHex"})
            menu.Bar().SetEnabled(*menu.Bar().FindByName(item), true);

        menu.Choose("FileViewAsText");
        menu.Choose("FileViewAsHex");
        menu.Choose("DiscViewFreeSpaceMap");
        // A multimap because the text and hex views of README share one title; a plain map would
        // keep only one of them.
        std::multimap<QString, QString> shown;  // title -> text
        for (frmView* w : ViewWindows()) shown.emplace(w->windowTitle(), w->rtbView->toPlainText());
        QCOMPARE(shown.size(), std::size_t(3));
        QCOMPARE(shown.count("View File - README"), std::size_t(2));
        QStringList texts;
        for (auto [it, end] = shown.equal_range("View File - README"); it != end; ++it) texts << it->second;
        // The order of top-level windows is not fixed, so the texts are sorted: the dump starts
        // with the digit 0, which comes before the H of HELLO.
        texts.sort();
        QVERIFY(texts[0].startsWith("000000 : 48 45 4C 4C 4F 0D "));
        // The file's closing CR shows as one line break.
        QCOMPARE(texts[1], QString("HELLO\n"));
        QVERIFY(shown.find("Free Disc Space Map")->second.startsWith("Address : Length\n"));
    }

private:
    std::unique_ptr<ViewFixture> f;
};

SECTROVE_QTEST_MAIN(ViewMenusTest)
#include "view_menus_test.moc"
