// The editors of the open disc's catalogue.
//
// Each works in place on Module1::DiscImg and the map copy (see edit_rules.h),
// shows its refusals itself as modal message boxes holding only the text, and
// leaves the directory tree, the file list and the status line to its caller.
// Directories are given by their first sector; the root "$" is sector 2. A
// sector that holds no directory is refused ("Cannot Change Damaged Directory")
// before anything is written.
//
// A delete can compact the whole disc before it returns (when the map reaches 80
// runs), after which objects, directories included, may lie at other sectors.
// A caller that goes on with sectors it read before a delete holds them in
// Module6::TrackedSector handles (compaction.h), which follow their objects.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/edit_rules.h"

namespace Module2 {

// Makes an empty directory named `name` (its first 10 characters) in the directory
// at `parent`. Returns the new directory's first sector, or -1 when refused. A
// directory is made only where every walk of the tree still enters it: not
// below a parent as deep as the walk's depth limit.
std::int64_t NewDirectory(std::int64_t parent, const std::string& name);
// The same, for an edit that already knows the sectors the catalogue's objects
// use (an import making many directories), so the catalogue is not walked again;
// `parentDepth` is the parent's depth below "$" when known, else -1.
std::int64_t NewDirectory(std::int64_t parent, const std::string& name, const catalogue::UsedSectors& used,
                          int parentDepth = -1);

// Gives the directory at `sector` a new title (title character rule).
void SetTitle(std::int64_t sector, const std::string& title);
// Sets the load and execution addresses (hex texts, up to 8 digits) of the entry
// `name` in the directory at `sector`. An absent name writes nothing.
void SetFileAddr(std::int64_t sector, const std::string& name, const std::string& load, const std::string& exec);
// Sets or clears the R, W and L attributes of the entry `name`. An absent name
// writes nothing.
void SetFileAttr(std::int64_t sector, const std::string& name, bool r, bool w, bool l);

// Renames the entry `oldName` of the directory at `sector` to `newName`; `force`
// renames a locked entry. True when refused (nothing changed), false when done.
bool RenameFile(const std::string& newName, const std::string& oldName, std::int64_t sector, bool force);

// Deletes the entry `name` of the directory at `sector` (an empty directory when
// `isDirectory`) and gives its sectors back to the map; `force` deletes a locked
// entry. True when refused (nothing changed); false when deleted or absent.
bool DeleteFile(std::int64_t sector, const std::string& name, bool isDirectory, bool force);
// Deletes the directory whose entry in `parent` is `name` (its sector is taken
// from that entry; `directory` counts only when the parent is -1); with
// `recursive` its contents first, in name order, depth first. A parent of -1
// keeps the directory itself and only empties it. True when a removal was refused
// (what was removed before it stays removed); a recursive delete of a tree that
// loops or holds a damaged directory is refused before anything is written.
bool DeleteDirectory(std::int64_t parent, std::int64_t directory, const std::string& name, bool force,
                     bool recursive);

}  // namespace Module2
