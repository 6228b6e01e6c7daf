// Speed of the disassembly and of "*EXALL Drive", each beside its yardstick:
//   - a 16 KB file disassembled into a sink that only counts, and into a real
//     view window, beside the same window filled with the finished text in one call;
//   - *EXALL of a folder of 500 images (nested, .adl and .adf) into its listing
//     file, beside reading the same 500 files once, whole.
//
//   QT_QPA_PLATFORM=offscreen build/bench/listings_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <random>

#include "browser/catalogue_display.h"
#include "browser/disc_commands.h"
#include "disasm/disassembler.h"
#include "disc/image_files.h"
#include "listings/exall_drive.h"
#include "listings/folder_scan.h"
#include "support/fake_host.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"
#include "viewer/ui/frm_view.h"
#include "viewer/view_kinds.h"

namespace {

namespace fs = std::filesystem;

// Creates the one QApplication on the first call and does nothing on later ones, so every
// benchmark that builds a window can call it first. The platform is put in the environment before
// the constructor, which is when Qt reads it, and this replaces any value already set. argc and
// argv are static because QApplication keeps referring to them for as long as it lives; the
// application itself is never deleted.
void EnsureApp() {
    static int argc = 1;
    static char name[] = "listings_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// The fixed seed gives the same bytes on every run, so timings compare like with like. n must be
// at least 1, since the first byte is overwritten.
std::vector<std::uint8_t> RandomCode(std::size_t n) {
    std::mt19937 rng(42);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    v[0] = 0xA9;  // not a BASIC program
    return v;
}

// The length is taken from the filled vector, so bytes must be set before it: 16 * 1024 gives
// 16384.
viewer::ViewSubject Subject16K() {
    viewer::ViewSubject s;
    s.name = "CODE";
    s.load = 0x1900;
    s.bytes = RandomCode(16 * 1024);
    s.length = static_cast<std::int64_t>(s.bytes.size());
    return s;
}

// Counts the bytes and calls it receives. Text is stored only when keep is set, so the timed run
// does not pay for a growing string, while the window yardstick can collect the whole listing.
// Open() answers true every time, so the sink never reports itself closed.
struct CountingSink final : viewer::ViewSink {
    std::size_t bytes = 0, chunks = 0;
    std::string all;
    bool keep = false;
    void ShowData(std::string_view c) override {
        bytes += c.size();
        ++chunks;
        if (keep) all += c;
    }
    bool Open() const override { return true; }
    void SetTitle(const std::string&) override {}
    void SetName(const std::string&) override {}
};

void BM_Disassemble16KToSink(benchmark::State& state) {
    const viewer::ViewSubject s = Subject16K();
    std::size_t lines = 0;
    for (auto _ : state) {
        CountingSink sink;
        disasm::ShowDis(s, sink);
        // The sink is new in each iteration, so this holds the ShowData calls of the last run, not
        // a running total.
        lines = sink.chunks;
        benchmark::DoNotOptimize(sink.bytes);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Disassemble16KToSink)->Unit(benchmark::kMillisecond);

void BM_Disassemble16KToWindow(benchmark::State& state) {
    EnsureApp();
    const viewer::ViewSubject s = Subject16K();
    disasm::RegisterProducers();
    for (auto _ : state) {
        auto* w = new frmView;
        w->Tag = viewer::kViewDisassembly;
        // The source refers to s instead of holding a copy; s outlives every window, as each is
        // deleted within its own iteration.
        w->SetSubjectSource([&s] { return s; });
        w->show();
        w->Show_File();
        // Handles the events queued by showing and filling the window inside the timed part; only
        // the deletion is left out.
        QCoreApplication::processEvents();
        state.PauseTiming();
        delete w;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Disassemble16KToWindow)->Unit(benchmark::kMillisecond);

// Yardstick: the same window shown with the finished disassembly text set in one call.
void BM_Yardstick_WindowFilledOnce(benchmark::State& state) {
    EnsureApp();
    CountingSink sink;
    sink.keep = true;
    disasm::ShowDis(Subject16K(), sink);
    // Each byte becomes one character, and each carriage return then becomes one newline. All of
    // this happens before the loop, so only the window and setPlainText are timed.
    QString text = QString::fromLatin1(sink.all.data(), static_cast<qsizetype>(sink.all.size()));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (auto _ : state) {
        auto* w = new frmView;
        w->show();
        w->rtbView->setPlainText(text);
        QCoreApplication::processEvents();
        state.PauseTiming();
        delete w;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Yardstick_WindowFilledOnce)->Unit(benchmark::kMillisecond);

// 500 images in nested folders: .adl (640 KB), 80-track .adf and 40-track .adf,
// each with a few directories and files, made once for the run.
const fs::path& ImageFolder() {
    // dir comes first because the initialiser of folder uses it. Both are static, so the two
    // folder benchmarks share one tree, built on first use and outside their timed loops.
    static TempDir dir;
    static const fs::path folder = [] {
        const fs::path root = dir / "discs";
        std::vector<std::vector<std::uint8_t>> discs;
        // The order matters: the loop below picks an image by i % 3. At 256 bytes a sector these
        // are 640, 320 and 160 KB.
        for (std::uint32_t sectors : {2560u, 1280u, 640u}) {
            testsupport::ImageBuilder img(sectors);
            img.AddDirectory("$", "GAMES");
            img.AddDirectory("$.GAMES", "ARCADE");
            for (int i = 0; i < 20; ++i)
                img.AddFile(i % 2 ? "$.GAMES" : "$", {.name = "F" + std::to_string(i), .load = 0x1900,
                                                      .bytes = std::vector<std::uint8_t>(700, 0x55)});
            discs.push_back(img.Bytes());
        }
        // Image 31 becomes set1/part1/disc31.adf, with 1280 sectors. The part number equals the
        // kind, so each part folder holds one kind only: 167, 167 and 166 images in all.
        for (int i = 0; i < 500; ++i) {
            const fs::path sub = root / ("set" + std::to_string(i % 10)) / ("part" + std::to_string(i % 3));
            fs::create_directories(sub);
            const int kind = i % 3;
            const fs::path file = sub / ("disc" + std::to_string(i) + (kind == 0 ? ".adl" : ".adf"));
            testsupport::WriteImageFile(file, discs[static_cast<std::size_t>(kind)],
                                        kind == 0 ? testsupport::ImageFileKind::AdlInterleaved
                                                  : testsupport::ImageFileKind::Adf);
        }
        return root;
    }();
    return folder;
}

struct NoDisplay final : browser::CatalogueDisplay {
    void RebuildTree() override {}
    void RefillList() override {}
};
struct NoDiscDialogs final : browser::DiscDialogs {
    std::optional<fs::path> ChooseImageToOpen() override { return std::nullopt; }
    std::optional<fs::path> ChooseSaveFile(const std::string&) override { return std::nullopt; }
};
// Answers at once with paths set beforehand, so no run waits for a user; the suggested listing
// name is ignored.
struct FixedDialogs final : listings::ExAllDialogs {
    fs::path folder, listing;
    std::optional<fs::path> ChooseFolder() override { return folder; }
    std::optional<fs::path> ChooseListingFile(const std::string&) override { return listing; }
};

// One drive serves all iterations, each writing to the same listing path. The counters are read
// after the loop, while the temporary folder still exists.
void BM_ExAllFolderOf500Images(benchmark::State& state) {
    const fs::path& folder = ImageFolder();
    FakeHost host;
    TempDir out;
    NoDisplay display;
    NoDiscDialogs discDialogs;
    FixedDialogs dialogs;
    dialogs.folder = folder;
    dialogs.listing = out / "exall.txt";
    browser::DiscCommands commands(discDialogs, display, [] {});
    listings::ExAllDrive drive(dialogs, host.progress, commands, display);
    for (auto _ : state) benchmark::DoNotOptimize(drive.DiscEXALLDrive_Action());
    state.counters["images"] = static_cast<double>(drive.FileList().size());
    state.counters["listing_bytes"] = static_cast<double>(fs::file_size(out / "exall.txt"));
}
BENCHMARK(BM_ExAllFolderOf500Images)->Unit(benchmark::kMillisecond);

// Yardstick: finding the same files and reading each once, whole.
void BM_Yardstick_ReadTheSameFilesOnce(benchmark::State& state) {
    const fs::path& folder = ImageFolder();
    std::vector<std::uint8_t> buffer(655360);
    std::size_t files = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter gives the files of one pass.
        files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file() || !listings::IsImageName(entry.path().filename().string())) continue;
            const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
            // Reads may come back short, so they repeat until one returns zero or fails. A 640 KB
            // image fills the buffer exactly; the next read then asks for zero bytes and ends the
            // loop.
            std::size_t got = 0;
            ssize_t n = 0;
            while ((n = ::read(fd, buffer.data() + got, buffer.size() - got)) > 0) got += static_cast<std::size_t>(n);
            ::close(fd);
            benchmark::DoNotOptimize(got);
            ++files;
        }
    }
    state.counters["images"] = static_cast<double>(files);
}
BENCHMARK(BM_Yardstick_ReadTheSameFilesOnce)->Unit(benchmark::kMillisecond);

}  // namespace
