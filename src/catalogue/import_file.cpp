// Module2::ImportFile: one host file into a directory of the open disc.
//
// Every check that can refuse the file comes before the first write, and the
// host file is read whole before then too (it is no longer than the free run
// that will hold it), so a file that cannot be read leaves nothing behind. The
// writes that may come earlier are the directory a DFS-style name asks for and
// the removal of a file of the same name, after which the disc may have been
// compacted: the target is held in a TrackedSector, and the free run is chosen
// only after both.
#include <algorithm>
#include <optional>
#include <vector>

#include "catalogue/catalogue_editors.h"
#include "catalogue/compaction.h"
#include "catalogue/edit_rules.h"
#include "catalogue/host_items.h"
#include "catalogue/import.h"
#include "catalogue/import_session.h"
#include "catalogue/inf_side_file.h"
#include "disc/adfs_layout.h"
#include "disc/catalogue_readers.h"
#include "disc/host_services.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/sector_view.h"

namespace catalogue {
namespace {

const std::string kIntoAFile = "Cannot Import Into A File : ";
const std::string kOverwriteDirectory = "Cannot Yet Overwrite A Directory";
const std::string kOverwriteLockedOption = "OptionsOverwriteLockedFiles";

// Each pass but the last removes one entry of the name, so a directory (even a
// damaged one listing the name many times) is through after this many.
constexpr int kMostPasses = adfs::kMaxEntries + 1;

bool EndsWithIgnoringCase(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && UpperName(text.substr(text.size() - tail.size())) == tail;
}

// Side files and the desktop's folder bookkeeping are never imported themselves.
bool PassedOverByName(const std::string& name) {
    return EndsWithIgnoringCase(name, ".DS_STORE") || EndsWithIgnoringCase(name, ".INF");
}

// Where the file goes and under what name.
struct Destination {
    std::string directory;  // a DFS directory of the target to go into; "" for the target itself
    std::string name;       // never empty
};

Destination DestinationOf(const FileInf& inf, const std::string& hostName) {
    // A side file that gives no name leaves the host's name, and so does a DFS
    // name that is only its directory.
    const StoredName stored = StoredNameOf(inf);
    Destination d;
    d.directory = stored.directory;
    d.name = SafeStoredName(stored.name.empty() ? HostShape(hostName) : stored.name);
    return d;
}

}  // namespace

std::optional<std::string> ImportSession::MeantName(const HostItem& item, const SideFiles* sides) {
    if (PassedOverByName(item.name) || item.kind == HostKind::kOther) return std::nullopt;
    const auto side = FindSideFile(item, sides);
    std::optional<std::string> line;
    if (side) line = ReadFirstLine(side->path);
    if (item.kind == HostKind::kFolder) {
        if (!line) return std::nullopt;
        return FolderName(*line, item.name);
    }
    const Destination dest = DestinationOf(line ? ParseFileInf(*line) : FileInf{}, item.name);
    if (!dest.directory.empty()) return std::nullopt;
    return dest.name;
}

bool ImportSession::ImportItem(std::int64_t target, const HostItem& item, const SideFiles* siblings, int depth) {
    if (PassedOverByName(item.name)) return false;
    switch (item.kind) {
        case HostKind::kFolder:
            Module1::gRebuildTree = true;
            return ImportFolder(target, item, siblings, depth);
        case HostKind::kFile:
            return ImportHostFile(target, item, siblings, depth);
        case HostKind::kOther:
            break;
    }
    return false;
}

bool ImportSession::ImportHostFile(std::int64_t target, const HostItem& item, const SideFiles* siblings, int depth) {
    // A replaced file's delete may compact the disc and move the target.
    Module6::TrackedSector t(target);
    if (RefuseUnlessDirectory(t.get())) return true;

    HostFile file;
    switch (file.Open(item.path)) {
        case HostFile::Opened::kOk: break;
        case HostFile::Opened::kNotRegular: return false;
        case HostFile::Opened::kFailed: Refuse(kCannotReadFile + item.name); return true;
    }
    const std::int64_t n = file.Size();
    std::int64_t run = FirstFit(n, &Used(), Total());
    if (run < 0) {
        Refuse(kNoSpaceMessage);
        return true;
    }
    // The sectors as they will be written: the file's bytes, then zeros.
    std::vector<std::uint8_t> sectors(static_cast<std::size_t>(SectorsFor(n) * adfs::kSectorBytes), 0);
    if (!file.ReadAll(std::span(sectors).first(static_cast<std::size_t>(n)))) {
        Refuse(kCannotReadFile + item.name);
        return true;
    }

    FileInf inf;
    if (const auto side = FindSideFile(item, siblings)) {
        const auto line = ReadFirstLine(side->path);
        if (!line) {
            Refuse(kCannotReadFile + side->name);
            return true;
        }
        inf = ParseFileInf(*line);
    }
    const Destination dest = DestinationOf(inf, item.name);
    // The name stored: the destination's, unless an earlier item of this
    // import has it there already.
    std::string name = dest.name;
    bool ownName = false;
    // The DFS-style directory's own name, where a file of this import has the
    // one asked for; "" when it has that one.
    std::string ownDirectory;
    const AttributeLetters attrs = AttributesIn(inf.attributes);

    for (int pass = 0; pass < kMostPasses; ++pass) {
        if (pass > 0 && (run = FirstFit(n, &Used(), Total())) < 0) {
            Refuse(kNoSpaceMessage);
            return true;
        }
        std::int64_t dir = t.get();
        if (!dest.directory.empty()) {
            std::string dirName = DfsDirectoryIn(dir, dest.directory);
            if (dirName != dest.directory) ownDirectory = dirName;
            std::int64_t slot = Module2::GetPos(dir, dirName);
            if (slot >= 0 && !(ReadEntry(dir, slot)[adfs::kAttrDirectory] & 0x80)) {
                // A file has the name. One from before the import is no directory
                // to go into; one this import stored keeps it, and the directory
                // is made beside it under a name of its own, as it would be the
                // other way round.
                if (!StoredHere(dir, dirName)) {
                    Refuse(kIntoAFile + item.name);
                    return true;
                }
                dirName = OwnDfsDirectory(dir, dest.directory);
                ownDirectory = dirName;
                slot = -1;
            }
            if (slot < 0) {
                // The target may have moved and been found again: its depth is known
                // only while it is the directory the import was given.
                const std::int64_t made = Module2::NewDirectory(dir, dirName, Used(), dir == target ? depth : -1);
                Module1::gRebuildTree = true;
                if (made < 0) return true;
                Made(made);
                Stored(dir, dirName);
                dir = made;
                // The directory took its sectors first-fit: the run is chosen again.
                run = -1;
            } else {
                dir = EntryStart(ReadEntry(dir, slot));
                if (RefuseUnlessDirectory(dir)) return true;
            }
        }
        if (DirectoryFull(dir)) {
            Refuse(kDirectoryFullMessage);
            return true;
        }
        InsertionSlot at = FindInsertionSlot(dir, name);
        if (at.exists && StoredHere(dir, name)) {
            // Two items of one import never replace each other: this one is
            // stored beside the other, under a name of its own.
            name = FreeName(dir, name, dest.directory.empty());
            ownName = true;
            at = FindInsertionSlot(dir, name);
        }
        if (at.exists) {
            const Entry old = ReadEntry(dir, at.slot);
            if (old[adfs::kAttrDirectory] & 0x80) {
                Refuse(kOverwriteDirectory);
                return true;
            }
            if ((old[adfs::kAttrLocked] & 0x80) && !host::OptionChecked(kOverwriteLockedOption)) return true;
            if (Module2::DeleteFile(dir, name, false, true)) return true;
            Released();
            continue;
        }
        if (at.slot < 0) return true;

        if (run < 0) run = FirstFit(n, &Used(), Total());
        if (run < 0) {
            Refuse(kNoSpaceMessage);
            return true;
        }
        const std::int64_t start = Module1::FreeSpaceMap[static_cast<std::size_t>(run)];
        Entry entry{};
        const auto field = NameField(name);
        std::copy(field.begin(), field.end(), entry.begin());
        if (attrs.r) entry[adfs::kAttrRead] |= 0x80;
        if (attrs.w) entry[adfs::kAttrWrite] |= 0x80;
        if (attrs.l) entry[adfs::kAttrLocked] |= 0x80;
        entry[adfs::kEntrySequence] = SequenceBump(dir);
        adfs::SectorWriter(entry).le(adfs::kEntryStart, static_cast<std::uint32_t>(start), 3);
        // The length is the host file's: the bytes stored are the truth, whatever
        // the side file says.
        adfs::SectorWriter(entry).le(adfs::kEntryLength, static_cast<std::uint32_t>(n), 4);
        adfs::SectorWriter(entry).le(adfs::kEntryExec, HexFieldValue(inf.exec), 4);
        adfs::SectorWriter(entry).le(adfs::kEntryLoad, HexFieldValue(inf.load), 4);
        InsertEntry(dir, at.slot, entry);
        Stored(dir, name);
        WriteSectors(start, sectors);
        const std::int64_t s = SectorsFor(n);
        TakeFromRun(run, s);
        Took(start, s);
        mMapChanged = true;
        if (ownName || !ownDirectory.empty()) {
            Renamed(item, ownDirectory.empty() ? name : ownDirectory + "." + name);
        }
        return false;
    }
    return true;
}

}  // namespace catalogue

namespace Module2 {

bool ImportFile(std::int64_t sector, const std::filesystem::path& item) {
    using namespace catalogue;
    const HostItem host = HostItemAt(item);
    ImportSession* drop = ImportSession::Current();
    if (!drop) {
        ImportSession session;
        const bool refused = session.ImportItem(sector, host, nullptr, -1);
        session.Finish();
        session.Report();
        return refused;
    }
    // Within a drop the item's folder is listed once for all its items.
    const SideFiles* sides = drop->SidesIn(host.path.parent_path());
    if (host.kind == HostKind::kFolder && !PassedOverByName(host.name) && !FindSideFile(host, sides)) {
        drop->PassOver(host.name);
        return false;
    }
    return drop->ImportItem(sector, host, sides, -1);
}

}  // namespace Module2
