// Export of whole discs to host folders, each beside `cp -r` of the folder the
// export made, in the same run:
//   - a full 640 KB floppy (.adl, in memory): 16 directories of 25 files;
//   - a 64 MB hard-disc image (.dat, through its cache): 20,000 files in 500
//     directories of 40 files (in 13 top-level directories), 3 KB each.
// Every export writes into a fresh folder; the copy copies the first export.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "commands/export.h"
#include "disc/catalogue_readers.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ImageBuilder;

std::vector<std::uint8_t> Bytes(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return v;
}

ImageBuilder Disc(std::uint32_t total, int dirs, int files, std::size_t bytes) {
    // A directory holds 47 entries: the directories go 40 to a top-level one.
    ImageBuilder img(total);
    for (int d = 0; d < dirs; ++d) {
        char top[8], dir[8];
        std::snprintf(top, sizeof top, "T%02d", d / 40);
        std::snprintf(dir, sizeof dir, "D%03d", d);
        if (d % 40 == 0) img.AddDirectory("$", top);
        const std::string path = std::string("$.") + top + "." + dir;
        img.AddDirectory(std::string("$.") + top, dir);
        for (int f = 0; f < files; ++f) {
            char name[8];
            std::snprintf(name, sizeof name, "F%02d", f);
            img.AddFile(path, {.name = name, .load = 0x1900, .bytes = Bytes(bytes, d + f)});
        }
    }
    return img;
}

struct Fixture {
    TempDir dir;
    fs::path first;
    int runs = 0;
    bool ready = false;

    void Open(bool floppy) {
        if (ready) return;
        Module1::Init();
        if (floppy) {
            const auto img = Disc(2560, 16, 25, 1500);
            const auto path = dir / "disc.adl";
            testsupport::WriteImageFile(path, img.Bytes(), testsupport::ImageFileKind::AdlInterleaved);
            Module2::LoadDisc_ADL(path, 80, 2, 16);
        } else {
            const auto img = Disc(262144, 500, 40, 3000);
            const auto path = dir / "disc.dat";
            testsupport::WriteImageFile(path, img.Bytes(), testsupport::ImageFileKind::Dat);
            Module2::LoadDisc_DAT(path);
        }
        first = Export();
        ready = true;
    }
    fs::path Export() {
        const fs::path out = dir / ("export" + std::to_string(runs++));
        commands::Exporter exporter;
        exporter.ExportFiles(out, 2);
        if (!exporter.Failures().empty()) std::abort();
        return out;
    }
    void Copy() {
        const fs::path out = dir / ("copy" + std::to_string(runs++));
        const std::string command = "cp -r '" + first.string() + "' '" + out.string() + "'";
        if (std::system(command.c_str()) != 0) std::abort();
    }
};

Fixture& Floppy() {
    static Fixture f;
    f.Open(true);
    return f;
}
Fixture& HardDisc() {
    static Fixture f;
    f.Open(false);
    return f;
}

void BM_ExportFullFloppy(benchmark::State& state) {
    Fixture& f = Floppy();
    for (auto _ : state) benchmark::DoNotOptimize(f.Export());
}
void BM_CpRFloppyFolder(benchmark::State& state) {
    Fixture& f = Floppy();
    for (auto _ : state) f.Copy();
}
void BM_Export64MBDisc20000Files(benchmark::State& state) {
    Fixture& f = HardDisc();
    for (auto _ : state) benchmark::DoNotOptimize(f.Export());
}
void BM_CpR64MBFolder(benchmark::State& state) {
    Fixture& f = HardDisc();
    for (auto _ : state) f.Copy();
}

}  // namespace

BENCHMARK(BM_ExportFullFloppy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CpRFloppyFolder)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Export64MBDisc20000Files)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CpR64MBFolder)->Unit(benchmark::kMillisecond)->Iterations(3);
