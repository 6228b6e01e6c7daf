// The fixture of the journal tests: a 1 MB image alone in a folder, holding
// the `before` disc of MakeDiscs, and the steps those tests take with it.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/posix_io.h"
#include "disc_test_files.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace disctest {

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

    // A save of `from` to `to` through `through` killed once its journal is
    // whole, just before the first write to the image (whose descriptor is
    // named `imageName`).
    void KilledSave(const std::filesystem::path& through, const std::string& imageName, const Bytes& from, const Bytes& to) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!Module2::LoadDisc_DAT(through)) ::_exit(3);
            Edit(from, to);
            posix_io::SetFaultHook([imageName](posix_io::Op op, int fd) {
                if (op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == imageName) ::kill(::getpid(), SIGKILL);
                return false;
            });
            Module2::SaveDisc_DAT(through, false);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
    }
    void KilledSave(const std::filesystem::path& through, const std::string& imageName) {
        KilledSave(through, imageName, discs.before, discs.after);
    }
    void KilledSave() { KilledSave(path, "disc.dat"); }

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
