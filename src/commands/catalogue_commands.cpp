/*
 * Carries out the catalogue commands on the current disc: export, delete, addresses, attributes
 * and the boot option, and builds the menus that offer such commands. Rows arrive as the cell
 * texts of the file list, and an entry is looked up by its name in the directory's sector. The
 * address and attribute commands write an entry, read it back through ReadEntryCells and put the
 * result in the list, so the list shows what the disc holds.
 */
#include "commands/catalogue_commands.h"

#include "catalogue/catalogue_editors.h"
#include "catalogue/compaction.h"
#include "catalogue/edit_rules.h"
#include "commands/export.h"
#include "disc/catalogue_readers.h"
#include "disc/disc_text.h"
#include "disc/host_services.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"

namespace commands {

namespace {
constexpr const char* kExportTitle = "Export";
}

// --- export ------------------------------------------------------------------------

bool mnuFileExportFile(std::int64_t selectedItem, const ListRows& list, const ChooseFolder& choose) {
    // Busy is tested before the chooser so that no folder is asked for in vain. The gate is taken
    // only after it, and can still refuse if another operation began while the dialog was open.
    if (selectedItem == -1 || ops::Busy()) return false;
    const std::optional<std::filesystem::path> folder = choose();
    if (!folder) return false;
    auto hold = ops::TryAcquire(kExportTitle);
    if (!hold) return false;
    host::WaitCursorScope wait;
    Exporter exporter;
    std::vector<RowCells> rows;
    for (const SelectedRow& row : RowsActedOn(list, selectedItem).rows) rows.push_back(row.cells);
    exporter.ExportRows(*folder, rows, true);
    exporter.Report();
    // True means that the export was run, whatever Report had to tell.
    return true;
}

bool mnuDirectoryExportDirectory(std::int64_t listed, const ChooseFolder& choose) {
    // A negative sector means that no directory is listed. The gate is tested early and taken
    // late, as in the file export.
    if (listed < 0 || ops::Busy()) return false;
    const std::optional<std::filesystem::path> folder = choose();
    if (!folder) return false;
    auto hold = ops::TryAcquire(kExportTitle);
    if (!hold) return false;
    host::WaitCursorScope wait;
    Exporter exporter;
    exporter.ExportFiles(*folder, listed);
    exporter.Report();
    return true;
}

// --- delete ----------------------------------------------------------------------------

AfterDelete DeleteRows(std::int64_t listed, std::int64_t selectedItem, const std::vector<RowCells>& selected,
                       bool force, bool recursive) {
    AfterDelete after;
    // Without a listed directory the deletion works on sector 2, where ADFS has its root
    // directory.
    if (listed < 0) listed = 2;
    after.listed = listed;
    // Nothing selected: the caller gets a usable directory sector but no request to refresh.
    if (selectedItem < 0) return after;
    after.refresh = true;
    // The listed directory is followed through compactions; every entry is found
    // again by its name in it, never by a sector read before a deletion.
    Module6::TrackedSector dir(listed);
    // Compared again after the loop: a compaction can move directories, so the tree is rebuilt
    // even when only files were deleted.
    const std::uint64_t compactions = Module6::CompactionCount();
    for (const RowCells& row : selected) {
        const std::string& name = row[kName];
        if (IsDirectoryRow(row)) {
            const std::int64_t sector = Module2::GetSector(dir.get(), name);
            // A true result from either delete ends the whole command. With rows A, B and C, a
            // true for B means that C is not tried, while the deletion of A stands and is still
            // reported in the result.
            if (Module2::DeleteDirectory(dir.get(), sector, name, force, recursive)) break;
            after.directoryDeleted = true;
        } else if (Module2::DeleteFile(dir.get(), name, false, force)) {
            break;
        }
    }
    after.listed = dir.get();
    after.rebuildTree = after.directoryDeleted || Module6::CompactionCount() != compactions;
    return after;
}

void DeleteTreeDirectory(std::int64_t parent, std::int64_t sector, const std::string& name, bool force,
                         bool recursive) {
    if (parent < 0) return;  // the root keeps itself
    (void)Module2::DeleteDirectory(parent, sector, name, force, recursive);
}

// --- addresses and attributes ------------------------------------------------------------

namespace {

// Accepts upper-case digits only, so the text goes through Upper first. Empty text would pass,
// which is why CheckAddresses tests the lengths before this.
bool AllHex(const std::string& text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Fills up with zeros on the left to eight digits: "1900" becomes "000000001900", whose last eight
// are "00001900". A longer text would lose its leading digits, so its length must be checked
// beforehand.
std::string Padded(const std::string& text) {
    const std::string t = "00000000" + text;
    return t.substr(t.size() - 8);
}

}  // namespace

// Both lengths are tested before any character, so load "XYZ" with an empty exec is refused for
// the length of exec. The load and exec of the result are filled in only when both addresses pass,
// in upper case and eight digits long.
AddressCheck CheckAddresses(const std::string& load, const std::string& exec) {
    AddressCheck check;
    if (load.empty() || load.size() > 8) {
        check.refusal = "Load Address Is Wrong Length";
        return check;
    }
    if (exec.empty() || exec.size() > 8) {
        check.refusal = "Exec Address Is Wrong Length";
        return check;
    }
    const std::string l = Upper(Padded(load));
    const std::string e = Upper(Padded(exec));
    if (!AllHex(l)) {
        check.refusal = "Load Address Contains Illegal Characters";
        return check;
    }
    if (!AllHex(e)) {
        check.refusal = "Exec Address Contains Illegal Characters";
        return check;
    }
    check.load = l;
    check.exec = e;
    return check;
}

std::optional<EntryCells> ReadEntryCells(std::int64_t sector, const std::string& name) {
    const std::int64_t n = Module2::GetPos(sector, name);
    if (n < 0) return std::nullopt;
    // The disc address of entry n: five header bytes come before the entries, which take 26 bytes
    // each. For sector 2 and n = 3 that is 512 + 5 + 78 = 595.
    const std::int64_t e = sector * 256 + 5 + 26 * n;
    // Within the entry the load address starts at byte 10, the exec address at 14, and the
    // sequence number is the last byte, 25.
    return EntryCells{Module4::FileAttr(e), "(" + Module3::Get1Hex(e + 25) + ")", Module3::Get4Hex(e + 10),
                      Module3::Get4Hex(e + 14)};
}

void ApplyAddresses(std::int64_t sector, const ListRows& list, std::int64_t focus, const std::string& load,
                    const std::string& exec) {
    for (const SelectedRow& row : AddressRowsActedOn(list, focus).rows) {
        const std::string& name = row.cells[kName];
        // An empty address means "keep": the row's own cell is written back. Over several rows, an
        // empty load with a given exec leaves each load as it was and gives all of them the same
        // exec.
        Module2::SetFileAddr(sector, name, load.empty() ? row.cells[kLoad] : load, exec.empty() ? row.cells[kExec] : exec);
        const std::optional<EntryCells> cells = ReadEntryCells(sector, name);
        // The name is no longer found in this directory, so the list and the disc disagree and the
        // remaining rows are left alone.
        if (!cells) break;
        list.setCellText(row.index, kSeq, cells->seq);
        list.setCellText(row.index, kLoad, cells->load);
        list.setCellText(row.index, kExec, cells->exec);
    }
    Module3::ShowFree();
}

void ApplyAttributes(std::int64_t sector, const ListRows& list, std::int64_t focus, std::optional<bool> r,
                     std::optional<bool> w, std::optional<bool> l) {
    for (const SelectedRow& row : RowsActedOn(list, focus).rows) {
        const std::string& name = row.cells[kName];
        const std::string& own = row.cells[kAttr];
        auto has = [&own](char letter) { return own.find(letter) != std::string::npos; };
        // A flag without a value falls back to the letter in the row's own cell, so L can be set
        // across a mixed selection while each file keeps its own R and W.
        Module2::SetFileAttr(sector, name, r.value_or(has('R')), w.value_or(has('W')), l.value_or(has('L')));
        const std::optional<EntryCells> cells = ReadEntryCells(sector, name);
        if (!cells) break;
        list.setCellText(row.index, kAttr, cells->attr);
        list.setCellText(row.index, kSeq, cells->seq);
    }
    Module3::ShowFree();
}

// --- boot option ----------------------------------------------------------------------------

int ReadBootOption() { return Module1::DiscImg ? (Module1::DiscImg->Data(509) & 3) : 0; }

void WriteBootOption(int option) {
    if (!Module1::DiscImg) return;
    // Two bits are kept, so the stored option is 0 to 3; 5 would be stored as 1.
    Module1::DiscImg->SetData(509, static_cast<std::uint8_t>(option & 3));
    // Byte 511 is the checksum of the map sector starting at byte 256, which includes the option.
    // It is worked out after the option is in place, since ADFS takes a map with a wrong checksum
    // for a bad one.
    Module1::DiscImg->SetData(511, static_cast<std::uint8_t>(Module3::CalcCRC(256)));
}

// --- contextual menus -----------------------------------------------------------------------

std::vector<MenuEntry> ListMenu(std::int64_t selectedItem, std::int64_t rowCount, const std::string& attr) {
    std::vector<MenuEntry> menu;
    // Without a selected row the menu has no View entries. As directory is then false too, "Set
    // File Addresses..." is still offered; only a directory row drops it.
    const bool row = selectedItem >= 0 && rowCount > 0;
    const bool directory = row && attr.find('D') != std::string::npos;
    if (directory) {
        for (const char* t : {"View As *CAT", "View As *CATALL", "View As *EX", "View As *EXALL"}) menu.push_back({t, {}});
    } else if (row) {
        for (const char* t : {"View As Text", "View As Basic", "Disassemble File", "View As Hex", "View As Wordwise",
                              "View As Teletext"})
            menu.push_back({t, {}});
        MenuEntry modes{"View As Mode", {}};
        for (const char* t : {"Mode 0", "Mode 1", "Mode 2", "Mode 4", "Mode 5"}) modes.children.push_back({t, {}});
        menu.push_back(modes);
    }
    menu.push_back({"Select All", {}});
    menu.push_back({"Set File Attributes...", {}});
    if (!directory) menu.push_back({"Set File Addresses...", {}});
    for (const char* t : {"Delete File", "Rename File...", "Export File..."}) menu.push_back({t, {}});
    return menu;
}

std::vector<MenuEntry> TreeMenu() {
    std::vector<MenuEntry> menu;
    for (const char* t : {"New Directory...", "Delete Directory...", "Rename Directory...", "Export Directory...",
                          "Set Title...", "View As *CAT", "View As *CATALL", "View As *EX", "View As *EXALL"})
        menu.push_back({t, {}});
    return menu;
}

std::string StoredName(const std::string& text) {
    // Stripped before the cut, so that white space taken out does not use up any of the ten
    // characters an ADFS name can have. A name of twelve letters keeps its first ten.
    std::string name = catalogue::StripWhiteSpace(text);
    if (name.size() > 10) name.resize(10);
    return name;
}

}  // namespace commands
