// What the catalogue commands read and write of the main window's file list.
//
// The main window's rows carry their entries: a command reads a row through
// entryOf, so what it acts on is the entry the row shows, whatever its texts
// say. A list of texts alone (entryOf left empty) is read from its cells.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "disc/directory.h"

namespace commands {

// The cells of one file-list row: FileName, Attr, Seq, Load, Exec, Size, Sector.
using RowCells = std::array<std::string, 7>;
enum Column { kName = 0, kAttr = 1, kSeq = 2, kLoad = 3, kExec = 4, kSize = 5, kSector = 6 };
static_assert(std::tuple_size_v<RowCells> == adfs::kListColumns);

struct ListRows {
    std::function<std::int64_t()> rowCount;
    std::function<std::string(std::int64_t row, int column)> cellText;
    std::function<bool(std::int64_t row)> isSelected;
    std::function<void(std::int64_t row, int column, const std::string& text)> setCellText;
    // The entry a row shows, as the disc holds it now; nothing when it has gone.
    std::function<std::optional<adfs::Entry>(std::int64_t row)> entryOf;
};

// A row is a directory row when its attribute letters hold "D".
inline bool IsDirectoryRow(const RowCells& row) { return row[kAttr].find('D') != std::string::npos; }

// What row `row` shows: its entry's texts, or for a list of texts its cells.
// Nothing for a row out of range or whose entry has gone.
std::optional<RowCells> CellsOf(const ListRows& list, std::int64_t row);

// One row of the list with what it shows.
struct SelectedRow {
    std::int64_t index = 0;
    RowCells cells;
};

// The rows a list command acts on, the one rule every command of the list asks
// (rename, the views, attributes, addresses, delete, export, drag-out, the
// contextual menu and the menu enabling): the rows the list shows highlighted,
// in list order; with none highlighted, the focus row. Moving the focus without
// selecting (Ctrl with an arrow) leaves the highlight where it was, and the
// highlight is what the commands act on, as in a desktop's file manager.
// `primary` is the one row a single-row command acts on and a dialog fills its
// fields from: the focus row when it is one of them, else the first of them;
// -1 when there is none. A row whose entry has gone is left out.
struct ActedRows {
    std::vector<SelectedRow> rows;
    std::int64_t primary = -1;
};
ActedRows RowsActedOn(const ListRows& list, std::int64_t focus);

// The rows Set File Addresses changes: the file rows of RowsActedOn (a
// directory has no addresses), with `primary` the row its dialog fills from:
// the acted-on primary row when it is a file, else the first file row.
ActedRows AddressRowsActedOn(const ListRows& list, std::int64_t focus);

// The rows a dialog will change, named as it shows them: one row by its name
// alone ("Castle"), several by their number and names ("3 Files : Castle,
// Chardes, Cloud"; "Directories" or "Entries" when directories are among them).
// Past `shown` names the rest are counted: "12 Files : A, B, C, D, E, F And 6 More".
std::string RowsNamed(const std::vector<SelectedRow>& rows, std::size_t shown = 6);

}  // namespace commands
