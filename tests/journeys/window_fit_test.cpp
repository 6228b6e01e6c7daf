// Every window and dialog the program can open fits the screen it opens on:
// the program is put together as its main puts it together, every item of
// every menu bar is chosen (the main window's, then those of each window that
// opens), every button of each window that opens is pressed, and every
// top-level window that shows on the way (the program's own, Qt's file
// dialogs, message boxes) is caught as it shows. Each must lie inside the
// free area of the main window's screen, with every button and box reachable:
// inside the screen, or inside a scrolling area that reaches it. Run on small
// screens at large scales, and on two monitors.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "app/application.h"
#include "app/main_menu.h"
#include "app/ui/about_box.h"
#include "browser/ui/catalogue_views.h"
#include "cf/ui/frm_cf.h"
#include "catalogue/import.h"
#include "disc/cf_devices.h"
#include "disc/host_services.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "disc/ui/save_progress_window.h"
#include "prefs/xml_preferences.h"
#include "support/image_builder.h"
#include "support/ui/qtest_main.h"
#include "ui/program.h"
#include "link/ui/frm_cli.h"
#include "link/ui/frm_trace.h"
#include "viewer/ui/frm_view.h"

namespace {

bool IsWindowKind(const QWidget* w) {
    if (!w->isWindow()) return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

QString Name(const QWidget* w) {
    if (const auto* box = qobject_cast<const QMessageBox*>(w)) {
        return QStringLiteral("QMessageBox \"%1\"").arg(box->text().left(40));
    }
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
}

QString Text(const QRect& r) {
    return QStringLiteral("(%1, %2) %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Whether `control` can be seen, or brought into sight by scrolling, on
// `area`: its window's frame inside the area, and the control inside its
// window or inside the reach of a scrolling area that is itself in sight.
QString Unreachable(const QWidget* control, const QRect& area) {
    const QWidget* window = control->window();
    QRect rect(control->mapTo(window, QPoint(0, 0)), control->size());
    for (const QWidget* p = control->parentWidget(); p && p != window; p = p->parentWidget()) {
        const auto* scroll = qobject_cast<const QScrollArea*>(p);
        if (!scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(control)) continue;
        const QRect inContent(control->mapTo(scroll->widget(), QPoint(0, 0)), control->size());
        const QSize view = scroll->viewport()->size();
        const QRect reach(0, 0, scroll->horizontalScrollBar()->maximum() + view.width(),
                          scroll->verticalScrollBar()->maximum() + view.height());
        if (!reach.contains(inContent)) return QStringLiteral("beyond its scrolling area's reach");
        if (view.width() <= 0 || view.height() <= 0) return QStringLiteral("in a scrolling area with no view");
        rect = QRect(scroll->viewport()->mapTo(window, QPoint(0, 0)), QSize(1, 1));
    }
    if (!window->rect().contains(rect)) return QStringLiteral("outside its window at ") + Text(rect);
    const QRect global(window->mapToGlobal(rect.topLeft()), rect.size());
    if (!area.contains(global)) return QStringLiteral("off the screen at ") + Text(global);
    return {};
}

}  // namespace

class WindowFitTest : public QObject {
    Q_OBJECT

    QTemporaryDir mDir;
    std::unique_ptr<app::MainMenu> mMenu;
    std::unique_ptr<SectroveProgram> mProgram;
    std::unique_ptr<app::App> mCore;  // the application's menu enabling, as SectroveApplication has it
    std::filesystem::path mDisc;
    QStringList mFound;     // every kind of window seen, as "class \"title\""
    QStringList mFailures;  // what did not fit

    frmMain& Window() { return mProgram->Window(); }

    // The free area of the screen the main window is on.
    QRect Area() const {
        const QScreen* screen = mProgram->Window().screen();
        return screen ? screen->availableGeometry() : QRect();
    }

    void Check(QWidget* w) {
        if (!w || !w->isVisible()) return;
        const QString name = Name(w);
        if (!mFound.contains(name)) mFound << name;
        const QRect area = Area();
        if (w != &Window() && w->screen() != Window().screen()) {
            mFailures << name + QStringLiteral(": not on the main window's screen");
        }
        if (!area.contains(w->frameGeometry())) {
            mFailures << name + QStringLiteral(": ") + Text(w->frameGeometry()) + QStringLiteral(" not inside ") +
                             Text(area);
        }
        QList<QWidget*> controls;
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) controls << b;
        for (QComboBox* c : w->findChildren<QComboBox*>()) controls << c;
        for (QWidget* c : controls) {
            if (!c->isVisibleTo(w) || c->window() != w) continue;
            // The scroll bars' own arrows and the like are not the window's controls.
            if (c->parentWidget() && qobject_cast<QScrollBar*>(c->parentWidget())) continue;
            if (const QString why = Unreachable(c, area); !why.isEmpty()) {
                const auto* b = qobject_cast<QAbstractButton*>(c);
                const QString label = b && !b->text().isEmpty() ? b->text() : c->objectName();
                mFailures << name + QStringLiteral(": ") + QString::fromLatin1(c->metaObject()->className()) +
                                 QStringLiteral(" \"") + label + QStringLiteral("\" ") + why;
            }
        }
    }

    // Every modal window is checked as it shows, then dismissed; it may open
    // another on its way out, which is met the same way.
    class ModalWatch final : public QObject {
    public:
        explicit ModalWatch(WindowFitTest& test) : mTest(test) {
            qApp->installEventFilter(this);
            // A name edited in place (a new folder, a rename) is left as it
            // was proposed, as Escape leaves it.
            connect(&mEditors, &QTimer::timeout, this, [this] {
                for (QTreeWidget* view : {static_cast<QTreeWidget*>(mTest.Window().lvwDB), static_cast<QTreeWidget*>(mTest.Window().tvwDB)}) {
                    auto* editor = view->viewport()->findChild<QLineEdit*>();
                    if (editor && editor->isVisible()) QTest::keyClick(editor, Qt::Key_Escape);
                }
            });
            mEditors.start(5);
        }
        ~ModalWatch() override { qApp->removeEventFilter(this); }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
            auto* w = static_cast<QWidget*>(watched);
            if (!IsWindowKind(w)) return false;
            if (w->isModal()) {
                QPointer<QWidget> window(w);
                QTimer::singleShot(0, this, [this, window] { Dismiss(window); });
            }
            return false;
        }

    private:
        void Dismiss(QPointer<QWidget> window) {
            if (!window || !window->isVisible()) return;
            mTest.Check(window);
            if (auto* box = qobject_cast<QMessageBox*>(window.data())) {
                QAbstractButton* out = box->escapeButton();
                if (!out) out = box->button(QMessageBox::No);
                if (!out) out = box->button(QMessageBox::Cancel);
                if (out) {
                    out->click();
                    return;
                }
            }
            if (auto* dialog = qobject_cast<QDialog*>(window.data())) dialog->reject();
            else window->close();
        }

        WindowFitTest& mTest;
        QTimer mEditors;
    };

    // The items of a menu bar, submenus walked into.
    static QList<QAction*> Items(QMenuBar* bar) {
        QList<QAction*> items;
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            for (QAction* a : menu->actions()) {
                if (a->isSeparator()) continue;
                if (a->menu()) walk(a->menu());
                else items << a;
            }
        };
        for (QAction* a : bar->actions()) {
            if (a->menu()) walk(a->menu());
        }
        return items;
    }

    // Chooses the item as a user would: its menu opened (its update pass),
    // then the item, if enabled.
    static void Choose(QAction* a) {
        for (QObject* o : a->associatedObjects()) {
            if (auto* m = qobject_cast<QMenu*>(o)) emit m->aboutToShow();
        }
        if (a->isEnabled()) a->trigger();
    }

    static bool Quits(const QAction* a) {
        const QString text = a->text().remove(QLatin1Char('&'));
        return text == QStringLiteral("Exit") || text == QStringLiteral("Quit") || text == QStringLiteral("Close");
    }

    // The windows that are up and are not the main one.
    QList<QPointer<QWidget>> Others() {
        QList<QPointer<QWidget>> others;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w != &Window() && w->isVisible() && IsWindowKind(w)) others << w;
        }
        return others;
    }

    // A window that stays up after what opened it: checked, its menu items
    // chosen and its buttons pressed (each may open a dialog), then closed.
    void Explore(QWidget* w) {
        QPointer<QWidget> window(w);
        Check(w);
        if (auto* main = qobject_cast<QMainWindow*>(w)) {
            for (QAction* a : Items(main->menuBar())) {
                if (!window) return;
                if (!Quits(a)) Choose(a);
                QApplication::processEvents();
            }
        }
        if (!window) return;
        for (QMenuBar* bar : w->findChildren<QMenuBar*>()) {
            if (qobject_cast<QMainWindow*>(w)) break;
            for (QAction* a : Items(bar)) {
                if (!window) return;
                if (!Quits(a)) Choose(a);
                QApplication::processEvents();
            }
        }
        if (!window) return;
        QList<QPointer<QAbstractButton>> buttons;
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) buttons << b;
        for (const QPointer<QAbstractButton>& b : buttons) {
            if (!window || !b || !b->isVisibleTo(w) || !b->isEnabled()) continue;
            const QString text = b->text().remove(QLatin1Char('&'));
            if (text == QStringLiteral("Close") || text == QStringLiteral("Abort") || text == QStringLiteral("OK")) {
                continue;
            }
            b->click();
            QApplication::processEvents();
        }
        if (window) {
            Check(window);
            window->close();
            QApplication::processEvents();
        }
    }

    // A disc with files and a folder.
    void OpenDiscWithFiles() {
        testsupport::ImageBuilder img(2560);
        img.AddFile("$", {.name = "PICTURE", .load = 0x3000, .bytes = std::vector<std::uint8_t>(0x5000, 0x55)});
        img.AddFile("$", {.name = "TEXT", .load = 0x1900, .bytes = std::vector<std::uint8_t>(400, 'A')});
        img.AddFile("$", {.name = "TELE", .load = 0x7C00, .bytes = std::vector<std::uint8_t>(1000, 'T')});
        img.AddFile("$", {.name = "LETTER", .load = 0xFFFFFFFF, .exec = 0xFFFFFFFF, .bytes = {'a', 'b', 13}});
        img.AddDirectory("$", "GAMES");
        mDisc = std::filesystem::path(QFile::encodeName(mDir.path()).toStdString()) / "disc.adl";
        testsupport::WriteImageFile(mDisc, img.Bytes(), testsupport::ImageFileKind::AdlInterleaved);
        Reopen();
    }

    // The disc as it was first opened, a file that every view takes current.
    void Reopen() {
        Module1::gDirty = false;
        Window().OpenDisc(mDisc);
        SelectRow(QStringLiteral("TELE"));
    }

    void SelectRow(const QString& name) {
        QTreeWidget* list = Window().lvwDB;
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            if (list->topLevelItem(row)->text(0) != name) continue;
            list->setCurrentItem(list->topLevelItem(row));
            list->topLevelItem(row)->setSelected(true);
        }
    }

    // The program started; with two monitors, `onSecond` puts the main
    // window where it was last, on the second.
    void Start(bool onSecond = true) {
        mFound.clear();
        mFailures.clear();
        frmMain::Services services;
        services.importer = Module2::ImportFile;
        services.quit = [](int) {};
        services.ports = [] { return std::vector<serial::PortInfo>{}; };
        mProgram = std::make_unique<SectroveProgram>(*mMenu, services);
        if (onSecond && QGuiApplication::screens().size() > 1) {
            const QRect second = QGuiApplication::screens()[1]->availableGeometry();
            XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
            XMLPreferences::SetPrefInteger("MainLeft", second.left() + 40);
            XMLPreferences::SetPrefInteger("MainTop", second.top() + 30);
            XMLPreferences::SetPrefInteger("MainWidth", 700);
            XMLPreferences::SetPrefInteger("MainHeight", 500);
            XMLPreferences::WritePrefFile();
            XMLPreferences::ResetAll();
        }
        mCore = std::make_unique<app::App>(*mMenu);
        Window().Event_Open();
        mCore->SetFileList(Window().FileList());
        QVERIFY(QTest::qWaitForWindowExposed(&Window()));
        Window().activateWindow();
        if (onSecond && QGuiApplication::screens().size() > 1) {
            QCOMPARE(Window().screen(), QGuiApplication::screens()[1]);
        }
    }

private slots:
    void init() {
        QVERIFY(mDir.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(mDir.path()));
        Module1::ResetAll();
        XMLPreferences::ResetAll();
        host::Reset();
        ops::Reset();
        cf::SetDeviceLister([] { return std::vector<std::filesystem::path>{}; });
        mMenu = std::make_unique<app::MainMenu>();
        app::InstallAsHostOptions(*mMenu);
        app::ui::RegisterAboutBox(*mMenu);
    }

    void cleanup() {
        for (const QPointer<QWidget>& w : Others()) {
            if (w) w->close();
        }
        if (mProgram) Window().hide();
        Module1::gDirty = false;
        mProgram.reset();
        mCore.reset();
        mMenu->Unregister("HelpAboutSectrove_Action");
        cf::SetDeviceLister({});
        host::Reset();
        ops::Reset();
        mMenu.reset();
        XMLPreferences::ResetAll();
        Module1::ResetAll();
    }

    // Every item of every menu, each window it opens explored in turn.
    void everyWindowFitsTheScreen() {
        Start();
        ModalWatch watch(*this);
        Check(&Window());
        OpenDiscWithFiles();
        const QList<QAction*> items = Items(Window().menuBar());
        QVERIFY(items.size() > 20);
        for (QAction* a : items) {
            if (Quits(a)) continue;
            // Each item meets the disc as it was first opened, with a file chosen.
            Reopen();
            Choose(a);
            QApplication::processEvents();
            for (const QPointer<QWidget>& w : Others()) {
                if (w) Explore(w);
            }
            Module1::gDirty = false;
        }
        qInfo("windows met: %s", qPrintable(mFound.join(QStringLiteral(", "))));
        // The walk reached the kinds of window there are.
        for (const char* kind : {"QFileDialog", "QMessageBox", "frmMode", "frmView", "frmTeletext", "frmAbout"}) {
            QVERIFY2(mFound.join(QLatin1Char(' ')).contains(QLatin1String(kind)), kind);
        }
        for (const QString& failure : mFailures) qWarning("%s", qPrintable(failure));
        QVERIFY2(mFailures.isEmpty(), qPrintable(QStringLiteral("%1 windows or controls do not fit (above)").arg(mFailures.size())));
    }

    // A window that keeps its place and size is shrunk to a screen smaller
    // than its stored size, and closed: the stored size is still the one the
    // user chose, ready for a larger screen. One the user resized keeps the
    // new size.
    void aSizeFittedToTheScreenIsNotStored() {
        struct Kind {
            const char* prefix;
            std::function<QWidget*()> open;
        };
        const std::vector<Kind> kinds = {
            {"Main", [this] {
                 Start(false);
                 return static_cast<QWidget*>(&Window());
             }},
            {"View", [] { return new frmView; }},
            {"CLI", [] { return new frmCLI; }},
            {"Trace", [] { return new frmTrace; }},
        };
        for (const Kind& kind : kinds) {
            for (const bool resized : {false, true}) {
                const std::string p = kind.prefix;
                XMLPreferences::ResetAll();
                XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
                XMLPreferences::SetPrefInteger(p + "Left", 20);
                XMLPreferences::SetPrefInteger(p + "Top", 10);
                XMLPreferences::SetPrefInteger(p + "Width", 3000);
                XMLPreferences::SetPrefInteger(p + "Height", 2000);
                XMLPreferences::WritePrefFile();
                XMLPreferences::ResetAll();
                XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
                QPointer<QWidget> window = kind.open();
                if (!window->isVisible()) window->show();
                QVERIFY(QTest::qWaitForWindowExposed(window));
                const QString what = QStringLiteral("%1%2").arg(QLatin1String(kind.prefix),
                                                                resized ? QStringLiteral(" resized") : QString());
                QVERIFY2(window->width() < 3000 && window->height() < 2000, qPrintable(what));
                // Dragged by the user: the window system's resize.
                if (resized) {
                    window->windowHandle()->resize(451, 203);
                    QTRY_COMPARE(window->size(), QSize(451, 203));
                }
                Module1::gDirty = false;  // the blank disc closes without a question
                window->close();
                QCOMPARE(XMLPreferences::GetPrefInteger(p + "Width", -1), resized ? 451 : 3000);
                QCOMPARE(XMLPreferences::GetPrefInteger(p + "Height", -1), resized ? 203 : 2000);
                if (!resized) {
                    QCOMPARE(XMLPreferences::GetPrefInteger(p + "Left", -1), 20);
                    QCOMPARE(XMLPreferences::GetPrefInteger(p + "Top", -1), 10);
                }
                if (p == "Main") {
                    mProgram.reset();
                    mCore.reset();
                } else {
                    delete window.data();
                }
            }
        }
    }

    // A window the program grows after it shows (a long progress text, long
    // card names, a wider page, a layout whose text grows) is fitted again,
    // its controls within reach; a size the window system gives it (the
    // user's dragging) is left as it is.
    void aWindowGrownAfterShowingIsFittedAgain() {
        Start(false);
        const QRect area = Area();
        // A card whose name is far wider than any screen, found only once
        // the dialog shows.
        const std::filesystem::path card =
            std::filesystem::path(QFile::encodeName(mDir.path()).toStdString()) / std::string(180, 'c');
        const int fd = ::open(card.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QVERIFY(::ftruncate(fd, std::int64_t{3} << 30) == 0);
        const std::uint8_t mark[] = {'H', 0, 'u', 0, 'g', 0, 'o'};  // ADFS bytes in the low bytes of words
        QVERIFY(::pwrite(fd, mark, sizeof mark, 2 * 513) == static_cast<ssize_t>(sizeof mark));
        ::close(fd);
        std::unique_ptr<SaveProgressWindow> progress;
        struct Case {
            const char* name;
            std::function<QWidget*()> open;
            std::function<void(QWidget*)> grow;
            bool byUser = false;
        };
        const std::vector<Case> cases = {
            {"save progress",
             [&] {
                 progress = std::make_unique<SaveProgressWindow>([] { return std::int64_t{0}; });
                 progress->Show();
                 return static_cast<QWidget*>(frmSave1::Current());
             },
             [&](QWidget*) { progress->SetLabel("Saving Sectors " + std::string(150, '8')); }},
            {"card list",
             [] { return static_cast<QWidget*>(new frmCF); },
             [&](QWidget* w) {
                 cf::SetDeviceLister([card] { return std::vector<std::filesystem::path>{card}; });
                 static_cast<frmCF*>(w)->chkNonADFS->click();
             }},
            {"view page",
             [] {
                 XMLPreferences::SetPrefInteger("ViewWidth", 200);
                 XMLPreferences::SetPrefInteger("ViewHeight", 150);
                 return static_cast<QWidget*>(new frmView);
             },
             [&](QWidget* w) { static_cast<frmView*>(w)->GrowWidth(area.width() + 100); }},
            {"laid out",
             [] {
                 auto* box = new QDialog;
                 auto* layout = new QVBoxLayout(box);
                 layout->addWidget(new QLabel(QStringLiteral("Short")));
                 layout->addWidget(new QPushButton(QStringLiteral("Ok")));
                 return static_cast<QWidget*>(box);
             },
             [](QWidget* w) {
                 w->findChild<QLabel*>()->setText(QString(300, QLatin1Char('W')) + QStringLiteral("\n") +
                                                  QStringLiteral("line\n").repeated(60));
             }},
            {"dragged", [] { return static_cast<QWidget*>(new QDialog); },
             [&](QWidget* w) { w->windowHandle()->resize(area.width() + 100, 100); }, true},
        };
        for (const Case& c : cases) {
            mFailures.clear();
            cf::SetDeviceLister([] { return std::vector<std::filesystem::path>{}; });
            QPointer<QWidget> w = c.open();
            if (!w->isVisible()) w->show();
            QVERIFY2(QTest::qWaitForWindowExposed(w), c.name);
            QApplication::processEvents();
            QVERIFY2(area.contains(w->frameGeometry()),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), Text(w->frameGeometry()))));
            const QSize before = w->size();
            c.grow(w);
            QApplication::processEvents();
            if (c.byUser) {
                QCOMPARE(w->width(), area.width() + 100);
            } else {
                QVERIFY2(w->width() > before.width() || w->height() > before.height() ||
                             w->findChild<QScrollArea*>(),
                         qPrintable(QStringLiteral("%1: did not grow").arg(QLatin1String(c.name))));
                Check(w);
                for (const QString& failure : mFailures) qWarning("%s: %s", c.name, qPrintable(failure));
                QVERIFY2(mFailures.isEmpty(), c.name);
            }
            if (progress) {
                progress->Close();
                progress.reset();
            }
            if (w) {
                w->close();
                delete w.data();
            }
        }
    }

    // A WordWise preview widens its page as it opens; the width stored on
    // closing is the one the user chose, however often the preview opens.
    void aWordWisePreviewDoesNotWidenTheStoredView() {
        Start(false);
        OpenDiscWithFiles();
        const QRect area = Area();
        XMLPreferences::SetPrefInteger("ViewLeft", area.left() + 10);
        XMLPreferences::SetPrefInteger("ViewTop", area.top() + 10);
        XMLPreferences::SetPrefInteger("ViewWidth", 300);
        XMLPreferences::SetPrefInteger("ViewHeight", 200);
        for (int time = 1; time <= 4; ++time) {
            SelectRow(QStringLiteral("LETTER"));
            mMenu->Update();
            QList<QWidget*> before = QApplication::topLevelWidgets();
            mMenu->Choose("FileViewAsWordwise");
            QPointer<frmView> preview;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!before.contains(w) && qobject_cast<frmView*>(w)) preview = static_cast<frmView*>(w);
            }
            QVERIFY(preview);
            QVERIFY(QTest::qWaitForWindowExposed(preview));
            QApplication::processEvents();
            QVERIFY(area.contains(preview->frameGeometry()));
            preview->close();
            QCOMPARE(XMLPreferences::GetPrefInteger("ViewWidth", -1), 300);
            QCOMPARE(XMLPreferences::GetPrefInteger("ViewHeight", -1), 200);
            delete preview.data();
        }
    }
};

SECTROVE_QTEST_MAIN(WindowFitTest)
#include "window_fit_test.moc"
