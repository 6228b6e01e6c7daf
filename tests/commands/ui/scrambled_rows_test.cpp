// Every command that acts on a row of the main window, driven through the real
// window after every text its tree and list show has been replaced by another
// row's texts (and the tree's hidden columns by nonsense): menu enabling, the
// contextual menu, the view, screen, attribute, address, export, drag-out,
// rename and delete commands still act on the entries the rows stand for.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include "app/application.h"
#include "app/main_menu.h"
#include "browser/ui/catalogue_views.h"
#include "commands/ui/dialogs.h"
#include "commands/ui/main_window_commands.h"
#include "commands/view_commands.h"
#include "commands_ui_support.h"
#include "disc/directory.h"
#include "disc/operation_gate.h"
#include "listings/producers.h"
#include "screens/ui/frm_mode.h"
#include "screens/ui/view_openers.h"
#include "support/ui/qtest_main.h"
#include "viewer/builtin_views.h"
#include "viewer/ui/frm_view.h"
#include "commands/ui/view_wiring.h"
#include "viewer/view_kinds.h"

using namespace commandstest;
using testsupport::ImageBuilder;

namespace {

std::vector<std::uint8_t> BytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// The entry `name` of the directory at `sector` as the disc holds it now.
std::optional<adfs::Entry> EntryNamed(std::int64_t sector, const std::string& name) {
    for (const adfs::Entry& e : adfs::ReadDirectory(sector).entries)
        if (e.name == name) return e;
    return std::nullopt;
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

template <class W>
std::vector<W*> Windows() {
    std::vector<W*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<W*>(w); v && v->isVisible()) found.push_back(v);
    return found;
}

QString ViewText(const QString& title) {
    for (frmView* v : Windows<frmView>())
        if (v->windowTitle() == title) return v->rtbView->toPlainText();
    return "<no window titled " + title + ">";
}

}  // namespace

class ScrambledRowsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<MainWindowFixture> f;
    commands::ui::MainWindowCommands* cmds = nullptr;
    std::unique_ptr<app::App> enabler;
    std::filesystem::path chosen;

    frmMain& Show() {
        ImageBuilder img(2560);
        img.AddDirectory("$", "GAMES");
        img.AddFile("$.GAMES", {.name = "ELITE", .bytes = BytesOf("ELITE BYTES\r")});
        img.AddFile("$", {.name = "ALPHA", .load = 0x1900, .exec = 0x8023, .bytes = BytesOf("ALPHA TEXT\r")});
        img.AddFile("$", {.name = "BETA", .bytes = BytesOf("BETA TEXT\r"), .attrs = "LWR"});
        frmMain& w = f->Make();
        const auto path = f->Temp("disc.adl");
        testsupport::WriteImageFile(path, img.Bytes(), testsupport::ImageFileKind::AdlInterleaved);
        w.OpenDisc(path);
        Module1::gDirty = false;
        viewer::RegisterBuiltInProducers();
        listings::RegisterProducers();
        screens::ui::RegisterScreenViewers(w.FileList());
        commands::ViewCommands& views = commands::ui::InstallViewCommands(*f->menu, w.FileList());
        cmds = new commands::ui::MainWindowCommands(w, *f->menu, &views,
                                                    [this] { return std::optional<std::filesystem::path>(chosen); });
        enabler = std::make_unique<app::App>(*f->menu);
        enabler->SetFileList(w.FileList());
        return w;
    }

    // Every row of the list shows the texts of the row below it (the last row
    // the first row's); every tree row shows another row's name and nonsense in
    // its hidden columns.
    static void Scramble(frmMain& w) {
        QTreeWidget* list = w.lvwDB;
        const int n = list->topLevelItemCount();
        std::vector<QStringList> texts;
        for (int i = 0; i < n; ++i) texts.push_back(MainWindowFixture::RowTexts(list->topLevelItem(i)));
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < list->columnCount(); ++c)
                list->topLevelItem(i)->setText(c, texts[static_cast<std::size_t>((i + 1) % n)].value(c));
        const std::int64_t rows = w.TreeRowCount();
        QStringList names;
        for (std::int64_t i = 0; i < rows; ++i) names << w.TreeRow(i)->text(0);
        for (std::int64_t i = 0; i < rows; ++i) {
            QTreeWidgetItem* row = w.TreeRow(i);
            row->setText(0, rows > 1 ? names[static_cast<int>((i + 1) % rows)] : QStringLiteral("NONSENSE"));
            row->setText(1, QStringLiteral("7"));
            row->setText(2, QStringLiteral("999"));
        }
    }

    // The index of the row showing the entry `name` (found before scrambling).
    static int Row(frmMain& w, const std::string& name) {
        for (int i = 0; i < w.lvwDB->topLevelItemCount(); ++i)
            if (w.ListEntry(i) && w.ListEntry(i)->name == name) return i;
        return -1;
    }
    // Highlights `rows`, the focus frame on the first, as Ctrl+clicks do.
    static void Select(frmMain& w, std::initializer_list<int> rows) {
        w.lvwDB->setCurrentItem(w.lvwDB->topLevelItem(*rows.begin()), 0, QItemSelectionModel::NoUpdate);
        w.lvwDB->clearSelection();
        for (int r : rows) w.lvwDB->topLevelItem(r)->setSelected(true);
    }
    // Makes `row` the current row alone, as a click does.
    static void Pick(frmMain& w, int row) {
        w.lvwDB->setCurrentItem(w.lvwDB->topLevelItem(row), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Chooses a menu item as the user does: the menu is brought up to date first.
    std::optional<bool> Choose(const char* item) {
        f->menu->Update();
        return f->menu->Choose(item);
    }
    bool Enabled(const char* item) {
        f->menu->Update();
        return f->menu->Bar().FindByName(item)->Enabled();
    }

private slots:
    void init() { f = std::make_unique<MainWindowFixture>(); }
    void cleanup() {
        for (frmView* v : Windows<frmView>()) v->close();
        for (frmMode* v : Windows<frmMode>()) v->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        enabler.reset();
        commands::ResetWindowOpeners();
        viewer::ResetProducers();
        ops::Reset();
        f.reset();
    }

    void menu_enabling_and_the_contextual_menu_go_by_the_entry() {
        frmMain& w = Show();
        Scramble(w);
        // BETA's row shows GAMES's texts ("DWR"); GAMES's row shows ALPHA's.
        QCOMPARE(w.lvwDB->topLevelItem(Row(w, "BETA"))->text(1), QStringLiteral("DWR"));
        Pick(w, Row(w, "BETA"));
        QVERIFY(Enabled("FileViewAsText"));
        QVERIFY(!Enabled("FileViewAsCAT"));
        std::unique_ptr<QMenu> fileMenu(cmds->BuildListMenu(w.lvwDB));
        QCOMPARE(fileMenu->actions().size(), 13);
        Pick(w, Row(w, "GAMES"));
        QVERIFY(!Enabled("FileViewAsText"));
        QVERIFY(Enabled("FileViewAsCAT"));
        std::unique_ptr<QMenu> dirMenu(cmds->BuildListMenu(w.lvwDB));
        QCOMPARE(dirMenu->actions().size(), 9);
    }

    void views_and_screens_show_the_rows_entries() {
        frmMain& w = Show();
        Scramble(w);
        Pick(w, Row(w, "ALPHA"));
        QCOMPARE(Choose("FileViewAsText"), std::optional<bool>(false));
        QCOMPARE(ViewText("View File - ALPHA"), QStringLiteral("ALPHA TEXT\n"));
        QCOMPARE(Choose("ViewAsModeMode0"), std::optional<bool>(false));
        QCOMPARE(Windows<frmMode>().size(), std::size_t(1));
        QCOMPARE(Windows<frmMode>().front()->windowTitle(), QStringLiteral("View Mode 0 File - ALPHA"));

        Pick(w, Row(w, "GAMES"));
        QCOMPARE(Choose("FileViewAsEX"), std::optional<bool>(false));
        QCOMPARE(ViewText("*EX").section('\n', 2, 2), QStringLiteral("Dir. GAMES          Lib. \"Unset\""));
        QVERIFY(ViewText("*EX").contains("ELITE"));
        // Through the contextual menu as well: BETA's row shows GAMES's texts, and
        // its hex dump is BETA's bytes, not the directory's.
        Pick(w, Row(w, "BETA"));
        cmds->lvwDB_ContextualMenuAction(QStringLiteral("View As Hex"));
        QVERIFY2(ViewText("View File - BETA").startsWith("000000 : 42 45 54 41 20 54 45 58 54 0D "),
                 qPrintable(ViewText("View File - BETA")));
    }

    void attributes_and_addresses_change_the_rows_entries() {
        frmMain& w = Show();
        Scramble(w);
        // BETA's row shows GAMES's texts; BETA itself is locked.
        Select(w, {Row(w, "BETA")});
        WhenModal([](QWidget* d) {
            auto* a = qobject_cast<commands::ui::frmAttr*>(d);
            QVERIFY(a && a->chkLocked->isChecked());
            a->chkLocked->click();
            a->cmdOK->click();
        });
        Choose("FileSetFileAttributes");
        QVERIFY(!EntryNamed(2, "BETA")->IsLocked());
        QVERIFY(!EntryNamed(2, "ALPHA")->IsLocked());
        QCOMPARE(w.lvwDB->topLevelItem(Row(w, "BETA"))->text(1), QStringLiteral("WR"));

        Scramble(w);
        Pick(w, Row(w, "ALPHA"));  // shows BETA's texts: load 00000000
        WhenModal([](QWidget* d) {
            auto* a = qobject_cast<commands::ui::frmAddr*>(d);
            QVERIFY(a);
            QCOMPARE(a->txtLoad->text(), QStringLiteral("00001900"));
            QCOMPARE(a->txtExec->text(), QStringLiteral("00008023"));
            a->txtLoad->setText(QStringLiteral("e00"));
            a->cmdOK->click();
        });
        Choose("FileSetFileAddresses");
        QCOMPARE(EntryNamed(2, "ALPHA")->load, 0xE00u);
        QCOMPARE(EntryNamed(2, "BETA")->load, 0u);
        // GAMES's row shows ALPHA's texts, but a directory has no addresses.
        Scramble(w);
        Pick(w, Row(w, "GAMES"));
        cmds->mnuFileSetFileAddresses();
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(testsupport::CheckCatalogue(Live()).empty());
    }

    void export_and_drag_out_write_the_rows_entries() {
        frmMain& w = Show();
        Scramble(w);
        chosen = f->Temp("out");
        std::filesystem::create_directories(chosen);
        Select(w, {Row(w, "ALPHA"), Row(w, "GAMES")});
        Choose("FileExportFile");
        QCOMPARE(FileBytes(QString::fromStdString((chosen / "ALPHA").string())), QByteArray("ALPHA TEXT\r"));
        QCOMPARE(FileBytes(QString::fromStdString((chosen / "GAMES" / "ELITE").string())), QByteArray("ELITE BYTES\r"));
        QVERIFY(!std::filesystem::exists(chosen / "BETA"));

        Select(w, {Row(w, "BETA")});
        const QString base = QString::fromStdString(f->Temp("").string());
        std::unique_ptr<QMimeData> mime(cmds->ListViewDrag(base));
        QVERIFY(mime);
        QCOMPARE(mime->urls().size(), 2);
        QCOMPARE(QFileInfo(mime->urls()[0].toLocalFile()).fileName(), QStringLiteral("BETA"));
        QCOMPARE(FileBytes(mime->urls()[0].toLocalFile()), QByteArray("BETA TEXT\r"));

        // The tree's GAMES row shows "$" and nonsense sectors.
        QCOMPARE(w.TreeRow(1)->text(0), QStringLiteral("$"));
        std::unique_ptr<QMimeData> games(cmds->TreeViewDrag(w.TreeRow(1), base));
        QVERIFY(games);
        QCOMPARE(QFileInfo(games->urls()[0].toLocalFile()).fileName(), QStringLiteral("GAMES"));
        QCOMPARE(FileBytes(games->urls()[0].toLocalFile() + "/ELITE"), QByteArray("ELITE BYTES\r"));
        QVERIFY(!ops::Busy());
    }

    void rename_and_delete_act_on_the_rows_entries() {
        frmMain& w = Show();
        f->menu->SetChecked("OptionsDeleteLockedFiles", true);
        f->menu->SetChecked("OptionsDeleteNonEmptyDirectories", true);
        Scramble(w);
        Pick(w, Row(w, "ALPHA"));  // shows "BETA"
        WhenEditing(w.lvwDB, QStringLiteral("GAMMA"), Qt::Key_Return);
        cmds->mnuFileRenameFile();
        QVERIFY(!EntryNamed(2, "ALPHA"));
        QCOMPARE(EntryNamed(2, "GAMMA")->load, 0x1900u);
        QVERIFY(EntryNamed(2, "BETA"));

        Scramble(w);
        Select(w, {Row(w, "GAMMA")});
        Choose("FileDeleteFile");
        QVERIFY(!EntryNamed(2, "GAMMA"));
        QVERIFY(EntryNamed(2, "BETA"));
        QVERIFY(EntryNamed(2, "GAMES"));

        // The tree: GAMES's row shows "$" with sectors 7 and 999.
        Scramble(w);
        w.tvwDB_CellClick(1, 0);
        WhenEditing(w.tvwDB, QStringLiteral("ARCADE"), Qt::Key_Return);
        cmds->mnuDirectoryRenameDirectory();
        QVERIFY(!EntryNamed(2, "GAMES"));
        QVERIFY(EntryNamed(2, "ARCADE") && EntryNamed(2, "ARCADE")->IsDirectory());
        QCOMPARE(w.TreeRow(1)->text(0), QStringLiteral("ARCADE"));

        Scramble(w);
        Module1::gSelectedNode = 1;
        Choose("DirectoryDeleteDirectory");
        QVERIFY(!EntryNamed(2, "ARCADE"));
        QVERIFY(EntryNamed(2, "BETA"));
        QCOMPARE(w.TreeRowCount(), std::int64_t(1));
        QVERIFY(testsupport::CheckCatalogue(Live()).empty());
    }
};

SECTROVE_QTEST_MAIN(ScrambledRowsTest)
#include "scrambled_rows_test.moc"
