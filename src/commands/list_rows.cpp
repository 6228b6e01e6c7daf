/*
 * Reads rows through the list's callbacks and settles which of them a command acts on. CellsOf
 * reads one row, RowsActedOn collects rows through it, and AddressRowsActedOn filters that result,
 * so the selection rule stands in one place. A missing rowCount or isSelected callback counts as
 * no rows or nothing selected. RowsNamed words the chosen rows for a dialog.
 */
#include "commands/list_rows.h"

#include <algorithm>

namespace commands {

std::optional<RowCells> CellsOf(const ListRows& list, std::int64_t row) {
    // The count is asked for at each call, so a row number kept from earlier is refused once the
    // list has shrunk below it.
    if (row < 0 || !list.rowCount || row >= list.rowCount()) return std::nullopt;
    if (list.entryOf) {
        const std::optional<adfs::Entry> entry = list.entryOf(row);
        // No falling back to the cell texts here: they could still show an entry that has gone.
        if (!entry) return std::nullopt;
        return adfs::ListTexts(*entry);
    }
    if (!list.cellText) return std::nullopt;
    RowCells cells;
    for (std::size_t c = 0; c < cells.size(); ++c) cells[c] = list.cellText(row, static_cast<int>(c));
    return cells;
}

ActedRows RowsActedOn(const ListRows& list, std::int64_t focus) {
    ActedRows acted;
    const std::int64_t n = list.rowCount ? list.rowCount() : 0;
    for (std::int64_t r = 0; r < n; ++r) {
        if (!list.isSelected || !list.isSelected(r)) continue;
        if (std::optional<RowCells> cells = CellsOf(list, r)) acted.rows.push_back({r, std::move(*cells)});
    }
    // Nothing highlighted: the focus row alone, as long as it shows an entry.
    if (acted.rows.empty()) {
        // A focus of -1 fails the range check in CellsOf, which leaves the result empty and
        // primary at -1.
        if (std::optional<RowCells> cells = CellsOf(list, focus)) acted.rows.push_back({focus, std::move(*cells)});
    }
    if (acted.rows.empty()) return acted;
    acted.primary = acted.rows.front().index;
    for (const SelectedRow& row : acted.rows) {
        if (row.index == focus) acted.primary = focus;
    }
    return acted;
}

ActedRows AddressRowsActedOn(const ListRows& list, std::int64_t focus) {
    const ActedRows all = RowsActedOn(list, focus);
    ActedRows files;
    for (const SelectedRow& row : all.rows) {
        if (IsDirectoryRow(row.cells)) continue;
        files.rows.push_back(row);
        // The first file row is taken at once and gives way when the acted-on primary turns up:
        // files at rows 2 and 5 with primary 5 set 2, then 5.
        if (row.index == all.primary || files.primary < 0) files.primary = row.index;
    }
    return files;
}

std::string RowsNamed(const std::vector<SelectedRow>& rows, std::size_t shown) {
    if (rows.empty()) return {};
    if (rows.size() == 1) return rows.front().cells[kName];
    std::size_t directories = 0;
    for (const SelectedRow& row : rows) directories += IsDirectoryRow(row.cells) ? 1u : 0u;
    const char* kind = directories == 0 ? " Files : " : directories == rows.size() ? " Directories : " : " Entries : ";
    std::string text = std::to_string(rows.size()) + kind;
    // One name is given even when `shown` is 0. With 8 rows and 6 shown, the text ends " And 2
    // More".
    const std::size_t named = std::min(rows.size(), std::max<std::size_t>(shown, 1));
    for (std::size_t i = 0; i < named; ++i) text += (i ? ", " : "") + rows[i].cells[kName];
    if (named < rows.size()) text += " And " + std::to_string(rows.size() - named) + " More";
    return text;
}

}  // namespace commands
