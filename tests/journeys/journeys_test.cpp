// Journeys through the main window as a user makes them: menus chosen in the
// menu bar, keys typed, files dropped, every dialog answered as it appears;
// each ends with what the window shows and what the disc (or the saved file,
// read by the test's own catalogue reader) holds.
#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>

#include "browser/ui/catalogue_views.h"
#include "disc/module1.h"
#include "support/image_builder.h"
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
};

int main(int argc, char** argv) {
    // File dialogs as Qt's own widgets, which the journeys answer like any
    // other dialog (a desktop's own dialog would be out of their reach).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    QApplication app(argc, argv);
    JourneysTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "journeys_test.moc"
