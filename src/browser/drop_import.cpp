#include "browser/drop_import.h"

#include "catalogue/compaction.h"
#include "catalogue/host_items.h"
#include "catalogue/import_session.h"
#include "disc/module1.h"

namespace browser {

bool IsHostFileOrFolder(const std::filesystem::path& item) {
    return catalogue::HostItemAt(item).kind != catalogue::HostKind::kOther;
}

namespace {

// A path a drop names that leads to something: absolute (a relative one would
// be read against whatever folder the program was started in) and there, a
// link through to what it names.
bool Found(const std::filesystem::path& item) {
    std::error_code ec;
    return item.is_absolute() && std::filesystem::exists(std::filesystem::status(item, ec));
}

}  // namespace

void ImportItems(std::int64_t sector, const std::vector<std::filesystem::path>& items, const Importer& import,
                 const std::vector<std::string>& notFiles) {
    // A replacing import can compact the disc and move every directory: the
    // target and the directory the list shows follow their objects, and the
    // tree, whose rows hold the old sectors, is rebuilt at the refresh.
    Module6::TrackedSector target(sector);
    Module6::TrackedSector shown(Module1::mSelectedNode);
    const auto compactions = Module6::CompactionCount();
    {
        // The whole drop is one import: see catalogue::DropImport.
        catalogue::DropImport drop(items);
        for (const std::string& other : notFiles) drop.NotFound(other);
        for (const auto& item : items) {
            if (!Found(item)) {
                drop.NotFound(item.string());
                continue;
            }
            if (!IsHostFileOrFolder(item)) continue;
            // A refused item does not end the drop: the items after it are
            // imported where they can be, and it is named at the end.
            if (import(target.get(), item)) drop.NotImported(item.string());
        }
    }
    if (Module6::CompactionCount() != compactions) {
        Module1::mSelectedNode = shown.get();
        Module1::gRebuildTree = true;
    }
}

std::int64_t TreeDropTarget(const TreeRowsAccess& tree) {
    if (Module1::gDropRow < 0) Module1::gDropRow = Module1::gSelectedNode;
    const std::int64_t row = Module1::gDropRow;
    if (row < 0 || row >= tree.rowCount()) return -1;
    return tree.sectorOfRow(row);
}

std::int64_t ListDropTarget() { return Module1::mSelectedNode > 0 ? Module1::mSelectedNode : -1; }

bool DropInto(std::int64_t target, const std::vector<std::filesystem::path>& items, const Importer& import,
              const std::vector<std::string>& notFiles) {
    if (target < 0) return false;
    ImportItems(target, items, import, notFiles);
    return true;
}

void RefreshAfterDrop(CatalogueDisplay& display) {
    // A rebuild lists the root itself.
    if (Module1::gRebuildTree) display.RebuildTree();
    else display.RefillList();
}

}  // namespace browser
