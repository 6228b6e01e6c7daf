// Speed of the main window on large and busy discs, through the real window
// (offscreen): opening an image and showing its tree and root list, and
// refilling the list when a directory is clicked.
//
//   build/bench/browser_bench
//
// OpenImage/640KAdl400Entries: a 640K .adl holding 400 entries.
// OpenImage/64MBDat: a 64 MB .dat holding 1,000 directories and 20,000 files.
// TreeOf64MBDat: the tree's rows of that disc alone, without the widgets.
// OpenImage/HostileLoopsAdl, TreeOfHostileDisc: a catalogue whose directories
// loop and fan out (1 + 47 x 11 rows once guarded), opened and walked.
// ReadImageFileYardstick: reading a 640K file whole with plain stream I/O.
// Select47EntryDirectory: a click on a tree row whose directory holds 47 entries.
#include <benchmark/benchmark.h>

#include "offscreen_bench_main.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <fmt/format.h>

#include <fstream>

#include "app/main_menu.h"
#include "browser/directory_tree.h"
#include "browser/ui/catalogue_views.h"
#include "browser/ui/frm_main.h"
#include "disc/host_services.h"
#include "disc/module1.h"
#include "prefs/xml_preferences.h"
#include "support/hostile_discs.h"
#include "support/image_builder.h"

namespace {

using testsupport::FileSpec;
using testsupport::ImageBuilder;
using testsupport::ImageFileKind;

// Messages go to the terminal, so that nothing modal stops a run.
class PrintedMessages final : public host::MessageBoxes {
public:
    void Show(const std::string& text, const std::string&) override { fmt::print(stderr, "message: {}\n", text); }
    bool AskYesNo(const std::string& text, const std::string&) override {
        fmt::print(stderr, "question: {}\n", text);
        return false;
    }
};

struct Window {
    Window() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(prefs.path()));
        frmMain::Services s;
        s.messages = &messages;
        s.quit = [](int) {};
        window = std::make_unique<frmMain>(app::frmMainMenu(), s);
        window->Event_Open();
    }
    std::filesystem::path Temp(const std::string& name) const {
        return std::filesystem::path(QFile::encodeName(prefs.path()).toStdString()) / name;
    }
    QTemporaryDir prefs;
    PrintedMessages messages;
    std::unique_ptr<frmMain> window;
};

// 400 entries: 40 files in the root and eight directories of 45 files each.
const std::vector<std::uint8_t>& Disc400() {
    static const std::vector<std::uint8_t> bytes = [] {
        ImageBuilder img(2560);
        for (int d = 0; d < 8; ++d) {
            img.AddDirectory("$", fmt::format("DIR{}", d).c_str());
            for (int i = 0; i < 45; ++i)
                img.AddFile(fmt::format("$.DIR{}", d), {.name = fmt::format("F{:02}", i), .length = 1000});
        }
        for (int i = 0; i < 32; ++i) img.AddFile("$", {.name = fmt::format("R{:02}", i), .length = 2000});
        return img.Bytes();
    }();
    return bytes;
}

// 1,000 directories (40 in the root, 24 in each of those) and 20,000 files
// (20 in each directory) on a 64 MB hard disc.
const std::vector<std::uint8_t>& Disc64MB() {
    static const std::vector<std::uint8_t> bytes = [] {
        ImageBuilder img(2048 * 132);
        for (int a = 0; a < 40; ++a) {
            const std::string top = fmt::format("$.T{:02}", a);
            img.AddDirectory("$", fmt::format("T{:02}", a).c_str());
            for (int b = 0; b < 24; ++b) {
                img.AddDirectory(top, fmt::format("S{:02}", b).c_str());
                const std::string sub = fmt::format("{}.S{:02}", top, b);
                for (int i = 0; i < 20; ++i) img.AddFile(sub, {.name = fmt::format("F{:02}", i), .length = 2048});
            }
            for (int i = 0; i < 20; ++i) img.AddFile(top, {.name = fmt::format("G{:02}", i), .length = 2048});
        }
        return img.Bytes();
    }();
    return bytes;
}

// A damaged catalogue: every directory lists its child 47 times, ten levels
// down, and the deepest lists the root again; one entry points far past the
// disc. The guarded tree shows 1 + 47 x 11 rows.
const std::vector<std::uint8_t>& HostileDisc() {
    static const std::vector<std::uint8_t> bytes = testsupport::LoopingFanOutDisc();
    return bytes;
}

// Yardstick: reading the 640K image file whole with plain stream I/O.
void ReadImageFileYardstick(benchmark::State& state) {
    Window w;
    const auto path = w.Temp("plain.adl");
    testsupport::WriteImageFile(path, Disc400(), ImageFileKind::AdlInterleaved);
    std::vector<char> buffer(655360);
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(ReadImageFileYardstick)->Unit(benchmark::kMillisecond);

// Opening an image file of the given bytes, again and again.
void OpenImage(benchmark::State& state, const char* name, const std::vector<std::uint8_t>& (*disc)(),
               ImageFileKind kind) {
    Window w;
    const auto path = w.Temp(name);
    testsupport::WriteImageFile(path, disc(), kind);
    for (auto _ : state) {
        w.window->OpenDisc(path);
        QCoreApplication::processEvents();
    }
    state.counters["treeRows"] = static_cast<double>(w.window->TreeRowCount());
    state.counters["listRows"] = w.window->lvwDB->topLevelItemCount();
}
BENCHMARK_CAPTURE(OpenImage, 640KAdl400Entries, "busy.adl", &Disc400, ImageFileKind::AdlInterleaved)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenImage, 64MBDat, "big.dat", &Disc64MB, ImageFileKind::Dat)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenImage, HostileLoopsAdl, "hostile.adl", &HostileDisc, ImageFileKind::AdlInterleaved)
    ->Unit(benchmark::kMillisecond);

// The rows of the damaged catalogue's tree alone, without the widgets.
void TreeOfHostileDisc(benchmark::State& state) {
    Window w;
    const auto path = w.Temp("hostile.adl");
    testsupport::WriteImageFile(path, HostileDisc(), ImageFileKind::AdlInterleaved);
    w.window->OpenDisc(path);
    std::size_t rows = 0;
    for (auto _ : state) rows = browser::BuildDirectoryTree().size();
    state.counters["treeRows"] = static_cast<double>(rows);
}
BENCHMARK(TreeOfHostileDisc)->Unit(benchmark::kMicrosecond);

void TreeOf64MBDat(benchmark::State& state) {
    Window w;
    const auto path = w.Temp("big.dat");
    testsupport::WriteImageFile(path, Disc64MB(), ImageFileKind::Dat);
    w.window->OpenDisc(path);
    for (auto _ : state) benchmark::DoNotOptimize(browser::BuildDirectoryTree());
}
BENCHMARK(TreeOf64MBDat)->Unit(benchmark::kMillisecond);

void Select47EntryDirectory(benchmark::State& state) {
    Window w;
    ImageBuilder img(2560);
    img.AddDirectory("$", "FULL");
    for (int i = 0; i < 47; ++i) img.AddFile("$.FULL", {.name = fmt::format("F{:02}", i), .length = 100});
    const auto path = w.Temp("full.adl");
    testsupport::WriteImageFile(path, img.Bytes(), ImageFileKind::AdlInterleaved);
    w.window->OpenDisc(path);
    for (auto _ : state) {
        w.window->tvwDB_CellClick(1, 0);
        QCoreApplication::processEvents();
    }
    state.counters["listRows"] = w.window->lvwDB->topLevelItemCount();
}
BENCHMARK(Select47EntryDirectory)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
