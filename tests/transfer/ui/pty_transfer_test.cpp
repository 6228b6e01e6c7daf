// Whole transfers through the program's real port code (QSerialPort) and a
// pseudo-terminal to the simulated BBC disc. The waits run on a virtual clock
// that the pump moves on while the peer is serviced, so silences take no real
// time.
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <functional>

#include "disc/module1.h"
#include "link/serial_link.h"
#include "link/ui/qt_serial_port.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"
#include "support/ui/qtest_main.h"
#include "support/ui/when_modal.h"
#include "transfer/transfer_rig.h"
#include "transfer/ui/pty_disc_peer.h"
#include "transfer/ui/transfer_menu.h"

namespace {

// Moves the transfer's waits forward without real delay. Each step services the peer first and
// runs Qt's events second: Service returns once the answers can be read at the slave, so the port
// can pick them up in the same step. The port's count of written bytes tells Service how much to
// expect from the program.
class SteppedPump final : public serial::Pump {
public:
    SteppedPump(xfer_test::Clock& clock, PtyDiscPeer& pty, serial::ui::QtSerialPort& port) : mClock(clock), mPty(pty), mPort(port) {}
    void ProcessEventsOnce() override {
        mPty.Service(mClock.now, mPort.BytesWritten());
        QCoreApplication::processEvents();
    }
    void ProcessEventsFor(int ms) override {
        // The clock moves before the peer is serviced, so answers falling due within these ms are
        // sent in this step.
        mClock.now += ms;
        mPty.Service(mClock.now, mPort.BytesWritten());
        QCoreApplication::processEvents();
    }

private:
    xfer_test::Clock& mClock;
    PtyDiscPeer& mPty;
    serial::ui::QtSerialPort& mPort;
};

// A complete program side and BBC side joined by a pseudo-terminal. Members are built in the order
// declared, and pty, pump, link and transfer hold references to earlier ones, so that order must
// stay.
struct PtyRig {
    explicit PtyRig(std::int64_t sectors) : peer(sectors) {
        serial::Install(&link);
        port.SetPort(pty.SlavePath());
        port.SetBaudRate(19200);
        peer.bufferSize = 4096;
    }
    ~PtyRig() {
        // Runs before any member is destroyed: the port lets go of the slave end while the pair is
        // still open, and the global link is cleared before the link goes.
        port.Close();
        serial::Install(nullptr);
    }
    FakeHost fake;
    xfer_peer::DiscPeer peer;
    PtyDiscPeer pty{peer};
    xfer_test::Clock clock;
    serial::ui::QtSerialPort port;
    SteppedPump pump{clock, pty, port};
    serial::SerialLink link{port, clock, pump};
    xfer_test::Host host;
    transfer::DiscTransfer transfer{host};
};

// Gives the byte offset in the image file of disc sector s. Images of 2560 sectors alternate the
// two halves of the disc in runs of 16 sectors; other sizes are in plain order. For 2560, sector
// 16 goes to (1 * 2 + 0) * 16 = 32, offset 8192, and sector 1280 goes to (0 * 2 + 1) * 16 = 16,
// offset 4096.
std::int64_t Place(std::int64_t size, std::int64_t s) {
    if (size != 2560) return s * 256;
    return (((s % 1280) / 16 * 2 + s / 1280) * 16 + s % 16) * 256;
}

using testsupport::WhenModal;

// The rig's host, but for the receive's file: the program's own save dialog.
class DialogHost final : public transfer::TransferHost {
public:
    explicit DialogHost(xfer_test::Host& rest) : mRest(rest) {}
    std::optional<std::filesystem::path> ChooseReceiveFile(const std::string& proposedName,
                                                           const std::string& extension) override {
        // Arranged before the dialog opens, because the call below returns only when the dialog
        // has been answered.
        if (answer) WhenModal(answer);
        return mDialogs.ChooseReceiveFile(proposedName, extension);
    }
    std::function<void(QWidget*)> answer;  // answers the save dialog
    std::optional<std::filesystem::path> ChooseSendFile() override { return mRest.ChooseSendFile(); }
    std::unique_ptr<transfer::ProgressWindow> NewProgressWindow() override { return mRest.NewProgressWindow(); }
    void PlayWAV(const std::string& name) override { mRest.PlayWAV(name); }

private:
    xfer_test::Host& mRest;
    transfer::ui::QtTransferHost mDialogs{nullptr};
};

}  // namespace

class PtyTransferTest : public QObject {
    Q_OBJECT

private slots:
    // The transfer state in Module1 is global, so each case, and each data row, starts from a
    // reset.
    void init() { Module1::ResetAll(); }

    void receivesWholeDiscsOfEachSize_data() {
        QTest::addColumn<qint64>("sectors");
        QTest::addColumn<bool>("existing");
        QTest::newRow("640 new") << qint64(640) << false;
        QTest::newRow("1280 existing") << qint64(1280) << true;
        QTest::newRow("2560 new") << qint64(2560) << false;
        QTest::newRow("4096 existing") << qint64(4096) << true;
    }
    void receivesWholeDiscsOfEachSize() {
        QFETCH(qint64, sectors);
        QFETCH(bool, existing);
        PtyRig r(sectors);
        // The free area starts halfway and covers an eighth of the disc: for 640 sectors, 80 from
        // sector 320. A disc image includes it, so every sector is compared below.
        r.peer.Format({{sectors / 2, sectors / 8}}, static_cast<std::uint32_t>(sectors));
        r.fake.options["ZARADovoCheckBeforeTransfer"] = false;
        TempDir dir;
        const auto file = dir / "disc";
        std::vector<std::uint8_t> expected;
        if (existing) {
            // The old file is 512 bytes longer than the image and filled with a marker byte. The
            // receive must overwrite it in place and leave the tail: for 1280 sectors, 327680
            // bytes of disc followed by 512 of 0xC3.
            expected.assign(static_cast<std::size_t>(sectors) * 256 + 512, 0xC3);
            xfer_test::WriteFile(file, expected);
        }
        // Only a new file grows here, from empty to the image size; an existing one keeps its
        // longer length.
        expected.resize(std::max<std::size_t>(expected.size(), static_cast<std::size_t>(sectors) * 256), 0);
        for (std::int64_t s = 0; s < sectors; ++s)
            std::copy_n(r.peer.disc.begin() + s * 256, 256, expected.begin() + Place(sectors, s));
        r.host.receiveFile = file;
        std::filesystem::path chosen;
        QVERIFY(r.transfer.RX_DISC(0, transfer::kDiscImage, chosen));  // connects first
        QVERIFY(xfer_test::ReadFile(file) == expected);
        // The rig never opens the port itself, so the speed command coming first shows that the
        // receive made the connection.
        QCOMPARE(r.peer.commands.front(), std::string("S19200"));
        QCOMPARE(r.transfer.Retries() + r.transfer.BadCrcs() + r.transfer.BadSectors(), qint64(0));
    }

    // A name typed without an extension in the receive's save dialog gets the
    // one of the image kind the disc gives, which the send needs to read it again.
    void aReceivedImageTypedWithoutAnExtensionIsNamedForItsKind_data() {
        QTest::addColumn<qint64>("sectors");
        QTest::addColumn<QString>("written");
        QTest::newRow("640") << qint64(640) << "disc.adf";
        QTest::newRow("1280") << qint64(1280) << "disc.adf";
        QTest::newRow("2560") << qint64(2560) << "disc.adl";
        QTest::newRow("4096") << qint64(4096) << "disc.dat";
    }
    void aReceivedImageTypedWithoutAnExtensionIsNamedForItsKind() {
        QFETCH(qint64, sectors);
        QFETCH(QString, written);
        PtyRig r(sectors);
        r.peer.Format({{sectors / 2, sectors / 8}}, static_cast<std::uint32_t>(sectors));
        r.fake.options["ZARADovoCheckBeforeTransfer"] = false;
        TempDir dir;
        std::vector<std::uint8_t> expected(static_cast<std::size_t>(sectors) * 256, 0);
        for (std::int64_t s = 0; s < sectors; ++s)
            std::copy_n(r.peer.disc.begin() + s * 256, 256, expected.begin() + Place(sectors, s));
        QString proposed;
        QStringList filters;
        DialogHost host(r.host);
        // Called with the open dialog. The proposed name and the filters are read before
        // selectFile replaces the selection.
        host.answer = [&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            QVERIFY(dialog);
            proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
            filters = dialog->nameFilters();
            dialog->selectFile(QString::fromStdString((dir / "disc").string()));
            // Queued, so the dialog closes from its own event loop after this function has
            // returned.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        };
        // The rig's own transfer is tied to the rig's host, so a second one is built around the
        // host that shows the real dialog.
        transfer::DiscTransfer transfer(host);
        std::filesystem::path chosen;
        QVERIFY(transfer.RX_DISC(0, transfer::kDiscImage, chosen));
        // The caller must get the name with the extension added, and the check for a bare "disc"
        // below makes sure no file was left under the typed name.
        QCOMPARE(QString::fromStdString(chosen.filename().string()), written);
        QVERIFY(xfer_test::ReadFile(dir / written.toStdString()) == expected);
        QVERIFY(!std::filesystem::exists(dir / "disc"));
        QCOMPARE(proposed, QStringLiteral("NewDisc"));
        QCOMPARE(filters, QStringList{QStringLiteral("Any (*)")});
    }

    void receivesADataImageAroundAnUnreadableSector() {
        PtyRig r(640);
        // Sectors 100 to 599 are free. A data image need not hold their contents, so the
        // comparisons below cover 0 to 41, 43 to 99 and 600 to 639.
        r.peer.Format({{100, 500}}, 3);
        r.peer.badReads = {42};
        r.fake.options["ZARADovoCheckBeforeTransfer"] = false;
        TempDir dir;
        r.host.receiveFile = dir / "d.adf";
        std::filesystem::path chosen;
        QVERIFY(r.transfer.RX_DISC(0, transfer::kDataImage, chosen));
        auto bytes = xfer_test::ReadFile(dir / "d.adf");
        QCOMPARE(bytes.size(), std::size_t(640 * 256));
        // The unreadable sector keeps its place in the file as 256 zero bytes, so the sectors
        // after it are not shifted.
        QVERIFY(std::all_of(bytes.begin() + 42 * 256, bytes.begin() + 43 * 256, [](std::uint8_t b) { return b == 0; }));
        QVERIFY(std::equal(bytes.begin(), bytes.begin() + 42 * 256, r.peer.disc.begin()));
        QVERIFY(std::equal(bytes.begin() + 43 * 256, bytes.begin() + 100 * 256, r.peer.disc.begin() + 43 * 256));
        QVERIFY(std::equal(bytes.begin() + 600 * 256, bytes.end(), r.peer.disc.begin() + 600 * 256));
        // The one bad sector is expected to count twice.
        QCOMPARE(r.transfer.BadSectors(), qint64(2));
    }

    // The drive is empty: the BBC answers the connect, the buffer size and
    // *FADFS, then waits in *MOUNT for a disc. The user is told the drive
    // could not be selected; with a disc in, the BBC's late answer to that
    // *MOUNT is discarded and the next receive works first time.
    void emptyDriveThenADiscInThenAReceiveThatWorksFirstTime() {
        PtyRig r(640);
        // Only sectors 0 to 63 are in use, so the final comparison stops there.
        r.peer.Format({{64, 576}}, 21);
        r.peer.discIn = false;
        r.fake.options["ZARADovoCheckBeforeTransfer"] = false;
        TempDir dir;
        r.host.receiveFile = dir / "r.adf";
        std::filesystem::path chosen;
        QVERIFY(!r.transfer.RX_DISC(0, transfer::kDataImage, chosen));
        QCOMPARE(r.fake.messages, std::vector<std::string>{"Error setting drive 0"});
        // Time passes without the pump running, so the disc goes in 15 s later and the BBC's late
        // answer is still to come when the second receive starts.
        r.clock.now += 15000;
        r.peer.InsertDisc(static_cast<double>(r.clock.now));
        QVERIFY(r.transfer.RX_DISC(0, transfer::kDataImage, chosen));
        // Still the one message from the first attempt: the second receive must report nothing.
        QCOMPARE(r.fake.messages.size(), std::size_t(1));
        QCOMPARE(r.transfer.Retries() + r.transfer.BadCrcs() + r.transfer.BadSectors(), qint64(0));
        const auto bytes = xfer_test::ReadFile(dir / "r.adf");
        // Checked first, because std::equal would otherwise read past the end of a shorter file.
        QVERIFY(bytes.size() >= 64 * 256);
        QVERIFY(std::equal(bytes.begin(), bytes.begin() + 64 * 256, r.peer.disc.begin()));
    }

    // At 1200 baud a 32-sector block takes over a minute. One cut in the
    // middle (a code the PC cannot decode) is drained until its end has gone
    // by, so the chunk is read again once, and every sector comes right.
    void aBlockCutMidAnswerAt1200BaudIsReadAgainOnce() {
        PtyRig r(160);
        r.peer.Format({{64, 96}}, 5);
        // Room for 32 sectors of 256 bytes, which sets the chunk size seen in the command below.
        // At 120 bytes a second such a block takes about 68 s, and the 64 sectors in use need two
        // of them.
        r.peer.bufferSize = 8192;
        r.peer.baud = 1200;
        r.peer.instant = false;  // at the line's pace: 120 bytes a second
        // The speeds are separate options, so the others are switched off to leave 1200 as the one
        // chosen; the first command, S1200, confirms it.
        for (const char* speed : {"SerialPort19200", "SerialPort9600", "SerialPort4800", "SerialPort2400"})
            r.fake.options[speed] = false;
        r.fake.options["SerialPort1200"] = true;
        r.fake.options["ZARADovoCheckBeforeTransfer"] = false;
        r.peer.faults.badEscapes = 1;  // the first chunk's block, in its middle
        TempDir dir;
        r.host.receiveFile = dir / "cut.adf";
        std::filesystem::path chosen;
        QVERIFY(r.transfer.RX_DISC(0, transfer::kDataImage, chosen));
        QCOMPARE(r.peer.commands.front(), std::string("S1200"));
        const auto bytes = xfer_test::ReadFile(dir / "cut.adf");
        QVERIFY(bytes.size() >= 64 * 256);
        // Compared sector by sector so that a failure names the sector.
        for (int s = 0; s < 64; ++s)
            QVERIFY2(std::equal(bytes.begin() + s * 256, bytes.begin() + s * 256 + 256, r.peer.disc.begin() + s * 256),
                     qPrintable(QStringLiteral("sector %1 wrong").arg(s)));
        // The first chunk is asked for exactly twice: the cut block and its repeat. More would
        // mean that the tail of the cut block had spoilt the repeat too.
        QCOMPARE(std::count(r.peer.commands.begin(), r.peer.commands.end(), std::string("A0/0/32")), std::ptrdiff_t(2));
        // The cut block is counted as a bad CRC and not as a retry.
        QCOMPARE(r.transfer.BadCrcs(), qint64(1));
        QCOMPARE(r.transfer.Retries(), qint64(0));
    }

    // A second simulated disc serves only as the source of the image. At 1280 sectors the file is
    // in plain sector order, as in Place, so the model's bytes can be written out unchanged and
    // the whole target disc compared with them.
    void sendsAnImageAndSkipsWhatTheDriveHolds() {
        PtyRig r(1280);
        xfer_peer::DiscPeer model(1280);
        model.Format({{900, 100}}, 17);
        TempDir dir;
        xfer_test::WriteFile(dir / "s.adf", model.disc);
        r.host.sendFile = dir / "s.adf";
        // With the check off, the first send goes ahead without comparing the drive's contents.
        r.fake.options["ZARADovoCheckBeforeTransfer"] = false;
        QVERIFY(r.transfer.TX_DISC(1, transfer::kDiscImage));
        QVERIFY(r.peer.disc == model.disc);
        // Again with the check on: every chunk matches, nothing is written.
        r.peer.commands.clear();
        r.fake.options["ZARADovoCheckBeforeTransfer"] = true;
        QVERIFY(r.transfer.TX_DISC(1, transfer::kDiscImage));
        // Commands starting with 'a' are the writes. The log was emptied after the first send, so
        // one found here would come from the second.
        for (const std::string& c : r.peer.commands) QVERIFY(c[0] != 'a');
        // Chunks skipped because they match still count towards the total shown.
        QCOMPARE(r.host.window.total, std::string("Written 1280 of 1280"));
    }
};

SECTROVE_QTEST_MAIN(PtyTransferTest)
#include "pty_transfer_test.moc"
