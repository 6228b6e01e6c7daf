// The file view window's speed: a hex view of a 640 KB file shown in the window
// and written to a file, a text view of files without any CR (256 KB to 8 MB). Each beside its
// yardstick: writing the same finished text with one fwrite, and the same
// window filled with its finished text in one call.
//
//   QT_QPA_PLATFORM=offscreen build/bench/viewer_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <cstdio>
#include <random>

#include "support/temp_dir.h"
#include "viewer/file_sink.h"
#include "viewer/sink_text.h"
#include "viewer/text_views.h"
#include "viewer/ui/frm_view.h"
#include "viewer/view_kinds.h"

namespace {

void EnsureApp() {
    static int argc = 1;
    static char name[] = "viewer_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)app;
}

std::vector<std::uint8_t> RandomBytes(std::size_t n, bool withCR) {
    std::mt19937 rng(42);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) {
        b = static_cast<std::uint8_t>(rng());
        if (!withCR && b == '\r') b = 'x';
    }
    return v;
}

viewer::ViewSubject Subject(std::vector<std::uint8_t> bytes) {
    viewer::ViewSubject s;
    s.name = "FILE";
    s.length = static_cast<std::int64_t>(bytes.size());
    s.bytes = std::move(bytes);
    return s;
}

// The whole output of a view as the output file holds it.
std::string FileText(void (*producer)(const viewer::ViewSubject&, viewer::ViewSink&), const viewer::ViewSubject& s) {
    struct Collect final : viewer::ViewSink {
        std::string text;
        void ShowData(std::string_view c) override { viewer::AppendWithLineFeedsAsUtf8(text, c); }
        bool Open() const override { return true; }
        void SetTitle(const std::string&) override {}
        void SetName(const std::string&) override {}
    } collect;
    producer(s, collect);
    return collect.text;
}

void ShowInWindow(benchmark::State& state, int kind, viewer::Producer producer, const viewer::ViewSubject& subject) {
    EnsureApp();
    viewer::RegisterProducer(kind, std::move(producer));
    for (auto _ : state) {
        auto* w = new frmView;
        w->Tag = kind;
        w->SetSubjectSource([&subject] { return subject; });
        w->show();
        w->Show_File();
        QCoreApplication::processEvents();  // paint what it shows
        state.PauseTiming();
        delete w;
        state.ResumeTiming();
    }
}

void BM_HexView640K_Window(benchmark::State& state) {
    const auto s = Subject(RandomBytes(640 * 1024, true));
    ShowInWindow(state, viewer::kViewHex, viewer::ShowHex, s);
}
BENCHMARK(BM_HexView640K_Window)->Unit(benchmark::kMillisecond)->UseRealTime();

// Yardstick for the window: the finished text put into a text area at once.
void BM_HexView640K_WindowAtOnce(benchmark::State& state) {
    EnsureApp();
    const std::string text = FileText(viewer::ShowHex, Subject(RandomBytes(640 * 1024, true)));
    const QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (auto _ : state) {
        QPlainTextEdit edit;
        edit.show();
        edit.setPlainText(q);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_HexView640K_WindowAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HexView640K_File(benchmark::State& state) {
    TempDir dir;
    const auto s = Subject(RandomBytes(640 * 1024, true));
    for (auto _ : state) {
        auto sink = viewer::FileSink::Create(dir / "hex.txt");
        viewer::ShowHex(s, *sink);
        benchmark::DoNotOptimize(sink->Close());
    }
}
BENCHMARK(BM_HexView640K_File)->Unit(benchmark::kMillisecond)->UseRealTime();

// Yardstick for the file: the same finished text written with one fwrite.
void BM_HexView640K_OneFwrite(benchmark::State& state) {
    TempDir dir;
    const std::string text = FileText(viewer::ShowHex, Subject(RandomBytes(640 * 1024, true)));
    for (auto _ : state) {
        std::FILE* f = std::fopen((dir / "hex.txt").c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}
BENCHMARK(BM_HexView640K_OneFwrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// A file without a single CR is one line of that length; 256 KB to 8 MB shows
// whether the time grows in step with the length.
void BM_TextViewNoCR_Window(benchmark::State& state) {
    const auto s = Subject(RandomBytes(static_cast<std::size_t>(state.range(0)) * 1024, false));
    ShowInWindow(state, viewer::kViewText, viewer::ShowText, s);
    state.SetBytesProcessed(state.iterations() * state.range(0) * 1024);
}
BENCHMARK(BM_TextViewNoCR_Window)->Arg(256)->Arg(1024)->Arg(2048)->Arg(4096)->Arg(8192)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// Yardstick: a window of the same size filled with the same finished text in
// one call and painted.
void BM_TextViewNoCR_WindowAtOnce(benchmark::State& state) {
    EnsureApp();
    const std::string text = FileText(viewer::ShowText, Subject(RandomBytes(static_cast<std::size_t>(state.range(0)) * 1024, false)));
    const QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (auto _ : state) {
        frmView w;
        w.show();
        w.rtbView->setPlainText(q);
        QCoreApplication::processEvents();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 1024);
}
BENCHMARK(BM_TextViewNoCR_WindowAtOnce)->Arg(256)->Arg(1024)->Arg(2048)->Arg(4096)->Arg(8192)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextViewNoCR_File(benchmark::State& state) {
    TempDir dir;
    const auto s = Subject(RandomBytes(static_cast<std::size_t>(state.range(0)) * 1024, false));
    for (auto _ : state) {
        auto sink = viewer::FileSink::Create(dir / "text.txt");
        viewer::ShowText(s, *sink);
        benchmark::DoNotOptimize(sink->Close());
    }
}
BENCHMARK(BM_TextViewNoCR_File)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {
// What the producer and the conversion cost without any file.
void BM_HexView640K_NoFile(benchmark::State& state) {
    const auto s = Subject(RandomBytes(640 * 1024, true));
    for (auto _ : state) benchmark::DoNotOptimize(FileText(viewer::ShowHex, s).size());
}
BENCHMARK(BM_HexView640K_NoFile)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
