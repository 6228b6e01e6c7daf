#include "commands/list_rows.h"

namespace commands {

std::optional<RowCells> CellsOf(const ListRows& list, std::int64_t row) {
    if (row < 0 || !list.rowCount || row >= list.rowCount()) return std::nullopt;
    if (list.entryOf) {
        const std::optional<adfs::Entry> entry = list.entryOf(row);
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
        if (std::optional<RowCells> cells = CellsOf(list, focus)) acted.rows.push_back({focus, std::move(*cells)});
    }
    if (acted.rows.empty()) return acted;
    acted.primary = acted.rows.front().index;
    for (const SelectedRow& row : acted.rows) {
        if (row.index == focus) acted.primary = focus;
    }
    return acted;
}

}  // namespace commands
