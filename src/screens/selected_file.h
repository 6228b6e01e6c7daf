// The file a screen or teletext view shows: the main list's selected row, read
// again at every render so the view follows the selection of that moment.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"

namespace screens {

struct SelectedFile {
    std::string name;              // the row's entry's name
    std::int64_t length = 0;       // its length; 0 for a directory
    std::int64_t startSector = 0;  // its start sector; 0 for a directory
};

// Where a view takes its file from; nothing when no row is selected.
using SelectedFileSource = std::function<std::optional<SelectedFile>()>;

// A hex cell read as a number: its leading hex digits (none reads as 0).
std::int64_t HexCellValue(const std::string& text);

// The row `selectedItem` of the list, or nothing when that index names no row
// (none selected, the list was refilled with fewer rows since, or the row's
// entry has gone). A list of texts alone is read from its "FileName", "Size"
// and "Sector" cells (hex; empty reads as 0).
std::optional<SelectedFile> SelectedFileOf(const app::FileListAccess& list, std::int64_t selectedItem);

// A source reading the list's row Module1::mSelectedItem at each call.
SelectedFileSource SelectedRowOf(app::FileListAccess list);

// `count` bytes of the disc from `startSector` x 256 + `offset`; bytes that lie
// past the disc's end read as 0.
std::vector<std::uint8_t> DiscBytes(std::int64_t startSector, std::int64_t offset, std::int64_t count);

}  // namespace screens
