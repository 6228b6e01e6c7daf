// Speed of whole disc transfers over a pseudo-terminal, against the
// simulated BBC pacing its output at 19200 baud (1,920 bytes a second), with
// the program's real port code and real waits. Minutes per run: by hand only.
//
//   build/bench/transfer_bench
//
// Each run reports its own yardstick, the protocol's bound: the bytes the BBC
// sends / 1920, plus 200 ms of closing silence for every reply, plus 500 ms
// after the speed command, plus (sending) 1 ms after every block byte written.
// ratio = measured time / bound.
//
// The sends also report the bare bound of the wire: every byte on the line,
// both ways, at ten bits each at 19200 baud, plus the 1 ms pause the link
// makes after each block byte it writes (wire_bound_s, wire_ratio).
//
// Receive640/Noisy: a whole 640-sector disc of incompressible sectors, 8-sector chunks.
// Receive640/NoisyCheck: the same with Check Before Transfer on, over an
//   existing file that differs in every chunk (a check and a read each).
// Receive640/Empty: a whole empty disc (runs of zeros).
// Send640/Noisy: the same noisy disc sent from an .adf file.
// Send640K/Noisy: a whole 640 KB (2560-sector) noisy disc sent from an .adl
//   file (about 16 minutes: 655,360 block bytes at 1 ms each, and the wire).
// Receive640K/Noisy: a whole 640 KB (2560-sector) disc of incompressible
//   sectors into an .adl file, 8-sector chunks (about 341 s of wire time).
#include <benchmark/benchmark.h>

#include "offscreen_bench_main.h"

#include <QCoreApplication>
#include <chrono>
#include <filesystem>

#include "disc/module1.h"
#include "link/serial_link.h"
#include "link/ui/qt_serial_port.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"
#include "transfer/transfer_rig.h"
#include "transfer/ui/pty_disc_peer.h"

namespace {

enum Kind { kNoisy, kNoisyCheck, kEmpty };

struct RealRig {
    explicit RealRig(std::int64_t sectors = 640) : peer(sectors) {
        peer.instant = false;
        peer.baud = 19200;
        peer.bufferSize = 2048;
        serial::Install(&link);
        port.SetPort(pty.SlavePath());
        port.SetBaudRate(19200);
        pty.Start();
    }
    ~RealRig() {
        pty.Stop();
        port.Close();
        serial::Install(nullptr);
    }
    double BoundSeconds(bool sending) const {
        int replies = 0;
        for (const std::string& c : peer.commands) replies += c != "ESC2";
        double ms = static_cast<double>(peer.bytesOut) * 10000.0 / 19200.0 + 200.0 * replies + 500.0;
        if (sending) ms += static_cast<double>(port.BytesWritten());  // 1 ms after each byte (block bytes dominate)
        return ms / 1000.0;
    }
    double WireBoundSeconds() const {
        const double wireMs = static_cast<double>(peer.bytesIn + peer.bytesOut) * 10000.0 / 19200.0;
        return (wireMs + static_cast<double>(peer.blockBytesIn)) / 1000.0;
    }
    FakeHost fake;
    xfer_peer::DiscPeer peer;
    PtyDiscPeer pty{peer};
    serial::ui::QtSerialPort port;
    serial::ui::QtClock clock;
    serial::ui::QtPump pump;
    serial::SerialLink link{port, clock, pump};
    xfer_test::Host host;
    transfer::DiscTransfer transfer{host};
};

void Report(benchmark::State& state, double seconds, double bound, const RealRig& r) {
    state.SetIterationTime(seconds);
    state.counters["bound_s"] = bound;
    state.counters["ratio"] = seconds / bound;
    state.counters["bbc_bytes"] = static_cast<double>(r.peer.bytesOut);
    state.counters["retries"] = static_cast<double>(r.transfer.Retries() + r.transfer.BadCrcs());
}

void Receive640(benchmark::State& state) {
    const Kind kind = static_cast<Kind>(state.range(0));
    static const char* const kNames[] = {"Noisy", "NoisyCheck", "Empty"};
    state.SetLabel(kNames[kind]);
    for (auto _ : state) {
        RealRig r;
        if (kind == kEmpty) r.peer.Format({{7, 633}}, 1, false);
        else r.peer.Format({}, 1234);
        r.fake.options["ZARADovoCheckBeforeTransfer"] = kind == kNoisyCheck;
        TempDir dir;
        if (kind == kNoisyCheck) xfer_test::WriteFile(dir / "d.adf", std::vector<std::uint8_t>(640 * 256, 0x42));
        r.host.receiveFile = dir / "d.adf";
        std::filesystem::path file;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = r.transfer.RX_DISC(0, transfer::kDiscImage, file);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok || xfer_test::ReadFile(dir / "d.adf") != r.peer.disc) state.SkipWithError("the received file differs");
        Report(state, s, r.BoundSeconds(false), r);
    }
}

// A whole noisy disc of that size sent from an image file.
void SendNoisy(benchmark::State& state, std::int64_t sectors) {
    state.SetLabel("Noisy");
    for (auto _ : state) {
        RealRig r(sectors);
        xfer_peer::DiscPeer model(sectors);
        model.Format({}, 1234);
        TempDir dir;
        // An .adl holds its sides interleaved by track.
        const bool adl = sectors == 2560;
        std::vector<std::uint8_t> file = model.disc;
        if (adl)
            for (std::int64_t s = 0; s < sectors; ++s)
                std::copy_n(model.disc.begin() + s * 256, 256,
                            file.begin() + (((s % 1280) / 16 * 2 + s / 1280) * 16 + s % 16) * 256);
        const auto name = dir / (adl ? "s.adl" : "s.adf");
        xfer_test::WriteFile(name, file);
        r.host.sendFile = name;
        r.fake.options["ZARADovoCheckBeforeTransfer"] = false;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = r.transfer.TX_DISC(0, transfer::kDiscImage);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok || r.peer.disc != model.disc) state.SkipWithError("the drive differs from the file");
        Report(state, s, r.BoundSeconds(true), r);
        state.counters["wire_bound_s"] = r.WireBoundSeconds();
        state.counters["wire_ratio"] = s / r.WireBoundSeconds();
    }
}
void Send640(benchmark::State& state) { SendNoisy(state, 640); }
void Send640K(benchmark::State& state) { SendNoisy(state, 2560); }

void Receive640K(benchmark::State& state) {
    state.SetLabel("Noisy");
    for (auto _ : state) {
        RealRig r(2560);
        r.peer.Format({}, 4321);
        r.fake.options["ZARADovoCheckBeforeTransfer"] = false;
        TempDir dir;
        r.host.receiveFile = dir / "d.adl";
        std::filesystem::path file;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = r.transfer.RX_DISC(0, transfer::kDiscImage, file);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok || xfer_test::ReadFile(dir / "d.adl").size() != r.peer.disc.size()) state.SkipWithError("the received file differs");
        Report(state, s, r.BoundSeconds(false), r);
    }
}

}  // namespace

BENCHMARK(Receive640K)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Receive640)->Arg(kNoisy)->Arg(kNoisyCheck)->Arg(kEmpty)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Send640)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Send640K)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
