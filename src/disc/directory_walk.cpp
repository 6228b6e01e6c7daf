#include "disc/directory_walk.h"

#include <unordered_set>
#include <vector>

#include "disc/directory.h"
#include "disc/adfs_layout.h"
#include "disc/catalogue_readers.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"

namespace adfs {
namespace {

class Walker {
public:
    Walker(const std::function<WalkStep(const WalkItem&)>& visit, int maxDepth)
        : mVisit(visit), mMaxDepth(maxDepth) {}

    // Reports the entries of `dir` (already marked entered). Each directory is
    // read once, whole: a subdirectory's bytes are read when its entry is met,
    // both to tell whether it can be entered and to enter it.
    bool Enter(const Directory& dir, const std::string& path, int depth) {
        // One item serves every entry of the directory, so its strings keep
        // their room; the path's prefix is the same for all of them.
        WalkItem item;
        item.path.reserve(path.size() + 1 + kNameBytes);
        item.path.append(path).append(1, '.');
        const std::size_t prefix = item.path.size();
        item.depth = depth;
        for (const Entry& e : dir.entries) {
            item.name = e.name;
            item.holder = e.holder;
            item.slot = e.slot;
            item.path.resize(prefix);
            item.path.append(e.name);
            item.bytes = e.bytes;
            item.isDirectory = e.IsDirectory();
            item.start = e.start;
            item.length = e.length;
            item.skip = WalkSkip::kNone;
            Directory child;
            if (item.isDirectory) {
                child = ReadDirectory(item.start);
                if (!child.IsWalkable()) item.skip = WalkSkip::kNotADirectory;
                else if (mEntered.count(item.start)) item.skip = WalkSkip::kAlreadyEntered;
                else if (depth >= mMaxDepth) item.skip = WalkSkip::kTooDeep;
            }
            const WalkStep step = mVisit(item);
            if (step == WalkStep::kStop) return false;
            if (item.isDirectory && item.skip == WalkSkip::kNone && step == WalkStep::kContinue) {
                mEntered.insert(item.start);
                if (!Enter(child, item.path, depth + 1)) return false;
            }
        }
        return true;
    }

    void MarkEntered(std::int64_t sector) { mEntered.insert(sector); }

private:
    const std::function<WalkStep(const WalkItem&)>& mVisit;
    int mMaxDepth;
    std::unordered_set<std::int64_t> mEntered;
};

}  // namespace

bool WalkTree(std::int64_t start, const std::string& startPath,
              const std::function<WalkStep(const WalkItem&)>& visit, int maxDepth) {
    const Directory dir = ReadDirectory(start);
    if (!dir.IsWalkable()) return true;
    Walker walker(visit, maxDepth);
    walker.MarkEntered(start);
    return walker.Enter(dir, startPath, 1);
}

int DepthBelowRoot(std::int64_t sector) {
    int depth = 0;
    if (sector == kRootSector) return depth;
    WalkTree(kRootSector, "$", [&](const WalkItem& item) {
        if (!item.isDirectory || item.start != sector) return WalkStep::kContinue;
        depth = item.depth;
        return WalkStep::kStop;
    });
    return depth;
}

std::int64_t ObjectSectors(bool isDirectory, std::uint32_t length) {
    if (isDirectory) return kDirSectors;
    return (static_cast<std::int64_t>(length) + kSectorBytes - 1) / kSectorBytes;
}

}  // namespace adfs
