/*
 * Decodes the catalogue of the open disc into strings, numbers and flags, fetching its bytes one
 * at a time through Module1::GetByte. Name and title fields pass through ReadField, multi-byte
 * numbers through DiscBytes and a SectorView. A lookup by name first finds the slot in the parsed
 * directory, then reads the start sector from that slot's entry. GetFreeSpaceMap leaves its result
 * in arrays shared through Module1, and WriteLE alone stores to the disc.
 */
#include "disc/catalogue_readers.h"

#include <array>

#include "disc/adfs_fields.h"
#include "disc/adfs_layout.h"
#include "disc/directory.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/sector_view.h"

namespace {

// Characters of a name or title field on the disc: bit 7 cleared, cut at the
// first CR, then at the first NUL.
std::string ReadField(std::int64_t offset, int width) {
    // The buffer is sized for a title, the longer use, so `width` must not exceed kTitleBytes;
    // nothing here checks it.
    std::uint8_t field[adfs::kTitleBytes] = {};
    for (int k = 0; k < width; ++k) field[k] = static_cast<std::uint8_t>(Module1::GetByte(offset + k, 255));
    return adfs::FieldText(field, width);
}

// `N` bytes of the open disc from `offset`; bytes outside the disc read as 0.
template <std::size_t N>
std::array<std::uint8_t, N> DiscBytes(std::int64_t offset) {
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t k = 0; k < N; ++k) {
        bytes[k] = static_cast<std::uint8_t>(Module1::GetByte(offset + static_cast<std::int64_t>(k), 255));
    }
    return bytes;
}

bool HasHugoAt(std::int64_t offset) {
    return Module1::GetByte(offset, 255) == 'H' && Module1::GetByte(offset + 1, 255) == 'u' &&
           Module1::GetByte(offset + 2, 255) == 'g' && Module1::GetByte(offset + 3, 255) == 'o';
}

}  // namespace

namespace Module2 {

std::int64_t Read24(std::int64_t offset) { return adfs::SectorView(DiscBytes<3>(offset)).u24le(0); }

std::uint32_t Read32(std::int64_t offset) { return adfs::SectorView(DiscBytes<4>(offset)).u32le(0); }

// With no disc open this does nothing. A `width` above 4 would run past the array; 0x1234 with
// width 3 stores 34 12 00.
void WriteLE(std::int64_t offset, std::int64_t value, int width) {
    if (!Module1::DiscImg) return;
    std::array<std::uint8_t, 4> bytes{};
    adfs::SectorWriter(bytes).le(0, static_cast<std::uint32_t>(value & 0xFFFFFFFF), width);
    for (int k = 0; k < width; ++k) Module1::DiscImg->SetData(offset + k, bytes[static_cast<std::size_t>(k)]);
}

std::string GetName(std::int64_t sector, std::int64_t slot) {
    return ReadField(adfs::EntryOffset(sector, slot), adfs::kNameBytes);
}

std::int64_t GetPos(std::int64_t sector, const std::string& name) { return adfs::ReadDirectory(sector).Find(name); }

std::int64_t GetSector(std::int64_t sector, const std::string& name) {
    const std::int64_t p = GetPos(sector, name);
    // Without this test, slot -1 would give an offset before the first entry, and unrelated bytes
    // would pass for a start sector.
    if (p == -1) return -1;
    return Read24(adfs::EntryOffset(sector, p) + adfs::kEntryStart);
}

std::string GetTitle(std::int64_t sector) {
    std::string t = ReadField(adfs::DirOffset(sector) + adfs::kDirTitle, adfs::kTitleBytes);
    const auto first = t.find_first_not_of(' ');
    // An empty or all-blank title must leave here, since substr throws when started at npos.
    if (first == std::string::npos) return "";
    const auto last = t.find_last_not_of(' ');
    return t.substr(first, last - first + 1);
}

std::string GetDirName(std::int64_t sector) {
    std::string n = ReadField(adfs::DirOffset(sector) + adfs::kDirOwnName, adfs::kNameBytes);
    if (n.empty() && sector == adfs::kRootSector) return "$";
    return n;
}

std::string MyString(std::int64_t count, const std::string& text) {
    std::string r;
    for (std::int64_t i = 0; i < count; ++i) r += text;
    return r;
}

void GetFreeSpaceMap() {
    // The byte counts bytes, three to a run: 6 means two runs, and a remainder is dropped.
    std::int64_t count = Module1::GetByte(adfs::kMapRunCount, 255) / 3;
    // A count byte of 252 to 255 promises more runs than the copy holds: keep the
    // first 83, so nothing ever indexes the copy past its end.
    if (count > Module1::kFreeSpaceSlots) count = Module1::kFreeSpaceSlots;
    // Slots from `count` on keep their earlier contents, so users of the arrays must stop at
    // FreeSpaceNum.
    Module1::FreeSpaceNum = count;
    for (std::int64_t i = 0; i < count; ++i) {
        Module1::FreeSpaceMap[static_cast<std::size_t>(i)] = Read24(adfs::kMapStarts + 3 * i);
        Module1::FreeSpaceLen[static_cast<std::size_t>(i)] = Read24(adfs::kMapLengths + 3 * i);
    }
}

bool HasHugo(std::int64_t sector) { return HasHugoAt(adfs::DirOffset(sector) + adfs::kDirHugo1); }

bool IsWalkableDirectory(std::int64_t sector) {
    if (sector < 0 || !Module1::DiscImg) return false;
    const std::int64_t d = adfs::DirOffset(sector);
    // A directory that ends exactly at the limit still passes.
    if (d + adfs::kDirBytes > Module1::DiscImg->Limit()) return false;
    return HasHugoAt(d + adfs::kDirHugo1) && HasHugoAt(d + adfs::kDirHugo2);
}

}  // namespace Module2

namespace Module4 {

std::string FileAttr(std::int64_t e) {
    std::uint8_t attributes = 0;
    // Each constant serves twice: as the offset of the byte whose top bit holds the flag, and as
    // the flag's bit number in `attributes`.
    for (int bit : {adfs::kAttrRead, adfs::kAttrWrite, adfs::kAttrLocked, adfs::kAttrDirectory, adfs::kAttrExecute}) {
        if (Module1::GetByte(e + bit, 128)) attributes = static_cast<std::uint8_t>(attributes | (1 << bit));
    }
    return adfs::AttributeLetters(attributes);
}

}  // namespace Module4

namespace Module6 {

bool DirectoryContainsDirectories(std::int64_t sector) {
    if (!Module2::HasHugo(sector)) return false;
    for (int slot = 0; slot < adfs::kMaxEntries; ++slot) {
        // The first empty name ends the list, so later slots are not examined.
        if (Module2::GetName(sector, slot).empty()) return false;
        if (Module1::GetByte(adfs::EntryOffset(sector, slot) + adfs::kAttrDirectory, 255) > 127) return true;
    }
    return false;
}

}  // namespace Module6
