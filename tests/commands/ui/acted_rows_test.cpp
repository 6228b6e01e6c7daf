// Every command of the file list, after every way a user moves about the list,
// acts on the rows the user sees: the highlighted rows, or with none
// highlighted the row with the focus frame. The commands are taken from the
// File menu's model and from the list's contextual menu, so a command added to
// either is in the table too and fails it until the table knows how to check it.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <set>

#include "app/application.h"
#include "app/main_menu.h"
#include "app/menu_model.h"
#include "commands/catalogue_commands.h"
#include "commands/ui/dialogs.h"
#include "commands/ui/main_window_commands.h"
#include "commands/ui/view_wiring.h"
#include "commands/view_commands.h"
#include "commands_ui_support.h"
#include "disc/directory.h"
#include "disc/operation_gate.h"
#include "listings/producers.h"
#include "screens/ui/view_openers.h"
#include "support/ui/qtest_main.h"
#include "disasm/disassembler.h"
#include "viewer/builtin_views.h"
#include "viewer/wordwise_preview.h"

using namespace commandstest;
using testsupport::ImageBuilder;

namespace {

// The disc's root as the list shows it, in order: names, load addresses and locks.
struct RootRow {
    const char* name;
    std::uint32_t load;
    bool locked;
};
const RootRow kRoot[] = {{"!Boot", 0x1100, true},   {"ADFS_Title", 0x1200, false}, {"Castle", 0x1300, true},
                       {"Chardes", 0x1400, false}, {"Cloud", 0x1500, false},      {"GAMES", 0, false},
                       {"Zebra", 0x1700, false}};

std::vector<std::uint8_t> ActedBytes(const std::string& s) { return {s.begin(), s.end()}; }

std::optional<adfs::Entry> RootEntryNamed(const std::string& name) {
    for (const adfs::Entry& e : adfs::ReadDirectory(2).entries)
        if (e.name == name) return e;
    return std::nullopt;
}

QStringList RootListNames() {
    QStringList names;
    for (const adfs::Entry& e : adfs::ReadDirectory(2).entries) names << QString::fromStdString(e.name);
    names.sort(Qt::CaseInsensitive);
    return names;
}

// One way of moving about the list, from the freshly opened disc (the first row
// current and highlighted, the list with the keyboard focus), and the rows the
// user then sees highlighted (in list order) and the one a single-row command
// takes: the focus row when highlighted, else the first highlighted.
struct ListMove {
    const char* name;
    std::function<void(QTreeWidget*)> act;
    QStringList seen;
    QString single;
};

void RowClick(QTreeWidget* list, int row, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->visualItemRect(list->topLevelItem(row)).center());
}
void RowKeys(QTreeWidget* list, std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys) {
    for (const auto& [key, mods] : keys) QTest::keyClick(list, key, mods);
}
constexpr Qt::KeyboardModifiers kNoMods{};

std::vector<ListMove> ListMoves() {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    return {
        {"mouse click", [](QTreeWidget* l) { RowClick(l, 3); }, {"Chardes"}, "Chardes"},
        {"arrows", [](QTreeWidget* l) { RowKeys(l, {{Qt::Key_Down, kNoMods}, {Qt::Key_Down, kNoMods}}); }, {"Castle"}, "Castle"},
        {"ctrl arrows leave the highlight",
         [ctrl](QTreeWidget* l) {
             QTest::keyClicks(l, "cas");
             RowKeys(l, {{Qt::Key_Down, ctrl}, {Qt::Key_Down, ctrl}});
         },
         {"Castle"}, "Castle"},
        {"ctrl arrows with nothing highlighted",
         [ctrl](QTreeWidget* l) {
             QTest::keyClicks(l, "cas");
             RowKeys(l, {{Qt::Key_Space, ctrl}, {Qt::Key_Down, ctrl}});
         },
         {"Chardes"}, "Chardes"},
        {"ctrl arrows away from a directory",
         [ctrl](QTreeWidget* l) {
             QTest::keyClicks(l, "ga");
             RowKeys(l, {{Qt::Key_Up, ctrl}});
         },
         {"GAMES"}, "GAMES"},
        {"ctrl arrow onto the first row", [ctrl](QTreeWidget* l) { RowKeys(l, {{Qt::Key_Down, kNoMods}, {Qt::Key_Up, ctrl}}); },
         {"ADFS_Title"}, "ADFS_Title"},
        {"end", [](QTreeWidget* l) { RowKeys(l, {{Qt::Key_End, kNoMods}}); }, {"Zebra"}, "Zebra"},
        {"end then home", [](QTreeWidget* l) { RowKeys(l, {{Qt::Key_End, kNoMods}, {Qt::Key_Home, kNoMods}}); }, {"!Boot"}, "!Boot"},
        {"page down then up arrow",
         [](QTreeWidget* l) { RowKeys(l, {{Qt::Key_PageDown, kNoMods}, {Qt::Key_Up, kNoMods}}); }, {"GAMES"}, "GAMES"},
        {"page down, page up, down",
         [](QTreeWidget* l) { RowKeys(l, {{Qt::Key_PageDown, kNoMods}, {Qt::Key_PageUp, kNoMods}, {Qt::Key_Down, kNoMods}}); },
         {"ADFS_Title"}, "ADFS_Title"},
        {"type to find", [](QTreeWidget* l) { QTest::keyClicks(l, "ch"); }, {"Chardes"}, "Chardes"},
        {"shift selection",
         [shift](QTreeWidget* l) {
             QTest::keyClicks(l, "cas");
             RowKeys(l, {{Qt::Key_Down, shift}, {Qt::Key_Down, shift}});
         },
         {"Castle", "Chardes", "Cloud"}, "Cloud"},
        {"shift selection, then ctrl arrow off it",
         [shift, ctrl](QTreeWidget* l) {
             QTest::keyClicks(l, "cas");
             RowKeys(l, {{Qt::Key_Down, shift}, {Qt::Key_Down, ctrl}});
         },
         {"Castle", "Chardes"}, "Castle"},
        {"ctrl click",
         [ctrl](QTreeWidget* l) {
             RowClick(l, 1);
             RowClick(l, 4, ctrl);
         },
         {"ADFS_Title", "Cloud"}, "Cloud"},
    };
}

// The commands: the File menu's items that lead to a command, and the items of
// the list's contextual menu for a file row and for a directory row.
struct ListCommand {
    QString text;
    std::string item;  // the File menu item, or empty for a contextual menu's own item
    QStringList path;  // the contextual menu's items leading to it
};

void FileMenuLeaves(const app::MenuItem& item, std::vector<ListCommand>& out) {
    for (const auto& child : item.Children()) {
        if (child->HasChildren()) FileMenuLeaves(*child, out);
        else if (child->Routes()) out.push_back({QString::fromStdString(child->Text()), child->Name(), {}});
    }
}
void ContextMenuLeaves(const std::vector<commands::MenuEntry>& entries, std::vector<ListCommand>& out,
                       const QStringList& above = {}) {
    for (const commands::MenuEntry& e : entries) {
        const QStringList path = above + QStringList{QString::fromStdString(e.text)};
        if (!e.children.empty()) ContextMenuLeaves(e.children, out, path);
        else out.push_back({QString::fromStdString(e.text), {}, path});
    }
}

// Whether the menu (or a submenu of it) offers the item.
bool Offers(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text && a->isVisible() && a->isEnabled()) return true;
        if (a->menu() && Offers(a->menu(), text)) return true;
    }
    return false;
}

QStringList Highlighted(const QTreeWidget* list) {
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected()) names << list->topLevelItem(i)->text(0);
    return names;
}

// Once the list's cell editor shows: keeps the name it offers, types RENAMED
// and presses Return.
void RenameInEditor(QTreeWidget* list, QString* offered) {
    QTimer::singleShot(0, [list, offered] {
        auto* editor = list->viewport()->findChild<QLineEdit*>();
        if (!editor) {
            RenameInEditor(list, offered);
            return;
        }
        *offered = editor->text();
        editor->setText(QStringLiteral("RENAMED"));
        QTest::keyClick(editor, Qt::Key_Return);
    });
}

const RootRow& RootShown(const QString& name) {
    for (const RootRow& s : kRoot)
        if (name == s.name) return s;
    static const RootRow none{"", 0, false};
    return none;
}

}  // namespace

class ActedRowsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<MainWindowFixture> f;
    commands::ui::MainWindowCommands* cmds = nullptr;
    std::unique_ptr<app::App> enabler;
    std::filesystem::path chosen;

    frmMain& Show() {
        ImageBuilder img(2560);
        for (const RootRow& s : kRoot) {
            if (std::string(s.name) == "GAMES") continue;
            img.AddFile("$", {.name = s.name, .load = s.load, .bytes = ActedBytes(std::string(s.name) + " BYTES\r"),
                              .attrs = s.locked ? "LWR" : "WR"});
        }
        img.AddDirectory("$", "GAMES");
        img.AddFile("$.GAMES", {.name = "ELITE", .bytes = ActedBytes("ELITE BYTES\r")});
        frmMain& w = f->Make();
        const auto path = f->Temp("disc.adl");
        testsupport::WriteImageFile(path, img.Bytes(), testsupport::ImageFileKind::AdlInterleaved);
        w.OpenDisc(path);
        Module1::gDirty = false;
        viewer::RegisterBuiltInProducers();
        viewer::RegisterWordWise();
        disasm::RegisterProducers();
        listings::RegisterProducers();
        screens::ui::RegisterScreenViewers(w.FileList());
        commands::ViewCommands& views = commands::ui::InstallViewCommands(*f->menu, w.FileList());
        chosen = f->Temp("out");
        std::filesystem::create_directories(chosen);
        cmds = new commands::ui::MainWindowCommands(w, *f->menu, &views,
                                                    [this] { return std::optional<std::filesystem::path>(chosen); });
        enabler = std::make_unique<app::App>(*f->menu);
        enabler->SetFileList(w.FileList());
        f->menu->SetChecked("OptionsDeleteLockedFiles", true);
        f->menu->SetChecked("OptionsDeleteNonEmptyDirectories", true);
        w.lvwDB->setFocus();
        return w;
    }

    static std::vector<QWidget*> OtherWindows(const frmMain& w) {
        std::vector<QWidget*> found;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t != &w && t->isVisible() && !qobject_cast<QMenu*>(t)) found.push_back(t);
        return found;
    }

private slots:
    void init() { f = std::make_unique<MainWindowFixture>(); }
    void cleanup() {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (f->window && t != f->window.get() && t->isVisible()) t->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        enabler.reset();
        commands::ResetWindowOpeners();
        viewer::ResetProducers();
        ops::Reset();
        f.reset();
    }

    void every_command_acts_on_the_rows_the_user_sees_data() {
        QTest::addColumn<int>("move");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("path");
        // The commands as the list's contextual menu offers them, for a file row
        // and for a directory row, each with its File menu item where it has one.
        app::MainMenu menu;
        std::vector<ListCommand> fileMenu;
        if (const app::MenuItem* file = menu.Bar().Find({"FileMenu"})) FileMenuLeaves(*file, fileMenu);
        std::vector<ListCommand> all;
        ContextMenuLeaves(commands::ListMenu(0, 1, "WR"), all);
        ContextMenuLeaves(commands::ListMenu(0, 1, "DWR"), all);
        std::vector<ListCommand> unique;
        for (ListCommand c : all) {
            bool seen = false;
            for (const ListCommand& u : unique) seen = seen || u.text == c.text;
            if (seen) continue;
            for (const ListCommand& m : fileMenu)
                if (m.text == c.text) c.item = m.item;
            unique.push_back(c);
        }
        all = unique;
        QVERIFY(all.size() >= 20);
        const std::vector<ListMove> moves = ListMoves();
        for (std::size_t m = 0; m < moves.size(); ++m)
            for (const ListCommand& c : all)
                QTest::addRow("%s / %s", moves[m].name, qPrintable(c.text))
                    << int(m) << c.text << QString::fromStdString(c.item) << c.path;
    }

    void every_command_acts_on_the_rows_the_user_sees() {
        QFETCH(int, move);
        QFETCH(QString, text);
        QFETCH(QString, item);
        QFETCH(QStringList, path);
        const ListMove mv = ListMoves()[static_cast<std::size_t>(move)];
        frmMain& w = Show();
        QTreeWidget* list = w.lvwDB;
        QCOMPARE(list->topLevelItemCount(), int(std::size(kRoot)));
        mv.act(list);
        const bool directory = mv.single == "GAMES";
        const RootRow single = RootShown(mv.single);
        // The menus offer what fits the row a single-row command takes.
        f->menu->Update();
        QCOMPARE(f->menu->Bar().FindByName("FileViewAsText")->Enabled(), !directory);
        QCOMPARE(f->menu->Bar().FindByName("FileViewAsCAT")->Enabled(), directory);

        // Alternate moves go through the contextual menu the keyboard opens (the
        // menu key, or Shift+F10), used with the arrow keys and Return; the
        // others through the File menu.
        const bool viaContext = move % 2 == 1 || item.isEmpty();
        const bool shiftF10 = move % 4 == 3;
        auto openMenu = [&] {
            QTest::keyClick(list, shiftF10 ? Qt::Key_F10 : Qt::Key_Menu, shiftF10 ? Qt::ShiftModifier : kNoMods);
        };
        bool offered = false;
        if (viaContext) {
            // A first look: the menu opens just below the row it acts on, which
            // has become the focus row, and closes with Escape.
            QRect menuAt;
            WhenPopupMenu({QString()}, [&](QMenu* m) {
                menuAt = m->geometry();
                offered = Offers(m, text);
            });
            openMenu();
            QVERIFY(!QApplication::activePopupWidget());
            QVERIFY(list->currentItem());
            QCOMPARE(list->currentItem()->text(0), mv.single);
            const QRect row = list->visualItemRect(list->currentItem());
            QCOMPARE(menuAt.topLeft(), list->viewport()->mapToGlobal(QPoint(row.left() + row.height(), row.bottom() + 1)));
        } else {
            f->menu->Update();
            offered = f->menu->Bar().FindByName(item.toStdString())->Enabled();
        }
        auto run = [&] {
            if (viaContext) {
                WhenPopupMenu(path);
                openMenu();
            } else {
                f->menu->Choose(item.toStdString());
            }
        };
        if (!offered) {
            // Only the views of the other kind of row are left out.
            QVERIFY2(text.startsWith("View As") || text == "Disassemble File" || text.startsWith("Mode ") ||
                         text == "Set File Addresses...",
                     qPrintable(text));
            QVERIFY2(text.contains('*') != directory || text == "Set File Addresses...", qPrintable(text));
            return;
        }

        const QStringList before = RootListNames();
        if (text.startsWith("View As") || text == "Disassemble File" || text.startsWith("Mode ")) {
            run();
            QStringList titles;
            QString texts;
            for (QWidget* v : OtherWindows(w)) {
                titles << v->windowTitle();
                if (auto* edit = v->findChild<QPlainTextEdit*>()) texts += edit->toPlainText();
            }
            if (text.contains('*')) {
                QVERIFY2(texts.contains("Dir. " + mv.single), qPrintable(texts.left(300)));
            } else {
                int named = 0;
                for (const QString& t : titles)
                    for (const RootRow& s : kRoot)
                        if (t.endsWith(QStringLiteral(" - ") + s.name)) named += s.name == mv.single ? 1 : 100;
                QVERIFY2(named == 1, qPrintable(titles.join(" | ")));
            }
        } else if (text == "Select All") {
            run();
            QCOMPARE(list->selectedItems().size(), list->topLevelItemCount());
        } else if (text == "Set File Attributes...") {
            bool shownLocked = !single.locked;
            QString named;
            WhenModal([&shownLocked, &named](QWidget* d) {
                auto* a = qobject_cast<commands::ui::frmAttr*>(d);
                QVERIFY(a);
                shownLocked = a->chkLocked->isChecked();
                named = a->lblRows->isVisibleTo(a) ? a->lblRows->text() : QString();
                a->chkLocked->click();
                a->cmdOK->click();
            });
            run();
            QCOMPARE(shownLocked, single.locked);
            const QString kind = mv.seen.contains("GAMES") ? (mv.seen.size() == 1 ? "" : " Entries : ") : " Files : ";
            QCOMPARE(named, mv.seen.size() == 1 ? mv.seen.front()
                                                : QStringLiteral("%1%2%3").arg(mv.seen.size()).arg(kind, mv.seen.join(", ")));
            for (const RootRow& s : kRoot) {
                if (std::string(s.name) == "GAMES") continue;
                const bool changed = mv.seen.contains(s.name);
                QCOMPARE(RootEntryNamed(s.name)->IsLocked(), changed ? !single.locked : s.locked);
            }
        } else if (text == "Set File Addresses..." && directory) {
            // A directory has no addresses: nothing opens, nothing changes.
            run();
            QVERIFY(!QApplication::activeModalWidget());
            for (const RootRow& s : kRoot)
                if (std::string(s.name) != "GAMES") QCOMPARE(RootEntryNamed(s.name)->load, s.load);
        } else if (text == "Set File Addresses...") {
            QString shownLoad, named;
            WhenModal([&shownLoad, &named](QWidget* d) {
                auto* a = qobject_cast<commands::ui::frmAddr*>(d);
                QVERIFY(a);
                shownLoad = a->txtLoad->text();
                named = a->lblRows->isVisibleTo(a) ? a->lblRows->text() : QString();
                a->txtLoad->setText(QStringLiteral("ABCD"));
                a->cmdOK->click();
            });
            run();
            QCOMPARE(shownLoad, QString::asprintf("%08X", single.load));
            QStringList files = mv.seen;
            files.removeAll("GAMES");
            QCOMPARE(named, files.size() == 1 ? files.front()
                                              : QStringLiteral("%1 Files : %2").arg(files.size()).arg(files.join(", ")));
            for (const RootRow& s : kRoot) {
                if (std::string(s.name) == "GAMES") continue;
                QCOMPARE(RootEntryNamed(s.name)->load, files.contains(s.name) ? 0xABCDu : s.load);
            }
        } else if (text == "Delete File") {
            run();
            QStringList left = before;
            for (const QString& gone : mv.seen) left.removeAll(gone);
            QCOMPARE(RootListNames(), left);
            // The row that took the first deleted row's place is current and
            // highlighted alone: a second Delete takes that row, not the first.
            const int place = std::min<int>(static_cast<int>(before.indexOf(mv.seen.front())), left.size() - 1);
            QVERIFY(list->currentItem());
            QCOMPARE(list->currentItem()->text(0), left[place]);
            QCOMPARE(list->selectedItems().size(), 1);
            QCOMPARE(Module1::mSelectedItem, std::int64_t(place));
        } else if (text == "Rename File...") {
            QString editing;
            RenameInEditor(list, &editing);
            run();
            QCOMPARE(editing, mv.single);
            QStringList now = before;
            now.removeAll(mv.single);
            now << "RENAMED";
            now.sort(Qt::CaseInsensitive);
            QCOMPARE(RootListNames(), now);
        } else if (text == "Export File...") {
            run();
            QStringList written;
            for (const auto& e : std::filesystem::directory_iterator(chosen)) {
                const QString name = QString::fromStdString(e.path().filename().string());
                if (!name.endsWith(".inf", Qt::CaseInsensitive)) written << name;
            }
            written.sort(Qt::CaseInsensitive);
            QCOMPARE(written, mv.seen);
        } else {
            QFAIL(qPrintable("No check for the list command " + text));
        }
        // The row read and changed is the one the user sees: the focus frame on
        // it, the highlight as it was (with nothing highlighted before, that row).
        if (text != "Delete File" && text != "Rename File..." && text != "Select All") {
            QVERIFY(list->currentItem());
            QCOMPARE(list->currentItem()->text(0), mv.single);
            QCOMPARE(Highlighted(list), mv.seen);
        }
        QVERIFY(testsupport::CheckCatalogue(Live()).empty());
    }

    // Set File Attributes on Castle (locked) and Chardes (not), the dialog
    // showing Chardes's: a box left as it was shown keeps each file's own
    // attribute, and a box the user changed sets it on both.
    void a_box_left_as_shown_keeps_each_files_own_attribute_data() {
        QTest::addColumn<QString>("clicked");  // the box the user changes, or none
        QTest::addColumn<QString>("castle");   // the attributes each file has after OK
        QTest::addColumn<QString>("chardes");
        QTest::newRow("OK alone") << QString() << "LWR" << "WR";
        QTest::newRow("Read cleared") << "Read" << "LW" << "W";
        QTest::newRow("Locked set") << "Locked" << "LWR" << "LWR";
    }

    void a_box_left_as_shown_keeps_each_files_own_attribute() {
        QFETCH(QString, clicked);
        QFETCH(QString, castle);
        QFETCH(QString, chardes);
        frmMain& w = Show();
        QTreeWidget* list = w.lvwDB;
        QTest::keyClicks(list, "cas");
        QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(Highlighted(list), (QStringList{"Castle", "Chardes"}));
        bool shownLocked = true;
        WhenModal([&](QWidget* d) {
            auto* a = qobject_cast<commands::ui::frmAttr*>(d);
            QVERIFY(a);
            shownLocked = a->chkLocked->isChecked();
            for (QCheckBox* box : {a->chkRead, a->chkWrite, a->chkLocked})
                if (box->text() == clicked) box->click();
            a->cmdOK->click();
        });
        f->menu->Choose("FileSetFileAttributes");
        QVERIFY(!shownLocked);
        auto letters = [](const std::string& name) {
            const std::optional<adfs::Entry> e = RootEntryNamed(name);
            if (!e) return QString();
            return QString::fromLatin1("%1%2%3").arg(e->IsLocked() ? "L" : "", (e->attributes & adfs::kWrite) ? "W" : "",
                                                    (e->attributes & adfs::kRead) ? "R" : "");
        };
        QCOMPARE(letters("Castle"), castle);
        QCOMPARE(letters("Chardes"), chardes);
        QVERIFY(testsupport::CheckCatalogue(Live()).empty());
    }
};

SECTROVE_QTEST_MAIN(ActedRowsTest)
#include "acted_rows_test.moc"
