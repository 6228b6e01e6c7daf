/*
 * Builds the tree and list rows and keeps beside their texts the data that identifies what they
 * show. MakeTreeItem and MakeListItem store sectors, slots and raw names under private roles of
 * column 0, and the Row functions read them back. RowEntry uses a list row's holder, slot and name
 * to read the entry from the disc, so RenumberListRows has to run after entries change slots.
 */
#include "browser/ui/catalogue_rows.h"

#include <QByteArray>
#include <QVariant>

namespace browser::ui {
namespace {

constexpr int kSectorRole = Qt::UserRole + 2;
constexpr int kHolderRole = Qt::UserRole + 3;
constexpr int kSlotRole = Qt::UserRole + 4;
constexpr int kNameRole = Qt::UserRole + 5;
constexpr int kParentRole = Qt::UserRole + 6;

std::int64_t Number(const QTreeWidgetItem* item, int role) {
    // A null item and a role that was never set both give -1, so a tree row, which has no holder,
    // yields no entry in RowEntry.
    if (!item) return -1;
    const QVariant v = item->data(0, role);
    return v.isValid() ? v.toLongLong() : -1;
}

QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString CellText(const std::string& text) {
    // Latin-1 maps each byte to the character of the same number, and the explicit length keeps
    // zero bytes from ending the text.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QTreeWidgetItem* MakeTreeItem(const TreeRow& row) {
    // The item is created without a parent, so the caller owns it until it is added to a tree.
    auto* item = new QTreeWidgetItem(QStringList{CellText(row.name), QString::number(row.sector),
                                                 QString::number(row.parent)});
    item->setData(0, kSectorRole, static_cast<qlonglong>(row.sector));
    item->setData(0, kParentRole, static_cast<qlonglong>(row.parent));
    item->setData(0, kNameRole, Bytes(row.name));
    return item;
}

QTreeWidgetItem* MakeListItem(const FileListRow& row) {
    QStringList cells;
    for (const std::string& cell : row.cells) cells << CellText(cell);
    auto* item = new QTreeWidgetItem(cells);
    item->setData(0, kSectorRole, static_cast<qlonglong>(row.directory ? row.entry.start : -1));
    item->setData(0, kHolderRole, static_cast<qlonglong>(row.entry.holder));
    item->setData(0, kSlotRole, row.entry.slot);
    item->setData(0, kNameRole, Bytes(row.entry.name));
    return item;
}

std::int64_t RowSector(const QTreeWidgetItem* item) { return Number(item, kSectorRole); }

std::int64_t RowParent(const QTreeWidgetItem* item) { return Number(item, kParentRole); }

std::string RowName(const QTreeWidgetItem* item) {
    if (!item) return {};
    const QByteArray name = item->data(0, kNameRole).toByteArray();
    return std::string(name.constData(), static_cast<std::size_t>(name.size()));
}

void SetRowName(QTreeWidgetItem* item, const std::string& name) {
    if (!item) return;
    // The stored name is set before the text, so a handler that runs on the text change already
    // reads the new name.
    item->setData(0, kNameRole, Bytes(name));
    item->setText(0, CellText(name));
}

std::optional<adfs::Entry> RowEntry(const QTreeWidgetItem* item) {
    const std::int64_t holder = Number(item, kHolderRole);
    const std::int64_t slot = Number(item, kSlotRole);
    // The range is checked before the slot is narrowed to int; a slot of -1 left by
    // RenumberListRows ends here too.
    if (holder < 0 || slot < 0 || slot >= adfs::kMaxEntries) return std::nullopt;
    return adfs::ReadListedEntry(holder, static_cast<int>(slot), RowName(item));
}

void RenumberListRows(QTreeWidget* list) {
    std::int64_t listed = -1;
    adfs::Directory dir;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        const std::int64_t holder = Number(item, kHolderRole);
        if (holder < 0) continue;
        // The directory is read again only when the holder differs from the previous row's, so a
        // list with one holder costs one read.
        if (holder != listed) {
            dir = adfs::ReadDirectory(holder);
            listed = holder;
        }
        const std::string name = RowName(item);
        int slot = -1;
        for (const adfs::Entry& e : dir.entries) {
            if (e.name == name) {
                slot = e.slot;
                break;
            }
        }
        // A name that is not found stores -1, so the row cannot act on whatever entry now fills
        // its old slot.
        item->setData(0, kSlotRole, slot);
    }
}

}  // namespace browser::ui
