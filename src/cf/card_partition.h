// The ADFS partitions of CompactFlash cards: finding them, naming them and
// opening one as the current disc.
//
// A card is a raw device from the candidate lister (disc/cf_devices.h); its
// partitions 0 and 1 start 1 GiB apart. A scan probes through a disc image
// object of its own and leaves the current disc as it was.
// A partition is named by its spec, the device path, a comma and the partition
// digit ("/dev/sdb,1"), which is also the current disc's name while it is open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "disc/my_disc_img.h"
#include "disc/outcome.h"

namespace cf {

// One partition found by a scan, as the card list shows it.
struct CardRow {
    std::filesystem::path device;
    int partition = 0;
    bool adfs = false;
    // device + ": - Partition p", or device + ": - Non ADFS Partition p".
    std::string text;
    // The partition's spec: device + "," + p.
    std::string spec;
};

// The row text of a partition.
std::string RowText(const std::filesystem::path& device, int partition, bool adfs);
// The spec of a partition.
std::string SpecOf(const std::filesystem::path& device, int partition);

// Probes every candidate device, partition 0 then 1, and lists the partitions
// that exist: the ADFS ones ("Hugo" at disc bytes 513 to 516), and the others
// too when `includeNonADFS`. A partition the card refused a read of (while
// measuring it or reading its marker) is listed as an ADFS one: it may be,
// and its open says why it cannot be read. The current disc stays open and
// unchanged; a card it holds is listed by its open partition only.
std::vector<CardRow> ScanCards(bool includeNonADFS);

// A spec taken apart: the text before its last "," is the device, the digit
// after it the partition. Nothing unless the spec ends in ",0" or ",1" after a
// non-empty device path.
struct PartitionSpec {
    std::filesystem::path device;
    int partition = 0;
};
std::optional<PartitionSpec> ParseSpec(const std::string& spec);

// The name a backup of the partition proposes: the spec without the device's
// folder ("/dev/sdb,0" -> "sdb,0").
std::string BackupNameOf(const std::string& spec);

// Writes the open card's changed blocks back and syncs the device; false when
// anything could not be written since the card was opened. A format's or a
// restore's writes go straight to the card and are not held, so one that
// failed is lost before the sync and only this answer tells of it; every
// command opens the card afresh first, so no earlier command's failure is
// taken for its own. Why it failed, as a save in place says it.
SaveResult SyncCard();
// What the user is told of a SyncCard that failed for the card named `spec`:
// the card cannot be written, or where a journal holds it, that its save is
// unfinished and which journal (as a save of the card says it).
std::string CannotWriteCard(SaveResult result, const std::string& spec);

}  // namespace cf

namespace Module2 {

// Makes the partition the spec names the current disc and reads its map. A
// spec that names no partition is refused with "Cannot Open CF Card : " +
// spec and the current disc is left as it was; a partition that cannot be
// opened or has no size is refused the same way, and the disc image object
// then holds no open image; so is one that refused a read while its size
// was measured or its map and root read, with "Cannot Read CF Card : " +
// spec. Changes neither the name, file nor the changed flag of the disc.
Outcome LoadDisc_CF(const std::string& spec);

}  // namespace Module2
