// The catalogue commands of the File, Directory and Disc menus, without their
// windows: what each reads, what it changes through the catalogue editors, and
// what the main window must bring up to date afterwards.
//
// Commands that change the catalogue do nothing while a long operation holds
// the operation gate (ops::Busy()); the windows call them only then.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/list_rows.h"

namespace commands {

// --- export ---------------------------------------------------------------------

// The host's folder chooser; nothing when the user cancels it.
using ChooseFolder = std::function<std::optional<std::filesystem::path>()>;

// Export File: the rows the list's commands act on (RowsActedOn, with the
// focus row `selectedItem`) into a chosen folder, under the wait cursor,
// processing events after each row. Nothing is asked when selectedItem is -1.
// The rows are taken when the folder has been chosen, so a click elsewhere during
// the export cannot change what is written. False when nothing was exported.
bool mnuFileExportFile(std::int64_t selectedItem, const ListRows& list, const ChooseFolder& choose);
// Export Directory: the entries of the directory at `listed` straight into a
// chosen folder (no folder and no side file for the directory itself).
bool mnuDirectoryExportDirectory(std::int64_t listed, const ChooseFolder& choose);

// --- delete -----------------------------------------------------------------------

// What the main window shows after a deletion.
struct AfterDelete {
    bool refresh = false;          // the list (and maybe the tree) must be shown again
    bool rebuildTree = false;      // a directory went, or a compaction moved directories
    bool directoryDeleted = false;
    std::int64_t listed = 2;       // the listed directory's sector now (it may have moved)
};

// Delete File: every selected row (files with DeleteFile, directory rows with
// DeleteDirectory), in list order, stopping at the first refusal. Entries are
// found by name in the listed directory, which is followed through a compaction
// that a deletion may start, so exactly the selected entries go.
AfterDelete DeleteRows(std::int64_t listed, std::int64_t selectedItem, const std::vector<RowCells>& selected,
                       bool force, bool recursive);

// Delete Directory of a tree row: the row's own sector, name and parent.
void DeleteTreeDirectory(std::int64_t parent, std::int64_t sector, const std::string& name, bool force,
                         bool recursive);

// --- addresses and attributes ----------------------------------------------------

// The OK check of the addresses dialog: both lengths first, then the characters.
struct AddressCheck {
    std::string refusal;  // the message; empty when accepted
    std::string load;     // 8 upper-case hex digits when accepted
    std::string exec;
};
AddressCheck CheckAddresses(const std::string& load, const std::string& exec);

// The cells of a row read back from its entry after an edit: Attr, Seq, Load, Exec.
struct EntryCells {
    std::string attr, seq, load, exec;
};
// The entry `name` of the directory at `sector` as the list shows it; nothing
// when the directory does not hold it.
std::optional<EntryCells> ReadEntryCells(std::int64_t sector, const std::string& name);

// Set File Addresses after OK: the entry of every file row the list's commands
// act on (AddressRowsActedOn, with the focus row `focus`), in list order, each
// row's Seq, Load and Exec cells brought up to date from the disc, leaving the
// loop at a row whose entry the directory no longer holds. An empty `load` or
// `exec` leaves each entry's own (the dialog's field left as it was shown, so
// several files keep their own addresses where the user changed nothing).
void ApplyAddresses(std::int64_t sector, const ListRows& list, std::int64_t focus, const std::string& load,
                    const std::string& exec);
// Set File Attributes after OK: the entry of every row the list's commands act
// on (RowsActedOn, with the focus row `focus`), in list order, leaving the loop
// at a row whose entry the directory no longer holds. An attribute given as
// nothing is left as each entry has it (its box left as it was shown, so a
// file locked among others stays locked where the user changed nothing).
void ApplyAttributes(std::int64_t sector, const ListRows& list, std::int64_t focus, std::optional<bool> r,
                     std::optional<bool> w, std::optional<bool> l);

// --- boot option -------------------------------------------------------------------

// The boot option shown: disc byte 509 AND 3.
int ReadBootOption();
// Writes the option (0 to 3) to byte 509 and the checksum of map sector 1 to byte 511.
void WriteBootOption(int option);

// --- contextual menus ----------------------------------------------------------------

// One item of a contextual menu; a submenu has children and no command.
struct MenuEntry {
    std::string text;
    std::vector<MenuEntry> children;
};
// The file list's menu for the row `selectedItem` (-1: none) of a list of
// `rowCount` rows whose Attr cell is `attr`.
std::vector<MenuEntry> ListMenu(std::int64_t selectedItem, std::int64_t rowCount, const std::string& attr);
// The tree's menu: always the same nine items.
std::vector<MenuEntry> TreeMenu();

// The stored name a rename gives: the text trimmed of blanks, cut to 10 characters.
std::string StoredName(const std::string& text);

}  // namespace commands
