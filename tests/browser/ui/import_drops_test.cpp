// Host files and folders dropped on the real window with the real import behind
// it: folder trees and side files arrive in the catalogue, the tree is rebuilt,
// and a refused item shows its message and ends the drop.
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <fstream>

#include "browser/ui/catalogue_views.h"
#include "catalogue/import.h"
#include "disc/module1.h"
#include "main_window_fixture.h"
#include "support/catalogue_checker.h"
#include "support/image_builder.h"
#include "support/ui/qtest_main.h"

using testsupport::ImageBuilder;

namespace {

// The drag from a file manager: enter, move and drop of file URLs at `pos`.
bool Drop(QAbstractItemView* view, const std::vector<std::filesystem::path>& items, QPoint pos) {
    // `pos` is in viewport coordinates, as DropUrls sends its events to the view's viewport. False
    // means that the view refused the drag or the drop.
    return MainWindowFixture::DropUrls(view, MainWindowFixture::FileUrls(items), pos);
}

// Opening an ofstream does not create folders, so the parents are made first; a nested path such
// as games/sub/x depends on it.
std::filesystem::path Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps the line ends as each test gives them, "\r\n" or "\n". The temporary
    // stream closes at the end of the statement, so the bytes are written before the path is used
    // in a drop.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Checks the catalogue in the open image, not what the window displays, so it needs no wait for a
// refresh. The tests expect an empty list.
std::vector<std::string> Problems() {
    return testsupport::CheckCatalogue([](std::int64_t o) { return Module1::DiscImg->Data(o); });
}

}  // namespace

// A test first calls Open, since ListNames reads f->window. The import is finished when Drop
// returns, but the tree and list are rebuilt later by tmrRefresh, so checks on the widgets wait
// for its timeout while checks through Object and Problems do not.
class ImportDropsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<MainWindowFixture> f;

    frmMain& Open(const ImageBuilder& img) {
        // The fixture leaves the importer unset. It has to be in the services before Make builds
        // the window from them.
        f->services.importer = [](std::int64_t sector, const std::filesystem::path& item) {
            return Module2::ImportFile(sector, item);
        };
        const auto path = f->Temp("drop.adl");
        // The image goes through a real file, so the window loads it by its ordinary OpenDisc
        // path.
        testsupport::WriteImageFile(path, img.Bytes(), testsupport::ImageFileKind::AdlInterleaved);
        frmMain& w = f->Make();
        w.OpenDisc(path);
        return w;
    }

    QStringList ListNames() const {
        QStringList names;
        for (int i = 0; i < f->window->lvwDB->topLevelItemCount(); ++i) names << f->window->lvwDB->topLevelItem(i)->text(0);
        return names;
    }

    // Finds an object by its full path, matched exactly, case included. The tree is listed again
    // at each call, so the result follows the latest import. An absent path gives a default item,
    // which then fails the comparison on its fields.
    static testsupport::TreeItem Object(const std::string& path) {
        for (const auto& item : testsupport::ListTree([](std::int64_t o) { return Module1::DiscImg->Data(o); })) {
            if (item.path == path) return item;
        }
        return {};
    }

private slots:
    void init() { f = std::make_unique<MainWindowFixture>(); }
    void cleanup() { f.reset(); }

    void aDroppedFolderTreeAndFileArriveWithTheirSideFiles() {
        ImageBuilder img(2560);
        img.AddDirectory("$", "A");
        frmMain& w = Open(img);
        // A folder's side file lies beside the folder, not in it. It also supplies the name: the
        // host's "games" is expected as GAMES.
        Write(f->Temp("games.INF"), "GAMES      DR\n");
        Write(f->Temp("games/elite.bin"), std::string(700, 'E'));
        // The third number is the length in hex: 2BC is 700, the size of the file written above.
        Write(f->Temp("games/elite.bin.INF"), "ELITE      00001900 0000801F 000002BC LR\r\n");
        Write(f->Temp("games/sub.INF"), "SUB        D\n");
        // This file has no side file, so its host name is expected unchanged, in lower case.
        Write(f->Temp("games/sub/x"), "x");
        Write(f->Temp("tune.bin"), std::string(10, 'T'));
        // Here the name carries its directory and the addresses have six digits. FF8023 is
        // expected back as FFFF8023, widened to 32 bits.
        Write(f->Temp("tune.bin.INF"), "$.TUNE     FF1900 FF8023 00000A L\n");
        // The spy is connected before the drop so that no timeout is missed.
        QSignalSpy refreshed(w.tmrRefresh, &QTimer::timeout);
        QVERIFY(Drop(w.lvwDB, {f->Temp("games"), f->Temp("tune.bin")}, QPoint(10, 10)));
        // One refresh serves both dropped items. The widgets are compared after it, as they may
        // still show the old catalogue before.
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, 10000);
        QCOMPARE(MainWindowFixture::TreeShape(w.tvwDB), (QStringList{"$", "  A", "  GAMES", "    SUB"}));
        QCOMPARE(ListNames(), (QStringList{"A", "GAMES", "TUNE"}));
        QCOMPARE(Problems(), std::vector<std::string>{});
        QCOMPARE(Object("$.GAMES.ELITE").load, 0x1900u);
        QCOMPARE(Object("$.GAMES.ELITE").length, 700u);
        QCOMPARE(Object("$.GAMES.ELITE").attrs, std::string("LR"));
        QCOMPARE(Object("$.GAMES.SUB.x").length, 1u);
        QCOMPARE(Object("$.TUNE").exec, 0xFFFF8023u);
        QVERIFY(f->messages.shown.empty());
        QVERIFY(w.windowTitle().endsWith('*'));
    }

    // A refused item shows its message; the items after it are imported, and
    // the message at the drop's end names the host item refused.
    void aRefusedItemShowsItsMessageAndTheDropGoesOn() {
        frmMain& w = Open(ImageBuilder(2560));
        const auto one = Write(f->Temp("ONE"), "1");
        // 2560 sectors of 256 bytes are 655,360 bytes, the whole disc. The catalogue needs room
        // too, so this file cannot fit.
        const auto big = Write(f->Temp("BIG"), std::string(2560 * 256, 'B'));
        const auto two = Write(f->Temp("TWO"), "2");
        QSignalSpy refreshed(w.tmrRefresh, &QTimer::timeout);
        QVERIFY(Drop(w.lvwDB, {one, big, two}, QPoint(10, 10)));
        // The messages are there as soon as Drop returns, before the refresh: first the reason,
        // then the summary with the host path.
        QCOMPARE(f->messages.shown, (std::vector<std::string>{"Not Enough Free Contiguous Space on Disc",
                                                              "Dropped Items Not Imported : " + big.string()}));
        QCOMPARE(f->messages.titles, (std::vector<std::string>{"", ""}));
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, 10000);
        // TWO came after BIG in the drop, so its presence shows that the refusal did not stop the
        // rest.
        QCOMPARE(ListNames(), (QStringList{"ONE", "TWO"}));
        QCOMPARE(Problems(), std::vector<std::string>{});
    }

    // What names no local file (another scheme's URL, a name without a
    // scheme) is named in the message at the drop's end; the files arrive.
    void itemsThatNameNoLocalFileAreNamedAtTheEnd() {
        frmMain& w = Open(ImageBuilder(2560));
        const auto one = Write(f->Temp("ONE"), "1");
        const auto two = Write(f->Temp("TWO"), "2");
        QList<QUrl> urls = MainWindowFixture::FileUrls({one});
        // Both stand between two good files, so TWO arrives only if they are passed over.
        urls << QUrl(QStringLiteral("http://example.com/games.adl")) << QUrl(QStringLiteral("rel.txt"));
        urls << MainWindowFixture::FileUrls({two});
        QSignalSpy refreshed(w.tmrRefresh, &QTimer::timeout);
        // Row 0 is the root, so the files are expected at the top level.
        QVERIFY(MainWindowFixture::DropUrls(w.tvwDB, urls, w.tvwDB->visualItemRect(w.TreeRow(0)).center()));
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, 10000);
        QCOMPARE(ListNames(), (QStringList{"ONE", "TWO"}));
        QCOMPARE(f->messages.shown,
                 std::vector<std::string>{"Dropped Items Not Found : http://example.com/games.adl, rel.txt"});
    }

    // A drag source that names files by relative URLs, or files since gone:
    // the items found arrive, and the one message at the end names the rest.
    void itemsThatCannotBeFoundAreNamedAtTheEnd() {
        frmMain& w = Open(ImageBuilder(2560));
        const auto one = Write(f->Temp("ONE"), "1");
        const auto two = Write(f->Temp("TWO"), "2");
        QList<QUrl> urls = MainWindowFixture::FileUrls({one});
        // This URL has the file scheme but a relative path, and the message gives it as plain
        // notes.txt.
        urls << QUrl(QStringLiteral("file:notes.txt"));
        // GONE is a path that is never written, so its URL is well formed but leads to nothing.
        urls << MainWindowFixture::FileUrls({f->Temp("GONE"), two});
        QSignalSpy refreshed(w.tmrRefresh, &QTimer::timeout);
        QVERIFY(MainWindowFixture::DropUrls(w.lvwDB, urls, QPoint(10, 10)));
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, 10000);
        QCOMPARE(ListNames(), (QStringList{"ONE", "TWO"}));
        QCOMPARE(f->messages.shown,
                 std::vector<std::string>{"Dropped Items Not Found : notes.txt, " + f->Temp("GONE").string()});
    }

    void aDropOnATreeRowImportsIntoThatDirectory() {
        ImageBuilder img(2560);
        img.AddDirectory("$", "A");
        img.AddDirectory("$", "C");
        frmMain& w = Open(img);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The rows are $, A and C, so row 2 is C. The rectangle is in viewport coordinates, as
        // DropUrls expects.
        const QPoint onC = w.tvwDB->visualItemRect(w.TreeRow(2)).center();
        QTest::mouseMove(w.tvwDB->viewport(), onC);
        QVERIFY(Drop(w.tvwDB, {Write(f->Temp("NOTE"), "note")}, onC));
        // The path shows that the file went into C, not the root or A. It is read from the image,
        // so no refresh is awaited.
        QCOMPARE(Object("$.C.NOTE").length, 4u);
        QCOMPARE(Problems(), std::vector<std::string>{});
    }
};

SECTROVE_QTEST_MAIN(ImportDropsTest)
#include "import_drops_test.moc"
