// A 64 KB console output at 19200 baud: the console window (real widgets, the
// real QSerialPort over a pseudo-terminal) against the line's own time. A
// thread plays the BBC, pacing its bytes at 1920 a second once the command
// has arrived. Yardstick: the same stream read by a plain read() loop.
// Each run takes the line time (about 34 s); run by hand:
//
//   build/bench/console_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <atomic>
#include <chrono>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "disc/host_services.h"
#include "disc/module1.h"
#include "link/serial_link.h"
#include "link/ui/frm_cli.h"
#include "link/ui/qt_serial_port.h"
#include "offscreen_bench_main.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kOutput = 65536;
constexpr double kBytesPerSecond = 1920.0;  // 19200 baud, ten bits a byte
const std::string kMarker = "-----BBC-----PC-----\n\r";

std::string Output() {
    std::string out;
    while (out.size() < kOutput) {
        std::string line = "Line " + std::to_string(out.size()) + " of the BBC's output ";
        line.resize(62, '.');
        out += line + "\n\r";
    }
    out.resize(kOutput);
    return out;
}

// The BBC: waits for a CR from the application, then sends the output paced
// at the line's rate. Returns the time its first byte went out.
Clock::time_point PlayBbc(int fd, bool waitForCommand) {
    if (waitForCommand) {
        char c = 0;
        while (read(fd, &c, 1) == 1 && c != '\r') {
        }
    }
    const std::string bytes = Output() + kMarker;
    const Clock::time_point start = Clock::now();
    constexpr std::size_t kChunk = 16;
    for (std::size_t sent = 0; sent < bytes.size(); sent += kChunk) {
        const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(static_cast<double>(sent) / kBytesPerSecond));
        std::this_thread::sleep_until(due);
        const std::size_t n = std::min(kChunk, bytes.size() - sent);
        if (write(fd, bytes.data() + sent, n) != static_cast<ssize_t>(n)) break;
    }
    return start;
}

double LineSeconds() { return static_cast<double>(kOutput + kMarker.size()) / kBytesPerSecond; }

struct Pty {
    Pty() {
        char name[256] = {};
        openpty(&master, &slave, name, nullptr, nullptr);
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        tcsetattr(master, TCSANOW, &t);
        path = name;
    }
    ~Pty() {
        close(master);
        close(slave);
    }
    int master = -1, slave = -1;
    std::string path;
};

void BM_Console64KAt19200(benchmark::State& state) {
    for (auto _ : state) {
        Pty pty;
        serial::ui::QtSerialPort port;
        serial::ui::QtClock clock;
        serial::ui::QtPump pump;
        serial::SerialLink link(port, clock, pump);
        serial::Install(&link);
        port.SetPort(pty.path);
        port.SetBaudRate(19200);
        port.SetFraming8N1();
        Module1::gSerialPortOpen = port.Open();
        Module1::RXHead = Module1::RXTail = Module1::RXLen = 0;

        frmCLI console;
        console.show();
        Clock::time_point first;
        std::thread bbc([&] { first = PlayBbc(pty.master, true); });
        console.txtCmd->setText("DUMP");
        console.txtCmd_KeyDown("\r");
        const Clock::time_point done = Clock::now();
        bbc.join();
        const double seconds = std::chrono::duration<double>(done - first).count();
        state.SetIterationTime(seconds);
        state.counters["transcript_bytes"] = static_cast<double>(console.Transcript().size());
        state.counters["line_s"] = LineSeconds();
        state.counters["bound_s"] = 1.1 * LineSeconds() + 0.2;
        state.counters["ratio_to_line"] = seconds / LineSeconds();
        serial::Install(nullptr);
        port.Close();
        Module1::gSerialPortOpen = false;
    }
}
BENCHMARK(BM_Console64KAt19200)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Yardstick: the same paced stream read straight from the pseudo-terminal.
void BM_PlainRead64KAt19200(benchmark::State& state) {
    for (auto _ : state) {
        Pty pty;
        Clock::time_point first;
        std::thread bbc([&] { first = PlayBbc(pty.master, false); });
        std::string got;
        char buffer[4096];
        while (got.find("-----BBC-----PC-----") == std::string::npos) {
            const ssize_t n = read(pty.slave, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        const Clock::time_point done = Clock::now();
        bbc.join();
        const double seconds = std::chrono::duration<double>(done - first).count();
        state.SetIterationTime(seconds);
        state.counters["ratio_to_line"] = seconds / LineSeconds();
    }
}
BENCHMARK(BM_PlainRead64KAt19200)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
