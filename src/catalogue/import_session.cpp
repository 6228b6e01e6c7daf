// The import's state between items: the sectors in use, the directories
// checked, the disc's total, the map write-back on return and the writes of
// file sectors in one piece.
#include "catalogue/import_session.h"

#include <algorithm>
#include <vector>

#include "catalogue/compaction.h"
#include "disc/adfs_layout.h"
#include "catalogue/distinct_names.h"
#include "catalogue/inf_side_file.h"
#include "disc/directory.h"
#include "disc/directory_walk.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"

namespace catalogue {

std::string SafeStoredName(const std::string& name) {
    if (name.empty()) return "_";
    if (name.find_first_not_of('.') == std::string::npos) return std::string(name.size(), '_');
    return name;
}

// Blanks, then dots: a blank ends a name on the BBC's command line, and "."
// separates directories there, so "/" stands for it, the usual convention
// between BBC and host names ("A.TXT" becomes "A/TXT").
std::string HostShape(const std::string& hostName) {
    std::string name = SafeStoredName(StorableName(StripWhiteSpace(hostName)));
    std::replace(name.begin(), name.end(), ' ', '_');
    std::replace(name.begin(), name.end(), '.', '/');
    return name;
}

std::string FolderName(const std::string& sideLine, const std::string& folderName) {
    const std::string name = SideFileName(ParseFolderInf(sideLine));
    return name.empty() ? HostShape(folderName) : SafeStoredName(name);
}

namespace {
ImportSession* gCurrent = nullptr;
constexpr std::size_t kNameLength = 10;  // the characters of a stored name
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

DropImport::DropImport(std::vector<std::filesystem::path> items) : mOuter(gCurrent) {
    mSession.DropOf(std::move(items));
    gCurrent = &mSession;
}

DropImport::~DropImport() {
    gCurrent = mOuter;
    mSession.Finish();
    mSession.Report();
}

void ImportSession::DropOf(std::vector<std::filesystem::path> items) {
    mDropItems = std::move(items);
    mDropBatch = Batch{};
    mBatch = &mDropBatch;
}

void ImportSession::Report() const {
    std::string text;
    if (!mPassedOver.empty()) text = kFoldersPassedOver + NameList(mPassedOver, mPassedOver.size());
    if (!mNotFound.empty()) {
        if (!text.empty()) text += "\n";
        text += kItemsNotFound + NameList(mNotFound);
    }
    if (!mNotImported.empty()) {
        if (!text.empty()) text += "\n";
        text += kItemsNotImported + NameList(mNotImported);
    }
    if (!mRenamed.empty()) {
        // Every item arrived, but these under names of their own.
        if (!text.empty()) text += "\n";
        text += kFilesRenamed + NameList(mRenamed);
    }
    if (!text.empty()) Refuse(text);
}

void ImportSession::Stored(std::int64_t dir, const std::string& name) {
    auto in = std::find_if(mStored.begin(), mStored.end(), [&](const StoredIn& s) { return s.directory.get() == dir; });
    if (in == mStored.end()) in = mStored.insert(mStored.end(), StoredIn{Module6::TrackedSector(dir), {}, {}});
    in->names.insert(UpperName(name));
}

bool ImportSession::StoredHere(std::int64_t dir, const std::string& name) const {
    for (const StoredIn& s : mStored) {
        if (s.directory.get() == dir) return s.names.contains(UpperName(name));
    }
    return false;
}

const std::vector<std::string>& ImportSession::BatchNames() {
    static const std::vector<std::string> kNone;
    if (!mBatch) return kNone;
    Batch& batch = *mBatch;
    if (!batch.names) {
        if (&batch == &mDropBatch && !batch.items) {
            for (const auto& path : mDropItems) mDropHostItems.push_back(HostItemAt(path));
            batch.items = &mDropHostItems;
        }
        batch.names.emplace();
        for (const HostItem& item : *batch.items) {
            const SideFiles* sides = batch.sides ? batch.sides : SidesIn(item.path.parent_path());
            if (auto name = MeantName(item, sides)) batch.names->push_back(std::move(*name));
        }
    }
    return *batch.names;
}

std::string ImportSession::FreeName(std::int64_t dir, const std::string& name, bool inBatch) {
    // Names compare as ADFS compares them; a name given a tail keeps to ten
    // characters and holds none that the name rule refuses.
    static const std::vector<std::string> kNone;
    DistinctNames names({.ignoreCase = true, .maxLength = kNameLength, .companion = "", .notInTail = kIllegalNameCharacters},
                        inBatch ? BatchNames() : kNone);
    for (const adfs::Entry& e : adfs::ReadDirectory(dir).entries) names.Take(e.name);
    return names.Next(name);
}

std::string ImportSession::OwnName(std::int64_t dir, const std::string& name, const HostItem& item, bool inBatch) {
    const std::string own = FreeName(dir, name, inBatch);
    Renamed(item, own);
    return own;
}

void ImportSession::Renamed(const HostItem& item, const std::string& stored) {
    mRenamed.push_back(mShownFolder + item.name + " (" + stored + ")");
}

std::string ImportSession::DfsDirectoryIn(std::int64_t dir, const std::string& dfsName) const {
    for (const StoredIn& s : mStored) {
        if (s.directory.get() != dir) continue;
        const auto made = s.dfsDirectories.find(UpperName(dfsName));
        return made == s.dfsDirectories.end() ? dfsName : made->second;
    }
    return dfsName;
}

std::string ImportSession::OwnDfsDirectory(std::int64_t dir, const std::string& dfsName) {
    // The directory lies beside the batch's items, whose names it leaves free.
    const std::string own = FreeName(dir, dfsName, true);
    Stored(dir, own);
    for (StoredIn& s : mStored) {
        if (s.directory.get() == dir) s.dfsDirectories[UpperName(dfsName)] = own;
    }
    return own;
}

ImportSession::BatchScope::BatchScope(ImportSession& session, Batch& batch, const std::string& folder)
    : mSession(session), mOuter(session.mBatch), mOuterShown(session.mShownFolder) {
    session.mBatch = &batch;
    session.mShownFolder += folder + "/";
}

ImportSession::BatchScope::~BatchScope() {
    mSession.mBatch = mOuter;
    mSession.mShownFolder = mOuterShown;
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
