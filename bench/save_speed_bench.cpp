// Speed of saving against the least the same work takes with plain host I/O,
// each command interleaved with its yardstick in one run (bench/interleave.h):
// the ratios, round by round, are the figures (ratio_min, ratio_med).
//
//   build/bench/save_speed_bench
//
// ImportThenSave: 1,000 host files of 1 KB with their side files (25 folders
// of 40) imported into a blank 64 MB .dat opened afresh, then Save in place;
// against reading the same host files and side files and writing the files'
// bytes into the image, with one sync.
// CompactThenSave: the compaction of a fragmented 64 MB .dat (80 free runs)
// opened afresh, then Save; against copying the used runs, packed, into a new
// file that is synced and renamed over the image, the folder synced.
// SaveOneFileInPlace: one 3,000-byte file and its entry changed on a 64 MB
// .dat, then Save in place; against writing the same five blocks once in place
// with two syncs. FirstSave: the image opened afresh before each change (the
// save makes its journal); NextSave: the image kept open (its journal too).
// SaveAdl640K: Save of a 640 KB .adl held in memory to its file; against
// writing the same bytes to a new file, synced and renamed over it (and the
// same with the folder synced after the rename).
//
// Every set-up syncs what it writes, so no timed run pays for another's writes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <span>

#include "catalogue/compaction.h"
#include "catalogue/import.h"
#include "disc/catalogue_readers.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "fragmented_dat.h"
#include "host_tree.h"
#include "interleave.h"
#include "open_dat.h"
#include "random_dat.h"
#include "support/fake_host.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"

namespace {

using bench::Contender;

// --- import then Save --------------------------------------------------------

constexpr std::uint32_t kImportTotal = 262144;  // 64 MB
// The import writes well inside the first 2 MB of the blank disc.
constexpr std::size_t kRestoredBytes = 2 << 20;

void BM_ImportThenSave(benchmark::State& state) {
    FakeHost host;
    TempDir dir;
    const auto tree = bench::MakeHostTree(dir.path(), "BENCH", true);
    ::sync();
    const auto image = dir / "disc.dat";
    const std::vector<std::uint8_t> blank = testsupport::ImageBuilder(kImportTotal).Bytes();
    bench::WriteSynced(image, blank.data(), blank.size(), 0, true);
    // The part of the image an import changes, put back and synced.
    auto restore = [&] {
        bench::WriteSynced(image, blank.data(), kRestoredBytes);
        bench::SyncFolder(dir.path());
    };
    bool refused = false;
    Contender importSave{
        .name = "import then Save",
        .setUp =
            [&] {
                restore();
                bench::OpenDatAfresh(image);
            },
        .run =
            [&] {
                refused = Module2::ImportFile(2, tree);
                refused |= !Module2::SaveDisc_DAT(image, false);
            },
        .after =
            [&] {
                const std::int64_t top = Module2::GetSector(2, "BENCH");
                const bool complete =
                    !refused && top > 0 && Module2::GetName(Module2::GetSector(top, "D24"), bench::kTreeFilesPerFolder - 1) == "F039";
                Module1::DiscImg->CloseFile();
                return complete;
            },
    };
    std::vector<std::uint8_t> buffer(4096);
    Contender plain{
        .name = "read the host files, write their bytes, one sync",
        .setUp = restore,
        .run =
            [&] {
                const int fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
                std::int64_t sector = 7 + 5 * (bench::kTreeFolders + 1);
                for (int d = 0; d < bench::kTreeFolders; ++d) {
                    for (int f = 0; f < bench::kTreeFilesPerFolder; ++f) {
                        const auto file = tree / bench::TreeFilePath(d, f);
                        bench::ReadHostFile(file.string() + ".INF", buffer);
                        const std::size_t n = bench::ReadHostFile(file, buffer);
                        if (::pwrite(fd, buffer.data(), n, sector * 256) != static_cast<ssize_t>(n)) std::abort();
                        sector += 4;
                    }
                }
                ::fdatasync(fd);
                ::close(fd);
            },
    };
    bench::Interleave(state, {importSave, plain});
}
BENCHMARK(BM_ImportThenSave)->Iterations(22)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- compaction then Save ----------------------------------------------------

void BM_CompactThenSave(benchmark::State& state) {
    FakeHost host;
    const bench::Fragmented& f = bench::Image(79);
    TempDir dir;
    const auto path = dir / "disc.dat";
    const auto part = dir / "disc.dat.part";
    auto putBack = [&] {
        bench::WriteSynced(path, f.bytes.data(), f.bytes.size(), 0, true);
        bench::SyncFolder(dir.path());
    };
    bool done = false;
    Contender compactSave{
        .name = "compaction then Save",
        .setUp =
            [&] {
                putBack();
                bench::OpenDatAfresh(path);
            },
        .run = [&] { done = Module1::FreeSpaceNum == 80 && Module6::Compact() && Module2::SaveDisc_DAT(path, false); },
        .after =
            [&] {
                Module1::DiscImg->CloseFile();
                return done;
            },
    };
    std::vector<std::uint8_t> buffer(1 << 20);
    Contender copy{
        .name = "copy of the used runs into a synced new file",
        .setUp = putBack,
        .run =
            [&] {
                const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                bench::CopyUsedRuns(in, out, f, 79, buffer);
                ::fdatasync(out);
                ::close(out);
                ::close(in);
                std::filesystem::rename(part, path);
                bench::SyncFolder(dir.path());
            },
    };
    bench::Interleave(state, {compactSave, copy});
}
BENCHMARK(BM_CompactThenSave)->Iterations(22)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- one file saved in place ---------------------------------------------------

// The blocks one changed file touches: its 3,000 bytes at sector 4000 and
// its entry in the root directory.
constexpr std::int64_t kDatBytes = 64 * 1024 * 1024;
constexpr std::int64_t kFileAt = 4000 * 256;
constexpr std::int64_t kEntryAt = 2 * 256 + 5;

void SaveOneFile(benchmark::State& state, bool reopen) {
    FakeHost host;
    TempDir dir;
    const auto path = bench::MakeRandomDat(dir.path(), kDatBytes);
    ::sync();
    std::vector<std::uint8_t> file(3000);
    std::uint8_t round = 0;
    bool saved = false;
    if (!reopen) Module2::LoadDisc_DAT(path);
    Contender save{
        .name = "Save in place",
        .setUp =
            [&] {
                if (reopen) Module2::LoadDisc_DAT(path);
                std::fill(file.begin(), file.end(), ++round);
            },
        .run =
            [&] {
                Module1::DiscImg->WriteBytes(kFileAt, file);
                Module1::DiscImg->SetData(kEntryAt, round);
                saved = Module2::SaveDisc_DAT(path, false);
            },
        .after =
            [&] {
                if (reopen) {
                    Module1::DiscImg->CloseFile();
                    bench::SyncFolder(dir.path());
                }
                return saved;
            },
    };
    int fd = -1;
    std::vector<std::uint8_t> block(1024);
    Contender plain{
        .name = "the same blocks written once, two syncs",
        .setUp =
            [&] {
                fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
                std::fill(block.begin(), block.end(), ++round);
            },
        .run =
            [&] {
                // The file's three blocks (it starts mid-block) and the entry's.
                for (std::int64_t b : {kFileAt / 1024, kFileAt / 1024 + 1, kFileAt / 1024 + 2, kFileAt / 1024 + 3, kEntryAt / 1024})
                    benchmark::DoNotOptimize(::pwrite(fd, block.data(), block.size(), b * 1024));
                ::fdatasync(fd);
                ::fdatasync(fd);
            },
        .after =
            [&] {
                ::close(fd);
                return true;
            },
    };
    bench::Interleave(state, {save, plain});
    if (!reopen) Module1::DiscImg->CloseFile();
}
void BM_SaveOneFileInPlace_FirstSave(benchmark::State& state) { SaveOneFile(state, true); }
void BM_SaveOneFileInPlace_NextSave(benchmark::State& state) { SaveOneFile(state, false); }
BENCHMARK(BM_SaveOneFileInPlace_FirstSave)->Iterations(32)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveOneFileInPlace_NextSave)->Iterations(32)->UseManualTime()->Unit(benchmark::kMicrosecond);

// --- a 640 KB .adl -------------------------------------------------------------

void BM_SaveAdl640K(benchmark::State& state) {
    FakeHost host;
    TempDir dir;
    testsupport::ImageBuilder img(2560);
    img.AddFile("$", {.name = "DATA", .bytes = std::vector<std::uint8_t>(600000, 0x5A)});
    const auto src = dir / "in.adl";
    const auto out = dir / "out.adl";
    const auto tmp = dir / "out.tmp";
    bench::WriteSynced(src, img.Bytes().data(), img.Bytes().size(), 0, true);
    Module2::LoadDisc_ADL(src, 80, 2, 16);
    const std::vector<char> bytes(655360, 0x5A);
    auto plain = [&](bool folderSync) {
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::fdatasync(fd);
        ::close(fd);
        std::filesystem::rename(tmp, out);
        if (folderSync) bench::SyncFolder(dir.path());
    };
    bool saved = false;
    auto synced = [&] { bench::SyncFolder(dir.path()); };
    bench::Interleave(state, {
                                 Contender{.name = "Save of the .adl", .setUp = synced,
                                           .run = [&] { saved = Module2::SaveDisc_ADL(out); },
                                           .after = [&] { return saved; }},
                                 Contender{.name = "write, sync, rename", .setUp = synced, .run = [&] { plain(false); }},
                                 Contender{.name = "write, sync, rename, folder sync", .setUp = synced, .run = [&] { plain(true); }},
                             });
}
BENCHMARK(BM_SaveAdl640K)->Iterations(42)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
