#include "disc/directory_walk.h"

#include <unordered_set>
#include <vector>

#include "disc/adfs_fields.h"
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

    // Reports the entries of the directory at `sector` (already marked entered).
    bool Enter(std::int64_t sector, const std::string& path, int depth) {
        std::vector<std::uint8_t> dir(static_cast<std::size_t>(kDirBytes));
        if (Module1::DiscImg) Module1::DiscImg->ReadBytes(DirOffset(sector), dir);
        for (int slot = 0; slot < kMaxEntries; ++slot) {
            const std::uint8_t* e = dir.data() + kDirEntries + kEntryBytes * slot;
            WalkItem item;
            item.name = FieldText(e, kNameBytes);
            if (item.name.empty()) break;
            item.holder = sector;
            item.slot = slot;
            item.path = path + "." + item.name;
            std::copy(e, e + kEntryBytes, item.bytes.begin());
            item.isDirectory = (e[kAttrDirectory] & 0x80) != 0;
            item.start = GetLE(e + kEntryStart, 3);
            item.length = GetLE(e + kEntryLength, 4);
            item.depth = depth;
            if (item.isDirectory) {
                if (!Module2::IsWalkableDirectory(item.start)) item.skip = WalkSkip::kNotADirectory;
                else if (mEntered.count(item.start)) item.skip = WalkSkip::kAlreadyEntered;
                else if (depth >= mMaxDepth) item.skip = WalkSkip::kTooDeep;
            }
            const WalkStep step = mVisit(item);
            if (step == WalkStep::kStop) return false;
            if (item.isDirectory && item.skip == WalkSkip::kNone && step == WalkStep::kContinue) {
                mEntered.insert(item.start);
                if (!Enter(item.start, item.path, depth + 1)) return false;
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
    if (!Module2::IsWalkableDirectory(start)) return true;
    Walker walker(visit, maxDepth);
    walker.MarkEntered(start);
    return walker.Enter(start, startPath, 1);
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
