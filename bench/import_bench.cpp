// Import of a host folder of 1,000 files of 1 KB (25 sub-folders of 40 files,
// every file and folder with its side file, as the export leaves them) into a
// blank 64 MB hard-disc image, against writing the same bytes into the image
// with plain pwrite calls in the same run, and against reading the host files
// and side files plainly before those writes (without and with one fdatasync
// of the image at the end); and the same folder without the files' side
// files. Each import ends with the Save of the image in place.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <span>

#include "browser/drop_import.h"
#include "catalogue/import.h"
#include "disc/catalogue_readers.h"
#include "disc/module1.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"
#include "host_tree.h"
#include "open_dat.h"

namespace {

constexpr std::uint32_t kTotal = 262144;  // 64 MB
using bench::kTreeFileBytes;
using bench::kTreeFilesPerFolder;
using bench::kTreeFolders;
// Sectors the import writes lie well inside the first 2 MB of the disc.
constexpr std::size_t kRestoredBytes = 2 << 20;

// The folder of the host trees (each made once) and the image.
TempDir& Dir() {
    static TempDir dir;
    return dir;
}

const std::vector<std::uint8_t>& BlankDisc() {
    static const std::vector<std::uint8_t> bytes = testsupport::ImageBuilder(kTotal).Bytes();
    return bytes;
}

// A blank 64 MB image file, written whole once; later calls restore the part
// an import changes.
std::filesystem::path BlankImage() {
    static const std::filesystem::path path = [] {
        const auto p = Dir() / "disc.dat";
        const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        const auto& bytes = BlankDisc();
        if (fd < 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
        ::close(fd);
        return p;
    }();
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0 || ::pwrite(fd, BlankDisc().data(), kRestoredBytes, 0) != static_cast<ssize_t>(kRestoredBytes)) std::abort();
    ::close(fd);
    return path;
}

void ImportFolder(benchmark::State& state, bool fileSideFiles) {
    static const auto withSides = bench::MakeHostTree(Dir().path(), "with", true);
    static const auto without = bench::MakeHostTree(Dir().path(), "without", false);
    const auto& folder = fileSideFiles ? withSides : without;
    for (auto _ : state) {
        state.PauseTiming();
        const auto image = BlankImage();
        bench::OpenDatAfresh(image);
        state.ResumeTiming();
        const bool refused = Module2::ImportFile(2, folder);
        // The blocks still in the cache are part of the import's writes.
        Module1::DiscImg->WriteBack();
        state.PauseTiming();
        const std::int64_t top = Module2::GetSector(2, "BENCH");
        const bool complete = top > 0 && Module2::GetName(Module2::GetSector(top, "D24"), kTreeFilesPerFolder - 1) ==
                                             (fileSideFiles ? "F039" : "file039/bi");
        Module1::DiscImg->CloseFile();
        state.ResumeTiming();
        if (refused || !complete) {
            state.SkipWithError("the import was refused or incomplete");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kTreeFolders * kTreeFilesPerFolder);
    state.SetBytesProcessed(state.iterations() * kTreeFolders * kTreeFilesPerFolder * static_cast<std::int64_t>(kTreeFileBytes));
}

// 40 host files with their side files, dropped at once (one drop of 40 items),
// against the import of a folder holding the same 40 files: the yardstick.
void DropOrFolder(benchmark::State& state, bool drop) {
    static const auto withSides = bench::MakeHostTree(Dir().path(), "with", true);
    const auto folder = withSides / "D00";
    std::vector<std::filesystem::path> items;
    for (int f = 0; f < kTreeFilesPerFolder; ++f) {
        char file[16];
        std::snprintf(file, sizeof file, "file%03d.bin", f);
        items.push_back(folder / file);
    }
    for (auto _ : state) {
        state.PauseTiming();
        const auto image = BlankImage();
        bench::OpenDatAfresh(image);
        state.ResumeTiming();
        if (drop) browser::ImportItems(2, items, Module2::ImportFile);
        else Module2::ImportFile(2, folder);
        Module1::DiscImg->WriteBack();
        state.PauseTiming();
        const std::int64_t into = drop ? 2 : Module2::GetSector(2, "D00");
        const bool complete = into > 0 && Module2::GetName(into, kTreeFilesPerFolder - 1) == "F039";
        Module1::DiscImg->CloseFile();
        state.ResumeTiming();
        if (!complete) {
            state.SkipWithError("the import was incomplete");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kTreeFilesPerFolder);
}
void BM_Drop40Files(benchmark::State& state) { DropOrFolder(state, true); }
BENCHMARK(BM_Drop40Files)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ImportFolderOfTheSame40Files(benchmark::State& state) { DropOrFolder(state, false); }
BENCHMARK(BM_ImportFolderOfTheSame40Files)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportFolderWithSideFiles(benchmark::State& state) { ImportFolder(state, true); }
BENCHMARK(BM_ImportFolderWithSideFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportFolderWithoutFileSideFiles(benchmark::State& state) { ImportFolder(state, false); }
BENCHMARK(BM_ImportFolderWithoutFileSideFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writes each file's bytes, as `bytes` gives them, into the image with one
// pwrite, where the import puts them (four sectors each after the directories).
void PlainWrites(benchmark::State& state, const std::function<std::span<const std::uint8_t>(int, int)>& bytes,
                 bool synced = false) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto image = BlankImage();
        state.ResumeTiming();
        const int fd = ::open(image.c_str(), O_RDWR);
        std::int64_t sector = 7 + 5 * (kTreeFolders + 1);
        for (int d = 0; d < kTreeFolders; ++d) {
            for (int f = 0; f < kTreeFilesPerFolder; ++f) {
                const auto b = bytes(d, f);
                if (::pwrite(fd, b.data(), b.size(), sector * 256) != static_cast<ssize_t>(b.size())) std::abort();
                sector += 4;
            }
        }
        if (synced) ::fdatasync(fd);
        ::close(fd);
    }
    state.SetItemsProcessed(state.iterations() * kTreeFolders * kTreeFilesPerFolder);
    state.SetBytesProcessed(state.iterations() * kTreeFolders * kTreeFilesPerFolder * static_cast<std::int64_t>(kTreeFileBytes));
}

// The yardstick: the same 1,000 KB written into the same image, one pwrite per file.
void BM_PlainWritesOfTheSameBytes(benchmark::State& state) {
    std::vector<std::vector<std::uint8_t>> files;
    for (int d = 0; d < kTreeFolders; ++d) {
        for (int f = 0; f < kTreeFilesPerFolder; ++f) files.push_back(bench::TreeFileBytes(d, f));
    }
    PlainWrites(state, [&](int d, int f) { return std::span<const std::uint8_t>(files[static_cast<std::size_t>(d * kTreeFilesPerFolder + f)]); });
}
BENCHMARK(BM_PlainWritesOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The least any import of the folder does: each host file and its side file
// opened, measured, read and closed, and the file's bytes written with pwrite.
void PlainReadsAndWrites(benchmark::State& state, bool synced) {
    static const auto withSides = bench::MakeHostTree(Dir().path(), "plain", true);
    std::vector<std::uint8_t> buffer(4096);
    PlainWrites(state, [&](int d, int f) {
        const auto file = withSides / bench::TreeFilePath(d, f);
        bench::ReadHostFile(file.string() + ".INF", buffer);
        return std::span<const std::uint8_t>(buffer.data(), bench::ReadHostFile(file, buffer));
    }, synced);
}
void BM_PlainReadsAndWritesOfTheSameFiles(benchmark::State& state) { PlainReadsAndWrites(state, false); }
BENCHMARK(BM_PlainReadsAndWritesOfTheSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
// The same, the image synced once at the end, as any save must.
void BM_PlainReadsAndWritesOfTheSameFilesSynced(benchmark::State& state) { PlainReadsAndWrites(state, true); }
BENCHMARK(BM_PlainReadsAndWritesOfTheSameFilesSynced)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
