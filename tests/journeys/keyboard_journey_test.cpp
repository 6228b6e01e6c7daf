// A user who never touches the mouse, on a small screen at a large scale
// (800 x 600 at 1.5): the program as its main puts it together, a real disc
// image opened through the file dialog, and every command of the file list
// run from the keyboard: the File menu opened with Alt+F and walked with the
// arrow keys, the contextual menu opened with the menu key or Shift+F10, the
// shortcuts, and every dialog of the program answered with Tab, Space,
// typing, Return and Escape (Qt's file dialogs are given their file through
// their own interface: what they take from a typed name depends on what their
// folder listing, filled in the background, has selected by then). Before each command the focus frame is moved off the highlighted
// row (Ctrl with an arrow), the ordinary keyboard way to part the two. After
// each, the row the command read and the row it changed are the one the user
// sees (the focus frame on it, the highlight as it was), and the disc's
// catalogue, read by the test's own reader, changed only there.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <filesystem>
#include <map>
#include <memory>

#include "app/application.h"
#include "app/main_menu.h"
#include "catalogue/import.h"
#include "commands/ui/dialogs.h"
#include "disc/cf_devices.h"
#include "disc/host_services.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/operation_gate.h"
#include "journey_fixture.h"
#include "main_window_fixture.h"
#include "prefs/xml_preferences.h"
#include "support/catalogue_checker.h"
#include "support/image_builder.h"
#include "support/ui/qtest_main.h"
#include "ui/program.h"
#include "viewer/ui/frm_view.h"

using journeys::ModalScript;

namespace {

// The catalogue as the test's reader sees it: path -> load, exec, attributes.
struct Seen {
    std::uint32_t load = 0, exec = 0;
    std::string attrs;
    bool operator==(const Seen&) const = default;
};
using Catalogue = std::map<std::string, Seen>;

Catalogue CatalogueNow() {
    Catalogue c;
    for (const auto& item : testsupport::ListTree(journeys::LiveDisc())) c[item.path] = {item.load, item.exec, item.attrs};
    return c;
}

// What differs between two catalogues, for a failure's message.
QByteArray Differences(const Catalogue& now, const Catalogue& expected) {
    QStringList lines;
    auto text = [](const Seen& s) { return QStringLiteral("%1 %2 %3").arg(s.load, 8, 16).arg(s.exec, 8, 16).arg(QString::fromStdString(s.attrs)); };
    for (const auto& [path, seen] : now)
        if (!expected.count(path) || !(expected.at(path) == seen))
            lines << QString::fromStdString(path) + QStringLiteral(": ") + text(seen) +
                         (expected.count(path) ? QStringLiteral(" expected ") + text(expected.at(path)) : QStringLiteral(" not expected"));
    for (const auto& [path, seen] : expected)
        if (!now.count(path)) lines << QString::fromStdString(path) + QStringLiteral(": missing");
    return lines.join(QStringLiteral("; ")).toLocal8Bit();
}

// Turns of the event loop, not time: a loaded machine waits as many.
template <typename Done>
bool Spin(Done done, int turns = 20000) {
    for (int i = 0; i < turns && !done(); ++i) QCoreApplication::processEvents();
    return done();
}

// Where the keys typed into a dialog go, once it is the active window (the
// offscreen screen activates it a turn of the event loop after it shows).
QWidget* KeysTo(QWidget* d) {
    Spin([d] { return QApplication::activeWindow() == d; });
    return d->focusWidget() ? d->focusWidget() : d;
}

// Answers a dialog from the keyboard: Tab to its first text box, `text`
// typed over what it holds, then Return.
std::function<void(QWidget*)> TypeAndReturn(const QString& text) {
    return [text](QWidget* d) {
        for (int i = 0; i < 8 && !qobject_cast<QLineEdit*>(KeysTo(d)); ++i) QTest::keyClick(KeysTo(d), Qt::Key_Tab);
        auto* edit = qobject_cast<QLineEdit*>(KeysTo(d));
        QVERIFY2(edit, qPrintable(ModalScript::Describe(d)));
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

// Answers a question from the keyboard: Tab to the button `text`, then Space.
std::function<void(QWidget*)> TabAndSpace(const QString& text) {
    return [text](QWidget* d) {
        for (int i = 0; i < 8; ++i) {
            auto* b = qobject_cast<QAbstractButton*>(KeysTo(d));
            if (b && b->text().remove(QLatin1Char('&')) == text) {
                QTest::keyClick(b, Qt::Key_Space);
                return;
            }
            QTest::keyClick(KeysTo(d), Qt::Key_Tab);
        }
        QFAIL(qPrintable(QStringLiteral("Tab does not reach ") + text + QStringLiteral(" in ") + ModalScript::Describe(d)));
    };
}

// Runs `act` on the in-place name editor of `view` once it opens.
void WhenEditor(QTreeWidget* view, std::function<void(QLineEdit*)> act, int tries = 20000) {
    QTimer::singleShot(0, view, [view, act, tries] {
        auto* editor = view->viewport()->findChild<QLineEdit*>();
        if (editor && editor->isVisible()) act(editor);
        else if (tries > 1) WhenEditor(view, act, tries - 1);
        else QTest::qFail("no name editor opened", __FILE__, __LINE__);
    });
}

// Presses Tab in the dialog until `target` has the focus.
bool TabTo(QWidget* dialog, QWidget* target) {
    for (int i = 0; i < 12 && KeysTo(dialog) != target; ++i) QTest::keyClick(KeysTo(dialog), Qt::Key_Tab);
    return KeysTo(dialog) == target;
}

}  // namespace

class KeyboardJourneyTest : public QObject {
    Q_OBJECT

    QTemporaryDir mDir;
    std::unique_ptr<app::MainMenu> mMenu;
    std::unique_ptr<SectroveProgram> mProgram;
    std::unique_ptr<app::App> mCore;
    std::unique_ptr<ModalScript> mModals;

    frmMain& Window() { return mProgram->Window(); }
    QTreeWidget* List() { return Window().lvwDB; }
    std::filesystem::path Temp(const std::string& name) const {
        return std::filesystem::path(QFile::encodeName(mDir.path()).toStdString()) / name;
    }

    QString Focus() { return List()->currentItem() ? List()->currentItem()->text(0) : QString(); }
    QStringList Highlighted() {
        QStringList names;
        for (int i = 0; i < List()->topLevelItemCount(); ++i)
            if (List()->topLevelItem(i)->isSelected()) names << List()->topLevelItem(i)->text(0);
        return names;
    }
    QWidget* FocusWidget() { return QApplication::focusWidget(); }

    // The main window active again, the list with the keyboard focus.
    void BackToTheList() {
        if (QWidget* modal = QApplication::activeModalWidget()) QFAIL(qPrintable(ModalScript::Describe(modal)));
        // The offscreen screen, unlike a desktop, leaves a closed menu the
        // active window: the main window is activated again, as the desktop does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Window().windowHandle()->requestActivate();
        QVERIFY(Spin([this] { return QApplication::activeWindow() == &Window(); }));
        for (int i = 0; i < 8 && FocusWidget() != List(); ++i) QTest::keyClick(FocusWidget() ? FocusWidget() : &Window(), Qt::Key_Tab);
        QVERIFY2(FocusWidget() == List(), FocusWidget() ? FocusWidget()->metaObject()->className() : "no focus widget");
    }

    // The highlight on `highlighted` alone, then the focus frame moved `away`
    // rows off it with Ctrl and an arrow: what the user sees before a command.
    void Part(const QString& highlighted, int away) {
        BackToTheList();
        if (QTest::currentTestFailed()) return;
        QTest::keyClick(List(), Qt::Key_Home);
        for (int i = 0; i < List()->topLevelItemCount() && Focus() != highlighted; ++i) QTest::keyClick(List(), Qt::Key_Down);
        QCOMPARE(Focus(), highlighted);
        for (int i = 0; i < std::abs(away); ++i) QTest::keyClick(List(), away > 0 ? Qt::Key_Down : Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(Highlighted(), QStringList{highlighted});
        QVERIFY(Focus() != highlighted);
    }

    // The command ran on the rows the user sees: the focus frame on `focus`,
    // `highlighted` highlighted, and the focus row in view.
    void Shows(const QString& focus, const QStringList& highlighted) {
        QCOMPARE(Focus(), focus);
        QCOMPARE(Highlighted(), highlighted);
        const QRect row = List()->visualItemRect(List()->currentItem());
        QVERIFY(List()->viewport()->rect().contains(row.center()));
    }

    // Alt+F, then the item `path` with the arrow keys and Return.
    void FromFileMenu(const QStringList& path) {
        BackToTheList();
        if (QTest::currentTestFailed()) return;
        bool offered = false, shown = false;
        WhenPopupMenu(path, [&shown](QMenu*) { shown = true; }, &offered);
        QTest::keyClick(FocusWidget(), Qt::Key_F, Qt::AltModifier);
        QVERIFY2(Spin([&] { return shown && !QApplication::activePopupWidget(); }), qPrintable(path.join(" > ")));
        QVERIFY2(offered, qPrintable(path.join(" > ")));
    }

    // The list's contextual menu from the keyboard, then the item `path`.
    void FromContextMenu(const QStringList& path, bool shiftF10 = false) {
        BackToTheList();
        if (QTest::currentTestFailed()) return;
        bool offered = false;
        QRect at;
        QPoint below;  // just below the row the menu acts on, which it made the focus row
        WhenPopupMenu(path, [&](QMenu* m) {
            at = m->geometry();
            const QRect row = List()->visualItemRect(List()->currentItem());
            below = List()->viewport()->mapToGlobal(QPoint(row.left() + row.height(), row.bottom() + 1));
        }, &offered);
        QTest::keyClick(List(), shiftF10 ? Qt::Key_F10 : Qt::Key_Menu, shiftF10 ? Qt::ShiftModifier : Qt::KeyboardModifiers{});
        QVERIFY2(Spin([&] { return at.isValid() && !QApplication::activePopupWidget(); }), qPrintable(path.join(" > ")));
        QVERIFY2(offered, qPrintable(path.join(" > ")));
        // It opened on the screen, at the row it acts on: below it, or where
        // there is no room below, reaching down to it.
        QVERIFY2(Window().screen()->availableGeometry().contains(at), qPrintable(path.join(" > ")));
        QCOMPARE(at.left(), below.x());
        QVERIFY2(at.top() <= below.y() && at.bottom() + 1 >= below.y(), qPrintable(path.join(" > ")));
    }

    // The one window a view opened: its title, then closed (Ctrl+W where it
    // has a Close item; the desktop's close key otherwise).
    QString CloseView() {
        QString title;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == &Window() || !w->isVisible() || !w->isWindow() || qobject_cast<QMenu*>(w)) continue;
            title = w->windowTitle();
            if (qobject_cast<frmView*>(w)) QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
            if (w->isVisible()) w->close();
        }
        return title;
    }

    void NoDialogsLeft() {
        QCOMPARE(mModals->unexpected, QStringList{});
        QCOMPARE(mModals->Pending(), 0);
    }

private slots:
    void init() {
        QVERIFY(mDir.isValid());
        mMenu = journeys::FreshStart(mDir);
        mModals = std::make_unique<ModalScript>();
    }

    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (mProgram && w != &Window() && w->isVisible()) w->close();
        Module1::gDirty = false;
        mModals.reset();
        mProgram.reset();
        mCore.reset();
        journeys::EndFreshStart(mMenu);
    }

    void everyListCommandFromTheKeyboard() {
        // The screen the journey is made on.
        const QScreen* screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->devicePixelRatio(), 1.5);
        QCOMPARE(screen->geometry().size() * 1.5, QSize(800, 600));

        testsupport::ImageBuilder img(2560);
        const struct {
            const char* name;
            std::uint32_t load;
            const char* attrs;
        } files[] = {{"!Boot", 0x1100, "LWR"}, {"ADFS_Title", 0x1200, "WR"}, {"Castle", 0x1300, "LWR"},
                     {"Chardes", 0x1400, "WR"}, {"Cloud", 0x1500, "WR"},     {"Dragon", 0x1600, "WR"},
                     {"Eagle", 0x1700, "WR"},   {"Falcon", 0x1800, "WR"},    {"Goblin", 0x1900, "WR"},
                     {"Harpy", 0x1A00, "WR"},   {"Imp", 0x1B00, "WR"},       {"Jackal", 0x1C00, "WR"},
                     {"Zebra", 0x1D00, "WR"}};
        for (const auto& f : files) {
            const std::string text = std::string(f.name) + " TEXT\r";
            img.AddFile("$", {.name = f.name, .load = f.load, .exec = f.load + 1,
                              .bytes = std::vector<std::uint8_t>(text.begin(), text.end()), .attrs = f.attrs});
        }
        img.AddDirectory("$", "GAMES");
        img.AddFile("$.GAMES", {.name = "ELITE", .load = 0x2000, .bytes = std::vector<std::uint8_t>(300, 0x41)});
        const auto disc = Temp("journey.adl");
        testsupport::WriteImageFile(disc, img.Bytes(), testsupport::ImageFileKind::AdlInterleaved);

        frmMain::Services services;
        services.importer = Module2::ImportFile;
        services.quit = [](int) {};
        services.ports = [] { return std::vector<serial::PortInfo>{}; };
        mProgram = std::make_unique<SectroveProgram>(*mMenu, services);
        mCore = std::make_unique<app::App>(*mMenu);
        Window().Event_Open();
        mCore->SetFileList(Window().FileList());
        QVERIFY(QTest::qWaitForWindowExposed(&Window()));
        Window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Window()));

        // Open Disc Image: Ctrl+O, the blank disc's question answered No, the
        // path typed into the file dialog.
        mModals->Expect(QStringLiteral("Save your changes now ?"), TabAndSpace(QStringLiteral("No")));
        mModals->Expect(QString(), ModalScript::ChooseFile(disc));
        QTest::keyClick(FocusWidget() ? FocusWidget() : &Window(), Qt::Key_O, Qt::ControlModifier);
        NoDialogsLeft();
        QCOMPARE(Window().windowTitle(), QStringLiteral("Sectrove - journey.adl"));
        QCOMPARE(List()->topLevelItemCount(), 14);
        Catalogue expected = CatalogueNow();
        QCOMPARE(expected.size(), std::size_t(15));

        // Every view of a file row from the File menu: it reads the highlighted
        // row and puts the focus frame on it.
        const QList<QStringList> fileViews = {{"View As Text"}, {"View As Basic"}, {"Disassemble File"},
                                              {"View As Hex"},  {"View As Wordwise"}, {"View As Teletext"},
                                              {"View As Mode", "Mode 0"}, {"View As Mode", "Mode 1"},
                                              {"View As Mode", "Mode 2"}, {"View As Mode", "Mode 4"},
                                              {"View As Mode", "Mode 5"}};
        for (const QStringList& view : fileViews) {
            Part(QStringLiteral("Castle"), 2);
            FromFileMenu(view);
            NoDialogsLeft();
            Shows(QStringLiteral("Castle"), {"Castle"});
            const QString title = CloseView();
            QVERIFY2(title.endsWith(QStringLiteral(" - Castle")), qPrintable(view.join(" > ") + ": " + title));
        }
        // The listings of a directory row, from the contextual menu.
        for (const char* view : {"View As *CAT", "View As *CATALL", "View As *EX", "View As *EXALL"}) {
            Part(QStringLiteral("GAMES"), -3);
            FromContextMenu({QString::fromLatin1(view)}, view[9] == 'E');
            NoDialogsLeft();
            Shows(QStringLiteral("GAMES"), {"GAMES"});
            QString shown;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* v = qobject_cast<frmView*>(w); v && v->isVisible())
                    if (auto* text = v->findChild<QPlainTextEdit*>()) shown = text->toPlainText();
            QVERIFY2(shown.contains(QStringLiteral("ELITE")), qPrintable(shown.left(200)));
            CloseView();
        }
        QVERIFY2(CatalogueNow() == expected, Differences(CatalogueNow(), expected).constData());

        // The tree's contextual menu from the menu key, below its focus row:
        // the listed directory's *CAT.
        BackToTheList();
        QTest::keyClick(List(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(FocusWidget(), static_cast<QWidget*>(Window().tvwDB));
        QRect treeMenu;
        bool offered = false;
        WhenPopupMenu({"View As *CAT"}, [&treeMenu](QMenu* m) { treeMenu = m->geometry(); }, &offered);
        QTest::keyClick(Window().tvwDB, Qt::Key_Menu);
        QVERIFY(Spin([&] { return treeMenu.isValid() && !QApplication::activePopupWidget(); }));
        QVERIFY(offered);
        const QRect treeRow = Window().tvwDB->visualItemRect(Window().tvwDB->currentItem());
        QCOMPARE(treeMenu.topLeft(), Window().tvwDB->viewport()->mapToGlobal(QPoint(treeRow.left() + treeRow.height(), treeRow.bottom() + 1)));
        QString rootListing;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<frmView*>(w); v && v->isVisible())
                if (auto* text = v->findChild<QPlainTextEdit*>()) rootListing = text->toPlainText();
        QVERIFY2(rootListing.contains(QStringLiteral("Castle")) && rootListing.contains(QStringLiteral("Zebra")),
                 qPrintable(rootListing.left(200)));
        CloseView();

        // Set File Attributes: the dialog names Castle and shows its lock;
        // Tab to Locked, Space, Return. Castle alone is unlocked.
        Part(QStringLiteral("Castle"), 2);
        mModals->Expect(QStringLiteral("Set File Attributes"), [](QWidget* d) {
            auto* a = qobject_cast<commands::ui::frmAttr*>(d);
            QVERIFY(a);
            QCOMPARE(a->lblRows->text(), QStringLiteral("Castle"));
            QVERIFY(a->chkLocked->isChecked());
            QVERIFY(TabTo(a, a->chkLocked));
            QTest::keyClick(a->chkLocked, Qt::Key_Space);
            QTest::keyClick(a->chkLocked, Qt::Key_Return);
        });
        FromFileMenu({"Set File Attributes..."});
        NoDialogsLeft();
        Shows(QStringLiteral("Castle"), {"Castle"});
        expected["$.Castle"].attrs = "WR";
        QVERIFY2(CatalogueNow() == expected, Differences(CatalogueNow(), expected).constData());

        // Set File Addresses on two rows (Shift+Down), from the contextual
        // menu: the dialog names both and shows the first one's addresses; the
        // load address typed goes to both, each keeps its own exec address.
        Part(QStringLiteral("Dragon"), -1);
        QTest::keyClick(List(), Qt::Key_Down, Qt::ControlModifier);
        QTest::keyClick(List(), Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(List(), Qt::Key_Down, Qt::ControlModifier);
        QTest::keyClick(List(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(Highlighted(), (QStringList{"Dragon", "Eagle"}));
        QCOMPARE(Focus(), QStringLiteral("GAMES"));
        mModals->Expect(QStringLiteral("Set File Addresses"), [](QWidget* d) {
            auto* a = qobject_cast<commands::ui::frmAddr*>(d);
            QVERIFY(a);
            QCOMPARE(a->lblRows->text(), QStringLiteral("2 Files : Dragon, Eagle"));
            QCOMPARE(a->txtLoad->text(), QStringLiteral("00001600"));
            QVERIFY(TabTo(a, a->txtLoad));
            TypeAndReturn(QStringLiteral("FFFF3000"))(a);
        });
        FromContextMenu({"Set File Addresses..."});
        NoDialogsLeft();
        Shows(QStringLiteral("Dragon"), {"Dragon", "Eagle"});
        expected["$.Dragon"].load = expected["$.Eagle"].load = 0xFFFF3000u;
        QVERIFY2(CatalogueNow() == expected, Differences(CatalogueNow(), expected).constData());

        // The same dialog left with Escape changes nothing.
        Part(QStringLiteral("Falcon"), 1);
        mModals->Expect(QStringLiteral("Set File Addresses"), [](QWidget* d) {
            QTest::keyClicks(KeysTo(d), QStringLiteral("0"));
            QTest::keyClick(KeysTo(d), Qt::Key_Escape);
        });
        FromFileMenu({"Set File Addresses..."});
        NoDialogsLeft();
        Shows(QStringLiteral("Falcon"), {"Falcon"});
        QVERIFY2(CatalogueNow() == expected, Differences(CatalogueNow(), expected).constData());

        // Rename File (Ctrl+R) edits the highlighted row in place.
        Part(QStringLiteral("Cloud"), -2);
        WhenEditor(List(), [](QLineEdit* editor) {
            QCOMPARE(editor->text(), QStringLiteral("Cloud"));
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, QStringLiteral("Cirrus"));
            QTest::keyClick(editor, Qt::Key_Return);
        });
        QTest::keyClick(List(), Qt::Key_R, Qt::ControlModifier);
        NoDialogsLeft();
        Shows(QStringLiteral("Cirrus"), {"Cirrus"});
        expected["$.Cirrus"] = expected["$.Cloud"];
        expected.erase("$.Cloud");
        QVERIFY2(CatalogueNow() == expected, Differences(CatalogueNow(), expected).constData());

        // Export File: the folder typed into its dialog; the highlighted row is written.
        const auto out = Temp("out");
        std::filesystem::create_directories(out);
        Part(QStringLiteral("Goblin"), 2);
        mModals->Expect(QString(), ModalScript::ChooseFile(out));
        FromFileMenu({"Export File..."});
        NoDialogsLeft();
        Shows(QStringLiteral("Goblin"), {"Goblin"});
        QVERIFY(std::filesystem::exists(out / "Goblin"));
        QVERIFY(std::filesystem::exists(out / "Goblin.INF"));
        QCOMPARE(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 2);
        QCOMPARE(testsupport::ReadHostFile(out / "Goblin"), (std::vector<std::uint8_t>{'G', 'o', 'b', 'l', 'i', 'n', ' ', 'T', 'E', 'X', 'T', '\r'}));

        // Delete File from the contextual menu: the highlighted row goes, and
        // the row that took its place is current, highlighted and in view.
        Part(QStringLiteral("Harpy"), -2);
        FromContextMenu({"Delete File"}, true);
        NoDialogsLeft();
        Shows(QStringLiteral("Imp"), {"Imp"});
        expected.erase("$.Harpy");
        QVERIFY2(CatalogueNow() == expected, Differences(CatalogueNow(), expected).constData());

        // Select All from the File menu, then Set File Attributes names every row.
        FromFileMenu({"Select All"});
        QCOMPARE(Highlighted().size(), List()->topLevelItemCount());
        mModals->Expect(QStringLiteral("Set File Attributes"), [](QWidget* d) {
            auto* a = qobject_cast<commands::ui::frmAttr*>(d);
            QVERIFY(a);
            QVERIFY2(a->lblRows->text().startsWith(QStringLiteral("13 Entries : !Boot, ADFS_Title, Castle")),
                     qPrintable(a->lblRows->text()));
            QTest::keyClick(KeysTo(d), Qt::Key_Escape);
        });
        FromFileMenu({"Set File Attributes..."});
        NoDialogsLeft();
        QVERIFY2(CatalogueNow() == expected, Differences(CatalogueNow(), expected).constData());

        // New Directory (Ctrl+N): its name typed into the tree's editor.
        WhenEditor(Window().tvwDB, [](QLineEdit* editor) {
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, QStringLiteral("WORK"));
            QTest::keyClick(editor, Qt::Key_Return);
        });
        BackToTheList();
        QTest::keyClick(List(), Qt::Key_N, Qt::ControlModifier);
        NoDialogsLeft();
        QVERIFY(CatalogueNow().count("$.WORK"));
        expected["$.WORK"] = CatalogueNow()["$.WORK"];
        QVERIFY2(CatalogueNow() == expected, Differences(CatalogueNow(), expected).constData());

        // Set Title (Ctrl+T) of the listed directory: typed, Return.
        mModals->Expect(QStringLiteral("Set Directory Title"), TypeAndReturn(QStringLiteral("Work Disc")));
        BackToTheList();
        QTest::keyClick(List(), Qt::Key_T, Qt::ControlModifier);
        NoDialogsLeft();
        QVERIFY2(CatalogueNow() == expected, Differences(CatalogueNow(), expected).constData());

        // Saved (Ctrl+S) and read back from the file by the test's reader.
        BackToTheList();
        QTest::keyClick(List(), Qt::Key_S, Qt::ControlModifier);
        NoDialogsLeft();
        const auto saved = journeys::DiscInFile(disc);
        QCOMPARE(journeys::CatalogueProblems(saved), QStringList{});
        Catalogue inFile;
        std::uint32_t work = 0;
        for (const auto& item : testsupport::ListTree(saved)) {
            inFile[item.path] = {item.load, item.exec, item.attrs};
            if (item.path == "$.WORK") work = item.start;
        }
        QVERIFY2(inFile == expected, Differences(inFile, expected).constData());
        // The new directory's title, at its place in the directory's last sector.
        const std::size_t title = std::size_t(work) * 256 + 0x4D9;
        QVERIFY(saved.size() > title + 9);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(saved.data() + title), 9), QByteArray("Work Disc"));
    }
};

int RunKeyboardJourney(int argc, char** argv) {
    // The small screen at the large scale, whatever the test was started with.
    const QByteArray source = qgetenv("SECTROVE_SOURCE_DIR");
    if (source.isEmpty()) {
        std::fprintf(stderr, "SECTROVE_SOURCE_DIR must name the source tree (for its 800 x 600 screen)\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + source + "/tests/journeys/screen_800x600.json");
    qputenv("QT_SCALE_FACTOR", "1.5");
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    QApplication app(argc, argv);
    KeyboardJourneyTest test;
    return QTest::qExec(&test, argc, argv);
}
SECTROVE_QTEST_RUN(KeyboardJourneyTest, RunKeyboardJourney)
#include "keyboard_journey_test.moc"
