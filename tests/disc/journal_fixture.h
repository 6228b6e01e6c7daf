// The fixture of the journal tests: a 1 MB image alone in a folder, holding
// the `before` disc of MakeDiscs, and the steps those tests take with it.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/posix_io.h"
#include "disc_test_files.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace disctest {

// The file's modification time, as stat gives it.
inline struct timespec ModifiedAt(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mtim;
}

// The immutable flag on a folder while it lives: the names in it stay, the
// files in it may still be written. Only root may set it.
struct KeepNames {
    explicit KeepNames(std::filesystem::path p) : path(std::move(p)) {
        set = std::system(("chattr +i '" + path.string() + "' 2>/dev/null").c_str()) == 0;
    }
    ~KeepNames() {
        if (set) std::system(("chattr -i '" + path.string() + "' 2>/dev/null").c_str());
    }
    KeepNames(const KeepNames&) = delete;
    KeepNames& operator=(const KeepNames&) = delete;
    std::filesystem::path path;
    bool set = false;
};

class JournalTest : public ::testing::Test {
protected:
    using Bytes = std::vector<std::uint8_t>;
    using Messages = std::vector<std::string>;

    void SetUp() override {
        discs = MakeDiscs();
        folder = dir / "images";
        std::filesystem::create_directory(folder);
        path = folder / "disc.dat";
        WriteFile(path, discs.before);
    }
    void TearDown() override { posix_io::SetFaultHook({}); }

    // Opens `from` in a child process, makes `edit` there, sets `hook` and
    // saves to `to`: the child's status as waitpid gives it. The child exits
    // 0 when the save was made without a message, 1 when not, 3 when the
    // open failed; the messages its save gave are then in ChildSaid().
    template <class EditFn>
    int SaveInChild(const std::filesystem::path& from, const std::filesystem::path& to, EditFn edit, posix_io::FaultHook hook) {
        const std::filesystem::path said = dir / "child-said";
        std::filesystem::remove(said);
        const pid_t child = ::fork();
        if (child < 0) return -1;
        if (child == 0) {
            if (!Module2::LoadDisc_DAT(from)) ::_exit(3);
            edit();
            host.messages.clear();
            posix_io::SetFaultHook(std::move(hook));
            const bool saved = Module2::SaveDisc_DAT(to, false);
            posix_io::SetFaultHook({});
            std::ofstream out(said, std::ios::binary);
            for (const auto& m : host.messages) out << m << '\0';
            out.close();
            ::_exit(saved && host.messages.empty() ? 0 : 1);
        }
        int status = 0;
        if (::waitpid(child, &status, 0) != child) return -1;
        return status;
    }
    // The messages the save of the last SaveInChild gave, when its child
    // lived to tell them.
    Messages ChildSaid() const {
        std::ifstream in(dir / "child-said", std::ios::binary);
        Messages said;
        for (std::string m; std::getline(in, m, '\0');) said.push_back(m);
        return said;
    }
    // The same with the edit from `before` to `after`, saved where it was opened.
    int SaveInChild(posix_io::FaultHook hook) {
        return SaveInChild(path, path, [&] { Edit(discs.before, discs.after); }, std::move(hook));
    }

    // A save of `from` to `to` through `through` killed once its journal is
    // whole, just before the first write to the image (whose descriptor is
    // named `imageName`).
    void KilledSave(const std::filesystem::path& through, const std::string& imageName, const Bytes& from, const Bytes& to) {
        const int status = SaveInChild(through, through, [&] { Edit(from, to); }, [imageName](posix_io::Op op, int fd) {
            if (op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == imageName) ::kill(::getpid(), SIGKILL);
            return false;
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
    }
    // A save of `through` killed once its first piece reached the image, which
    // then holds some pieces new and the rest old. `faults`, where given,
    // answers every question the save asks its hook until then (no birth
    // times, a journal beside the image that cannot be written).
    void TornSave(const std::filesystem::path& through, const std::string& imageName, posix_io::FaultHook faults = {}) {
        int writes = 0;
        const int status = SaveInChild(through, through, [&] { Edit(discs.before, discs.after); }, [&writes, imageName, faults](posix_io::Op op, int fd) {
            if (op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == imageName && ++writes == 2) ::kill(::getpid(), SIGKILL);
            return faults && faults(op, fd);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
        ASSERT_NE(ReadFile(through), discs.before) << "no piece reached the image";
        ASSERT_NE(ReadFile(through), discs.after) << "every piece reached the image";
    }
    // The one journal of the image: beside it, or (`inState`) the one file in
    // the state folder's journals.
    std::filesystem::path KeptJournal(bool inState) {
        if (!inState) return JournalOf(path);
        const auto journals = host.stateHome.path() / "Sectrove" / "journals";
        const auto names = Entries(journals);
        EXPECT_EQ(names.size(), 1u) << journals;
        return names.empty() ? std::filesystem::path{} : journals / names[0];
    }
    // Starts a case afresh with the image's save torn and a byte copy of the
    // torn file at `copy`: the torn bytes.
    Bytes TornWithACopy(const std::filesystem::path& copy) {
        Afresh();
        TornSave(path, "disc.dat");
        if (::testing::Test::HasFatalFailure()) return {};
        Bytes torn = ReadFile(path);
        WriteFile(copy, torn);
        return torn;
    }
    // A save whose write to the image is refused once the image holds the
    // save (as a refused sync would leave it): "Save Will Complete On Next
    // Open", its journal left beside the image, or in the state folder where
    // there is no room beside it (`inState`).
    void SaveLeftToComplete(bool inState) {
        const std::filesystem::path image = path;
        const Bytes after = discs.after;
        const int status = SaveInChild([image, after, inState](posix_io::Op op, int fd) {
            if (op != posix_io::Op::kWrite || fd < 0) return false;
            if (inState && NameOf(fd) == "." + image.filename().string() + ".sectrove-journal") {
                posix_io::SetFaultError(ENOSPC);
                return true;
            }
            return NameOf(fd) == image.filename().string() && ReadFile(image) == after;
        });
        ASSERT_TRUE(WIFEXITED(status));
        const Messages said = ChildSaid();
        ASSERT_EQ(said.size(), 1u);
        ASSERT_EQ(said[0].rfind("Save Will Complete On Next Open", 0), 0u) << said[0];
    }
    void KilledSave(const std::filesystem::path& through, const std::string& imageName) {
        KilledSave(through, imageName, discs.before, discs.after);
    }
    void KilledSave() { KilledSave(path, "disc.dat"); }

    // A Save As of `backup` over `path` killed just before its rename, or
    // (afterRename) just after it, while the save of `path` is pending.
    void KilledSaveAsOver(const std::filesystem::path& backup, bool afterRename) {
        struct stat was {};
        ASSERT_EQ(::stat(path.c_str(), &was), 0);
        const std::filesystem::path named = path;
        const int status = SaveInChild(backup, path, [] {}, [named, afterRename, ino = was.st_ino](posix_io::Op op, int fd) {
            if (op != posix_io::Op::kWrite) return false;
            struct stat now {};
            const bool renamed = ::stat(named.c_str(), &now) == 0 && now.st_ino != ino;
            // The writer asks once, with no descriptor, just before its rename.
            if (afterRename ? renamed : fd == -1) ::kill(::getpid(), SIGKILL);
            return false;
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "the Save As was not killed";
    }

    // Starts a case of a table afresh: the folder holds the image alone, with
    // the `before` disc, no journal is left in the state folder, and each of
    // `gone` is removed.
    void Afresh(std::initializer_list<std::filesystem::path> gone = {}) {
        for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(e.path());
        std::filesystem::remove_all(host.stateHome.path() / "Sectrove");
        for (const auto& p : gone) std::filesystem::remove_all(p);
        WriteFile(path, discs.before);
    }

    // Opens `image` with the loader: the messages it gave.
    Messages Open(const std::filesystem::path& image) {
        host.messages.clear();
        EXPECT_TRUE(Module2::LoadDisc_DAT(image)) << image;
        return host.messages;
    }
    // Saves the open disc to `to`: the messages the save gave.
    Messages Save(const std::filesystem::path& to) {
        host.messages.clear();
        Module2::SaveDisc_DAT(to, false);
        return host.messages;
    }

    FakeHost host;
    TempDir dir;
    std::filesystem::path folder, path;
    Discs discs;
};

}  // namespace disctest
