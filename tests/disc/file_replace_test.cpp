// Every file Sectrove replaces by a new one (Save As, floppy saves, backups,
// the whole-file save of an image in place, preferences and text) is replaced
// one way: under the lock an image in place holds, taken before the first
// write and kept through the rename; synced, renamed, its folder synced; with
// the old file's owner, group, mode, ACLs and attributes; under any name the
// file system allows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "disc/atomic_file.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "disc_test_files.h"
#include "support/cannot_run.h"
#include "support/fake_host.h"
#include "support/faults.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;
using namespace disctest;

// A 64 KiB hard-disc image, and the same disc with every block changed (so
// that a save in place writes the whole file anew).
Bytes Disc() { return testsupport::ImageBuilder(256).Bytes(); }
Bytes EveryBlockChanged() {
    Bytes b = Disc();
    const Bytes noise = Pattern(b.size(), 9);
    for (std::size_t i = 2048; i < b.size(); i += 512) b[i] = noise[i];
    for (std::size_t i = 2048; i < b.size(); i += 1024) std::copy_n(noise.begin() + static_cast<long>(i), 100, b.begin() + static_cast<long>(i));
    return b;
}

void ChangeWholeDisc(const Bytes& to) { Module1::DiscImg->WriteBytes(0, to); }

struct HookOff {
    ~HookOff() { posix_io::SetFaultHook({}); }
};

// --- names -----------------------------------------------------------------------

TEST(FileReplace, ANameAsLongAsTheFileSystemAllowsIsWritten) {
    FakeHost host;
    TempDir dir;
    const auto source = dir / "source.dat";
    WriteFile(source, Disc());
    auto named = [&](const char* extension) {
        const std::string ext = extension;
        return dir / (std::string(255 - ext.size(), 'n') + ext);  // 255 bytes, the most a name may have
    };
    struct Case {
        const char* what;
        fs::path file;
        std::function<bool(const fs::path&)> write;
        bool existing;
    };
    const Case cases[] = {
        {"a new file", named(".txt"), [](const fs::path& f) { return atomic_file::WriteFileAtomically(f, Bytes(10, 1)); }, false},
        {"over a file", named(".txt"), [](const fs::path& f) { return atomic_file::WriteFileAtomically(f, Bytes(10, 2)); }, true},
        {"Save As of a hard-disc image", named(".dat"),
         [&](const fs::path& f) { return Module2::LoadDisc_DAT(source) && Module2::SaveDisc_DAT(f, false); }, true},
        {"the whole-file save in place", named(".dat"),
         [&](const fs::path& f) {
             if (!Module2::LoadDisc_DAT(f)) return false;
             ChangeWholeDisc(EveryBlockChanged());
             return Module2::SaveDisc_DAT(f, false);
         },
         true},
    };
    for (const auto& c : cases) {
        if (c.existing && !fs::exists(c.file)) WriteFile(c.file, Disc());
        EXPECT_TRUE(c.write(c.file)) << c.what;
        Module1::DiscImg->CloseFile();
        for (const auto& e : Entries(dir.path())) EXPECT_NE(e[0], '.') << c.what << ": a temporary file is left";
    }
    EXPECT_EQ(ReadFile(named(".dat")), EveryBlockChanged());
    EXPECT_TRUE(host.messages.empty()) << testing::PrintToString(host.messages);
}

// --- syncing ---------------------------------------------------------------------

TEST(FileReplace, TheFolderIsSyncedAfterTheRenameAndAFailedSyncIsAFailedSave) {
    struct Case {
        const char* what;
        std::function<bool(const fs::path& folder)> save;
    };
    const Case cases[] = {
        {"a whole file (preferences, pictures, text)",
         [](const fs::path& folder) { return atomic_file::WriteFileAtomically(folder / "prefs", Bytes(100, 1)); }},
        {"a floppy save", [](const fs::path& folder) { return Module2::SaveDisc_ADL(folder / "disc.adl"); }},
        {"a hard-disc Save As or card backup", [](const fs::path& folder) {
             return Module2::SaveDisc_DAT(folder / "copy.dat", false);
         }},
    };
    for (const auto& c : cases) {
        FakeHost host;
        TempDir dir, sourceDir;
        WriteFile(sourceDir / "source.dat", Disc());
        if (std::string(c.what).find("hard-disc") != std::string::npos) { ASSERT_TRUE(Module2::LoadDisc_DAT(sourceDir / "source.dat")); }
        HookOff off;
        // Only the folder's own descriptor is refused: its sync.
        testsupport::FailTransfers fail(dir.path(), posix_io::Op::kWrite);
        EXPECT_FALSE(c.save(dir.path())) << c.what;
        EXPECT_GE(fail.seen, 1) << c.what << ": the folder was synced";
        Module1::DiscImg->CloseFile();
    }
}

// A hard-disc image used in place and saved as a floppy image reads its blocks
// from its own file: a read the file refuses is a failed save, never a copy
// holding zeros where the disc's bytes were.
TEST(FileReplace, AFloppySaveOfAnImageInPlaceWhoseReadFailsIsAFailedSave) {
    const std::function<bool(const fs::path&)> saves[] = {
        [](const fs::path& f) { return Module2::SaveDisc_ADL(f); },
        [](const fs::path& f) { return Module2::SaveDisc_ADF(f); },
    };
    for (const auto& save : saves) {
        FakeHost host;
        TempDir dir;
        const fs::path source = dir / "source.dat";
        WriteFile(source, Disc());
        ASSERT_TRUE(Module2::LoadDisc_DAT(source));
        const fs::path target = dir / "copy.adl";
        WriteFile(target, Bytes(4096, 0x5A));
        {
            HookOff off;
            testsupport::FailTransfers fail(source, posix_io::Op::kRead);
            EXPECT_FALSE(save(target));
            EXPECT_GE(fail.failed, 1) << "the save read the image in place";
        }
        EXPECT_EQ(ReadFile(target), Bytes(4096, 0x5A)) << "the old file is kept";
        Module1::DiscImg->CloseFile();
    }
}

// --- one writer --------------------------------------------------------------------

// Another Sectrove opens the target in place just as a Save As renames its new
// file over it: the Save As holds the target's lock from before its first
// write, so the opener is refused; a target that did not exist, and that the
// opener made and holds, is not replaced under it.
TEST(FileReplace, ASaveAsHoldsTheOneWriterLockUntilItsRename) {
    for (const bool existing : {true, false}) {
        FakeHost host;
        TempDir dir;
        const auto source = dir / "source.dat", target = dir / "x.dat";
        WriteFile(source, EveryBlockChanged());
        if (existing) WriteFile(target, Disc());
        ASSERT_TRUE(Module2::LoadDisc_DAT(source));
        MyDiscImg other;
        bool opened = false;
        HookOff off;
        posix_io::SetFaultHook([&](posix_io::Op op, int fd) {
            // Just before the rename.
            if (op == posix_io::Op::kWrite && fd == -1 && !opened) {
                opened = true;
                other.OpenFile(target, MyDiscImg::kDAT, 0, 0, 0);
            }
            return false;
        });
        const bool saved = Module2::SaveDisc_DAT(target, false);
        posix_io::SetFaultHook({});
        ASSERT_TRUE(opened);
        if (existing) {
            EXPECT_TRUE(saved);
            EXPECT_TRUE(other.InUse() && !other.IsOpen()) << "the opener was let in during the Save As";
            EXPECT_EQ(ReadFile(target), EveryBlockChanged());
        } else {
            EXPECT_FALSE(saved);
            EXPECT_EQ(host.messages, std::vector<std::string>{"Disc Image In Use : " + target.string()});
            EXPECT_TRUE(other.IsFile(target)) << "the opener's file was replaced under it";
        }
        other.CloseFile();
        Module1::DiscImg->CloseFile();
        EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"source.dat", "x.dat"}));
    }
}

// A second opener whose open comes just before the whole-file save's rename
// and whose lock comes just after it would hold the old file, no longer under
// any name, and its later save would be lost or replace the first one's.
TEST(FileReplace, AnOpenerRacingTheWholeFileSaveNeverHoldsTheReplacedFile) {
    FakeHost host;
    TempDir dir;
    const auto path = dir / "x.dat";
    WriteFile(path, Disc());
    ASSERT_TRUE(Module2::LoadDisc_DAT(path));
    ChangeWholeDisc(EveryBlockChanged());
    const fs::path canonical = fs::canonical(path);
    MyDiscImg other;
    bool saved = false, raced = false;
    HookOff off;
    posix_io::SetFaultHook([&](posix_io::Op op, int fd) {
        // The other opener has the file open and is about to lock it.
        if (op == posix_io::Op::kWrite && fd >= 0 && !raced && testsupport::PathOfDescriptor(fd) == canonical) {
            raced = true;
            saved = static_cast<bool>(Module1::DiscImg->WriteBack());
        }
        return false;
    });
    other.OpenFile(path, MyDiscImg::kDAT, 0, 0, 0);
    posix_io::SetFaultHook({});
    ASSERT_TRUE(raced);
    EXPECT_TRUE(saved);
    EXPECT_FALSE(other.IsOpen() && !other.IsFile(path)) << "the opener holds the replaced file";
    EXPECT_TRUE(other.InUse());
    EXPECT_TRUE(Module1::DiscImg->IsFile(path));
    EXPECT_EQ(ReadFile(path), EveryBlockChanged());
}

// --- attributes ------------------------------------------------------------------

// A POSIX access ACL as the kernel stores it: version 2, then (tag, permissions,
// id) entries in tag order.
Bytes AccessAcl(std::uint32_t namedUser) {
    Bytes b;
    auto put16 = [&](std::uint16_t v) { b.push_back(static_cast<std::uint8_t>(v)); b.push_back(static_cast<std::uint8_t>(v >> 8)); };
    auto put32 = [&](std::uint32_t v) { put16(static_cast<std::uint16_t>(v)); put16(static_cast<std::uint16_t>(v >> 16)); };
    put32(2);
    const std::uint32_t none = 0xFFFFFFFF;
    const std::uint32_t entries[][3] = {{0x01, 6, none}, {0x02, 4, namedUser}, {0x04, 4, none}, {0x10, 4, none}, {0x20, 0, none}};
    for (const auto& e : entries) {
        put16(static_cast<std::uint16_t>(e[0]));
        put16(static_cast<std::uint16_t>(e[1]));
        put32(e[2]);
    }
    return b;
}

Bytes Attribute(const fs::path& file, const char* name) {
    Bytes v(4096);
    const ssize_t n = ::getxattr(file.c_str(), name, v.data(), v.size());
    v.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return v;
}

TEST(FileReplace, TheNewFileKeepsOwnerGroupModeAclsAndAttributes) {
    struct Case {
        const char* what;
        const char* name;
        std::function<bool(const fs::path&)> save;
    };
    const Case cases[] = {
        {"Save As over it", "x.dat", [](const fs::path& f) {
             const auto source = f.parent_path() / "source.dat";
             WriteFile(source, EveryBlockChanged());
             return Module2::LoadDisc_DAT(source) && Module2::SaveDisc_DAT(f, false);
         }},
        {"the whole-file save in place", "x.dat", [](const fs::path& f) {
             if (!Module2::LoadDisc_DAT(f)) return false;
             ChangeWholeDisc(EveryBlockChanged());
             return Module2::SaveDisc_DAT(f, false);
         }},
        {"a floppy save", "x.adl", [](const fs::path& f) { return Module2::SaveDisc_ADL(f); }},
    };
    const bool root = ::geteuid() == 0;
    for (const auto& c : cases) {
        FakeHost host;
        TempDir dir;
        const auto file = dir / c.name;
        WriteFile(file, Disc());
        const Bytes acl = AccessAcl(4321);
        if (::setxattr(file.c_str(), "user.sectrove-test", "kept", 4, 0) != 0 ||
            ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            SECTROVE_CANNOT_RUN(std::string("the temporary folder keeps no extended attributes or ACLs: ") + std::strerror(errno));
        if (root) { ASSERT_EQ(::chown(file.c_str(), 4242, 4243), 0); }
        // After the change of owner, which clears set-id bits.
        ASSERT_EQ(::chmod(file.c_str(), 02640), 0);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);

        EXPECT_TRUE(c.save(file)) << c.what;
        Module1::DiscImg->CloseFile();

        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, 02640u) << c.what;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
        EXPECT_EQ(after.st_gid, before.st_gid) << c.what;
        EXPECT_EQ(Attribute(file, "user.sectrove-test"), Bytes({'k', 'e', 'p', 't'})) << c.what;
        EXPECT_EQ(Attribute(file, "system.posix_acl_access"), acl) << c.what;
        EXPECT_NE(ReadFile(file), Disc()) << c.what << ": the save was written";
    }
}

// A member of the image's group saves another user's image in place, in a
// shared folder: the whole new file could not be the owner's (nor, in a
// sticky folder, be renamed over it), so the journal saves in place instead,
// and the image keeps its owner. Root acts as both users.
TEST(FileReplace, AWholeFileSaveThatCannotKeepTheOwnerUsesTheJournal) {
    if (::geteuid() != 0) SECTROVE_CANNOT_RUN("acting as two users needs root");
    constexpr uid_t kOwner = 4242, kMember = 4244;
    constexpr gid_t kGroup = 4243;
    const struct {
        const char* what;
        mode_t folderMode;
    } cases[] = {{"a sticky shared folder", 01777}, {"a folder the group may write", 0775}};
    for (const auto& c : cases) {
        FakeHost host;
        TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const auto folder = dir / "shared", state = dir / "state";
        fs::create_directory(folder);
        fs::create_directory(state);
        ASSERT_EQ(::chown(folder.c_str(), 0, kGroup), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        ASSERT_EQ(::chmod(state.c_str(), 01777), 0);
        const auto image = folder / "x.dat";
        WriteFile(image, Disc());
        ASSERT_EQ(::chown(image.c_str(), kOwner, kGroup), 0);
        ASSERT_EQ(::chmod(image.c_str(), 0664), 0);
        struct stat before {};
        ASSERT_EQ(::stat(image.c_str(), &before), 0);

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("XDG_STATE_HOME", state.c_str(), 1);
            const gid_t groups[] = {kGroup};
            if (::setgroups(1, groups) != 0 || ::setgid(kMember) != 0 || ::setuid(kMember) != 0) ::_exit(10);
            MyDiscImg disc;
            disc.OpenFile(image, MyDiscImg::kDAT, 0, 0, 0);
            if (!disc.IsOpen()) ::_exit(11);
            disc.WriteBytes(0, EveryBlockChanged());
            const bool saved = static_cast<bool>(disc.WriteBack());
            disc.CloseFile();
            ::_exit(saved ? 0 : 12);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.what << ": 10 no second user, 11 no open, 12 the save failed";
        struct stat after {};
        ASSERT_EQ(::stat(image.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, kOwner) << c.what;
        EXPECT_EQ(after.st_gid, kGroup) << c.what;
        EXPECT_EQ(after.st_mode & 07777, 0664u) << c.what;
        EXPECT_EQ(ReadFile(image), EveryBlockChanged()) << c.what;
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"x.dat"}) << c.what;
    }
}

}  // namespace
