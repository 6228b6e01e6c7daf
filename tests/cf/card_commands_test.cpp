// The CF Card menu's commands with fake dialogs over sparse card files: what
// each leaves as the current disc, its name, file and changed mark, and what
// the backups and restores put in files and cards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <random>

#include "browser/browser_fixture.h"
#include "app/main_menu.h"
#include "browser/disc_commands.h"
#include "cf/card_commands.h"
#include "cf/card_files.h"
#include "cf/card_format.h"
#include "disc/catalogue_readers.h"
#include "disc/disc_text.h"
#include "disc/my_disc_img.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "support/catalogue_checker.h"
#include "support/faults.h"
#include "support/fake_host.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"

namespace {

using namespace cardtest;

// Dialogs that answer from what a test sets beforehand and count how often they are asked. A card
// choice is not returned but left in Module1 by the select callback, as Pick() does; with no
// callback set, nothing is chosen.
class FakeCardDialogs final : public cf::CardDialogs {
public:
    void SelectCard() override {
        ++selects;
        if (select) select();
    }
    void FormatCard() override {
        ++formats;
        if (format) format();
    }
    std::optional<fs::path> ChooseBackupFile(const std::string& proposedName) override {
        // Recorded even when the answer is a cancel, so that tests can tell a cancelled file
        // dialog from one that was never opened.
        proposals.push_back(proposedName);
        return backupFile;
    }
    std::optional<fs::path> ChooseImageToRestore() override {
        ++restoreAsks;
        return restoreFile;
    }

    std::function<void()> select, format;  // empty: the dialog is cancelled
    // Left empty, the file dialog counts as cancelled.
    std::optional<fs::path> backupFile, restoreFile;
    std::vector<std::string> proposals;
    int selects = 0, formats = 0, restoreAsks = 0;
};

// A sound ADFS disc with a few files and directories.
Bytes SampleDisc(std::uint32_t sectors) {
    // The files and the GAMES directory need about 300 sectors (DATA alone takes 274), so the size
    // passed in must be well above that.
    testsupport::ImageBuilder img(sectors);
    img.AddDirectory("$", "GAMES");
    img.AddFile("$.GAMES", {.name = "ELITE", .load = 0x1900, .exec = 0x8023, .bytes = Bytes(3000, 0xE1)});
    img.AddFile("$", {.name = "!BOOT", .bytes = Bytes{'*', 'R', 'U', 'N', 13}});
    img.AddFile("$", {.name = "DATA", .bytes = Bytes(70000, 0x5D)});
    img.SetBootOption(3);
    return img.Bytes();
}

class CardCommands : public ::testing::Test {
protected:
    CardCommands() {
        // A bare "NewDisc.adl" must never become a file of the working folder.
        previous = fs::current_path();
        fs::current_path(dir.path());
    }
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time dir goes.
    ~CardCommands() override { fs::current_path(previous); }

    // The dialog picks `spec` with Ok.
    std::function<void()> Pick(const std::string& spec) {
        // The text is captured by value, because the callback runs later, when the string passed
        // in may be gone.
        return [spec] {
            Module1::gsRoot = spec;
            // Tells the command that a choice was made; gsRoot alone would not show it, since it
            // also names the current disc.
            Module1::gCFPick = true;
        };
    }
    void ExpectBlankDisc() {
        EXPECT_EQ(Module1::DiscImg->disctype(), MyDiscImg::kADL);
        EXPECT_EQ(Module1::gsRoot, "NewDisc.adl");
        EXPECT_TRUE(Module1::gDirty);
        EXPECT_EQ(host.title, "Sectrove - NewDisc.adl*");
        // The map keeps the disc's size in sectors at 252: 80 tracks, 2 sides and 16 sectors make
        // 2560.
        EXPECT_EQ(Module2::Read24(252), 2560);
        // The working folder is the temporary one, so a file written under the bare name would
        // turn up here.
        EXPECT_FALSE(fs::exists(dir / "NewDisc.adl"));
    }
    void ExpectPartition(const CardFile& card, int p, bool dirty) {
        EXPECT_EQ(Module1::DiscImg->disctype(), MyDiscImg::kCF);
        EXPECT_TRUE(Module1::DiscImg->IsOpen());
        EXPECT_EQ(Module1::DiscImg->DiscFN(), card.path());
        // For a card, Tracks() carries the number of the partition.
        EXPECT_EQ(Module1::DiscImg->Tracks(), p);
        EXPECT_EQ(Module1::gsRoot, card.Spec(p));
        // The changed mark is checked through the star in the title, not through gDirty.
        EXPECT_EQ(host.title, "Sectrove - " + card.Spec(p) + (dirty ? "*" : ""));
    }

    FakeHost host;
    TempDir dir;
    fs::path previous;
    browsertest::FakeDialogs discDialogs;
    browsertest::FakeDisplay display;
    browser::DiscCommands discs{discDialogs, display, [] {}};
    FakeCardDialogs dialogs;
    // Declared after the dialogs, discs and display that it is built from, so it is also destroyed
    // before them.
    cf::CardCommands commands{dialogs, discs, display};
};

// A disc with a file and a mark of its own, to tell it from any other.
void MakeOwnDisc(const fs::path& file) {
    // Nothing is written to the given path; it only becomes the current name and file. The 0x42 at
    // 3000 is the mark that tests look for to see whether this disc is still the current one.
    Module3::NewDisc({}, 80, 2, 16, MyDiscImg::kADL);
    Module1::DiscImg->SetData(3000, 0x42);
    Module1::gsRoot = file.filename().string();
    Module1::gsFile = file;
}

TEST_F(CardCommands, OpenCancelledKeepsTheCurrentDisc) {
    // Both rounds open the card dialog, but only the changed disc brings up the save question.
    // That is why two selects and a single question are expected at the end.
    for (const bool dirty : {false, true}) {
        MakeOwnDisc(dir / "old.adl");
        Module1::gDirty = dirty;
        host.answerYes = false;  // the save offer, when the disc is changed: No
        EXPECT_FALSE(commands.OpenCFImage());
        EXPECT_EQ(Module1::DiscImg->disctype(), MyDiscImg::kADL);
        EXPECT_EQ(Module1::DiscImg->Data(3000), 0x42);
        EXPECT_EQ(Module1::gsRoot, "old.adl");
        EXPECT_EQ(Module1::gsFile, dir / "old.adl");
        EXPECT_EQ(Module1::gDirty, dirty);
        EXPECT_EQ(display.rebuilds, 0);
        EXPECT_FALSE(fs::exists(dir / "old.adl"));
    }
    EXPECT_EQ(dialogs.selects, 2);
    EXPECT_EQ(host.questions, std::vector<std::string>{"Save your changes now ?"});
}

TEST_F(CardCommands, OpenPickedMakesThePartitionTheCurrentDisc) {
    // 2 GiB leave room for a second partition, so the test shows that number 1 is opened and not
    // the first.
    CardFile card(dir / "card", 2 * kGiB);
    card.WriteDisc(1, 0, SampleDisc(4096));
    dialogs.select = Pick(card.Spec(1));
    commands.OpenCFImage();
    ExpectPartition(card, 1, false);
    EXPECT_EQ(Module2::Read24(252), 4096);
    EXPECT_EQ(display.rebuilds, 1);
}

TEST_F(CardCommands, APickThatNoLongerOpensIsReportedAndGivesTheBlankDisc) {
    // No card file is made at this path, so the open has to fail after the choice. The earlier
    // disc is not brought back: the blank one takes its place.
    const std::string spec = (dir / "removed").string() + ",0";
    dialogs.select = Pick(spec);
    commands.OpenCFImage();
    EXPECT_EQ(host.messages, std::vector<std::string>{"Cannot Open CF Card : " + spec});
    ExpectBlankDisc();
}

TEST_F(CardCommands, AChangedFloppyIsOfferedForSavingFirst) {
    discs.MakeBlankStartDisc();  // changed
    host.answerYes = false;
    // No callback is set, so the card dialog is cancelled. Answering No to the save question must
    // not by itself clear the changed mark.
    commands.OpenCFImage();
    EXPECT_EQ(host.questions, std::vector<std::string>{"Save your changes now ?"});
    // Cancelled in the card dialog: the changed disc is still the changed disc.
    EXPECT_EQ(Module1::DiscImg->disctype(), MyDiscImg::kADL);
    EXPECT_EQ(Module1::gsRoot, "NewDisc.adl");
    EXPECT_TRUE(Module1::gDirty);
}

TEST_F(CardCommands, AChangedFloppyLetGoLeavesThePickedPartitionUnchanged) {
    CardFile card(dir / "card", 4 * kMiB);
    discs.MakeBlankStartDisc();  // changed
    host.answerYes = false;
    dialogs.select = Pick(card.Spec(0));
    commands.OpenCFImage();
    EXPECT_EQ(host.questions, std::vector<std::string>{"Save your changes now ?"});
    // The floppy's changed mark must not carry over to the partition that replaces it.
    ExpectPartition(card, 0, false);
}

TEST_F(CardCommands, ADismissedSaveQuestionStopsTheCommandBeforeTheScan) {
    discs.MakeBlankStartDisc();
    Module1::DiscImg->SetData(3000, 0x42);
    // Dismissing the question is not the same as answering No: the command ends there and the card
    // dialog never opens, hence the zero selects.
    host.answerCancel = true;
    commands.RestoreCFCard();
    EXPECT_EQ(dialogs.selects, 0);
    EXPECT_EQ(Module1::DiscImg->Data(3000), 0x42);
    EXPECT_TRUE(Module1::gDirty);
}

TEST_F(CardCommands, FormatRunToItsEndOpensTheFormattedPartitionChanged) {
    CardFile card(dir / "card", 4 * kMiB);
    // Old contents on the card, so that the format has something to replace.
    card.Fill(0, 3 * kMiB, 0xAA);
    dialogs.format = [&] { cf::FormatPicked(card.Spec(0), "1MB", false, host.progress); };
    commands.FormatCFCard();
    EXPECT_EQ(dialogs.formats, 1);
    ExpectPartition(card, 0, true);
    // 1 MB is 4096 sectors of 256 bytes. The map takes two and the root directory five, which
    // leaves 4089 in the first free run.
    EXPECT_EQ(Module1::FreeSpaceLen[0], 4089);
    // Read back from the card itself, not from the open disc, so it shows that the format reached
    // the card.
    EXPECT_EQ(testsupport::CheckCatalogue(card.ReadDisc(0, 0, 4096 * 256)), std::vector<std::string>{});
}

TEST_F(CardCommands, FormatAbortedOrRefusedGivesTheBlankDisc) {
    CardFile card(dir / "card", 4 * kMiB);
    card.Fill(0, 3 * kMiB, 0xAA);
    // Stops the format at its first progress event. The 0xAA bytes further along must then still
    // be there.
    host.abortAtEvent = 1;
    dialogs.format = [&] { cf::FormatPicked(card.Spec(0), "1MB", false, host.progress); };
    commands.FormatCFCard();
    ExpectBlankDisc();
    EXPECT_EQ(card.Read(64 * 512, 512), Bytes(512, 0xAA));

    dialogs.format = [&] { cf::FormatPicked(card.Spec(0), "0MB", true, host.progress); };
    commands.FormatCFCard();
    // The list holds just this message, so the aborted format before it must have reported
    // nothing.
    EXPECT_EQ(host.messages, std::vector<std::string>{"Disc Too Small : " + card.Spec(0)});
    ExpectBlankDisc();
}

TEST_F(CardCommands, BackupsCancelledInTheCardDialogWriteNothing) {
    MakeOwnDisc(dir / "old.adl");
    Module1::gDirty = false;
    // A file answer is ready, yet it must never be asked for: the empty proposals show that both
    // commands stop at the card dialog.
    dialogs.backupFile = dir / "backup.dat";
    commands.BackupCFCard();
    commands.FullBackupCFCard();
    EXPECT_EQ(dialogs.selects, 2);
    EXPECT_EQ(dialogs.proposals, std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(dir / "backup.dat"));
    EXPECT_EQ(Module1::DiscImg->Data(3000), 0x42);
    EXPECT_EQ(Module1::gsRoot, "old.adl");
    EXPECT_EQ(display.rebuilds, 0);
}

TEST_F(CardCommands, BackupsOfAPartitionAreItsDiscAndRestoreToTheirOwnBytes) {
    // 40960 sectors of 256 bytes are 10,485,760 bytes.
    const Bytes disc = SampleDisc(40960);  // 10 MB
    CardFile card(dir / "card", 24 * kMiB), other(dir / "other", kGiB + 24 * kMiB);
    card.WriteDisc(0, 0, disc, 0x99);
    dialogs.select = Pick(card.Spec(0));

    // Padded: the disc's 40960 sectors, exactly the disc.
    host.options["OptionsPadDiscImages"] = true;
    dialogs.backupFile = dir / "padded.dat";
    commands.BackupCFCard();
    const Bytes padded = ReadWholeFile(dir / "padded.dat");
    EXPECT_EQ(padded.size(), 40960u * 256);
    EXPECT_EQ(padded, disc);
    EXPECT_EQ(testsupport::CheckCatalogue(padded), std::vector<std::string>{});
    ExpectPartition(card, 0, false);
    // A partition has no image file, and the backup must not become one, or a later save could go
    // to the backup.
    EXPECT_TRUE(Module1::gsFile.empty());

    // Unpadded: up to the start of the last free run.
    host.options["OptionsPadDiscImages"] = false;
    dialogs.backupFile = dir / "plain.dat";
    commands.BackupCFCard();
    const auto runs = testsupport::ImageBuilder::Adopt(disc).FreeRuns();
    const Bytes plain = ReadWholeFile(dir / "plain.dat");
    // Everything from the last free run on is unused, so the copy stops where that run starts.
    // Free runs further down are still copied.
    ASSERT_EQ(plain.size(), std::size_t{runs.back().start} * 256);
    EXPECT_EQ(plain, Bytes(disc.begin(), disc.begin() + static_cast<long>(plain.size())));
    EXPECT_EQ(testsupport::CheckCatalogue(plain), std::vector<std::string>{});

    // Full: every sector of the 24 MB partition.
    dialogs.backupFile = dir / "full.dat";
    commands.FullBackupCFCard();
    const Bytes full = ReadWholeFile(dir / "full.dat");
    // Each 512-byte sector of the card carries one 256-byte disc sector, so 24 MB of card give 12
    // MB of backup. That is 49152 sectors, more than the disc's own 40960.
    ASSERT_EQ(full.size(), std::size_t(24 * kMiB / 2));
    EXPECT_EQ(Bytes(full.begin(), full.begin() + static_cast<long>(disc.size())), disc);
    EXPECT_EQ(dialogs.proposals, (std::vector<std::string>{"card,0", "card,0", "card,0"}));

    // Each restores, into partition 1 of another card, to its own bytes.
    for (const char* name : {"padded.dat", "plain.dat", "full.dat"}) {
        dialogs.select = Pick(other.Spec(1));
        dialogs.restoreFile = dir / name;
        commands.RestoreCFCard();
        const Bytes backup = ReadWholeFile(dir / name);
        // Compared over the backup's own length: the plain one is shorter than the padded one
        // restored before it, and what lies beyond its end is not looked at.
        EXPECT_EQ(other.ReadDisc(1, 0, backup.size()), backup) << name;
        // A restored partition counts as changed, unlike one that was just opened or backed up.
        ExpectPartition(other, 1, true);
        EXPECT_EQ(host.messages, std::vector<std::string>{});
    }
    // The restored partition's catalogue is the disc's, read afresh.
    EXPECT_EQ(Module2::Read24(252), 40960);
    // The last run comes from the full backup, restored last, and must be the one worked out from
    // the sample disc.
    EXPECT_EQ(Module1::FreeSpaceMap[Module1::FreeSpaceNum - 1], runs.back().start);
}

TEST_F(CardCommands, APaddedBackupNeverReadsPastThePartition) {
    // A foreign map claiming 16,777,215 sectors on a partition of 2048.
    CardFile card(dir / "card", kMiB);
    Bytes map(512, 0);
    map[252] = map[253] = map[254] = 0xFF;
    card.WriteDisc(0, 0, map);
    host.options["OptionsPadDiscImages"] = true;
    dialogs.select = Pick(card.Spec(0));
    dialogs.backupFile = dir / "b.dat";
    commands.BackupCFCard();
    // 1 MB of card in 512-byte sectors gives 2048 disc sectors, so the partition and not the size
    // in the map sets the limit.
    EXPECT_EQ(fs::file_size(dir / "b.dat"), 2048u * 256);
}

// A backup ends by writing and syncing the card (what its open finished for
// it): where the card refuses that, the user is told, whatever became of the
// copy.
TEST_F(CardCommands, ABackupWhoseCardCannotBeSyncedSaysSo) {
    const Bytes disc = SampleDisc(8192);
    CardFile card(dir / "card", 4 * kMiB);
    card.WriteDisc(0, 0, disc);
    dialogs.select = Pick(card.Spec(0));
    dialogs.backupFile = dir / "b.dat";
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "full" : "disc");
        host.messages.clear();
        {
            // Makes writes to the card fail while this object lives. The inner block ends that
            // before the results are read back.
            testsupport::FailTransfers fail(card.path(), posix_io::Op::kWrite);
            whole ? commands.FullBackupCFCard() : commands.BackupCFCard();
            // Shows that the backup really tried to write to the card; without it the test could
            // pass with no failure having happened.
            EXPECT_GT(fail.failed, 0);
        }
        EXPECT_EQ(host.messages, std::vector<std::string>{"Cannot Write CF Card : " + card.Spec(0)});
        // The copy itself was made.
        const Bytes copy = ReadWholeFile(dir / "b.dat");
        // Seven sectors are the map's two and the root directory's five, which both kinds of
        // backup must contain.
        ASSERT_GE(copy.size(), 7u * 256);
        EXPECT_EQ(Bytes(copy.begin(), copy.begin() + 7 * 256), Bytes(disc.begin(), disc.begin() + 7 * 256));
        ExpectPartition(card, 0, false);
    }
}

TEST_F(CardCommands, ACancelledBackupFileLeavesThePartitionCurrent) {
    CardFile card(dir / "card", 4 * kMiB);
    dialogs.select = Pick(card.Spec(0));
    // No backup file is set, so the second dialog is cancelled. By then the partition is already
    // open and stays so, unlike a cancel in the card dialog, and no progress window appears.
    commands.BackupCFCard();
    EXPECT_EQ(dialogs.proposals, std::vector<std::string>{"card,0"});
    ExpectPartition(card, 0, false);
    EXPECT_EQ(host.progress.shows, 0);
}

TEST_F(CardCommands, AnAbortedBackupLeavesTheOldFile) {
    CardFile card(dir / "card", 4 * kMiB);
    card.WriteDisc(0, 0, SampleDisc(8192));
    const Bytes old(100, 0x42);
    {
        const int fd = ::open((dir / "b.dat").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(::write(fd, old.data(), old.size()), 100);
        ::close(fd);
    }
    host.options["OptionsPadDiscImages"] = true;
    // The abort comes at the second progress event, after the copy has begun. The old 100 bytes
    // must survive, so a half-made copy may not replace them.
    host.abortAtEvent = 2;
    dialogs.select = Pick(card.Spec(0));
    dialogs.backupFile = dir / "b.dat";
    commands.BackupCFCard();
    EXPECT_EQ(ReadWholeFile(dir / "b.dat"), old);
    ExpectPartition(card, 0, false);
}

TEST_F(CardCommands, RestoreWithoutAPickOrAFileKeepsTheCurrentDisc) {
    MakeOwnDisc(dir / "old.adl");
    Module1::gDirty = false;
    // No card is chosen here, so the question for the image file must not come up at all.
    commands.RestoreCFCard();
    EXPECT_EQ(dialogs.restoreAsks, 0);

    CardFile card(dir / "card", 4 * kMiB);
    card.Fill(0, 4096, 0x31);
    dialogs.select = Pick(card.Spec(0));
    // Now a card is chosen but no file. The old disc stays current, whereas a backup cancelled at
    // the same point leaves the partition open.
    commands.RestoreCFCard();
    EXPECT_EQ(dialogs.restoreAsks, 1);
    EXPECT_EQ(Module1::DiscImg->disctype(), MyDiscImg::kADL);
    EXPECT_EQ(Module1::DiscImg->Data(3000), 0x42);
    EXPECT_EQ(Module1::gsRoot, "old.adl");
    EXPECT_FALSE(Module1::gDirty);
    EXPECT_EQ(display.rebuilds, 0);
    EXPECT_EQ(card.Read(0, 4096), Bytes(4096, 0x31));
}

TEST_F(CardCommands, RestoreRefusedOrOfNoWholeSectorLeavesThePartitionUnchanged) {
    // 64 card sectors hold 64 disc sectors, a partition small enough to overfill with a tiny file.
    CardFile card(dir / "card", 64 * 512);
    card.Fill(0, 64 * 512, 0x31);
    // Returns nothing because ASSERT_EQ needs a void function, and a failure leaves just the
    // lambda.
    const auto write = [&](const char* name, std::size_t n) {
        const Bytes b(n, 7);
        const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(::write(fd, b.data(), b.size()), static_cast<ssize_t>(n));
        ::close(fd);
    };
    // One byte less than a sector, so there is nothing to restore; this passes without a message.
    // The other file is one sector more than the partition holds and is refused with one.
    write("short.dat", 255);
    write("big.dat", 65 * 256);
    dialogs.select = Pick(card.Spec(0));
    dialogs.restoreFile = dir / "short.dat";
    commands.RestoreCFCard();
    ExpectPartition(card, 0, false);
    dialogs.restoreFile = dir / "big.dat";
    commands.RestoreCFCard();
    EXPECT_EQ(host.messages, std::vector<std::string>{"Image Too Large For Partition : big.dat"});
    ExpectPartition(card, 0, false);
    EXPECT_EQ(card.Read(0, 64 * 512), Bytes(64 * 512, 0x31));
}

TEST_F(CardCommands, NothingRunsWhileAnotherOperationHoldsTheGate) {
    CardFile card(dir / "card", 4 * kMiB);
    discs.MakeBlankStartDisc();
    Module1::gDirty = false;
    dialogs.select = Pick(card.Spec(0));
    // Holds the gate as a running save would. Each command must then return before any question or
    // dialog.
    auto hold = ops::TryAcquire("Save Image");
    ASSERT_TRUE(hold);
    commands.OpenCFImage();
    commands.FormatCFCard();
    commands.BackupCFCard();
    commands.FullBackupCFCard();
    commands.RestoreCFCard();
    EXPECT_EQ(dialogs.selects + dialogs.formats, 0);
    EXPECT_EQ(Module1::DiscImg->disctype(), MyDiscImg::kADL);
    EXPECT_TRUE(host.questions.empty());
    hold->Release();
    // The same command goes through once the gate is free, which shows that the gate was what
    // stopped it.
    commands.OpenCFImage();
    EXPECT_EQ(dialogs.selects, 1);
}

TEST_F(CardCommands, TheMenuItemsLeadToTheCommands) {
    app::MainMenu menu;
    commands.Register(menu);
    for (const char* item : {"CFCardOpenCFImage", "CFCardFormatCFCard", "CFCardBackupCFCard", "CFCardFullBackupCFCard",
                             "CFCardRestoreCFCard"}) {
        // An item with a handler gives a value, here false; after Unregister() the result is
        // empty. Comparing with an engaged optional keeps the two apart.
        EXPECT_EQ(menu.Choose(item), std::optional<bool>(false)) << item;
    }
    // Four of the five commands begin with the card dialog; formatting has a dialog of its own.
    // All are cancelled, as no callback is set.
    EXPECT_EQ(dialogs.selects, 4);
    EXPECT_EQ(dialogs.formats, 1);
    commands.Unregister(menu);
    EXPECT_FALSE(menu.Choose("CFCardOpenCFImage").has_value());
}

}  // namespace

namespace {

TEST_F(CardCommands, SavingAnOpenPartitionSavesACopyAndTheCardStaysTheDisc) {
    const Bytes disc = SampleDisc(4096);
    CardFile card(dir / "card", 4 * kMiB);
    card.WriteDisc(0, 0, disc);
    dialogs.select = Pick(card.Spec(0));
    commands.OpenCFImage();
    // With padding the copy has the disc's full 4096 sectors, so it can be compared with the
    // sample byte for byte.
    host.options["OptionsPadDiscImages"] = true;
    discDialogs.saveAnswers.push_back(dir / "copy.dat");
    discs.SaveAsCommand();
    EXPECT_EQ(discDialogs.proposals, std::vector<std::string>{"card,0"});
    EXPECT_EQ(ReadWholeFile(dir / "copy.dat"), disc);
    ExpectPartition(card, 0, false);
    // Saving a copy must not make it the current file: the card remains the disc.
    EXPECT_TRUE(Module1::gsFile.empty());
}

}  // namespace

namespace {

TEST_F(CardCommands, BackupsOfRandomMapsStayInsideThePartition) {
    CardFile card(dir / "card", kMiB);  // 2048 sectors
    std::mt19937 rng(21);
    dialogs.select = Pick(card.Spec(0));
    for (int round = 0; round < 40; ++round) {
        Bytes map(512);
        for (auto& b : map) b = static_cast<std::uint8_t>(rng());
        // Odd rounds get a multiple of 3 from 0 to 246, as each run takes three bytes and 82 fit.
        // Even rounds keep a random byte.
        if (round % 2) map[510] = static_cast<std::uint8_t>(3 * (rng() % 83));  // a plausible run count
        card.WriteDisc(0, 0, map);
        // Padding is on for rounds 0 and 1 of every four and off for 2 and 3, so both kinds of map
        // meet both settings, ten times each.
        host.options["OptionsPadDiscImages"] = (round % 4) < 2;
        dialogs.backupFile = dir / "b.dat";
        commands.BackupCFCard();
        const Bytes backup = ReadWholeFile(dir / "b.dat");
        ASSERT_LE(backup.size(), 2048u * 256) << round;
        EXPECT_EQ(backup.size() % 256, 0u);
        // A backup may come out shorter than the 512-byte map, so only the part it has is
        // compared.
        EXPECT_EQ(Bytes(backup.begin(), backup.begin() + static_cast<long>(std::min<std::size_t>(backup.size(), 512))),
                  Bytes(map.begin(), map.begin() + static_cast<long>(std::min<std::size_t>(backup.size(), 512))))
            << round;
        ExpectPartition(card, 0, false);
    }
}

}  // namespace
