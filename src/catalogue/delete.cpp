// Module2::DeleteFile and Module2::DeleteDirectory: entries removed, their sectors
// given back to the map, and the disc compacted when the map reaches 80 runs.
#include <algorithm>

#include "catalogue/catalogue_editors.h"
#include "catalogue/compaction.h"
#include "catalogue/edit_rules.h"
#include "disc/adfs_layout.h"
#include "disc/catalogue_readers.h"
#include "disc/directory_walk.h"
#include "disc/module1.h"

namespace Module2 {
namespace {

constexpr std::int64_t kCompactAtRuns = 80;

struct Run {
    std::int64_t start;
    std::int64_t length;
};

std::vector<Run> MapRuns() {
    std::vector<Run> runs;
    const std::int64_t count = std::min<std::int64_t>(Module1::FreeSpaceNum, Module1::kFreeSpaceSlots);
    for (std::int64_t i = 0; i < count; ++i) {
        runs.push_back({Module1::FreeSpaceMap[static_cast<std::size_t>(i)],
                        Module1::FreeSpaceLen[static_cast<std::size_t>(i)]});
    }
    return runs;
}

// Release of `count` sectors from `start`. Only the sectors that lie inside
// sectors 7 to the total and that neither a free run nor another object holds
// are given back, so a corrupt entry can never make the map list the map, the
// root, sectors past the disc or another object's sectors as free.
void Release(std::vector<Run>& runs, std::int64_t start, std::int64_t count, catalogue::UsedSectors blocked) {
    const std::int64_t total = catalogue::TotalSectors();
    const std::int64_t from = std::max(start, catalogue::kFirstDataSector);
    const std::int64_t to = std::min(start + count, total);
    if (from >= to) return;
    for (const Run& r : runs) blocked.Add(r.start, r.length);
    for (const auto& [s, n] : blocked.Unused(from, to - from)) {
        const std::int64_t first = s;  // clang does not capture structured bindings
        auto place = std::find_if(runs.begin(), runs.end(), [first](const Run& r) { return r.start > first; });
        runs.insert(place, Run{s, n});
    }
    // Merge every pair of neighbouring runs that meet exactly.
    for (std::size_t k = 0; k + 1 < runs.size();) {
        if (runs[k].start + runs[k].length == runs[k + 1].start) {
            runs[k].length += runs[k + 1].length;
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(k) + 1);
        } else {
            ++k;
        }
    }
}

const std::string kDamagedDirectory = "Cannot Delete Damaged Directory : ";

// True when every directory below `directory` can be entered once: the recursive
// delete then ends, and deletes nothing outside the directory.
bool SoundSubtree(std::int64_t directory) {
    if (directory == adfs::kRootSector ? !IsWalkableDirectory(directory) : !catalogue::IsDirectoryAt(directory)) {
        return false;
    }
    bool sound = true;
    adfs::WalkTree(directory, "", [&](const adfs::WalkItem& item) {
        if (item.isDirectory && (item.skip != adfs::WalkSkip::kNone || !catalogue::IsDirectoryAt(item.start))) {
            sound = false;
            return adfs::WalkStep::kStop;
        }
        return adfs::WalkStep::kContinue;
    });
    return sound;
}

bool DeleteTree(std::int64_t parent, std::int64_t directory, const std::string& name, bool force, bool recursive,
                int depth) {
    // A delete can compact the disc and move both directories.
    Module6::TrackedSector p(parent), d(directory);
    if (recursive) {
        for (;;) {
            const std::string n = GetName(d.get(), 0);
            if (n.empty()) break;
            const catalogue::Entry e = catalogue::ReadEntry(d.get(), 0);
            bool refused;
            if (e[adfs::kAttrDirectory] & 0x80) {
                const std::int64_t child = catalogue::EntryStart(e);
                if (depth >= adfs::kMaxWalkDepth || !catalogue::IsDirectoryAt(child)) {
                    catalogue::Refuse(kDamagedDirectory + n);
                    return true;
                }
                refused = DeleteTree(d.get(), child, n, force, true, depth + 1);
            } else {
                refused = DeleteFile(d.get(), n, false, force);
            }
            if (refused) return true;
        }
    }
    if (p.get() != -1) return DeleteFile(p.get(), name, true, force);
    return false;
}

}  // namespace

bool DeleteFile(std::int64_t sector, const std::string& name, bool isDirectory, bool force) {
    using namespace catalogue;
    if (RefuseUnlessDirectory(sector)) return true;
    const std::int64_t slot = GetPos(sector, name);
    if (slot < 0) return false;
    const Entry entry = ReadEntry(sector, slot);
    if (!force && (entry[adfs::kAttrLocked] & 0x80)) {
        Refuse((isDirectory ? "Cannot Delete Locked Directory : " : "Cannot Delete Locked File : ") + name);
        return true;
    }
    const std::int64_t start = EntryStart(entry);
    if (isDirectory && Module1::GetByte(EntryAt(start, 0), 127) != 0) {
        Refuse("Cannot Delete Non Empty Directory : " + name);
        return true;
    }
    const std::int64_t count = adfs::ObjectSectors(isDirectory, EntryLength(entry));

    std::vector<Run> runs = MapRuns();
    Release(runs, start, count, UsedSectors::FromCatalogue(sector, static_cast<int>(slot)));
    // More runs than the map can hold: only a compaction can write the map, so the
    // delete goes ahead only when the disc can be compacted.
    const bool overflow = runs.size() > static_cast<std::size_t>(Module1::kFreeSpaceSlots);
    if (overflow && Module6::CompactionRefusal(sector, static_cast<int>(slot))) {
        Refuse("Cannot Delete, Free Space Map Full : " + name);
        return true;
    }

    SequenceBump(sector);
    RemoveEntry(sector, static_cast<int>(slot));
    if (overflow) {
        Module6::Compact();
        return false;
    }
    Module1::FreeSpaceNum = static_cast<std::int64_t>(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Module1::FreeSpaceMap[i] = runs[i].start;
        Module1::FreeSpaceLen[i] = runs[i].length;
    }
    MapWriteBack();
    if (Module1::FreeSpaceNum >= kCompactAtRuns) Module6::Compact();
    return false;
}

bool DeleteDirectory(std::int64_t parent, std::int64_t directory, const std::string& name, bool force,
                     bool recursive) {
    // The entry in the parent decides which directory goes: a sector read before
    // an earlier delete compacted the disc may name another object by now.
    if (parent != -1) {
        if (catalogue::RefuseUnlessDirectory(parent)) return true;
        const std::int64_t slot = GetPos(parent, name);
        if (slot < 0) return false;
        const catalogue::Entry e = catalogue::ReadEntry(parent, slot);
        if (e[adfs::kAttrDirectory] & 0x80) directory = catalogue::EntryStart(e);
    }
    // Emptying a directory whose tree loops, or holds something that is no
    // directory, would delete entries outside it or release garbage: refused
    // before anything is written.
    if (recursive && !SoundSubtree(directory)) {
        catalogue::Refuse(kDamagedDirectory + name);
        return true;
    }
    return DeleteTree(parent, directory, name, force, recursive, 1);
}

}  // namespace Module2
