// An end-to-end run by hand of the real link code against an emulated BBC
// Master at real time (see README.md beside this file): types the transfer
// program into the BBC, sends console commands and one that fails, then types
// the format program; prints what happened and the typing pace.
//
//   e2e_link_run --port /tmp/bbc-tty --resources build/Resources [--clock FILE]
//                [--steps basic,connect,console,data,datareceive,receive,transfer,format]
//                [--disc DRIVE0.adl] [--data-disc DISC.adl --data-drive N --used N]
//                [--bridge-wait-ms N]
//
// Steps: drain (the port's drain before a change of speed, for
// bridged_port_check.py), basic (Send Basic Program), connect (a cold connect, as Reconnect
// does, once the BBC runs the program), console (* commands), data (a small
// data image received, changed, sent and read back, on --data-drive),
// datareceive (that data image's receive alone), receive (a whole-disc
// receive of the 640K disc in drive 0, compared byte for byte), transfer (whole-disc and data-image receives and sends of the
// 640K disc), format (Send Format Program). Every "ok" line is printed after
// its check held; exit status 0 when every check held. The run prints no
// verdict of its own: the scripts that call it do, once every part is done.
//
// Pace figures are given in wall time and in the emulator's time, read from
// the bridge's --clock file (its cycle count and the line's byte counts);
// the only limits on them are in emulator time: the typing never outpaces
// 10 ms a character, and a whole-disc transfer never beats the protocol's own
// bound (its bytes on the wire at 10 bits each, plus the pauses the link
// requires); how far above that bound it ran is reported.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "disc/host_services.h"
#include "disc/module1.h"
#include "link/console_session.h"
#include "link/link_protocol.h"
#include "link/program_typing.h"
#include "link/serial_link.h"
#include "link/ui/qt_serial_port.h"
#include "support/catalogue_checker.h"
#include "transfer/disc_transfer.h"
#include "bbc_run_support.h"

namespace {

using namespace bbcrun;

// The real port, with the time of every write recorded.
class TimedPort final : public serial::SerialPort {
public:
    explicit TimedPort(serial::SerialPort& inner) : mInner(inner) {
        mInner.SetDataAvailable([this] { DataAvailable(); });
        mInner.SetPortLost([this] { PortLost(); });
        mClock.start();
    }
    void SetPort(const std::string& location) override { mInner.SetPort(location); }
    std::string Port() const override { return mInner.Port(); }
    bool Open() override { return mInner.Open(); }
    void Close() override { mInner.Close(); }
    bool IsOpen() const override { return mInner.IsOpen(); }
    void SetBaudRate(int baud) override { mInner.SetBaudRate(baud); }
    int BaudRate() const override { return mInner.BaudRate(); }
    void SetFraming8N1() override { mInner.SetFraming8N1(); }
    void Write(std::string_view bytes) override {
        for (std::size_t i = 0; i < bytes.size(); ++i) times.push_back(mClock.nsecsElapsed() / 1e6);
        // At 19200 the link writes a command whole, and block bytes one by one.
        if (bytes.size() == 1) ++singleBytes;
        else if (bytes.size() > 1 && bytes.back() == '\r') ++commands[static_cast<unsigned char>(bytes.front())];
        mInner.Write(bytes);
    }
    void Drain() override { mInner.Drain(); }
    std::string ReadAll() override { return mInner.ReadAll(); }
    void Poll() override { mInner.Poll(); }

    std::vector<double> times;  // ms, one per byte written
    std::array<std::int64_t, 256> commands{};  // whole commands written, by first byte
    std::int64_t singleBytes = 0;             // bytes written alone (coded blocks)

private:
    serial::SerialPort& mInner;
    QElapsedTimer mClock;
};

class NullTypingWindow final : public serial::TypingWindow {
public:
    void SetBar(double percent) override { bar = percent; }
    void CloseWindow() override { closed = true; }
    double bar = 0;
    bool closed = false;
};

class PrintingConsole final : public serial::ConsoleWindow {
public:
    void AppendOutput(std::string_view bytes) override { transcript.append(bytes); }
    void CommandDone() override { ++done; }
    std::string transcript;
    int done = 0;
};

// The transfer's dialogs, answered by the run.
class AnsweringTransferHost final : public transfer::TransferHost {
public:
    std::optional<std::filesystem::path> ChooseReceiveFile(const std::string&, const std::string&) override { return receiveTo; }
    std::optional<std::filesystem::path> ChooseSendFile() override { return sendFrom; }
    std::unique_ptr<transfer::ProgressWindow> NewProgressWindow() override { return std::make_unique<QuietProgress>(); }
    void PlayWAV(const std::string&) override {}
    std::filesystem::path receiveTo, sendFrom;
};

void WriteWhole(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Gaps {
    double mean = 0, max = 0;
    std::size_t count = 0;
};
Gaps GapsOf(const std::vector<double>& times, std::size_t from, std::size_t to) {
    Gaps g;
    for (std::size_t i = from + 1; i < to; ++i) {
        const double gap = times[i] - times[i - 1];
        g.mean += gap;
        g.max = std::max(g.max, gap);
        ++g.count;
    }
    if (g.count) g.mean /= static_cast<double>(g.count);
    return g;
}

// The bridge's clock file: one JSON line with the emulator's cycle count and
// the line's counts.
struct EmuClock {
    double cycles = -1;
    double toBBC = 0, toHost = 0;
    bool Valid() const { return cycles >= 0; }
    double Ms() const { return cycles / 2000.0; }
};
std::string gClockFile;
EmuClock ReadClock() {
    EmuClock c;
    if (gClockFile.empty()) return c;
    std::ifstream in(gClockFile);
    std::string line;
    if (!std::getline(in, line)) return c;
    const auto field = [&](const char* name) {
        const std::string key = std::string("\"") + name + "\":";
        const std::size_t at = line.find(key);
        return at == std::string::npos ? -1.0 : std::atof(line.c_str() + at + key.size());
    };
    c.cycles = field("cycles");
    c.toBBC = field("totalToBBC");
    c.toHost = field("totalToHost");
    return c;
}

// The clock once the line has carried nothing either way for quietMs of
// emulator time, so that counts read from it hold every byte already sent,
// however far the emulator runs behind the wall clock (waiting at most 120 s
// of wall time). Without a clock file: a plain pause of quietMs.
EmuClock QuietClock(serial::SerialLink& link, double quietMs) {
    EmuClock last = ReadClock();
    if (!last.Valid()) {
        link.PauseFor(static_cast<int>(quietMs));
        return last;
    }
    double changedAt = last.Ms();
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < 120000) {
        link.PauseFor(20);
        const EmuClock now = ReadClock();
        if (!now.Valid()) continue;
        if (now.toBBC != last.toBBC || now.toHost != last.toHost) changedAt = now.Ms();
        last = now;
        if (now.Ms() - changedAt >= quietMs) break;
    }
    return last;
}

// Emulator time and bytes each way between two readings of the clock, with
// the protocol's bound for them: every byte 10 bits at 19200 baud, plus the
// pauses the link itself takes: the 200 ms of silence that ends each reply
// (`replies` of them) and, for the bytes the host writes as blocks, the 1 ms
// of event processing after each (`pacedBytes`).
void ReportAgainstBound(const char* what, const EmuClock& from, const EmuClock& to, double replies,
                        double pacedBytes) {
    if (!from.Valid() || !to.Valid()) {
        std::printf("%s: no emulator clock (--clock)\n", what);
        if (!gClockFile.empty()) Check(false, std::string(what) + ": the emulator's clock was read");
        return;
    }
    const double seconds = (to.Ms() - from.Ms()) / 1000.0;
    const double toBBC = to.toBBC - from.toBBC, toHost = to.toHost - from.toHost;
    const double wire = (toBBC + toHost) * 10.0 / 19200.0;
    const double bound = std::max(wire, pacedBytes / 1000.0 + toHost * 10.0 / 19200.0) + replies * 0.2;
    std::printf("%s: %.1f s of emulator time; %.0f bytes to the BBC, %.0f from it: %.1f s on the wire at 19200, "
                "bound with the link's pauses %.1f s; %.2f times the bound\n",
                what, seconds, toBBC, toHost, wire, bound, seconds / bound);
    Check(seconds >= wire * 0.999, std::string(what) + " took no less than its bytes' time on the wire");
}

// Where a logical sector of a 640K disc lies in its interleaved .adl file:
// sectors 0 to 1279 on side 0, track by track, then the rest on side 1.
std::size_t AdlOffset(std::size_t sector) {
    const std::size_t side = sector >= 1280 ? 1 : 0, track = (sector % 1280) / 16;
    return ((track * 2 + side) * 16 + sector % 16) * 256;
}

bool HoldsSector(const std::vector<std::uint8_t>& adl, std::size_t sector) {
    return AdlOffset(sector) + 256 <= adl.size();
}

// The first `used` sectors of two interleaved images, byte for byte. An image
// too short to hold them (a failed receive leaves an empty one) differs.
bool SameUsedSectors(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::size_t used) {
    if (used == 0) return false;
    for (std::size_t s = 0; s < used; ++s) {
        if (!HoldsSector(a, s) || !HoldsSector(b, s)) return false;
        const auto at = static_cast<long>(AdlOffset(s));
        if (!std::equal(a.begin() + at, a.begin() + at + 256, b.begin() + at)) return false;
    }
    return true;
}

// The logical sectors of an interleaved .adl, checked by the independent
// catalogue checker; the total must be the size the format was asked for.
int CheckAdl(const std::string& file, std::int64_t wantTotal) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> adl((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Check(adl.size() == 655360, "the disc read back is 640K");
    if (adl.size() != 655360) {
        std::printf("catalogue check: %d failed\n", gFailures);
        return 1;
    }
    std::vector<std::uint8_t> logical(adl.size());
    for (std::size_t track = 0; track < 80; ++track)
        for (std::size_t side = 0; side < 2; ++side)
            std::copy_n(adl.begin() + static_cast<long>((track * 2 + side) * 4096), 4096,
                        logical.begin() + static_cast<long>((side * 80 + track) * 4096));
    const std::vector<std::string> problems = testsupport::CheckCatalogue(logical);
    for (const std::string& p : problems) std::printf("  %s\n", p.c_str());
    Check(problems.empty(), "the catalogue checker finds the formatted disc sound");
    const std::int64_t total = logical[252] | (logical[253] << 8) | (logical[254] << 16);
    Check(total == wantTotal, "the map's total is " + std::to_string(wantTotal) + " (" + std::to_string(total) + ")");
    Check(testsupport::ListTree(logical).empty(), "the root is empty");
    std::printf("catalogue check: %d failed\n", gFailures);
    return gFailures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string checkAdl = Arg(argc, argv, "check-adl", "");
    if (!checkAdl.empty()) return CheckAdl(checkAdl, std::stoll(Arg(argc, argv, "total", "2560")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string portPath = Arg(argc, argv, "port", "/tmp/bbc-tty");
    const std::string resources = Arg(argc, argv, "resources", "build/Resources");
    const std::string stepList = "," + Arg(argc, argv, "steps", "basic,console,format") + ",";
    const auto step = [&](const char* name) { return stepList.find("," + std::string(name) + ",") != std::string::npos; };
    const int waitForRunMs = std::stoi(Arg(argc, argv, "wait-for-run", "15000"));
    gClockFile = Arg(argc, argv, "clock", "");

    PrintingHost host;
    InstallHost(host);
    Module1::SetExecutablePath(std::filesystem::path(resources) / ".." / "bin" / "e2e_link_run");

    serial::ui::QtSerialPort qtPort;
    // How long the port waits for pty_bridge.py before the run fails (a
    // minute; bridged_port_check.py holds the bridge for good to see it fail).
    BridgedPort bridged(qtPort, std::chrono::milliseconds(std::stoi(Arg(argc, argv, "bridge-wait-ms", "60000"))));
    TimedPort port(bridged);
    serial::ui::QtClock clock;
    serial::ui::QtPump pump;
    serial::SerialLink link(port, clock, pump);
    serial::Install(&link);
    port.SetPort(portPath);
    port.SetBaudRate(serial::kFullSpeed);
    port.SetFraming8N1();

    if (step("basic")) {
        std::printf("--- Send Basic Program\n");
        NullTypingWindow window;
        serial::ProgramTyping typing(serial::BbcProgram::Transfer, window);
        QElapsedTimer t;
        t.start();
        const EmuClock before = ReadClock();
        typing.cmdOK_Action();
        // The last characters cross the line, in the emulator's time.
        const EmuClock after = QuietClock(link, 300);
        const Gaps g = GapsOf(port.times, 0, port.times.size());
        std::printf("typed %zu bytes in %.1f s: mean gap %.2f ms, longest %.1f ms (wall time)\n", port.times.size(),
                    static_cast<double>(t.elapsed()) / 1000.0, g.mean, g.max);
        Check(window.closed && window.bar == 100.0, "the whole program was typed");
        // Given a clock, the counts below must be read: without them the
        // typing would pass unchecked.
        if (!gClockFile.empty()) Check(before.Valid() && after.Valid(), "the emulator's clock was read around the typing");
        if (before.Valid() && after.Valid() && port.times.size() > 1) {
            const double typed = after.toBBC - before.toBBC;
            const double meanMs = (after.Ms() - before.Ms() - 300.0) / static_cast<double>(port.times.size() - 1);
            std::printf("the BBC took %.0f characters in %.1f s of emulator time: mean gap %.2f ms\n", typed,
                        (after.Ms() - before.Ms()) / 1000.0, meanMs);
            Check(typed == static_cast<double>(port.times.size()), "every typed character reached the BBC");
            Check(meanMs >= 9.99, "the typing never outpaced 10 ms a character in emulator time");
        }
        Check(Module1::gSerialPortOpen && port.BaudRate() == 19200, "the port is left open at 19200");
        // The bridge types RUN once the BBC shows the closing lines.
        link.PauseFor(waitForRunMs);
    }

    if (step("drain")) {
        // The port's own drain before a change of speed, as the connect
        // makes it: a speed command at 1200 baud, the drain, then 19200 and
        // one byte more (bridged_port_check.py holds the bridge meanwhile).
        std::printf("--- drain\n");
        port.SetBaudRate(serial::kTypingSpeed);
        Check(port.Open(), "the port opened");
        port.Write(serial::SpeedCommand(serial::kTypingSpeed));
        std::printf("written at 1200\n");
        std::fflush(stdout);
        port.Drain();
        port.SetBaudRate(serial::kFullSpeed);
        port.Write("x");
        port.Drain();
        port.Close();
    }

    if (step("connect")) {
        // A cold connect, as Reconnect makes it: the port closed, then the
        // speed command at 1200 baud to a program listening at 19200.
        std::printf("--- connect\n");
        link.ClosePort();
        const std::string reply = link.ConnectBeeb();
        std::printf("reply: %s\n", Visible(reply).c_str());
        Check(serial::IsReadyReply(reply), "the first connect after RUN gets the ready marker");
    }

    if (step("console")) {
        std::printf("--- * commands\n");
        PrintingConsole console;
        serial::ConsoleSession session(console);
        host.messages.clear();
        // *HELP twice (the Master's leaves paged mode on) and *EX, whose
        // listing of a full root is longer than a screen page.
        for (const char* command : {"HELP", "HELP", "FADFS", "MOUNT 0", "EX", "CAT"}) {
            const std::size_t before = console.transcript.size();
            const std::size_t messagesBefore = host.messages.size();
            const int doneBefore = console.done;
            const bool sent = session.SendCommand(command);
            std::printf("output: %s\n", Visible(console.transcript.substr(before)).c_str());
            Check(sent && host.messages.size() == messagesBefore && console.done == doneBefore + 1,
                  std::string("*") + command + " ran, its output ended by the ready marker");
        }
        Check(host.messages.empty(), "no message for commands that work");
        Check(console.transcript.find('$') != std::string::npos, "the BBC's output reached the transcript");
        host.messages.clear();
        Check(session.SendCommand("XYZZY") && !host.messages.empty(), "*XYZZY answered");
        Check(host.messages.size() == 1 && host.messages[0].find("Bad command") != std::string::npos &&
                  console.transcript.find("Bad command") == std::string::npos,
              "an unknown command gives the BBC's error text");
    }

    if (step("data") || step("datareceive")) {
        // A small data image: the disc's used sectors received, changed in
        // the used area past the catalogue, sent back as a data image, and
        // received again; each image compared byte for byte (datareceive:
        // the first receive alone).
        std::printf("--- data image transfers\n");
        const std::filesystem::path work = Arg(argc, argv, "work", "/tmp");
        const std::vector<std::uint8_t> original =
            ReadWhole(Arg(argc, argv, "data-disc", Arg(argc, argv, "disc", "")));
        const std::size_t used = std::stoul(Arg(argc, argv, "used", "7"));
        const int drive = std::stoi(Arg(argc, argv, "data-drive", "0"));
        AnsweringTransferHost transferHost;
        transfer::DiscTransfer t(transferHost);
        std::filesystem::path file;
        QElapsedTimer timer;
        timer.start();
        transferHost.receiveTo = work / "received-data.adl";
        Check(t.RX_DISC(drive, transfer::kDataImage, file), "a data-image receive ran to its end");
        std::printf("data-image receive: %.1f s, %lld retries\n", static_cast<double>(timer.elapsed()) / 1000.0,
                    static_cast<long long>(t.Retries()));
        std::vector<std::uint8_t> received = ReadWhole(file);
        // Compared through the .adl offsets of the used sectors.
        const bool same = SameUsedSectors(original, received, used);
        Check(same, "the received data image holds the disc's used sectors byte for byte");
        if (!step("data")) {
            // The receive alone.
        } else if (!same) {
            // Nothing sound to change and send back: the rest of the step
            // would only fail for the same reason.
            std::printf("the data image is not sent back: the receive gave no sound image\n");
        } else {
            std::vector<std::uint8_t> sent = received;
            for (std::size_t s = 7; s < used; ++s)
                for (std::size_t i = 0; i < 256; ++i)
                    sent[AdlOffset(s) + i] = static_cast<std::uint8_t>(s * 31 + i * 7 + (i >> 3));
            transferHost.sendFrom = work / "data-to-send.adl";
            WriteWhole(transferHost.sendFrom, sent);
            timer.restart();
            Check(t.TX_DISC(drive, transfer::kDataImage), "a data-image send ran to its end");
            std::printf("data-image send: %.1f s, %lld retries\n", static_cast<double>(timer.elapsed()) / 1000.0,
                        static_cast<long long>(t.Retries()));
            transferHost.receiveTo = work / "received-after-data-send.adl";
            Check(t.RX_DISC(drive, transfer::kDataImage, file), "the sent data image is read back");
            const std::vector<std::uint8_t> back = ReadWhole(file);
            Check(SameUsedSectors(sent, back, used), "the disc's used sectors now equal the data image sent, byte for byte");
        }
    }

    // The replies a transfer waited for, counted from the commands it wrote:
    // a read (block and CRC) or a check is one, a write two (ready marker,
    // CRC), and every * command or buffer size command one.
    struct Tally {
        std::int64_t replies = 0, blockBytes = 0;
    };
    const auto tally = [&port] {
        Tally t;
        t.replies = port.commands['A'] + port.commands['c'] + 2 * port.commands['a'] + port.commands['*'] +
                    port.commands['B'];
        t.blockBytes = port.singleBytes;
        return t;
    };
    const auto since = [&tally](const Tally& from) {
        const Tally now = tally();
        return std::pair<double, double>(static_cast<double>(now.replies - from.replies),
                                         static_cast<double>(now.blockBytes - from.blockBytes));
    };

    if (step("receive")) {
        std::printf("--- whole-disc receive\n");
        const std::filesystem::path work = Arg(argc, argv, "work", "/tmp");
        const std::vector<std::uint8_t> original = ReadWhole(Arg(argc, argv, "disc", ""));
        AnsweringTransferHost transferHost;
        transfer::DiscTransfer t(transferHost);
        transferHost.receiveTo = work / "received-whole.adl";
        std::filesystem::path file;
        QElapsedTimer timer;
        timer.start();
        const EmuClock before = ReadClock();
        const Tally counted = tally();
        Check(t.RX_DISC(0, transfer::kDiscImage, file), "a whole-disc receive ran to its end");
        const EmuClock after = ReadClock();
        std::printf("whole-disc receive: %.1f s wall, %lld retries\n", static_cast<double>(timer.elapsed()) / 1000.0,
                    static_cast<long long>(t.Retries()));
        const auto [replies, blockBytes] = since(counted);
        ReportAgainstBound("whole-disc receive", before, after, replies, blockBytes);
        Check(ReadWhole(file) == original, "the received disc image equals the disc in the drive, byte for byte");
    }

    if (step("transfer") || step("send")) {
        // The disc in the emulated drive 0 is the --disc the bridge loaded;
        // received images are compared with it byte for byte, and the image
        // sent is compared with what the bridge writes back at its end (--out).
        std::printf("--- disc transfers\n");
        const std::filesystem::path work = Arg(argc, argv, "work", "/tmp");
        const std::vector<std::uint8_t> original = ReadWhole(Arg(argc, argv, "disc", ""));
        AnsweringTransferHost transferHost;
        transfer::DiscTransfer t(transferHost);
        QElapsedTimer timer;

        transferHost.receiveTo = work / "received-whole.adl";
        std::filesystem::path file;
        timer.start();
        const bool sendOnly = step("send");
        EmuClock before = ReadClock();
        Tally counted = tally();
        if (!sendOnly) {
        Check(t.RX_DISC(0, transfer::kDiscImage, file), "a whole-disc receive ran to its end");
        EmuClock after = ReadClock();
        std::printf("whole-disc receive: %.1f s wall, %lld retries\n", static_cast<double>(timer.elapsed()) / 1000.0,
                    static_cast<long long>(t.Retries()));
        const auto [replies, blockBytes] = since(counted);
        ReportAgainstBound("whole-disc receive", before, after, replies, blockBytes);
        Check(ReadWhole(file) == original, "the received disc image equals the disc in the drive");

        transferHost.receiveTo = work / "received-data.adl";
        timer.restart();
        Check(t.RX_DISC(0, transfer::kDataImage, file), "a data-image receive ran to its end");
        std::printf("data-image receive: %.1f s\n", static_cast<double>(timer.elapsed()) / 1000.0);
        const std::vector<std::uint8_t> data = ReadWhole(file);
        // The discs made for these runs have one free run: the used sectors
        // are those before its start (the first three bytes of the map).
        const std::size_t used = original.size() >= 3
                                     ? static_cast<std::size_t>(original[0] | (original[1] << 8) | (original[2] << 16))
                                     : 0;
        const bool same = used >= 7 && used <= 2560 && SameUsedSectors(data, original, used);
        Check(same, "the data image holds the disc's " + std::to_string(used) + " used sectors, byte for byte");
        }

        // Send another disc (--send-disc), different in nearly every chunk,
        // or else a copy with a pattern in some sectors (interleaved .adl
        // positions); a whole-disc send writes every chunk that differs.
        const std::string sendDisc = Arg(argc, argv, "send-disc", "");
        std::vector<std::uint8_t> sent = original;
        if (!sendDisc.empty()) sent = ReadWhole(sendDisc);
        else if (sent.size() >= 44 * 4096)
            for (std::size_t i = 40 * 4096; i < 44 * 4096; ++i) sent[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
        Check(sent.size() == 655360, "the image to send is a 640K disc");
        transferHost.sendFrom = work / "to-send.adl";
        WriteWhole(transferHost.sendFrom, sent);
        timer.restart();
        before = ReadClock();
        counted = tally();
        Check(t.TX_DISC(0, transfer::kDiscImage), "a whole-disc send ran to its end");
        const EmuClock after = ReadClock();
        std::printf("whole-disc send: %.1f s wall, %lld retries, %lld chunks written\n",
                    static_cast<double>(timer.elapsed()) / 1000.0, static_cast<long long>(t.Retries()),
                    static_cast<long long>(port.commands['a']));
        const auto [replies, blockBytes] = since(counted);
        ReportAgainstBound("whole-disc send", before, after, replies, blockBytes);
        transferHost.receiveTo = work / "received-after-send.adl";
        if (sendOnly) {
            std::printf("(the disc in the drive is compared with the image sent once the bridge has stopped)\n");
        } else {
            Check(t.RX_DISC(0, transfer::kDiscImage, file), "the sent disc is read back");
            Check(ReadWhole(file) == sent, "the disc in the drive now equals the image sent");
            Check(t.TX_DISC(0, transfer::kDataImage), "a data-image send ran to its end");
        }
    }

    if (step("format")) {
        std::printf("--- Send Format Program\n");
        NullTypingWindow window;
        serial::ProgramTyping typing(serial::BbcProgram::Format, window);
        const std::size_t first = port.times.size();
        const EmuClock before = ReadClock();
        typing.cmdOK_Action();
        const EmuClock after = QuietClock(link, 300);
        std::size_t loader = 0;
        for (std::string_view line : serial::kFormatLoader) loader += line.size() + 1;
        const std::size_t aformFrom = first + loader;
        const Gaps g = GapsOf(port.times, aformFrom, port.times.size());
        const double seconds = port.times.size() > aformFrom ? (port.times.back() - port.times[aformFrom]) / 1000.0 : 0;
        std::printf("Aform: %zu bytes in %.1f s (loader excluded): mean gap %.2f ms, longest %.1f ms (wall time)\n",
                    port.times.size() - aformFrom, seconds, g.mean, g.max);
        Check(window.closed && window.bar == 100.0, "the whole of Aform was sent");
        if (!gClockFile.empty()) Check(before.Valid() && after.Valid(), "the emulator's clock was read around the sending");
        if (before.Valid() && after.Valid()) {
            const double sent = after.toBBC - before.toBBC;
            const double emuSeconds = (after.Ms() - before.Ms() - 300.0) / 1000.0;
            std::printf("the BBC took %.0f bytes (loader and Aform) in %.1f s of emulator time: %.2f ms a byte\n", sent,
                        emuSeconds, sent > 1 ? emuSeconds * 1000.0 / (sent - 1) : 0.0);
            Check(sent == static_cast<double>(port.times.size() - first), "every byte of the loader and Aform reached the BBC");
            Check(sent > 1 && emuSeconds * 1000.0 / (sent - 1) >= 9.99,
                  "the loader and Aform never outpaced 10 ms a byte in emulator time");
        }
    }

    serial::Install(nullptr);
    std::printf("e2e_link_run steps: %d checks failed\n", gFailures);
    return gFailures ? 1 : 0;
}
