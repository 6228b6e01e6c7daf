#include "catalogue/compaction.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "catalogue/edit_rules.h"
#include "disc/adfs_layout.h"
#include "disc/catalogue_readers.h"
#include "disc/directory_walk.h"
#include "disc/host_services.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"

namespace Module6 {
namespace {

const std::string kRefusal = "Cannot Compact Disc, ";

// The objects below a directory as the walk found them, with each object's holder
// as an index into the list.
struct Listing {
    std::vector<FileData> records;  // record 0 is the starting directory
    std::vector<std::size_t> holder;
    std::optional<std::string> refusal;
};

bool IsAncestor(const Listing& list, std::size_t index, std::int64_t sector) {
    for (std::size_t i = index;; i = list.holder[i]) {
        if (list.records[i].FileSector == sector) return true;
        if (i == 0) return false;
    }
}

Listing List(std::int64_t start, std::int64_t exceptHolder, int exceptSlot) {
    Listing list;
    FileData top;
    top.FileName = Module2::GetDirName(start);
    top.FileType = 0;
    top.DirSector = Module2::Read24(adfs::DirOffset(start) + adfs::kDirParent);
    top.FileSector = start;
    top.NumSector = adfs::kDirSectors;
    top.Path = start == adfs::kRootSector ? "$" : top.FileName;
    list.records.push_back(top);
    list.holder.push_back(0);

    const std::int64_t total = catalogue::TotalSectors();
    std::unordered_map<std::int64_t, std::size_t> entered{{start, 0}};
    auto refuse = [&](const std::string& why) {
        if (!list.refusal) list.refusal = kRefusal + why;
    };
    adfs::WalkTree(start, top.Path, [&](const adfs::WalkItem& item) {
        if (item.holder == exceptHolder && item.slot == exceptSlot) return adfs::WalkStep::kSkip;
        const auto holder = entered.find(item.holder);
        if (holder == entered.end()) return adfs::WalkStep::kStop;  // cannot happen: the walk entered it
        FileData r;
        r.FileName = item.name;
        r.FileType = item.isDirectory ? 0 : 1;
        r.DirSector = item.holder;
        r.FileSector = item.start;
        r.NumSector = adfs::ObjectSectors(item.isDirectory, item.length);
        r.Slot = item.slot;
        r.Path = item.path;
        list.records.push_back(r);
        list.holder.push_back(holder->second);

        if (item.isDirectory) {
            switch (item.skip) {
                case adfs::WalkSkip::kNone: entered[item.start] = list.records.size() - 1; break;
                case adfs::WalkSkip::kNotADirectory: refuse("Directory Damaged : " + item.path); break;
                case adfs::WalkSkip::kAlreadyEntered:
                    refuse((IsAncestor(list, holder->second, item.start) ? "Directory Loop : "
                                                                          : "Directory Listed Twice : ") +
                           item.path);
                    break;
                case adfs::WalkSkip::kTooDeep: refuse("Directories Too Deep : " + item.path); break;
            }
        }
        // An empty file takes no sector: it lies nowhere and never moves.
        if (r.NumSector > 0 && (r.FileSector < catalogue::kFirstDataSector || r.FileSector + r.NumSector > total)) {
            refuse("Object Outside Disc : " + item.path);
        }
        return adfs::WalkStep::kContinue;
    });
    return list;
}

// Indices of the records from 1 on that take sectors, in ascending order of
// first sector.
std::vector<std::size_t> SortedBySector(const Listing& list) {
    std::vector<std::size_t> order;
    for (std::size_t i = 1; i < list.records.size(); ++i)
        if (list.records[i].NumSector > 0) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return list.records[a].FileSector < list.records[b].FileSector;
    });
    return order;
}

Listing ListForCompaction(std::int64_t exceptHolder, int exceptSlot) {
    Listing list = List(adfs::kRootSector, exceptHolder, exceptSlot);
    const std::int64_t total = Module2::Read24(adfs::kMapTotal);
    // Without its root nothing of the disc is listed, and all of it would count as free.
    if (!Module2::IsWalkableDirectory(adfs::kRootSector)) {
        list.refusal = kRefusal + "Directory Damaged : $";
    } else if (total < catalogue::kFirstDataSector || total * adfs::kSectorBytes > Module1::DiscImg->Limit()) {
        list.refusal = kRefusal + "Disc Size Wrong : " + std::to_string(total);
    }
    if (list.refusal) return list;
    const auto order = SortedBySector(list);
    for (std::size_t k = 1; k < order.size(); ++k) {
        const FileData& a = list.records[order[k - 1]];
        const FileData& b = list.records[order[k]];
        if (a.FileSector + a.NumSector > b.FileSector) {
            list.refusal = kRefusal + "Objects Overlap : " + a.Path + ", " + b.Path;
            break;
        }
    }
    return list;
}

// Copies `count` sectors from `from` down to `to` (to < from), lowest first in
// large pieces, so an overlap of the two ranges does no harm.
void MoveSectors(std::int64_t from, std::int64_t to, std::int64_t count, std::vector<std::uint8_t>& buffer) {
    MyDiscImg& disc = *Module1::DiscImg;
    const std::int64_t piece = static_cast<std::int64_t>(buffer.size()) / adfs::kSectorBytes;
    for (std::int64_t done = 0; done < count; done += piece) {
        const std::int64_t n = std::min(piece, count - done);
        std::span<std::uint8_t> chunk(buffer.data(), static_cast<std::size_t>(n * adfs::kSectorBytes));
        disc.ReadBytes((from + done) * adfs::kSectorBytes, chunk);
        disc.WriteBytes((to + done) * adfs::kSectorBytes, chunk);
    }
}

std::uint64_t gCompactions = 0;
TrackedSector* gTracked = nullptr;

}  // namespace

void BuildFileList(std::int64_t directory) {
    Listing list = List(directory, -1, -1);
    FileList.resize(static_cast<std::size_t>(FileCnt));
    for (auto& r : list.records) FileList.push_back(std::move(r));
    FileCnt = static_cast<std::int64_t>(FileList.size());
}

std::optional<std::string> CompactionRefusal(std::int64_t exceptHolder, int exceptSlot) {
    return ListForCompaction(exceptHolder, exceptSlot).refusal;
}

bool Compact() {
    Module1::MsgBar("Compacting Disc");
    host::SetWaitCursor(true);
    Listing list = ListForCompaction(-1, -1);
    if (list.refusal) {
        host::SetWaitCursor(false);
        catalogue::Refuse(*list.refusal);
        return false;
    }

    auto& records = list.records;
    const auto order = SortedBySector(list);
    std::vector<std::pair<std::int64_t, std::int64_t>> moves;
    std::vector<bool> wasMoved(records.size(), false);

    // Like any other change, the moves are held by the disc image object until
    // the disc is saved: an image used in place is not touched here, so a
    // crash leaves it as it was, and its save is atomic.
    // First every object's bytes move down, in disc order; objects that follow
    // each other without a gap move together, by one copy. The catalogue is
    // written only afterwards, once every object's final place is known, so the
    // moves are plain large copies.
    std::vector<std::uint8_t> buffer(1 << 20);
    std::int64_t next = catalogue::kFirstDataSector;
    for (std::size_t k = 0; k < order.size();) {
        FileData& first = records[order[k]];
        if (first.FileSector == next) {
            next += first.NumSector;
            ++k;
            continue;
        }
        std::size_t end = k + 1;
        std::int64_t batchEnd = first.FileSector + first.NumSector;
        while (end < order.size() && records[order[end]].FileSector == batchEnd) {
            batchEnd += records[order[end]].NumSector;
            ++end;
        }
        const std::int64_t shift = first.FileSector - next;
        MoveSectors(first.FileSector, next, batchEnd - first.FileSector, buffer);
        for (std::size_t j = k; j < end; ++j) {
            FileData& r = records[order[j]];
            moves.emplace_back(r.FileSector, r.FileSector - shift);
            r.FileSector -= shift;
            wasMoved[order[j]] = true;
        }
        next = batchEnd - shift;
        k = end;
    }

    // Then each moved object's entry, in its directory's final place, and every
    // directory's parent field.
    for (std::size_t i = 1; i < records.size(); ++i) {
        FileData& r = records[i];
        const std::int64_t holder = records[list.holder[i]].FileSector;
        if (wasMoved[i]) catalogue::Put24(adfs::EntryOffset(holder, r.Slot) + adfs::kEntryStart, r.FileSector);
        r.DirSector = holder;
        if (r.FileType == 0) catalogue::Put24(adfs::DirOffset(r.FileSector) + adfs::kDirParent, holder);
    }

    // All the free space is now one run after the last object.
    Module1::FreeSpaceNum = 1;
    Module1::FreeSpaceMap[0] = next;
    Module1::FreeSpaceLen[0] = Module2::Read24(adfs::kMapTotal) - next;
    catalogue::MapWriteBack();
    Module1::gDirty = true;

    FileList = std::move(records);
    FileCnt = static_cast<std::int64_t>(FileList.size());
    std::sort(moves.begin(), moves.end());
    RelocateTrackedSectors(moves);
    ++gCompactions;
    host::SetWaitCursor(false);
    return true;
}

std::uint64_t CompactionCount() { return gCompactions; }

// --- tracked sectors ---

TrackedSector::TrackedSector(std::int64_t sector) : mSector(sector) { Link(); }
TrackedSector::TrackedSector(const TrackedSector& other) : mSector(other.mSector) { Link(); }
TrackedSector& TrackedSector::operator=(const TrackedSector& other) {
    mSector = other.mSector;
    return *this;
}
TrackedSector::~TrackedSector() { Unlink(); }

void TrackedSector::Link() {
    mNext = gTracked;
    if (gTracked) gTracked->mPrev = this;
    gTracked = this;
}

void TrackedSector::Unlink() {
    if (mPrev) mPrev->mNext = mNext;
    else gTracked = mNext;
    if (mNext) mNext->mPrev = mPrev;
}

void RelocateTrackedSectors(const std::vector<std::pair<std::int64_t, std::int64_t>>& moves) {
    if (moves.empty()) return;
    for (TrackedSector* t = gTracked; t; t = t->mNext) {
        auto it = std::lower_bound(moves.begin(), moves.end(), std::make_pair(t->mSector, std::int64_t{INT64_MIN}));
        if (it != moves.end() && it->first == t->mSector) t->mSector = it->second;
    }
}

}  // namespace Module6
