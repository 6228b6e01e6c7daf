// A user's journeys with a BBC that never answers, through the real main
// window, its menu and the console, over a pseudo-terminal whose far end
// stays silent. The link's waits run on a virtual clock that the pump moves
// on, so ten seconds of silence take no real time.
//
// While a command waits, the wait cursor shows and the status line says what
// it waits for; Escape ends the wait at once and nothing is reported; left to
// run out, every command reports the same plain message naming the port,
// whichever of them met the silence first.
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "app/application.h"
#include "app/main_menu.h"
#include "browser/ui/frm_main.h"
#include "disc/host_services.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "link/bbc_peer.h"
#include "link/link_rig.h"
#include "link/pty_peer.h"
#include "link/ui/pty_pump.h"
#include "link/serial_link.h"
#include "link/ui/console_menu.h"
#include "link/ui/frm_cli.h"
#include "link/ui/link_host.h"
#include "link/ui/qt_serial_port.h"
#include "prefs/xml_preferences.h"
#include "support/ui/qtest_main.h"
#include "transfer/ui/transfer_menu.h"

namespace {

class RecordedMessages final : public host::MessageBoxes {
public:
    void Show(const std::string& text, const std::string& title) override {
        texts.push_back(text);
        titles.push_back(title);
    }
    bool AskYesNo(const std::string& text, const std::string&) override {
        questions.push_back(text);
        return false;
    }
    std::vector<std::string> texts, titles, questions;
};

// What the user saw at one moment of a wait.
struct Seen {
    bool waitCursor = false;
    QString status;
};

Seen Look(const frmMain& window) {
    Seen s;
    const QCursor* cursor = QApplication::overrideCursor();
    s.waitCursor = cursor && cursor->shape() == Qt::WaitCursor;
    s.status = window.MsgText->text();
    return s;
}

// The program as main() puts it together, its port the pseudo-terminal.
struct Journey {
    Journey() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        Module1::ResetAll();
        XMLPreferences::ResetAll();
        host::Reset();
        menu = std::make_unique<app::MainMenu>();
        app::InstallAsHostOptions(*menu);
        application = std::make_unique<app::App>(*menu);
        bbc.faults.silent = true;
        frmMain::Services services;
        services.messages = &messages;
        services.quit = [](int) {};
        const std::string path = pty.SlavePath();
        services.ports = [path] { return std::vector<serial::PortInfo>{{path, path}}; };
        window = std::make_unique<frmMain>(*menu, services);
        transfers = std::make_unique<transfer::ui::TransferMenu>(*window, *menu);
        console = std::make_unique<serial::ui::ConsoleMenu>(
            window.get(), *menu, [this] { return window->Link().Commands().Ports(); },
            [this](QDialog& dialog) { RunConsole(static_cast<frmCLI&>(dialog)); });
        window->Event_Open();
        window->show();
        window->Link().Commands().SetUpSerialPort();
        pump = std::make_unique<PtyPump>(clock, pty, window->Link().Port());
        window->Link().Link().SetTiming(clock, *pump);
        resting = window->MsgText->text();
    }
    ~Journey() {
        pump->onEvents = nullptr;
        console.reset();
        transfers.reset();
        window->Link().Port().Close();
        window.reset();
        application.reset();
        menu.reset();
        host::Reset();
        XMLPreferences::ResetAll();
        Module1::ResetAll();
    }

    std::string Port() const { return pty.SlavePath(); }

    // The console as the user works it: a command typed and Return pressed.
    void RunConsole(frmCLI& cli) {
        cli.show();
        consoleWindow = &cli;
        cli.txtCmd->setText(QStringLiteral("CAT"));
        QTest::keyClick(cli.txtCmd, Qt::Key_Return);
        consoleWindow = nullptr;
        cli.close();
    }
    void StarCommand() {
        menu->Update();
        menu->Choose("ZARADovoCli");
    }
    void Reconnect() {
        menu->Update();
        menu->Choose("SerialPortReconnect");
    }
    void Receive() {
        menu->Update();
        menu->Choose("ReceiveDiscImageDrive0");
    }
    // What "Send Basic Program" leaves behind, finished or cancelled: the
    // port open at 19200 baud, marked open, no speed command sent.
    void AfterAProgramSend() {
        window->Link().Port().SetBaudRate(19200);
        Module1::gSerialPortOpen = window->Link().Port().Open();
        QVERIFY(Module1::gSerialPortOpen);
    }

    // Runs a command; `after` ms into it the user looks, then presses Escape
    // in the window with the focus. Returns how long (virtual ms) the command
    // went on after the key.
    std::int64_t RunAndEscape(const std::function<void()>& command, std::int64_t after, Seen& during) {
        const std::int64_t start = clock.now;
        std::int64_t pressedAt = -1;
        pump->onEvents = [&] {
            if (pressedAt >= 0 || clock.now - start < after) return;
            pressedAt = clock.now;
            during = Look(*window);
            QWidget* target = consoleWindow ? static_cast<QWidget*>(consoleWindow->txtCmd) : window.get();
            QTest::keyClick(target, Qt::Key_Escape);
        };
        command();
        pump->onEvents = nullptr;
        return pressedAt < 0 ? -1 : clock.now - pressedAt;
    }

    QTemporaryDir dir;
    std::unique_ptr<app::MainMenu> menu;
    std::unique_ptr<app::App> application;
    RecordedMessages messages;
    peer::BbcPeer bbc;
    PtyPeer pty{bbc};
    VirtualClock clock;
    std::unique_ptr<frmMain> window;
    std::unique_ptr<transfer::ui::TransferMenu> transfers;
    std::unique_ptr<serial::ui::ConsoleMenu> console;
    std::unique_ptr<PtyPump> pump;
    frmCLI* consoleWindow = nullptr;
    QString resting;  // the status line before any command
};

}  // namespace

class SilentBbcJourneyTest : public QObject {
    Q_OBJECT

    // One command, stopped by Escape in the middle of its wait.
    void EscapeStops(void (Journey::*command)(), std::int64_t after) {
        Journey j;
        QVERIFY(j.resting.contains(QStringLiteral("Bytes Free")));
        Seen during;
        const std::int64_t tail = j.RunAndEscape([&] { (j.*command)(); }, after, during);
        QVERIFY2(tail >= 0, "the command ended before the user could press Escape");
        // While it waited: the wait cursor and what it waits for.
        QVERIFY(during.waitCursor);
        QVERIFY2(during.status.contains(QStringLiteral("Waiting for the BBC")), qPrintable(during.status));
        QVERIFY2(during.status.contains(QString::fromStdString(j.Port())), qPrintable(during.status));
        // Escape ended the wait at once, without a message, and gave the
        // cursor and the status line back.
        QVERIFY2(tail <= 5, qPrintable(QStringLiteral("went on for %1 ms after Escape").arg(tail)));
        QCOMPARE(j.messages.texts, std::vector<std::string>{});
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(j.window->MsgText->text(), j.resting);
        QVERIFY(!ops::Busy());
    }

private slots:
    void init() { QApplication::restoreOverrideCursor(); }

    void escapeStopsAStarCommandWaitingForTheConnect() { EscapeStops(&Journey::StarCommand, 3000); }
    void escapeStopsAReconnect() { EscapeStops(&Journey::Reconnect, 3000); }
    void escapeStopsAReceiveInItsOpeningSteps() { EscapeStops(&Journey::Receive, 3000); }

    void escapeStopsAStarCommandWaitingForItsAnswerOnAnOpenPort() {
        Journey j;
        j.AfterAProgramSend();
        Seen during;
        const std::int64_t tail = j.RunAndEscape([&] { j.StarCommand(); }, 4000, during);
        QVERIFY(tail >= 0 && tail <= 5);
        QVERIFY(during.waitCursor);
        QVERIFY(during.status.contains(QStringLiteral("Waiting for the BBC")));
        QCOMPARE(j.messages.texts, std::vector<std::string>{});
        QCOMPARE(j.window->Link().Port().BytesWritten(), std::int64_t{6});  // "*", then "*CAT" CR
    }

    // Left to run out, the first thing each command shows is the same plain
    // message naming the port, in any order, and also after a program send
    // left the port open.
    void everyCommandReportsTheSameMessage_data() {
        QTest::addColumn<QString>("order");
        QTest::newRow("console first") << QStringLiteral("CRX");
        QTest::newRow("reconnect first") << QStringLiteral("RXC");
        QTest::newRow("receive first") << QStringLiteral("XCR");
        QTest::newRow("receive twice, then the console twice") << QStringLiteral("XXCC");
        QTest::newRow("after a program send") << QStringLiteral("PXC");
        QTest::newRow("program send, console, receive") << QStringLiteral("PCX");
    }
    void everyCommandReportsTheSameMessage() {
        QFETCH(QString, order);
        Journey j;
        std::size_t expected = 0;
        for (const QChar step : order) {
            const std::int64_t start = j.clock.now;
            if (step == QLatin1Char('P')) {
                j.AfterAProgramSend();
                continue;
            }
            if (step == QLatin1Char('C')) j.StarCommand();
            if (step == QLatin1Char('R')) j.Reconnect();
            if (step == QLatin1Char('X')) j.Receive();
            ++expected;
            QCOMPARE(j.messages.texts.size(), expected);
            QCOMPARE(j.messages.texts.back(), "Beeb Not Responding : " + j.Port());
            QCOMPARE(j.messages.titles.back(), std::string("Sectrove"));
            // It waited for the first byte of an answer, no longer than a
            // connect's pacing, settling and reply wait.
            // The console then escapes the command on the BBC and gives
            // the answer to that 2 s.
            QVERIFY(j.clock.now - start >= 10000);
            QVERIFY(j.clock.now - start < (step == QLatin1Char('C') ? 14000 : 12000));
            QVERIFY(!QApplication::overrideCursor());
            QCOMPARE(j.window->MsgText->text(), j.resting);
            QVERIFY(!ops::Busy());
        }
    }
};

SECTROVE_QTEST_MAIN(SilentBbcJourneyTest)
#include "silent_bbc_journey_test.moc"
