// Host files dropped on the real tree and list: where they go, in what order,
// and the one refresh 100 ms after the last drop.
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <fstream>

#include "browser/ui/catalogue_views.h"
#include "catalogue/catalogue_editors.h"
#include "disc/catalogue_readers.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "main_window_fixture.h"
#include "support/image_builder.h"
#include "support/ui/qtest_main.h"

using testsupport::ImageBuilder;
using testsupport::ImageFileKind;

namespace {

struct Import {
    std::int64_t sector;
    std::string name;
    bool operator==(const Import&) const = default;
};

// A drop of host files at `pos`, with a link that is no local file among them.
bool DropFiles(QAbstractItemView* view, const std::vector<std::filesystem::path>& files, QPoint pos) {
    QList<QUrl> urls = MainWindowFixture::FileUrls(files);
    urls << QUrl(QStringLiteral("https://example.org/not-a-file"));
    return MainWindowFixture::DropUrls(view, urls, pos);
}

}  // namespace

class DropsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<MainWindowFixture> f;
    std::vector<Import> imports;
    std::set<std::string> refuse;
    ImageBuilder img{2560};

    // Host files of those names in the test's folder.
    std::vector<std::filesystem::path> Files(std::initializer_list<const char*> names) {
        std::vector<std::filesystem::path> paths;
        for (const char* n : names) {
            paths.push_back(f->Temp(n));
            std::ofstream(paths.back()) << n;
        }
        return paths;
    }

    QStringList ListNames() const {
        QStringList names;
        for (int i = 0; i < f->window->lvwDB->topLevelItemCount(); ++i) names << f->window->lvwDB->topLevelItem(i)->text(0);
        return names;
    }

    // Opens a disc with directories A (holding B) and C, and a window whose
    // importer records each item and, standing in for the real import, makes a
    // directory of the item's name (a folder asks for the tree to be rebuilt).
    frmMain& Open() {
        f->services.importer = [this](std::int64_t sector, const std::filesystem::path& item) {
            const std::string name = item.filename().string();
            imports.push_back({sector, name});
            if (refuse.contains(name)) return true;
            if (std::filesystem::is_directory(item)) Module1::gRebuildTree = true;
            Module2::NewDirectory(sector, name);
            return false;
        };
        img.AddDirectory("$", "A");
        img.AddDirectory("$.A", "B");
        img.AddDirectory("$", "C");
        const auto path = f->Temp("drop.adl");
        testsupport::WriteImageFile(path, img.Bytes(), ImageFileKind::AdlInterleaved);
        frmMain& w = f->Make();
        w.OpenDisc(path);
        return w;
    }

private slots:
    void init() {
        f = std::make_unique<MainWindowFixture>();
        imports.clear();
        refuse.clear();
        img = ImageBuilder(2560);
    }
    void cleanup() { f.reset(); }

    void filesDroppedOnTheListGoIntoTheListedDirectoryThenOneRefresh() {
        frmMain& w = Open();
        w.tvwDB_CellClick(2, 0);  // list B
        const std::int64_t b = img.DirectorySector("$.A.B");
        QCOMPARE(Module1::mSelectedNode, b);
        QSignalSpy refreshed(w.tmrRefresh, &QTimer::timeout);
        const auto files = Files({"ONE", "TWO", "THREE"});
        // Dropped on the empty area of the list: the row under the pointer plays no part.
        QVERIFY(DropFiles(w.lvwDB, files, QPoint(50, 50)));
        QCOMPARE(imports, (std::vector<Import>{{b, "ONE"}, {b, "TWO"}, {b, "THREE"}}));
        QCOMPARE(ListNames(), QStringList{});
        QVERIFY(w.tmrRefresh->isActive());
        QVERIFY(w.tmrRefresh->isSingleShot());
        QCOMPARE(w.tmrRefresh->interval(), 100);
        QCOMPARE(refreshed.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, 10000);
        QCOMPARE(ListNames(), (QStringList{"ONE", "THREE", "TWO"}));
        QCOMPARE(MainWindowFixture::TreeShape(w.tvwDB), (QStringList{"$", "  A", "    B", "  C"}));  // not rebuilt
        QVERIFY(w.windowTitle().endsWith('*'));
        QVERIFY2(!w.tmrRefresh->isActive(), "one refresh, and no other to come");
    }

    // A refused item does not end the drop: the items after it are imported,
    // the refused one is named at the drop's end, and the refresh follows.
    void aRefusedItemDoesNotStopTheDropAndTheRefreshFollows() {
        frmMain& w = Open();
        refuse = {"TWO"};
        QSignalSpy refreshed(w.tmrRefresh, &QTimer::timeout);
        const auto files = Files({"ONE", "TWO", "THREE"});
        QVERIFY(DropFiles(w.lvwDB, files, QPoint(10, 10)));
        QCOMPARE(imports, (std::vector<Import>{{2, "ONE"}, {2, "TWO"}, {2, "THREE"}}));
        // The link among the files is named too.
        QCOMPARE(f->messages.shown, std::vector<std::string>{"Dropped Items Not Found : https://example.org/not-a-file\n"
                                                             "Dropped Items Not Imported : " + files[1].string()});
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, 10000);
        QVERIFY(ListNames().contains("ONE"));
        QVERIFY(ListNames().contains("THREE"));
    }

    void aDropOnATreeRowGoesIntoThatRowsDirectory() {
        frmMain& w = Open();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QPoint onC = w.tvwDB->visualItemRect(w.TreeRow(3)).center();
        QTest::mouseMove(w.tvwDB->viewport(), onC);
        QCOMPARE(Module1::gDropRow, 3);
        QVERIFY(DropFiles(w.tvwDB, Files({"X"}), onC));
        QCOMPARE(imports, (std::vector<Import>{{img.DirectorySector("$.C"), "X"}}));
        QCOMPARE(Module1::mSelectedNode, 2);  // the listed directory is not the target
    }

    void aDropBelowTheRowsGoesIntoTheSelectedTreeRow() {
        frmMain& w = Open();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.tvwDB_CellClick(1, 0);
        const QPoint below(20, w.tvwDB->viewport()->height() - 5);
        QCOMPARE(w.TreeRowAt(below), -1);
        QVERIFY(DropFiles(w.tvwDB, Files({"Y"}), below));
        QCOMPARE(imports, (std::vector<Import>{{img.DirectorySector("$.A"), "Y"}}));
        QCOMPARE(Module1::gDropRow, 1);
        // Releasing the button over the tree forgets the row.
        QTest::mouseRelease(w.tvwDB->viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(Module1::gDropRow, -1);
    }

    void aDropBeforeThePointerEverMovedGoesIntoTheRoot() {
        frmMain& w = Open();
        QCOMPARE(Module1::gDropRow, 0);
        w.tvwDB_DropObject(Files({"Z"}));
        QCOMPARE(imports, (std::vector<Import>{{2, "Z"}}));
    }

    void aStaleRowIsNeverRead() {
        frmMain& w = Open();
        w.TreeRow(1)->setExpanded(false);  // B's row goes away
        Module1::gDropRow = 3;
        w.tvwDB_DropObject(Files({"Z"}));
        QVERIFY(imports.empty());
        QVERIFY(!w.tmrRefresh->isActive());
    }

    void aFolderRebuildsTheTreeAndListsTheRoot() {
        frmMain& w = Open();
        w.tvwDB_CellClick(1, 0);
        std::filesystem::create_directory(f->Temp("FOLDER"));
        QSignalSpy refreshed(w.tmrRefresh, &QTimer::timeout);
        QVERIFY(DropFiles(w.lvwDB, {f->Temp("FOLDER")}, QPoint(10, 10)));
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, 10000);
        QCOMPARE(MainWindowFixture::TreeShape(w.tvwDB), (QStringList{"$", "  A", "    B", "    FOLDER", "  C"}));
        QCOMPARE(Module1::mSelectedNode, 2);
        QCOMPARE(Module1::gSelectedNode, 0);
        QCOMPARE(ListNames(), (QStringList{"A", "C"}));
        QVERIFY(!Module1::gRebuildTree);
    }

    void aSecondDropRestartsTheCountdownAndOneRefreshFollowsBoth() {
        frmMain& w = Open();
        QSignalSpy refreshed(w.tmrRefresh, &QTimer::timeout);
        // A countdown that never runs out during the test: the test fires it.
        constexpr int kHour = 3'600'000;
        w.tmrRefresh->setInterval(kHour);
        // A coarse timer may round a long countdown by minutes; its remaining time
        // would then say nothing.
        w.tmrRefresh->setTimerType(Qt::PreciseTimer);
        QVERIFY(DropFiles(w.lvwDB, Files({"P"}), QPoint(10, 10)));
        QVERIFY(w.tmrRefresh->isActive());
        // Some of the countdown goes by; a countdown that was not started again
        // could only have less left after the second drop.
        QTRY_VERIFY_WITH_TIMEOUT(w.tmrRefresh->remainingTime() < kHour - 300, 60000);
        QVERIFY(DropFiles(w.lvwDB, Files({"Q"}), QPoint(10, 10)));
        QVERIFY(w.tmrRefresh->isActive());
        QVERIFY2(w.tmrRefresh->remainingTime() > kHour - 300, "the countdown starts again from the second drop");
        QCOMPARE(ListNames(), (QStringList{"A", "C"}));
        // The countdown runs out: its timeout, as the timer would give it.
        w.tmrRefresh->stop();
        w.tmrRefresh_Action();
        QCOMPARE(ListNames(), (QStringList{"A", "C", "P", "Q"}));
        QCoreApplication::processEvents();
        QCOMPARE(refreshed.count(), 0);
        QVERIFY(!w.tmrRefresh->isActive());
    }

    void whileAnOperationRunsNothingIsTaken() {
        frmMain& w = Open();
        auto hold = ops::TryAcquire("Receive Disc");
        QVERIFY(hold.has_value());
        QVERIFY(!DropFiles(w.lvwDB, Files({"N"}), QPoint(10, 10)));
        QVERIFY(!DropFiles(w.tvwDB, Files({"N"}), QPoint(10, 10)));
        w.tvwDB_DropObject(Files({"N"}));
        w.lvwDB_DropObject(Files({"N"}));
        QVERIFY(imports.empty());
        QVERIFY(!w.tmrRefresh->isActive());
        hold->Release();
        QVERIFY(DropFiles(w.lvwDB, Files({"N"}), QPoint(10, 10)));
        QCOMPARE(imports, (std::vector<Import>{{2, "N"}}));
    }

    void withoutAnImporterNothingIsTaken() {
        frmMain& w = f->Make();
        QVERIFY(!DropFiles(w.lvwDB, Files({"N"}), QPoint(10, 10)));
        QVERIFY(!DropFiles(w.tvwDB, Files({"N"}), QPoint(10, 10)));
        QVERIFY(!w.tmrRefresh->isActive());
    }
};

SECTROVE_QTEST_MAIN(DropsTest)
#include "drops_test.moc"
