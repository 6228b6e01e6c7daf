/*
 * Makes hex text, checksums, the free-space summary and a blank ADFS layout from and on the open
 * disc, and turns ADFS names into host file names. NewDisc checks the geometry, opens and clears
 * the image, has WriteBlankLayout fill in map and root, then refreshes the free-space map.
 * FreeSpaceText takes its runs from the shared Module1 arrays, so these must be current when it is
 * called.
 */
#include "disc/disc_text.h"

#include <algorithm>

#include <fmt/format.h>

#include "disc/adfs_fields.h"
#include "disc/adfs_layout.h"
#include "disc/catalogue_readers.h"
#include "disc/host_services.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"

namespace Module3 {
namespace {
std::string Pair(std::int64_t offset) { return fmt::format("{:02X}", Module1::GetByte(offset, 255)); }
}  // namespace

// Bytes 78 56 34 12 on the disc give "12345678".
std::string Get4Hex(std::int64_t offset) {
    return Pair(offset + 3) + Pair(offset + 2) + Pair(offset + 1) + Pair(offset);
}

std::string Get3Hex(std::int64_t offset) { return Pair(offset + 2) + Pair(offset + 1) + Pair(offset); }

std::string Get1Hex(std::int64_t offset) { return Pair(offset); }

// Adds bytes 254 down to 0 to a start of 255, passing each overflow into the next addition; a
// carry left after byte 0 is dropped. All zeros give 255; a lone 1 in byte 254 makes 256, which
// wraps to 0, and its carry then makes 1.
std::int64_t CalcCRC(std::int64_t offset) {
    std::int64_t sum = 255, carry = 0;
    for (std::int64_t n = 254; n >= 0; --n) {
        sum = sum + Module1::GetByte(offset + n, 255) + carry;
        carry = sum / 256;
        sum = sum % 256;
    }
    return sum;
}

std::string FreeSpaceText() {
    // A corrupt map can announce more free space than the disc has, or a disc
    // larger than it can be: both counts stay within the disc.
    const std::int64_t total = std::min(Module2::Read24(adfs::kMapTotal), Module2::DiscCapacitySectors());
    std::int64_t free = 0;
    // Caps the count so that a bad value cannot index past the arrays.
    const std::int64_t runs = std::min<std::int64_t>(Module1::FreeSpaceNum, Module1::kFreeSpaceSlots);
    for (std::int64_t i = 0; i < runs; ++i) free += std::max<std::int64_t>(Module1::FreeSpaceLen[static_cast<std::size_t>(i)], 0);
    free = std::min(free, total);
    return fmt::format("{} Bytes Free, {} Bytes Used", free * 256, (total - free) * 256);
}

void ShowFree() { Module1::MsgBar(FreeSpaceText()); }

void WriteBlankLayout(std::int64_t total) {
    MyDiscImg& disc = *Module1::DiscImg;
    auto put24 = [](std::int64_t at, std::int64_t v) { Module2::WriteLE(at, v, 3); };
    auto putHugo = [&](std::int64_t at) {
        disc.SetData(at, 'H');
        disc.SetData(at + 1, 'u');
        disc.SetData(at + 2, 'g');
        disc.SetData(at + 3, 'o');
    };
    const std::int64_t root = adfs::DirOffset(adfs::kRootSector);
    // The map takes sectors 0 and 1 and the root 2 to 6, so the one free run starts at 7; a
    // 2,560-sector disc gets a run of 2,553.
    disc.SetData(adfs::kMapStarts, 7);
    put24(adfs::kMapTotal, total);
    put24(adfs::kMapLengths, total - 7);
    // Counts bytes, not runs: one run is one 3-byte entry.
    disc.SetData(adfs::kMapRunCount, 3);
    disc.SetData(root + adfs::kDirSequence, 1);
    putHugo(root + adfs::kDirHugo1);
    disc.SetData(root + adfs::kDirSequenceCopy, 1);
    putHugo(root + adfs::kDirHugo2);
    disc.SetData(root + adfs::kDirOwnName, '$');
    disc.SetData(root + adfs::kDirOwnName + 1, 13);
    disc.SetData(root + adfs::kDirTitle, '$');
    disc.SetData(root + adfs::kDirTitle + 1, 13);
    // Must come last, as the sums cover the map bytes set above.
    disc.SetData(adfs::kMapChecksum0, static_cast<std::uint8_t>(CalcCRC(0)));
    disc.SetData(adfs::kMapChecksum1, static_cast<std::uint8_t>(CalcCRC(256)));
}

bool NewDisc(const std::filesystem::path& file, std::int64_t tracks, std::int64_t heads, std::int64_t sectors,
             std::int64_t discType) {
    const std::int64_t total = tracks * heads * sectors;
    const bool floppy = discType == MyDiscImg::kADF || discType == MyDiscImg::kADL;
    if (tracks <= 0 || heads <= 0 || sectors <= 0 || total < 8 || total > 0xFFFFFF ||
        (floppy && total > MyDiscImg::kWholeDiscBytes / 256)) {
        return false;
    }
    Module1::gTracks = tracks;
    Module1::gHeads = heads;
    Module1::gSectors = sectors;
    host::SetWaitCursor(true);
    MyDiscImg& disc = *Module1::DiscImg;
    disc.OpenFile(file, discType, Module1::gTracks, Module1::gHeads, Module1::gSectors);
    // WriteBlankLayout leaves zero fields unwritten, so old data would survive without this.
    disc.ClearSectors(0, total);

    WriteBlankLayout(total);
    // A new hard-disc image file is made by this command: its map and root
    // are saved into it at once, like the zeros before them.
    if (disc.disctype() == MyDiscImg::kDAT && disc.IsOpen()) disc.WriteBack();
    Module2::GetFreeSpaceMap();
    host::SetWaitCursor(false);
    return true;
}

}  // namespace Module3

namespace Module2 {

std::string ADFS_TO_MAC(const std::string& name) {
    std::string r = name;
    // Control characters would make awkward host names, and "." or ".." would
    // name a folder rather than a file: all of them become "_" too.
    for (char& c : r) {
        // Where char is signed, bytes from 128 up would be negative and wrongly pass the test for
        // control characters.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 32 || u == 127) c = '_';
    }
    if (r == ".") r = "_";
    if (r == "..") r = "__";
    for (const char* reserved : {"CON", "PRN", "LPT", "COM"}) {
        // Only a whole name matches, in either case: "con" becomes "con_", "CONFIG" stays.
        if (adfs::UpperName(r) == reserved) r += '_';
    }
    return r;
}

std::string GetDosName(std::int64_t sector, std::int64_t slot) { return ADFS_TO_MAC(GetName(sector, slot)); }

}  // namespace Module2
