// The directory tree of the main window as plain data: one row per directory,
// in the order the tree shows them (each folder followed by its subtree), read
// straight from the directories' bytes.
//
// A damaged catalogue cannot make the walk run away: a directory is descended
// into only once per walk, only when it carries "Hugo" at both ends and lies
// inside the disc, and never deeper than kMaxTreeDepth below the root. Such a
// directory still gets its row; it is shown as a plain row without children.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace browser {

// Deeper nesting than this is shown but not descended into.
inline constexpr int kMaxTreeDepth = 128;

struct TreeRow {
    std::string name;          // column 0: the directory's name
    std::int64_t sector = 0;   // column 1: its start sector
    std::int64_t parent = -1;  // column 2: its parent's start sector; -1 for the root
    bool folder = false;       // expandable row ("OPEN.GIF"); otherwise plain ("CLOSED.GIF")
    int depth = 0;             // 0 for the root
};

// The subdirectory entries of the directory at `sector` in slot order: name and
// start sector. Nothing when the leading "Hugo" is missing; the scan ends at the
// first slot whose name is empty.
std::vector<std::pair<std::string, std::int64_t>> SubdirectoriesOf(std::int64_t sector);

// Whether a walk that has entered the directories in `entered` may descend into
// the directory at `sector`, `depth` levels below the root: it holds a
// subdirectory, is sound and inside the disc, and is not entered yet.
bool CanDescend(std::int64_t sector, int depth, const std::set<std::int64_t>& entered);

// The rows below the directory at `sector` (which sits `depth` levels below the
// root), depth first in slot order. The directory itself is added to `entered`
// and so is every directory the walk descends into.
std::vector<TreeRow> SubtreeRows(std::int64_t sector, int depth, std::set<std::int64_t>& entered);

// Every row of a freshly built tree: the root "$" at sector 2 and, when it is a
// folder, the whole hierarchy beneath it.
std::vector<TreeRow> BuildDirectoryTree();

}  // namespace browser
