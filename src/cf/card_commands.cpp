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
#include "disc/my_disc_img.h"
#include "disc/operation_gate.h"

namespace cf {

CardCommands::CardCommands(CardDialogs& dialogs, browser::DiscCommands& discs, browser::CatalogueDisplay& display)
    : mDialogs(dialogs), mDiscs(discs), mDisplay(display) {}

namespace {

// What the disc image object holds: a dialog that changed it has closed the
// disc that was current.
struct DiscIdentity {
    std::int64_t type = 0;
    std::filesystem::path file;
    bool open = false;
    std::int64_t tracks = 0;
    bool operator==(const DiscIdentity&) const = default;
};

DiscIdentity IdentityOf(const MyDiscImg& disc) {
    return {disc.disctype(), disc.DiscFN(), disc.IsOpen(), disc.Tracks()};
}

}  // namespace

CardCommands::Start CardCommands::Begin(void (CardDialogs::*dialog)()) {
    // A pick re-targets the disc image object: never in the middle of another
    // operation.
    if (ops::Busy() || mDiscs.Busy()) return Start::kNotRun;
    // A dismissed question, or a save that was cancelled or failed, keeps the
    // changed disc.
    if (Module1::gDirty && !mDiscs.QuerySaveChanges()) return Start::kNotRun;
    const DiscIdentity before = IdentityOf(*Module1::DiscImg);
    mRoot = Module1::gsRoot;
    Module1::gCFPick = false;
    (mDialogs.*dialog)();
    if (Module1::gCFPick) return Start::kPicked;
    if (IdentityOf(*Module1::DiscImg) == before) {
        Module1::gsRoot = mRoot;
        return Start::kKept;
    }
    return Start::kLost;
}

void CardCommands::LetGo() {
    Module1::gDirty = false;
    // A later Save must not write the new disc over the old disc's file.
    Module1::gsFile.clear();
}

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
    switch (Begin(&CardDialogs::SelectCard)) {
        case Start::kNotRun:
        case Start::kKept: return false;
        case Start::kPicked:
            LetGo();
            if (!OpenPartition()) BlankDisc();
            break;
        case Start::kLost:
            LetGo();
            BlankDisc();
            break;
    }
    Finish();
    return false;
}

bool CardCommands::FormatCFCard() {
    const Start start = Begin(&CardDialogs::FormatCard);
    if (start == Start::kNotRun || start == Start::kKept) return false;
    // The format has made its own changes: the changed mark is the format's.
    Module1::gsFile.clear();
    // Closing and opening the partition again writes what the format left in
    // the cache to the card and reads the new catalogue fresh.
    if (start != Start::kPicked || !OpenPartition()) {
        Module1::gDirty = false;
        BlankDisc();
    }
    Finish();
    return false;
}

bool CardCommands::Backup(bool whole) {
    const Start start = Begin(&CardDialogs::SelectCard);
    if (start == Start::kNotRun || start == Start::kKept) return false;
    LetGo();
    if (start != Start::kPicked || !OpenPartition()) {
        // Nothing to back up: the disc that was open is gone.
        BlankDisc();
        Finish();
        return false;
    }
    const auto file = mDialogs.ChooseBackupFile(BackupNameOf(Module1::gsRoot));
    if (file) {
        // The backup is a copy: the current disc keeps its name, file and
        // changed state, whatever became of the copy.
        const bool dirty = Module1::gDirty;
        const std::string spec = Module1::gsRoot;
        Module2::SaveDisc_DAT(*file, whole);
        Module1::gDirty = dirty;
        // What the open of the card finished for it (a save a crash left) is
        // written and synced here: where that fails, the card may not hold
        // what the backup does, and the user is told.
        if (const SaveResult synced = SyncCard(); !synced) host::ShowMessage(CannotWriteCard(synced, spec));
    }
    Finish();
    return false;
}

bool CardCommands::BackupCFCard() { return Backup(false); }
bool CardCommands::FullBackupCFCard() { return Backup(true); }

bool CardCommands::RestoreCFCard() {
    const Start start = Begin(&CardDialogs::SelectCard);
    if (start == Start::kNotRun || start == Start::kKept) return false;
    if (start == Start::kPicked) {
        const std::optional<std::filesystem::path> file = mDialogs.ChooseImageToRestore();
        if (!file) {
            // Nothing was replaced: the disc keeps its name.
            Module1::gsRoot = mRoot;
            return false;
        }
        LetGo();
        if (OpenPartition()) {
            const Outcome restored = RestoreCF(*file);
            if (!restored && !restored.message().empty()) host::ShowMessage(restored.message());
            // Reopened, so the map and directories are read from what the card now holds.
            if (!OpenPartition()) BlankDisc();
        } else {
            BlankDisc();
        }
    } else {
        LetGo();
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
