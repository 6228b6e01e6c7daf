// Which raw devices may hold a CompactFlash card.
//
// Only removable or USB whole-disk block devices (/dev/sdX, /dev/mmcblkN) with a
// size qualify, sorted by name, ten at the most. A disc in use never does: one
// that has holders (device-mapper, RAID) on itself or on a partition; one that
// is mounted, or has a partition mounted, under any name (a /dev/disk/by-* link,
// /dev/mapper, /dev/root); one used for swap; the one the system runs from.
// Uses are compared by device numbers (major:minor), never by names: the
// mount table gives numbers, and every path it or the swap table names is
// resolved (links followed) to a device number first.
//
// The list is one replaceable function, so tests can offer regular files as
// cards; the system scan reads its tables from paths a test can point at a
// made-up tree.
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
    // One folder (or link to one) per block device, each with its "dev" file
    // ("8:16"), "size", "removable", "holders/" and a folder per partition
    // (with "partition", "dev" and "holders/").
    std::filesystem::path sysBlock = "/sys/block";
    // The mount table: mountinfo lines ("36 35 8:17 / /media/x rw - vfat
    // /dev/sdb1 rw"), or lines of the older form ("/dev/sdb1 /media/x vfat rw 0 0").
    std::filesystem::path mounts = "/proc/self/mountinfo";
    std::filesystem::path swaps = "/proc/swaps";
    // Where the offered devices are named.
    std::filesystem::path devFolder = "/dev";
    // Absolute paths named in the tables are looked up below this folder.
    std::filesystem::path fileRoot = "/";
    // The folder the system runs from: the disc holding it is never offered.
    std::filesystem::path systemRoot = "/";
};

// The system scan itself.
std::vector<std::filesystem::path> ScanBlockDevices(const SystemFiles& files = {});

constexpr std::size_t kMaxCardDevices = 10;

}  // namespace cf
