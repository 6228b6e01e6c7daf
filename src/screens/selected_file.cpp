/*
 * Finds out which file a view is to show and reads its bytes from the disc. SelectedRowOf wraps a
 * list in a callable that asks SelectedFileOf for the current row at each call. The start sector
 * and length it yields are what a caller passes on to DiscBytes.
 */
#include "screens/selected_file.h"

#include <algorithm>

#include "disc/entry_bytes.h"
#include "disc/module1.h"

namespace screens {

std::int64_t HexCellValue(const std::string& text) {
    std::uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else break;
        // The list's cells hold at most 8 digits; a longer run saturates.
        if (value > (static_cast<std::uint64_t>(INT64_MAX) >> 4)) return INT64_MAX;
        // The check above keeps value below 2^59, so adding four bits cannot reach the sign bit.
        // "1F" gives 1 x 16 + 15 = 31.
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return static_cast<std::int64_t>(value);
}

std::optional<SelectedFile> SelectedFileOf(const app::FileListAccess& list, std::int64_t selectedItem) {
    if (selectedItem < 0 || !list.rowCount) return std::nullopt;
    if (selectedItem >= list.rowCount()) return std::nullopt;
    SelectedFile file;
    // Entries take precedence over cell texts; the hex cells are parsed only when the list offers
    // no entryOf.
    if (list.entryOf) {
        const std::optional<adfs::Entry> entry = list.entryOf(selectedItem);
        if (!entry) return std::nullopt;
        // A directory row shows no size or sector: it reads as an empty file at 0.
        file.name = entry->name;
        if (!entry->IsDirectory()) {
            file.length = entry->length;
            file.startSector = entry->start;
        }
        return file;
    }
    if (!list.cellText) return std::nullopt;
    file.name = list.cellText(selectedItem, 0);
    file.length = HexCellValue(list.cellText(selectedItem, 5));
    file.startSector = HexCellValue(list.cellText(selectedItem, 6));
    return file;
}

SelectedFileSource SelectedRowOf(app::FileListAccess list) {
    return [list = std::move(list)] { return SelectedFileOf(list, Module1::mSelectedItem); };
}

std::vector<std::uint8_t> DiscBytes(std::int64_t startSector, std::int64_t offset, std::int64_t count) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max<std::int64_t>(0, count)), 0);
    if (count <= 0) return out;
    // The read starts at the sector itself, so it must also cover the skipped bytes: offset 104
    // and count 1000 ask for 1104 bytes, of which 104 to 1103 are copied. A shorter result leaves
    // zeros at the end of out.
    const std::vector<std::uint8_t> entry = disc::ReadEntryBytes(startSector, offset + count);
    // The entry's bytes are at most offset + count long, so they fit in 64 bits.
    const auto have = static_cast<std::int64_t>(entry.size());
    if (offset >= 0 && have > offset)
        std::copy(entry.begin() + offset, entry.begin() + std::min<std::int64_t>(have, offset + count), out.begin());
    return out;
}

}  // namespace screens
