#include "browser/directory_tree.h"

#include "disc/adfs_layout.h"
#include "disc/catalogue_readers.h"
#include "disc/module1.h"

namespace browser {

std::vector<std::pair<std::string, std::int64_t>> SubdirectoriesOf(std::int64_t sector) {
    std::vector<std::pair<std::string, std::int64_t>> pairs;
    const std::int64_t d = adfs::DirOffset(sector) + adfs::kDirHugo1;
    if (Module1::GetByte(d, 255) != 'H' || Module1::GetByte(d + 1, 255) != 'u' ||
        Module1::GetByte(d + 2, 255) != 'g' || Module1::GetByte(d + 3, 255) != 'o') {
        return pairs;
    }
    for (int slot = 0; slot < adfs::kMaxEntries; ++slot) {
        std::string name = Module2::GetName(sector, slot);
        if (name.empty()) break;
        const std::int64_t e = adfs::EntryOffset(sector, slot);
        if (Module1::GetByte(e + adfs::kAttrDirectory, 255) > 127)
            pairs.emplace_back(std::move(name), Module2::Read24(e + adfs::kEntryStart));
    }
    return pairs;
}

bool CanDescend(std::int64_t sector, int depth, const std::set<std::int64_t>& entered) {
    return depth < kMaxTreeDepth && !entered.contains(sector) && Module2::IsWalkableDirectory(sector) &&
           Module6::DirectoryContainsDirectories(sector);
}

std::vector<TreeRow> SubtreeRows(std::int64_t sector, int depth, std::set<std::int64_t>& entered) {
    // Each level keeps its own list of subdirectories, scanned before any row of
    // it is added, so the levels below never disturb it. An explicit stack keeps
    // a deep (damaged) hierarchy off the call stack.
    struct Level {
        std::int64_t sector;
        int depth;  // depth of the rows this level adds
        std::vector<std::pair<std::string, std::int64_t>> pairs;
        std::size_t next = 0;
    };
    std::vector<TreeRow> rows;
    entered.insert(sector);
    std::vector<Level> stack;
    stack.push_back({sector, depth + 1, SubdirectoriesOf(sector)});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.pairs.size()) {
            stack.pop_back();
            continue;
        }
        auto& [name, child] = level.pairs[level.next++];
        const int childDepth = level.depth;
        const std::int64_t parent = level.sector;
        const bool folder = CanDescend(child, childDepth, entered);
        rows.push_back({std::move(name), child, parent, folder, childDepth});
        if (folder) {
            entered.insert(child);
            stack.push_back({child, childDepth + 1, SubdirectoriesOf(child)});  // `level` is not used past here
        }
    }
    return rows;
}

std::vector<TreeRow> BuildDirectoryTree() {
    std::set<std::int64_t> entered;
    const std::int64_t root = adfs::kRootSector;
    std::vector<TreeRow> rows;
    rows.push_back({Module2::GetDirName(root), root, -1, CanDescend(root, 0, entered), 0});
    if (rows.front().folder) {
        auto below = SubtreeRows(root, 0, entered);
        rows.insert(rows.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
    }
    return rows;
}

}  // namespace browser
