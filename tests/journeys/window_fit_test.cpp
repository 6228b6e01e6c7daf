// Every window and dialog the program can open fits the screen it opens on:
// the program is put together as its main puts it together, with a BBC that
// answers at the far end of a pseudo-terminal as its serial port and a card
// among its card devices. Every item of every menu bar is chosen (the main
// window's, then those of each window that opens), once with every dialog
// cancelled and, where a file dialog came, again with it answered, so what
// follows the choice of a file shows too (a save's progress, a transfer's, a
// listing's); the buttons inside each dialog and each window are pressed,
// and every top-level window that shows on the way (the program's own, Qt's
// file dialogs, message boxes) is caught as it shows and as it goes. Each
// must lie inside the free area of the main window's screen, with every
// button and box reachable: inside the screen, or inside a scrolling area
// that reaches it. Every widget class the program's source declares, and
// every Qt dialog it makes, must have been met, so a window the walk cannot
// reach is named. Run on small screens at large scales, and on two monitors.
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
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <cxxabi.h>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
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
#include "journey_fixture.h"
#include "prefs/xml_preferences.h"
#include "support/image_builder.h"
#include "support/ui/qtest_main.h"
#include "ui/program.h"
#include "link/bbc_peer.h"
#include "link/link_rig.h"
#include "link/pty_peer.h"
#include "link/ui/frm_cli.h"
#include "link/ui/link_host.h"
#include "link/ui/pty_pump.h"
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

// A card for the card scan: a sparse file with an ADFS partition 0 (its
// disc bytes are the low bytes of words; the scan looks for "Hugo" at disc
// byte 513).
bool MakeCard(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const std::uint8_t mark[] = {'H', 0, 'u', 0, 'g', 0, 'o'};
    const bool made = ::ftruncate(fd, std::int64_t{3} << 30) == 0 &&
                      ::pwrite(fd, mark, sizeof mark, 2 * 513) == static_cast<ssize_t>(sizeof mark);
    ::close(fd);
    return made;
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
    // The BBC at the far end of the program's serial port, on driven time.
    std::unique_ptr<peer::BbcPeer> mBbc;
    std::unique_ptr<PtyPeer> mPty;
    VirtualClock mClock;
    std::unique_ptr<PtyPump> mPump;
    std::string mPort;
    QStringList mFailures;  // what did not fit

    frmMain& Window() { return mProgram->Window(); }

    // The free area of the screen the main window is on.
    QRect Area() const {
        const QScreen* screen = mProgram->Window().screen();
        return screen ? screen->availableGeometry() : QRect();
    }

    // The widget classes met on the way: every window's own and those of
    // everything in it, by their C++ names and their Qt class names.
    std::set<std::string> mMet;
    std::set<std::string> mMetWindows;

    static std::string Unqualified(std::string name) {
        if (const auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
        return name;
    }
    static std::string Demangled(const char* mangled) {
        int status = 0;
        char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        std::string name = status == 0 && plain ? plain : mangled;
        std::free(plain);
        return Unqualified(name);
    }
    void Meet(QWidget* w) {
        QList<QWidget*> all = w->findChildren<QWidget*>();
        all.prepend(w);
        for (QWidget* each : all) {
            mMet.insert(Demangled(typeid(*each).name()));
            for (const QMetaObject* m = each->metaObject(); m; m = m->superClass()) {
                mMet.insert(Unqualified(m->className()));
            }
        }
        mMetWindows.insert(Demangled(typeid(*w).name()));
        for (const QMetaObject* m = w->metaObject(); m; m = m->superClass()) mMetWindows.insert(Unqualified(m->className()));
    }

    // `hiding`: checked as it goes, where it stood.
    void Check(QWidget* w, bool hiding = false) {
        if (!w || (!hiding && !w->isVisible())) return;
        Meet(w);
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
            if ((event->type() != QEvent::Show && event->type() != QEvent::Hide) || !watched->isWidgetType()) {
                return false;
            }
            auto* w = static_cast<QWidget*>(watched);
            if (!IsWindowKind(w)) return false;
            QPointer<QWidget> window(w);
            if (event->type() == QEvent::Hide) {
                // A window that goes by itself (a progress window at the end
                // of its work) is checked where it stood.
                if (mShowing.remove(w)) mTest.Check(w, true);
            } else if (w->isModal()) {
                mShowing.insert(w);
                QTimer::singleShot(0, this, [this, window] { Dismiss(window); });
            } else {
                mShowing.insert(w);
                QTimer::singleShot(0, this, [this, window] {
                    if (!window || !window->isVisible()) return;
                    mTest.Check(window);
                    // The progress of a long operation, seen, is closed,
                    // which stops the operation.
                    if (ops::Busy()) window->close();
                });
            }
            return false;
        }

    private:
        // What a user answers in a file dialog: an image to open, a new
        // file to save, a folder holding an image.
        void Answer(QFileDialog* dialog) {
            const QString folder = mTest.mDir.filePath(QStringLiteral("answers"));
            QDir().mkpath(folder);
            const QString image = QDir(folder).filePath(QFileInfo(QFile::decodeName(mTest.mDisc.c_str())).fileName());
            if (!QFileInfo::exists(image)) QFile::copy(QFile::decodeName(mTest.mDisc.c_str()), image);
            if (dialog->fileMode() == QFileDialog::Directory) {
                dialog->setDirectory(folder);
            } else if (dialog->acceptMode() == QFileDialog::AcceptSave) {
                // The name the dialog proposes, in a folder of its own.
                QString proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
                if (proposed.isEmpty()) proposed = QStringLiteral("saved");
                dialog->setDirectory(folder);
                dialog->selectFile(QDir(folder).filePath(QStringLiteral("%1-%2").arg(++mSaved).arg(proposed)));
            } else {
                dialog->setDirectory(folder);
                dialog->selectFile(image);
            }
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }

        // The buttons of a dialog that do not close it, pressed in turn
        // (each may open a dialog of its own, met the same way).
        static void PressInside(QDialog* dialog) {
            // Qt's own dialogs are Qt's to test.
            if (QLatin1String(dialog->metaObject()->className()).startsWith(QLatin1Char('Q'))) return;
            QList<QPointer<QAbstractButton>> buttons;
            for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) buttons << b;
            for (const QPointer<QAbstractButton>& b : buttons) {
                if (!b || !dialog->isVisible() || !b->isVisibleTo(dialog) || !b->isEnabled()) continue;
                if (b->parentWidget() && qobject_cast<QScrollBar*>(b->parentWidget())) continue;
                const QString text = b->text().remove(QLatin1Char('&')).trimmed();
                // Those that end the dialog or start its work.
                static const QStringList closing = {QStringLiteral("OK"),    QStringLiteral("Ok"),
                                                    QStringLiteral("Cancel"), QStringLiteral("Close"),
                                                    QStringLiteral("Abort"), QStringLiteral("Format"),
                                                    QStringLiteral("Go")};
                if (closing.contains(text, Qt::CaseInsensitive)) continue;
                b->click();
                QApplication::processEvents();
            }
        }

        void Dismiss(QPointer<QWidget> window) {
            if (!window || !window->isVisible()) return;
            mTest.Check(window);
            if (auto* dialog = qobject_cast<QFileDialog*>(window.data())) {
                mTest.mMetFileDialog = true;
                if (mTest.mAnswering) {
                    Answer(dialog);
                    return;
                }
            } else if (auto* dialog = qobject_cast<QDialog*>(window.data()); dialog && !qobject_cast<QMessageBox*>(dialog)) {
                PressInside(dialog);
                if (!window || !window->isVisible()) return;
                mTest.Check(window);
            }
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
        QSet<QWidget*> mShowing;  // shown and not yet checked as they hid
        int mSaved = 0;
    };
    bool mAnswering = false;      // file dialogs are answered, other dialogs' buttons pressed
    bool mMetFileDialog = false;  // the item just chosen showed a file dialog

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
        // A hard-disc image: its copies go through the save's progress window.
        testsupport::ImageBuilder img(5120);
        img.AddFile("$", {.name = "PICTURE", .load = 0x3000, .bytes = std::vector<std::uint8_t>(0x5000, 0x55)});
        img.AddFile("$", {.name = "TEXT", .load = 0x1900, .bytes = std::vector<std::uint8_t>(400, 'A')});
        img.AddFile("$", {.name = "TELE", .load = 0x7C00, .bytes = std::vector<std::uint8_t>(1000, 'T')});
        img.AddFile("$", {.name = "LETTER", .load = 0xFFFFFFFF, .exec = 0xFFFFFFFF, .bytes = {'a', 'b', 13}});
        img.AddDirectory("$", "GAMES");
        mDisc = std::filesystem::path(QFile::encodeName(mDir.path()).toStdString()) / "disc.dat";
        testsupport::WriteImageFile(mDisc, img.Bytes(), testsupport::ImageFileKind::Dat);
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

    // A BBC that answers, just started, with a formatted disc in its drive,
    // at the far end of a pseudo-terminal.
    void NewBbc() {
        mPump.reset();
        mPty.reset();
        mBbc = std::make_unique<peer::BbcPeer>();
        testsupport::ImageBuilder disc(2560);
        disc.AddFile("$", {.name = "REMOTE", .load = 0x1900, .bytes = std::vector<std::uint8_t>(700, 'R')});
        mBbc->disc = disc.Bytes();
        mPty = std::make_unique<PtyPeer>(*mBbc);
        mPort = mPty->SlavePath();
    }
    // The program's port put on it, the link's waits on driven time.
    void ConnectBbc() {
        Window().Link().Port().Close();
        Module1::gSerialPortOpen = false;
        Window().Link().Commands().SetUpSerialPort();
        // What the port wrote to BBCs before this one never comes to it.
        mPty->received = Window().Link().Port().BytesWritten();
        mPump = std::make_unique<PtyPump>(mClock, *mPty, Window().Link().Port());
        Window().Link().Link().SetTiming(mClock, *mPump);
    }

    // The program started; with two monitors, `onSecond` puts the main
    // window where it was last, on the second.
    void Start(bool onSecond = true) {
        mFound.clear();
        mFailures.clear();
        frmMain::Services services;
        services.importer = Module2::ImportFile;
        services.quit = [](int) {};
        services.ports = [this] { return std::vector<serial::PortInfo>{{mPort, mPort}}; };
        NewBbc();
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
        ConnectBbc();
        QVERIFY(QTest::qWaitForWindowExposed(&Window()));
        Window().activateWindow();
        if (onSecond && QGuiApplication::screens().size() > 1) {
            QCOMPARE(Window().screen(), QGuiApplication::screens()[1]);
        }
    }

    // The widget classes the program's source declares (deriving from a Qt
    // widget, directly or through one of its own) that the walk never met,
    // itself or through a class of its own deriving from it; and the Qt
    // dialogs the source makes that never showed. A window added to the
    // program that the walk cannot reach is named here.
    QStringList Unmet() const {
        QStringList unmet;
        const QByteArray root = qgetenv("SECTROVE_SOURCE_DIR");
        if (root.isEmpty()) return {QStringLiteral("(SECTROVE_SOURCE_DIR is not set: the program's source is needed)")};
        // Qt classes some of the program's classes derive from that are not widgets.
        static const std::set<std::string> notWidgets = {
            "QObject", "QApplication", "QGuiApplication", "QCoreApplication", "QRunnable", "QThread",
            "QAbstractItemDelegate", "QStyledItemDelegate", "QItemDelegate", "QSyntaxHighlighter", "QValidator"};
        static const QRegularExpression declaration(
            QStringLiteral(R"(\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*([^{;]+)\{)"));
        static const QRegularExpression qtDialog(QStringLiteral(
            R"(\b(QFileDialog|QMessageBox|QPrintDialog|QPageSetupDialog|QInputDialog|QProgressDialog|QColorDialog|QFontDialog|QErrorMessage|QWizard)\b)"));
        std::map<std::string, std::vector<std::string>> bases;  // class -> its bases
        std::set<std::string> qtDialogs;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(root.constData()) / "src")) {
            const auto ext = entry.path().extension();
            if (ext != ".h" && ext != ".cpp") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const QString source = QString::fromStdString(text.str());
            for (auto m = declaration.globalMatch(source); m.hasNext();) {
                const auto match = m.next();
                auto& list = bases[match.captured(1).toStdString()];
                for (QString base : match.captured(2).split(QLatin1Char(','))) {
                    base.remove(QRegularExpression(QStringLiteral(R"(\b(public|protected|private|virtual)\b|<.*)")));
                    list.push_back(Unqualified(base.trimmed().toStdString()));
                }
            }
            for (auto m = qtDialog.globalMatch(source); m.hasNext();) qtDialogs.insert(m.next().captured(1).toStdString());
        }
        std::function<bool(const std::string&, int)> isWidget = [&](const std::string& name, int depth) {
            const auto found = bases.find(name);
            if (found == bases.end()) return name.size() > 1 && name[0] == 'Q' && !notWidgets.count(name);
            if (depth > 20) return false;
            for (const std::string& base : found->second) {
                if (isWidget(base, depth + 1)) return true;
            }
            return false;
        };
        std::function<bool(const std::string&, int)> derives = [&](const std::string& name, int depth) -> bool {
            if (mMet.count(name)) return true;
            if (depth > 20) return false;
            for (const auto& [derived, list] : bases) {
                if (std::find(list.begin(), list.end(), name) != list.end() && derives(derived, depth + 1)) return true;
            }
            return false;
        };
        for (const auto& [name, list] : bases) {
            if (isWidget(name, 0) && !derives(name, 0)) unmet << QString::fromStdString(name);
        }
        for (const std::string& dialog : qtDialogs) {
            if (!mMetWindows.count(dialog)) unmet << QString::fromStdString(dialog);
        }
        return unmet;
    }

private slots:
    void init() {
        QVERIFY(mDir.isValid());
        // A card whose long name widens the card dialogs past a small screen.
        const std::filesystem::path card =
            std::filesystem::path(QFile::encodeName(mDir.path()).toStdString()) / ("card-" + std::string(90, 'n'));
        QVERIFY(MakeCard(card));
        mMenu = journeys::FreshStart(mDir, [card] { return std::vector<std::filesystem::path>{card}; });
        app::ui::RegisterAboutBox(*mMenu);
    }

    void cleanup() {
        for (const QPointer<QWidget>& w : Others()) {
            if (w) w->close();
        }
        if (mProgram) {
            Window().hide();
            Window().Link().Port().Close();
        }
        Module1::gDirty = false;
        mProgram.reset();
        mPump.reset();
        mPty.reset();
        mBbc.reset();
        mCore.reset();
        mMenu->Unregister("HelpAboutSectrove_Action");
        journeys::EndFreshStart(mMenu);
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
            // Each item meets the disc as it was first opened, with a file
            // chosen: first every dialog is cancelled, then, where a file
            // dialog came, it is answered, so what follows the choice of a
            // file (a save's progress, a transfer's, a listing's) shows too.
            for (const bool answering : {false, true}) {
                if (answering && !mMetFileDialog) break;
                mAnswering = answering;
                mMetFileDialog = false;
                Reopen();
                NewBbc();
                ConnectBbc();
                // Changes left unsaved, whose question a command may ask
                // (answered No, so the command goes on).
                if (!answering) Module1::gDirty = true;
                Choose(a);
                QApplication::processEvents();
                for (const QPointer<QWidget>& w : Others()) {
                    if (w) Explore(w);
                }
                Module1::gDirty = false;
            }
            mAnswering = false;
        }
        qInfo("windows met: %s", qPrintable(mFound.join(QStringLiteral(", "))));
        // The walk met every window the program can make.
        const QStringList unmet = Unmet();
        QVERIFY2(unmet.isEmpty(), qPrintable(QStringLiteral("never met: ") + unmet.join(QStringLiteral(", "))));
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
        QVERIFY(MakeCard(card));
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
