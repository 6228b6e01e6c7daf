#include "cf/card_partition.h"

#include <unistd.h>

#include <cerrno>

#include "disc/catalogue_readers.h"
#include "disc/cf_devices.h"
#include "disc/host_services.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"

namespace cf {
namespace {

// Disc bytes 513 to 516: the marker at the start of the root directory. A
// mismatch stops the comparison, so a foreign partition costs one read.
bool HoldsADFS(MyDiscImg& disc) {
    static constexpr char kHugo[] = "Hugo";
    for (int i = 0; i < 4; ++i) {
        if (disc.Data(513 + i) != static_cast<std::uint8_t>(kHugo[i])) return false;
    }
    return true;
}

}  // namespace

std::string RowText(const std::filesystem::path& device, int partition, bool adfs) {
    return device.string() + (adfs ? ": - Partition " : ": - Non ADFS Partition ") + std::to_string(partition);
}

std::string SpecOf(const std::filesystem::path& device, int partition) {
    return device.string() + "," + std::to_string(partition);
}

std::vector<CardRow> ScanCards(bool includeNonADFS) {
    // The probes go through a disc image object of their own, so the current
    // disc stays open and unchanged whatever the user then picks or cancels.
    // A card that is the current disc is held open exclusively: its open
    // partition is told from the current disc itself; its other partition
    // cannot be probed while the card is in use.
    MyDiscImg& current = *Module1::DiscImg;
    const bool cardOpen = current.disctype() == MyDiscImg::kCF && current.IsOpen();
    const std::filesystem::path inUse = cardOpen ? MyDiscImg::CFDevicePath(current.DiscFN()) : std::filesystem::path();
    MyDiscImg probe;
    std::vector<CardRow> rows;
    const auto add = [&](const std::filesystem::path& device, int p, bool adfs) {
        if (adfs || includeNonADFS) rows.push_back({device, p, adfs, RowText(device, p, adfs), SpecOf(device, p)});
    };
    for (const auto& device : CandidateDevices()) {
        if (cardOpen && MyDiscImg::CFDevicePath(device) == inUse) {
            if (current.DiscSize() > 0) add(device, static_cast<int>(current.Tracks()), HoldsADFS(current));
            continue;
        }
        for (int p = 0; p < 2; ++p) {
            probe.OpenFile(device, MyDiscImg::kCF, p, 0, 0);
            const bool sized = probe.DiscSize() > 0;
            const bool adfs = sized && HoldsADFS(probe);
            // A partition the card refused a read of (its size, or its
            // marker) may hold ADFS: it is listed as one, so that a pick says
            // why it cannot be opened, and it is never offered as a foreign
            // partition to format over.
            if (probe.IsOpen() && probe.ReadFailed()) add(device, p, true);
            else if (sized) add(device, p, adfs);
            probe.CloseFile();
        }
    }
    return rows;
}

std::optional<PartitionSpec> ParseSpec(const std::string& spec) {
    const auto comma = spec.rfind(',');
    if (comma == std::string::npos || comma == 0 || comma + 2 != spec.size()) return std::nullopt;
    const char digit = spec.back();
    if (digit != '0' && digit != '1') return std::nullopt;
    return PartitionSpec{spec.substr(0, comma), digit - '0'};
}

std::string BackupNameOf(const std::string& spec) {
    const auto parsed = ParseSpec(spec);
    if (!parsed) return std::filesystem::path(spec).filename().string();
    return SpecOf(parsed->device.filename(), parsed->partition);
}

SaveResult SyncCard() {
    MyDiscImg& disc = *Module1::DiscImg;
    if (disc.disctype() != MyDiscImg::kCF || !disc.IsOpen()) return {SaveReason::kCannotSave};
    // The changes the format or the backup left held are saved in place (and
    // synced, a regular file standing in for a card too).
    const SaveResult saved = disc.WriteBack();
    if (saved && disc.WriteFailed()) return {SaveReason::kCannotSave};
    return saved;
}

std::string CannotWriteCard(SaveResult result, const std::string& spec) {
    if (result.reason == SaveReason::kNotCompleted) return Module2::InPlaceSaveFailure(*Module1::DiscImg, result, spec);
    return "Cannot Write CF Card : " + spec;
}

}  // namespace cf

namespace Module2 {

Outcome LoadDisc_CF(const std::string& spec) {
    host::WaitCursorScope cursor;
    MyDiscImg& disc = *Module1::DiscImg;
    const auto parsed = cf::ParseSpec(spec);
    // A spec that names no partition opens nothing and leaves the disc alone.
    if (!parsed) return Outcome::Refused("Cannot Open CF Card : " + spec);
    disc.OpenFile(parsed->device, MyDiscImg::kCF, parsed->partition, 0, 0);
    // Another Sectrove has the card open: one writer at a time.
    if (disc.InUse()) return Outcome::Refused("Disc Image In Use : " + spec);
    // A card that refused a read, while its size was measured or its map and
    // root read, is not shown: its size or catalogue would be made of the
    // zeros that stood in for the bytes.
    const bool opened = disc.IsOpen();
    const bool shown = opened && disc.DiscSize() > 0 && disc.ReadMapAndRoot();
    // What the open did to a save a crash left (finished it, say) is said
    // whether or not the disc can then be shown.
    if (opened) {
        if (const std::string said = RecoveryMessage(disc, spec); !said.empty()) host::ShowMessage(said);
    }
    if (!shown) {
        const bool refused = opened && disc.ReadFailed();
        disc.CloseFile();
        return Outcome::Refused((refused ? "Cannot Read CF Card : " : "Cannot Open CF Card : ") + spec);
    }
    disc.ClearWriteFailed();
    GetFreeSpaceMap();
    return Outcome::Ok();
}

}  // namespace Module2
