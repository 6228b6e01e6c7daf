// The teletext view window and the view commands of the main menu, driven
// offscreen: opening, the flash timer, a missing font closing only the view,
// saving Page_0.png (read back by an independent decoder), and the openers.
#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include "app/main_menu.h"
#include "commands/view_commands.h"
#include "disc/module1.h"
#include "screens/ui/frm_mode.h"
#include "screens/ui/frm_teletext.h"
#include "screens/ui/picture_canvas.h"
#include "screens/ui/view_openers.h"
#include "screens_fixture.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"
#include "support/ui/qtest_main.h"
#include "ui_fixture.h"

using namespace screenstest;
using screensuitest::FakePictureDialogs;

// Qt Test runs init() before each slot and cleanup() after it, even when a check fails. The
// windows are given pointers into the list and dialogs members, so they must be gone before this
// object is.
class TeletextWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeHost> host;
    FakeList list;
    FakePictureDialogs dialogs;

    std::filesystem::path ShippedResources() const { return screensuitest::SourceDir() / "resources"; }

    // The window has no parent, so cleanup() deletes it unless it has already deleted itself after
    // a refused Event_Open(). An empty optional means that no resource folder is known at all.
    frmTeletext* Make(std::optional<std::filesystem::path> folder) {
        frmTeletext::Services services;
        services.dialogs = &dialogs;
        services.resourceFolder = folder;
        return new frmTeletext(screens::SelectedRowOf(list.Access()), services);
    }
    void SelectPage(const std::vector<std::uint8_t>& page, const std::string& name = "PAGE") {
        list.SelectOnly(name, 40, page, 1024);
    }

private slots:
    void init() {
        host = std::make_unique<FakeHost>();
        MakeBlankDisc();
        dialogs = FakePictureDialogs();
    }
    void cleanup() {
        // Deleting one window may take another in the list with it. Its QPointer then turns null,
        // and deleting null does nothing. Windows with a parent are left to that parent, and the
        // host goes last so that it still exists while the destructors run.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget()) windows << w;
        for (const QPointer<QWidget>& w : windows) delete w.data();
        host.reset();
    }

    void opensWithThePageAndFlashes() {
        std::vector<std::uint8_t> page(1024, ' ');
        page[0] = 0x88;
        page[1] = 0x7F;  // a flashing solid block: hidden at first
        SelectPage(page);
        frmTeletext* w = Make(ShippedResources());
        QVERIFY(w->Event_Open());
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QString("View Teletext File - PAGE"));
        QCOMPARE(w->centralWidget()->size(), QSize(504, 524));
        QCOMPARE(w->Picture1->geometry(), QRect(10, 10, 484, 504));
        QVERIFY(w->Timer1->isActive());
        QCOMPARE(w->Timer1->interval(), 500);
        // Cells are 12 by 20 pixels and the control code fills column 0, so the block spans x 12
        // to 23, and (17, 10) lies inside it.
        QCOMPARE(w->View().srcPic.ColourAt(12 + 5, 10), kBlack);
        // Calling the slot directly avoids waiting 500 ms. No event loop runs between these lines,
        // so the real timer cannot slip in an extra flip.
        w->Timer1_Action();
        QCOMPARE(w->View().srcPic.ColourAt(12 + 5, 10), kWhite);
        w->Timer1_Action();
        QCOMPARE(w->View().srcPic.ColourAt(12 + 5, 10), kBlack);
        QStringList items;
        for (QAction* a : w->menuBar()->findChildren<QAction*>())
            if (a->objectName().startsWith("mnuFile")) items << a->text();
        QCOMPARE(items, (QStringList{"Save File...", "Print File", "Close"}));
        QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
    }

    void aMissingFontClosesOnlyTheView() {
        SelectPage(std::vector<std::uint8_t>(1024, 'A'));
        TempDir empty;
        // Held by QPointer because a window that refuses to open schedules its own deletion.
        QPointer<frmTeletext> noFolder = Make(std::nullopt);
        QVERIFY(!noFolder->Event_Open());
        QPointer<frmTeletext> noFile = Make(empty.path());
        QVERIFY(!noFile->Event_Open());
        // Deferred deletions normally wait for an event loop, which is not running here, so they
        // are delivered by hand. The null receiver means those of all objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(noFolder.isNull());
        QVERIFY(noFile.isNull());
        const std::string path = (empty.path() / "Teletext.fnt").string();
        // The second message ends with the full path, joined on without a separator.
        QCOMPARE(host->messages, (std::vector<std::string>{"Cannot find Teletext font file teletext.fnt",
                                                           "Cannot open Teletext font file teletext.fnt" + path}));
        // A short font is refused the same way.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite("\xFF\xFF", 1, 2, f);
        std::fclose(f);
        // This window is still awaiting its deferred deletion when the test ends, and cleanup()
        // removes it.
        QPointer<frmTeletext> shortFont = Make(empty.path());
        QVERIFY(!shortFont->Event_Open());
        QCOMPARE(host->messages.back(), "Cannot open Teletext font file teletext.fnt" + path);
    }

    void saveWritesPage0AsPng() {
        TempDir dir;
        std::vector<std::uint8_t> page(1024, ' ');
        page[0] = 0x91;  // red graphics
        page[1] = 0x7F;  // solid block: cell (0, 1) all red
        // Rows are 40 bytes long, so offset 40 is row 1, column 0. 0x84 selects blue, and 0x9D
        // then takes that colour as the background.
        page[40] = 0x84;
        page[41] = 0x9D;  // blue background from cell (1, 1)
        SelectPage(page, "ANY");
        frmTeletext* w = Make(ShippedResources());
        QVERIFY(w->Event_Open());
        w->resize(900, 900);  // the window's size does not change the picture
        const QString file = QString::fromStdString((dir.path() / "page.png").string());
        dialogs.saveAnswers.push_back(file);
        QCOMPARE(w->mnuFileSave_Action(), false);
        QCOMPARE(dialogs.suggestions.back(), QString("Page_0.png"));
        const auto png = screensuitest::DecodePng(dir.path() / "page.png");
        QVERIFY(png);
        QCOMPARE(png->width, 484);
        QCOMPARE(png->height, 504);
        // These points sit on cell edges, to catch a shift of one pixel. x 12 and 23 bound column
        // 1, y 19 ends row 0, and 479 is the last pixel of column 39 (40 * 12 - 1).
        QCOMPARE(png->At(12, 0), kRed);
        QCOMPARE(png->At(23, 19), kRed);
        QCOMPARE(png->At(11, 0), kBlack);
        QCOMPARE(png->At(12, 20), kBlue);
        QCOMPARE(png->At(479, 39), kBlue);
        QCOMPARE(png->At(481, 10), kWhite);   // the border no render draws
        QCOMPARE(png->At(10, 502), kWhite);
        // Ties the whole file to the picture in memory, border included.
        for (int y = 0; y < 504; ++y)
            for (int x = 0; x < 484; ++x)
                if (png->At(x, y) != w->View().srcPic.ColourAt(x, y)) QFAIL(qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
        // The folder "none" was never created, so this save has to fail. A count of one also shows
        // that the earlier, successful save reported nothing.
        dialogs.saveAnswers.push_back(QString::fromStdString((dir.path() / "none" / "page.png").string()));
        w->mnuFileSave_Action();
        QCOMPARE(host->messages.size(), std::size_t{1});
    }

    void theCommandsOpenViewsOnlyForASelectedRow() {
        app::MainMenu menu;
        commands::ResetWindowOpeners();
        screens::ui::RegisterScreenViewers(list.Access());
        commands::ViewCommands views(list.Access(), [](int) {});
        views.Register(menu);
        for (const char* item : {"ViewAsModeMode0", "ViewAsModeMode1", "ViewAsModeMode2", "ViewAsModeMode4",
                                 "ViewAsModeMode5", "FileViewAsTeletext"})
            QVERIFY2(menu.HasHandler(std::string(item) + "_Action"), item);
        menu.Update();
        QVERIFY(menu.IsActive(*menu.Bar().FindByName("ViewAsModeMode4")));
        // With no row selected the command still runs but must open nothing. The count of zero
        // relies on cleanup() having removed the windows of earlier tests.
        Module1::mSelectedItem = -1;
        menu.Choose("ViewAsModeMode2");
        QCOMPARE(QApplication::topLevelWidgets().size(), 0);
        QVERIFY(!screens::ui::OpenTeletextView(list.Access()));

        SelectPage(std::vector<std::uint8_t>(1024, 0));
        menu.Choose("ViewAsModeMode2");
        QList<frmMode*> screensOpen;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<frmMode*>(w)) screensOpen << m;
        QCOMPARE(screensOpen.size(), 1);
        // The mode number travels from the menu item to the window, which keeps it as its Tag.
        QCOMPARE(screensOpen[0]->Tag(), 2);
        QVERIFY(screensOpen[0]->Timer1->isActive());
        QCOMPARE(screensOpen[0]->windowTitle(), QString("View Mode 2 File - PAGE"));

        // The list refilled with fewer rows: the index names no row.
        Module1::mSelectedItem = 3;
        QVERIFY(!screens::ui::OpenScreenView(0, list.Access()));
        // A window that is already open must survive a timer tick while the selection is invalid,
        // and keep its title.
        screensOpen[0]->Timer1_Action();
        QCOMPARE(screensOpen[0]->windowTitle(), QString("View Mode 2 File - PAGE"));
    }
};

SECTROVE_QTEST_MAIN(TeletextWindowTest)
#include "teletext_window_test.moc"
