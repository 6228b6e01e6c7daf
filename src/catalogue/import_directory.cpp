// Module2::ImportDirectory: a host folder as a new directory holding its items.
//
// The folder is listed before its directory is made, so a folder that cannot be
// read leaves nothing behind; its items, however many, are imported in name
// order (letter case ignored) until the first refusal. The new directory is held
// in a TrackedSector, since an item that replaces a file may compact the disc.
#include <algorithm>

#include "catalogue/catalogue_editors.h"
#include "catalogue/compaction.h"
#include "catalogue/edit_rules.h"
#include "catalogue/host_items.h"
#include "catalogue/import.h"
#include "catalogue/import_session.h"
#include "catalogue/inf_side_file.h"
#include "disc/adfs_layout.h"
#include "disc/directory_walk.h"

namespace catalogue {
namespace {

const std::string kCannotReadFolder = "Cannot Read Folder : ";
const std::string kTooDeep = "Folder Nested Too Deep : ";

}  // namespace

bool ImportSession::ImportFolder(std::int64_t parent, const HostItem& folder, const SideFiles* siblings, int depth) {
    const std::optional<HostItem> side = FindSideFile(folder, siblings);
    // Only a folder with a side file beside it is imported.
    if (!side) return true;
    const auto line = ReadFirstLine(side->path);
    if (!line) {
        Refuse(kCannotReadFile + side->name);
        return true;
    }
    std::string name = FolderName(*line, folder.name);

    if (depth < 0) depth = DepthOf(parent);
    // The new directory's entry lies one deeper than the parent; every walk of the
    // tree must still enter it.
    if (depth + 1 >= adfs::kMaxWalkDepth) {
        Refuse(kTooDeep + folder.name);
        return true;
    }
    const auto listing = ListHostFolder(folder.path);
    if (!listing) {
        Refuse(kCannotReadFolder + folder.name);
        return true;
    }
    // A folder met a second time (a bind mount of an ancestor) is passed over.
    if (!Enter(*listing)) return false;

    // A directory an earlier item of this import made keeps its name; one that
    // was on the disc before refuses the folder (nothing is merged into it).
    if (StoredHere(parent, name)) name = OwnName(parent, name, folder, true);
    const std::int64_t made = Module2::NewDirectory(parent, name, Used(), depth);
    if (made < 0) return true;
    Made(made);
    Stored(parent, name);
    Module6::TrackedSector directory(made);
    const SideFiles sideFiles(listing->items);
    Batch batch{.items = &listing->items, .sides = &sideFiles, .names = std::nullopt};
    const BatchScope scope(*this, batch, folder.name);
    for (const HostItem& item : listing->items) {
        if (ImportItem(directory.get(), item, &sideFiles, depth + 1)) return true;
    }
    return false;
}

}  // namespace catalogue

namespace Module2 {

bool ImportDirectory(std::int64_t sector, const std::filesystem::path& folder) {
    const catalogue::HostItem item = catalogue::HostItemAt(folder);
    if (item.kind != catalogue::HostKind::kFolder) return true;
    catalogue::ImportSession session;
    const bool refused = session.ImportFolder(sector, item, nullptr, -1);
    session.Finish();
    session.Report();
    return refused;
}

}  // namespace Module2
