// Speed of opening an image that finds a journal beside it, in a folder of
// many other images, each command interleaved with its yardsticks in one run
// (bench/interleave.h): the ratios, round by round, are the figures
// (ratio1_*, ratio2_*).
//
//   build/bench/journal_open_bench
//
// OpenBesideOtherImages/<changed KB>: a 640 KB .dat whose save, of <changed
// KB> of the disc, was killed once its journal was whole; then a backup from
// before the save copied under its name, beside 50 other 640 KB images (more
// backups of the same disc, which hold every old byte the journal names).
// Opened afresh, the open sets the journal aside once it is sure no other file in the folder is the one the journal
// was written for, or one its save had reached. Against the same open with the
// backup and the journal alone in their folder, and against reading the
// image's bytes with plain host I/O.
//
// Every set-up puts the journal back under its name and syncs it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "interleave.h"
#include "open_dat.h"
#include "support/fake_host.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using bench::Contender;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSectors = 2560;  // 640 KB
constexpr int kOthers = 50;

Bytes ReadAll(const fs::path& p) {
    Bytes b(static_cast<std::size_t>(fs::file_size(p)));
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::pread(fd, b.data(), b.size(), 0) != static_cast<ssize_t>(b.size())) std::abort();
    ::close(fd);
    return b;
}

std::string NameOf(int fd) {
    char target[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return n > 0 ? fs::path(std::string(target, static_cast<std::size_t>(n))).filename().string() : "";
}

// The journal a save of `changedKB` KB of the disc at `image` leaves when it
// is killed just before its first write to the image.
Bytes KilledSaveJournal(const fs::path& image, int changedKB) {
    const pid_t child = ::fork();
    if (child < 0) std::abort();
    if (child == 0) {
        if (!Module2::LoadDisc_DAT(image)) ::_exit(3);
        // New bytes over the files' part of the disc, sector by sector.
        for (std::int64_t at = 7 * 256; at < (7 + 4 * changedKB) * 256; at += 256) {
            Bytes sector(256, static_cast<std::uint8_t>(at / 256));
            Module1::DiscImg->WriteBytes(at, sector);
        }
        posix_io::SetFaultHook([](posix_io::Op op, int fd) {
            if (op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat") ::kill(::getpid(), SIGKILL);
            return false;
        });
        Module2::SaveDisc_DAT(image, false);
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSIGNALED(status)) std::abort();
    const fs::path journal = image.parent_path() / ".disc.dat.sectrove-journal";
    if (!fs::exists(journal)) std::abort();
    return ReadAll(journal);
}

// A folder holding a backup of the disc under disc.dat, the journal of the
// killed save beside it, and `others` more backups.
struct Folder {
    fs::path path, image, journal;
};
Folder MakeFolder(const fs::path& at, const Bytes& disc, const Bytes& journal, int others) {
    Folder f{at, at / "disc.dat", at / ".disc.dat.sectrove-journal"};
    fs::create_directories(at);
    bench::WriteSynced(f.image, disc.data(), disc.size(), 0, true);
    for (int i = 0; i < others; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "backup%02d.dat", i);
        bench::WriteSynced(at / name, disc.data(), disc.size(), 0, true);
    }
    bench::WriteSynced(f.journal, journal.data(), journal.size(), 0, true);
    bench::SyncFolder(at);
    return f;
}

// The journal back under its name, and nothing set aside left.
void PutBack(const Folder& f, const Bytes& journal) {
    for (const auto& e : fs::directory_iterator(f.path))
        if (e.path().filename().string().find(".sectrove-journal.aside") != std::string::npos) fs::remove(e.path());
    bench::WriteSynced(f.journal, journal.data(), journal.size(), 0, true);
    bench::SyncFolder(f.path);
}

void BM_OpenBesideOtherImages(benchmark::State& state) {
    FakeHost host;
    TempDir dir;
    const int changedKB = static_cast<int>(state.range(0));
    const Bytes disc = testsupport::ImageBuilder(kSectors).Bytes();
    // The journal is made for a file of its own, which then goes: what stays
    // under its name is a backup.
    const fs::path made = dir / "made";
    fs::create_directories(made);
    bench::WriteSynced(made / "disc.dat", disc.data(), disc.size(), 0, true);
    const Bytes journal = KilledSaveJournal(made / "disc.dat", changedKB);
    const Folder crowded = MakeFolder(dir / "crowded", disc, journal, kOthers);
    const Folder alone = MakeFolder(dir / "alone", disc, journal, 0);
    ::sync();

    auto opening = [&](const Folder& f, const char* name) {
        return Contender{
            .name = name,
            .setUp = [&f, &journal] { PutBack(f, journal); },
            .run = [&f] { bench::OpenDatAfresh(f.image); },
            .after =
                [&f] {
                    const bool setAside = !fs::exists(f.journal) && fs::exists(f.journal.string() + ".aside");
                    Module1::DiscImg->CloseFile();
                    return setAside;
                },
        };
    };
    Bytes buffer(disc.size());
    Contender plain{
        .name = "read the image with plain host I/O",
        .run =
            [&] {
                const int fd = ::open(alone.image.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0 || ::pread(fd, buffer.data(), buffer.size(), 0) != static_cast<ssize_t>(buffer.size())) std::abort();
                ::close(fd);
            },
    };
    bench::Interleave(state, {opening(crowded, "open beside 50 other images"), opening(alone, "the same open alone"), plain});
}
BENCHMARK(BM_OpenBesideOtherImages)->Arg(3)->Arg(300)->Iterations(22)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
