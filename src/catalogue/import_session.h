// What one import (a dropped file, or a whole folder tree) keeps between the
// items it imports. Internal to the import.
//
// The sectors in use by the catalogue's objects are walked once and then kept
// up to date as the import takes sectors; a delete (a replaced file) or a
// compaction makes the import walk them again. Directories are checked once;
// after a compaction, again. Folders entered are remembered, so a folder reached
// twice (a bind mount of an ancestor) is not imported again. The names the
// import stores are remembered by directory (which follows a compaction), so
// that a later item never replaces an earlier one; the names the items of a
// drop or a folder are meant to have are read only when such a clash happens.
//
// The map copy is the truth while the import runs: the map on the disc is
// written back once when the import returns (and by every edit the import
// calls that changes the map itself), not after every file, so that the image
// object's two-block cache can keep the directory being filled.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/compaction.h"
#include "catalogue/edit_rules.h"
#include "catalogue/host_items.h"

namespace catalogue {

class ImportSession {
public:
    ImportSession() = default;
    // Writes the map back when files were imported since it was last written.
    ~ImportSession();
    // Writes the map back now when files were imported since it was last written.
    void Finish();

    // The session of the drop in progress (DropImport), or null.
    static ImportSession* Current();
    // The side files among the items of the host folder `folder`, which is
    // listed once for the whole session; null when it cannot be listed.
    const SideFiles* SidesIn(const std::filesystem::path& folder);
    // A dropped item the drop passed over, for the message at its end.
    void PassOver(const std::string& name) { mPassedOver.push_back(name); }
    const std::vector<std::string>& PassedOver() const { return mPassedOver; }
    // A dropped item that cannot be found (no such path, or a relative one,
    // which names nothing a drop can mean), for the message at its end.
    void NotFound(const std::string& name) { mNotFound.push_back(name); }
    // A dropped item that was refused (its refusal said why), for the message
    // at the drop's end, which names every dropped item not imported.
    void NotImported(const std::string& name) { mNotImported.push_back(name); }
    // Items stored under a name of their own because an earlier item of this
    // import has theirs: "host path (DISC NAME)".
    const std::vector<std::string>& Renamed() const { return mRenamed; }
    // Shows one message naming the folders passed over, the items not found
    // and the items renamed; nothing when there are none.
    void Report() const;

    // The host items of the drop, all imported into one directory: a later one
    // keeps its name when an earlier one must take another.
    void DropOf(std::vector<std::filesystem::path> items);
    ImportSession(const ImportSession&) = delete;
    ImportSession& operator=(const ImportSession&) = delete;

    // The sectors in use, for the first-fit search.
    const UsedSectors& Used();
    // The import has taken `count` sectors from `start` (the map copy already
    // says so; the map on the disc is written back before the import returns).
    void Took(std::int64_t start, std::int64_t count);
    // A delete gave sectors back (and wrote the whole map copy back): the next
    // search walks the catalogue again.
    void Released() {
        mUsed.reset();
        mMapChanged = false;
    }

    // RefuseUnlessDirectory, made once for each directory until a compaction
    // moves the objects.
    bool RefuseUnlessDirectory(std::int64_t sector);
    // The import made a directory at `sector` (which wrote the whole map copy back).
    void Made(std::int64_t sector);

    // False when the folder was entered before in this import.
    bool Enter(const HostFolder& folder) { return mEntered.emplace(folder.device, folder.inode).second; }

    // How deep the directory at `sector` lies below "$" (0 for "$" and for a
    // directory the walk from "$" does not reach).
    int DepthOf(std::int64_t sector);

    // Imports one host item into the directory at `target`. `siblings` finds
    // side files among the items of the item's folder (null: look in the folder).
    // `depth` is the target's depth below "$", or -1 when not yet known.
    bool ImportItem(std::int64_t target, const HostItem& item, const SideFiles* siblings, int depth);
    bool ImportFolder(std::int64_t parent, const HostItem& folder, const SideFiles* siblings, int depth);

private:
    // The host items imported side by side into one directory (a drop, or a
    // folder's items), and the names they are meant to have there, found when
    // first needed.
    struct Batch {
        const std::vector<HostItem>* items = nullptr;
        const SideFiles* sides = nullptr;  // among `items`; null: look beside each item
        std::optional<std::vector<std::string>> names;
    };
    // The batch in force while it lives, with the host folder it lists entered
    // for the names the message shows.
    class BatchScope {
    public:
        BatchScope(ImportSession& session, Batch& batch, const std::string& folder);
        ~BatchScope();
        BatchScope(const BatchScope&) = delete;
        BatchScope& operator=(const BatchScope&) = delete;

    private:
        ImportSession& mSession;
        Batch* mOuter;
        std::string mOuterShown;
    };
    // The name `item` is meant to have in the directory its batch goes into:
    // nothing for an item passed over, a folder without a side file, or a file
    // bound for a DFS-style directory inside it.
    std::optional<std::string> MeantName(const HostItem& item, const SideFiles* sides);

    bool ImportHostFile(std::int64_t target, const HostItem& item, const SideFiles* siblings, int depth);

    // This import stored an object named `name` in the directory at `dir`.
    void Stored(std::int64_t dir, const std::string& name);
    // True when the object named `name` in the directory at `dir` (letter case
    // ignored) was stored by this import.
    bool StoredHere(std::int64_t dir, const std::string& name) const;
    // A name of its own in the directory at `dir` for the item `item`, whose
    // name `name` an object this import stored there has already; `inBatch`
    // when the item goes where the other items of its batch go. Noted for the
    // message at the end.
    std::string OwnName(std::int64_t dir, const std::string& name, const HostItem& item, bool inBatch);
    // The first free name for an object of the batch's directory `dir` whose
    // name `name` is taken there.
    std::string FreeName(std::int64_t dir, const std::string& name, bool inBatch);
    // The directory of `dir` that the DFS-style directory name `dfsName` leads
    // to in this import: the name itself, unless a file of this import had it
    // and the directory was made under a name of its own.
    std::string DfsDirectoryIn(std::int64_t dir, const std::string& dfsName) const;
    // A name of its own for the directory `dfsName` of `dir` that an item asks
    // for, where a file of this import has that name; later items asking for
    // `dfsName` there go into it too.
    std::string OwnDfsDirectory(std::int64_t dir, const std::string& dfsName);
    // `item` was stored as `stored` (a name, or a directory and a name) for
    // want of its own: noted for the message at the end.
    void Renamed(const HostItem& item, const std::string& stored);
    // The names the items of the current batch are meant to have.
    const std::vector<std::string>& BatchNames();

    // Forgets what a compaction since the last call may have moved.
    void FollowCompaction();

    // The disc's sector count, which no edit changes.
    std::int64_t Total();
    // Writes a file's sectors from `start`.
    void WriteSectors(std::int64_t start, std::span<const std::uint8_t> bytes);

    std::optional<UsedSectors> mUsed;
    std::optional<std::int64_t> mTotal;
    bool mMapChanged = false;  // the map copy holds runs the disc's map does not
    std::set<std::int64_t> mDirectories;  // sectors known to hold directories
    std::uint64_t mCompactions = 0;
    std::set<std::pair<dev_t, ino_t>> mEntered;
    // Host folders listed for their side files, by path.
    struct Listed {
        HostFolder folder;
        std::optional<SideFiles> sides;
    };
    std::map<std::filesystem::path, std::unique_ptr<Listed>> mListed;
    std::vector<std::string> mPassedOver;
    std::vector<std::string> mNotFound;
    std::vector<std::string> mNotImported;
    // The objects this import stored, by the directory that holds them (which
    // a compaction may move): their names upper-cased as ADFS compares them.
    struct StoredIn {
        Module6::TrackedSector directory;
        std::set<std::string> names;
        // DFS-style directory names (upper-cased) -> the directory made for them
        // under a name of its own.
        std::map<std::string, std::string> dfsDirectories;
    };
    std::list<StoredIn> mStored;
    std::vector<std::string> mRenamed;
    std::vector<std::filesystem::path> mDropItems;
    std::vector<HostItem> mDropHostItems;
    Batch mDropBatch;
    Batch* mBatch = nullptr;
    std::string mShownFolder;  // the host folders entered below the item imported, as "A/B/"
};

// A drop of host files and folders as one import: while it lives, every
// Module2::ImportFile works in its one session (the catalogue walked once, the
// map written back once, each host folder listed once for side files), and a
// dropped folder without a side file is passed over instead of ending the drop.
// Its end names the folders passed over in one message.
class DropImport {
public:
    // `items`: what was dropped, for the names it is meant to have.
    explicit DropImport(std::vector<std::filesystem::path> items = {});
    ~DropImport();
    DropImport(const DropImport&) = delete;
    DropImport& operator=(const DropImport&) = delete;

    // A dropped item that cannot be found, named in the message at the end.
    void NotFound(const std::string& name) { mSession.NotFound(name); }
    // A dropped item that was refused, named in the message at the end.
    void NotImported(const std::string& name) { mSession.NotImported(name); }

private:
    // The drop goes on after a refusal: a refusal text is shown once.
    RefusalFilter mFilter;
    ImportSession mSession;
    ImportSession* mOuter;
};

// The message that names the dropped folders passed over for want of a side file.
inline const std::string kFoldersPassedOver = "Folders Without Side Files Passed Over : ";
// The message that names the dropped items that cannot be found.
inline const std::string kItemsNotFound = "Dropped Items Not Found : ";
// The message that names the dropped items refused.
inline const std::string kItemsNotImported = "Dropped Items Not Imported : ";
// The message that names the items stored under a name of their own.
inline const std::string kFilesRenamed = "Files Renamed On Import : ";

// The refusal for a host file or side file that cannot be read.
inline const std::string kCannotReadFile = "Cannot Read File : ";

// A name safe to store: "_" for an empty name, and "_" for each dot of a name
// made only of dots, which would otherwise read as a path.
std::string SafeStoredName(const std::string& name);

// A host file's or folder's own name as stored when no side file names it:
// stripped of white space at both ends, bytes 32 to 126 only, its first 10
// characters, blanks as "_" and each "." as "/"; never empty.
std::string HostShape(const std::string& hostName);

// The name a host folder's directory gets from the first line of its side
// file, or from the folder's own name when that line gives none.
std::string FolderName(const std::string& sideLine, const std::string& folderName);

}  // namespace catalogue
