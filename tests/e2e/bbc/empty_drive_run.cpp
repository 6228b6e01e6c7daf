// The application's side of the empty-drive journey (run by
// empty_drive_journey.mjs against an emulated BBC Master at real time): the
// real link code and transfer over the real port (QSerialPort) on a
// pseudo-terminal. A cold connect; a data-image receive from drive 0 with no
// disc in it, which must tell the user the drive could not be selected, and
// again when the user tries once more at once; a console *CAT of the empty
// drive, stopped from the PC, which must end with the BBC's Escape error and
// leave the next command its own answer; the disc put in; the next receive, which must work first time (no retry, no
// bad CRC, no message) and bring the disc's used sectors byte for byte.
//
//   empty_drive_run --port TTY --disc DISC.adl --used N --work DIR --insert FILE
//
// The disc goes in when FILE is made; the BBC's side writes FILE.done once it
// is in. Prints "ok" or "FAIL" per check; exit status 0 when all held.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disc/host_services.h"
#include "disc/module1.h"
#include "link/console_session.h"
#include "link/link_protocol.h"
#include "link/link_trace.h"
#include "link/serial_link.h"
#include "link/ui/qt_serial_port.h"
#include "transfer/disc_transfer.h"
#include "bbc_run_support.h"

namespace {

using namespace bbcrun;

class AnsweringHost final : public transfer::TransferHost {
public:
    std::optional<std::filesystem::path> ChooseReceiveFile(const std::string&, const std::string&) override { return receiveTo; }
    std::optional<std::filesystem::path> ChooseSendFile() override { return std::nullopt; }
    std::unique_ptr<transfer::ProgressWindow> NewProgressWindow() override { return std::make_unique<QuietProgress>(); }
    void PlayWAV(const std::string&) override {}
    std::filesystem::path receiveTo;
};

// The link's trace, printed as it is written (what the BBC said, and when).
class PrintingTrace final : public serial::TraceWindow {
public:
    std::int64_t TextLength() const override { return 0; }
    void RemoveFront(std::int64_t) override {}
    void Append(const std::string& line) override { std::printf("trace: %s\n", Visible(line).c_str()); }
};

// The console's transcript, as the window gets it.
class Transcript final : public serial::ConsoleWindow {
public:
    void AppendOutput(std::string_view bytes) override { text += bytes; }
    void CommandDone() override {}
    std::string text;
};

// Where logical sector s lies in an interleaved .adl.
std::size_t AdlOffset(std::size_t s) {
    const std::size_t side = s >= 1280 ? 1 : 0, track = (s % 1280) / 16;
    return ((track * 2 + side) * 16 + s % 16) * 256;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::filesystem::path work = Arg(argc, argv, "work", "/tmp");
    const std::string insert = Arg(argc, argv, "insert", "");
    const std::vector<std::uint8_t> disc = ReadWhole(Arg(argc, argv, "disc", ""));
    const std::size_t used = std::stoul(Arg(argc, argv, "used", "7"));

    PrintingHost host;
    InstallHost(host);

    serial::ui::QtSerialPort qtPort;
    BridgedPort port(qtPort);
    serial::ui::QtClock clock;
    serial::ui::QtPump pump;
    serial::SerialLink link(port, clock, pump);
    serial::Install(&link);
    port.SetPort(Arg(argc, argv, "port", "/tmp/bbc-tty"));
    port.SetBaudRate(serial::kFullSpeed);
    port.SetFraming8N1();

    std::printf("--- connect\n");
    Check(serial::IsReadyReply(link.ConnectBeeb()), "the first connect after RUN gets the ready marker");

    AnsweringHost transferHost;
    transfer::DiscTransfer t(transferHost);
    std::filesystem::path file;
    // The trace shows what the BBC said at the empty drive.
    PrintingTrace trace;
    Module1::frmTr = &trace;
    Module1::gTraceWindow = true;

    std::printf("--- a receive from drive 0, no disc in it\n");
    transferHost.receiveTo = work / "empty.adl";
    QElapsedTimer timer;
    timer.start();
    Check(!t.RX_DISC(0, transfer::kDataImage, file), "the receive stops before it asks for a file");
    std::printf("took %.1f s\n", static_cast<double>(timer.elapsed()) / 1000.0);
    Check(host.messages == std::vector<std::string>{"Error setting drive 0"},
          "the user is told the drive could not be selected (\"Error setting drive 0\")");
    Check(!std::filesystem::exists(work / "empty.adl"), "no image file was written");
    // The user tries again at once, the drive still empty.
    Check(!t.RX_DISC(0, transfer::kDataImage, file) &&
              host.messages == std::vector<std::string>{"Error setting drive 0", "Error setting drive 0"},
          "trying again without a disc names the drive again");
    Module1::gTraceWindow = false;
    Module1::frmTr = nullptr;

    std::printf("--- a * command on the empty drive, stopped from the PC\n");
    {
        Transcript console;
        serial::ConsoleSession session(console);
        QTimer::singleShot(4000, [&session] { session.Stop(); });  // Escape in the console
        timer.restart();
        (void)session.SendCommand("CAT :0");
        std::printf("took %.1f s: %s\n", static_cast<double>(timer.elapsed()) / 1000.0, Visible(console.text).c_str());
        Check(console.text.find("Escape") != std::string::npos, "the stop ends the command on the BBC with its Escape error");
        Check(host.messages.size() == 2, "the stop shows no message");
        console.text.clear();
        (void)session.SendCommand("HELP");
        Check(!console.text.empty() && console.text.find("Escape") == std::string::npos && host.messages.size() == 2,
              "the next command gets its own answer");
    }

    std::printf("--- the disc goes in\n");
    std::ofstream(insert).put('\n');
    timer.restart();
    while (!std::filesystem::exists(insert + ".done") && timer.elapsed() < 30000) link.PauseFor(100);
    Check(std::filesystem::exists(insert + ".done"), "the emulated drive has its disc");
    link.PauseFor(500);

    std::printf("--- a receive from drive 0 with the disc in\n");
    transferHost.receiveTo = work / "received.adl";
    timer.restart();
    Check(t.RX_DISC(0, transfer::kDataImage, file), "the receive runs to its end");
    std::printf("took %.1f s: %lld retries, %lld bad CRCs, %lld bad sectors\n", static_cast<double>(timer.elapsed()) / 1000.0,
                static_cast<long long>(t.Retries()), static_cast<long long>(t.BadCrcs()),
                static_cast<long long>(t.BadSectors()));
    Check(t.Retries() == 0 && t.BadCrcs() == 0 && t.BadSectors() == 0, "it worked first time: no retry, no bad CRC or sector");
    Check(host.messages.size() == 2, "no further message");
    const std::vector<std::uint8_t> received = ReadWhole(file);
    bool same = received.size() >= AdlOffset(used - 1) + 256 && disc.size() >= AdlOffset(used - 1) + 256;
    for (std::size_t s = 0; same && s < used; ++s)
        same = std::equal(disc.begin() + static_cast<long>(AdlOffset(s)), disc.begin() + static_cast<long>(AdlOffset(s) + 256),
                          received.begin() + static_cast<long>(AdlOffset(s)));
    Check(same, "the received data image holds the disc's " + std::to_string(used) + " used sectors byte for byte");

    serial::Install(nullptr);
    std::printf("%s: %d failed\n", gFailures ? "FAIL" : "PASS", gFailures);
    return gFailures ? 1 : 0;
}
