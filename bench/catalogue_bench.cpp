// Compaction of a fragmented 64 MB hard-disc image (5,000 files in 132
// directories, 80 free runs, the first gap near the start so nearly every byte
// moves), against the plain copy of the same bytes with large pread/pwrite calls
// in the same run; and single deletes on such a disc, whose cost includes the
// walk that keeps corrupt entries from freeing sectors still in use.
//
// BM_CompactThenSave64MB vs BM_CopyUsedRunsIntoASyncedNewFile: the compaction
// followed by Save of the image in place, against copying the used runs of the
// fragmented image once, packed, into a new file that is synced and renamed
// over the image.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <random>

#include "catalogue/catalogue_editors.h"
#include "catalogue/compaction.h"
#include "disc/catalogue_readers.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"
#include "fragmented_dat.h"
#include "open_dat.h"

namespace {

using bench::Fragmented;
using bench::Image;

void WriteWhole(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
}

// The image written afresh and opened as the current disc.
void OpenDisc(const std::filesystem::path& path, const Fragmented& f) {
    WriteWhole(path, f.bytes);
    bench::OpenDatAfresh(path);
}

void BM_Compact64MB(benchmark::State& state) {
    const Fragmented& f = Image(79);  // 79 gaps and the free tail: 80 runs
    TempDir dir;
    const auto path = dir / "disc.dat";
    for (auto _ : state) {
        state.PauseTiming();
        OpenDisc(path, f);
        if (Module1::FreeSpaceNum != 80) state.SkipWithError("map does not hold 80 runs");
        state.ResumeTiming();
        if (!Module6::Compact()) state.SkipWithError("compaction refused");
        // Closing the image syncs it to the device: not part of the copy.
        state.PauseTiming();
        Module1::DiscImg->CloseFile();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * (f.usedEnd - f.firstGap) * 256);
}
BENCHMARK(BM_Compact64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes moved the same distance as one plain copy: the yardstick.
void BM_PlainCopyOfTheUsedBytes(benchmark::State& state) {
    const Fragmented& f = Image(79);
    TempDir dir;
    const auto path = dir / "disc.dat";
    std::vector<std::uint8_t> buffer(1 << 20);
    for (auto _ : state) {
        state.PauseTiming();
        WriteWhole(path, f.bytes);
        state.ResumeTiming();
        const int fd = ::open(path.c_str(), O_RDWR);
        const std::int64_t from = (f.firstGap + f.gapSize) * 256, to = f.firstGap * 256;
        const std::int64_t bytes = (f.usedEnd - f.firstGap - f.gapSize) * 256;
        for (std::int64_t done = 0; done < bytes; done += static_cast<std::int64_t>(buffer.size())) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), bytes - done));
            if (::pread(fd, buffer.data(), n, from + done) != static_cast<ssize_t>(n)) std::abort();
            if (::pwrite(fd, buffer.data(), n, to + done) != static_cast<ssize_t>(n)) std::abort();
        }
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * (f.usedEnd - f.firstGap) * 256);
}
BENCHMARK(BM_PlainCopyOfTheUsedBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompactThenSave64MB(benchmark::State& state) {
    const Fragmented& f = Image(79);
    TempDir dir;
    const auto path = dir / "disc.dat";
    for (auto _ : state) {
        state.PauseTiming();
        OpenDisc(path, f);
        state.ResumeTiming();
        if (!Module6::Compact()) state.SkipWithError("compaction refused");
        if (!Module2::SaveDisc_DAT(path, false)) state.SkipWithError("save failed");
        state.PauseTiming();
        Module1::DiscImg->CloseFile();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * (f.usedEnd - f.firstGap) * 256);
}
BENCHMARK(BM_CompactThenSave64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The used runs read once from the image and written once, packed, into a new
// file, synced and renamed over the image: the yardstick.
void BM_CopyUsedRunsIntoASyncedNewFile(benchmark::State& state) {
    const Fragmented& f = Image(79);
    TempDir dir;
    const auto path = dir / "disc.dat";
    const auto part = dir / "disc.dat.part";
    std::vector<std::uint8_t> buffer(1 << 20);
    for (auto _ : state) {
        state.PauseTiming();
        WriteWhole(path, f.bytes);
        state.ResumeTiming();
        const int in = ::open(path.c_str(), O_RDONLY);
        const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        bench::CopyUsedRuns(in, out, f, 79, buffer);
        ::fdatasync(out);
        ::close(out);
        ::close(in);
        std::filesystem::rename(part, path);
        const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        ::fsync(folder);
        ::close(folder);
    }
    state.SetBytesProcessed(state.iterations() * (f.usedEnd - f.firstGap) * 256);
}
BENCHMARK(BM_CopyUsedRunsIntoASyncedNewFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// 50 single deletes on the 5,000-file disc (20 runs, so no compaction).
void BM_Delete50Files(benchmark::State& state) {
    const Fragmented& f = Image(19);
    TempDir dir;
    const auto path = dir / "disc.dat";
    for (auto _ : state) {
        state.PauseTiming();
        OpenDisc(path, f);
        const std::int64_t s0 = Module2::GetSector(Module2::GetSector(2, "T0"), "S0");
        const auto compactions = Module6::CompactionCount();
        state.ResumeTiming();
        bool refused = false;
        for (int i = 0; i < 50; ++i) refused |= Module2::DeleteFile(s0, Module2::GetName(s0, 0), false, true);
        state.PauseTiming();
        Module1::DiscImg->CloseFile();
        state.ResumeTiming();
        if (refused || Module6::CompactionCount() != compactions) {
            state.SkipWithError("a delete was refused or compacted the disc");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_Delete50Files)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
