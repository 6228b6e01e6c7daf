// The import's state between items: the sectors in use, the directories
// checked, the disc's total, the map write-back on return and the writes of
// file sectors in one piece.
#include "catalogue/import_session.h"

#include <algorithm>
#include <vector>

#include "catalogue/compaction.h"
#include "disc/adfs_layout.h"
#include "disc/directory_walk.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"

namespace catalogue {

std::string SafeStoredName(const std::string& name) {
    if (name.empty()) return "_";
    if (name.find_first_not_of('.') == std::string::npos) return std::string(name.size(), '_');
    return name;
}

namespace {
ImportSession* gCurrent = nullptr;
}  // namespace

ImportSession::~ImportSession() { Finish(); }

void ImportSession::Finish() {
    if (mMapChanged) MapWriteBack();
    mMapChanged = false;
}

ImportSession* ImportSession::Current() { return gCurrent; }

const SideFiles* ImportSession::SidesIn(const std::filesystem::path& folder) {
    auto& listed = mListed[folder];
    if (!listed) {
        listed = std::make_unique<Listed>();
        auto listing = ListHostFolder(folder.empty() ? std::filesystem::path(".") : folder);
        if (listing) {
            listed->folder = std::move(*listing);
            listed->sides.emplace(listed->folder.items);
        }
    }
    return listed->sides ? &*listed->sides : nullptr;
}

DropImport::DropImport() : mOuter(gCurrent) { gCurrent = &mSession; }

DropImport::~DropImport() {
    gCurrent = mOuter;
    mSession.Finish();
    const auto& passed = mSession.PassedOver();
    if (passed.empty()) return;
    std::string names;
    for (const std::string& name : passed) names += (names.empty() ? "" : ", ") + name;
    Refuse(kFoldersPassedOver + names);
}

std::int64_t ImportSession::Total() {
    if (!mTotal) mTotal = TotalSectors();
    return *mTotal;
}

// File bytes go to the disc in one piece: on a hard-disc image they reach the
// file directly, so the two-block cache keeps the directory that the next file
// of a folder needs.
void ImportSession::WriteSectors(std::int64_t start, std::span<const std::uint8_t> bytes) {
    Module1::DiscImg->WriteBytes(start * adfs::kSectorBytes, bytes);
}

void ImportSession::FollowCompaction() {
    if (mCompactions == Module6::CompactionCount()) return;
    mCompactions = Module6::CompactionCount();
    mUsed.reset();
    mDirectories.clear();
}

const UsedSectors& ImportSession::Used() {
    FollowCompaction();
    if (!mUsed) mUsed = UsedSectors::FromCatalogue();
    return *mUsed;
}

void ImportSession::Took(std::int64_t start, std::int64_t count) {
    if (mUsed) mUsed->Add(start, count);
}

bool ImportSession::RefuseUnlessDirectory(std::int64_t sector) {
    FollowCompaction();
    if (mDirectories.count(sector)) return false;
    if (catalogue::RefuseUnlessDirectory(sector)) return true;
    mDirectories.insert(sector);
    return false;
}

void ImportSession::Made(std::int64_t sector) {
    FollowCompaction();
    Took(sector, adfs::kDirSectors);
    mDirectories.insert(sector);
    mMapChanged = false;
}

int ImportSession::DepthOf(std::int64_t sector) { return adfs::DepthBelowRoot(sector); }

}  // namespace catalogue
