// A user of the explorer of saves and faults: a whole Sectrove core (disc
// commands, editors, the receive) driven over descriptors 3 and 4 by the
// protocol in save_explorer.h. Its one argument is its number.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <optional>
#include <string>
#include <utility>

#include "browser/disc_commands.h"
#include "catalogue/catalogue_editors.h"
#include "catalogue/compaction.h"
#include "catalogue/import.h"
#include "cf/card_partition.h"
#include "disc/image_files.h"
#include "disc/catalogue_readers.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "disc/save_journal.h"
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
// "journal", "temp", "folder" (a folder's sync), "rename" or "any"),
// `action`: 'f' fails that one, 'F' fails it and every later one of the same
// kind, 'N' does so as a full file system (ENOSPC) does, 'k' kills the process (saying first, "K 1" or "K 0", whether the
// image the command is about had a committed journal then), 'p' pauses it
// until the explorer says "resume".

std::string KindOf(int fd) {
    if (fd < 0) return "rename";
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return "folder";
    const std::string name = fs::path(durable::PathOfFd(fd)).filename().string();
    if (name.find("journal") != std::string::npos) return "journal";
    if (name.find(".sectrove-") != std::string::npos) return "temp";
    if (name.ends_with(".dat") || name.ends_with(".adl") || name.ends_with(".img")) return "image";
    return "other";
}

// The image the current command is about.
fs::path gSubject;

// Whether a committed journal of the image at `image` is there now: beside it
// or in the state folder, read by this reader of the journal's header (magic,
// state 1, the header's own checksum) and matched to the image by the
// identity the header names.
bool Committed(const fs::path& image) {
    if (image.empty()) return false;
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(image, ec);
    const std::uint64_t identity = IdentityOfFile(resolved);
    const bool known = identity != 0;
    auto committed = [&](const fs::path& journal, bool byName) {
        const int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        std::uint8_t h[96] = {};
        const bool whole = ::pread(fd, h, sizeof h, 0) == static_cast<ssize_t>(sizeof h);
        ::close(fd);
        auto le = [&](int at) {
            std::uint64_t v = 0;
            for (int i = 7; i >= 0; --i) v = v << 8 | h[at + i];
            return v;
        };
        if (!whole || std::memcmp(h, "SCTVJRN", 7) != 0 || le(8) != 1) return false;
        const auto sum = journal::Sha256({h, 88});
        std::uint64_t expect = 0;
        for (int i = 7; i >= 0; --i) expect = expect << 8 | sum[static_cast<std::size_t>(i)];
        if (le(88) != expect) return false;
        return byName || (known && le(72) == identity);
    };
    if (committed(resolved.parent_path() / ("." + resolved.filename().string() + ".sectrove-journal"), true)) return true;
    const char* state = std::getenv("XDG_STATE_HOME");
    if (!state) return false;
    const fs::path journals = fs::path(state) / "Sectrove" / "journals";
    for (const auto& e : fs::directory_iterator(journals, ec))
        if (e.path().extension() == ".journal" && committed(e.path(), false)) return true;
    return false;
}

// The file (device, inode) of the open disc through whose own descriptor an
// armed fault refused a read: zeros stood in for its bytes, so no save of the
// disc may go ahead until a file is opened afresh. Empty when there is none.
std::optional<std::pair<dev_t, ino_t>> gRefusedRead;

std::optional<std::pair<dev_t, ino_t>> FileOf(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

// Whether the disc open now is the file whose read was refused, still open.
bool HoldsRefusedRead() {
    MyDiscImg& disc = *Module1::DiscImg;
    if (!gRefusedRead || !disc.IsFileBacked() || !disc.IsOpen()) return false;
    return FileOf(disc.FileDescriptor()) == gRefusedRead;
}

void SetArm(const Arm& arm) {
    if (!arm.action) {
        posix_io::SetFaultHook({});
        return;
    }
    auto fault = [arm, seen = 0, failing = false](posix_io::Op op, int fd) mutable {
        if (arm.op == 'r' && op != posix_io::Op::kRead) return false;
        if (arm.op == 'w' && op != posix_io::Op::kWrite) return false;
        // "beside": a journal beside its image (its folder full, the state folder not).
        const std::string kind = KindOf(fd);
        if (arm.target == "beside" ? kind != "journal" || !fs::path(durable::PathOfFd(fd)).filename().string().starts_with(".")
                                   : arm.target != "any" && kind != arm.target)
            return false;
        // 'N': the file system is full from here on.
        if (failing && arm.action == 'N') posix_io::SetFaultError(ENOSPC);
        if (failing) return true;
        if (++seen != arm.n) return false;
        switch (arm.action) {
            case 'k':
                WriteText(gSide.out, std::string("K ") + (Committed(gSubject) ? "1" : "0") + "\n");
                ::kill(::getpid(), SIGKILL);
                break;
            case 'p':
                WriteText(gSide.out, "P\n");
                while (auto line = ReadLine(gSide.in, gSide.buffer))
                    if (*line == "resume") break;
                return false;
            case 'F': failing = true; return true;
            case 'N':
                failing = true;
                posix_io::SetFaultError(ENOSPC);
                return true;
            default: return true;
        }
        return false;
    };
    posix_io::SetFaultHook([fault](posix_io::Op op, int fd) mutable {
        const bool refused = fault(op, fd);
        MyDiscImg& disc = *Module1::DiscImg;
        if (refused && op == posix_io::Op::kRead && disc.IsFileBacked() && disc.IsOpen() && fd == disc.FileDescriptor())
            gRefusedRead = FileOf(fd);
        return refused;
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
void EditDisc(std::uint64_t seed, const fs::path& scratch, bool big) {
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
        // A big one: over 1 MiB, more than one piece of a journal.
        const std::size_t size = big ? (1u << 20) + rng() % 500000 : rng() % 30000;
        disctest::WriteFile(host, disctest::Pattern(size, static_cast<unsigned>(rng())));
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
    bool answerYes = false;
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
        if (verb == "answer") {
            // What the next command's question is answered: "yes" or "no".
            answerYes = arg == "yes";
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
            gRefusedRead.reset();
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
        host->questions.clear();
        host->answerYes = answerYes;
        answerYes = false;
        const bool card = Module1::DiscImg->disctype() == MyDiscImg::kCF;
        gSubject = verb == "save" ? fs::path(card ? Module1::DiscImg->DiscFN() : fs::path(Module1::gsFile))
                 : verb == "receive" ? fs::path(arg.substr(0, arg.find(' ')))
                 : verb == "opencard" ? fs::path(arg.substr(0, arg.rfind(',')))
                                      : fs::path(arg);
        bool ok = true;
        bool dumpIt = false;
        Bytes before;
        // A file opened afresh is read afresh, even the same file again.
        if (verb == "open" || verb == "opencard" || verb == "close") gRefusedRead.reset();
        SetArm(arm);
        if (verb == "open") {
            ok = commands.OpenDisc(arg);
            dumpIt = ok;
        } else if (verb == "opencard") {
            // A card partition, "DEVICE,PARTITION" (a regular file stands in
            // for the card), used in place.
            const Outcome o = Module2::LoadDisc_CF(arg);
            ok = o.ok();
            // As the card command does: a partition that does not open
            // leaves the blank disc.
            if (!ok) {
                host->messages.push_back(o.message());
                commands.MakeBlankStartDisc();
                Module1::gsFile.clear();
            }
            dumpIt = ok;
        } else if (verb == "edit") {
            EditDisc(std::stoull(arg), scratch, arg.find(" big") != std::string::npos);
            dumpIt = true;
        } else if (verb == "save" || verb == "saveas") {
            SetArm({});
            before = Shown();
            WriteAllTo(dump, before);
            SetArm(arm);
            if (verb == "save" && card) {
                // A card partition is saved in place, and the outcome said
                // as the card's Save says it: by the save's own result (the
                // disc's mark of a failed write may be an earlier save's).
                const SaveResult result = Module1::DiscImg->WriteBack();
                ok = static_cast<bool>(result);
                if (!ok) host->messages.push_back(Module2::InPlaceSaveFailurePrefix(result) + gSubject.string());
            } else {
                ok = commands.DiscSave(verb == "save" ? fs::path(Module1::gsFile) : fs::path(arg));
            }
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
        // A question's lines are one line of the reply, joined by " | ".
        for (auto q : host->questions) {
            std::replace(q.begin(), q.end(), '\n', '|');
            reply += "Q " + q + "\n";
        }
        if (HoldsRefusedRead()) reply += "U\n";
        else gRefusedRead.reset();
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
