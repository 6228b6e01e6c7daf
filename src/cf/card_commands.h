// The CF Card menu: open a card partition as the current disc, format one,
// back one up to a hard-disc image file (its ADFS disc, or the whole
// partition), and restore one from such a file.
//
// Each command first offers to save a changed disc, then shows a card dialog.
// The dialog's scan leaves the current disc alone, so a dialog left without a
// pick (Cancel, its close box, Ok with no card listed), or a restore whose file
// dialog is cancelled, ends the command with nothing changed or written: the
// disc, its name, file and changed mark stay as they were. A pick makes the
// partition the current disc (a partition that cannot be opened is reported,
// and a blank "NewDisc.adl" that names no file takes its place). A format that
// was started and then refused or aborted has closed the disc, which the blank
// disc then replaces. A backup is a copy: the card stays the current disc under
// its own name. While another long operation runs, the commands do nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace app {
class MainMenu;
}
namespace browser {
class CatalogueDisplay;
class DiscCommands;
}  // namespace browser

namespace cf {

// The windows the commands show; the real ones are Qt dialogs, tests fake them.
class CardDialogs {
public:
    virtual ~CardDialogs() = default;
    // The modal "Select CF Card" dialog. A pick leaves its spec in
    // Module1::gsRoot and sets Module1::gCFPick; otherwise the flag stays clear.
    virtual void SelectCard() = 0;
    // The modal "Format CF Card" dialog, which formats the partition it picks
    // (cf::FormatPicked) and leaves the pick as SelectCard does.
    virtual void FormatCard() = 0;
    // A save dialog for the backup file, proposing `proposedName`.
    virtual std::optional<std::filesystem::path> ChooseBackupFile(const std::string& proposedName) = 0;
    // An open dialog for a hard-disc image file (.dat).
    virtual std::optional<std::filesystem::path> ChooseImageToRestore() = 0;
};

class CardCommands {
public:
    CardCommands(CardDialogs& dialogs, browser::DiscCommands& discs, browser::CatalogueDisplay& display);

    // The five menu commands; each returns false.
    bool OpenCFImage();
    bool FormatCFCard();
    bool BackupCFCard();
    bool FullBackupCFCard();
    bool RestoreCFCard();

    // Registers (and drops) the handlers of the CF Card menu's items.
    void Register(app::MainMenu& menu);
    void Unregister(app::MainMenu& menu);

private:
    enum class Start {
        kNotRun,  // busy, or the save offer was dismissed or its save failed
        kKept,    // no pick; the current disc is untouched
        kPicked,  // a partition was picked (and, for a format, formatted)
        kLost,    // no pick, but a format began and closed the current disc
    };
    // The save offer and the card dialog.
    Start Begin(void (CardDialogs::*dialog)());
    // The disc that was open is being replaced: its file and changes go.
    void LetGo();
    // Opens the partition Module1::gsRoot names; reports a failure.
    bool OpenPartition();
    void BlankDisc();
    void Finish();
    bool Backup(bool whole);

    CardDialogs& mDialogs;
    browser::DiscCommands& mDiscs;
    browser::CatalogueDisplay& mDisplay;
    std::string mRoot;  // the current disc's name before the dialog
};

}  // namespace cf
