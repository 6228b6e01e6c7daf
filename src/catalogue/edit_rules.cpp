/*
 * Supplies the steps that catalogue edits share: checking a name, finding or opening a slot in a
 * directory, choosing sectors for an object and recording the change in the free space map.
 * Directory edits go straight to the disc image, while FirstFit and TakeFromRun work on the run
 * arrays in Module1, which reach the image only through MapWriteBack. UsedSectors gathers the
 * sectors that the catalogue's objects hold, so a run listed as free can be checked against them
 * before it is used.
 */
#include "catalogue/edit_rules.h"

#include <algorithm>
#include <array>

#include "disc/adfs_layout.h"
#include "disc/catalogue_readers.h"
#include "disc/directory_walk.h"
#include "disc/disc_text.h"
#include "disc/host_services.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"

namespace catalogue {
namespace {

MyDiscImg& Disc() { return *Module1::DiscImg; }

// Hands back the whole text, not the offending character, so callers only test whether a value is
// present. The cast to unsigned keeps bytes above 127 from comparing as negative numbers.
std::optional<std::string> IllegalIn(const std::string& text, const std::string& illegal) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u > 127 || illegal.find(c) != std::string::npos) return text;
    }
    return std::nullopt;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

namespace {
// The texts shown while a RefusalFilter lives; null when none does.
std::set<std::string>* gShownRefusals = nullptr;
}  // namespace

void Refuse(const std::string& text) {
    // insert reports false for a text already in the set, so a repeat is dropped; without a filter
    // every refusal is shown.
    if (gShownRefusals && !gShownRefusals->insert(text).second) return;
    host::ShowMessage(text);
}

// A filter inside another leaves the outer one's texts in force.
RefusalFilter::RefusalFilter() : mOuter(gShownRefusals) {
    // Only the outermost filter installs its set, so nested filters share it and a text shown
    // before the inner one began stays suppressed.
    if (!gShownRefusals) gShownRefusals = &mShown;
}

RefusalFilter::~RefusalFilter() {
    if (gShownRefusals == &mShown) gShownRefusals = mOuter;
}

// --- names and texts ---

std::string StripWhiteSpace(const std::string& text) {
    const char* const kWhiteSpace = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kWhiteSpace);
    // Text of white space alone must leave here, because substr would throw on a start of npos.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// Letters compare without regard to case, so "Game" and "GAME" sort before neither each other, and
// a shorter name comes before its extensions: "GAME" before "GAMES".
bool SortsBefore(const std::string& a, const std::string& b) {
    const std::string ua = UpperName(a), ub = UpperName(b);
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

std::array<std::uint8_t, 10> NameField(const std::string& name) {
    std::array<std::uint8_t, 10> field{};
    const std::size_t n = std::min<std::size_t>(name.size(), 10);
    for (std::size_t i = 0; i < n; ++i) field[i] = static_cast<std::uint8_t>(name[i]);
    // A name shorter than ten characters ends with 13 and the rest stays zero: "ELITE" gives five
    // letters, 13 and four zeros. A ten-character name fills the field and has no terminator.
    if (n < 10) field[n] = 13;
    return field;
}

std::string StorableName(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size() && out.size() < 10) {
        const auto u = static_cast<unsigned char>(text[i]);
        std::size_t len = 1;
        // A complete UTF-8 sequence counts as one character and becomes a single "_", so the two
        // bytes C3 A9 use one of the ten places. If a continuation byte is absent, len stays 1 and
        // the bytes are replaced one by one.
        if (u >= 0xC0 && u <= 0xF7) {
            const std::size_t want = u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : 2;
            std::size_t k = 1;
            while (k < want && i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80) ++k;
            if (k == want) len = want;
        }
        out.push_back(len == 1 && u >= 32 && u <= 126 ? static_cast<char>(u) : '_');
        i += len;
    }
    return out;
}

// The cut to 19 comes before the stripping, so leading spaces use up part of the length; NameRule
// strips first and then cuts to ten. Both return the trimmed text even when they refuse it.
RuleResult TitleRule(const std::string& text) {
    RuleResult r;
    r.text = StripWhiteSpace(text.substr(0, std::min<std::size_t>(text.size(), 19)));
    if (IllegalIn(r.text, "-.:*#&@^")) r.refusal = "Title " + r.text + " Contains Illegal Characters";
    return r;
}

RuleResult NameRule(const std::string& text) {
    RuleResult r;
    r.text = StripWhiteSpace(text);
    r.text.resize(std::min<std::size_t>(r.text.size(), 10));
    if (IllegalIn(r.text, kIllegalNameCharacters)) r.refusal = "File " + r.text + " Contains Illegal Characters";
    return r;
}

// --- directories ---

std::int64_t EntryAt(std::int64_t dirSector, std::int64_t slot) { return adfs::EntryOffset(dirSector, slot); }

Entry ReadEntry(std::int64_t dirSector, std::int64_t slot) {
    Entry e{};
    Disc().ReadBytes(EntryAt(dirSector, slot), e);
    return e;
}

void WriteEntry(std::int64_t dirSector, std::int64_t slot, const Entry& entry) {
    Disc().WriteBytes(EntryAt(dirSector, slot), entry);
}

// The number is binary-coded decimal, one digit in each half of the byte: 0x29 gives 2 * 10 + 9 +
// 1 = 30, stored as 0x30, and 0x99 wraps to 0.
std::uint8_t NextSequence(std::uint8_t value) {
    const int n = ((value >> 4) * 10 + (value & 15) + 1) % 100;
    return static_cast<std::uint8_t>((n / 10) * 16 + n % 10);
}

// Both copies get the same value because ADFS treats a directory whose two sequence numbers differ
// as broken.
std::uint8_t SequenceBump(std::int64_t dirSector) {
    const std::int64_t d = adfs::DirOffset(dirSector);
    const std::uint8_t b = NextSequence(Disc().Data(d + adfs::kDirSequence));
    Disc().SetData(d + adfs::kDirSequence, b);
    Disc().SetData(d + adfs::kDirSequenceCopy, b);
    Module1::gDirty = true;
    return b;
}

// Entries lie without gaps from slot 0, so a name in the last slot means that no slot is left.
// RemoveEntry keeps this true by closing the gap and clearing the last slot.
bool DirectoryFull(std::int64_t dirSector) {
    return Module1::GetByte(EntryAt(dirSector, adfs::kMaxEntries - 1), 127) != 0;
}

InsertionSlot FindInsertionSlot(std::int64_t dirSector, const std::string& name) {
    // The entries in one read, each name taken from where it lies: an import
    // asks for every file it places, and reading up to 47 names a byte at a
    // time was much of its time.
    std::array<std::uint8_t, adfs::kMaxEntries * adfs::kEntryBytes> entries;
    Disc().ReadBytes(EntryAt(dirSector, 0), entries);
    // The search for the name goes through every entry, not only up to where
    // the name would sort: a damaged or foreign directory may hold its entries
    // out of order, and stopping early would add a second entry of a name it
    // already has. The slot a new entry takes is where a sorted directory has
    // it: before the first name it sorts before.
    const std::string upper = UpperName(name);
    // A negative slot means no place found yet. With ALPHA and GAMMA present, "beta" gets slot 1
    // and "gamma" returns slot 1 as already existing. A full directory can still yield a slot
    // here, so the result alone does not show that there is room.
    InsertionSlot at;
    for (int k = 0; k < adfs::kMaxEntries; ++k) {
        const std::string existing =
            UpperName(adfs::FieldText(entries.data() + static_cast<std::size_t>(k * adfs::kEntryBytes), adfs::kNameBytes));
        if (existing.empty()) {
            if (at.slot < 0) at.slot = k;
            break;
        }
        if (existing == upper) return {k, true};
        if (at.slot < 0 && SortsBefore(upper, existing)) at.slot = k;
    }
    return at;
}

// The entry in the last slot is pushed out, so the caller must know beforehand that the directory
// is not full. The entries pass through a buffer because source and destination overlap.
void InsertEntry(std::int64_t dirSector, int slot, const Entry& entry) {
    const int last = adfs::kMaxEntries - 1;
    if (slot < last) {
        std::vector<std::uint8_t> moved(static_cast<std::size_t>((last - slot) * adfs::kEntryBytes));
        Disc().ReadBytes(EntryAt(dirSector, slot), moved);
        Disc().WriteBytes(EntryAt(dirSector, slot + 1), moved);
    }
    WriteEntry(dirSector, slot, entry);
}

void RemoveEntry(std::int64_t dirSector, int slot) {
    const int last = adfs::kMaxEntries - 1;
    if (slot < last) {
        std::vector<std::uint8_t> moved(static_cast<std::size_t>((last - slot) * adfs::kEntryBytes));
        Disc().ReadBytes(EntryAt(dirSector, slot + 1), moved);
        Disc().WriteBytes(EntryAt(dirSector, slot), moved);
    }
    // Without this the last entry of a full directory would appear twice after the move, and no
    // empty slot would mark the end of the list.
    WriteEntry(dirSector, last, Entry{});
}

// The range is tested first, so the directory check runs only on sectors that lie wholly within
// the disc. The root lies below the first data sector and fails here, which is why
// RefuseUnlessDirectory handles it separately.
bool IsDirectoryAt(std::int64_t sector) {
    return sector >= kFirstDataSector && sector + adfs::kDirSectors <= TotalSectors() &&
           Module2::IsWalkableDirectory(sector);
}

bool RefuseUnlessDirectory(std::int64_t sector) {
    const bool ok = sector == adfs::kRootSector ? Module2::IsWalkableDirectory(sector) : IsDirectoryAt(sector);
    if (!ok) Refuse(kDamagedDirectoryMessage);
    return !ok;
}

// A directory holds a copy of its own name, which must follow a change to its entry in the parent.
// Bytes `first` to `last`, both included, are copied; if the entry does not lead to a sound
// directory nothing is written, so another object's data stays intact.
void MirrorOwnName(const Entry& entry, int first, int last) {
    const std::int64_t sector = EntryStart(entry);
    if (!IsDirectoryAt(sector)) return;
    const std::int64_t own = adfs::DirOffset(sector) + adfs::kDirOwnName;
    for (int i = first; i <= last; ++i) Disc().SetData(own + i, entry[static_cast<std::size_t>(i)]);
}

// --- numbers ---

void Put24(std::int64_t offset, std::int64_t value) { Module2::WriteLE(offset, value, 3); }

void Put32(std::int64_t offset, std::int64_t value) { Module2::WriteLE(offset, value, 4); }

// Eight digits fill the 32 bits exactly, so the length limit keeps the shift from losing any.
// Either case is accepted but no prefix: "1900" gives 0x1900, while "0x19" is refused at the "x".
std::optional<std::uint32_t> ParseHexField(const std::string& text) {
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return v;
}

// --- free space ---

std::int64_t TotalSectors() {
    const std::int64_t total = Module2::Read24(adfs::kMapTotal);
    // The smallest of the three wins, so a damaged total in the map cannot lead an edit past the
    // end of the image.
    return std::min({total, Disc().Limit() / adfs::kSectorBytes, Module2::DiscCapacitySectors()});
}

// Rounds up: with 256-byte sectors, 256 bytes take one sector and 257 take two. Subtracting first
// avoids the overflow that adding to a very large length could cause.
std::int64_t SectorsFor(std::int64_t bytes) { return bytes <= 0 ? 0 : (bytes - 1) / adfs::kSectorBytes + 1; }

UsedSectors UsedSectors::FromCatalogue(std::int64_t exceptHolder, int exceptSlot) {
    UsedSectors used;
    adfs::WalkTree(adfs::kRootSector, "$", [&](const adfs::WalkItem& item) {
        // Leaves out the sectors of this one entry, so that DeleteFile can release them while
        // every other object the walk reports still blocks its own.
        if (item.holder == exceptHolder && item.slot == exceptSlot) return adfs::WalkStep::kContinue;
        used.Add(item.start, adfs::ObjectSectors(item.isDirectory, item.length));
        return adfs::WalkStep::kContinue;
    });
    return used;
}

void UsedSectors::Add(std::int64_t start, std::int64_t count) {
    if (count <= 0) return;
    mRanges.emplace_back(start, start + count);
    mSorted = false;
}

// Sorts and merges on the first query after an Add. Ranges exclude their end, and touching ones
// merge too: 7 to 12 and 12 to 15 become 7 to 15. Afterwards the ends rise along with the starts,
// which the binary searches in Overlaps and Unused depend on.
void UsedSectors::Normalise() const {
    if (mSorted) return;
    std::sort(mRanges.begin(), mRanges.end());
    std::vector<std::pair<std::int64_t, std::int64_t>> merged;
    for (const auto& r : mRanges) {
        if (!merged.empty() && r.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, r.second);
        } else {
            merged.push_back(r);
        }
    }
    mRanges = std::move(merged);
    mSorted = true;
}

bool UsedSectors::Overlaps(std::int64_t start, std::int64_t count) const {
    if (count <= 0) return false;
    Normalise();
    // The first range that ends after `start`; it overlaps when it begins before the end.
    auto it = std::upper_bound(mRanges.begin(), mRanges.end(), start,
                               [](std::int64_t s, const auto& r) { return s < r.second; });
    return it != mRanges.end() && it->first < start + count;
}

// Returns the gaps as start and length. With 7 to 12 and 20 to 30 in use, asking for 15 sectors
// from 10 moves `at` to 12, yields 8 sectors from 12, then moves `at` to 30, past the end at 25.
std::vector<std::pair<std::int64_t, std::int64_t>> UsedSectors::Unused(std::int64_t start, std::int64_t count) const {
    Normalise();
    std::vector<std::pair<std::int64_t, std::int64_t>> pieces;
    std::int64_t at = start;
    const std::int64_t end = start + count;
    auto it = std::upper_bound(mRanges.begin(), mRanges.end(), start,
                               [](std::int64_t s, const auto& r) { return s < r.second; });
    for (; it != mRanges.end() && it->first < end && at < end; ++it) {
        if (it->first > at) pieces.emplace_back(at, it->first - at);
        at = std::max(at, it->second);
    }
    if (at < end) pieces.emplace_back(at, end - at);
    return pieces;
}

std::int64_t FirstFit(std::int64_t bytes, const UsedSectors* used) { return FirstFit(bytes, used, TotalSectors()); }

// Returns the index of a run for TakeFromRun, not a sector, or -1 when no run serves. Runs are
// tried in map order.
std::int64_t FirstFit(std::int64_t bytes, const UsedSectors* used, std::int64_t total) {
    const std::int64_t sectors = SectorsFor(bytes);
    const std::int64_t count = std::min<std::int64_t>(Module1::FreeSpaceNum, Module1::kFreeSpaceSlots);
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t start = Module1::FreeSpaceMap[static_cast<std::size_t>(i)];
        const std::int64_t length = Module1::FreeSpaceLen[static_cast<std::size_t>(i)];
        // A run must really hold the object's sectors; an empty file, which
        // takes none, goes where the next object would: the first real run.
        if (length < std::max<std::int64_t>(sectors, 1)) continue;
        if (start < kFirstDataSector || start + length > total) continue;
        bool overlapsRun = false;
        // A run that shares sectors with another is passed over, since taking from one would leave
        // the same sectors listed as free in the other.
        for (std::int64_t j = 0; j < count && !overlapsRun; ++j) {
            const std::int64_t s = Module1::FreeSpaceMap[static_cast<std::size_t>(j)];
            const std::int64_t l = Module1::FreeSpaceLen[static_cast<std::size_t>(j)];
            overlapsRun = j != i && l > 0 && s < start + length && start < s + l;
        }
        if (overlapsRun) continue;
        // Only the sectors the object would take are tested, so a run whose later part collides
        // with an object can still serve.
        if (used && used->Overlaps(start, sectors)) continue;
        return i;
    }
    return -1;
}

// Sectors come off the front of the run: taking 5 from a run of 8 at 100 leaves 3 at 105. A run
// used up completely is removed and later ones move down, so indexes found earlier no longer hold.
// The run must be at least `sectors` long.
void TakeFromRun(std::int64_t run, std::int64_t sectors) {
    auto& map = Module1::FreeSpaceMap;
    auto& len = Module1::FreeSpaceLen;
    const auto i = static_cast<std::size_t>(run);
    if (len[i] > sectors) {
        map[i] += sectors;
        len[i] -= sectors;
        return;
    }
    for (std::size_t k = i; k + 1 < static_cast<std::size_t>(Module1::FreeSpaceNum); ++k) {
        map[k] = map[k + 1];
        len[k] = len[k + 1];
    }
    --Module1::FreeSpaceNum;
}

void MapWriteBack() {
    MyDiscImg& disc = Disc();
    const std::int64_t count = std::min<std::int64_t>(Module1::FreeSpaceNum, Module1::kFreeSpaceSlots);
    // The map stores its run count as three bytes per run, so 80 runs are written as 240.
    disc.SetData(adfs::kMapRunCount, static_cast<std::uint8_t>((count * 3) & 255));
    for (std::int64_t i = 0; i < count; ++i) {
        Put24(adfs::kMapStarts + 3 * i, Module1::FreeSpaceMap[static_cast<std::size_t>(i)]);
        Put24(adfs::kMapLengths + 3 * i, Module1::FreeSpaceLen[static_cast<std::size_t>(i)]);
    }
    // The checksums come last because they must cover the count and runs just written.
    disc.SetData(adfs::kMapChecksum0, static_cast<std::uint8_t>(Module3::CalcCRC(0)));
    disc.SetData(adfs::kMapChecksum1, static_cast<std::uint8_t>(Module3::CalcCRC(256)));
}

}  // namespace catalogue
