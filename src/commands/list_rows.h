// What the catalogue commands read and write of the main window's file list.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace commands {

// The cells of one file-list row: FileName, Attr, Seq, Load, Exec, Size, Sector.
using RowCells = std::array<std::string, 7>;
enum Column { kName = 0, kAttr = 1, kSeq = 2, kLoad = 3, kExec = 4, kSize = 5, kSector = 6 };

struct ListRows {
    std::function<std::int64_t()> rowCount;
    std::function<std::string(std::int64_t row, int column)> cellText;
    std::function<bool(std::int64_t row)> isSelected;
    std::function<void(std::int64_t row, int column, const std::string& text)> setCellText;
};

// A row is a directory row when its attribute letters hold "D".
inline bool IsDirectoryRow(const RowCells& row) { return row[kAttr].find('D') != std::string::npos; }

RowCells CellsOf(const ListRows& list, std::int64_t row);

// The selected rows in list order, with their indexes.
struct SelectedRow {
    std::int64_t index = 0;
    RowCells cells;
};
std::vector<SelectedRow> SelectedRows(const ListRows& list);

}  // namespace commands
