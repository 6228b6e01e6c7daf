// The Qt menu bar built from the model: texts, shortcuts, check marks, enabled
// states and dispatch, driven through the real widgets offscreen.
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QSet>
#include <QTest>
#include <QTreeView>
#include <memory>

#include "app/application.h"
#include "app/main_menu.h"
#include "app/options.h"
#include "app/ui/menu_bar_view.h"
#include "disc/host_services.h"
#include "disc/module1.h"
#include "support/ui/qtest_main.h"

// Each case works on a fresh model and a fresh window whose bar init has built from it. The cases
// change one side, through a widget or through the model, and check that the other side follows.
// Actions and menus are looked up by object name, which is the name of the model item.
class MenuBarViewTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<app::MainMenu> menu;
    std::unique_ptr<QMainWindow> window;

    // Looks in the case's own window unless another is passed. A missing action gives a warning
    // with its name before null is returned, so the log shows which lookup failed when a caller
    // goes on to use the result.
    QAction* Action(const char* name, QMainWindow* w = nullptr) {
        QAction* a = (w ? w : window.get())->menuBar()->findChild<QAction*>(QString::fromLatin1(name));
        if (!a) qWarning("no action %s", name);
        return a;
    }
    QMenu* Menu(const char* name) { return window->menuBar()->findChild<QMenu*>(QString::fromLatin1(name)); }

    // Compares one QMenu's actions with the model item's children, recursively.
    void CompareMenu(QMenu* qmenu, const app::MenuItem& item) {
        const QList<QAction*> actions = qmenu->actions();
        // QCOMPARE needs the same type on both sides, hence the cast. A mismatch returns from
        // here, before the loop could index past the shorter list.
        QCOMPARE(actions.size(), qsizetype(item.Children().size()));
        for (qsizetype i = 0; i < actions.size(); ++i) {
            const app::MenuItem& child = *item.Children()[size_t(i)];
            QAction* a = actions[i];
            QCOMPARE(a->objectName(), QString::fromStdString(child.Name()));
            QCOMPARE(a->isSeparator(), child.IsSeparator());
            if (!child.IsSeparator()) QCOMPARE(a->text(), QString::fromStdString(child.Text()));
            QCOMPARE(a->isCheckable(), child.IsCheckItem());
            QCOMPARE(a->menu() != nullptr, child.HasChildren());
            // A failed comparison leaves only the call it happens in, so the levels above carry on
            // with their remaining items; the case still counts as failed.
            if (a->menu()) CompareMenu(a->menu(), child);
        }
    }

private slots:
    // Qt Test runs this before each case. The disc and host state are reset before the model is
    // built, so nothing an earlier case selected or installed carries over.
    void init() {
        Module1::ResetAll();
        host::Reset();
        menu = std::make_unique<app::MainMenu>();
        window = std::make_unique<QMainWindow>();
        app::ui::InstallMenuBar(window.get(), *menu);
    }

    // The window goes before the model its bar mirrors. The quit action is held outside both, and
    // a case may have set one that refers to its own local variables, so it is cleared here.
    void cleanup() {
        window.reset();
        menu.reset();
        app::ui::SetQuitAction({});
        host::Reset();
    }

    void sevenMenusInOrderEachWithItsOwnAccessKey() {
        QStringList titles;
        QSet<int> keys;
        for (QAction* a : window->menuBar()->actions()) {
            titles << a->text();
            const QKeySequence key = QKeySequence::mnemonic(a->text());
            QVERIFY2(!key.isEmpty(), qPrintable(a->text()));
            keys.insert(key[0].toCombined());
        }
        QCOMPARE(titles, (QStringList{"&Disc", "&CF Card", "D&irectory", "&File", "&Options", "&ZARA Dovo", "&Help"}));
        QCOMPARE(keys.size(), 7);
        QCOMPARE(QKeySequence::mnemonic(titles[3]), QKeySequence(Qt::ALT | Qt::Key_F));
    }

    void altAndTheAccessKeyOpensTheMenu() {
        window->show();
        window->activateWindow();
        // Shortcuts are matched only in the active window, so the key must wait until activation
        // has gone through.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QMenu* directory = window->menuBar()->findChild<QMenu*>(QStringLiteral("DirectoryMenu"));
        QVERIFY(directory);
        QTest::keyClick(window.get(), Qt::Key_I, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(directory->isVisible(), 5000);
        directory->close();
    }

    void everyActionMirrorsItsItem() {
        const QList<QAction*> titles = window->menuBar()->actions();
        QCOMPARE(titles.size(), qsizetype(menu->Bar().Menus().size()));
        for (qsizetype i = 0; i < titles.size(); ++i) {
            const app::MenuItem& title = *menu->Bar().Menus()[size_t(i)];
            QCOMPARE(titles[i]->objectName(), QString::fromStdString(title.Name()));
            QVERIFY(titles[i]->menu());
            // CompareMenu descends from here, so submenus are checked at whatever depth the model
            // has them.
            CompareMenu(titles[i]->menu(), title);
        }
    }

    // These fourteen rows are matched by the count in noOtherActionHasAShortcut. A shortcut added
    // to the model needs a row here and a higher count there.
    void shortcuts_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("keys");
        QTest::newRow("open") << "DiscOpenDiscImage" << "Ctrl+O";
        QTest::newRow("new 640K") << "NewDiscImageTrackDSD640Kadl" << "Ctrl+D";
        QTest::newRow("new 320K") << "NewDiscImageTrackSSD320Kadf" << "Ctrl+Shift+D";
        QTest::newRow("new 160K") << "NewDiscImageTrackSSD160Kadf" << "Ctrl+Alt+D";
        QTest::newRow("save") << "DiscSaveDiscImage" << "Ctrl+S";
        QTest::newRow("save as") << "DiscSaveDiscImageAs" << "Ctrl+Shift+S";
        QTest::newRow("boot") << "DiscSetBootOptions" << "Ctrl+B";
        QTest::newRow("map") << "DiscViewFreeSpaceMap" << "Ctrl+M";
        QTest::newRow("compact") << "DiscCompactDisc" << "Ctrl+C";
        QTest::newRow("new dir") << "DirectoryNewDirectory" << "Ctrl+N";
        QTest::newRow("export dir") << "DirectoryExportDirectory" << "Ctrl+E";
        QTest::newRow("title") << "DirectorySetTitle" << "Ctrl+T";
        QTest::newRow("rename") << "FileRenameFile" << "Ctrl+R";
        QTest::newRow("quit") << "FileQuit" << "Ctrl+Q";
    }

    void shortcuts() {
        QFETCH(QString, item);
        QFETCH(QString, keys);
        QAction* a = Action(item.toLatin1().constData());
        QVERIFY(a);
        QCOMPARE(a->shortcut(), QKeySequence(keys));
    }

    void noOtherActionHasAShortcut() {
        int withShortcut = 0;
        // findChildren searches recursively, so actions inside submenus are counted as well.
        for (QAction* a : window->menuBar()->findChildren<QAction*>())
            if (!a->shortcut().isEmpty()) ++withShortcut;
        QCOMPARE(withShortcut, 14);
    }

    void quitItemHasTheQuitRole() {
        QCOMPARE(Action("FileQuit")->menuRole(), QAction::QuitRole);
        // Qt's default role guesses from an action's text and may move the action into the
        // application menu on macOS. NoRole keeps ordinary items where the model puts them.
        QCOMPARE(Action("FileViewAsText")->menuRole(), QAction::NoRole);
    }

    void anOptionFlipsOncePerChoice() {
        QAction* a = Action("OptionsPadDiscImages");
        QVERIFY(a->isCheckable());
        QVERIFY(!a->isChecked());
        // trigger() flips a checkable action's own mark before the triggered signal goes out. If
        // the view flipped once more in response, the two would cancel out, so model and action
        // are both checked after each choice.
        a->trigger();
        QVERIFY(menu->IsChecked("OptionsPadDiscImages"));
        QVERIFY(a->isChecked());
        a->trigger();
        QVERIFY(!menu->IsChecked("OptionsPadDiscImages"));
        QVERIFY(!a->isChecked());
    }

    void qtNeverKeepsAMarkTheModelDidNotSet() {
        // A handler that leaves the mark alone: the action must show the model.
        menu->Register("OptionsPlayWave_Action", [] { return false; });
        QAction* a = Action("OptionsPlayWave");
        // Qt has checked the action by the time the handler runs. The model stays unchecked, so
        // the view has to take Qt's mark back.
        a->trigger();
        QVERIFY(!menu->IsChecked("OptionsPlayWave"));
        QVERIFY(!a->isChecked());
    }

    void speedsAreExclusive() {
        app::RegisterSpeedHandlers(*menu, {});
        // The reader returns the default it is handed, as if no setting had been stored, which
        // leaves 19200 as the checked speed.
        app::RestoreOptions(*menu, [](const std::string&, bool def) { return def; });
        QVERIFY(Action("SerialPort19200")->isChecked());
        Action("SerialPort4800")->trigger();
        Action("SerialPort4800")->trigger();  // the checked one again stays checked
        for (const char* name : {"SerialPort19200", "SerialPort9600", "SerialPort2400", "SerialPort1200"})
            QVERIFY2(!Action(name)->isChecked(), name);
        QVERIFY(Action("SerialPort4800")->isChecked());
        QVERIFY(menu->IsChecked("SerialPort4800"));
    }

    void aCommandOfAnAbsentSubsystemIsDisabledUntilRegisteredInEveryBar() {
        QMainWindow second;
        // The second bar is built before the handler is registered, so the change has to reach a
        // bar that already exists.
        app::ui::InstallMenuBar(&second, *menu);
        QVERIFY(!Action("CFCardFormatCFCard")->isEnabled());
        QVERIFY(!Action("CFCardFormatCFCard", &second)->isEnabled());
        int calls = 0;
        menu->Register("CFCardFormatCFCard_Action", [&] {
            ++calls;
            return false;
        });
        QVERIFY(Action("CFCardFormatCFCard")->isEnabled());
        QVERIFY(Action("CFCardFormatCFCard", &second)->isEnabled());
        Action("CFCardFormatCFCard", &second)->trigger();
        // Two bars mirror the same item, yet one choice runs the handler once.
        QCOMPARE(calls, 1);
    }

    void checkMarksSetByTheCoreShowInEveryBar() {
        QMainWindow second;
        app::ui::InstallMenuBar(&second, *menu);
        app::InstallAsHostOptions(*menu);
        // The mark is set through the host's options, as the core would do it, and not through the
        // menu object. The trigger below goes the other way: from the second bar into the model,
        // the host's view of it and the first bar.
        host::Current().options->SetChecked("OptionsViewAsToDisc", true);
        QVERIFY(Action("OptionsViewAsToDisc")->isChecked());
        QVERIFY(Action("OptionsViewAsToDisc", &second)->isChecked());
        Action("OptionsViewAsToDisc", &second)->trigger();
        QVERIFY(!host::OptionChecked("OptionsViewAsToDisc"));
        QVERIFY(!Action("OptionsViewAsToDisc")->isChecked());
    }

    void openingAMenuRunsMenuEnabling() {
        app::App application(*menu);
        QStandardItemModel rows(2, 7);
        // Only column 1 gets items. The callback below dereferences the item it finds, and an
        // unset cell has none, so the enabling code may ask for no other column.
        rows.setItem(0, 1, new QStandardItem(QStringLiteral("DLR")));
        rows.setItem(1, 1, new QStandardItem(QStringLiteral("LWR")));
        application.SetFileList({[&] { return std::int64_t(rows.rowCount()); },
                                 [&](std::int64_t r, int c) { return rows.item(int(r), c)->text().toStdString(); }});
        // A command without a handler is disabled anyway. Registering these first means that a
        // disabled action below is the work of the enabling code.
        for (const char* n : {"FileViewAsText", "FileViewAsCAT", "ViewAsModeMode0", "TraceWindow"})
            menu->Register(app::HandlerName(n), [] { return false; });

        // Row 1 is LWR, so the text view is enabled and the catalogue view is not. Row 0, the DLR
        // entry selected further down, turns both around, and the mode submenu follows the text
        // view.
        Module1::mSelectedItem = 1;
        emit Menu("FileMenu")->aboutToShow();
        QVERIFY(Action("FileViewAsText")->isEnabled());
        QVERIFY(!Action("FileViewAsCAT")->isEnabled());
        QVERIFY(Action("FileViewAsMode")->isEnabled());

        Module1::mSelectedItem = 0;
        Module1::gTraceWindow = true;
        // A different menu is opened this time, yet the File menu's items change too: opening one
        // menu refreshes more than its own entries.
        emit Menu("ZARADovoMenu")->aboutToShow();
        QVERIFY(!Action("FileViewAsText")->isEnabled());
        QVERIFY(Action("FileViewAsCAT")->isEnabled());
        QVERIFY(!Action("FileViewAsMode")->isEnabled());
        QVERIFY(!Action("TraceWindow")->isEnabled());
    }

    void teletextGetsItsIndex() {
        // Starting at -1 tells a handler that was not called from one that received index 0.
        int received = -1;
        menu->RegisterIndexed("FileViewAsTeletext_Action", [&](int index) {
            received = index;
            return false;
        });
        // trigger() does nothing on a disabled action, so the item is enabled directly, without a
        // file list or a selection.
        menu->Bar().SetEnabled(*menu->Bar().FindByName("FileViewAsTeletext"), true);
        Action("FileViewAsTeletext")->trigger();
        QCOMPARE(received, 0);
    }

    void shortcutsReachTheirCommandsWithTheListFocused() {
        // Ctrl+C compacts even while an item view, which knows a copy key of its
        // own, has the focus.
        auto* tree = new QTreeView(window.get());
        // The model belongs to the tree and the tree to the window, so resetting the window in
        // cleanup frees both.
        auto* model = new QStandardItemModel(3, 2, tree);
        tree->setModel(model);
        window->setCentralWidget(tree);
        QStringList ran;
        for (const char* n : {"DiscCompactDisc", "NewDiscImageTrackSSD160Kadf", "DiscSaveDiscImageAs"})
            menu->Register(app::HandlerName(n), [&ran, n] {
                ran << n;
                return false;
            });
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        tree->setFocus();
        tree->setCurrentIndex(model->index(0, 0));
        // The keys go to the tree and not to the window, so the view has its chance to take Ctrl+C
        // as copy before the menu command is reached.
        QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(tree, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
        QTest::keyClick(tree, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(ran, (QStringList{"DiscCompactDisc", "NewDiscImageTrackSSD160Kadf", "DiscSaveDiscImageAs"}));
    }

    void quitRunsItsHandlerThenQuits() {
        int quits = 0;
        bool handlerRan = false;
        app::ui::SetQuitAction([&] { ++quits; });
        // No handler is registered yet, and the quit action still runs. Later the handler returns
        // false and quitting follows all the same.
        Action("FileQuit")->trigger();
        QCOMPARE(quits, 1);
        menu->Register("FileQuit_Action", [&] {
            handlerRan = true;
            return false;
        });
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(handlerRan);
        QCOMPARE(quits, 2);
    }

    void aHandlerMayCloseTheWindowThatChoseIt() {
        // The handler destroys the window, and with it the action whose trigger is still running.
        // The view must therefore touch neither the action nor the bar once the handler has
        // returned.
        menu->Register("DiscCompactDisc_Action", [this] {
            window.reset();
            return false;
        });
        QPointer<QAction> a = Action("DiscCompactDisc");
        a->trigger();
        QVERIFY(!a);
        QVERIFY(!window);
    }

    void aBarMayOutliveItsModel() {
        // This is the reverse of the order in cleanup: the model goes while the bar still shows
        // its items, so the view must notice that the model is gone.
        menu.reset();
        QPointer<QAction> a = Action("OptionsPadDiscImages");
        QVERIFY(a);
        a->trigger();  // reaches no model
        QCOMPARE(window->menuBar()->actions().size(), 7);
        window.reset();
        QVERIFY2(!a, "the actions go with their bar");
    }
};

SECTROVE_QTEST_MAIN(MenuBarViewTest)
#include "menu_bar_view_test.moc"
