/*
 * Turns the bytes of an ADFS directory into values, and those values into list text. ReadDirectory
 * fetches the bytes from the open disc, ParseDirectory decodes the directory's own fields and
 * passes each used slot to ParseEntry, and ReadListedEntry repeats that read to check a remembered
 * row. Nothing is kept here between calls, so a caller's Directory goes stale once the disc
 * changes.
 */
#include "disc/directory.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "disc/adfs_fields.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"

namespace adfs {
namespace {

bool HugoAt(const SectorView& v, std::size_t at) {
    return v.Has(at, 4) && v.u8(at) == 'H' && v.u8(at + 1) == 'u' && v.u8(at + 2) == 'g' && v.u8(at + 3) == 'o';
}

// A name or title field; bytes past the view's end read as zero, ending it.
std::string TextAt(const SectorView& v, std::size_t at, int width) {
    std::array<std::uint8_t, kTitleBytes> field{};
    for (int k = 0; k < width; ++k) field[static_cast<std::size_t>(k)] = v.u8(at + static_cast<std::size_t>(k));
    return FieldText(field.data(), width);
}

}  // namespace

std::string AttributeLetters(std::uint8_t attributes) {
    std::string r;
    if (attributes & kExecute) r += 'E';
    if (attributes & kDirectory) r += 'D';
    if (attributes & kLocked) r += 'L';
    if (attributes & kWrite) r += 'W';
    if (attributes & kRead) r += 'R';
    return r;
}

// With duplicate names the lowest slot wins, since entries are in slot order.
int Directory::Find(const std::string& name) const {
    for (const Entry& e : entries) {
        if (SameNameIgnoringCase(e.name, name)) return e.slot;
    }
    return -1;
}

Entry ParseEntry(std::span<const std::uint8_t> bytes, std::int64_t holder, int slot) {
    Entry e;
    // Short input fills only the front of the zeroed array; the fields below are read from this
    // copy, so the missing part reads as zero.
    if (bytes.size() >= e.bytes.size()) std::memcpy(e.bytes.data(), bytes.data(), e.bytes.size());
    else std::copy(bytes.begin(), bytes.end(), e.bytes.begin());
    const SectorView v(e.bytes);
    e.name = FieldText(e.bytes.data(), kNameBytes);
    for (int bit : {kAttrRead, kAttrWrite, kAttrLocked, kAttrDirectory, kAttrExecute}) {
        // The kAttr values serve both as name byte index and as bit number: byte 2 holding 0xC1
        // sets bit 2, value 4.
        if (e.bytes[static_cast<std::size_t>(bit)] & 0x80) e.attributes = static_cast<std::uint8_t>(e.attributes | (1 << bit));
    }
    e.load = v.u32le(kEntryLoad);
    e.exec = v.u32le(kEntryExec);
    e.length = v.u32le(kEntryLength);
    e.start = v.u24le(kEntryStart);
    e.sequence = v.u8(kEntrySequence);
    e.holder = holder;
    e.slot = slot;
    return e;
}

Directory ParseDirectory(std::int64_t sector, std::span<const std::uint8_t> bytes) {
    const SectorView v(bytes);
    Directory d;
    d.sector = sector;
    d.complete = v.Has(0, kDirBytes);
    d.sequence = v.u8(kDirSequence);
    d.hugoAtStart = HugoAt(v, kDirHugo1);
    d.hugoAtEnd = HugoAt(v, kDirHugo2);
    d.ownName = TextAt(v, kDirOwnName, kNameBytes);
    d.title = TextAt(v, kDirTitle, kTitleBytes);
    d.parent = v.u24le(kDirParent);
    d.entries.reserve(kMaxEntries);
    for (int slot = 0; slot < kMaxEntries; ++slot) {
        const SectorView e = v.sub(static_cast<std::size_t>(kDirEntries + kEntryBytes * slot), kEntryBytes);
        // Bit 7 is an attribute flag, so it is masked before the test: 0x8D ends the list just as
        // 0x0D does. Stopping here, with no slot skipped, keeps each entry's index equal to its
        // slot, which ReadListedEntry relies on.
        const int first = e.u8(0) & 0x7F;
        if (first == 0 || first == '\r') break;
        d.entries.push_back(ParseEntry(e.bytes(), sector, slot));
    }
    return d;
}

Directory ReadDirectory(std::int64_t sector) {
    std::array<std::uint8_t, kDirBytes> bytes{};
    std::size_t n = 0;
    if (Module1::DiscImg && sector >= 0) {
        const std::int64_t at = DirOffset(sector);
        // A start past the limit gives 0, not a negative count; with 512 bytes left, n is 512 and
        // `complete` comes out false.
        n = static_cast<std::size_t>(std::clamp<std::int64_t>(Module1::DiscImg->Limit() - at, 0, kDirBytes));
        if (n > 0) Module1::DiscImg->ReadBytes(at, std::span(bytes.data(), n));
    }
    Directory d = ParseDirectory(sector, std::span(bytes.data(), n));
    if (sector == kRootSector) d.bootOption = static_cast<int>(Module1::GetByte(kMapBootOption, 255));
    return d;
}

std::optional<Entry> ReadListedEntry(std::int64_t holder, int slot, const std::string& name) {
    if (holder < 0 || slot < 0 || slot >= kMaxEntries) return std::nullopt;
    Directory d = ReadDirectory(holder);
    if (!d.hugoAtStart) return std::nullopt;
    const auto at = static_cast<std::size_t>(slot);
    // The match is exact, case included, unlike Find.
    if (at >= d.entries.size() || d.entries[at].name != name) return std::nullopt;
    return std::move(d.entries[at]);
}

std::array<std::string, kListColumns> ListTexts(const Entry& e) {
    std::array<std::string, kListColumns> cells;
    cells[0] = e.name;
    cells[1] = AttributeLetters(e.attributes);
    // The sequence is BCD, so hex digits print it as decimal: 0x17 shows as (17).
    cells[2] = fmt::format("({:02X})", e.sequence);
    if (e.IsDirectory()) {
        cells[3] = fmt::format("{:06X}", e.start);
    } else {
        cells[3] = fmt::format("{:08X}", e.load);
        cells[4] = fmt::format("{:08X}", e.exec);
        cells[5] = fmt::format("{:08X}", e.length);
        cells[6] = fmt::format("{:06X}", e.start);
    }
    return cells;
}

}  // namespace adfs
