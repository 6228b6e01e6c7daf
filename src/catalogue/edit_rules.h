// The rules every change to the catalogue shares.
//
// The editors (new directory, title, addresses, attributes, rename, delete, the
// import) work in place on the open disc, byte by byte through Module1::DiscImg,
// and hold the in-memory map copy (Module1::FreeSpaceMap/Len/Num) for the truth:
// they change the copy and write the whole of it back. Each editor makes all of
// its refusal tests before its first write, so a refused edit leaves the disc and
// Module1::gDirty as they were.
//
// The map and the entries of a disc image are untrusted. The allocation never
// hands out a run that lies outside sectors 7 to the total or overlaps another
// run, and callers that know which sectors are in use (UsedSectors) can make it
// skip those too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "disc/adfs_fields.h"
#include "disc/adfs_layout.h"
#include "disc/sector_view.h"

namespace catalogue {

using Entry = std::array<std::uint8_t, 26>;

// Sectors 0 and 1 hold the map, 2 to 6 the root directory.
constexpr std::int64_t kFirstDataSector = 7;

// Messages the shared rules give.
inline const std::string kNoSpaceMessage = "Not Enough Free Contiguous Space on Disc";
inline const std::string kDirectoryFullMessage = "Directory Full";
inline const std::string kDamagedDirectoryMessage = "Cannot Change Damaged Directory";

// Shows a refusal: a modal message box holding only the text. While a
// RefusalFilter lives, a text it has shown already is not shown again.
void Refuse(const std::string& text);

// For an operation that goes on after a refusal (a drop imports every item it
// can): each refusal text is shown once while it lives.
class RefusalFilter {
public:
    RefusalFilter();
    ~RefusalFilter();
    RefusalFilter(const RefusalFilter&) = delete;
    RefusalFilter& operator=(const RefusalFilter&) = delete;

private:
    std::set<std::string> mShown;
    std::set<std::string>* mOuter;
};

// --- names and texts ---

// Upper-cases the letters a to z only; names compare letter case ignored.
using adfs::UpperName;
// `text` without white space (blank, tab, line ends) at either end.
std::string StripWhiteSpace(const std::string& text);
// True when name a sorts before name b: upper-cased, by character code, a text
// that starts a longer one first.
bool SortsBefore(const std::string& a, const std::string& b);
// The ten name bytes of `name`: its first 10 characters, then CR, then NULs.
std::array<std::uint8_t, 10> NameField(const std::string& name);
// A name for an editor that applies no character rule: every character outside
// the codes 32 to 126 (a UTF-8 sequence counts as one character) becomes "_", so
// no character can set an attribute bit or end the name early; then its first
// 10 characters.
std::string StorableName(const std::string& text);

// The result of a character rule: the text as cut and stripped, and the refusal
// message when a character is illegal.
struct RuleResult {
    std::string text;
    std::optional<std::string> refusal;
};
// Title rule: first 19 characters, stripped; refused for codes below 32 or above
// 127 and for any of "-.:*#&@^".
RuleResult TitleRule(const std::string& text);
// Characters the name rule refuses besides codes below 32 and above 127.
inline const std::string kIllegalNameCharacters = " -.:*#$&@^";
// Name rule: stripped, then first 10 characters; refused for codes below 32 or
// above 127 and for any of kIllegalNameCharacters.
RuleResult NameRule(const std::string& text);

// --- directories ---

// Disc offset of entry slot `slot` of the directory at `dirSector`.
std::int64_t EntryAt(std::int64_t dirSector, std::int64_t slot);
Entry ReadEntry(std::int64_t dirSector, std::int64_t slot);
// An entry's start sector and length fields.
inline std::int64_t EntryStart(const Entry& e) { return adfs::SectorView(e).u24le(adfs::kEntryStart); }
inline std::uint32_t EntryLength(const Entry& e) { return adfs::SectorView(e).u32le(adfs::kEntryLength); }
void WriteEntry(std::int64_t dirSector, std::int64_t slot, const Entry& entry);

// The next BCD sequence number: two decimal digits, high nibble first, plus one,
// modulo 100 (a nibble above 9 counts at its value: &FF gives &66).
std::uint8_t NextSequence(std::uint8_t value);
// Sequence bump of the directory at `dirSector`: the new number goes to its bytes
// 0 and 1274; returns it for the changed entry's byte 25.
std::uint8_t SequenceBump(std::int64_t dirSector);

// Directory-full test: slot 46 holds a name (its first byte, bit 7 ignored).
bool DirectoryFull(std::int64_t dirSector);

// Sorted insertion search: the slot where `name` belongs, and whether that slot
// already holds the name (letter case ignored). slot is -1 when 47 names all sort
// before it.
struct InsertionSlot {
    int slot = -1;
    bool exists = false;
};
InsertionSlot FindInsertionSlot(std::int64_t dirSector, const std::string& name);
// Moves slots `slot` to 45 one place up and writes `entry` into `slot`.
void InsertEntry(std::int64_t dirSector, int slot, const Entry& entry);
// Entry removal: slots `slot` + 1 to 46 move one place down, slot 46 becomes zeros.
void RemoveEntry(std::int64_t dirSector, int slot);

// True when the five sectors from `sector` hold a directory this system may write
// into: "Hugo" at both ends, past the root and inside the disc's total.
bool IsDirectoryAt(std::int64_t sector);
// The editors write only into directories: the root, or a directory as
// IsDirectoryAt has it. For any other sector (an entry of a corrupt catalogue
// pointing into the map, into file data or past the disc) this shows
// kDamagedDirectoryMessage and gives true, and the editor writes nothing.
bool RefuseUnlessDirectory(std::int64_t sector);
// Own-name mirror: name bytes `first` to `last` of the entry go to the same bytes
// of the directory's own name field, when the entry's start sector holds a
// directory (never into file data).
void MirrorOwnName(const Entry& entry, int first, int last);

// --- numbers ---

void Put24(std::int64_t offset, std::int64_t value);   // value mod 2^24, low byte first
void Put32(std::int64_t offset, std::int64_t value);   // value mod 2^32, low byte first
// A hex address text: 1 to 8 hexadecimal digits, most significant first (shorter
// texts count as left-padded with zeros); nothing for any other text.
std::optional<std::uint32_t> ParseHexField(const std::string& text);

// --- free space ---

// The disc's sector count from map bytes 252 to 254, no more than the disc can
// really have (Module2::DiscCapacitySectors).
std::int64_t TotalSectors();
// Sectors an object of `bytes` bytes takes: whole sectors, none for 0 bytes (as
// the ROM's *SAVE leaves an empty file).
std::int64_t SectorsFor(std::int64_t bytes);

// Sectors in use by the objects of the catalogue, in ascending order.
class UsedSectors {
public:
    // Every object reached from "$" (directories that cannot be entered count for
    // their five sectors only), except the entry in slot `exceptSlot` of the
    // directory at `exceptHolder`.
    static UsedSectors FromCatalogue(std::int64_t exceptHolder = -1, int exceptSlot = -1);
    void Add(std::int64_t start, std::int64_t count);
    // True when any of the `count` sectors from `start` is in use.
    bool Overlaps(std::int64_t start, std::int64_t count) const;
    // The parts of the range not in use, in ascending order.
    std::vector<std::pair<std::int64_t, std::int64_t>> Unused(std::int64_t start, std::int64_t count) const;

private:
    void Normalise() const;
    mutable std::vector<std::pair<std::int64_t, std::int64_t>> mRanges;  // start, end (exclusive)
    mutable bool mSorted = true;
};

// First-fit allocation search: the index of the first free run in map order that
// holds `bytes` bytes, or -1. Runs outside sectors 7 to the total, runs that
// overlap another run and (when `used` is given) runs whose first sectors are in
// use are passed over. The map copy is not changed.
std::int64_t FirstFit(std::int64_t bytes, const UsedSectors* used = nullptr);
// The same with the disc's sector count given (TotalSectors(), which no edit
// changes): an edit that allocates many times need not read the map's sector
// again for each allocation.
std::int64_t FirstFit(std::int64_t bytes, const UsedSectors* used, std::int64_t totalSectors);
// The chosen run gives up its first `sectors` sectors: a longer run keeps its
// place, a run of exactly that length leaves the list.
void TakeFromRun(std::int64_t run, std::int64_t sectors);
// Map write-back: byte 510, the runs 0 to count - 1, then both checksums.
void MapWriteBack();

}  // namespace catalogue
