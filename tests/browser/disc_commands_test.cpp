// The disc commands over real image files: kinds recognised on open, savers
// chosen on save, the ten new-image sizes, the save question and compaction.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "app/main_menu.h"
#include "browser/disc_commands.h"
#include "browser_fixture.h"
#include "catalogue/catalogue_editors.h"
#include "catalogue/compaction.h"
#include "disc/catalogue_readers.h"
#include "disc/disc_text.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/operation_gate.h"
#include "support/adfs_bytes.h"
#include "support/fake_host.h"
#include "support/faults.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"

using browser::DiscCommands;
using browser::LoadAs;
using browser::SaveAs;
using testsupport::FileSpec;
using testsupport::ImageBuilder;
using testsupport::ImageFileKind;

namespace {

// Drives the disc commands against real image files in a temporary folder, with the dialogs, the
// display and the host services replaced by fakes that record what was asked of them. A test
// usually sets up a disc, queues the dialog answers, runs a command, then compares three things
// that must agree: the Module1 globals (image object, name, file, changed mark), the messages and
// questions the host received, and the bytes on disk. The current disc is global, so SetUp puts a
// fresh blank one in place before the test body runs. Byte changes at known sectors serve as marks
// that show whether a disc was kept or replaced.
class DiscCommandsTest : public ::testing::Test {
protected:
    // The current disc lives in Module1 and outlasts the fixture, so each test replaces what the
    // one before it left. 80 tracks, 2 sides and 16 sectors give 2560 sectors. The changed mark is
    // cleared last, so that a test which expects a save question has to make its own change first.
    void SetUp() override {
        Module3::NewDisc({}, 80, 2, 16, MyDiscImg::kADL);
        Module1::gsRoot = "NewDisc.adl";
        Module1::gDirty = false;
    }

    // An image of `total` sectors holding one file "HELLO", written as `kind`.
    std::filesystem::path ImageFile(const std::string& name, std::uint32_t total, ImageFileKind kind) {
        // The 300 bytes take two sectors, 7 and 8, straight after the five-sector root directory
        // at sector 2. In the 4224-sector images the tests can therefore change sectors 100, 200
        // and 300 without touching the file or the catalogue.
        ImageBuilder img(total);
        img.AddFile("$", {.name = "HELLO", .bytes = std::vector<std::uint8_t>(300, 0xA5)});
        const auto path = dir / name;
        testsupport::WriteImageFile(path, img.Bytes(), kind);
        return path;
    }

    // Members are built in this order and destroyed in reverse. The fake host comes first so that
    // it outlives the rest, and the commands come last because they are given the dialogs and the
    // display, and their compaction callback uses the counter.
    FakeHost host;
    TempDir dir;
    browsertest::FakeDisplay display;
    browsertest::FakeDialogs dialogs;
    int compactions = 0;
    // The callback counts its calls before it runs the real compaction, so a test can tell a
    // command that was turned away from one that ran and found nothing to move.
    DiscCommands commands{dialogs, display, [this] {
                              ++compactions;
                              Module6::Compact();
                          }};
};

// The rows pin the order of the rules. A total of 2560 is Adl under any name, and an .adl ending
// in any case is Adl for any total. After that 1280 gives Adf80 and 640 gives Adf40, and
// everything else is a hard disc: 641 sectors named x.adf is one sector too many and loads as
// HardDisc. The bare name "adl" has no extension and does not count as one.
TEST(DiscKinds, LoaderFollowsTheTotalThenTheName) {
    struct Row { std::int64_t total; const char* name; LoadAs want; };
    const Row rows[] = {
        {2560, "x.dat", LoadAs::Adl},  {2560, "x", LoadAs::Adl},      {1280, "x.adl", LoadAs::Adl},
        {1280, "x.ADL", LoadAs::Adl},  {1280, "x.Adl", LoadAs::Adl},  {1280, "x.adf", LoadAs::Adf80},
        {1280, "x.dat", LoadAs::Adf80}, {640, "x.adf", LoadAs::Adf40}, {639, "x.adf", LoadAs::HardDisc},
        {641, "x.adf", LoadAs::HardDisc}, {1281, "x.adf", LoadAs::HardDisc}, {1281, "x.adl", LoadAs::Adl},
        {0, "x.dat", LoadAs::HardDisc}, {4224, "adl", LoadAs::HardDisc}, {270336, "x.dat", LoadAs::HardDisc},
    };
    for (const Row& r : rows) EXPECT_EQ(browser::LoaderFor(r.total, r.name), r.want) << r.total << " " << r.name;
}

// Saving follows different rules from loading. 2560 sectors go to the Adl saver even when the name
// ends in .adf; otherwise an .adl or .adf ending decides, and without one 1280 and 640 still give
// Adf. A disc of 4224 sectors named x.ADF gets the Adf saver here, although a total that fits no
// floppy size loads as a hard disc under an .adf name. Whether the disc fits is checked later, by
// DiscSave.
TEST(DiscKinds, SaverTestsTheSizeBeforeTheName) {
    struct Row { std::int64_t total; const char* name; SaveAs want; };
    const Row rows[] = {
        {2560, "x.adf", SaveAs::Adl},  {2560, "x.dat", SaveAs::Adl},  {1280, "x.adl", SaveAs::Adl},
        {1280, "x.dat", SaveAs::Adf},  {640, "x.dat", SaveAs::Adf},   {640, "x.ADL", SaveAs::Adl},
        {4224, "x.adl", SaveAs::Adl},  {4224, "x.ADF", SaveAs::Adf},  {4224, "x.dat", SaveAs::HardDisc},
        {4224, "x", SaveAs::HardDisc},
    };
    for (const Row& r : rows) EXPECT_EQ(browser::SaverFor(r.total, r.name), r.want) << r.total << " " << r.name;
}

// The total is 24 bits, low byte first: 0x00, 0x0A, 0x00 is 0x0A00, or 2560, and a third byte of
// 0x04 adds 4 * 65536 to give 264704.
TEST(DiscKinds, TotalComesFromBytes252To254AndMissingBytesCountAsZero) {
    std::vector<std::uint8_t> b(256, 0);
    b[252] = 0x00;
    b[253] = 0x0A;
    b[254] = 0x00;
    EXPECT_EQ(browser::TotalSectorsOf(b), 2560);
    b[254] = 0x04;
    EXPECT_EQ(browser::TotalSectorsOf(b), 0x040A00);
    // A span of 254 bytes ends at index 253, so the 0x04 at index 254 lies outside it and must not
    // be read. The two bytes present still count, which gives 2560 again.
    EXPECT_EQ(browser::TotalSectorsOf(std::span(b.data(), 254)), 0x0A00);
    EXPECT_EQ(browser::TotalSectorsOf({}), 0);
}

// The expected geometry of a hard disc is worked out from its size, with 132 sectors (33792 bytes)
// to a cylinder of 4 heads and one track added: 4224 / 132 + 1 is 33, and 641 * 256 / 33792 + 1 is
// 5. The row d.ADL has 1280 sectors but opens with two heads, because its name outranks its total.
TEST_F(DiscCommandsTest, OpensEachKindByItsTotalAndName) {
    struct Row { const char* name; std::uint32_t total; ImageFileKind kind; std::int64_t type; std::int64_t tracks, heads; };
    const Row rows[] = {
        {"a.adl", 2560, ImageFileKind::AdlInterleaved, MyDiscImg::kADL, 80, 2},
        {"a2.adf", 2560, ImageFileKind::AdlInterleaved, MyDiscImg::kADL, 80, 2},
        {"b.adf", 1280, ImageFileKind::Adf, MyDiscImg::kADF, 80, 1},
        {"c.adf", 640, ImageFileKind::Adf, MyDiscImg::kADF, 40, 1},
        {"d.ADL", 1280, ImageFileKind::AdlInterleaved, MyDiscImg::kADL, 80, 2},
        {"e.dat", 4224, ImageFileKind::Dat, MyDiscImg::kDAT, 4224 / 132 + 1, 4},
        {"f.adf", 641, ImageFileKind::Adf, MyDiscImg::kDAT, 641 * 256 / 33792 + 1, 4},
    };
    for (const Row& r : rows) {
        const auto path = ImageFile(r.name, r.total, r.kind);
        // Marked as changed before each open, so that the check below proves OpenDisc clears the
        // mark itself. It also proves that OpenDisc does not ask: the save question belongs to the
        // menu commands that call it.
        Module1::gDirty = true;
        const int before = display.rebuilds;
        ASSERT_TRUE(commands.OpenDisc(path)) << r.name;
        EXPECT_EQ(Module1::DiscImg->disctype(), r.type) << r.name;
        EXPECT_EQ(Module1::DiscImg->Tracks(), r.tracks) << r.name;
        EXPECT_EQ(Module1::DiscImg->Heads(), r.heads) << r.name;
        EXPECT_EQ(Module1::gsRoot, r.name);
        EXPECT_EQ(Module1::gsFile, path);
        EXPECT_FALSE(Module1::gDirty) << r.name;
        // Sector 2 is the root directory and slot 0 its first entry, so finding HELLO there shows
        // that the sectors were put in the right order for this layout, not merely that the file
        // was read.
        EXPECT_EQ(Module2::GetName(2, 0), "HELLO") << r.name;
        EXPECT_EQ(Module2::Read24(252), r.total) << r.name;
        EXPECT_EQ(display.rebuilds, before + 1) << r.name;
    }
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.questions.empty()) << "opening never asks about the disc it replaces";
}

TEST_F(DiscCommandsTest, AFileThatCannotBeReadKeepsTheCurrentDisc) {
    // A plain open of a fifo for reading blocks until something opens it for writing. Nothing does
    // so here, so a loader that opened the path without care would hang this test instead of
    // failing it.
    ASSERT_EQ(::mkfifo((dir / "fifo.adl").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.adl");
    const std::filesystem::path cases[] = {dir / "missing.adl", dir / "folder.adl", dir / "fifo.adl"};
    // The byte marks the current disc, and the changed mark and the names are checked along with
    // it after each refusal. Together they show that a failed open leaves no half-made switch
    // behind.
    Module1::DiscImg->SetData(7 * 256, 0x5A);
    Module1::gDirty = true;
    for (const auto& path : cases) {
        host.messages.clear();
        EXPECT_FALSE(commands.OpenDisc(path)) << path;
        ASSERT_EQ(host.messages.size(), 1u) << path;
        EXPECT_EQ(host.messages[0], "Cannot Open Disc Image : " + path.string());
        EXPECT_EQ(Module1::gsRoot, "NewDisc.adl");
        EXPECT_TRUE(Module1::gsFile.empty());
        EXPECT_TRUE(Module1::gDirty);
        EXPECT_EQ(Module1::DiscImg->Data(7 * 256), 0x5A);
    }
    EXPECT_EQ(display.rebuilds, 0);
}

TEST_F(DiscCommandsTest, AHardDiscImageThatCannotBeWrittenIsNotOpened) {
    const auto path = ImageFile("ro.dat", 4224, ImageFileKind::Dat);
    // The file refuses to be opened for writing, whoever runs the test.
    testsupport::FailTransfers readOnly(path, posix_io::Op::kWrite);
    EXPECT_FALSE(commands.OpenDisc(path));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Cannot Open Disc Image : " + path.string()});
    EXPECT_EQ(Module1::DiscImg->disctype(), MyDiscImg::kADL);
}

// After an open whose unfinished save could not be read, the disc shown is the
// image without that save: a Save As to another file asks first, naming the
// image whose save it leaves out. No writes nothing; Yes writes the disc shown.
TEST_F(DiscCommandsTest, SaveAsOfADiscWhoseUnfinishedSaveCouldNotBeReadAsksFirst) {
    const auto path = ImageFile("disc.dat", 4224, ImageFileKind::Dat);
    // The journal sits beside the image as a hidden file named after it. The test needs its exact
    // path twice: to see that the killed save left it there, and to make it unreadable.
    const auto journal = dir / ".disc.dat.sectrove-journal";
    const auto copy = dir / "y.dat";
    std::vector<std::uint8_t> before(4224 * 256);
    {
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(before.data()), static_cast<std::streamsize>(before.size()));
    }
    // A save killed at its first write into the image, its journal written.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit ends the child without returning into the test runner, which would otherwise run
        // the remaining tests a second time and destroy a fixture whose folder the parent still
        // uses. Status 3 means that the open failed and 4 that the save ran to its end; either one
        // fails the WIFSIGNALED check in the parent.
        if (!commands.OpenDisc(path)) ::_exit(3);
        Module1::DiscImg->WriteBytes(300 * 256, std::vector<std::uint8_t>(256, 0x77));
        // Resolved before the comparison, so that a symbolic link somewhere in the path of the
        // temporary folder does not keep the hook from recognising the image.
        const auto image = std::filesystem::weakly_canonical(path);
        posix_io::SetFaultHook([image](posix_io::Op op, int fd) {
            // Writes to other files, the journal among them, pass by untouched. The kill comes at
            // the first write to the image, when the journal is on disk and the image still has
            // its old bytes.
            if (op == posix_io::Op::kWrite && fd >= 0 && testsupport::PathOfDescriptor(fd) == image) ::kill(::getpid(), SIGKILL);
            return false;
        });
        commands.DiscSave(path);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
    ASSERT_TRUE(std::filesystem::exists(journal));
    {
        // The journal is unreadable just for the length of this block. The open still succeeds and
        // shows the image without the save, and the disc must remember that after the fault is
        // gone, since DiscSave asks about it below.
        testsupport::FailTransfers unreadable(journal, posix_io::Op::kRead);
        ASSERT_TRUE(commands.OpenDisc(path));
    }
    EXPECT_EQ(host.messages, std::vector<std::string>{"Unfinished Save Not Completed : " + path.string()});
    const std::string question = "Unfinished Save Not Completed : " + path.string() +
                                 "\nSave The Disc Without It As : " + copy.string() + " ?";
    // No has to come before Yes. Yes creates the copy and makes it the file of the disc, after
    // which the round for No could no longer find the copy missing or be asked the same question.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        host.messages.clear();
        host.questions.clear();
        host.answerYes = yes;
        EXPECT_EQ(commands.DiscSave(copy), yes);
        EXPECT_EQ(host.questions, std::vector<std::string>{question});
        EXPECT_TRUE(host.messages.empty()) << host.messages.front();
        EXPECT_EQ(std::filesystem::exists(copy), yes);
    }
    // Yes saved the disc shown: the image as its file holds it (up to where
    // the copy ends, the free space at the end being left out).
    std::ifstream in(copy, std::ios::binary);
    const std::vector<std::uint8_t> saved{std::istreambuf_iterator<char>(in), {}};
    // Sector 300 is the one the killed save meant to change to 0x77. The copy must reach past it,
    // or the comparison with the old bytes would say nothing about that change. The upper bound
    // keeps std::equal inside the old image.
    ASSERT_GT(saved.size(), 301u * 256);
    ASSERT_LE(saved.size(), before.size());
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), before.begin()));
    // A disc without such a save is saved elsewhere without a question.
    host.questions.clear();
    // Opening the copy replaces the disc that carried the unfinished save, and with it the reason
    // to ask.
    ASSERT_TRUE(commands.OpenDisc(copy));
    EXPECT_TRUE(commands.DiscSave(dir / "z.dat"));
    EXPECT_TRUE(host.questions.empty());
    Module1::DiscImg->CloseFile();
}

// A hard-disc image whose file may be read but not written (a read-only
// medium, a file without write permission: its open for writing refused, as
// the kernel would, whoever runs the test) opens read-only: it is shown, a
// Save into it says why it cannot be, and Save As writes the disc elsewhere.
// A file that is not there is still one that cannot be opened.
TEST_F(DiscCommandsTest, AHardDiscImageThatCanBeReadButNotWrittenOpensReadOnly) {
    for (const int error : {EACCES, EROFS}) {
        SCOPED_TRACE(error == EACCES ? "EACCES" : "EROFS");
        const auto path = ImageFile("ro.dat", 4224, ImageFileKind::Dat);
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> before{std::istreambuf_iterator<char>(in), {}};
        // The 0 lets no write through before the fault begins, and the last argument is the error
        // reported. Both errors say that the file may not be written, not that it is broken, and
        // so they lead to the read-only open.
        testsupport::FailTransfers readOnly(path, posix_io::Op::kWrite, 0, error);
        host.messages.clear();
        ASSERT_TRUE(commands.OpenDisc(path));
        EXPECT_TRUE(host.messages.empty()) << host.messages.front();
        EXPECT_EQ(Module1::DiscImg->disctype(), MyDiscImg::kDAT);
        EXPECT_TRUE(Module1::DiscImg->ReadOnly());
        EXPECT_EQ(Module2::GetName(2, 0), "HELLO");
        // A change to a read-only image is accepted and held in memory. It must not reach the
        // file, which is compared whole with its old bytes below, and it must not be lost either:
        // the Save As has to carry it into the copy.
        Module1::DiscImg->WriteBytes(300 * 256, std::vector<std::uint8_t>(256, 0x77));
        Module1::gDirty = true;
        EXPECT_FALSE(commands.DiscSave(path));
        EXPECT_EQ(host.messages, std::vector<std::string>{"Disc Image Is Read Only : " + path.string()});
        // The refused save leaves the changed mark set, so the user is still offered a way to keep
        // the change.
        EXPECT_TRUE(Module1::gDirty);
        std::ifstream again(path, std::ios::binary);
        EXPECT_TRUE(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(again), {}) == before);
        host.messages.clear();
        const auto copy = dir / "copy.dat";
        EXPECT_TRUE(commands.DiscSave(copy));
        EXPECT_TRUE(host.messages.empty()) << host.messages.front();
        std::ifstream saved(copy, std::ios::binary);
        const std::vector<std::uint8_t> copied{std::istreambuf_iterator<char>(saved), {}};
        // The copy may be shorter than the image, since free space at the end can be left out, so
        // the length is checked before sector 300 is indexed.
        ASSERT_GT(copied.size(), 301u * 256);
        EXPECT_EQ(copied[300 * 256], 0x77);
        Module1::DiscImg->CloseFile();
        std::filesystem::remove(copy);
        std::filesystem::remove(path);
    }
    // The write error alone would suggest a read-only file, but there is nothing to read here. The
    // open must fail with the ordinary message, and trying it must not create the file.
    const auto missing = dir / "missing.dat";
    testsupport::FailTransfers readOnly(missing, posix_io::Op::kWrite, 0, EROFS);
    host.messages.clear();
    EXPECT_FALSE(commands.OpenDisc(missing));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Cannot Open Disc Image : " + missing.string()});
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(DiscCommandsTest, AFileThatHoldsNoAdfsDiscIsRefusedAndTheDiscStays) {
    Module1::DiscImg->SetData(7 * 256, 0x5A);
    Module1::gDirty = true;
    std::vector<std::uint8_t> random(1000);
    std::uint32_t x = 12345;
    // The generator has a fixed start, so the noise is the same in every run and a failure can be
    // repeated. Bits 16 to 23 of each step are used as the byte.
    for (auto& b : random) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
    const auto tiny = dir / "tiny.adl";
    std::ofstream(tiny) << "ADFS";
    const auto noise = dir / "noise.dat";
    std::ofstream(noise, std::ios::binary).write(reinterpret_cast<const char*>(random.data()), 1000);
    ImageBuilder img(640);
    // Without further arguments both "Hugo" marks of the root go, and the image is refused
    // although its map is intact. The last part of this test removes one of the two and the disc
    // opens, so either mark is enough.
    img.RemoveHugo("$");
    const auto noRoot = dir / "noroot.adf";
    testsupport::WriteImageFile(noRoot, img.Bytes(), ImageFileKind::Adf);
    for (const auto& path : {tiny, noise, noRoot}) {
        host.messages.clear();
        EXPECT_FALSE(commands.OpenDisc(path)) << path;
        EXPECT_EQ(host.messages, std::vector<std::string>{"Not An ADFS Disc Image : " + path.string()});
        EXPECT_EQ(Module1::gsRoot, "NewDisc.adl");
        EXPECT_TRUE(Module1::gsFile.empty());
        EXPECT_TRUE(Module1::gDirty);
        EXPECT_EQ(Module1::DiscImg->disctype(), MyDiscImg::kADL);
        EXPECT_EQ(Module1::DiscImg->Data(7 * 256), 0x5A);
    }
    EXPECT_EQ(display.rebuilds, 0);

    // "Hugo" at one end of the root is enough: such a damaged disc is shown.
    ImageBuilder oneEnd(640);
    oneEnd.RemoveHugo("$", true, false);
    const auto half = dir / "half.adf";
    testsupport::WriteImageFile(half, oneEnd.Bytes(), ImageFileKind::Adf);
    EXPECT_TRUE(commands.OpenDisc(half));
}

// A read that fails after the first sector: the current disc, its names and its
// changed mark stay, and the message says why.
TEST_F(DiscCommandsTest, AnImageThatCannotBeReadWholeNeverReplacesTheDisc) {
    Module1::DiscImg->SetData(7 * 256, 0x5A);
    Module1::gDirty = true;
    // One image for each of the three ways of loading. The hard-disc image matters as much as the
    // floppies: it is used in place, and even so a failed first look at it must not displace the
    // current disc.
    for (const auto& path : {ImageFile("a.adf", 1280, ImageFileKind::Adf), ImageFile("b.adl", 2560, ImageFileKind::AdlInterleaved),
                             ImageFile("c.dat", 4224, ImageFileKind::Dat)}) {
        host.messages.clear();
        {
            // The 1 lets one read succeed, so the total in bytes 252 to 254 can be read and a
            // loader chosen before the fault strikes. That is why the message here is "Cannot
            // Read" and not "Cannot Open".
            testsupport::FailTransfers broken(path, posix_io::Op::kRead, 1);
            EXPECT_FALSE(commands.OpenDisc(path)) << path;
            // Shows that the fault was really met. Without this check an image refused for some
            // other reason would look like a pass.
            EXPECT_GE(broken.failed, 1) << path;
        }
        EXPECT_EQ(host.messages, std::vector<std::string>{"Cannot Read Disc Image : " + path.string()});
        EXPECT_EQ(Module1::gsRoot, "NewDisc.adl");
        EXPECT_TRUE(Module1::gsFile.empty());
        EXPECT_TRUE(Module1::gDirty);
        EXPECT_EQ(Module1::DiscImg->disctype(), MyDiscImg::kADL);
        EXPECT_EQ(Module1::DiscImg->Data(7 * 256), 0x5A);
    }
    EXPECT_EQ(display.rebuilds, 0);
}

TEST_F(DiscCommandsTest, AnImageIsKnownByItsAbsolutePath) {
    ImageFile("rel.adf", 1280, ImageFileKind::Adf);
    const auto was = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const bool opened = commands.OpenDisc("rel.adf");
    // The working folder belongs to the whole process, so it is put back before the assertion,
    // which returns from the test when it fails and would leave later tests in the temporary
    // folder.
    std::filesystem::current_path(was);
    ASSERT_TRUE(opened);
    EXPECT_EQ(Module1::gsFile, dir / "rel.adf");
    EXPECT_EQ(Module1::DiscImg->DiscFN(), dir / "rel.adf");
    // A later Save reaches the file wherever the working folder is now.
    Module1::DiscImg->SetData(7 * 256, 0x42);
    EXPECT_TRUE(commands.DiscSave(Module1::gsFile));
    EXPECT_EQ(testsupport::ReadHostFile(dir / "rel.adf")[7 * 256], 0x42);
}

// A short image is read as far as it goes, part sector included; bytes it
// lacks are zero, and nothing of the file is lost on Save.
TEST_F(DiscCommandsTest, AShortImageIsReadAsFarAsItGoes) {
    ImageBuilder img(1280);
    img.AddFile("$", {.name = "HELLO", .bytes = std::vector<std::uint8_t>(3000, 0xA5)});
    auto bytes = img.Bytes();
    // Cuts the file to 2792 bytes, in the middle of sector 10. HELLO starts at sector 7 and is
    // 3000 bytes long, so its byte 999 is the last one present, and byte 1000, which the builder
    // had set to 0xA5, must read as zero.
    bytes.resize(7 * 256 + 1000);
    const auto path = dir / "short.adf";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(commands.OpenDisc(path));
    EXPECT_EQ(Module1::DiscImg->Data(7 * 256 + 999), 0xA5);
    EXPECT_EQ(Module1::DiscImg->Data(7 * 256 + 1000), 0);
    // With padding off the saved file need not have the full size of the disc. The test asks just
    // that it is no shorter than the file it came from and begins with the same bytes, and it
    // checks the length first so that std::equal cannot run off the end.
    host.options["OptionsPadDiscImages"] = false;
    Module1::gDirty = true;
    EXPECT_TRUE(commands.DiscSave(Module1::gsFile));
    const auto saved = testsupport::ReadHostFile(path);
    ASSERT_GE(saved.size(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), saved.begin()));
}

// A file of a few bytes is no disc: it never becomes the disc, so a later
// Save cannot turn it into 655,360 zero bytes.
TEST_F(DiscCommandsTest, AFortyFourByteFileStaysAsItIs) {
    const auto good = ImageFile("good.adl", 2560, ImageFileKind::AdlInterleaved);
    ASSERT_TRUE(commands.OpenDisc(good));
    const auto tiny = dir / "tiny.adl";
    std::ofstream(tiny, std::ios::binary) << std::string(44, 'x');
    EXPECT_FALSE(commands.OpenDisc(tiny));
    Module1::gDirty = true;
    // SaveCommand is a menu handler and returns false even when the save worked, so the result
    // says nothing about success. The cleared changed mark at the end shows that the disc was
    // saved, and the sizes show that good.adl was the file in use and tiny.adl was left alone.
    EXPECT_TRUE(commands.SaveCommand() == false);
    EXPECT_EQ(std::filesystem::file_size(tiny), 44u);
    EXPECT_EQ(std::filesystem::file_size(good), 655360u);
    EXPECT_FALSE(Module1::gDirty);
}

// A floppy image file holds 2,560 sectors: a larger disc is never cut to fit.
TEST_F(DiscCommandsTest, ALargerDiscIsNotSavedAsAFloppyImage) {
    const auto big = ImageFile("big.dat", 4224, ImageFileKind::Dat);
    ASSERT_TRUE(commands.OpenDisc(big));
    // Writing a byte through the image object sets the changed mark by itself, as the next line
    // confirms. Several tests lean on this and never set the mark by hand.
    Module1::DiscImg->SetData(100 * 256, 7);
    ASSERT_TRUE(Module1::gDirty);
    // The name alone would pick a floppy saver for each of these targets, so the refusal has to
    // come from comparing 4224 sectors with the 2560 that a floppy file holds. It must come before
    // the target is created, and leave the names, the title and the mark as they were.
    for (const char* target : {"out.adl", "out.adf", "OUT.ADF"}) {
        host.messages.clear();
        dialogs.saveAnswers.push_back(dir / target);
        EXPECT_FALSE(commands.DiscSave({})) << target;
        EXPECT_EQ(host.messages, std::vector<std::string>{"Disc Too Large For Floppy Image : " + (dir / target).string()});
        EXPECT_FALSE(std::filesystem::exists(dir / target));
        EXPECT_EQ(Module1::gsRoot, "big.dat");
        EXPECT_EQ(Module1::gsFile, big);
        EXPECT_TRUE(Module1::gDirty);
        EXPECT_EQ(Module1::DiscImg->DiscFN(), big);
        EXPECT_EQ(host.title, "Sectrove - big.dat*");
    }
    // A hard-disc name takes it whole.
    dialogs.saveAnswers.push_back(dir / "whole.dat");
    EXPECT_TRUE(commands.DiscSave({}));
    EXPECT_EQ(std::filesystem::file_size(dir / "whole.dat"), 4224u * 256);
}

// A floppy image file may run on past the disc its map describes: its tail is
// kept by every Save.
TEST_F(DiscCommandsTest, AFloppyImageLongerThanItsDiscKeepsItsTail) {
    ImageBuilder img(1280);
    img.AddFile("$", {.name = "HELLO", .bytes = std::vector<std::uint8_t>(300, 0xA5)});
    auto bytes = img.Bytes();
    // The file grows to 4096 sectors while its map still says 1280, so the kind has to follow the
    // map and not the file length. The tail is filled with values that depend on their position,
    // so a tail that is zeroed, shifted or cut shows up in the comparison.
    bytes.resize(1048576);
    for (std::size_t i = 1280 * 256; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 1000);
    const auto path = dir / "long.adf";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(commands.OpenDisc(path));
    ASSERT_EQ(Module1::DiscImg->disctype(), MyDiscImg::kADF);
    Module1::DiscImg->SetData(7 * 256 + 1, 0x77);
    // The same change is made to the expected bytes, so that whole files can be compared and one
    // test covers both the saved change and the kept tail. Padding is tried both ways because
    // neither setting may cut or overwrite the tail.
    bytes[7 * 256 + 1] = 0x77;
    for (const bool pad : {true, false}) {
        host.options["OptionsPadDiscImages"] = pad;
        EXPECT_TRUE(commands.DiscSave(Module1::gsFile));
        EXPECT_EQ(testsupport::ReadHostFile(path), bytes) << "pad " << pad;
    }
    // Saved elsewhere, the copy holds the tail too, and is the disc's file now.
    dialogs.saveAnswers.push_back(dir / "copy.adf");
    EXPECT_TRUE(commands.DiscSave({}));
    EXPECT_EQ(testsupport::ReadHostFile(dir / "copy.adf"), bytes);
    // Saves once more into the copy, which is now the disc's own file. The tail must have come
    // along with the disc and not have been a one-time copy from the old file.
    EXPECT_TRUE(commands.DiscSave(Module1::gsFile));
    EXPECT_EQ(testsupport::ReadHostFile(dir / "copy.adf"), bytes);
    EXPECT_TRUE(host.messages.empty());
}

// After Save As the image object, the file Save writes and the title all name
// the new file, whatever kind of image it was.
TEST_F(DiscCommandsTest, AfterSaveAsTheDiscItsFileAndTheTitleAgree) {
    // 700 sectors match no floppy size, so the image loads as a hard disc, yet the name copy.adf
    // chooses a floppy saver. This is the case where the kind of the old image and that of the new
    // file differ, and where the image object could be left pointing at the old file.
    const auto dat = ImageFile("seven.dat", 700, ImageFileKind::Dat);
    ASSERT_TRUE(commands.OpenDisc(dat));
    ASSERT_EQ(Module1::DiscImg->disctype(), MyDiscImg::kDAT);
    const auto before = testsupport::ReadHostFile(dat);
    dialogs.saveAnswers.push_back(dir / "copy.adf");
    ASSERT_TRUE(commands.DiscSave({}));
    EXPECT_EQ(Module1::DiscImg->DiscFN(), dir / "copy.adf");
    EXPECT_EQ(Module1::gsFile, dir / "copy.adf");
    EXPECT_EQ(host.title, "Sectrove - copy.adf");
    Module1::DiscImg->SetData(7 * 256 + 3, 0x99);
    ASSERT_TRUE(commands.SaveCommand() == false);
    EXPECT_EQ(testsupport::ReadHostFile(dir / "copy.adf")[7 * 256 + 3], 0x99);
    // The byte changed after Save As must not appear in the original, so the whole original is
    // compared with what it held before.
    EXPECT_EQ(testsupport::ReadHostFile(dat), before);

    // A floppy image in memory belongs to its new file as well.
    dialogs.saveAnswers.push_back(dir / "again.adl");
    ASSERT_TRUE(commands.DiscSave({}));
    EXPECT_EQ(Module1::DiscImg->DiscFN(), dir / "again.adl");
    EXPECT_EQ(Module1::gsFile, dir / "again.adl");
    EXPECT_EQ(host.title, "Sectrove - again.adl");
    EXPECT_TRUE(host.messages.empty());
}

// The file size follows the layout: an ADL file is 655360 bytes even for a disc of 1280 sectors,
// while the flat layouts hold just the disc's own sectors, 1280 * 256 or 640 * 256 bytes. The
// first row shows the size overruling the name, as 2560 sectors saved as .adf still get the ADL
// layout.
TEST_F(DiscCommandsTest, SaveAsWritesTheLayoutTheSizeAndNameChoose) {
    struct Row { std::uint32_t total; const char* target; std::size_t fileBytes; bool adlLayout; };
    const Row rows[] = {
        {2560, "as.adf", 655360, true},
        {1280, "as.adl", 655360, true},
        {1280, "as.dat", 1280 * 256, false},
        {640, "forty.adf", 640 * 256, false},
    };
    for (const Row& r : rows) {
        ImageBuilder img(r.total);
        img.AddFile("$", {.name = "DATA", .bytes = std::vector<std::uint8_t>(1000, 0x3C)});
        browsertest::MakeCurrent(img.Bytes());
        Module1::gDirty = true;
        dialogs.saveAnswers.push_back(dir / r.target);
        EXPECT_TRUE(commands.DiscSave({})) << r.target;
        const auto file = testsupport::ReadHostFile(dir / r.target);
        ASSERT_EQ(file.size(), r.fileBytes) << r.target;
        // An ADL file is put back into sector order before the comparison; a flat file is in that
        // order already. The resize then drops what lies beyond the disc, so for as.adl 655360
        // bytes become 327680.
        auto disc = r.adlLayout ? testsupport::FromAdlBytes(file, true) : file;
        disc.resize(img.Bytes().size());
        EXPECT_EQ(disc, img.Bytes()) << r.target;
        EXPECT_EQ(Module1::gsRoot, r.target);
        EXPECT_EQ(Module1::gsFile, dir / r.target);
        EXPECT_FALSE(Module1::gDirty);
        EXPECT_EQ(host.title, std::string("Sectrove - ") + r.target);

        // Reopened, it is the same disc again.
        ASSERT_TRUE(commands.OpenDisc(dir / r.target));
        EXPECT_EQ(Module2::Read24(252), r.total);
        EXPECT_EQ(Module2::GetName(2, 0), "DATA");
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(DiscCommandsTest, SaveOfTheBlankDiscAsksForAFileProposingItsName) {
    Module1::gDirty = true;
    EXPECT_FALSE(commands.DiscSave(Module1::gsFile));
    EXPECT_EQ(dialogs.proposals, std::vector<std::string>{"NewDisc.adl"});
    EXPECT_TRUE(Module1::gDirty) << "a cancelled dialog saves nothing";
    // The save answers are empty, which counts as a cancel. The empty folder shows that no file
    // was created before the dialog was answered.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(DiscCommandsTest, AFailedSaveKeepsTheDiscChangedAndItsName) {
    Module1::gDirty = true;
    const auto target = dir / "no-such-folder" / "x.adl";
    dialogs.saveAnswers.push_back(target);
    EXPECT_FALSE(commands.DiscSave({}));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Cannot Save Disc Image : " + target.string()});
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_EQ(Module1::gsRoot, "NewDisc.adl");
    EXPECT_TRUE(Module1::gsFile.empty());
    EXPECT_EQ(host.title, "Sectrove - NewDisc.adl*");
}

// The result of QuerySaveChanges says whether the command that asked may go on, not whether
// anything was saved. No gives true with the disc still changed, Yes with a cancelled dialog gives
// false, and Yes with a finished save gives true.
TEST_F(DiscCommandsTest, SaveQuestionForAFloppyDisc) {
    // No: the command goes on without saving; the disc keeps its mark until it
    // is replaced.
    Module1::gDirty = true;
    host.answerYes = false;
    EXPECT_TRUE(commands.QuerySaveChanges());
    EXPECT_EQ(host.questions, std::vector<std::string>{"Save your changes now ?"});
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_TRUE(dialogs.proposals.empty());

    // Yes without a file: the save dialog; cancelled, nothing is saved and the
    // command that asked stops.
    host.answerYes = true;
    EXPECT_FALSE(commands.QuerySaveChanges());
    EXPECT_EQ(dialogs.proposals, std::vector<std::string>{"NewDisc.adl"});
    EXPECT_TRUE(Module1::gDirty);

    // Yes with a file: saved there without a dialog, and the command goes on.
    Module1::gsFile = dir / "mine.adl";
    EXPECT_TRUE(commands.QuerySaveChanges());
    EXPECT_TRUE(std::filesystem::exists(dir / "mine.adl"));
    EXPECT_FALSE(Module1::gDirty);
    EXPECT_EQ(dialogs.proposals.size(), 1u);
    EXPECT_EQ(host.messageTitles.size(), 0u);
}

TEST_F(DiscCommandsTest, EscapeOnTheSaveQuestionCancelsTheCommandThatAsked) {
    Module1::DiscImg->SetData(7 * 256, 0x33);
    const auto next = ImageFile("next.adf", 1280, ImageFileKind::Adf);
    // Cancel is a third answer beside Yes and No. A usable file is queued for the open dialog, so
    // a command that carried on would really replace the disc and be caught by the checks below.
    host.answerCancel = true;
    dialogs.openAnswers.push_back(next);
    EXPECT_FALSE(commands.OpenCommand());
    EXPECT_EQ(host.questions, std::vector<std::string>{"Save your changes now ?"});
    EXPECT_EQ(dialogs.opens, 0) << "no open dialog after a dismissed question";
    EXPECT_FALSE(commands.NewImageCommand(browser::kNewImages[1]));
    EXPECT_EQ(host.questions.size(), 2u);
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_EQ(Module1::DiscImg->Data(7 * 256), 0x33);
    EXPECT_EQ(Module2::Read24(252), 2560) << "the disc was not replaced";
    EXPECT_EQ(Module1::gsRoot, "NewDisc.adl");
    EXPECT_EQ(display.rebuilds, 0);
    EXPECT_TRUE(dialogs.proposals.empty());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(DiscCommandsTest, YesWithACancelledOrFailedSaveCancelsTheCommandThatAsked) {
    Module1::DiscImg->SetData(7 * 256, 0x44);
    const auto next = ImageFile("next.adf", 1280, ImageFileKind::Adf);
    host.answerYes = true;

    // The save dialog cancelled: no open dialog, the disc stays changed.
    dialogs.openAnswers.push_back(next);
    EXPECT_FALSE(commands.OpenCommand());
    EXPECT_EQ(dialogs.proposals, std::vector<std::string>{"NewDisc.adl"});
    EXPECT_EQ(dialogs.opens, 0);
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_EQ(Module1::gsRoot, "NewDisc.adl");

    // The save fails: reported once, and the new image is not made.
    const auto unwritable = dir / "no-such-folder" / "x.adl";
    // The folder does not exist, so the dialog is answered but the save fails. DiscSave reports
    // it, and the command that asked must stop without a second message.
    dialogs.saveAnswers.push_back(unwritable);
    EXPECT_FALSE(commands.NewImageCommand(browser::kNewImages[2]));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Cannot Save Disc Image : " + unwritable.string()});
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_EQ(Module2::Read24(252), 2560);
    EXPECT_EQ(Module1::DiscImg->Data(7 * 256), 0x44);
    EXPECT_EQ(display.rebuilds, 0);
    EXPECT_EQ(host.questions.size(), 2u);
}

TEST_F(DiscCommandsTest, NoThenACancelledDialogKeepsTheChangedMark) {
    Module1::gDirty = true;
    host.answerYes = false;
    EXPECT_FALSE(commands.OpenCommand());
    EXPECT_EQ(dialogs.opens, 1);
    EXPECT_TRUE(Module1::gDirty) << "the disc is still the changed disc it was";
    // A new hard disc needs a file at once, so this command shows a save dialog of its own after
    // the question, and the empty queue cancels it. The mark has to survive until a disc really
    // takes the place of this one.
    EXPECT_FALSE(commands.NewImageCommand(browser::kNewImages[4]));  // its save dialog cancelled
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_EQ(Module1::gsRoot, "NewDisc.adl");
    EXPECT_EQ(host.questions.size(), 2u) << "asked again, since the changes are still there";
}

TEST_F(DiscCommandsTest, SaveQuestionOfAHardDiscImageAsksAndSavesItInPlaceOnYes) {
    const auto path = ImageFile("hd.dat", 4224, ImageFileKind::Dat);
    const auto opened = testsupport::ReadHostFile(path);
    ASSERT_TRUE(commands.OpenDisc(path));
    Module1::DiscImg->SetData(100 * 256 + 3, 0x77);
    ASSERT_TRUE(Module1::gDirty);
    host.answerYes = true;
    EXPECT_TRUE(commands.QuerySaveChanges());
    EXPECT_EQ(host.questions, std::vector<std::string>{"Save your changes now ?"});
    EXPECT_TRUE(dialogs.proposals.empty()) << "saved where it is";
    EXPECT_FALSE(Module1::gDirty);
    // The expected file is the opened one with a single byte changed, at 25603. Comparing whole
    // files also shows that a save in place keeps the full length, unlike a Save As, which may
    // leave out free space at the end.
    auto expected = opened;
    expected[100 * 256 + 3] = 0x77;
    EXPECT_EQ(testsupport::ReadHostFile(path), expected);
    EXPECT_EQ(Module1::DiscImg->Data(100 * 256 + 3), 0x77) << "the image is still usable afterwards";
}

TEST_F(DiscCommandsTest, NoOrEscapeToTheSaveQuestionLeaveAHardDiscImageAsOpened) {
    const auto path = ImageFile("hd.dat", 4224, ImageFileKind::Dat);
    const auto opened = testsupport::ReadHostFile(path);
    ASSERT_TRUE(commands.OpenDisc(path));
    ASSERT_GT(Module2::NewDirectory(2, "MINE"), 0);
    // Looks through all 47 slots of the root, so the test does not depend on where the new
    // directory was entered.
    auto hasMine = [] {
        for (int slot = 0; slot < 47; ++slot)
            if (Module2::GetName(2, slot) == "MINE") return true;
        return false;
    };
    // Escape: the command stops, the changes stay held and shown.
    host.answerCancel = true;
    EXPECT_FALSE(commands.QuerySaveChanges());
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_TRUE(hasMine());
    // The new directory shows in the catalogue while the file is still as it was opened: changes
    // to a hard-disc image are held apart until a save. That is what lets No drop them by opening
    // the image again.
    EXPECT_EQ(testsupport::ReadHostFile(path), opened);
    // No: the command goes on, and opening the image again shows it as it was.
    host.answerCancel = false;
    host.answerYes = false;
    EXPECT_TRUE(commands.QuerySaveChanges());
    ASSERT_TRUE(commands.OpenDisc(path));
    EXPECT_FALSE(hasMine());
    EXPECT_EQ(testsupport::ReadHostFile(path), opened);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(DiscCommandsTest, AfterSaveAsOfAHardDiscImageChangesReachTheNewFile) {
    const auto path = ImageFile("hd.dat", 4224, ImageFileKind::Dat);
    const auto copy = dir / "copy.dat";
    ASSERT_TRUE(commands.OpenDisc(path));
    ASSERT_TRUE(commands.DiscSave(copy));
    EXPECT_EQ(Module1::gsFile, copy);
    EXPECT_EQ(Module1::DiscImg->DiscFN(), copy) << "the copy is now the disc in use";
    // Changed after the Save As, so the byte can reach just one of the two files. If the image
    // object still held the old file, the next save would write the change into the original.
    Module1::DiscImg->SetData(200 * 256, 0x5C);
    host.answerYes = true;
    EXPECT_TRUE(commands.QuerySaveChanges());
    EXPECT_EQ(testsupport::ReadHostFile(copy)[200 * 256], 0x5C);
    EXPECT_NE(testsupport::ReadHostFile(path)[200 * 256], 0x5C) << "the original stays as it was saved from";
}

TEST_F(DiscCommandsTest, TheTenNewImageSizes) {
    // The kind is compared with disctype(): 1 for the 2560-sector floppy, 0 for the two smaller
    // ones and 2 for the hard discs. A null name marks a hard disc, which asks for its file and is
    // written there at full length, while a floppy stays in memory with its default name and no
    // file.
    struct Row { const char* item; std::int64_t total; int kind; const char* name; };
    const Row rows[] = {
        {"NewDiscImageTrackDSD640Kadl", 2560, 1, "NewDisc.adl"}, {"NewDiscImageTrackSSD320Kadf", 1280, 0, "NewDisc.adf"},
        {"NewDiscImageTrackSSD160Kadf", 640, 0, "NewDisc.adf"},  {"NewDiscImage1MBHardDisc", 4224, 2, nullptr},
        {"NewDiscImage2MBHardDisc", 8448, 2, nullptr},           {"NewDiscImage4MBHardDisc", 16896, 2, nullptr},
        {"NewDiscImage8MBHardDisc", 33792, 2, nullptr},          {"NewDiscImage16MBHardDisc", 67584, 2, nullptr},
        {"NewDiscImage32MBHardDisc", 135168, 2, nullptr},        {"NewDiscImage64MBHardDisc", 270336, 2, nullptr},
    };
    app::MainMenu menu;
    commands.Register(menu);
    for (const Row& r : rows) {
        // A new image counts as changed, as checked below, so the round before leaves the mark
        // set. Clearing it keeps the save question out of this test.
        Module1::gDirty = false;
        const auto file = dir / fmt::format("{}.dat", r.item);
        if (!r.name) dialogs.saveAnswers.push_back(file);
        EXPECT_EQ(menu.Choose(r.item), std::optional<bool>(false)) << r.item;
        EXPECT_EQ(Module2::Read24(252), r.total) << r.item;
        EXPECT_EQ(Module1::DiscImg->disctype(), r.kind) << r.item;
        EXPECT_TRUE(Module1::gDirty) << r.item;
        EXPECT_TRUE(Module2::IsWalkableDirectory(2)) << r.item;
        if (!r.name) {
            EXPECT_EQ(dialogs.proposals.back(), "NewDisc.dat");
            EXPECT_EQ(std::filesystem::file_size(file), static_cast<std::uintmax_t>(r.total) * 256) << r.item;
            EXPECT_EQ(Module1::gsRoot, file.filename().string());
            EXPECT_EQ(Module1::gsFile, file);
            // Removed in every round, so that the hard-disc files, the largest of them 69206016
            // bytes, do not pile up in the temporary folder.
            std::filesystem::remove(file);
        } else {
            EXPECT_EQ(Module1::gsRoot, r.name);
            EXPECT_TRUE(Module1::gsFile.empty());
        }
    }
    commands.Unregister(menu);
    EXPECT_EQ(display.rebuilds, 10);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.questions.empty());
}

// 640 sectors are 40 tracks of 16 on one side. The geometry is not taken from the disc made in
// memory but worked out anew from the total when the saved file is opened.
TEST_F(DiscCommandsTest, TheFortyTrackDiscReopensAsFortyTracks) {
    commands.NewImageCommand(browser::kNewImages[2]);
    dialogs.saveAnswers.push_back(dir / "forty.adf");
    ASSERT_TRUE(commands.DiscSave({}));
    ASSERT_TRUE(commands.OpenDisc(dir / "forty.adf"));
    EXPECT_EQ(Module1::DiscImg->Tracks(), 40);
    EXPECT_EQ(Module1::DiscImg->Heads(), 1);
}

TEST_F(DiscCommandsTest, ACancelledNewHardDiscChangesNothing) {
    Module1::DiscImg->SetData(7 * 256, 0x11);
    // The handler returns false whether or not it made an image, so the result proves little. The
    // marked byte, the name and the count of tree rebuilds show that nothing happened.
    EXPECT_FALSE(commands.NewImageCommand(browser::kNewImages[3]));
    EXPECT_EQ(Module1::DiscImg->Data(7 * 256), 0x11);
    EXPECT_EQ(Module1::gsRoot, "NewDisc.adl");
    EXPECT_EQ(display.rebuilds, 0);
    EXPECT_EQ(host.questions.size(), 1u) << "the changed disc was offered for saving first";
}

TEST_F(DiscCommandsTest, ANewHardDiscThatCannotBeCreatedIsReported) {
    const auto target = dir / "none" / "hd.dat";
    dialogs.saveAnswers.push_back(target);
    commands.NewImageCommand(browser::kNewImages[3]);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Cannot Create Disc Image : " + target.string()});
    EXPECT_EQ(Module1::DiscImg->disctype(), MyDiscImg::kADL);
    EXPECT_EQ(Module1::gsRoot, "NewDisc.adl");
}

TEST_F(DiscCommandsTest, TheBlankStartDiscIsNeverReadFromTheWorkingDirectory) {
    // Puts a real image with the blank disc's name into the folder that becomes the working
    // folder. Reading "NewDisc.adl" as a path would find HELLO there, and saving to it would
    // overwrite the file.
    ImageFile("NewDisc.adl", 2560, ImageFileKind::AdlInterleaved);
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    commands.MakeBlankStartDisc();
    Module1::gDirty = true;
    commands.DiscSave(Module1::gsFile);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(Module2::GetName(2, 0), "") << "the blank disc is blank";
    EXPECT_EQ(Module1::gsRoot, "NewDisc.adl");
    EXPECT_TRUE(Module1::gsFile.empty());
    EXPECT_EQ(dialogs.proposals, std::vector<std::string>{"NewDisc.adl"}) << "Save asks for a file";
    // The first root entry starts 5 bytes into sector 2, at offset 517 of the file, which the ADL
    // layout leaves in place because it lies in the first track. The top bit of a name character
    // carries an attribute and is masked off before the comparison with the H of HELLO.
    EXPECT_EQ(testsupport::ReadHostFile(dir / "NewDisc.adl")[2 * 256 + 5] & 0x7F, 'H') << "the file there is untouched";
}

TEST_F(DiscCommandsTest, OpenCommandOffersToSaveThenACancelKeepsTheDisc) {
    Module1::DiscImg->SetData(7 * 256, 0x22);
    Module1::gDirty = true;
    host.answerYes = false;
    EXPECT_FALSE(commands.OpenCommand());
    EXPECT_EQ(host.questions, std::vector<std::string>{"Save your changes now ?"});
    EXPECT_EQ(dialogs.opens, 1);
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_EQ(Module1::DiscImg->Data(7 * 256), 0x22);
    EXPECT_EQ(display.rebuilds, 0);

    Module1::gDirty = false;
    const auto path = ImageFile("next.adf", 1280, ImageFileKind::Adf);
    dialogs.openAnswers.push_back(path);
    EXPECT_FALSE(commands.OpenCommand());
    // The count is still the one from the first half of the test, so no second question was put.
    EXPECT_EQ(host.questions.size(), 1u) << "an unchanged disc is not offered for saving";
    EXPECT_EQ(Module1::gsRoot, "next.adf");
}

TEST_F(DiscCommandsTest, CompactGathersTheFreeSpaceAndRebuilds) {
    ImageBuilder img(2560);
    // Each file of 2000 bytes takes eight sectors. Deleting B leaves a gap of eight between A and
    // C beside the free space at the end, which makes the two map entries asserted below;
    // compaction moves the files together and leaves one.
    for (const char* n : {"A", "B", "C", "D"}) img.AddFile("$", {.name = n, .bytes = std::vector<std::uint8_t>(2000, 1)});
    browsertest::MakeCurrent(img.Bytes());
    // DeleteFile returns false when the deletion went through, hence the inverted assertion; the
    // count of free spaces after it confirms the result.
    ASSERT_FALSE(Module2::DeleteFile(2, "B", false, true));
    ASSERT_EQ(Module1::FreeSpaceNum, 2);
    EXPECT_FALSE(commands.CompactCommand());
    EXPECT_EQ(compactions, 1);
    EXPECT_EQ(display.rebuilds, 1);
    EXPECT_EQ(host.status, "Compacting Disc");
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_EQ(Module1::FreeSpaceNum, 1);
    EXPECT_TRUE(host.messages.empty());
}

// Runs `during` while the hard-disc saver processes events; the event pump of
// the host services for as long as it lives.
class PumpHook final : public host::EventPump {
public:
    // Copies all the current services and swaps just the event pump, so messages, questions and
    // progress still reach the fake host. The destructor puts the old set back, so the hook must
    // be destroyed before that host is; as a local of the test body it is.
    PumpHook() : mWas(host::Current()) {
        host::Services s = mWas;
        s.events = this;
        host::Install(s);
    }
    ~PumpHook() override { host::Install(mWas); }
    void ProcessEvents() override {
        if (during) during();
    }
    // May be empty, and then pumping events does nothing. It runs inside the operation that pumps,
    // while that operation holds the gate.
    std::function<void()> during;

private:
    host::Services mWas;
};

TEST_F(DiscCommandsTest, ASaveHoldsTheOperationGateAndCommandsWaitForIt) {
    const auto path = ImageFile("hd.dat", 4224, ImageFileKind::Dat);
    ASSERT_TRUE(commands.OpenDisc(path));
    Module1::DiscImg->SetData(300 * 256, 0x66);
    PumpHook pump;
    const auto other = ImageFile("other.adl", 2560, ImageFileKind::AdlInterleaved);
    dialogs.openAnswers.push_back(other);
    std::string heldBy;
    int refused = 0;
    // Plays the part of a user who chooses other commands while the save is under way. OpenDisc
    // and DiscSave report the refusal in their result; the menu handlers return false in any case,
    // so the dialog and compaction counts speak for them.
    pump.during = [&] {
        heldBy = ops::Title();
        refused += commands.OpenDisc(other) ? 0 : 1;
        refused += commands.DiscSave(dir / "second.dat") ? 0 : 1;
        commands.OpenCommand();
        commands.NewImageCommand(browser::kNewImages[0]);
        commands.SaveCommand();
        commands.CompactCommand();
        // Makes the callback run once, however often the saver pumps events. It has to stay the
        // last statement, because clearing the function destroys the closure whose captures the
        // lines above use.
        pump.during = nullptr;
    };
    dialogs.saveAnswers.push_back(dir / "copy.dat");
    EXPECT_FALSE(commands.SaveAsCommand());
    EXPECT_EQ(heldBy, "Save Image");
    EXPECT_EQ(host.progress.title, "Save Image");
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(dialogs.opens, 0);
    // Checked after the save has ended, so it also shows that the commands turned away were
    // dropped and not kept to run later.
    EXPECT_EQ(compactions, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "second.dat"));
    EXPECT_TRUE(std::filesystem::exists(dir / "copy.dat"));
    EXPECT_EQ(testsupport::ReadHostFile(dir / "copy.dat")[300 * 256], 0x66);
    EXPECT_EQ(Module1::DiscImg->disctype(), MyDiscImg::kDAT);
    EXPECT_EQ(Module1::gsRoot, "copy.dat");
    EXPECT_FALSE(ops::Busy()) << "the gate is free once the save is over";
}

TEST_F(DiscCommandsTest, WhileAnotherOperationRunsTheDiscCommandsDoNothing) {
    Module1::gDirty = true;
    auto hold = ops::TryAcquire("Receive Disc");
    ASSERT_TRUE(hold);
    // Both dialogs have a good answer waiting, so a command that got past the gate would leave a
    // trace: an opened disc, a count or a file. The save answer is still in the queue after the
    // release, and the last command uses it.
    dialogs.openAnswers.push_back(ImageFile("next.adf", 1280, ImageFileKind::Adf));
    dialogs.saveAnswers.push_back(dir / "saved.adl");
    EXPECT_FALSE(commands.OpenCommand());
    EXPECT_FALSE(commands.NewImageCommand(browser::kNewImages[1]));
    EXPECT_FALSE(commands.SaveAsCommand());
    EXPECT_FALSE(commands.CompactCommand());
    EXPECT_FALSE(commands.OpenDisc(dir / "next.adf"));
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(dialogs.opens, 0);
    EXPECT_TRUE(dialogs.proposals.empty());
    EXPECT_EQ(compactions, 0);
    EXPECT_EQ(Module1::gsRoot, "NewDisc.adl");
    EXPECT_FALSE(std::filesystem::exists(dir / "saved.adl"));
    hold->Release();
    EXPECT_FALSE(commands.SaveAsCommand());
    EXPECT_TRUE(std::filesystem::exists(dir / "saved.adl")) << "free again, the command runs";
}

TEST_F(DiscCommandsTest, AnAbortRequestStopsASaveAndKeepsTheChanges) {
    const auto path = ImageFile("hd.dat", 8448, ImageFileKind::Dat);
    ASSERT_TRUE(commands.OpenDisc(path));
    Module1::DiscImg->SetData(300 * 256, 0x67);
    PumpHook pump;
    bool ranWhenFree = false;
    pump.during = [&] {
        // What a close of the main window answered Yes does.
        ops::RequestAbort();
        // The callback is registered while the save holds the gate, so it must wait until the save
        // has wound down. Closing the window relies on this order: ask for the abort, then act
        // once nothing is running.
        ops::WhenFree([&] { ranWhenFree = true; });
        pump.during = nullptr;
    };
    EXPECT_FALSE(commands.DiscSave(dir / "copy.dat"));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Save Aborted : " + (dir / "copy.dat").string()});
    EXPECT_FALSE(std::filesystem::exists(dir / "copy.dat"));
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_EQ(Module1::gsRoot, "hd.dat");
    EXPECT_TRUE(ranWhenFree);
    EXPECT_FALSE(ops::Busy());
    // The request ends with the operation it was meant for. Were it still set, the next save would
    // be aborted before it had done anything.
    EXPECT_FALSE(ops::AbortRequested());
}

// A save that fails or is aborted leaves the changed mark as it found it: a
// clean disc stays clean (no "*"), whichever saver was at work.
TEST_F(DiscCommandsTest, AFailedOrAbortedSaveOfACleanDiscLeavesItClean) {
    // Each message is just the beginning of the expected text; the path of the target is added
    // when it is compared. The abort flag decides whether the event pump asks for an abort during
    // the save.
    struct Case {
        const char* name;
        const char* image;
        std::uint32_t sectors;
        ImageFileKind kind;
        const char* target;  // inside the test's folder
        bool abort;
        const char* message;
    };
    const Case cases[] = {
        {"floppy, no folder", "clean.adl", 2560, ImageFileKind::AdlInterleaved, "no-such-folder/x.adl", false,
         "Cannot Save Disc Image : "},
        {"hard disc, no folder", "clean.dat", 8448, ImageFileKind::Dat, "no-such-folder/x.dat", false,
         "Cannot Save Disc Image : "},
        {"hard disc, aborted", "clean2.dat", 8448, ImageFileKind::Dat, "copy.dat", true, "Save Aborted : "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.messages.clear();
        const auto path = ImageFile(c.image, c.sectors, c.kind);
        ASSERT_TRUE(commands.OpenDisc(path));
        ASSERT_FALSE(Module1::gDirty);
        // Installed in every round, but without a callback it does nothing, so the two rounds with
        // a missing folder fail on that alone.
        PumpHook pump;
        if (c.abort) {
            pump.during = [&] {
                ops::RequestAbort();
                pump.during = nullptr;
            };
        }
        const auto target = dir / c.target;
        dialogs.saveAnswers.push_back(target);
        EXPECT_FALSE(commands.DiscSave({}));
        EXPECT_EQ(host.messages, std::vector<std::string>{c.message + target.string()});
        EXPECT_FALSE(Module1::gDirty);
        EXPECT_EQ(host.title, std::string("Sectrove - ") + c.image);
        EXPECT_EQ(Module1::gsRoot, c.image);
        // Holds for the aborted round too: the part already written under the new name must be
        // gone, or a cut-off image would be left looking like a finished one.
        EXPECT_FALSE(std::filesystem::exists(target));
        Module1::DiscImg->CloseFile();
    }
}

TEST_F(DiscCommandsTest, DiscMenuHandlersAreRegisteredAndReturnFalse) {
    app::MainMenu menu;
    commands.Register(menu);
    for (const char* item : {"DiscOpenDiscImage", "DiscSaveDiscImage", "DiscSaveDiscImageAs", "DiscCompactDisc",
                             "FileQuit", "NewDiscImageTrackDSD640Kadl", "NewDiscImage64MBHardDisc"}) {
        // Handlers are registered under the item name with "_Action" added, while Choose takes the
        // plain item name. After Unregister the lookup must fail, as the handlers belong to a
        // DiscCommands object that the menu may outlive.
        EXPECT_TRUE(menu.HasHandler(std::string(item) + "_Action")) << item;
    }
    EXPECT_EQ(menu.Choose("NewDiscImageTrackSSD320Kadf"), std::optional<bool>(false));
    EXPECT_EQ(Module1::gsRoot, "NewDisc.adf");
    EXPECT_EQ(menu.Choose("FileQuit"), std::optional<bool>(false));
    commands.Unregister(menu);
    EXPECT_FALSE(menu.HasHandler("DiscOpenDiscImage_Action"));
}

}  // namespace
