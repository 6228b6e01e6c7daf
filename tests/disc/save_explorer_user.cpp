// A user of the explorer of saves and faults: a whole Sectrove core (disc
// commands, editors, the receive) driven over descriptors 3 and 4 by the
// protocol in save_explorer.h. Its one argument is its number.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "browser/disc_commands.h"
#include "catalogue/catalogue_editors.h"
#include "catalogue/compaction.h"
#include "catalogue/import.h"
#include "disc/catalogue_readers.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "disc_test_files.h"
#include "save_explorer.h"
#include "support/catalogue_checker.h"
#include "support/fake_host.h"
#include "transfer/image_file.h"

using namespace explorer;

extern "C" int fsync(int fd) {
    const int r = static_cast<int>(::syscall(SYS_fsync, fd));
    if (r == 0) durable::Record(fd);
    return r;
}

extern "C" int fdatasync(int fd) {
    const int r = static_cast<int>(::syscall(SYS_fdatasync, fd));
    if (r == 0) durable::Record(fd);
    return r;
}

namespace {

struct UserSide {
    int in = 3, out = 4;
    std::string buffer;
};
UserSide gSide;

class Dialogs final : public browser::DiscDialogs {
public:
    std::optional<fs::path> ChooseImageToOpen() override { return std::nullopt; }
    std::optional<fs::path> ChooseSaveFile(const std::string&) override { return std::nullopt; }
};

class Display final : public browser::CatalogueDisplay {
public:
    void RebuildTree() override {}
    void RefillList() override {}
};

// A fault armed for a user's next command: at the nth transfer of kind `op`
// ('r', 'w', or 'a' for either) on a file of kind `target` ("image",
// "journal", "temp", "rename" or "any"), `action`: 'f' fails that one, 'F'
// fails it and every later one, 'k' kills the process, 'p' pauses it until
// the explorer says "resume".

std::string KindOf(int fd) {
    if (fd < 0) return "rename";
    const std::string name = fs::path(durable::PathOfFd(fd)).filename().string();
    if (name.find("journal") != std::string::npos) return "journal";
    if (name.find(".sectrove-") != std::string::npos) return "temp";
    if (name.ends_with(".dat") || name.ends_with(".adl")) return "image";
    return "other";
}

void SetArm(const Arm& arm) {
    if (!arm.action) {
        posix_io::SetFaultHook({});
        return;
    }
    posix_io::SetFaultHook([arm, seen = 0, failing = false](posix_io::Op op, int fd) mutable {
        if (failing) return true;
        if (arm.op == 'r' && op != posix_io::Op::kRead) return false;
        if (arm.op == 'w' && op != posix_io::Op::kWrite) return false;
        if (arm.target != "any" && KindOf(fd) != arm.target) return false;
        if (++seen != arm.n) return false;
        switch (arm.action) {
            case 'k': ::kill(::getpid(), SIGKILL); break;
            case 'p':
                WriteText(gSide.out, "P\n");
                while (auto line = ReadLine(gSide.in, gSide.buffer))
                    if (*line == "resume") break;
                return false;
            case 'F': failing = true; return true;
            default: return true;
        }
        return false;
    });
}

// The disc the user sees: every byte of the image as the disc object reads
// it, over the image's own length or the map's total, whichever is more.
Bytes Shown() {
    MyDiscImg& disc = *Module1::DiscImg;
    const std::int64_t total = Module2::Read24(252);
    std::int64_t length = total * 256;
    if (disc.IsFileBacked()) length = std::max(length, disc.SourceSectors() * 256);
    length = std::min<std::int64_t>(std::max<std::int64_t>(length, 2048), std::int64_t(64) << 20);
    Bytes b(static_cast<std::size_t>(length));
    disc.ReadBytes(0, b);
    return b;
}

// One random edit of the disc, as a user makes them through the editors.
void EditDisc(std::uint64_t seed, const fs::path& scratch) {
    std::mt19937_64 rng(seed);
    auto read = [](std::int64_t o) { return Module1::DiscImg->Data(o); };
    const auto tree = testsupport::ListTree(read);
    std::vector<std::pair<std::int64_t, std::string>> dirs{{2, "$"}};
    for (const auto& item : tree)
        if (item.isDirectory) dirs.emplace_back(item.start, item.path);
    const auto [dirSector, dirPath] = dirs[rng() % dirs.size()];
    std::vector<testsupport::TreeItem> here;
    for (const auto& item : tree)
        if (item.path.rfind('.') == dirPath.size() && item.path.starts_with(dirPath + ".")) here.push_back(item);
    const int kind = static_cast<int>(rng() % 10);
    char name[16];
    std::snprintf(name, sizeof name, "N%05u", static_cast<unsigned>(rng() % 100000));
    if (kind < 4 || here.empty()) {
        const fs::path host = scratch / name;
        disctest::WriteFile(host, disctest::Pattern(rng() % 30000, static_cast<unsigned>(rng())));
        Module2::ImportFile(dirSector, host);
        fs::remove(host);
    } else if (kind < 6) {
        const auto& victim = here[rng() % here.size()];
        const std::string leaf = victim.path.substr(victim.path.rfind('.') + 1);
        if (victim.isDirectory) Module2::DeleteDirectory(dirSector, victim.start, leaf, true, true);
        else Module2::DeleteFile(dirSector, leaf, false, true);
    } else if (kind < 7) {
        const auto& victim = here[rng() % here.size()];
        Module2::RenameFile(name, victim.path.substr(victim.path.rfind('.') + 1), dirSector, true);
    } else if (kind < 8) {
        Module2::NewDirectory(dirSector, std::string("D") + (name + 1));
    } else if (kind < 9) {
        Module6::Compact();
    } else {
        Module2::SetTitle(dirSector, std::string("T") + (name + 1));
    }
}

// The command loop of a user process; never returns.
[[noreturn]] void ServeUser(int id) {
    FakeHost fakeHost;
    // Each sequence names its own state folder; the fake's own would outlive
    // a user that is killed.
    std::error_code ec;
    fs::remove(fakeHost.stateHome.path(), ec);
    Dialogs dialogs;
    Display display;
    browser::DiscCommands commands(dialogs, display, [] { Module6::Compact(); });
    commands.MakeBlankStartDisc();
    auto* host = dynamic_cast<FakeHost*>(host::Current().messages);
    fs::path dump, scratch;
    Arm arm;
    while (auto line = ReadLine(gSide.in, gSide.buffer)) {
        std::istringstream words(*line);
        std::string verb, arg;
        words >> verb;
        std::getline(words >> std::ws, arg);
        if (verb == "quit") ::_exit(0);
        if (verb == "arm") {
            std::istringstream a(arg);
            a >> arm.action >> arm.op >> arm.target >> arm.n;
            WriteText(gSide.out, "E 1\n");
            continue;
        }
        if (verb == "root") {
            // A new sequence in its own folder: everything of the last one let go.
            std::istringstream a(arg);
            std::string root, sync;
            a >> root >> sync;
            durable::gStore.clear();
            durable::gWatched.clear();
            Module1::DiscImg->CloseFile();
            Module1::ResetAll();
            Module1::Init();
            ::setenv("XDG_STATE_HOME", (fs::path(root) / "state").c_str(), 1);
            commands.MakeBlankStartDisc();
            dump = fs::path(root) / ("dump-" + std::to_string(id));
            scratch = fs::path(root) / ("host-" + std::to_string(id));
            fs::create_directories(scratch);
            if (sync == "sync") {
                durable::gStore = (fs::path(root) / "durable").string();
                durable::gWatched = {(fs::path(root) / "images").string(), (fs::path(root) / "state" / "Sectrove" / "journals").string()};
            }
            WriteText(gSide.out, "E 1\n");
            continue;
        }
        host->messages.clear();
        bool ok = true;
        bool dumpIt = false;
        Bytes before;
        SetArm(arm);
        if (verb == "open") {
            ok = commands.OpenDisc(arg);
            dumpIt = ok;
        } else if (verb == "edit") {
            EditDisc(std::stoull(arg), scratch);
            dumpIt = true;
        } else if (verb == "save" || verb == "saveas") {
            SetArm({});
            before = Shown();
            WriteAllTo(dump, before);
            SetArm(arm);
            ok = commands.DiscSave(verb == "save" ? fs::path(Module1::gsFile) : fs::path(arg));
        } else if (verb == "close") {
            commands.MakeBlankStartDisc();
            Module1::gsFile.clear();
        } else if (verb == "receive") {
            // arg: target, then the file whose bytes arrive
            const auto space = arg.find(' ');
            const fs::path target = arg.substr(0, space);
            const Bytes bytes = ReadAll(arg.substr(space + 1));
            transfer::ReceiveTarget t;
            ok = t.Open(target);
            for (std::size_t at = 0; ok && at < bytes.size(); at += 256)
                ok = t.WriteSector(static_cast<std::int64_t>(at), std::span(bytes).subspan(at, std::min<std::size_t>(256, bytes.size() - at)));
            ok = ok && t.Commit();
        }
        SetArm({});
        arm = {};
        if (dumpIt) WriteAllTo(dump, Shown());
        std::string reply;
        for (const auto& m : host->messages) reply += "M " + m + "\n";
        reply += std::string("E ") + (ok ? "1" : "0") + "\n";
        WriteText(gSide.out, reply);
    }
    ::_exit(0);
}


}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    ServeUser(std::atoi(argv[1]));
}
