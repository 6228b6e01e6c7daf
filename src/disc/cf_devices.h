// Which raw devices may hold a CompactFlash card.
//
// Only removable or USB whole-disk block devices (/dev/sdX, /dev/mmcblkN) with a
// size qualify, sorted by name, ten at the most; a device with a mounted
// partition, or one that holds the root file system or swap, never does. The
// list is one replaceable function, so tests can offer regular files as cards.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace cf {

using DeviceLister = std::function<std::vector<std::filesystem::path>()>;

// The candidate card devices, from the installed lister.
std::vector<std::filesystem::path> CandidateDevices();
// Replaces the lister; an empty function restores the system scan.
void SetDeviceLister(DeviceLister lister);

// Where the system scan looks; tests point these at a made-up tree.
struct SystemFiles {
    std::filesystem::path sysBlock = "/sys/block";
    std::filesystem::path mounts = "/proc/self/mounts";
    std::filesystem::path swaps = "/proc/swaps";
    std::filesystem::path devFolder = "/dev";
};

// The system scan itself.
std::vector<std::filesystem::path> ScanBlockDevices(const SystemFiles& files = {});

constexpr std::size_t kMaxCardDevices = 10;

}  // namespace cf
