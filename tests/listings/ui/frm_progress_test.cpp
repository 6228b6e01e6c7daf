// The *EXALL progress window driven offscreen, and "*EXALL Drive" chosen from
// the real main window's menu.
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "browser/ui/frm_main.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "listings/ui/exall_command.h"
#include "listings/ui/frm_progress.h"
#include "main_window_fixture.h"
#include "support/image_builder.h"
#include "support/ui/qtest_main.h"

namespace {

// Answers at once from its fields, so a run needs no real dialog. A field left empty means that
// nothing was chosen. The folder requests are counted so that a test can tell whether a second run
// got as far as asking.
class FixedDialogs final : public listings::ExAllDialogs {
public:
    std::optional<std::filesystem::path> ChooseFolder() override {
        ++folderAsks;
        return folder;
    }
    std::optional<std::filesystem::path> ChooseListingFile(const std::string&) override { return listing; }
    std::optional<std::filesystem::path> folder, listing;
    int folderAsks = 0;
};

// Each test image carries one file of ten zero bytes. Its name is what identifies the image in the
// finished listing.
testsupport::ImageBuilder Image(std::uint32_t sectors, const std::string& name) {
    testsupport::ImageBuilder img(sectors);
    img.AddFile("$", {.name = name, .bytes = std::vector<std::uint8_t>(10)});
    return img;
}

}  // namespace

// Qt Test runs each private slot as a test of its own, apart from init and cleanup, which it calls
// around every one of them.
class FrmProgressTest : public QObject {
    Q_OBJECT

private slots:
    // The state in Module1 is global and outlives a test. The test of the Return key, for one,
    // starts by expecting gCancel to be clear, while the test before it leaves the flag set.
    void init() { Module1::ResetAll(); }
    void cleanup() { Module1::ResetAll(); }

    void layoutAsGiven() {
        frmProgress w;
        QCOMPARE(w.windowTitle(), QStringLiteral("*EXALL Progress"));
        QCOMPARE(w.size(), QSize(331, 121));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(w.minimumSize(), QSize(331, 121));
        QCOMPARE(w.maximumSize(), QSize(331, 121));
        QCOMPARE(w.windowModality(), Qt::NonModal);
        QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
        QCOMPARE(w.txtImages->text(), QStringLiteral("Found 0 Images"));
        QCOMPARE(w.txtImages->alignment(), Qt::AlignCenter);
        QCOMPARE(w.txtImages->geometry().topLeft(), QPoint(20, 14));
        QCOMPARE(w.txtImages->width(), 291);
        QCOMPARE(w.pb->maximum(), 100);
        QCOMPARE(w.pb->value(), 0);
        QCOMPARE(w.pb->geometry().topLeft(), QPoint(20, 49));
        QCOMPARE(w.Cancel->text(), QStringLiteral("Cancel"));
        QVERIFY(w.Cancel->isDefault());
        QCOMPARE(w.Cancel->geometry().topLeft(), QPoint(231, 81));
    }

    void cancelSetsTheFlagAndNothingElse() {
        frmProgress w;
        w.show();
        // A third of the way shows the difference between the two values: the bar holds whole
        // numbers and stands at 33, while Value() still returns the exact fraction.
        w.SetValue(100.0 / 3.0);
        QTest::mouseClick(w.Cancel, Qt::LeftButton);
        QVERIFY(Module1::gCancel);
        // A second click must leave the flag set, so the button is no toggle. The window also
        // stays up, since closing it is the business of the run.
        QTest::mouseClick(w.Cancel, Qt::LeftButton);
        QVERIFY(Module1::gCancel);
        QVERIFY(w.isVisible());
        QCOMPARE(w.pb->value(), 33);
        QCOMPARE(w.Value(), 100.0 / 3.0);
        QCOMPARE(w.txtImages->text(), QStringLiteral("Found 0 Images"));
    }

    void returnCancelsEscapeDoesNot() {
        frmProgress w;
        w.show();
        // A plain QDialog would close on Escape. This key is tried first because Return sets the
        // flag, after which an effect of Escape on it could no longer be seen.
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!Module1::gCancel);
        QVERIFY(w.isVisible());
        QTest::keyClick(&w, Qt::Key_Return);
        QVERIFY(Module1::gCancel);
        QVERIFY(w.isVisible());
    }

    void closeBoxActsAsCancelAndKeepsTheWindow() {
        // Made with new because the window is deleted after Finish, which a window on the stack
        // would not survive. The QPointer turns null at the deletion, and that is how the test
        // notices it.
        QPointer<frmProgress> w = new frmProgress;
        w->show();
        // close() returns false when the window turns the request down. The attempt counts as a
        // cancel, and Finish is what really takes the window away.
        QVERIFY(!w->close());
        QVERIFY(Module1::gCancel);
        QVERIFY(w->isVisible());
        w->Finish();
        // The deletion happens through the event loop, so the test keeps processing events until
        // the pointer is null.
        QTRY_VERIFY(w.isNull());
    }

    void eachRunMakesANewWindowThatTheRunCloses() {
        ExAllProgressWindow progress;
        progress.Show();
        QPointer<frmProgress> first = progress.Window();
        QVERIFY(first);
        progress.SetLabel("Found 2 Images");
        progress.SetValue(50.0);
        QCOMPARE(first->txtImages->text(), QStringLiteral("Found 2 Images"));
        QCOMPARE(first->pb->value(), 50);
        progress.Close();
        // Window() is empty as soon as Close returns, while the old window itself may live until
        // events are processed.
        QVERIFY(!progress.Window());
        QTRY_VERIFY(first.isNull());
        progress.Show();
        QVERIFY(progress.Window());
        // The new window starts with the label for zero images, so nothing of the earlier run's
        // "Found 2 Images" is carried over.
        QCOMPARE(progress.Window()->txtImages->text(), QStringLiteral("Found 0 Images"));
        progress.Close();
    }

    void menuCommandListsAndOpensTheLastImage() {
        MainWindowFixture f;
        frmMain& w = f.Make();
        FixedDialogs dialogs;
        listings::ui::ExAllCommand command(*f.menu, w, &dialogs);
        const auto folder = f.Temp("discs");
        std::filesystem::create_directories(folder / "sub");
        // The two images differ in name, size and format, and one lies in a subfolder, so the run
        // has to pick a loader for each. 2560 sectors of 256 bytes make 640K, and 1280 make 320K.
        testsupport::WriteImageFile(folder / "a.adl", Image(2560, "AAA").Bytes(), testsupport::ImageFileKind::AdlInterleaved);
        testsupport::WriteImageFile(folder / "sub" / "b.adf", Image(1280, "BBB").Bytes(), testsupport::ImageFileKind::Adf);
        dialogs.folder = folder;
        dialogs.listing = f.Temp("exall.txt");
        QVERIFY(f.menu->IsActive(*f.menu->Bar().Find({"DiscMenu", "DiscEXALLDrive"})));
        bool shownDuringTheRun = false;
        // Choose returns only when the run is over, so the check is queued beforehand. It fires
        // when the run first processes events, while the progress window is up.
        QTimer::singleShot(0, [&] {
            frmProgress* p = command.Progress().Window();
            shownDuringTheRun = p && p->isVisible() && p->windowTitle() == "*EXALL Progress";
        });
        const auto result = f.menu->Choose("DiscEXALLDrive");
        QVERIFY(result.has_value());
        QVERIFY(!*result);
        QVERIFY(shownDuringTheRun);
        QVERIFY(!command.Progress().Window());
        // A folder's own images come before those of its subfolders, so b.adf is loaded last and
        // remains the open disc.
        QCOMPARE(w.windowTitle(), QStringLiteral("Sectrove - b.adf"));
        QCOMPARE(Module1::gsFile, folder / "sub" / "b.adf");
        const auto bytes = testsupport::ReadHostFile(f.Temp("exall.txt"));
        const std::string text(bytes.begin(), bytes.end());
        QVERIFY(text.find("AAA        WR (00)") != std::string::npos);
        QVERIFY(text.find("BBB        WR (00)") != std::string::npos);
        QVERIFY(text.find((folder / "sub" / "b.adf").string() + "\r\n") != std::string::npos);
    }

    void cancelButtonDuringTheScanStopsTheRun() {
        MainWindowFixture f;
        frmMain& w = f.Make();
        FixedDialogs dialogs;
        listings::ui::ExAllCommand command(*f.menu, w, &dialogs);
        const auto folder = f.Temp("discs");
        std::filesystem::create_directories(folder);
        for (const char* n : {"a.adf", "b.adf", "c.adf"})
            testsupport::WriteImageFile(folder / n, Image(1280, "X").Bytes(), testsupport::ImageFileKind::Adf);
        dialogs.folder = folder;
        dialogs.listing = f.Temp("exall.txt");
        // Clicks the button from within the run, at the first chance the event loop gets, which is
        // while the folder is still being scanned.
        QTimer::singleShot(0, [&] {
            if (frmProgress* p = command.Progress().Window()) QTest::mouseClick(p->Cancel, Qt::LeftButton);
        });
        (void)f.menu->Choose("DiscEXALLDrive");
        QVERIFY(Module1::gCancel);
        // The listing file exists but is empty: it had been created by then, and no image was
        // listed. The title below confirms that the disc open before the run is still the open
        // one.
        QCOMPARE(std::filesystem::file_size(f.Temp("exall.txt")), std::uintmax_t{0});
        QCOMPARE(w.windowTitle(), QStringLiteral("Sectrove - NewDisc.adl*"));
    }

    void commandsThatReplaceTheDiscAreRefusedDuringTheRun() {
        MainWindowFixture f;
        frmMain& w = f.Make();
        Module1::gDirty = false;
        FixedDialogs dialogs;
        listings::ui::ExAllCommand command(*f.menu, w, &dialogs);
        const auto folder = f.Temp("discs");
        std::filesystem::create_directories(folder);
        testsupport::WriteImageFile(folder / "a.adf", Image(1280, "AAA").Bytes(), testsupport::ImageFileKind::Adf);
        dialogs.folder = folder;
        dialogs.listing = f.Temp("exall.txt");
        const auto previous = f.Temp("previous.adf");
        testsupport::WriteImageFile(previous, Image(1280, "PREV").Bytes(), testsupport::ImageFileKind::Adf);
        // Gives the run a known disc to start from, so that a change of gsRoot during the scan
        // would show.
        QVERIFY(w.OpenDisc(previous));
        std::string rootDuringTheRun;
        QTimer::singleShot(0, [&] {
            // Tries to open a disc, to make a new one and to start a second *EXALL, all from
            // inside the first run. Any of these would replace the disc or the state that the run
            // depends on.
            f.menu->Choose("DiscOpenDiscImage");
            f.menu->Choose("NewDiscImageTrackDSD640Kadl");
            f.menu->Choose("DiscEXALLDrive");
            rootDuringTheRun = Module1::gsRoot;  // still scanning: nothing loaded yet
        });
        (void)f.menu->Choose("DiscEXALLDrive");
        QCOMPARE(rootDuringTheRun, std::string("previous.adf"));
        QCOMPARE(f.dialogs.opens, 0);
        // One request for a folder belongs to the outer run, so the nested command was turned away
        // before its dialog. The results below show that the outer run then finished normally.
        QCOMPARE(dialogs.folderAsks, 1);
        QCOMPARE(Module1::gsFile, folder / "a.adf");
        QCOMPARE(w.windowTitle(), QStringLiteral("Sectrove - a.adf"));
    }

    void closingTheMainWindowDuringTheRunOffersToAbortIt() {
        MainWindowFixture f;
        frmMain& w = f.Make();
        FixedDialogs dialogs;
        listings::ui::ExAllCommand command(*f.menu, w, &dialogs);
        const auto folder = f.Temp("discs");
        std::filesystem::create_directories(folder);
        for (const char* n : {"a.adf", "b.adf", "c.adf"})
            testsupport::WriteImageFile(folder / n, Image(1280, "X").Bytes(), testsupport::ImageFileKind::Adf);
        dialogs.folder = folder;
        dialogs.listing = f.Temp("exall.txt");
        Module1::gDirty = false;
        f.messages.answers = {true, false};  // abort the run; then do not save the disc
        bool openDuringTheRun = false;
        QTimer::singleShot(0, [&] {
            // The close request arrives in the middle of the run, and the window must outlive it,
            // because the code of the run is still on the call stack.
            w.close();
            openDuringTheRun = w.isVisible();
        });
        (void)f.menu->Choose("DiscEXALLDrive");
        QVERIFY(openDuringTheRun);
        QVERIFY(!f.messages.asked.empty());
        // The question names the operation by the title of its progress window.
        QCOMPARE(f.messages.asked.front(), std::string("Abort Operation In Progress : *EXALL Progress"));
        QCOMPARE(std::filesystem::file_size(f.Temp("exall.txt")), std::uintmax_t{0});
        // Agreeing to abort does not drop the request to close. The window goes away once the run
        // has ended, with events being processed until then.
        QTRY_VERIFY(!w.isVisible());
    }
};

SECTROVE_QTEST_MAIN(FrmProgressTest)
#include "frm_progress_test.moc"
