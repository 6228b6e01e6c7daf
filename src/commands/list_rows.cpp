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

std::vector<SelectedRow> SelectedRows(const ListRows& list) {
    std::vector<SelectedRow> rows;
    const std::int64_t n = list.rowCount ? list.rowCount() : 0;
    for (std::int64_t r = 0; r < n; ++r) {
        if (!list.isSelected || !list.isSelected(r)) continue;
        if (std::optional<RowCells> cells = CellsOf(list, r)) rows.push_back({r, std::move(*cells)});
    }
    return rows;
}

}  // namespace commands
