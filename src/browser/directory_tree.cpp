#include "browser/directory_tree.h"

#include "disc/adfs_layout.h"
#include "disc/catalogue_readers.h"

namespace browser {
namespace {

// A directory row is a folder when the walk will enter it and it holds a
// subdirectory of its own.
bool IsFolder(std::int64_t sector) { return Module6::DirectoryContainsDirectories(sector); }

}  // namespace

std::vector<TreeRow> SubtreeRows(std::int64_t sector, int depth, const std::set<std::int64_t>& shown) {
    std::vector<TreeRow> rows;
    adfs::WalkTree(
        sector, "",
        [&](const adfs::WalkItem& item) {
            if (!item.isDirectory) return adfs::WalkStep::kContinue;
            const bool folder =
                item.skip == adfs::WalkSkip::kNone && !shown.contains(item.start) && IsFolder(item.start);
            rows.push_back({item.name, item.start, item.holder, folder, depth + item.depth});
            return folder ? adfs::WalkStep::kContinue : adfs::WalkStep::kSkip;
        },
        kMaxTreeDepth - depth);
    return rows;
}

std::vector<TreeRow> BuildDirectoryTree() {
    const std::int64_t root = adfs::kRootSector;
    std::vector<TreeRow> rows;
    rows.push_back({Module2::GetDirName(root), root, -1, Module2::IsWalkableDirectory(root) && IsFolder(root), 0});
    if (rows.front().folder) {
        auto below = SubtreeRows(root, 0);
        rows.insert(rows.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
    }
    return rows;
}

}  // namespace browser
