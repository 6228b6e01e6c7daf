// What a row of the main window's tree or list stands for, carried by the row
// beside the texts it shows. Everything that acts on a row reads these, never
// its texts: a text is only what the row shows (and an in-place edit or a
// placeholder may change it).
//
// A tree row carries its directory's start sector, its parent's start sector
// and its stored name. A list row carries the entry it shows by holder (the
// listing directory's sector), slot and stored name, and, for a directory row,
// the directory's start sector.
#pragma once

#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <cstdint>
#include <optional>
#include <string>

#include "browser/directory_tree.h"
#include "browser/file_list.h"
#include "disc/directory.h"

namespace browser::ui {

// A new tree row for `row`: its name shown in column 0 and its sector and its
// parent's in the hidden columns 1 and 2.
QTreeWidgetItem* MakeTreeItem(const TreeRow& row);
// A new list row for `row`: its seven texts and its entry.
QTreeWidgetItem* MakeListItem(const FileListRow& row);

// A tree row's directory sector; a list row's directory sector, or -1 for a
// file row; -1 for null.
std::int64_t RowSector(const QTreeWidgetItem* item);
// A tree row's parent's sector; -1 for the root and for null.
std::int64_t RowParent(const QTreeWidgetItem* item);
// The stored name of a tree or list row; empty for null.
std::string RowName(const QTreeWidgetItem* item);
// Gives a tree or list row a new stored name and shows it.
void SetRowName(QTreeWidgetItem* item, const std::string& name);
// The entry a list row shows, read from the disc now: nothing when its
// directory no longer lists an entry of its name in its slot.
std::optional<adfs::Entry> RowEntry(const QTreeWidgetItem* item);

// After entries of a listed directory moved (a rename puts its entry in its
// sorted place), every row of the list finds its entry's slot again by name.
void RenumberListRows(QTreeWidget* list);

// Disc text (bytes 0 to 255) as a cell text, one character a byte.
QString CellText(const std::string& text);

}  // namespace browser::ui
