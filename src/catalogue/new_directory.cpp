// Module2::NewDirectory: an empty directory in five sectors taken first fit.
#include "catalogue/catalogue_editors.h"
#include "catalogue/edit_rules.h"
#include "disc/adfs_layout.h"
#include "disc/directory_walk.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/sector_view.h"

namespace Module2 {

std::int64_t NewDirectory(std::int64_t parent, const std::string& name) {
    // The map may list sectors that objects still use; such runs are never handed out.
    return NewDirectory(parent, name, catalogue::UsedSectors::FromCatalogue());
}

std::int64_t NewDirectory(std::int64_t parent, const std::string& name, const catalogue::UsedSectors& used,
                          int parentDepth) {
    using namespace catalogue;
    if (RefuseUnlessDirectory(parent)) return -1;
    if (parentDepth < 0) parentDepth = adfs::DepthBelowRoot(parent);
    if (parentDepth + 1 >= adfs::kMaxWalkDepth) {
        Refuse("Directory Nested Too Deep : " + StorableName(name));
        return -1;
    }
    const std::int64_t run = FirstFit(adfs::kDirBytes, &used);
    if (run < 0) {
        Refuse(kNoSpaceMessage);
        return -1;
    }
    if (DirectoryFull(parent)) {
        Refuse(kDirectoryFullMessage);
        return -1;
    }
    const std::string n = StorableName(name);
    // An empty first name would end every lookup in the parent and hide the
    // entries after it.
    if (n.empty()) {
        Refuse("Directory Name Cannot Be Empty");
        return -1;
    }
    const InsertionSlot at = FindInsertionSlot(parent, n);
    if (at.exists) {
        Refuse("Directory " + n + " Already Exists");
        return -1;
    }
    if (at.slot < 0) return -1;

    const std::int64_t s = Module1::FreeSpaceMap[static_cast<std::size_t>(run)];
    const std::uint8_t b = SequenceBump(parent);

    Entry entry{};
    const auto field = NameField(n);
    std::copy(field.begin(), field.end(), entry.begin());
    entry[adfs::kAttrRead] |= 0x80;
    entry[adfs::kAttrWrite] |= 0x80;
    entry[adfs::kAttrDirectory] |= 0x80;
    // The length the ROM's *CDIR gives a directory: its *COMPACT moves a
    // directory by this length.
    adfs::SectorWriter(entry).le(adfs::kEntryLength, static_cast<std::uint32_t>(adfs::kDirBytes), 4);
    adfs::SectorWriter(entry).le(adfs::kEntryStart, static_cast<std::uint32_t>(s), 3);
    entry[adfs::kEntrySequence] = b;
    InsertEntry(parent, at.slot, entry);

    std::vector<std::uint8_t> dir(static_cast<std::size_t>(adfs::kDirBytes), 0);
    const std::uint8_t hugo[4] = {'H', 'u', 'g', 'o'};
    dir[adfs::kDirSequence] = 1;
    std::copy(hugo, hugo + 4, dir.begin() + adfs::kDirHugo1);
    for (int i = 0; i < adfs::kNameBytes; ++i) {
        dir[static_cast<std::size_t>(adfs::kDirOwnName + i)] = entry[static_cast<std::size_t>(i)];
        dir[static_cast<std::size_t>(adfs::kDirTitle + i)] = entry[static_cast<std::size_t>(i)] & 0x7F;
    }
    adfs::SectorWriter(dir).le(adfs::kDirParent, static_cast<std::uint32_t>(parent), 3);
    dir[adfs::kDirSequenceCopy] = 1;
    std::copy(hugo, hugo + 4, dir.begin() + adfs::kDirHugo2);
    Module1::DiscImg->WriteBytes(adfs::DirOffset(s), dir);

    TakeFromRun(run, adfs::kDirSectors);
    MapWriteBack();
    return s;
}

}  // namespace Module2
