// The file list of the main window as plain data: one row per entry of one ADFS
// directory, read straight from the directory's bytes.
//
// A row holds the seven texts the list shows ("FileName", "Attr", "Seq", "Load",
// "Exec", "Size", "Sector") and the entry they were made from, so that the window
// can act on a row without reading its texts back. A row is a directory row
// exactly when its "Attr" cell holds "D", and a directory row shows its start
// sector in "Load" as six hex digits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "disc/directory.h"

namespace browser {

enum FileListColumn : int { kColName = 0, kColAttr, kColSeq, kColLoad, kColExec, kColSize, kColSector, kFileListColumns };

// Headings and relative widths (percent of the list's width) of the seven columns.
inline constexpr std::array<const char*, kFileListColumns> kFileListHeadings{
    "FileName", "Attr", "Seq", "Load", "Exec", "Size", "Sector"};
inline constexpr std::array<int, kFileListColumns> kFileListWidths{25, 8, 7, 15, 15, 15, 15};

static_assert(kFileListColumns == adfs::kListColumns);

struct FileListRow {
    std::array<std::string, kFileListColumns> cells;
    bool directory = false;  // the "Attr" cell holds "D"
    adfs::Entry entry;       // the entry the row shows: its holder, slot and fields
};

// The rows of the directory at `sector`, in slot order. A directory without its
// leading "Hugo" gives no rows; the listing ends at the first slot whose name is
// empty. Reads through Module1::DiscImg only.
std::vector<FileListRow> ReadFileList(std::int64_t sector);

// Puts rows in ascending name order. Names are compared letter case ignored, as
// the catalogue keeps them on disc; names equal but for case keep a fixed order.
void SortFileList(std::vector<FileListRow>& rows);

// ReadFileList, sorted: what the list shows after a refill.
std::vector<FileListRow> FileListOf(std::int64_t sector);

// The start sector a directory row names ("Load", hex), or -1 for a file row or
// a cell that is no hex number.
std::int64_t DirectorySectorOfRow(const FileListRow& row);

// Parses hex digits ("000107" -> 263); -1 when the text is empty or not hex.
std::int64_t ParseHex(const std::string& text);

}  // namespace browser
