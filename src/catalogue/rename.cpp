// Module2::RenameFile: a new name for one entry, which moves to its sorted place.
#include "catalogue/catalogue_editors.h"
#include "catalogue/edit_rules.h"
#include "disc/adfs_layout.h"
#include "disc/catalogue_readers.h"
#include "disc/module1.h"

namespace Module2 {

bool RenameFile(const std::string& newName, const std::string& oldName, std::int64_t sector, bool force) {
    using namespace catalogue;
    if (RefuseUnlessDirectory(sector)) return true;
    const std::int64_t slot = GetPos(sector, oldName);
    if (slot < 0) return true;
    Entry entry = ReadEntry(sector, slot);
    const bool isDirectory = (entry[adfs::kAttrDirectory] & 0x80) != 0;
    if (!force && (entry[adfs::kAttrLocked] & 0x80)) {
        Refuse((isDirectory ? "Cannot Rename Locked Directory : " : "Cannot Rename Locked File : ") + oldName);
        return true;
    }
    const RuleResult name = NameRule(newName);
    if (GetPos(sector, name.text) >= 0) {
        Refuse(name.text + " Already Exists");
        return true;
    }
    // A name of blanks only would leave a first name byte of CR, which every
    // reader takes for the end of the directory.
    if (name.refusal || name.text.empty()) {
        Refuse("File " + name.text + " Contains Illegal Characters");
        return true;
    }

    const auto field = NameField(name.text);
    for (std::size_t i = 0; i < field.size(); ++i) entry[i] = static_cast<std::uint8_t>((entry[i] & 0x80) | field[i]);
    entry[adfs::kEntrySequence] = SequenceBump(sector);
    RemoveEntry(sector, static_cast<int>(slot));
    const InsertionSlot at = FindInsertionSlot(sector, name.text);
    InsertEntry(sector, at.slot, entry);
    if (isDirectory) MirrorOwnName(entry, 0, adfs::kNameBytes - 1);
    return false;
}

}  // namespace Module2
