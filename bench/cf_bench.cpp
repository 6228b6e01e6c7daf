// Speed of the card operations on sparse files, each beside a plain yardstick of
// the same device bytes in the same run.
//
//   build/bench/cf_bench
//
// FullFormat64MB vs PlainZeroWrites64MB: a full format of a 64 MB disc (128 MB
// of device bytes) against plain 32 KB pwrites of zeros over the same bytes,
// with the same fsync at the end.
// Restore64MB vs PlainRestore64MB: restoring a 64 MB image against reading the
// image and reading and writing the device bytes in 2 KB blocks, synced alike.
// ScanTenCards: the card scan over ten 2 GiB candidates (to stay under 0.5 s).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "cf/card_format.h"
#include "cf/card_partition.h"
#include "cf/card_restore.h"
#include "disc/cf_devices.h"
#include "disc/module1.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace {

constexpr std::int64_t kMiB = std::int64_t(1) << 20;
constexpr std::int64_t kDiscBytes = 64 * kMiB;          // the ADFS disc
constexpr std::int64_t kDeviceBytes = 2 * kDiscBytes;   // its device bytes

void MakeSparse(const std::filesystem::path& p, std::int64_t bytes) {
    const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (::ftruncate(fd, bytes) != 0) std::abort();
    ::close(fd);
}

std::filesystem::path MakeImage(const TempDir& dir) {
    std::vector<std::uint8_t> b(static_cast<std::size_t>(kDiscBytes));
    std::mt19937 rng(7);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    const auto path = dir / "image.dat";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::write(fd, b.data(), b.size()) != static_cast<ssize_t>(b.size())) std::abort();
    ::close(fd);
    return path;
}

// A sparse card with room for the 64 MB disc, in a private folder.
struct CardBench {
    CardBench() { MakeSparse(card, kDeviceBytes + kMiB); }
    FakeHost host;
    TempDir dir;
    std::filesystem::path card = dir / "card";
    std::string spec = card.string() + ",0";
};

// The end of a plain yardstick's pass: the same sync the card operations make.
void SyncAndClose(int fd) {
    ::fsync(fd);
    ::close(fd);
}

void FullFormat64MB(benchmark::State& state) {
    CardBench b;
    auto& [host, dir, card, spec] = b;
    for (auto _ : state) {
        host.progress.labels.clear();
        host.progress.values.clear();
        Module1::gCFPick = true;
        const auto result = cf::FormatCFDisc(spec, "64MB", false, host.progress);
        if (result.end != cf::FormatEnd::kFinished) state.SkipWithError("format failed");
        Module1::DiscImg->CloseFile();
    }
    state.SetBytesProcessed(state.iterations() * kDeviceBytes);
}

void PlainZeroWrites64MB(benchmark::State& state) {
    CardBench b;
    const std::vector<std::uint8_t> zeros(32768, 0);
    for (auto _ : state) {
        const int fd = ::open(b.card.c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
        for (std::int64_t at = 0; at < kDeviceBytes; at += 32768) {
            if (::pwrite(fd, zeros.data(), zeros.size(), at) != 32768) state.SkipWithError("write failed");
        }
        SyncAndClose(fd);
    }
    state.SetBytesProcessed(state.iterations() * kDeviceBytes);
}

void Restore64MB(benchmark::State& state) {
    CardBench b;
    auto& [host, dir, card, spec] = b;
    const auto image = MakeImage(dir);
    for (auto _ : state) {
        host.progress.labels.clear();
        host.progress.values.clear();
        if (!Module2::LoadDisc_CF(spec)) state.SkipWithError("cannot open card");
        if (!cf::RestoreCF(image)) state.SkipWithError("restore failed");
        Module1::DiscImg->CloseFile();
    }
    state.SetBytesProcessed(state.iterations() * kDiscBytes);
}

void PlainRestore64MB(benchmark::State& state) {
    CardBench b;
    const auto image = MakeImage(b.dir);
    std::vector<std::uint8_t> in(256 * 256), block(2048);
    for (auto _ : state) {
        const int src = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
        const int fd = ::open(b.card.c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
        for (std::int64_t at = 0; at < kDiscBytes; at += static_cast<std::int64_t>(in.size())) {
            if (::pread(src, in.data(), in.size(), at) != static_cast<ssize_t>(in.size())) state.SkipWithError("read");
            for (std::size_t k = 0; k < in.size(); k += 1024) {
                const std::int64_t dev = 2 * (at + static_cast<std::int64_t>(k));
                if (::pread(fd, block.data(), 2048, dev) != 2048) state.SkipWithError("device read");
                for (std::size_t i = 0; i < 1024; ++i) block[2 * i] = in[k + i];
                if (::pwrite(fd, block.data(), 2048, dev) != 2048) state.SkipWithError("device write");
            }
        }
        SyncAndClose(fd);
        ::close(src);
    }
    state.SetBytesProcessed(state.iterations() * kDiscBytes);
}

void ScanTenCards(benchmark::State& state) {
    FakeHost host;
    TempDir dir;
    std::vector<std::filesystem::path> cards;
    for (int i = 0; i < 10; ++i) {
        cards.push_back(dir / ("card" + std::to_string(i)));
        MakeSparse(cards.back(), 2048 * kMiB);
        // ADFS in partition 0 of every other card.
        if (i % 2 == 0) {
            const int fd = ::open(cards.back().c_str(), O_RDWR);
            const std::uint8_t hugo[] = {'H', 0, 'u', 0, 'g', 0, 'o'};
            if (::pwrite(fd, hugo, sizeof hugo, 1026) != sizeof hugo) std::abort();
            ::close(fd);
        }
    }
    cf::SetDeviceLister([cards] { return cards; });
    for (auto _ : state) benchmark::DoNotOptimize(cf::ScanCards(true));
    cf::SetDeviceLister({});
}

}  // namespace

BENCHMARK(FullFormat64MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainZeroWrites64MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Restore64MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainRestore64MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanTenCards)->Unit(benchmark::kMillisecond)->UseRealTime();
