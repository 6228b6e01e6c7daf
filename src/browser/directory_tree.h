// The directory tree of the main window as plain data: one row per directory,
// in the order the tree shows them (each folder followed by its subtree), read
// straight from the directories' bytes.
//
// The rows come from the guarded walk of the disc (disc/directory_walk.h), so a
// damaged catalogue cannot make the tree run away: a directory is descended into
// only once, only when it carries "Hugo" at both ends and lies inside the disc,
// and never deeper than kMaxTreeDepth below the root. Such a directory still
// gets its row, as a plain row without children.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "disc/directory_walk.h"

namespace browser {

// Deeper nesting than this is shown but not descended into.
inline constexpr int kMaxTreeDepth = adfs::kMaxWalkDepth;

struct TreeRow {
    std::string name;          // column 0: the directory's name
    std::int64_t sector = 0;   // column 1: its start sector
    std::int64_t parent = -1;  // column 2: its parent's start sector; -1 for the root
    bool folder = false;       // expandable row ("OPEN.GIF"); otherwise plain ("CLOSED.GIF")
    int depth = 0;             // 0 for the root
};

// The rows below the directory at `sector`, which sits `depth` levels below the
// root: depth first, in slot order. Directories in `shown` (already expanded
// elsewhere in the tree) get rows but are not descended into.
std::vector<TreeRow> SubtreeRows(std::int64_t sector, int depth, const std::set<std::int64_t>& shown = {});

// Every row of a freshly built tree: the root "$" at sector 2 and, when it is a
// folder, the whole hierarchy beneath it.
std::vector<TreeRow> BuildDirectoryTree();

}  // namespace browser
