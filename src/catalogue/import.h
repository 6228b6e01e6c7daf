// Import of host files and whole host folders into a directory of the open disc.
//
// A host file's name, load and execution addresses and attributes come from the
// side file beside it (inf_side_file.h), else from the file itself; its bytes go
// into the first free run that holds them and its entry into its sorted place. A
// file of the same name that was on the disc before the import is replaced (a
// locked one only while "Overwrite Locked Files" is checked). A host folder
// becomes a directory, named by its own side file, holding its items imported
// the same way, sub-folders included.
//
// One import (a drop, or a folder with everything in it) never loses one of its
// own items: an item whose disc name an earlier item of the same import already
// has in that directory is stored beside it under a name of its own ("X_Y~2",
// at most 10 characters), and one message at the import's end names them
// ("Files Renamed On Import : ").
//
// Both show their refusals as modal message boxes holding only the text and
// return true, after which the caller imports no further items; what was
// imported before the refusal stays. They leave Module1::gRebuildTree set when a
// folder was imported or a directory made, for the window's refresh.
#pragma once

#include <cstdint>
#include <filesystem>

namespace Module2 {

// Imports the host item `item` into the directory at `sector`. False when it was
// imported, or passed over: a side file, the desktop's ".DS_Store", a link to a
// folder, a FIFO, device or socket. A folder goes on to ImportDirectory. While
// a catalogue::DropImport lives, the import is part of its one session, and a
// folder without a side file is passed over (and named at the drop's end).
bool ImportFile(std::int64_t sector, const std::filesystem::path& item);

// Makes a directory in the directory at `sector` for the host folder `folder`,
// named by the folder's side file, and imports the folder's items into it in
// name order, letter case ignored. True when refused (without a message when
// the folder has no side file or is no folder) or when an item's import was.
bool ImportDirectory(std::int64_t sector, const std::filesystem::path& folder);

}  // namespace Module2
