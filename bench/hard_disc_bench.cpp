// Speed of hard-disc image saves and card partition reads against plain host
// I/O of the same bytes, in the same run.
//
//   build/bench/hard_disc_bench
//
// SaveDat64MB vs CopyBuffered64MB / CopyBufferedSynced64MB: Save As of a 64 MB
// .dat (progress every 256 sectors, temporary file, sync and rename) against a
// plain buffered copy of the file, without and with the sync and rename.
// ReadCardPartition512MB vs PlainRead512MB: every sector of partition 0 of a
// sparse 512 MB card through the disc image object, in the chunks a save reads,
// against plain sequential reads of the card file.
// SaveInPlaceOneFile64MB vs WriteChangedBlocksOnce64MB: Save of a 64 MB .dat
// used in place with one 3,000-byte file and its entry changed (journal
// written into the image's journal file and synced, blocks written in place
// and synced, the journal marked done) against writing the same blocks once in
// place with as many syncs (two).
// WriteChangedBlocksOnceFourSyncs64MB: the same with the four syncs (two of
// the data, two of the folder) that a journal made and removed at each save
// costs, for comparison.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"
#include "random_dat.h"

namespace {

constexpr std::int64_t kDatBytes = 64 * 1024 * 1024;
constexpr std::int64_t kCardBytes = 512 * 1024 * 1024;

struct Fixture {
    FakeHost host;
    TempDir dir;
};

std::filesystem::path MakeDat(const Fixture& f) { return bench::MakeRandomDat(f.dir.path(), kDatBytes); }

void SaveDat64MB(benchmark::State& state) {
    Fixture f;
    const auto src = MakeDat(f);
    Module2::LoadDisc_DAT(src);
    for (auto _ : state) {
        f.host.progress.labels.clear();
        f.host.progress.values.clear();
        benchmark::DoNotOptimize(Module2::SaveDisc_DAT(f.dir / "copy.dat", false));
    }
    state.SetBytesProcessed(state.iterations() * kDatBytes);
}
BENCHMARK(SaveDat64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void CopyBuffered(benchmark::State& state, bool synced) {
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
        if (synced) ::fsync(::fileno(out));
        std::fclose(out);
        std::fclose(in);
        std::filesystem::rename(tmp, f.dir / "copy.dat");
    }
    state.SetBytesProcessed(state.iterations() * kDatBytes);
}
void CopyBuffered64MB(benchmark::State& state) { CopyBuffered(state, false); }
void CopyBufferedSynced64MB(benchmark::State& state) { CopyBuffered(state, true); }
BENCHMARK(CopyBuffered64MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CopyBufferedSynced64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sparse 512 MB card, read once so that both contenders find it in the page
// cache (the first read of a hole fills the cache with zero pages).
std::filesystem::path MakeCard(const Fixture& f) {
    const auto path = f.dir / "card.img";
    { std::ofstream touch(path, std::ios::binary); }
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(kCardBytes));
    std::vector<char> buf(1024 * 1024);
    const int fd = ::open(path.c_str(), O_RDONLY);
    while (::read(fd, buf.data(), buf.size()) > 0) {
    }
    ::close(fd);
    return path;
}

void ReadCardPartition512MB(benchmark::State& state) {
    Fixture f;
    const auto card = MakeCard(f);
    Module1::DiscImg->OpenFile(card, MyDiscImg::kCF, 0, 0, 0);
    const std::int64_t sectors = Module1::DiscImg->DiscSize();
    std::vector<std::uint8_t> chunk(256 * 256);
    for (auto _ : state) {
        for (std::int64_t s = 0; s < sectors; s += 256) {
            Module1::DiscImg->ReadBytes(s * 256, chunk);
            benchmark::DoNotOptimize(chunk.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * kCardBytes);
}
BENCHMARK(ReadCardPartition512MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void PlainRead512MB(benchmark::State& state) {
    Fixture f;
    const auto card = MakeCard(f);
    std::vector<char> buf(128 * 1024);
    for (auto _ : state) {
        const int fd = ::open(card.c_str(), O_RDONLY);
        while (::read(fd, buf.data(), buf.size()) > 0) benchmark::DoNotOptimize(buf.data());
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * kCardBytes);
}
BENCHMARK(PlainRead512MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The blocks one changed file touches: its 3,000 bytes at sector 4000 and
// its entry in the root directory.
constexpr std::int64_t kFileAt = 4000 * 256;
constexpr std::int64_t kEntryAt = 2 * 256 + 5;

void SaveInPlaceOneFile64MB(benchmark::State& state) {
    Fixture f;
    const auto path = MakeDat(f);
    Module2::LoadDisc_DAT(path);
    std::vector<std::uint8_t> file(3000);
    std::uint8_t round = 0;
    for (auto _ : state) {
        std::fill(file.begin(), file.end(), ++round);
        Module1::DiscImg->WriteBytes(kFileAt, file);
        Module1::DiscImg->SetData(kEntryAt, round);
        if (!Module2::SaveDisc_DAT(path, false)) state.SkipWithError("save failed");
    }
}
BENCHMARK(SaveInPlaceOneFile64MB)->Unit(benchmark::kMicrosecond)->UseRealTime();

void WriteChangedBlocksOnce(benchmark::State& state, bool folderSyncs) {
    Fixture f;
    const auto path = MakeDat(f);
    const int fd = ::open(path.c_str(), O_RDWR);
    const int folder = ::open(f.dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    std::vector<std::uint8_t> block(1024);
    std::uint8_t round = 0;
    for (auto _ : state) {
        std::fill(block.begin(), block.end(), ++round);
        // The five blocks: the file's three (it starts mid-block) and the entry's.
        for (std::int64_t b : {kFileAt / 1024, kFileAt / 1024 + 1, kFileAt / 1024 + 2, kFileAt / 1024 + 3, kEntryAt / 1024})
            benchmark::DoNotOptimize(::pwrite(fd, block.data(), block.size(), b * 1024));
        // The save's syncs: two of the data (and two of the folder).
        ::fdatasync(fd);
        if (folderSyncs) ::fsync(folder);
        ::fdatasync(fd);
        if (folderSyncs) ::fsync(folder);
    }
    ::close(folder);
    ::close(fd);
}
void WriteChangedBlocksOnce64MB(benchmark::State& state) { WriteChangedBlocksOnce(state, false); }
void WriteChangedBlocksOnceFourSyncs64MB(benchmark::State& state) { WriteChangedBlocksOnce(state, true); }
BENCHMARK(WriteChangedBlocksOnce64MB)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(WriteChangedBlocksOnceFourSyncs64MB)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
