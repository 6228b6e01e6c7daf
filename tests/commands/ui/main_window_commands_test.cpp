// The catalogue commands in the real main window offscreen: menus, contextual
// menus, renaming in place in the tree and the list, new directory, deleting,
// the dialogs through their commands, and rows dragged out.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QFileInfo>
#include <QPushButton>
#include <QUrl>
#include <sys/stat.h>
#include <unistd.h>
#include <QTemporaryDir>

#include "app/main_menu.h"
#include "browser/ui/catalogue_views.h"
#include "commands/ui/dialogs.h"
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
// Byte i is i * 7 + seed cut to eight bits: Bytes(3, 2) is 2, 9, 16. A test can rebuild the
// expected contents from the length and seed used in Sample.
std::vector<std::uint8_t> Bytes(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return v;
}
}  // namespace

// A test calls Show once, then drives the commands by menu name or by calling them directly, and
// checks the widgets, the stored catalogue and the messages. Commands that edit in place or open a
// dialog do not return until that has ended, so the keystrokes or dialog steps are queued with
// WhenEditing or WhenModal before the command runs. Selection lives both in the widgets and in
// Module1 globals, and some tests set the globals directly.
class CommandsWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<MainWindowFixture> f;
    // Set by Show for the window of the running test, and not to be used after cleanup or Destroy.
    commands::ui::MainWindowCommands* cmds = nullptr;
    // The folder callback returns the value this has when a command asks, so one test can export
    // to several folders in turn.
    std::filesystem::path chosen;

    // Makes the window, opens the image and then binds the commands to it. The window is made here
    // and not in init so that a test can change the environment first, as the drag folder tests
    // do.
    frmMain& Show(const ImageBuilder& img) {
        frmMain& w = f->Make();
        const auto path = f->Temp("disc.adl");
        testsupport::WriteImageFile(path, img.Bytes(), testsupport::ImageFileKind::AdlInterleaved);
        w.OpenDisc(path);
        // Lets a test tell whether its own commands changed the disc: exporting must leave this
        // false, and setting an address must make it true.
        Module1::gDirty = false;
        cmds = new commands::ui::MainWindowCommands(w, *f->menu, nullptr,
                                                    [this] { return std::optional<std::filesystem::path>(chosen); });
        return w;
    }
    // The root lists as ALPHA, BETA, GAMES, rows 0 to 2, and the tree has "$" at row 0 and GAMES
    // at row 1. BETA is locked and GAMES is not empty, the two cases that matter for deleting.
    // Tests rely on these positions, so a new entry here would shift them.
    static ImageBuilder Sample() {
        ImageBuilder img(2560);
        img.AddDirectory("$", "GAMES");
        img.AddFile("$.GAMES", {.name = "ELITE", .load = 0x1900, .bytes = Bytes(700, 1)});
        img.AddFile("$", {.name = "ALPHA", .load = 0x1900, .exec = 0x8023, .bytes = Bytes(300, 2)});
        img.AddFile("$", {.name = "BETA", .bytes = Bytes(20, 3), .attrs = "LWR"});
        return img;
    }
    // Looks the row up by its text, because a rename or delete refills the list in name order and
    // moves rows. Gives -1 for a name not listed, which is not a valid row for the helpers below.
    static int Row(frmMain& w, const QString& name) {
        for (int i = 0; i < w.lvwDB->topLevelItemCount(); ++i)
            if (w.lvwDB->topLevelItem(i)->text(0) == name) return i;
        return -1;
    }
    // Highlights `rows`, the focus frame on the first, as Ctrl+clicks do.
    static void Select(frmMain& w, std::initializer_list<int> rows) {
        // NoUpdate moves the focus frame without touching the highlight. The first row is read
        // without a check, so the list of rows must not be empty.
        w.lvwDB->setCurrentItem(w.lvwDB->topLevelItem(*rows.begin()), 0, QItemSelectionModel::NoUpdate);
        // Clears what an earlier step left highlighted, so that exactly the given rows end up
        // selected.
        w.lvwDB->clearSelection();
        for (int r : rows) w.lvwDB->topLevelItem(r)->setSelected(true);
    }
    // Makes `row` the current row alone, as a click does.
    static void Pick(frmMain& w, int row) {
        // ClearAndSelect drops the earlier selection, and Rows extends the new one over all
        // columns of the row.
        w.lvwDB->setCurrentItem(w.lvwDB->topLevelItem(row), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // An empty result from CheckCatalogue means it found nothing wrong with the open disc. Tests
    // end with this after changing the catalogue.
    static bool Sound() { return testsupport::CheckCatalogue(Live()).empty(); }

private slots:
    void init() { f = std::make_unique<MainWindowFixture>(); }
    void cleanup() {
        // The gate is global, so it is reset here to keep a test that stopped early from blocking
        // the next one.
        ops::Reset();
        f.reset();
    }

    void menus_lead_to_the_commands_and_leave_unbound_keys_alone() {
        Show(Sample());
        // Handlers are registered under the item name with "_Action" added, so FileDeleteFile is
        // looked up as FileDeleteFile_Action.
        for (const char* item : {"FileSelectAll", "FileSetFileAttributes", "FileSetFileAddresses", "FileDeleteFile",
                                 "FileRenameFile", "FileExportFile", "DirectoryNewDirectory", "DirectoryDeleteDirectory",
                                 "DirectoryRenameDirectory", "DirectoryExportDirectory", "DirectorySetTitle",
                                 "DiscSetBootOptions"})
            QVERIFY2(f->menu->HasHandler(std::string(item) + "_Action"), item);
        // No edit starts from a key or a double click: only the commands open an edit.
        QCOMPARE(f->window->lvwDB->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Rows are not editable at rest, so an edit has to be started by a command.
        QVERIFY(!(f->window->lvwDB->topLevelItem(0)->flags() & Qt::ItemIsEditable));
    }

    void select_all_then_delete_file_deletes_every_row() {
        frmMain& w = Show(Sample());
        // Compared with an optional that holds false, so an empty optional fails as well.
        QCOMPARE(f->menu->Choose("FileSelectAll"), std::optional<bool>(false));
        QCOMPARE(Module1::mSelectedItem, std::int64_t(0));
        QCOMPARE(w.lvwDB->selectedItems().size(), 3);
        QCOMPARE(f->menu->Choose("FileDeleteFile"), std::optional<bool>(false));
        // The locked BETA and the filled GAMES go too. The next test first switches off the option
        // for locked files to see a refusal.
        QCOMPARE(w.lvwDB->topLevelItemCount(), 0);
        // With no rows left there is no selected item, which is stored as -1.
        QCOMPARE(Module1::mSelectedItem, std::int64_t(-1));
        QVERIFY(Sound());
    }

    void delete_stops_at_a_locked_file_and_refills_the_same_directory() {
        frmMain& w = Show(Sample());
        f->menu->SetChecked("OptionsDeleteLockedFiles", false);
        // ALPHA comes before the locked BETA, so the test shows what happens to work already done
        // when the refusal comes.
        Select(w, {Row(w, "ALPHA"), Row(w, "BETA")});
        cmds->mnuFileDeleteFile();
        // ALPHA stays deleted: stopping at BETA does not undo the rows handled before it.
        QCOMPARE(Names(w.lvwDB), QStringList({"BETA", "GAMES"}));
        QCOMPARE(f->messages.shown.back(), std::string("Cannot Delete Locked File : BETA"));
        // Nothing while another operation holds the gate.
        auto hold = ops::TryAcquire("Save Image");
        // The hold lasts until the end of the test, so the command below runs while the gate is
        // taken, and both rows must survive.
        Select(w, {0, 1});
        cmds->mnuFileDeleteFile();
        QCOMPARE(w.lvwDB->topLevelItemCount(), 2);
    }

    void delete_directory_acts_on_the_tree_row_and_rebuilds() {
        frmMain& w = Show(Sample());
        QCOMPARE(w.TreeRowCount(), std::int64_t(2));
        // Points the command at the root row, which it must refuse: the tree keeps its two rows.
        Module1::gSelectedNode = 0;
        cmds->mnuDirectoryDeleteDirectory();  // the root row
        QCOMPARE(w.TreeRowCount(), std::int64_t(2));
        // Clicking the tree row selects GAMES for the command and lists its contents. After the
        // delete the list has to leave that directory and show the root again.
        w.tvwDB_CellClick(1, 0);
        cmds->mnuDirectoryDeleteDirectory();
        QCOMPARE(w.TreeRowCount(), std::int64_t(1));
        QCOMPARE(Names(w.lvwDB), QStringList({"ALPHA", "BETA"}));
        QVERIFY(Sound());
    }

    void rename_in_the_list_commits_refuses_and_cancels() {
        frmMain& w = Show(Sample());
        Pick(w, Row(w, "ALPHA"));
        // Queued first, because the rename command waits inside its own event loop until the edit
        // ends.
        WhenEditing(w.lvwDB, QStringLiteral("  GAMMA  "), Qt::Key_Return);
        cmds->mnuFileRenameFile();
        QVERIFY(Module1::gDone);
        // The spaces around the typed name are dropped, and the list is sorted anew: GAMMA now
        // follows GAMES, since M sorts after E.
        QCOMPARE(Names(w.lvwDB), QStringList({"BETA", "GAMES", "GAMMA"}));

        Pick(w, Row(w, "GAMMA"));
        // A dot separates the parts of a path such as $.GAMES.ELITE, so it cannot be part of a
        // name.
        WhenEditing(w.lvwDB, QStringLiteral("A.B"), Qt::Key_Return);
        cmds->mnuFileRenameFile();
        QCOMPARE(f->messages.shown.back(), std::string("File A.B Contains Illegal Characters"));
        QCOMPARE(Names(w.lvwDB), QStringList({"BETA", "GAMES", "GAMMA"}));

        Pick(w, Row(w, "GAMMA"));
        // Escape throws away the typed text, so DELTA must not appear.
        WhenEditing(w.lvwDB, QStringLiteral("DELTA"), Qt::Key_Escape);
        cmds->mnuFileRenameFile();
        QCOMPARE(Names(w.lvwDB), QStringList({"BETA", "GAMES", "GAMMA"}));
        // The editable flag is needed during an edit only. Left set, it would let a row be edited
        // without a command.
        QVERIFY(!(w.lvwDB->topLevelItem(0)->flags() & Qt::ItemIsEditable));
        QVERIFY(Sound());
    }

    void rename_in_the_tree_shows_the_stored_name() {
        frmMain& w = Show(Sample());
        w.tvwDB_CellClick(1, 0);
        WhenEditing(w.tvwDB, QStringLiteral("  ARCADEGAMES1 "), Qt::Key_Return);
        cmds->mnuDirectoryRenameDirectory();
        // Spaces are trimmed and the twelve characters of ARCADEGAMES1 are cut to the ten a name
        // can hold. The row must show what was stored, not what was typed.
        QCOMPARE(w.TreeRow(1)->text(0), QStringLiteral("ARCADEGAME"));
        // The entries stay in name order: ALPHA is still first, as L sorts before R.
        QCOMPARE(Module2::GetName(2, 0), std::string("ALPHA"));
        QVERIFY(Module2::GetPos(2, "ARCADEGAME") >= 0);

        // A name of spaces trims to nothing, so the row must return to the stored name.
        WhenEditing(w.tvwDB, QStringLiteral("   "), Qt::Key_Return);
        cmds->mnuDirectoryRenameDirectory();
        QCOMPARE(w.TreeRow(1)->text(0), QStringLiteral("ARCADEGAME"));
        QVERIFY(Sound());
    }

    void a_refill_during_an_edit_ends_the_wait_without_a_rename() {
        frmMain& w = Show(Sample());
        Pick(w, 0);
        // The timer fires once the rename command enters its event loop. The refill then replaces
        // the rows while one is being edited, and a wait that looked only for a finished edit
        // would never end.
        QTimer::singleShot(0, &w, [&w] { w.GetRootTitles(); });
        cmds->mnuFileRenameFile();
        QVERIFY(!cmds->Editing());
        QCOMPARE(Names(w.lvwDB), QStringList({"ALPHA", "BETA", "GAMES"}));
    }

    void new_directory_is_made_renamed_in_place_and_listed() {
        frmMain& w = Show(Sample());
        // Making a directory goes straight into renaming it, so the typed name has to be queued
        // before the command.
        WhenEditing(w.tvwDB, QStringLiteral("TOOLS"), Qt::Key_Return);
        cmds->mnuDirectoryNewDirectory();
        QVERIFY(Module2::GetPos(2, "TOOLS") >= 0);
        // mSelectedNode holds the sector of the selected directory, while gSelectedNode is its row
        // in the tree. Both must move to the new directory.
        QCOMPARE(Module1::mSelectedNode, Module2::GetSector(2, "TOOLS"));
        QCOMPARE(w.TreeRow(Module1::gSelectedNode)->text(0), QStringLiteral("TOOLS"));
        QCOMPARE(w.lvwDB->topLevelItemCount(), 0);  // the new, empty directory is listed
        QVERIFY(Sound());

        // Escape keeps "NewFolder"; a second one in the same directory is refused.
        Module1::mSelectedNode = 2;
        // The command before left TOOLS selected, so the parent was set back to the root, sector
        // 2. Otherwise NewFolder would be made inside TOOLS.
        WhenEditing(w.tvwDB, QStringLiteral("X"), Qt::Key_Escape);
        cmds->mnuDirectoryNewDirectory();
        QVERIFY(Module2::GetPos(2, "NewFolder") >= 0);
        Module1::mSelectedNode = 2;
        // Nothing is queued for an edit, because the refusal must come before one starts.
        cmds->mnuDirectoryNewDirectory();
        QCOMPARE(f->messages.shown.back(), std::string("Directory NewFolder Already Exists"));
        QVERIFY(Sound());
    }

    void attributes_and_addresses_through_their_commands() {
        frmMain& w = Show(Sample());
        // ALPHA is WR and BETA is LWR, so the two rows disagree on the lock. The dialog is
        // expected to open with it unticked.
        Select(w, {Row(w, "ALPHA"), Row(w, "BETA")});
        // A modal dialog blocks the command until it closes, so the steps to take in it are queued
        // beforehand.
        WhenModal([](QWidget* d) {
            auto* a = qobject_cast<commands::ui::frmAttr*>(d);
            QVERIFY(a && a->chkRead->isChecked() && a->chkWrite->isChecked() && !a->chkLocked->isChecked());
            a->chkLocked->click();
            a->cmdOK->click();
        });
        f->menu->Choose("FileSetFileAttributes");
        // Column 1 shows the attributes. One OK applies to both selected rows: ALPHA gains the
        // lock and BETA keeps its own.
        QCOMPARE(w.lvwDB->topLevelItem(Row(w, "ALPHA"))->text(1), QStringLiteral("LWR"));
        QCOMPARE(w.lvwDB->topLevelItem(Row(w, "BETA"))->text(1), QStringLiteral("LWR"));

        Pick(w, Row(w, "ALPHA"));
        WhenModal([](QWidget* d) {
            auto* a = qobject_cast<commands::ui::frmAddr*>(d);
            QVERIFY(a);
            QCOMPARE(a->txtLoad->text(), QStringLiteral("00001900"));
            // Short, lower case input is accepted and shown as eight upper case digits: "e00"
            // becomes 00000E00 in column 3.
            a->txtLoad->setText(QStringLiteral("e00"));
            a->cmdOK->click();
        });
        f->menu->Choose("FileSetFileAddresses");
        QCOMPARE(w.lvwDB->topLevelItem(Row(w, "ALPHA"))->text(3), QStringLiteral("00000E00"));
        QVERIFY(Module1::gDirty);

        // A directory row: nothing opens.
        Pick(w, Row(w, "GAMES"));
        // Called with no dialog steps queued: if a dialog did open, the test would hang here.
        cmds->mnuFileSetFileAddresses();
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(Sound());
    }

    void title_and_boot_through_their_commands() {
        Show(Sample());
        WhenModal([](QWidget* d) {
            auto* t = qobject_cast<commands::ui::frmTitle*>(d);
            QVERIFY(t);
            t->txtTitle->setText(QStringLiteral("My Disc"));
            t->cmdOK->click();
        });
        f->menu->Choose("DirectorySetTitle");
        // Sector 2 is the root directory, so the title belongs to "$".
        QCOMPARE(Module2::GetTitle(2), std::string("My Disc"));
        WhenModal([](QWidget* d) {
            auto* b = qobject_cast<commands::ui::frmBoot*>(d);
            QVERIFY(b);
            b->optExec->click();
            b->cmdOK->click();
        });
        f->menu->Choose("DiscSetBootOptions");
        // The boot choice is one byte on the disc, at offset 509, and the Exec button stores 3
        // there.
        QCOMPARE(int(Module1::DiscImg->Data(509)), 3);
        QVERIFY(Sound());
    }

    void contextual_menus_follow_the_current_row_and_run_by_text() {
        frmMain& w = Show(Sample());
        // The list menu is built from the current row, so the row is picked before each call. A
        // directory gives 9 actions and a file 13.
        Pick(w, Row(w, "GAMES"));
        // The caller owns the built menu, so each one is held in a unique_ptr.
        std::unique_ptr<QMenu> dirMenu(cmds->BuildListMenu(w.lvwDB));
        QCOMPARE(dirMenu->actions().size(), 9);
        Pick(w, Row(w, "ALPHA"));
        std::unique_ptr<QMenu> fileMenu(cmds->BuildListMenu(w.lvwDB));
        QCOMPARE(fileMenu->actions().size(), 13);
        std::unique_ptr<QMenu> treeMenu(cmds->BuildTreeMenu(w.tvwDB));
        QCOMPARE(treeMenu->actions().size(), 9);
        QCOMPARE(treeMenu->actions().at(0)->text(), QStringLiteral("New Directory..."));
        cmds->lvwDB_ContextualMenuAction(QStringLiteral("Select All"));
        QCOMPARE(w.lvwDB->selectedItems().size(), 3);
        // A text that matches no item has to be ignored.
        cmds->lvwDB_ContextualMenuAction(QStringLiteral("No Such Item"));
    }

    void export_commands_write_into_the_chosen_folder() {
        frmMain& w = Show(Sample());
        chosen = f->Temp("out");
        std::filesystem::create_directories(chosen);
        // A file and a directory are selected and BETA is left out, so its absence below shows
        // that the selection decides what is written.
        Select(w, {Row(w, "ALPHA"), Row(w, "GAMES")});
        f->menu->Choose("FileExportFile");
        QVERIFY(std::filesystem::exists(chosen / "ALPHA.INF"));
        QVERIFY(std::filesystem::exists(chosen / "GAMES" / "ELITE"));
        QVERIFY(!std::filesystem::exists(chosen / "BETA"));
        // This folder is not created first, so the export has to make it. It covers the whole
        // directory, including BETA.
        chosen = f->Temp("all");
        f->menu->Choose("DirectoryExportDirectory");
        QVERIFY(std::filesystem::exists(chosen / "BETA.INF"));
        QVERIFY(!ops::Busy());
        QVERIFY(!Module1::gDirty);
    }

    void dragging_rows_out_writes_a_private_folder_and_hands_over_file_urls() {
        frmMain& w = Show(Sample());
        Select(w, {Row(w, "ALPHA"), Row(w, "GAMES")});
        const QString base = QString::fromStdString(f->Temp("").string());
        std::unique_ptr<QMimeData> mime(cmds->ListViewDrag(base));
        QVERIFY(mime);
        const QList<QUrl> urls = mime->urls();
        // Two rows, each with its object and side file. ELITE is not counted, as it travels inside
        // the GAMES folder.
        QCOMPARE(urls.size(), 4);
        const QString folder = QFileInfo(urls[0].toLocalFile()).absolutePath();
        QCOMPARE(QFileInfo(urls[0].toLocalFile()).fileName(), QStringLiteral("ALPHA"));
        QCOMPARE(QFileInfo(urls[1].toLocalFile()).fileName(), QStringLiteral("ALPHA.INF"));
        QCOMPARE(QFileInfo(urls[2].toLocalFile()).fileName(), QStringLiteral("GAMES"));
        QCOMPARE(QFileInfo(urls[3].toLocalFile()).fileName(), QStringLiteral("GAMES.INF"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // The folder holds copies of the user's files, so only its owner may enter, read or change
        // it.
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QFile alpha(urls[0].toLocalFile());
        QVERIFY(alpha.open(QIODevice::ReadOnly));
        const QByteArray bytes = alpha.readAll();
        const auto expected = Bytes(300, 2);
        QCOMPARE(bytes, QByteArray(reinterpret_cast<const char*>(expected.data()), 300));
        QFile inf(urls[1].toLocalFile());
        QVERIFY(inf.open(QIODevice::ReadOnly));
        // ALPHA is padded to ten characters, and its 300 bytes appear as 0000012C.
        QCOMPARE(inf.readAll(), QByteArray("ALPHA      00001900 00008023 0000012C WR \n"));
        QVERIFY(QFileInfo(urls[2].toLocalFile() + "/ELITE.INF").exists());

        // The root row of the tree: every entry of "$", whatever the list shows.
        w.tvwDB_CellClick(1, 0);
        // The list now shows GAMES, so a drag that used the list would carry ELITE. The root row
        // must give its three entries with their side files, six URLs.
        std::unique_ptr<QMimeData> root(cmds->TreeViewDrag(w.TreeRow(0), base));
        QVERIFY(root);
        QCOMPARE(root->urls().size(), 6);
        std::unique_ptr<QMimeData> games(cmds->TreeViewDrag(w.TreeRow(1), base));
        // A directory row in the tree carries the folder alone, without a side file for the
        // directory itself.
        QCOMPARE(games->urls().size(), 1);
        QVERIFY(QFileInfo(games->urls()[0].toLocalFile() + "/ELITE").exists());
        QVERIFY(!ops::Busy());

        // No selected row: no drag.
        w.lvwDB->clearSelection();
        // A null result means there is nothing to drag.
        QVERIFY(!cmds->ListViewDrag(base));
    }

    // The drag folders hold copies of the user's files: they go when the
    // window (and with it the program) goes.
    void drag_folders_are_removed_when_the_window_goes() {
        QTemporaryDir tmp;
        // On Unix Qt takes its temporary folder from TMPDIR. It is set before Show because the
        // window and its commands may look there from the start.
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        frmMain& w = Show(Sample());
        Select(w, {Row(w, "ALPHA")});
        // Without an argument the drag folder goes to the system's temporary folder, which is what
        // this test is about.
        std::unique_ptr<QMimeData> mime(cmds->ListViewDrag());
        QVERIFY(mime);
        const QString folder = QFileInfo(mime->urls()[0].toLocalFile()).absolutePath();
        // The drag folder lies directly in the temporary folder, where the next start looks for
        // leftovers.
        QCOMPARE(QFileInfo(folder).absolutePath(), QFileInfo(tmp.path()).absoluteFilePath());
        QVERIFY(QFileInfo(folder).fileName().startsWith(QStringLiteral("sectrove-drag-")));
        QVERIFY(QFileInfo::exists(mime->urls()[0].toLocalFile()));
        // The drag data still exists at this point, so the removal has to follow from the window
        // going and not from the data being deleted.
        f->Destroy();
        qunsetenv("TMPDIR");
        QVERIFY(!QFileInfo::exists(folder));
        // Hidden entries are listed too, so nothing at all may be left behind.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
    }

    // Folders left by a program that ended without its cleanup go at the next
    // start: only this user's drag folders of no running program.
    void drag_folders_left_behind_are_removed_at_the_next_start() {
        QTemporaryDir tmp, outside;
        const QDir t(tmp.path());
        // Builds a folder with a file two levels down, so removing it takes a recursive delete. A
        // failed check inside returns from the lambda only.
        const auto make = [&](const QString& name) {
            QVERIFY(t.mkpath(name + QStringLiteral("/inner")));
            QFile file(t.filePath(name + QStringLiteral("/inner/COPY")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("user data");
        };
        make(QStringLiteral("sectrove-drag-999999999-a1b2c3"));  // no such process
        make(QStringLiteral("sectrove-drag-Xy12Zq"));             // named without a process
        // The name carries a process number after the prefix. The parent process is used because
        // it is running and is not this program.
        const QString live = QStringLiteral("sectrove-drag-%1-d4e5f6").arg(::getppid());
        make(live);                                                 // a running program's
        make(QStringLiteral("sectrove-other"));
        make(QStringLiteral("other-folder"));
        // The link made from this folder has a name like a drag folder. A removal that followed it
        // would delete KEEP, so both must still be there at the end.
        QFile keep(QDir(outside.path()).filePath(QStringLiteral("KEEP")));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        QVERIFY(QFile::link(outside.path(), t.filePath(QStringLiteral("sectrove-drag-1-link"))));
        // Another user's folder: only a superuser can make one.
        make(QStringLiteral("sectrove-drag-999999998-foreign"));
        // Changing the owner succeeds only with enough rights, and the result decides which
        // folders are expected below.
        const bool foreign =
            ::chown(QFile::encodeName(t.filePath(QStringLiteral("sectrove-drag-999999998-foreign"))).constData(), 65534,
                    65534) == 0;
        if (!foreign) {
            // On the build server a skipped case would go unnoticed, so there it counts as a
            // failure. Elsewhere a warning is enough.
            if (qEnvironmentVariable("CI") == QStringLiteral("true"))
                QFAIL("cannot make a folder of another user (not running as root)");
            qWarning("not root: the folder of another user is not tried");
            QVERIFY(t.rmpath(QStringLiteral("sectrove-drag-999999998-foreign/inner")));
        }

        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        // Starting the window and its commands is what clears the leftovers, so no drag is needed
        // here.
        Show(Sample());
        qunsetenv("TMPDIR");
        QStringList expected{live, QStringLiteral("sectrove-drag-1-link"), QStringLiteral("sectrove-other"),
                             QStringLiteral("other-folder")};
        // A folder of another user stays although its process number belongs to no running
        // program.
        if (foreign) expected << QStringLiteral("sectrove-drag-999999998-foreign");
        // The directory listing comes sorted by name, and the process number in the live folder's
        // name changes from run to run, so the expected names are sorted too.
        expected.sort();
        QCOMPARE(t.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name), expected);
        QVERIFY(QFileInfo::exists(QDir(outside.path()).filePath(QStringLiteral("KEEP"))));
        // The folder of a running program must keep its contents as well, since a drop may still
        // be reading them.
        QVERIFY(QFileInfo::exists(t.filePath(live + QStringLiteral("/inner/COPY"))));
    }
};

// The test class is defined in this source file, so the moc output is included after it. Without
// that its meta-object, and with it the list of test slots, would be undefined.
SECTROVE_QTEST_MAIN(CommandsWindowTest)
#include "main_window_commands_test.moc"
