// Speed of the disc image core against plain host I/O of the same bytes.
//
//   build/bench/disc_bench
//
// AdlLoadSave vs PlainReadWrite640K: load and save of a 640K .adl.
// SaveAdl640K vs PlainWriteSyncRename640K: Save of a 640K .adl held in memory
// against a plain write of its bytes with the same fdatasync and rename.
// DatReadAllDirectories vs PreadAllDirectories: every directory of a 64 MB .dat
// holding 1,000 directories and 20,000 files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "disc/catalogue_readers.h"
#include "disc/directory_walk.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "support/fake_host.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ImageBuilder;

void WriteFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct Fixture {
    FakeHost host;
    TempDir dir;
};

void AdlLoadSave(benchmark::State& state) {
    Fixture f;
    ImageBuilder img(2560);
    img.AddFile("$", {.name = "DATA", .bytes = std::vector<std::uint8_t>(600000, 0x5A)});
    const auto src = f.dir / "in.adl";
    WriteFile(src, img.Bytes());
    for (auto _ : state) {
        Module2::LoadDisc_ADL(src, 80, 2, 16);
        benchmark::DoNotOptimize(Module2::SaveDisc_ADL(f.dir / "out.adl"));
    }
}
BENCHMARK(AdlLoadSave)->Unit(benchmark::kMicrosecond);

void PlainReadWrite640K(benchmark::State& state) {
    Fixture f;
    const auto src = f.dir / "in.adl";
    WriteFile(src, std::vector<std::uint8_t>(655360, 0x5A));
    std::vector<char> buf(655360);
    for (auto _ : state) {
        std::ifstream(src, std::ios::binary).read(buf.data(), 655360);
        std::ofstream(f.dir / "out.adl", std::ios::binary).write(buf.data(), 655360);
    }
}
BENCHMARK(PlainReadWrite640K)->Unit(benchmark::kMicrosecond);

// The same, written the way a save must be to survive a crash: to a temporary
// file, synced, then renamed over the destination.
void PlainReadWriteSyncRename640K(benchmark::State& state) {
    Fixture f;
    const auto src = f.dir / "in.adl";
    WriteFile(src, std::vector<std::uint8_t>(655360, 0x5A));
    std::vector<char> buf(655360);
    const auto tmp = f.dir / "out.tmp";
    for (auto _ : state) {
        std::ifstream(src, std::ios::binary).read(buf.data(), 655360);
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, buf.data(), buf.size()));
        ::fdatasync(fd);
        ::close(fd);
        std::filesystem::rename(tmp, f.dir / "out.adl");
    }
}
BENCHMARK(PlainReadWriteSyncRename640K)->Unit(benchmark::kMicrosecond);

void SaveAdl640K(benchmark::State& state) {
    Fixture f;
    ImageBuilder img(2560);
    img.AddFile("$", {.name = "DATA", .bytes = std::vector<std::uint8_t>(600000, 0x5A)});
    const auto src = f.dir / "in.adl";
    WriteFile(src, img.Bytes());
    Module2::LoadDisc_ADL(src, 80, 2, 16);
    for (auto _ : state) benchmark::DoNotOptimize(Module2::SaveDisc_ADL(f.dir / "out.adl"));
}
BENCHMARK(SaveAdl640K)->Unit(benchmark::kMicrosecond)->UseRealTime();

void PlainWriteSyncRename640K(benchmark::State& state) {
    Fixture f;
    const std::vector<char> buf(655360, 0x5A);
    const auto tmp = f.dir / "out.tmp";
    for (auto _ : state) {
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, buf.data(), buf.size()));
        ::fdatasync(fd);
        ::close(fd);
        std::filesystem::rename(tmp, f.dir / "out.adl");
    }
}
BENCHMARK(PlainWriteSyncRename640K)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A 64 MB .dat: 25 directories in "$", 40 in each (1,025 directories), 20
// files of one sector in each of the 1,000 inner ones.
struct BigDat {
    TempDir dir;
    std::filesystem::path path;
    std::vector<std::int64_t> dirSectors;
    BigDat() {
        ImageBuilder img(270336);
        for (int a = 0; a < 25; ++a) {
            const std::string outer = "$.D" + std::to_string(a);
            img.AddDirectory("$", ("D" + std::to_string(a)).c_str());
            for (int b = 0; b < 40; ++b) {
                const std::string inner = "S" + std::to_string(b);
                img.AddDirectory(outer, inner.c_str());
                for (int c = 0; c < 20; ++c) {
                    img.AddFile(outer + "." + inner, {.name = "F" + std::to_string(c), .bytes = std::vector<std::uint8_t>(200, 1)});
                }
            }
        }
        path = dir / "big.dat";
        WriteFile(path, img.Bytes());
    }
};

BigDat& Big() {
    static BigDat big;
    return big;
}

// Walks the tree from "$" with the guarded walk the tree, listings and editors
// use, touching every field of every entry.
std::int64_t WalkAll(std::vector<std::int64_t>* found) {
    std::int64_t fields = 0;
    if (found) found->push_back(2);
    adfs::WalkTree(2, "$", [&](const adfs::WalkItem& item) {
        fields += static_cast<std::int64_t>(item.name.size()) + item.length + item.start + item.bytes[25];
        if (found && item.isDirectory && item.skip == adfs::WalkSkip::kNone) found->push_back(item.start);
        return adfs::WalkStep::kContinue;
    });
    return fields;
}

void DatReadAllDirectories(benchmark::State& state) {
    FakeHost host;
    auto& big = Big();
    Module2::LoadDisc_DAT(big.path);
    for (auto _ : state) benchmark::DoNotOptimize(WalkAll(nullptr));
    Module1::DiscImg->CloseFile();
}
BENCHMARK(DatReadAllDirectories)->Unit(benchmark::kMillisecond);

void PreadAllDirectories(benchmark::State& state) {
    auto& big = Big();
    std::vector<std::int64_t> dirs;
    {
        FakeHost host;
        Module2::LoadDisc_DAT(big.path);
        WalkAll(&dirs);
        Module1::DiscImg->CloseFile();
    }
    const int fd = ::open(big.path.c_str(), O_RDONLY);
    std::vector<std::uint8_t> buf(1280);
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (auto d : dirs) {
            benchmark::DoNotOptimize(::pread(fd, buf.data(), 1280, d * 256));
            sum += buf[5];
        }
        benchmark::DoNotOptimize(sum);
    }
    ::close(fd);
}
BENCHMARK(PreadAllDirectories)->Unit(benchmark::kMillisecond);

}  // namespace
