// Save As of a 64 MB .dat through the window's own services (the "Save Image"
// progress window and the Qt event pump, offscreen) against the same save
// with the core's quiet stand-ins, and a plain synced copy of the file.
//
//   build/bench/window_save_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// WindowSaveDat64MB vs CoreSaveDat64MB: what showing the progress costs; the
// window is to stay within 1.1 times the core's own save.
// CopyBufferedSynced64MB: the file copied with a sync and a rename.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "browser/ui/qt_host.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/ui/save_progress_window.h"
#include "offscreen_bench_main.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"
#include "random_dat.h"

namespace {

constexpr std::int64_t kDatBytes = 64 * 1024 * 1024;

struct Fixture {
    FakeHost host;
    TempDir dir;
};

std::filesystem::path MakeDat(const Fixture& f) { return bench::MakeRandomDat(f.dir.path(), kDatBytes); }

void SaveDat(benchmark::State& state, bool window) {
    Fixture f;
    SaveProgressWindow progress;
    browser::ui::QtEventPump pump;
    if (window) {
        host::Services s = host::Current();
        s.saveProgress = &progress;
        s.events = &pump;
        host::Install(s);
    }
    const auto src = MakeDat(f);
    Module2::LoadDisc_DAT(src);
    for (auto _ : state) {
        f.host.progress.labels.clear();
        f.host.progress.values.clear();
        if (!Module2::SaveDisc_DAT(f.dir / "copy.dat", false)) state.SkipWithError("save failed");
        // The closed window is deleted before the next save, as the event loop would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Module1::DiscImg->CloseFile();
    state.SetBytesProcessed(state.iterations() * kDatBytes);
}
void WindowSaveDat64MB(benchmark::State& state) { SaveDat(state, true); }
void CoreSaveDat64MB(benchmark::State& state) { SaveDat(state, false); }
BENCHMARK(WindowSaveDat64MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CoreSaveDat64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void CopyBufferedSynced64MB(benchmark::State& state) {
    Fixture f;
    const auto src = MakeDat(f);
    std::vector<char> buf(64 * 1024);
    for (auto _ : state) {
        const auto tmp = f.dir / "copy.tmp";
        std::FILE* in = std::fopen(src.c_str(), "rb");
        std::FILE* out = std::fopen(tmp.c_str(), "wb");
        std::size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0) std::fwrite(buf.data(), 1, n, out);
        std::fflush(out);
        ::fsync(::fileno(out));
        std::fclose(out);
        std::fclose(in);
        std::filesystem::rename(tmp, f.dir / "copy.dat");
    }
    state.SetBytesProcessed(state.iterations() * kDatBytes);
}
BENCHMARK(CopyBufferedSynced64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
