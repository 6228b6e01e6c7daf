// Speed of the serial link: block coding and the check value over a whole
// 640 KB disc, the pacing of commands below full speed over a real
// pseudo-terminal, and a 64 KB reply dumped into the open trace window.
//
//   build/bench/link_bench
//
// Encode/Decode/Crc640K/{Random,Zero,Esc27}: 640 KB of random bytes, of zeros,
//   and of the worst case for the coder (27,27,27,x); MB/s in bytes_per_second.
// CopyYardstick640K: memcpy of the same 640 KB, to read the others against.
// CommandsAt9600OverPty: 7-byte commands at 9600 baud through QSerialPort to a
//   pseudo-terminal; counters minGapMs and meanGapMs between bytes as they
//   arrive at the far end (nominal 10 ms).
// TraceWindow64KReply: Module7::DumpHex of a 64 KB reply into an open trace
//   window (offscreen), 4096 rows.
#include <benchmark/benchmark.h>

#include "offscreen_bench_main.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QSerialPort>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "app/main_menu.h"
#include "disc/module1.h"
#include "link/link_protocol.h"
#include "link/link_trace.h"
#include "link/serial_link.h"
#include "link/ui/frm_trace.h"
#include "link/ui/qt_serial_port.h"
#include "prefs/xml_preferences.h"

namespace {

constexpr std::size_t kDisc = 640 * 1024;

std::vector<std::uint8_t> Data(int kind) {
    std::vector<std::uint8_t> d(kDisc, 0);
    if (kind == 0) {
        std::mt19937 rng(1);
        for (auto& b : d) b = static_cast<std::uint8_t>(rng());
    } else if (kind == 2) {
        for (std::size_t i = 0; i < d.size(); ++i) d[i] = (i % 4 == 3) ? static_cast<std::uint8_t>(i / 4) : 27;
    }
    return d;
}

void SetLabel(benchmark::State& state) {
    static const char* const kNames[] = {"Random", "Zero", "Esc27"};
    state.SetLabel(kNames[state.range(0)]);
}

void Encode640K(benchmark::State& state) {
    const auto data = Data(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(serial::EncodeBlock(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kDisc);
    SetLabel(state);
}
BENCHMARK(Encode640K)->DenseRange(0, 2);

void Decode640K(benchmark::State& state) {
    const auto data = Data(static_cast<int>(state.range(0)));
    const auto coded = serial::EncodeBlock(data);
    std::vector<std::uint8_t> out(kDisc);
    for (auto _ : state) {
        if (serial::DecodeBlock(coded, out) != serial::kBlockOk) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kDisc);
    SetLabel(state);
}
BENCHMARK(Decode640K)->DenseRange(0, 2);

void Crc640K(benchmark::State& state) {
    const auto data = Data(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(serial::LinkCrc(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kDisc);
    SetLabel(state);
}
BENCHMARK(Crc640K)->DenseRange(0, 2);

void CopyYardstick640K(benchmark::State& state) {
    const auto data = Data(0);
    std::vector<std::uint8_t> out(kDisc);
    for (auto _ : state) {
        std::memcpy(out.data(), data.data(), kDisc);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kDisc);
}
BENCHMARK(CopyYardstick640K);

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The adapter with the time of every write noted.
class TimedPort final : public serial::SerialPort {
public:
    explicit TimedPort(serial::SerialPort& inner) : mInner(inner) {
        mInner.SetDataAvailable([this] { DataAvailable(); });
    }
    void SetPort(const std::string& l) override { mInner.SetPort(l); }
    std::string Port() const override { return mInner.Port(); }
    bool Open() override { return mInner.Open(); }
    void Close() override { mInner.Close(); }
    bool IsOpen() const override { return mInner.IsOpen(); }
    void SetBaudRate(int b) override { mInner.SetBaudRate(b); }
    int BaudRate() const override { return mInner.BaudRate(); }
    void SetFraming8N1() override { mInner.SetFraming8N1(); }
    void Write(std::string_view bytes) override {
        writes.push_back(NowMs());
        mInner.Write(bytes);
    }
    void Drain() override { mInner.Drain(); }
    std::string ReadAll() override { return mInner.ReadAll(); }
    void Poll() override { mInner.Poll(); }
    std::vector<double> writes;

private:
    serial::SerialPort& mInner;
};

// Smallest and mean gap between successive times inside each command.
std::pair<double, double> Gaps(const std::vector<double>& times, std::size_t perCommand, int& under10) {
    double minGap = 1e9, sum = 0;
    int count = 0;
    under10 = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (i % perCommand == 0) continue;
        const double gap = times[i] - times[i - 1];
        minGap = std::min(minGap, gap);
        if (gap < 10.0) ++under10;
        sum += gap;
        ++count;
    }
    return {minGap, count ? sum / count : 0};
}

void CommandsAt9600OverPty(benchmark::State& state) {
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    std::vector<double> arrivals;
    std::atomic<bool> run{true};
    std::thread reader([&] {
        char buf[256];
        while (run) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0) continue;
            const ssize_t n = ::read(master, buf, sizeof buf);
            const double at = NowMs();
            for (ssize_t i = 0; i < n; ++i) arrivals.push_back(at);
        }
    });
    serial::ui::QtSerialPort qtPort;
    TimedPort port(qtPort);
    serial::ui::QtClock clock;
    serial::ui::QtPump pump;
    serial::SerialLink link(port, clock, pump);
    port.SetPort(name);
    port.SetBaudRate(9600);
    Module1::gSerialPortOpen = port.Open();
    const std::string command = serial::ReadCommand(0, 0, 2);
    std::vector<double> gaps;
    for (auto _ : state) {
        link.Send_Cmd(command);
        state.PauseTiming();
        pump.ProcessEventsFor(30);  // the far end reads the last byte
        state.ResumeTiming();
    }
    run = false;
    reader.join();
    port.Close();
    Module1::gSerialPortOpen = false;
    ::close(master);
    ::close(slave);
    // Gaps inside each command (the pause between commands is not pacing):
    // as written, and as they arrive at the far end (which adds the reading
    // thread's scheduling delays on a busy machine).
    int under10 = 0, farUnder10 = 0;
    const auto [minWrite, meanWrite] = Gaps(port.writes, command.size(), under10);
    const auto [minFar, meanFar] = Gaps(arrivals, command.size(), farUnder10);
    state.counters["minGapMs"] = minWrite;
    state.counters["meanGapMs"] = meanWrite;
    state.counters["gapsUnder10ms"] = under10;
    state.counters["farMinGapMs"] = minFar;
    state.counters["farMeanGapMs"] = meanFar;
    state.counters["farGapsUnder10ms"] = farUnder10;
    state.counters["bytes"] = static_cast<double>(arrivals.size());
    double latency = 0;
    for (std::size_t i = 0; i < arrivals.size() && i < port.writes.size(); ++i)
        latency = std::max(latency, arrivals[i] - port.writes[i]);
    state.counters["farMaxDelayMs"] = latency;
}
BENCHMARK(CommandsAt9600OverPty)->Iterations(30)->Unit(benchmark::kMillisecond);

void TraceWindow64KReply(benchmark::State& state) {
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
    std::string reply(65536, '\0');
    for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<char>(i * 13);
    for (auto _ : state) {
        auto* window = new frmTrace();
        window->show();
        Module1::gTraceWindow = true;
        Module1::frmTr = window;
        Module7::DumpHex(reply, false);
        state.PauseTiming();
        window->close();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(TraceWindow64KReply)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
