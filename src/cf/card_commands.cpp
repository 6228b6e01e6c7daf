#include "cf/card_commands.h"

#include "app/handler_registry.h"
#include "app/main_menu.h"
#include "browser/catalogue_display.h"
#include "browser/disc_commands.h"
#include "cf/card_partition.h"
#include "cf/card_restore.h"
#include "disc/host_services.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"

namespace cf {

CardCommands::CardCommands(CardDialogs& dialogs, browser::DiscCommands& discs, browser::CatalogueDisplay& display)
    : mDialogs(dialogs), mDiscs(discs), mDisplay(display) {}

bool CardCommands::Begin(void (CardDialogs::*dialog)()) {
    // The card scan re-targets the disc image object: never in the middle of
    // another operation.
    if (ops::Busy() || mDiscs.Busy()) return false;
    // A dismissed question, or a save that was cancelled or failed, keeps the
    // changed disc: the scan would lose it.
    if (Module1::gDirty && !mDiscs.QuerySaveChanges()) return false;
    // The disc is replaced from here on: its changes were saved or let go.
    Module1::gDirty = false;
    Module1::gCFPick = false;
    (mDialogs.*dialog)();
    // Whatever the dialog did, the disc that had a host file is gone: a later
    // Save must not write the new disc over that file.
    Module1::gsFile.clear();
    return true;
}

bool CardCommands::OpenPick() { return Module1::gCFPick && OpenPartition(); }

bool CardCommands::OpenPartition() {
    const Outcome opened = Module2::LoadDisc_CF(Module1::gsRoot);
    if (opened) return true;
    host::ShowMessage(opened.message());
    Module1::gCFPick = false;
    return false;
}

void CardCommands::BlankDisc() { mDiscs.MakeBlankStartDisc(); }

void CardCommands::Finish() {
    mDisplay.RebuildTree();
    browser::ShowWindowTitle();
}

bool CardCommands::OpenCFImage() {
    if (!Begin(&CardDialogs::SelectCard)) return false;
    if (!OpenPick()) BlankDisc();
    Finish();
    return false;
}

bool CardCommands::FormatCFCard() {
    if (!Begin(&CardDialogs::FormatCard)) return false;
    // Closing and opening the partition again writes what the format left in
    // the cache to the card and reads the new catalogue fresh.
    if (!OpenPick()) BlankDisc();
    Finish();
    return false;
}

bool CardCommands::Backup(bool whole) {
    if (!Begin(&CardDialogs::SelectCard)) return false;
    if (!OpenPick()) BlankDisc();
    const bool card = Module1::gCFPick;
    const auto file = mDialogs.ChooseBackupFile(card ? BackupNameOf(Module1::gsRoot) : Module1::gsRoot);
    if (file) {
        // The backup is a copy: the current disc keeps its name, file and
        // changed state, whatever became of the copy.
        const bool dirty = Module1::gDirty;
        Module2::SaveDisc_DAT(*file, whole);
        Module1::gDirty = dirty;
        if (card) SyncCard();
    }
    Finish();
    return false;
}

bool CardCommands::BackupCFCard() { return Backup(false); }
bool CardCommands::FullBackupCFCard() { return Backup(true); }

bool CardCommands::RestoreCFCard() {
    if (!Begin(&CardDialogs::SelectCard)) return false;
    std::optional<std::filesystem::path> file;
    if (Module1::gCFPick) file = mDialogs.ChooseImageToRestore();
    if (file && OpenPick()) {
        const Outcome restored = RestoreCF(*file);
        if (!restored && !restored.message().empty()) host::ShowMessage(restored.message());
        // Reopened, so the map and directories are read from what the card now holds.
        if (!OpenPartition()) BlankDisc();
    } else {
        BlankDisc();
    }
    Finish();
    return false;
}

void CardCommands::Register(app::MainMenu& menu) {
    menu.Register(app::HandlerName("CFCardOpenCFImage"), [this] { return OpenCFImage(); });
    menu.Register(app::HandlerName("CFCardFormatCFCard"), [this] { return FormatCFCard(); });
    menu.Register(app::HandlerName("CFCardBackupCFCard"), [this] { return BackupCFCard(); });
    menu.Register(app::HandlerName("CFCardFullBackupCFCard"), [this] { return FullBackupCFCard(); });
    menu.Register(app::HandlerName("CFCardRestoreCFCard"), [this] { return RestoreCFCard(); });
}

void CardCommands::Unregister(app::MainMenu& menu) {
    for (const char* item : {"CFCardOpenCFImage", "CFCardFormatCFCard", "CFCardBackupCFCard", "CFCardFullBackupCFCard",
                             "CFCardRestoreCFCard"})
        menu.Unregister(app::HandlerName(item));
}

}  // namespace cf
