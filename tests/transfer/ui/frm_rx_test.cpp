// The transfer progress window and the completion sound, driven offscreen.
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include "disc/module1.h"
#include "prefs/xml_preferences.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"
#include "support/ui/qtest_main.h"
#include "transfer/ui/frm_rx.h"
#include "transfer/ui/transfer_menu.h"

// Drives the real window with synthetic keys and clicks and reads the result from its widgets and
// from the global TXAbort flag. Each case gets its own fake host and a temporary preferences
// folder, so a window position stored by one case is not written into the next one's folder.
// TXAbort is not reset in init; the cases rely on Open to clear it.
class FrmRxTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<TempDir> dir;

private slots:
    void init() {
        host = std::make_unique<FakeHost>();
        dir = std::make_unique<TempDir>();
        const auto folder = dir->path();
        // The folder is captured by value, so the provider does not depend on dir, which cleanup
        // destroys.
        XMLPreferences::SetPreferencesFolderProvider([folder] { return std::optional<std::filesystem::path>(folder); });
        XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
    }
    void cleanup() {
        host.reset();
        dir.reset();
    }

    void layout() {
        frmRX w;
        QCOMPARE(w.size(), QSize(300, 231));
        QCOMPARE(w.windowTitle(), QString("Receive Disc Image"));
        QCOMPARE(w.lblRX->text(), QString("Receiving Sectors 0 to 15"));
        QCOMPARE(w.lblTot->text(), QString("Read 0 of 0 Sectors"));
        QCOMPARE(w.cmdCancel->text(), QString("Abort"));
        QVERIFY(w.txtRetry->isReadOnly());
        QVERIFY(!w.txtCRC->isEnabled());
        QCOMPARE(w.pb->maximum(), 100);
    }

    // An odd difference leaves a half that is cut towards zero: (1025 - 300) / 2 = 362.5 gives
    // 362. On a screen smaller than the window the result is negative and is not clamped: (100 -
    // 231) / 2 = -65.5 gives -65, where rounding down would give -66.
    void defaultPositionCentresOnRealNumbers() {
        QCOMPARE(frmRX::DefaultPosition(QSize(1025, 769), QSize(300, 231)), QPoint(362, 269));
        QCOMPARE(frmRX::DefaultPosition(QSize(1920, 1080), QSize(300, 231)), QPoint(810, 424));
        QCOMPARE(frmRX::DefaultPosition(QSize(200, 100), QSize(300, 231)), QPoint(-50, -65));
    }

    void escapeIsAbort() {
        frmRX w;
        // Set beforehand so that the check after Open proves a reset and not just an untouched
        // false.
        Module1::TXAbort = true;
        w.Open();
        QVERIFY(!Module1::TXAbort);  // opening clears it
        QVERIFY(w.isVisible());
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(Module1::TXAbort);
        QVERIFY(!w.isVisible());
    }

    // Each way of closing gets a new window in its own scope, and Open clears the flag left by the
    // first, so the second check stands alone.
    void closeBoxIsAbortAndAbortButtonToo() {
        {
            frmRX w;
            w.Open();
            w.close();
            QVERIFY(Module1::TXAbort);
        }
        {
            frmRX w;
            w.Open();
            QTest::mouseClick(w.cmdCancel, Qt::LeftButton);
            QVERIFY(Module1::TXAbort);
            QVERIFY(!w.isVisible());
        }
    }

    // After Finish the same Escape key that aborts a running transfer only dismisses the window,
    // as the OK button does. Reopening the same window covers both ways out.
    void finishedWindowClosesWithoutAbort() {
        frmRX w;
        w.Open();
        w.Finish();
        // isVisibleTo asks for the button's own shown state relative to the window, so the answer
        // does not depend on the window being on screen.
        QVERIFY(!w.cmdCancel->isVisibleTo(&w));
        QVERIFY(w.cmdOK->isVisibleTo(&w));
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!Module1::TXAbort);
        QVERIFY(!w.isVisible());
        w.Open();
        w.Finish();
        QTest::mouseClick(w.cmdOK, Qt::LeftButton);
        QVERIFY(!Module1::TXAbort);
        QVERIFY(!w.isVisible());
    }

    void positionIsRememberedAcrossTransfers() {
        // Stored values that differ from the later move show that Open reads the preferences and
        // that closing writes the new place back.
        XMLPreferences::SetPrefInteger("RXLeft", 33);
        XMLPreferences::SetPrefInteger("RXTop", 44);
        {
            frmRX w;
            w.Open();
            QCOMPARE(w.pos(), QPoint(33, 44));
            w.move(120, 130);
            w.CloseQuietly();
        }
        // The default of -1 would show up here if no value had been stored.
        QCOMPARE(XMLPreferences::GetPrefInteger("RXLeft", -1), 120);
        QCOMPARE(XMLPreferences::GetPrefInteger("RXTop", -1), 130);
        QVERIFY(std::filesystem::exists(dir->path() / XMLPreferences::kPrefFileName));
        frmRX next;
        next.Open();
        QCOMPARE(next.pos(), QPoint(120, 130));
        next.CloseQuietly();
        QVERIFY(!Module1::TXAbort);
    }

    void defaultPlaceWithoutPreferences() {
        frmRX w;
        w.Open();
        // Without stored values the window is centred on the primary screen, with the same halving
        // towards zero as DefaultPosition.
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QCOMPARE(w.pos(), QPoint((screen.width() - 300) / 2, (screen.height() - 231) / 2));
        w.CloseQuietly();
    }

    void updatesAfterAbortAreHarmless() {
        auto window = std::make_unique<transfer::ui::QtProgressWindow>(nullptr);
        window->Open();
        window->SetRetries(3);
        QCOMPARE(window->Window()->txtRetry->text(), QString("3"));
        // Progress above the bar's maximum of 100 is held at 100.
        window->SetProgress(250.0);
        QCOMPARE(window->Window()->pb->value(), 100);
        QTest::keyClick(window->Window(), Qt::Key_Escape);
        QVERIFY(Module1::TXAbort);
        // The aborted window is hidden but still exists, so a transfer that has not yet noticed
        // the abort can go on updating it.
        window->SetRetries(4);
        window->SetTotalText("Read 8 of 16");
        window->SetProgress(50);
        window->Close();  // the transfer closes it again: no effect
        QVERIFY(Module1::TXAbort);
        QPointer<frmRX> gone = window->Window();
        window.reset();
        // A deleteLater request normally waits for the event loop; this carries it out now, so the
        // QPointer can show whether the window is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(gone.isNull());
    }

    // Once finished, the window no longer depends on the wrapper: destroying the wrapper leaves it
    // on screen with its title, and the click on OK is what gets it deleted.
    void finishedWindowOutlivesItsTransfer() {
        auto window = std::make_unique<transfer::ui::QtProgressWindow>(nullptr);
        window->Open();
        window->SetTitle("Send Disc Image");
        window->Finish();
        QPointer<frmRX> w = window->Window();
        window.reset();
        QVERIFY(!w.isNull());
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QString("Send Disc Image"));
        QTest::mouseClick(w->cmdOK, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w.isNull());
    }

    void playWavIsSilentWithoutTheFile() {
        ModHard::PlayWAV("no such sound.wav");
        QVERIFY(ModHard::LastPlayed().isEmpty());
    }
};

SECTROVE_QTEST_MAIN(FrmRxTest)
#include "frm_rx_test.moc"
