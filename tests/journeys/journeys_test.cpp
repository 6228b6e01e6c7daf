// Journeys through the main window as a user makes them: menus chosen in the
// menu bar, keys typed, files dropped, every dialog answered as it appears;
// each ends with what the window shows and what the disc (or the saved file,
// read by the test's own catalogue reader) holds.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>
#include <map>

#include "app/application.h"
#include "browser/ui/catalogue_views.h"
#include "commands/ui/dialogs.h"
#include "commands/ui/view_wiring.h"
#include "disc/cf_devices.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "support/catalogue_checker.h"
#include "support/image_builder.h"
#include "support/ui/qtest_main.h"
#include "viewer/builtin_views.h"
#include "viewer/ui/frm_view.h"
#include "journey_fixture.h"
#include "main_window_fixture.h"

using namespace journeys;

namespace {

// A disc of forty files F00 to F39 (more rows than the list shows at once),
// written as an .adl file.
std::filesystem::path FortyFiles(const Journey& j) {
    testsupport::ImageBuilder img(2560);
    for (int i = 0; i < 40; ++i) {
        char name[4];
        std::snprintf(name, sizeof name, "F%02d", i);
        img.AddFile("$", {.name = name, .load = 0x1900, .bytes = std::vector<std::uint8_t>(100 + i, std::uint8_t(i))});
    }
    const auto file = j.Temp("forty.adl");
    testsupport::WriteImageFile(file, img.Bytes(), testsupport::ImageFileKind::AdlInterleaved);
    return file;
}

// Whether the list shows its current row inside its viewport.
bool CurrentRowInView(QTreeWidget* list) {
    const QTreeWidgetItem* item = list->currentItem();
    if (!item) return false;
    const QRect row = list->visualItemRect(item);
    return row.top() >= 0 && row.bottom() <= list->viewport()->rect().bottom();
}

void ClickRow(QTreeWidget* list, int row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

QStringList FilesIn(const std::filesystem::path& folder) {
    QStringList names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names << QString::fromStdString(e.path().filename().string());
    names.sort();
    return names;
}

// The titles of the view windows that are open.
QStringList ViewTitles() {
    QStringList titles;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<frmView*>(w) && w->isVisible()) titles << w->windowTitle();
    }
    return titles;
}

void CloseViews() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<frmView*>(w)) w->close();
    }
}

void WriteHostFile(const std::filesystem::path& path, std::size_t size, char fill) {
    std::ofstream out(path, std::ios::binary);
    out << std::string(size, fill);
}

}  // namespace

class JourneysTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Journey> j;

    void NoDialogsLeft() {
        QVERIFY2(j->modals.unexpected.isEmpty(), qPrintable(j->modals.unexpected.join(QStringLiteral("\n"))));
        QCOMPARE(j->modals.Pending(), 0);
    }

private slots:
    void init() { j = std::make_unique<Journey>(); }
    void cleanup() { j.reset(); }

    // Ctrl+N, a name typed, Return; then two host files dropped on the list.
    // The tree highlights the directory the list shows and the drop fills.
    void newDirectoryThenDropOnTheList() {
        frmMain& w = j->Open();
        QVERIFY(j->Activate());
        j->WhenEditing(w.tvwDB, QStringLiteral("TOOLS"), Qt::Key_Return);
        QTest::keyClick(w.tvwDB, Qt::Key_N, Qt::ControlModifier);
        NoDialogsLeft();
        QCOMPARE(j->TreeHighlighted(), QStringList{QStringLiteral("TOOLS")});
        QCOMPARE(j->TreeCurrent(), QStringLiteral("TOOLS"));
        QCOMPARE(j->ListNames(), QStringList{});

        WriteHostFile(j->Temp("ONE"), 300, 'a');
        WriteHostFile(j->Temp("TWO"), 1000, 'b');
        QSignalSpy refreshed(w.tmrRefresh, &QTimer::timeout);
        QVERIFY(MainWindowFixture::DropUrls(w.lvwDB, MainWindowFixture::FileUrls({j->Temp("ONE"), j->Temp("TWO")}),
                                            QPoint(20, 20)));
        QVERIFY(refreshed.wait(5000));
        NoDialogsLeft();
        QCOMPARE(j->ListNames(), (QStringList{QStringLiteral("ONE"), QStringLiteral("TWO")}));
        QCOMPARE(j->TreeHighlighted(), QStringList{QStringLiteral("TOOLS")});

        // Saved and read back by the test's own reader: the files are in TOOLS.
        const auto saved = j->Temp("journey.adl");
        j->modals.Expect(QString(), ModalScript::ChooseFile(saved));
        QVERIFY(j->Choose("DiscSaveDiscImageAs"));
        NoDialogsLeft();
        QCOMPARE(j->Title(), QStringLiteral("Sectrove - journey.adl"));
        const auto disc = DiscInFile(saved);
        QCOMPARE(CatalogueProblems(disc), QStringList{});
        QCOMPARE(CataloguePaths(disc),
                 (QStringList{QStringLiteral("$.TOOLS"), QStringLiteral("$.TOOLS.ONE"), QStringLiteral("$.TOOLS.TWO")}));
    }

    // Return on the proposed name keeps it, quietly.
    void newDirectoryKeepsTheProposedNameQuietly() {
        frmMain& w = j->Open();
        j->WhenEditing(w.tvwDB, QString(), Qt::Key_Return);
        QVERIFY(j->Choose("DirectoryNewDirectory"));
        NoDialogsLeft();
        QCOMPARE(j->TreeHighlighted(), QStringList{QStringLiteral("NewFolder")});
        QCOMPARE(CataloguePaths(LiveDisc()), QStringList{QStringLiteral("$.NewFolder")});
        QCOMPARE(CatalogueProblems(LiveDisc()), QStringList{});
    }

    // Rows deleted (two of them, picked with Ctrl), the disc compacted, saved
    // under a new name and opened again: the catalogue is the one left, in one
    // free run, and every remaining file holds its own bytes.
    void deleteCompactSaveReopen() {
        frmMain& w = j->Open();
        testsupport::ImageBuilder img(2560);
        const char* names[] = {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"};
        std::map<QString, std::vector<std::uint8_t>> contents;
        for (int i = 0; i < 5; ++i) {
            std::vector<std::uint8_t> bytes(700 * (i + 1));
            for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = std::uint8_t(k * 13 + i);
            img.AddFile("$", {.name = names[i], .load = 0x1900, .bytes = bytes});
            contents[QString::fromLatin1(names[i])] = bytes;
        }
        img.AddDirectory("$", "GAMES");
        img.AddFile("$.GAMES", {.name = "ELITE", .bytes = std::vector<std::uint8_t>(3000, 0xE1)});
        contents[QStringLiteral("GAMES.ELITE")] = std::vector<std::uint8_t>(3000, 0xE1);
        const auto original = j->Temp("five.adl");
        testsupport::WriteImageFile(original, img.Bytes(), testsupport::ImageFileKind::AdlInterleaved);
        j->OpenThroughMenu(original);
        NoDialogsLeft();
        QCOMPARE(j->ListNames(), (QStringList{"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "GAMES"}));

        ClickRow(w.lvwDB, 1);
        QTest::mouseClick(w.lvwDB->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          w.lvwDB->visualItemRect(w.lvwDB->topLevelItem(3)).center());
        QCOMPARE(j->ListSelected(), (QStringList{"BRAVO", "DELTA"}));
        QVERIFY(j->Choose("FileDeleteFile"));
        NoDialogsLeft();
        QCOMPARE(j->ListNames(), (QStringList{"ALPHA", "CHARLIE", "ECHO", "GAMES"}));
        QVERIFY(j->Title().endsWith(QLatin1Char('*')));

        QVERIFY(j->Choose("DiscCompactDisc"));
        NoDialogsLeft();
        QCOMPARE(j->ListNames(), (QStringList{"ALPHA", "CHARLIE", "ECHO", "GAMES"}));

        const auto saved = j->Temp("compacted.adl");
        j->modals.Expect(QString(), ModalScript::ChooseFile(saved));
        QVERIFY(j->Choose("DiscSaveDiscImageAs"));
        NoDialogsLeft();
        QCOMPARE(j->Title(), QStringLiteral("Sectrove - compacted.adl"));
        // The file it was opened from is as it was.
        QVERIFY(testsupport::ReadHostFile(original) ==
                testsupport::ToFileBytes(img.Bytes(), testsupport::ImageFileKind::AdlInterleaved));

        j->OpenThroughMenu(saved);
        NoDialogsLeft();
        QCOMPARE(j->ListNames(), (QStringList{"ALPHA", "CHARLIE", "ECHO", "GAMES"}));
        QCOMPARE(j->Title(), QStringLiteral("Sectrove - compacted.adl"));

        const auto disc = DiscInFile(saved);
        QCOMPARE(CatalogueProblems(disc), QStringList{});
        QCOMPARE(CataloguePaths(disc), (QStringList{"$.ALPHA", "$.CHARLIE", "$.ECHO", "$.GAMES", "$.GAMES.ELITE"}));
        QCOMPARE(testsupport::ImageBuilder::Adopt(disc).FreeRuns().size(), std::size_t(1));
        for (const auto& item : testsupport::ListTree(disc)) {
            if (item.isDirectory) continue;
            const QString key = QString::fromStdString(item.path).mid(2);
            const auto& want = contents.at(key);
            QCOMPARE(std::size_t(item.length), want.size());
            const auto at = disc.begin() + std::ptrdiff_t(item.start) * 256;
            QVERIFY2(std::equal(want.begin(), want.end(), at), qPrintable(key));
        }
    }

    // Rename Directory in the tree: Return on its own name says nothing; a
    // refused name shows the old one in the row while its message is up.
    void renameDirectoryInTheTree() {
        frmMain& w = j->Open();
        testsupport::ImageBuilder img(2560);
        img.AddDirectory("$", "GAMES");
        img.AddFile("$", {.name = "README", .bytes = std::vector<std::uint8_t>(90, 'r')});
        const auto file = j->Temp("tree.adl");
        testsupport::WriteImageFile(file, img.Bytes(), testsupport::ImageFileKind::AdlInterleaved);
        j->OpenThroughMenu(file);
        QTreeWidgetItem* games = w.TreeRow(1);
        QVERIFY(games);
        QTest::mouseClick(w.tvwDB->viewport(), Qt::LeftButton, {}, w.tvwDB->visualItemRect(games).center());
        QCOMPARE(j->TreeHighlighted(), QStringList{QStringLiteral("GAMES")});
        const auto before = LiveDisc();

        j->WhenEditing(w.tvwDB, QString(), Qt::Key_Return);
        QVERIFY(j->Choose("DirectoryRenameDirectory"));
        NoDialogsLeft();
        QVERIFY(LiveDisc() == before);

        QString shownDuringMessage;
        j->modals.Expect(QStringLiteral("README Already Exists"), [&](QWidget* box) {
            shownDuringMessage = w.TreeRow(1)->text(0);
            ModalScript::Press(QStringLiteral("OK"))(box);
        });
        j->WhenEditing(w.tvwDB, QStringLiteral("README"), Qt::Key_Return);
        QVERIFY(j->Choose("DirectoryRenameDirectory"));
        NoDialogsLeft();
        QCOMPARE(shownDuringMessage, QStringLiteral("GAMES"));
        QCOMPARE(w.TreeRow(1)->text(0), QStringLiteral("GAMES"));
        QCOMPARE(j->TreeHighlighted(), QStringList{QStringLiteral("GAMES")});
        QVERIFY(LiveDisc() == before);
    }

    // A directory row renamed in the list, then in the tree, each edit ended
    // with Return: the name changes on the disc and in both views, the list
    // does not enter the directory, and the renamed row stays selected.
    void renameDirectoryRowsWithReturn() {
        frmMain& w = j->Open();
        testsupport::ImageBuilder img(2560);
        img.AddDirectory("$", "GAMES");
        img.AddFile("$.GAMES", {.name = "ELITE", .bytes = std::vector<std::uint8_t>(50, 'e')});
        img.AddFile("$", {.name = "README", .bytes = std::vector<std::uint8_t>(90, 'r')});
        const auto file = j->Temp("dirs.adl");
        testsupport::WriteImageFile(file, img.Bytes(), testsupport::ImageFileKind::AdlInterleaved);
        j->OpenThroughMenu(file);
        NoDialogsLeft();
        QVERIFY(j->Activate());
        QCOMPARE(j->ListNames(), (QStringList{"GAMES", "README"}));

        // In the list.
        ClickRow(w.lvwDB, 0);
        QCOMPARE(j->ListSelected(), QStringList{QStringLiteral("GAMES")});
        j->WhenEditing(w.lvwDB, QStringLiteral("PLAY"), Qt::Key_Return);
        QVERIFY(j->Choose("FileRenameFile"));
        NoDialogsLeft();
        QCOMPARE(j->ListNames(), (QStringList{"PLAY", "README"}));
        QCOMPARE(j->ListSelected(), QStringList{QStringLiteral("PLAY")});
        QCOMPARE(w.TreeRow(1)->text(0), QStringLiteral("PLAY"));
        QCOMPARE(CataloguePaths(LiveDisc()), (QStringList{"$.PLAY", "$.PLAY.ELITE", "$.README"}));

        // In the tree.
        QTest::mouseClick(w.tvwDB->viewport(), Qt::LeftButton, {}, w.tvwDB->visualItemRect(w.TreeRow(1)).center());
        QCOMPARE(j->TreeHighlighted(), QStringList{QStringLiteral("PLAY")});
        j->WhenEditing(w.tvwDB, QStringLiteral("FUN"), Qt::Key_Return);
        QVERIFY(j->Choose("DirectoryRenameDirectory"));
        NoDialogsLeft();
        QCOMPARE(w.TreeRow(1)->text(0), QStringLiteral("FUN"));
        QCOMPARE(j->TreeHighlighted(), QStringList{QStringLiteral("FUN")});
        QCOMPARE(CataloguePaths(LiveDisc()), (QStringList{"$.FUN", "$.FUN.ELITE", "$.README"}));
        QCOMPARE(CatalogueProblems(LiveDisc()), QStringList{});
    }

    // Save As with a name typed without an extension: the file gets the one of
    // the disc's layout, so the open dialog's disc image filter finds it.
    // Saved so again, the file the name now points at is asked about: No
    // offers the dialog again (cancelled here), Yes replaces it.
    void saveAsAddsTheExtensionAndAsksBeforeReplacing() {
        frmMain& w = j->Open();
        const auto typed = j->Temp("compacted");
        const auto saved = j->Temp("compacted.adl");
        j->modals.Expect(QString(), ModalScript::ChooseFile(typed));
        QVERIFY(j->Choose("DiscSaveDiscImageAs"));
        NoDialogsLeft();
        QVERIFY(!std::filesystem::exists(typed));
        QVERIFY(std::filesystem::exists(saved));
        QCOMPARE(j->Title(), QStringLiteral("Sectrove - compacted.adl"));
        QCOMPARE(CatalogueProblems(DiscInFile(saved)), QStringList{});

        // Changed, then saved under the same typed name: asked, No, cancelled.
        j->WhenEditing(w.tvwDB, QStringLiteral("TOOLS"), Qt::Key_Return);
        QVERIFY(j->Choose("DirectoryNewDirectory"));
        const auto before = testsupport::ReadHostFile(saved);
        j->modals.Expect(QString(), ModalScript::ChooseFile(typed));
        j->modals.Expect(QStringLiteral("compacted.adl already exists"), ModalScript::Press(QStringLiteral("No")));
        j->modals.Expect(QString(), ModalScript::CancelDialog());
        QVERIFY(j->Choose("DiscSaveDiscImageAs"));
        NoDialogsLeft();
        QVERIFY(testsupport::ReadHostFile(saved) == before);
        QVERIFY(!std::filesystem::exists(typed));
        QCOMPARE(j->Title(), QStringLiteral("Sectrove - compacted.adl*"));

        // Yes replaces it.
        j->modals.Expect(QString(), ModalScript::ChooseFile(typed));
        j->modals.Expect(QStringLiteral("compacted.adl already exists"), ModalScript::Press(QStringLiteral("Yes")));
        QVERIFY(j->Choose("DiscSaveDiscImageAs"));
        NoDialogsLeft();
        QVERIFY(!std::filesystem::exists(typed));
        QCOMPARE(CataloguePaths(DiscInFile(saved)), QStringList{QStringLiteral("$.TOOLS")});
        QCOMPARE(j->Title(), QStringLiteral("Sectrove - compacted.adl"));

        // The open dialog's disc image filter shows it.
        j->modals.Expect(QString(), [&](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            QVERIFY(files);
            QVERIFY(files->selectedNameFilter().startsWith(QStringLiteral("Disc Images")));
            files->setDirectory(j->dir.path());
            QVERIFY(QDir(j->dir.path()).entryList(files->nameFilters().first().section('(', 1).chopped(1).split(' '), QDir::Files)
                        .contains(QStringLiteral("compacted.adl")));
            files->reject();
        });
        QVERIFY(j->Choose("DiscOpenDiscImage"));
        NoDialogsLeft();
    }

    // Every CF Card command with no card present, its card dialog answered
    // Cancel or Ok: the open disc stays, nothing else is asked, nothing written.
    void cardCommandsWithNoCard_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("answer");
        for (const char* answer : {"Cancel", "Ok"}) {
            for (const char* item : {"CFCardOpenCFImage", "CFCardBackupCFCard", "CFCardFullBackupCFCard",
                                     "CFCardRestoreCFCard", "CFCardFormatCFCard"}) {
                const bool format = QByteArray(item) == "CFCardFormatCFCard";
                QTest::addRow("%s %s", item, answer)
                    << QString::fromLatin1(item)
                    << (format ? QStringLiteral("Format CF Card") : QStringLiteral("Select CF Card"))
                    << QString::fromLatin1(answer);
            }
        }
    }
    void cardCommandsWithNoCard() {
        QFETCH(QString, item);
        QFETCH(QString, dialog);
        QFETCH(QString, answer);
        j->Open();
        const auto file = FortyFiles(*j);
        j->OpenThroughMenu(file);
        NoDialogsLeft();
        const QString title = j->Title();
        const QStringList rows = j->ListNames();
        const auto disc = LiveDisc();
        const auto folder = std::filesystem::path(file).parent_path();
        const auto filesBefore = FilesIn(folder);

        j->modals.Expect(dialog, ModalScript::Press(answer));
        QVERIFY(j->Choose(item.toLatin1().constData()));
        NoDialogsLeft();
        QCOMPARE(j->Title(), title);
        QCOMPARE(j->ListNames(), rows);
        QVERIFY(LiveDisc() == disc);
        QVERIFY(!Module1::gDirty);
        QCOMPARE(FilesIn(folder), filesBefore);
        // Still the disc of its file: Save writes it back there, unchanged.
        QVERIFY(j->Choose("DiscSaveDiscImage"));
        NoDialogsLeft();
        QVERIFY(DiscInFile(file) == std::vector<std::uint8_t>(disc.begin(), disc.begin() + 655360));
    }

    // With a card present: Cancel keeps the open disc, Ok opens the card's
    // partition, and a backup of it holds the card's catalogue.
    void cardPresentCancelOpenAndBackUp() {
        j->Open();
        const auto file = FortyFiles(*j);
        j->OpenThroughMenu(file);
        testsupport::ImageBuilder img(4096);
        img.AddDirectory("$", "GAMES");
        img.AddFile("$.GAMES", {.name = "ELITE", .bytes = std::vector<std::uint8_t>(2000, 0xE1)});
        img.AddFile("$", {.name = "README", .bytes = std::vector<std::uint8_t>(90, 'r')});
        // The card: a sparse file whose 16-bit words carry the disc's bytes low.
        const auto card = j->Temp("card");
        {
            std::vector<char> words(img.Bytes().size() * 2, 0);
            for (std::size_t i = 0; i < img.Bytes().size(); ++i) words[2 * i] = static_cast<char>(img.Bytes()[i]);
            std::ofstream out(card, std::ios::binary);
            out.write(words.data(), static_cast<std::streamsize>(words.size()));
        }
        std::filesystem::resize_file(card, 8 << 20);
        cf::SetDeviceLister([card] { return std::vector<std::filesystem::path>{card}; });
        const QString row = QString::fromStdString(card.string()) + QStringLiteral(": - Partition 0");
        const QString spec = QString::fromStdString(card.string()) + QStringLiteral(",0");

        const QString title = j->Title();
        QString listed;
        j->modals.Expect(QStringLiteral("Select CF Card"), [&](QWidget* d) {
            listed = d->findChild<QComboBox*>()->currentText();
            ModalScript::Press(QStringLiteral("Cancel"))(d);
        });
        QVERIFY(j->Choose("CFCardOpenCFImage"));
        NoDialogsLeft();
        QCOMPARE(listed, row);
        QCOMPARE(j->Title(), title);
        QCOMPARE(j->ListNames().size(), 40);

        j->modals.Expect(QStringLiteral("Select CF Card"), ModalScript::Press(QStringLiteral("Ok")));
        QVERIFY(j->Choose("CFCardOpenCFImage"));
        NoDialogsLeft();
        QCOMPARE(j->Title(), QStringLiteral("Sectrove - ") + spec);
        QCOMPARE(j->ListNames(), (QStringList{"GAMES", "README"}));

        const auto backup = j->Temp("backup.dat");
        j->modals.Expect(QStringLiteral("Select CF Card"), ModalScript::Press(QStringLiteral("Ok")));
        j->modals.Expect(QString(), ModalScript::ChooseFile(backup));
        QVERIFY(j->Choose("CFCardBackupCFCard"));
        NoDialogsLeft();
        const auto saved = DiscInFile(backup);
        QCOMPARE(CatalogueProblems(saved), QStringList{});
        QCOMPARE(CataloguePaths(saved), (QStringList{"$.GAMES", "$.GAMES.ELITE", "$.README"}));
        QCOMPARE(j->ListNames(), (QStringList{"GAMES", "README"}));
        Module1::DiscImg->CloseFile();
    }

    // Rename File on a row far down the list: accepted, left unchanged, and
    // refused. The row stays selected and in view each time; a refusal shows
    // the old name while its message is up.
    void renameThenTheSelection() {
        frmMain& w = j->Open();
        const auto file = FortyFiles(*j);
        j->OpenThroughMenu(file);
        NoDialogsLeft();
        QCOMPARE(j->ListNames().size(), 40);
        QVERIFY(j->Activate());
        ClickRow(w.lvwDB, 35);
        QCOMPARE(j->ListSelected(), QStringList{QStringLiteral("F35")});
        QVERIFY(w.lvwDB->visualItemRect(w.lvwDB->topLevelItem(0)).bottom() < 0);

        // Accepted.
        j->WhenEditing(w.lvwDB, QStringLiteral("G35"), Qt::Key_Return);
        QTest::keyClick(w.lvwDB, Qt::Key_R, Qt::ControlModifier);
        NoDialogsLeft();
        QCOMPARE(j->ListSelected(), QStringList{QStringLiteral("G35")});
        QCOMPARE(w.lvwDB->currentItem()->text(0), QStringLiteral("G35"));
        QVERIFY(CurrentRowInView(w.lvwDB));

        // Unchanged: nothing said, nothing written.
        const auto before = LiveDisc();
        j->WhenEditing(w.lvwDB, QString(), Qt::Key_Return);
        QTest::keyClick(w.lvwDB, Qt::Key_R, Qt::ControlModifier);
        NoDialogsLeft();
        QVERIFY(LiveDisc() == before);
        QCOMPARE(j->ListSelected(), QStringList{QStringLiteral("G35")});
        QVERIFY(CurrentRowInView(w.lvwDB));

        // Refused: while the message is up the row shows the name it has.
        QString shownDuringMessage;
        j->modals.Expect(QStringLiteral("F01 Already Exists"), [&](QWidget* box) {
            shownDuringMessage = w.lvwDB->currentItem() ? w.lvwDB->currentItem()->text(0) : QString();
            ModalScript::Press(QStringLiteral("OK"))(box);
        });
        j->WhenEditing(w.lvwDB, QStringLiteral("F01"), Qt::Key_Return);
        QTest::keyClick(w.lvwDB, Qt::Key_R, Qt::ControlModifier);
        NoDialogsLeft();
        QCOMPARE(shownDuringMessage, QStringLiteral("G35"));
        QCOMPARE(j->ListSelected(), QStringList{QStringLiteral("G35")});
        QVERIFY(CurrentRowInView(w.lvwDB));
        QVERIFY(LiveDisc() == before);

        // Saved over its file and read back.
        QVERIFY(j->Choose("DiscSaveDiscImage"));
        NoDialogsLeft();
        const auto disc = DiscInFile(file);
        QCOMPARE(CatalogueProblems(disc), QStringList{});
        const QStringList paths = CataloguePaths(disc);
        QCOMPARE(paths.size(), 40);
        QVERIFY(paths.contains(QStringLiteral("$.G35")));
        QVERIFY(!paths.contains(QStringLiteral("$.F35")));
        QVERIFY(paths.contains(QStringLiteral("$.F01")));
    }
    // The row the list shows as current, whether a click or the keyboard made
    // it so (arrows, End, Home, Page Down, typing a name's start), is the row
    // every command acts on: the views, attributes, addresses, Rename, Export,
    // Delete. A tree row made current by the keyboard lists its directory and
    // is the one Rename Directory edits.
    void commandsActOnTheRowMadeCurrentByTheKeyboard() {
        frmMain& w = j->Open();
        viewer::RegisterBuiltInProducers();
        commands::ui::InstallViewCommands(*j->menu, w.FileList());
        // The menus are enabled for the current row, as in the program.
        app::App application(*j->menu);
        application.SetFileList(w.FileList());
        testsupport::ImageBuilder img(2560);
        img.AddFile("$", {.name = "ABC", .load = 0x1100, .exec = 0x1101, .bytes = std::vector<std::uint8_t>(50, 'a')});
        img.AddFile("$", {.name = "a_b", .load = 0x2200, .exec = 0x2202, .bytes = std::vector<std::uint8_t>(60, 'b')});
        img.AddFile("$", {.name = "CHARLIE", .load = 0x3300, .exec = 0x3303,
                          .bytes = std::vector<std::uint8_t>(70, 'c'), .attrs = "LWR"});
        img.AddFile("$", {.name = "DELTA", .load = 0x4400, .exec = 0x4404, .bytes = std::vector<std::uint8_t>(80, 'd')});
        img.AddFile("$", {.name = "ECHO", .load = 0x5500, .exec = 0x5505, .bytes = std::vector<std::uint8_t>(90, 'e')});
        img.AddDirectory("$", "GAMES");
        img.AddFile("$.GAMES", {.name = "ELITE", .bytes = std::vector<std::uint8_t>(40, 'g')});
        const auto file = j->Temp("rows.adl");
        testsupport::WriteImageFile(file, img.Bytes(), testsupport::ImageFileKind::AdlInterleaved);
        j->OpenThroughMenu(file);
        NoDialogsLeft();
        QVERIFY(j->Activate());
        QCOMPARE(j->ListNames(), (QStringList{"ABC", "a_b", "CHARLIE", "DELTA", "ECHO", "GAMES"}));

        // Clicked, then two rows down with the keyboard.
        ClickRow(w.lvwDB, 0);
        QTest::keyClick(w.lvwDB, Qt::Key_Down);
        QTest::keyClick(w.lvwDB, Qt::Key_Down);
        QCOMPARE(j->ListSelected(), QStringList{QStringLiteral("CHARLIE")});

        QVERIFY(j->Choose("FileViewAsHex"));
        QCOMPARE(ViewTitles(), QStringList{QStringLiteral("View File - CHARLIE")});
        CloseViews();
        QVERIFY(j->Choose("FileViewAsText"));
        QCOMPARE(ViewTitles(), QStringList{QStringLiteral("View File - CHARLIE")});
        CloseViews();

        bool lockedShown = false;
        j->modals.Expect(QString(), [&](QWidget* d) {
            auto* attr = qobject_cast<commands::ui::frmAttr*>(d);
            QVERIFY2(attr, qPrintable(ModalScript::Describe(d)));
            lockedShown = attr->chkLocked->isChecked();
            attr->reject();
        });
        QVERIFY(j->Choose("FileSetFileAttributes"));
        NoDialogsLeft();
        QVERIFY2(lockedShown, "the attributes of CHARLIE, which is locked");

        // Addresses: those of the current row shown, and set on it.
        QString loadShown;
        j->modals.Expect(QString(), [&](QWidget* d) {
            auto* addr = qobject_cast<commands::ui::frmAddr*>(d);
            QVERIFY2(addr, qPrintable(ModalScript::Describe(d)));
            loadShown = addr->txtLoad->text();
            addr->txtLoad->setText(QStringLiteral("00007700"));
            QTest::mouseClick(addr->cmdOK, Qt::LeftButton);
        });
        QVERIFY(j->Choose("FileSetFileAddresses"));
        NoDialogsLeft();
        QCOMPARE(loadShown, QStringLiteral("00003300"));
        for (const auto& item : testsupport::ListTree(LiveDisc())) {
            if (item.path == "$.CHARLIE") QCOMPARE(item.load, 0x7700u);
            if (item.path == "$.ABC") QCOMPARE(item.load, 0x1100u);
        }

        // End, then Ctrl+R: the last row is renamed.
        QVERIFY(j->Activate());
        QTest::keyClick(w.lvwDB, Qt::Key_End);
        QCOMPARE(j->ListSelected(), QStringList{QStringLiteral("GAMES")});
        j->WhenEditing(w.lvwDB, QStringLiteral("PLAY"), Qt::Key_Return);
        QTest::keyClick(w.lvwDB, Qt::Key_R, Qt::ControlModifier);
        NoDialogsLeft();
        QCOMPARE(j->ListNames(), (QStringList{"ABC", "a_b", "CHARLIE", "DELTA", "ECHO", "PLAY"}));
        QCOMPARE(j->ListSelected(), QStringList{QStringLiteral("PLAY")});

        // Home, then Page Down, Page Up: the first row again; Ctrl+R edits it.
        QTest::keyClick(w.lvwDB, Qt::Key_Home);
        QTest::keyClick(w.lvwDB, Qt::Key_PageDown);
        QTest::keyClick(w.lvwDB, Qt::Key_PageUp);
        QCOMPARE(j->ListSelected(), QStringList{QStringLiteral("ABC")});
        j->WhenEditing(w.lvwDB, QStringLiteral("FIRST"), Qt::Key_Return);
        QTest::keyClick(w.lvwDB, Qt::Key_R, Qt::ControlModifier);
        NoDialogsLeft();
        QCOMPARE(j->ListNames(), (QStringList{"a_b", "CHARLIE", "DELTA", "ECHO", "FIRST", "PLAY"}));

        // Typing the start of a name makes its row current: Export writes it.
        QTest::keyClicks(w.lvwDB, QStringLiteral("d"));
        QCOMPARE(j->ListSelected(), QStringList{QStringLiteral("DELTA")});
        const auto exported = j->Temp("exported");
        std::filesystem::create_directories(exported);
        j->modals.Expect(QString(), ModalScript::ChooseFile(exported));
        QVERIFY(j->Choose("FileExportFile"));
        NoDialogsLeft();
        QCOMPARE(FilesIn(exported), (QStringList{"DELTA", "DELTA.INF"}));
        QCOMPARE(testsupport::ReadHostFile(exported / "DELTA"), std::vector<std::uint8_t>(80, 'd'));

        // Up once, then Delete File: a_b goes.
        QTest::keyClick(w.lvwDB, Qt::Key_Up);
        QTest::keyClick(w.lvwDB, Qt::Key_Up);
        QCOMPARE(j->ListSelected(), QStringList{QStringLiteral("a_b")});
        QVERIFY(j->Choose("FileDeleteFile"));
        NoDialogsLeft();
        QCOMPARE(j->ListNames(), (QStringList{"CHARLIE", "DELTA", "ECHO", "FIRST", "PLAY"}));

        // The tree: Down from "$" to PLAY lists it; Rename Directory edits that row.
        QTest::mouseClick(w.tvwDB->viewport(), Qt::LeftButton, {}, w.tvwDB->visualItemRect(w.TreeRow(0)).center());
        QTest::keyClick(w.tvwDB, Qt::Key_Down);
        QCOMPARE(j->TreeCurrent(), QStringLiteral("PLAY"));
        QCOMPARE(j->ListNames(), QStringList{QStringLiteral("ELITE")});
        j->WhenEditing(w.tvwDB, QStringLiteral("FUN"), Qt::Key_Return);
        QVERIFY(j->Choose("DirectoryRenameDirectory"));
        NoDialogsLeft();
        QCOMPARE(w.TreeRow(1)->text(0), QStringLiteral("FUN"));
        QCOMPARE(j->ListNames(), QStringList{QStringLiteral("ELITE")});
        // Back in the list: End (its only row) and Ctrl+R.
        QTest::keyClick(w.lvwDB, Qt::Key_End);
        QCOMPARE(Module1::mSelectedItem, 0);
        QVERIFY(j->Activate());
        j->WhenEditing(w.lvwDB, QStringLiteral("ZARCH"), Qt::Key_Return);
        QTest::keyClick(w.lvwDB, Qt::Key_R, Qt::ControlModifier);
        NoDialogsLeft();

        const auto disc = LiveDisc();
        QCOMPARE(CatalogueProblems(disc), QStringList{});
        QCOMPARE(CataloguePaths(disc), (QStringList{"$.CHARLIE", "$.DELTA", "$.ECHO", "$.FIRST", "$.FUN", "$.FUN.ZARCH"}));
    }

    // A row made current with the keyboard, then each command's dialog
    // answered No, Cancel or Escape: the list, the window's mark and the file
    // on disc stay as they were. Then a change: Save As cancelled and Open's
    // question cancelled or answered No keep the change and its mark, and
    // leave the file as it was; Save writes it.
    void noOrCancelLeavesTheFileOnDiscAsItWas() {
        frmMain& w = j->Open();
        app::App application(*j->menu);
        application.SetFileList(w.FileList());
        testsupport::ImageBuilder img(2560);
        img.AddFile("$", {.name = "ABC", .load = 0x1100, .exec = 0x1101, .bytes = std::vector<std::uint8_t>(50, 'a')});
        img.AddFile("$", {.name = "CHARLIE", .load = 0x3300, .exec = 0x3303,
                          .bytes = std::vector<std::uint8_t>(70, 'c'), .attrs = "LWR"});
        img.AddFile("$", {.name = "DELTA", .load = 0x4400, .exec = 0x4404, .bytes = std::vector<std::uint8_t>(80, 'd')});
        const auto file = j->Temp("keep.adl");
        testsupport::WriteImageFile(file, img.Bytes(), testsupport::ImageFileKind::AdlInterleaved);
        const auto original = testsupport::ReadHostFile(file);
        const QStringList names{"ABC", "CHARLIE", "DELTA"};
        QStringList folder;  // as opening the image left it: nothing is added to it
        const auto unchanged = [&](const char* after) {
            QVERIFY2(testsupport::ReadHostFile(file) == original, after);
            QCOMPARE(j->ListNames(), names);
            QCOMPARE(j->Title(), QStringLiteral("Sectrove - keep.adl"));
            QCOMPARE(FilesIn(j->dir.path().toStdString()), folder);
        };
        j->OpenThroughMenu(file);
        NoDialogsLeft();
        folder = FilesIn(j->dir.path().toStdString());
        QVERIFY2(folder.contains(QStringLiteral("keep.adl")), qPrintable(folder.join(' ')));
        QVERIFY(j->Activate());
        ClickRow(w.lvwDB, 0);
        QTest::keyClick(w.lvwDB, Qt::Key_Down);
        QCOMPARE(j->ListSelected(), QStringList{QStringLiteral("CHARLIE")});

        // Rename: the editor left with Escape.
        j->WhenEditing(w.lvwDB, QStringLiteral("OTHER"), Qt::Key_Escape);
        QTest::keyClick(w.lvwDB, Qt::Key_R, Qt::ControlModifier);
        NoDialogsLeft();
        unchanged("rename escaped");

        // Attributes and addresses: changed in the dialog, then Cancel.
        j->modals.Expect(QString(), [](QWidget* d) {
            auto* attr = qobject_cast<commands::ui::frmAttr*>(d);
            QVERIFY2(attr, qPrintable(ModalScript::Describe(d)));
            attr->chkLocked->setChecked(false);
            attr->reject();
        });
        QVERIFY(j->Choose("FileSetFileAttributes"));
        NoDialogsLeft();
        j->modals.Expect(QString(), [](QWidget* d) {
            auto* addr = qobject_cast<commands::ui::frmAddr*>(d);
            QVERIFY2(addr, qPrintable(ModalScript::Describe(d)));
            addr->txtLoad->setText(QStringLiteral("00007700"));
            addr->reject();
        });
        QVERIFY(j->Choose("FileSetFileAddresses"));
        NoDialogsLeft();
        unchanged("attributes and addresses cancelled");
        int charlie = 0;
        for (const auto& item : testsupport::ListTree(LiveDisc())) {
            if (item.path != "$.CHARLIE") continue;
            ++charlie;
            QCOMPARE(item.load, 0x3300u);
            QCOMPARE(item.attrs, std::string("LWR"));
        }
        QCOMPARE(charlie, 1);

        // Export: its folder dialog cancelled writes nothing.
        j->modals.Expect(QString(), ModalScript::CancelDialog());
        QVERIFY(j->Choose("FileExportFile"));
        NoDialogsLeft();
        unchanged("export cancelled");

        // A change: DELTA deleted. The file on disc keeps it until a save.
        QVERIFY(j->Activate());
        QTest::keyClick(w.lvwDB, Qt::Key_End);
        QCOMPARE(j->ListSelected(), QStringList{QStringLiteral("DELTA")});
        QVERIFY(j->Choose("FileDeleteFile"));
        NoDialogsLeft();
        QCOMPARE(j->ListNames(), (QStringList{"ABC", "CHARLIE"}));
        QCOMPARE(j->Title(), QStringLiteral("Sectrove - keep.adl*"));
        QVERIFY(testsupport::ReadHostFile(file) == original);

        j->modals.Expect(QString(), ModalScript::CancelDialog());
        QVERIFY(j->Choose("DiscSaveDiscImageAs"));
        NoDialogsLeft();
        j->modals.Expect(QStringLiteral("Save your changes now"), [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); });
        QVERIFY(j->Choose("DiscOpenDiscImage"));
        NoDialogsLeft();
        j->modals.Expect(QStringLiteral("Save your changes now"), ModalScript::Press(QStringLiteral("No")));
        j->modals.Expect(QString(), ModalScript::CancelDialog());
        QVERIFY(j->Choose("DiscOpenDiscImage"));
        NoDialogsLeft();
        QCOMPARE(j->ListNames(), (QStringList{"ABC", "CHARLIE"}));
        QCOMPARE(j->Title(), QStringLiteral("Sectrove - keep.adl*"));
        QVERIFY(testsupport::ReadHostFile(file) == original);
        QCOMPARE(FilesIn(j->dir.path().toStdString()), folder);

        // Save: the file holds the change, and the mark goes.
        QVERIFY(j->Choose("DiscSaveDiscImage"));
        NoDialogsLeft();
        QCOMPARE(j->Title(), QStringLiteral("Sectrove - keep.adl"));
        QCOMPARE(CataloguePaths(DiscInFile(file)), (QStringList{"$.ABC", "$.CHARLIE"}));
        QCOMPARE(CatalogueProblems(DiscInFile(file)), QStringList{});
    }
};

int RunJourneysTest(int argc, char** argv) {
    // File dialogs as Qt's own widgets, which the journeys answer like any
    // other dialog (a desktop's own dialog would be out of their reach).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    QApplication app(argc, argv);
    JourneysTest test;
    return QTest::qExec(&test, argc, argv);
}
SECTROVE_QTEST_RUN(JourneysTest, RunJourneysTest)
#include "journeys_test.moc"
