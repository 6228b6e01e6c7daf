// The sixteen drive items: the port check, the operation gate, auto-load and
// the image open in place.
#include "transfer/transfer_commands.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/main_menu.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/operation_gate.h"
#include "disc/posix_io.h"
#include "support/faults.h"
#include "support/temp_dir.h"
#include "transfer/transfer_rig.h"

using namespace xfer_test;

namespace {

struct Commands {
    explicit Commands(Rig& rig, bool ports = true)
        : commands(rig.host,
                   [ports] { return ports ? std::vector<serial::PortInfo>{{"ttyS9", "/dev/ttyS9"}} : std::vector<serial::PortInfo>{}; },
                   transfer::DiscOpening{[this](const std::filesystem::path& f) {
                                             opened.push_back(f);
                                             return true;
                                         },
                                         [this] {
                                             ++questions;
                                             return saveAnswer;
                                         }}) {}
    transfer::TransferCommands commands;
    std::vector<std::filesystem::path> opened;
    int questions = 0;
    bool saveAnswer = true;
};

}  // namespace

TEST(DriveItems, EachItemReachesItsDriveAndDirection) {
    app::ResetMainMenu();
    app::MainMenu& menu = app::frmMainMenu();
    Rig rig(640);
    rig.peer.Format({{8, 632}}, 3);
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    rig.fake.options["OptionsAutoLoad"] = false;
    Commands c(rig);
    c.commands.Register(menu);
    TempDir dir;
    WriteFile(dir / "s.adf", rig.peer.disc);
    rig.host.sendFile = dir / "s.adf";
    rig.host.receiveFile = dir / "r.adf";
    for (const transfer::DriveItem& item : transfer::kDriveItems) {
        rig.peer.commands.clear();
        EXPECT_EQ(menu.Choose(item.item), false) << item.item;
        const std::string drive = std::to_string(item.drive);
        EXPECT_EQ(rig.Count("*MOUNT" + drive), 1) << item.item;
        // A disc image moves the whole disc in 80 chunks, a data image its 8
        // used sectors in one; a receive reads the map first.
        const int chunks = item.mode == transfer::kDiscImage ? 80 : 1;
        EXPECT_EQ(rig.Count(std::string(item.receive ? "A" : "a") + drive + "/"), chunks + (item.receive ? 1 : 0)) << item.item;
    }
    EXPECT_FALSE(ops::Busy());
    c.commands.Unregister(menu);
    app::ResetMainMenu();
}

TEST(DriveItems, NoSerialPortShowsOnlyTheMessage) {
    Rig rig(640);
    Commands c(rig, false);
    for (const transfer::DriveItem& item : transfer::kDriveItems) c.commands.Run(item);
    EXPECT_EQ(rig.fake.messages, std::vector<std::string>(16, "No Serial Ports Found On System"));
    EXPECT_EQ(rig.fake.messageTitles, std::vector<std::string>(16, ""));
    EXPECT_TRUE(rig.peer.commands.empty());
}

TEST(DriveItems, TheGateIsHeldWhileATransferRunsAndRefusesASecond) {
    Rig rig(640);
    rig.peer.Format({{8, 632}}, 3);
    rig.fake.options["OptionsAutoLoad"] = false;
    Commands c(rig);
    TempDir dir;
    rig.host.receiveFile = dir / "r.adf";
    bool busySeen = false;
    int nestedCommands = -1;
    rig.pump.onEvents = [&] {
        if (!ops::Busy() || nestedCommands >= 0) return;
        busySeen = ops::Title() == "Receive Disc Image";
        const auto before = rig.peer.commands.size();
        c.commands.Run(transfer::kDriveItems[4]);  // a send, from inside the receive
        nestedCommands = static_cast<int>(rig.peer.commands.size() - before);
    };
    c.commands.Run(transfer::kDriveItems[0]);
    EXPECT_TRUE(busySeen);
    EXPECT_EQ(nestedCommands, 0);
    EXPECT_FALSE(ops::Busy());
    EXPECT_TRUE(std::filesystem::exists(dir / "r.adf"));

    // An operation already running refuses the command.
    auto hold = ops::TryAcquire("Save Image");
    rig.peer.commands.clear();
    c.commands.Run(transfer::kDriveItems[0]);
    EXPECT_TRUE(rig.peer.commands.empty());
}

TEST(DriveItems, AbortRequestedThroughTheGateEndsTheTransfer) {
    Rig rig(640);
    rig.peer.Format({{8, 632}}, 3);
    Commands c(rig);
    TempDir dir;
    rig.host.receiveFile = dir / "r.adf";
    rig.pump.onEvents = [&] {
        if (ops::Busy() && rig.Count("A0/") == 3) ops::RequestAbort();
    };
    c.commands.Run(transfer::kDriveItems[0]);
    EXPECT_FALSE(std::filesystem::exists(dir / "r.adf"));
    EXPECT_TRUE(c.opened.empty());
    EXPECT_LE(rig.Count("A0/"), 4);
}

struct AutoLoadCase {
    bool autoLoad, dirty, answer;
    int questions;
    bool opened;
};

class AutoLoad : public ::testing::TestWithParam<AutoLoadCase> {};

TEST_P(AutoLoad, OpensTheReceivedFileAfterTheSaveQuestion) {
    const AutoLoadCase p = GetParam();
    Rig rig(640);
    rig.peer.Format({{8, 632}}, 3);
    rig.fake.options["OptionsAutoLoad"] = p.autoLoad;
    Commands c(rig);
    c.saveAnswer = p.answer;
    TempDir dir;
    rig.host.receiveFile = dir / "r.adf";
    Module1::gDirty = p.dirty;
    c.commands.Run(transfer::kDriveItems[8]);
    EXPECT_EQ(c.questions, p.questions);
    EXPECT_EQ(c.opened, p.opened ? std::vector<std::filesystem::path>{dir / "r.adf"} : std::vector<std::filesystem::path>{});
    EXPECT_TRUE(std::filesystem::exists(dir / "r.adf"));  // written whatever happens next
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoLoad,
                         ::testing::Values(AutoLoadCase{false, false, true, 0, false}, AutoLoadCase{false, true, true, 0, false},
                                           AutoLoadCase{true, false, true, 0, true}, AutoLoadCase{true, true, true, 1, true},
                                           AutoLoadCase{true, true, false, 1, false}));

TEST(DriveItems, AutoLoadIsReadWhenTheTransferEnds) {
    Rig rig(640);
    rig.peer.Format({{8, 632}}, 3);
    rig.fake.options["OptionsAutoLoad"] = false;
    Commands c(rig);
    TempDir dir;
    rig.host.receiveFile = dir / "r.adf";
    rig.pump.onEvents = [&] { rig.fake.options["OptionsAutoLoad"] = true; };
    c.commands.Run(transfer::kDriveItems[8]);
    EXPECT_EQ(c.opened.size(), 1u);
}

TEST(DriveItems, FailedOrAbortedReceiveOpensNothing) {
    Rig rig(640);
    rig.peer.Format({{8, 632}}, 3);
    Commands c(rig);
    c.commands.Run(transfer::kDriveItems[0]);  // dialog cancelled
    rig.peer.bufferReply = "12\r";
    TempDir dir;
    rig.host.receiveFile = dir / "r.adf";
    c.commands.Run(transfer::kDriveItems[0]);
    EXPECT_TRUE(c.opened.empty());
    EXPECT_EQ(rig.fake.messages, std::vector<std::string>{"Error Reading Track Buffer Size"});
}

TEST(InPlace, ReceiveOntoTheOpenHardDiscImageWritesItsCacheFirstAndReopensIt) {
    Rig rig(4096);
    rig.peer.Format({{2000, 1000}}, 3);
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    rig.fake.options["OptionsAutoLoad"] = false;
    TempDir dir;
    const auto file = dir / "hd.dat";
    WriteFile(file, std::vector<std::uint8_t>(4096 * 256, 0x5A));
    Module2::LoadDisc_DAT(file);
    MyDiscImg& disc = *Module1::DiscImg;
    ASSERT_TRUE(disc.IsOpen());
    // A change in a sector the data image does not move (a free one on the BBC).
    disc.SetData(2500 * 256 + 3, 0x77);
    (void)disc.Data(100 * 256);  // a block of the disc in the cache
    rig.host.receiveFile = file;
    Commands c(rig);
    c.commands.Run(transfer::kDriveItems[8]);
    const auto bytes = ReadFile(file);
    ASSERT_EQ(bytes.size(), 4096u * 256);
    EXPECT_EQ(bytes[2500 * 256 + 3], 0x77);  // the change went to the file first
    EXPECT_EQ(bytes[2500 * 256 + 4], 0x5A);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 2000 * 256, rig.peer.disc.begin()));
    // The current disc now reads the received file, not stale cache blocks.
    EXPECT_EQ(disc.Data(100 * 256 + 1), rig.peer.disc[100 * 256 + 1]);
    EXPECT_EQ(disc.Data(2500 * 256 + 3), 0x77);
    // Closing it later writes nothing stale over the received data.
    disc.CloseFile();
    EXPECT_TRUE(ReadFile(file) == bytes);
}

// A formatted hard-disc image of 4096 sectors written to `file` and opened
// in place, the first byte of its sector 10 changed to 0xAB in the cache
// only. The bytes written.
namespace {
std::vector<std::uint8_t> OpenWithAChange(const std::filesystem::path& file) {
    xfer_peer::DiscPeer model(4096);
    model.Format({{3000, 1096}}, 9);
    WriteFile(file, model.disc);
    Module2::LoadDisc_DAT(file);
    if (Module1::DiscImg->IsOpen()) Module1::DiscImg->SetData(10 * 256, 0xAB);
    return model.disc;
}
}  // namespace

TEST(InPlace, SendFromTheOpenHardDiscImageWritesItsCacheFirst) {
    Rig rig(4096);
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    TempDir dir;
    const auto file = dir / "hd.dat";
    const std::vector<std::uint8_t> written = OpenWithAChange(file);
    rig.host.sendFile = file;
    Commands c(rig);
    c.commands.Run(transfer::kDriveItems[12]);
    EXPECT_EQ(rig.peer.disc[10 * 256], 0xAB);
    EXPECT_EQ(rig.peer.disc[11 * 256], written[11 * 256]);
}

// The open image's changes go to its file as Save puts them there, before a
// send reads the file or a receive seeds its copy from it: a file that ends
// inside its last block (an odd length, shorter than its disc) is lengthened,
// and a change past that end reaches the file, never dropped.
TEST(InPlace, SendAndReceiveSaveEveryChangedByteOfAnOddLengthImage) {
    constexpr std::size_t kOddLength = 655'293;  // the disc is 2,560 sectors (655,360 bytes)
    constexpr std::size_t kPoked = 655'300;      // past the file's end, inside its last block
    for (const int item : {4, 8}) {
        const auto& drive = transfer::kDriveItems[static_cast<std::size_t>(item)];
        Rig rig(4096);
        rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
        rig.fake.options["OptionsAutoLoad"] = false;
        TempDir dir;
        const auto file = dir / "hd.dat";
        xfer_peer::DiscPeer model(2560);
        model.Format({{2000, 560}}, 9);
        if (drive.receive) rig.peer.Format({{2000, 2096}}, 3);
        WriteFile(file, std::vector<std::uint8_t>(model.disc.begin(), model.disc.begin() + kOddLength));
        Module2::LoadDisc_DAT(file);
        ASSERT_TRUE(Module1::DiscImg->IsOpen()) << drive.item;
        Module1::DiscImg->SetData(kPoked, 0x77);
        rig.host.sendFile = file;
        rig.host.receiveFile = file;
        Commands c(rig);
        c.commands.Run(drive);
        EXPECT_TRUE(rig.fake.messages.empty()) << drive.item << ": " << ::testing::PrintToString(rig.fake.messages);
        const auto bytes = ReadFile(file);
        ASSERT_GT(bytes.size(), kPoked) << drive.item;
        EXPECT_EQ(bytes[kPoked], 0x77) << drive.item;
        if (!drive.receive) {
            EXPECT_EQ(rig.peer.disc[kPoked], 0x77) << drive.item;
        }
        Module1::DiscImg->CloseFile();
    }
}

// An image open in place whose save reached it (told "Save Will Complete On
// Next Open") and whose journal can then be neither removed nor marked done
// (an immutable file; beside the image, or in the state folder where there
// was no room beside it): nothing may write the image until the journal is
// let go. A receive onto it, and a send from it (which saves its changes
// first), say so: the save is unfinished, and where the journal is not the
// one beside the image, where it is; never "Cannot Read Image File" for an
// image that reads, nor a bare failure that tells the user nothing to do.
TEST(InPlace, AnImageHeldByAJournalThatCannotBeLetGoIsNamedByReceiveAndSend) {
    if (::geteuid() != 0) {
        if (std::getenv("CI")) FAIL() << "needs root to set the immutable flag (CI runs as root)";
        GTEST_SKIP() << "needs root to set the immutable flag";
    }
    for (const bool inState : {false, true})
    for (const int item : {8, 12}) {
        const auto& drive = transfer::kDriveItems[static_cast<std::size_t>(item)];
        SCOPED_TRACE(std::string(drive.item) + (inState ? ", journal in the state folder" : ", journal beside"));
        Rig rig(4096);
        rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
        rig.fake.options["OptionsAutoLoad"] = false;
        if (drive.receive) rig.peer.Format({{2000, 1000}}, 3);
        TempDir dir;
        const auto file = dir / "hd.dat";
        OpenWithAChange(file);
        ASSERT_TRUE(Module1::DiscImg->IsOpen());
        const std::string beside = ".hd.dat.sectrove-journal";
        posix_io::SetFaultHook([&](posix_io::Op op, int fd) {
            if (op != posix_io::Op::kWrite || fd < 0) return false;
            const auto name = testsupport::PathOfDescriptor(fd).filename().string();
            if (inState && name == beside) {
                posix_io::SetFaultError(ENOSPC);
                return true;
            }
            return name == "hd.dat" && ReadFile(file)[10 * 256] == 0xAB;
        });
        rig.fake.messages.clear();
        Module2::SaveDisc_DAT(file, false);
        posix_io::SetFaultHook({});
        ASSERT_EQ(rig.fake.messages.size(), 1u);
        ASSERT_EQ(rig.fake.messages[0].rfind("Save Will Complete On Next Open", 0), 0u) << rig.fake.messages[0];
        std::filesystem::path journal = dir / beside;
        if (inState) {
            const auto state = rig.fake.stateHome.path() / "Sectrove" / "journals";
            ASSERT_TRUE(std::filesystem::exists(state));
            std::vector<std::filesystem::path> names;
            for (const auto& e : std::filesystem::directory_iterator(state)) names.push_back(e.path());
            ASSERT_EQ(names.size(), 1u);
            journal = names[0];
        }
        ASSERT_TRUE(std::filesystem::exists(journal));
        const std::string flag = "chattr +i '" + journal.string() + "' 2>/dev/null";
        ASSERT_EQ(std::system(flag.c_str()), 0) << "chattr could not set the immutable flag here";
        rig.host.sendFile = file;
        rig.host.receiveFile = file;
        rig.fake.messages.clear();
        Commands c(rig);
        c.commands.Run(drive);
        const auto said = rig.fake.messages;
        Module1::DiscImg->CloseFile();
        std::system(("chattr -i '" + journal.string() + "' 2>/dev/null").c_str());
        bool held = false, named = false, unread = false;
        for (const auto& m : said) {
            if (m.find("Unfinished Save Not Completed") != std::string::npos) held = true;
            if (m.find(journal.string()) != std::string::npos) named = true;
            if (m.find("Cannot Read Image File") != std::string::npos) unread = true;
        }
        EXPECT_FALSE(unread) << "an image that reads was said to be unreadable: " << ::testing::PrintToString(said);
        if (!said.empty()) {
            EXPECT_TRUE(held) << "the image is held by its journal, and the user is not told: " << ::testing::PrintToString(said);
            if (inState) {
                EXPECT_TRUE(named) << "the journal holding the image is not named: " << ::testing::PrintToString(said);
            }
        }
    }
}

// A receive onto the open hard-disc image whose rename over it is refused,
// after it looked at the image's journals: the image stays open on its file,
// and a later save of it cut short must still be finished by the next open,
// as the user is told it will be.
TEST(InPlace, AReceiveRefusedAtItsRenameLeavesTheOpenImagesNextSaveToBeFinished) {
    Rig rig(4096);
    rig.peer.Format({{2000, 1000}}, 3);
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    rig.fake.options["OptionsAutoLoad"] = false;
    TempDir dir;
    const auto file = dir / "hd.dat";
    OpenWithAChange(file);
    ASSERT_TRUE(Module1::DiscImg->IsOpen());
    rig.fake.messages.clear();
    ASSERT_TRUE(Module2::SaveDisc_DAT(file, false));
    ASSERT_TRUE(rig.fake.messages.empty()) << rig.fake.messages[0];
    const auto journal = dir / ".hd.dat.sectrove-journal";
    ASSERT_TRUE(std::filesystem::exists(journal));
    const auto saved = ReadFile(file);

    // The receive: the writer asks once, with no descriptor, just before its rename.
    posix_io::SetFaultHook([](posix_io::Op op, int fd) { return op == posix_io::Op::kWrite && fd == -1; });
    rig.host.receiveFile = file;
    rig.fake.messages.clear();
    Commands c(rig);
    c.commands.Run(transfer::kDriveItems[8]);
    posix_io::SetFaultHook({});
    ASSERT_EQ(rig.fake.messages, std::vector<std::string>{"Cannot Write Image File : " + file.string()});
    ASSERT_EQ(ReadFile(file), saved) << "the image was replaced";
    ASSERT_TRUE(Module1::DiscImg->IsOpen());

    // Two changes far apart (two pieces); the image refuses the second write.
    Module1::DiscImg->SetData(10 * 256, 0xCD);
    Module1::DiscImg->SetData(3500 * 256, 0xCD);
    int writes = 0;
    bool journalNamed = false;
    posix_io::SetFaultHook([&](posix_io::Op op, int fd) {
        if (op != posix_io::Op::kWrite || fd < 0 || testsupport::PathOfDescriptor(fd).filename() != "hd.dat") return false;
        if (std::filesystem::exists(journal)) journalNamed = true;
        return ++writes == 2;
    });
    rig.fake.messages.clear();
    Module2::SaveDisc_DAT(file, false);
    posix_io::SetFaultHook({});
    ASSERT_GE(writes, 2);
    ASSERT_EQ(rig.fake.messages.size(), 1u);
    EXPECT_EQ(rig.fake.messages[0].rfind("Save Will Complete On Next Open", 0), 0u) << rig.fake.messages[0];
    EXPECT_TRUE(journalNamed) << "the save changed the image with its journal under no name";
    Module1::DiscImg->CloseFile();

    rig.fake.messages.clear();
    Module2::LoadDisc_DAT(file);
    Module1::DiscImg->CloseFile();
    const auto bytes = ReadFile(file);
    EXPECT_EQ(bytes[10 * 256], 0xCD);
    EXPECT_EQ(bytes[3500 * 256], 0xCD) << "the save the user was told would complete was lost";
}
