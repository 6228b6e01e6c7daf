#include "browser/directory_tree.h"

#include "disc/adfs_layout.h"
#include "disc/catalogue_readers.h"

namespace browser {

std::vector<TreeRow> SubtreeRows(std::int64_t sector, int depth, const std::set<std::int64_t>& shown) {
    // Every directory the walk may enter is entered, so each directory is read
    // once: a row is a folder exactly when the walk found a directory entry in it,
    // which is then the next row, one level deeper.
    std::vector<TreeRow> rows;
    adfs::WalkTree(
        sector, "",
        [&](const adfs::WalkItem& item) {
            if (!item.isDirectory) return adfs::WalkStep::kContinue;
            rows.push_back({item.name, item.start, item.holder, false, depth + item.depth});
            const bool enter = item.skip == adfs::WalkSkip::kNone && !shown.contains(item.start);
            return enter ? adfs::WalkStep::kContinue : adfs::WalkStep::kSkip;
        },
        kMaxTreeDepth - depth);
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) rows[i].folder = rows[i + 1].depth == rows[i].depth + 1;
    return rows;
}

std::vector<TreeRow> BuildDirectoryTree() {
    const std::int64_t root = adfs::kRootSector;
    auto below = SubtreeRows(root, 0);
    std::vector<TreeRow> rows;
    rows.reserve(below.size() + 1);
    rows.push_back({Module2::GetDirName(root), root, -1, !below.empty(), 0});
    rows.insert(rows.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
    return rows;
}

}  // namespace browser
