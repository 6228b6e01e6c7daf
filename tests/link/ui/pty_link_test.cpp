// The link's real port code (QSerialPort through the adapter) against the
// simulated BBC at the far end of a pseudo-terminal. The waits run on a
// virtual clock that the pump moves on while the peer is serviced, so ten
// seconds of silence take no real time; two runs use the wall clock.
#include <QApplication>
#include <QSerialPort>
#include <QTest>

#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "link/console_session.h"
#include "link/link_protocol.h"
#include "link/link_rig.h"
#include "link/pty_peer.h"
#include "link/ui/pty_pump.h"
#include "link/serial_link.h"
#include "link/ui/qt_serial_port.h"
#include "support/fake_host.h"
#include "support/ui/qtest_main.h"

namespace {

// Checks the serial link end to end by connecting its real port code to a simulated BBC through a
// pseudo-terminal. PtyRig joins the two, and its pump services the BBC and moves the virtual clock
// while the link waits, so timeouts can be compared to the exact millisecond. Tests send commands
// through SerialLink and compare the reply with what the BBC recorded: its commands, received
// bytes with their speed, and disc contents. The last two tests build their own objects with the
// wall clock instead, and one of them runs the BBC on a second thread.
struct PtyRig {
    PtyRig() {
        port.SetPort(pty.SlavePath());
        port.SetBaudRate(19200);
        // The pattern does not repeat per sector, since 251 does not divide 256: sector 0 starts
        // with 0, sector 1 with 1792 % 251 = 35. A read from the wrong sector therefore shows.
        for (std::size_t i = 0; i < bbc.disc.size(); ++i) bbc.disc[i] = static_cast<std::uint8_t>((i * 7) % 251);
    }
    ~PtyRig() {
        port.Close();
        // Takes back the global pointer that the console test sets, before the link it points to
        // is destroyed.
        serial::Install(nullptr);
    }
    FakeHost host;
    // The order of these members matters: the terminal refers to the BBC, the pump to clock,
    // terminal and port, and the link to port, clock and pump. Each must be built before its users
    // and outlive them.
    peer::BbcPeer bbc;
    PtyPeer pty{bbc};
    VirtualClock clock;
    serial::ui::QtSerialPort port;
    PtyPump pump{clock, pty, port};
    serial::SerialLink link{port, clock, pump};
};

// The console's transcript, as the window gets it.
class Transcript final : public serial::ConsoleWindow {
public:
    void AppendOutput(std::string_view bytes) override { text += bytes; }
    void CommandDone() override {}
    std::string text;
};

// Copies count sectors of 256 bytes from sector first on: 40 and 8 give bytes 10240 to 12287. The
// range is not checked, so it must lie within the disc.
std::vector<std::uint8_t> DiscBytes(const peer::BbcPeer& bbc, std::size_t first, std::size_t count) {
    return {bbc.disc.begin() + static_cast<long>(first * 256), bbc.disc.begin() + static_cast<long>((first + count) * 256)};
}

}  // namespace

class PtyLinkTest : public QObject {
    Q_OBJECT

private slots:
    // The link keeps its state in globals such as gSerialPortOpen, which would carry over from one
    // test to the next.
    void init() { Module1::ResetAll(); }

    void connectsReadsAndWritesOverThePty() {
        PtyRig r;
        const std::string reply = r.link.ConnectBeeb();
        QCOMPARE(QByteArray::fromStdString(reply), QByteArray("-----BBC-----PC-----\n\r"));
        QVERIFY(Module1::gSerialPortOpen);
        QCOMPARE(r.bbc.commands, std::vector<std::string>{"S19200"});
        QCOMPARE(r.bbc.garbled, 0);
        QCOMPARE(r.bbc.received.size(), std::size_t(8));
        // The speed command itself has to travel at 1200; the link changes to 19200 only after it,
        // as the next check shows.
        for (const auto& rec : r.bbc.received) QCOMPARE(rec.baud, 1200);
        QCOMPARE(r.pty.SlaveBaud(), 19200);

        std::vector<std::uint8_t> buffer(8 * 256);
        // Success is -1, because 0 and up are error codes. The last two arguments are the first
        // sector and the count.
        QCOMPARE(r.link.ReceiveSectors(buffer, 0, 40, 8), -1);
        QVERIFY(buffer == DiscBytes(r.bbc, 40, 8));

        // Every byte value crosses unchanged, both ways.
        std::vector<std::uint8_t> data(2 * 256);
        // 512 bytes run through all 256 values twice, including ESC and CR, which mean something
        // to the protocol.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
        // A write goes in a fixed order: the command, the ready reply, the sectors, then the BBC's
        // reply with the checksum it worked out. Send_Sectors stores its own sum in crc for the
        // comparison.
        r.link.Send_Cmd(serial::WriteCommand(0, 100, 2));
        std::string answer;
        QVERIFY(r.link.Get_Response(answer, serial::kMaxReply));
        QVERIFY(serial::IsReadyReply(answer));
        int crc = 0;
        r.link.Send_Sectors(data, crc, 2);
        QVERIFY(r.link.Get_Response(answer, serial::kMaxReply));
        QCOMPARE(serial::LeadingNumber(answer), std::int64_t{crc});
        QVERIFY(DiscBytes(r.bbc, 100, 2) == data);
        QCOMPARE(r.link.ReceiveSectors(buffer, 0, 100, 2), -1);
        // The buffer still has room for eight sectors, so only its first 512 bytes are compared.
        QVERIFY(std::equal(data.begin(), data.end(), buffer.begin()));
        QCOMPARE(r.bbc.garbled, 0);
    }

    void aSlowerSpeedIsAnnouncedAt1200() {
        PtyRig r;
        // The speeds are separate switches, so the old one has to be turned off as well as the new
        // one on.
        r.host.options["SerialPort19200"] = false;
        r.host.options["SerialPort9600"] = true;
        QVERIFY(serial::IsReadyReply(r.link.ConnectBeeb()));
        QCOMPARE(r.bbc.commands, std::vector<std::string>{"S9600"});
        QCOMPARE(r.pty.SlaveBaud(), 9600);
        r.link.Send_Cmd(serial::BufferSizeCommand());
        std::string answer;
        QVERIFY(r.link.Get_Response(answer, serial::kMaxReply));
        QCOMPARE(QByteArray::fromStdString(answer), QByteArray("4096\r"));
        QCOMPARE(r.bbc.received.back().baud, 9600);
        QCOMPARE(r.bbc.garbled, 0);
    }

    void faultsOnTheLineGiveTheirCodes() {
        PtyRig r;
        QVERIFY(serial::IsReadyReply(r.link.ConnectBeeb()));
        std::vector<std::uint8_t> buffer(4 * 256);
        struct Case {
            const char* name;
            // A plain function pointer is enough, since the lambdas below capture nothing.
            void (*arm)(peer::Faults&);
            int code;
        };
        const Case cases[] = {
            {"wrong CRC", [](peer::Faults& f) { f.wrongCrc = true; }, 5},
            {"bad escape", [](peer::Faults& f) { f.badEscape = true; }, 3},
            {"ESC 2", [](peer::Faults& f) { f.readError = true; }, 1},
            {"long block", [](peer::Faults& f) { f.extraBytes = 3; }, 4},
            {"silence", [](peer::Faults& f) { f.silent = true; }, 0},
        };
        for (const Case& c : cases) {
            // Clears the previous case's fault, so that each code comes from one fault alone.
            r.bbc.faults = {};
            c.arm(r.bbc.faults);
            const std::int64_t before = r.clock.now;
            QCOMPARE(r.link.ReceiveSectors(buffer, 0, 0, 4), c.code);
            // The BBC must be back at rest and nothing left in the receive buffer, or the remains
            // of one case would spoil the next.
            QVERIFY2(r.bbc.Idle(), c.name);
            QCOMPARE(Module1::RXLen, std::int64_t{0});
            if (c.code == 0) QVERIFY(r.clock.now - before >= 30000 + 2000);
        }
        r.bbc.faults = {};
        // Reads from sector 8 where the failed reads used sector 0, so old buffer contents cannot
        // pass for a good reply.
        QCOMPARE(r.link.ReceiveSectors(buffer, 0, 8, 4), -1);
        QVERIFY(buffer == DiscBytes(r.bbc, 8, 4));
    }

    void staleBytesAndNoiseBeforeTheMarkerAreDrainedAndTheConnectSaidAgain() {
        PtyRig r;
        r.bbc.Stale("stale", 0);
        QVERIFY(serial::IsReadyReply(r.link.ConnectBeeb()));
        QVERIFY(Module1::gSerialPortOpen);
        r.bbc.faults.noiseBytes = 5;
        QVERIFY(serial::IsReadyReply(r.link.ConnectBeeb()));
        // Each of the two connects sends its command twice: once into the leftover bytes, and
        // again after they have been drained.
        QCOMPARE(r.bbc.commands, (std::vector<std::string>{"S19200", "S19200", "S19200", "S19200"}));
    }

    void aFloodIsCutOffAndThePortClosed() {
        PtyRig r;
        QVERIFY(serial::IsReadyReply(r.link.ConnectBeeb()));
        r.bbc.faults.flood = true;
        r.bbc.Stale("~", r.clock.now);
        const std::int64_t start = r.clock.now;
        QVERIFY(!r.link.Swallow_Rubbish());
        // The line never falls quiet, so draining gives up at its limit of 30 seconds. The virtual
        // clock allows an exact comparison.
        QCOMPARE(r.clock.now - start, std::int64_t{30000});
        QVERIFY(!Module1::gSerialPortOpen);
        QVERIFY(!r.port.IsOpen());
    }

    void aStoppedCommandOnAnEmptyDriveIsEscapedAndTheNextCommandGetsItsOwnAnswer() {
        PtyRig r;
        // The console session is given only its window and reaches the link through this global.
        serial::Install(&r.link);
        QVERIFY(serial::IsReadyReply(r.link.ConnectBeeb()));
        r.bbc.emptyDrives = "1";
        Transcript console;
        serial::ConsoleSession session(console);
        const std::int64_t start = r.clock.now;
        bool stopped = false;
        r.pump.onEvents = [&] {
            // The hook runs while SendCommand is still waiting, which is how Stop can come in the
            // middle of a command on a single thread.
            if (!stopped && r.clock.now - start >= 3000) {
                stopped = true;
                session.Stop();  // Escape in the console
            }
        };
        // A stopped command still counts as carried out: the call returns true and the error text
        // is its output.
        QVERIFY(session.SendCommand("CAT :1"));
        QVERIFY(stopped);
        // The BBC got ESC, ended the command with its error, and had the
        // marker echoed; the error is the command's last line.
        QCOMPARE(r.bbc.commands, (std::vector<std::string>{"S19200", "**CAT :1", "ESCAPE", "ERROR-ECHO"}));
        QCOMPARE(r.bbc.received.back().byte, std::uint8_t('-'));
        QCOMPARE(QByteArray::fromStdString(console.text), QByteArray("Escape\r\n"));
        QVERIFY(r.host.messages.empty());
        QVERIFY(r.bbc.AtCommandLoop());
        // The gate must be free again, as the next command has to pass through it.
        QVERIFY(!ops::Busy());

        // The next command's answer is its own, and comes without a drain.
        r.pump.onEvents = nullptr;
        // Leaves only the second command's output for the comparison.
        console.text.clear();
        const std::int64_t before = r.clock.now;
        QVERIFY(session.SendCommand("HELP"));
        QCOMPARE(QByteArray::fromStdString(console.text), QByteArray("Output of *HELP\n\r\n"));
        QVERIFY(r.host.messages.empty());
        QVERIFY(r.clock.now - before < 1000);
    }

    void silenceEndsTheReplyWaitAfterTenSeconds() {
        PtyRig r;
        QVERIFY(serial::IsReadyReply(r.link.ConnectBeeb()));
        r.bbc.faults.silent = true;
        r.link.Send_Cmd("*CAT\r");
        const std::int64_t start = r.clock.now;
        // Starts filled, so that finding it empty proves the failed call cleared it.
        std::string answer = "x";
        QVERIFY(!r.link.Get_Response(answer, serial::kMaxReply));
        QVERIFY(answer.empty());
        QCOMPARE(r.clock.now - start, std::int64_t{10000});
    }

    void aVanishedAdapterClosesTheLink() {
        // Held by pointer so that the terminal can be destroyed in the middle of the test while
        // the port is still open.
        auto bbc = std::make_unique<peer::BbcPeer>();
        auto pty = std::make_unique<PtyPeer>(*bbc);
        FakeHost host;
        serial::ui::QtSerialPort port;
        serial::ui::QtClock clock;
        serial::ui::QtPump pump;
        serial::SerialLink link(port, clock, pump);
        port.SetPort(pty->SlavePath());
        // Set by hand because the port is opened directly here, without a connect.
        Module1::gSerialPortOpen = port.Open();
        QVERIFY(Module1::gSerialPortOpen);
        pty.reset();  // the far end goes away: reads at our end fail
        // The failure is noticed from the event loop, which this macro keeps running for up to
        // five seconds of real time.
        QTRY_VERIFY_WITH_TIMEOUT(!Module1::gSerialPortOpen, 5000);
        QVERIFY(!port.IsOpen());
    }

    // The wiring on the wall clock: the peer on its own thread at line pace.
    void realTimeConnectAndBlocks() {
        FakeHost host;
        peer::BbcPeer bbc;
        for (std::size_t i = 0; i < bbc.disc.size(); ++i) bbc.disc[i] = static_cast<std::uint8_t>(i / 3);
        PtyPeer pty(bbc);
        serial::ui::QtSerialPort port;
        serial::ui::QtClock clock;
        serial::ui::QtPump pump;
        serial::SerialLink link(port, clock, pump);
        port.SetPort(pty.SlavePath());
        port.SetBaudRate(19200);
        // From here until Stop the BBC belongs to the other thread, so the test touches it only
        // through the serial line.
        pty.Start();
        const std::string reply = link.ConnectBeeb();
        std::vector<std::uint8_t> buffer(2 * 256);
        const int rc = link.ReceiveSectors(buffer, 0, 4, 2);
        // Nearly all of the sector is 27, the ESC code, which the protocol also uses for its own
        // signals, so the data must be told apart from them at full pace.
        std::vector<std::uint8_t> data(256, 27);
        data[100] = 1;
        link.Send_Cmd(serial::WriteCommand(0, 9, 1));
        std::string ready, crcReply;
        link.Get_Response(ready, serial::kMaxReply);
        int crc = 0;
        link.Send_Sectors(data, crc, 1);
        link.Get_Response(crcReply, serial::kMaxReply);
        // Read while the port is still open and the speed still set.
        const int baudAfterConnect = pty.SlaveBaud();
        pty.Stop();
        port.Close();
        // The checks wait until the thread has stopped: a failing one returns at once and would
        // leave it running, and the BBC's memory can now be read without a race.
        QCOMPARE(QByteArray::fromStdString(reply), QByteArray("-----BBC-----PC-----\n\r"));
        QCOMPARE(rc, -1);
        QVERIFY(buffer == DiscBytes(bbc, 4, 2));
        QVERIFY(serial::IsReadyReply(ready));
        QCOMPARE(serial::LeadingNumber(crcReply), std::int64_t{crc});
        QVERIFY(DiscBytes(bbc, 9, 1) == data);
        QCOMPARE(bbc.garbled, 0);
        QCOMPARE(baudAfterConnect, 19200);
    }
};

SECTROVE_QTEST_MAIN(PtyLinkTest)
#include "pty_link_test.moc"
