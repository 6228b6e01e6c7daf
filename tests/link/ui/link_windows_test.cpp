// The trace window, the port dialog and the link host's menu commands,
// driven offscreen.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QWindow>
#include <QTest>
#include <QTimer>
#include <QFileInfo>

#include <fstream>
#include <functional>

#include "app/application.h"
#include "app/main_menu.h"
#include "app/options.h"
#include "disc/module1.h"
#include "link/link_trace.h"
#include "link/pty_peer.h"
#include "link/ui/frm_serial.h"
#include "link/ui/frm_trace.h"
#include "link/ui/link_host.h"
#include "prefs/xml_preferences.h"
#include "support/fake_host.h"
#include "support/ui/qtest_main.h"
#include "support/ui/when_modal.h"

// Drives the link's windows and menu commands through the menu object, while a fake host collects
// messages and preferences are reset around each test. The init slot builds every object afresh
// and Make hands LinkHost three callbacks that read the fixture's ports and traceFile and count
// dialogs, so a test steers the host by changing those fields. Tests choose menu items or feed
// text through Module7, then read the outcome from the widgets, the Module1 globals, the stored
// preferences and the trace file on disk. The globals outlive the objects, which is why many
// checks look at both sides.
class LinkWindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<app::MainMenu> menu;
    std::unique_ptr<app::App> application;
    std::unique_ptr<QWidget> mainWindow;
    std::unique_ptr<serial::ui::LinkHost> link;
    // The callback copies this list each time it is asked, so a test can add or remove ports after
    // Make and the next dialog sees the change.
    std::vector<serial::PortInfo> ports;
    std::optional<std::string> traceFile;
    int dialogs = 0;

    // The callbacks capture the fixture and not the local s, so they stay valid after Make
    // returns. runDialog only counts, which keeps a modal dialog from blocking the test.
    void Make() {
        serial::ui::LinkHostServices s;
        s.ports = [this] { return ports; };
        s.askTraceFile = [this](const std::string&) { return traceFile; };
        s.runDialog = [this](QDialog&) { ++dialogs; };
        mainWindow = std::make_unique<QWidget>();
        link = std::make_unique<serial::ui::LinkHost>(*menu, mainWindow.get(), s);
        // A QObject parent deletes its children, so the host is detached to leave the unique_ptr
        // as its only owner.
        link->setParent(nullptr);
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        // Has to come before InitPrefFile, so that a configuration folder looked up from the
        // environment is the temporary one.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir->path()));
        host = std::make_unique<FakeHost>();
        XMLPreferences::ResetAll();
        XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
        menu = std::make_unique<app::MainMenu>();
        app::InstallAsHostOptions(*menu);
        // The port dialog and the first-paint set-up are both expected to give 19200 baud, and
        // this selection is where that figure comes from.
        app::SelectSpeed(*menu, "SerialPort19200");
        application = std::make_unique<app::App>(*menu);
        ports = {{"/dev/ttyS0", "/dev/ttyS0"}, {"/dev/ttyS1", "/dev/ttyS1"}, {"/dev/ttyUSB0", "/dev/ttyUSB0"}};
        Make();
    }
    void cleanup() {
        // Teardown runs against the order of construction: the link holds references to the menu
        // and the main window, and the application to the menu, so the users go before what they
        // use.
        link.reset();
        mainWindow.reset();
        application.reset();
        menu.reset();
        host.reset();
        XMLPreferences::ResetAll();
        dir.reset();
    }

    void traceWindowOpensCentredAndSwallowsKeys() {
        menu->Update();
        // The optional tells whether the item ran, the bool inside is its result. An item that ran
        // gives a value even when that value is false, so the refusal further down is tested as an
        // empty optional and not as false.
        QCOMPARE(menu->Choose("TraceWindow"), std::optional<bool>(false));
        frmTrace* w = link->TraceWindow();
        QVERIFY(w);
        QVERIFY(Module1::gTraceWindow);
        QCOMPARE(Module1::frmTr, static_cast<serial::TraceWindow*>(w));
        QCOMPARE(w->windowTitle(), QStringLiteral("Trace"));
        QCOMPARE(w->size(), QSize(762, 359));
        const QSize screen = QGuiApplication::primaryScreen()->size();
        // Halves are cut towards zero. On an 800 by 600 screen the window would stand at 19, 120,
        // since (600 - 359) / 2.0 is 120.5.
        QCOMPARE(w->pos(), QPoint(static_cast<int>((screen.width() - 762) / 2.0), static_cast<int>((screen.height() - 359) / 2.0)));
        QCOMPARE(w->rtbTrace->geometry(), QRect(0, 0, 762, 359));
        QVERIFY(w->rtbTrace->isReadOnly());
        QVERIFY(w->minimumSize() == QSize(64, 64));
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));

        Module7::ShowData("hello\r");
        // Taken after the text has arrived, because adding text may move the caret by itself.
        const int position = w->rtbTrace->textCursor().position();
        QTest::keyClicks(w->rtbTrace, "abc");
        QTest::keyClick(w->rtbTrace, Qt::Key_Home);
        QTest::keyClick(w->rtbTrace, Qt::Key_Delete);
        // Read-only alone does not prove this, since such an editor can still move its caret. An
        // unchanged position shows that Home was swallowed along with the editing keys.
        QCOMPARE(w->rtbTrace->textCursor().position(), position);
        QVERIFY(w->rtbTrace->toPlainText().endsWith(QStringLiteral(" hello\n")));

        menu->Update();
        QVERIFY2(!menu->Choose("TraceWindow"), "one trace window at a time");
        // Resized by the user: the window system's resize.
        w->windowHandle()->resize(500, 300);
        // The resize goes through the window system and arrives as an event, so the check has to
        // let the event loop run.
        QTRY_COMPARE(w->rtbTrace->size(), QSize(500, 300));
        w->move(40, 50);
        QVERIFY(w->close());
        QVERIFY(!Module1::gTraceWindow);
        // The second argument is what comes back when nothing is stored, so a size that was never
        // saved would show as 0 and fail.
        QCOMPARE(XMLPreferences::GetPrefInteger("TraceWidth", 0), std::int64_t{500});
        QCOMPARE(XMLPreferences::GetPrefInteger("TraceHeight", 0), std::int64_t{300});
        // The global flag falls during close, but the host may drop its window a little later from
        // the event loop, hence the retry.
        QTRY_VERIFY(!link->TraceWindow());
        QVERIFY(Module1::frmTr == nullptr);
        Module7::ShowData("after close\r");  // nothing to go to, nothing breaks

        // The next window opens where the last one was, empty.
        menu->Update();
        menu->Choose("TraceWindow");
        // The size comes from the preferences written at close, not from the 762 by 359 a first
        // window gets.
        QCOMPARE(link->TraceWindow()->size(), QSize(500, 300));
        QVERIFY(link->TraceWindow()->rtbTrace->toPlainText().isEmpty());
    }

    void traceWindowCutsItsTextPast32000Characters() {
        menu->Update();
        menu->Choose("TraceWindow");
        frmTrace* w = link->TraceWindow();
        // 4 lines of 8000 characters + CR LF, then one more character.
        for (int i = 0; i < 4; ++i) w->Append(std::string(7998, static_cast<char>('a' + i)) + "\r\n");
        // Append does not cut by itself: the text is allowed to stand at 4 * 8000 + 1 = 32001. The
        // cut comes with the next ShowData.
        w->Append("z");
        QCOMPARE(w->TextLength(), std::int64_t{32001});
        Module7::ShowData("x\r");
        // 32001 - 4096 = 27905, then the new line "<stamp> x\r\n".
        QVERIFY(w->Text().startsWith(QString(7998 - 4096, QLatin1Char('a')) + QStringLiteral("\r\nb")));
        // The z occurs once, as the last character of the old text, so taking off what follows it
        // leaves the length of the old part: 3902 letters a, 2 for CR LF, 3 * 8000 for the other
        // lines and the z make 27905.
        QCOMPARE(w->TextLength() - static_cast<std::int64_t>(w->Text().section(QLatin1Char('z'), -1).size()), std::int64_t{27905});
        // What the area shows follows the same text, line breaks for CR LF.
        QString shown = w->Text();
        shown.remove(QLatin1Char('\r'));
        QCOMPARE(w->rtbTrace->toPlainText(), shown);
    }

    void traceFileFollowsTheWindow() {
        const QString path = dir->filePath(QStringLiteral("trace.log"));
        traceFile = QFile::encodeName(path).toStdString();
        menu->Update();
        menu->Choose("TraceToFile");
        QVERIFY(Module1::gTraceFileOpen);
        menu->Update();
        // With the file already open the item gives no value, so a second choice cannot replace
        // the running trace.
        QVERIFY(!menu->Choose("TraceToFile"));
        menu->Choose("TraceWindow");
        Module7::ShowData("line\r");
        link->TraceWindow()->close();
        QVERIFY(!Module1::gTraceFileOpen);
        std::ifstream in(path.toStdString(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        QVERIFY(!bytes.empty());
        // The file holds one record: a length byte, then that many characters. A record of 20
        // characters makes a file of 21 bytes. The cast through unsigned char keeps lengths above
        // 127 from turning negative.
        QCOMPARE(static_cast<std::size_t>(static_cast<unsigned char>(bytes[0])), bytes.size() - 1);
        QVERIFY(bytes.substr(bytes.size() - 7) == " line\r\n");
    }

    // The real save dialog: a name typed without an extension is given the
    // proposed name's, and an existing file of that name is asked about.
    void traceFileTypedWithoutAnExtensionGetsLog_data() {
        // Each row gives the name typed, the file that should result and whether that file is
        // there beforehand.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("existed");
        QTest::newRow("no extension") << "session" << "session.log" << false;
        QTest::newRow("own extension") << "session.txt" << "session.txt" << false;
        QTest::newRow("existing file replaced") << "old" << "old.log" << true;
    }
    void traceFileTypedWithoutAnExtensionGetsLog() {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(bool, existed);
        // The host from init answers the file question by callback. This one is built with
        // askTraceFile left unset, which is what brings up the real dialog.
        link.reset();
        serial::ui::LinkHostServices s;
        s.ports = [this] { return ports; };
        link = std::make_unique<serial::ui::LinkHost>(*menu, mainWindow.get(), s);
        link->setParent(nullptr);
        // The old file is created empty and closed at the end of this block, so a size above zero
        // later can only come from the trace.
        if (existed) {
            QFile old(dir->filePath(written));
            QVERIFY(old.open(QIODevice::WriteOnly));
        }
        QString asked;
        // Has to be armed before the menu item is chosen, because the modal dialog runs inside
        // Choose and nothing after that call executes until it is answered.
        testsupport::WhenSaveDialog(
            [](QFileDialog* dialog) {
                QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("All Files (*)")});
            },
            dir->filePath(typed), existed, asked);
        menu->Update();
        menu->Choose("TraceToFile");
        QVERIFY(Module1::gTraceFileOpen);
        menu->Choose("TraceWindow");
        Module7::ShowData("line\r");
        link->TraceWindow()->close();
        QVERIFY(QFileInfo(dir->filePath(written)).size() > 0);
        // Skipped when the typed name already has its extension, since both names are then the
        // same file.
        if (written != typed) QVERIFY(!QFileInfo::exists(dir->filePath(typed)));
        QCOMPARE(asked.startsWith(written + QStringLiteral(" already exists")), existed);
    }

    void aTraceFileThatCannotBeOpenedIsReported() {
        // The parent folders do not exist, and opening a file for writing does not create them.
        traceFile = QFile::encodeName(dir->filePath(QStringLiteral("no/such/folder/t.log"))).toStdString();
        menu->Update();
        menu->Choose("TraceToFile");
        QVERIFY(!Module1::gTraceFileOpen);
        QCOMPARE(host->messages.size(), std::size_t(1));
        QVERIFY(host->messages[0].rfind("Cannot Open Trace File : ", 0) == 0);
    }

    void portDialogPreselectsAndOkAppliesFullSpeed8N1() {
        frmSerial dialog(link->Commands());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Serial Port"));
        QCOMPARE(dialog.size(), QSize(300, 100));
        QCOMPARE(dialog.popSP->count(), 3);
        QCOMPARE(dialog.popSP->currentIndex(), 0);
        QVERIFY(dialog.cmdOK->isDefault());

        // Every setting is first moved away from 19200 8N1, so that each check after OK shows a
        // change the dialog made and not a value left from before.
        QSerialPort* port = link->Port().Serial1();
        port->setBaudRate(1200);
        port->setParity(QSerialPort::EvenParity);
        port->setDataBits(QSerialPort::Data7);
        port->setStopBits(QSerialPort::TwoStop);
        dialog.popSP->setCurrentIndex(2);
        QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The global keeps the row number counted from zero, so 2 is the third entry,
        // /dev/ttyUSB0.
        QCOMPARE(Module1::gSerialPort, std::int64_t{2});
        QCOMPARE(link->Port().Port(), std::string("/dev/ttyUSB0"));
        QCOMPARE(port->baudRate(), 19200);
        QCOMPARE(port->parity(), QSerialPort::NoParity);
        QCOMPARE(port->dataBits(), QSerialPort::Data8);
        QCOMPARE(port->stopBits(), QSerialPort::OneStop);
        // OK only configures the port; opening it is a separate step.
        QVERIFY(!port->isOpen());

        frmSerial again(link->Commands());
        QCOMPARE(again.popSP->currentIndex(), 2);
        // Two ports remain while the global still says 2, one past the last row.
        ports.pop_back();
        frmSerial fewer(link->Commands());
        QCOMPARE(fewer.popSP->currentIndex(), 0);  // a port that has gone: the first row
    }

    void cancelChangesNothing() {
        QSerialPort* port = link->Port().Serial1();
        link->Port().SetPort("/dev/ttyS1");
        port->setBaudRate(2400);
        // Row 1 is stored and row 2 is then picked in the dialog, so anything that Cancel let
        // through would be visible in the number, the path or the speed.
        Module1::gSerialPort = 1;
        frmSerial dialog(link->Commands());
        dialog.popSP->setCurrentIndex(2);
        QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(Module1::gSerialPort, std::int64_t{1});
        QCOMPARE(link->Port().Port(), std::string("/dev/ttyS1"));
        QCOMPARE(port->baudRate(), 2400);
    }

    void portMenuItemWithoutPortsSaysSo() {
        ports.clear();
        menu->Choose("SerialPortSerialPort");
        // The whole list is compared, so a second message would fail as well.
        QCOMPARE(host->messages, std::vector<std::string>{"No Serial Ports Found On System"});
        QCOMPARE(dialogs, 0);
        ports = {{"a", "/dev/a"}};
        menu->Choose("SerialPortSerialPort");
        QCOMPARE(dialogs, 1);
    }

    void closingTheProgramClosesTheTraceWindowAndItsFile() {
        traceFile = QFile::encodeName(dir->filePath(QStringLiteral("t.log"))).toStdString();
        menu->Update();
        menu->Choose("TraceWindow");
        menu->Choose("TraceToFile");
        link->TraceWindow()->move(33, 44);
        // Called with the window and the file both open; the window's position must be stored on
        // this path too, not just when the user closes it.
        link->ProgramClosing();
        QVERIFY(!Module1::gTraceWindow);
        QVERIFY(!Module1::gTraceFileOpen);
        QCOMPARE(XMLPreferences::GetPrefInteger("TraceLeft", 0), std::int64_t{33});
        QCOMPARE(XMLPreferences::GetPrefInteger("TraceTop", 0), std::int64_t{44});
    }

    void firstPortIsSetUpAfterTheFirstPaint() {
        PtyRigless();
    }

    // A 64 KB reply dumped into the open trace window: 4096 rows.
    void aLongReplyInTheTraceWindow() {
        menu->Update();
        menu->Choose("TraceWindow");
        std::string reply(65536, '\0');
        // The cast wraps, so the bytes count from 00 to FF over and over. The last row, at FFF0,
        // therefore starts with F0 F1.
        for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<char>(i);
        QElapsedTimer timer;
        timer.start();
        Module7::DumpHex(reply, false);
        // The time is only logged, so a slow machine does not fail the test.
        qInfo("64 KB reply dumped into the trace window in %lld ms", static_cast<long long>(timer.elapsed()));
        // The 200 leaves room for a row added on top of text that was still within the limit.
        QVERIFY(link->TraceWindow()->TextLength() <= 32000 + 200);
        QVERIFY(link->TraceWindow()->Text().contains(QStringLiteral("RX: FFF0 : F0 F1")));
    }

private:
    // Not a slot, so the test runner does not take it for a test of its own.
    void PtyRigless() {
        peer::BbcPeer bbc;
        PtyPeer pty(bbc);
        ports = {{"pty", pty.SlavePath()}};
        // Out of range for a list of one port, so the 0 found later shows that set-up fell back to
        // the first row.
        Module1::gSerialPort = 5;
        link->SetUpAfterFirstPaint();
        QSerialPort* port = link->Port().Serial1();
        // Set-up is only scheduled by the call above. The port stays unset until the window has
        // been shown and events have run.
        QVERIFY(link->Port().Port().empty());
        mainWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow.get()));
        QTRY_COMPARE(link->Port().Port(), pty.SlavePath());
        QCOMPARE(Module1::gSerialPort, std::int64_t{0});
        QCOMPARE(port->baudRate(), 19200);
        QVERIFY(!port->isOpen());
        QVERIFY(!Module1::gSerialPortOpen);
        // Opening raises the modem lines; a pseudo-terminal refuses them and
        // the port is open all the same.
        QVERIFY(link->Port().Open());
        QVERIFY(port->isOpen());
        // The pseudo-terminal dies at the end of this function while the link lives on until
        // cleanup, so the port is closed while its far end still exists.
        link->Port().Close();
    }
};

SECTROVE_QTEST_MAIN(LinkWindowsTest)
#include "link_windows_test.moc"
