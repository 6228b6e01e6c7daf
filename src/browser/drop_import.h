// Host files and folders dropped on the tree or the list, imported into an ADFS
// directory one after the other, and the refresh that follows the drop.
//
// The window turns a drop into a list of host paths and asks here where they go
// and whether the refresh timer must be started; the refresh itself runs when
// the timer fires, once for any number of drops in quick succession.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "browser/catalogue_display.h"

namespace browser {

// Imports one host item into the directory at `sector`; true when it was not
// imported (the importer has said why), false when imported or skipped.
using Importer = std::function<bool(std::int64_t sector, const std::filesystem::path& item)>;

// The delay between the last drop and the refresh.
inline constexpr int kRefreshDelayMs = 100;

// A regular file (a link to one counts) or a folder that is not a link: the
// only host items a drop imports. Anything else is passed over.
bool IsHostFileOrFolder(const std::filesystem::path& item);

// Imports the items in the order given, as one import (catalogue::DropImport),
// passing over those that are no host file or folder. An item the importer
// refuses does not end the drop. Items that cannot be found (relative paths,
// paths to nothing, links to nothing), `notFiles` (what the drop offered that
// names no local file: another scheme's URL, a name without a scheme) and the
// items refused are named in the message at the drop's end.
void ImportItems(std::int64_t sector, const std::vector<std::filesystem::path>& items, const Importer& import,
                 const std::vector<std::string>& notFiles = {});

// The tree as a drop target: how many rows it holds and the start sector that
// row `row` carries.
struct TreeRowsAccess {
    std::function<std::int64_t()> rowCount;
    std::function<std::int64_t(std::int64_t row)> sectorOfRow;
};

// The directory a drop on the tree goes into: the row last seen under the
// pointer (Module1::gDropRow), or when there is none the selected tree row
// (Module1::gSelectedNode), which gDropRow then keeps. -1 when there is no such
// row, or the tree no longer holds it.
std::int64_t TreeDropTarget(const TreeRowsAccess& tree);
// The directory a drop on the list goes into: the listed one
// (Module1::mSelectedNode), or -1 when there is none.
std::int64_t ListDropTarget();

// A drop on the tree or the list: imports the items into `target`. True when
// the refresh must be started (a target was found); false when there was
// nothing to do.
bool DropInto(std::int64_t target, const std::vector<std::filesystem::path>& items, const Importer& import,
              const std::vector<std::string>& notFiles = {});

// The refresh after drops: rebuilds the tree (which lists the root) when an
// import asked for it (Module1::gRebuildTree), else refills the list.
void RefreshAfterDrop(CatalogueDisplay& display);

}  // namespace browser
