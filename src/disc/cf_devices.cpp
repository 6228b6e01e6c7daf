#include "disc/cf_devices.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace cf {
namespace {

DeviceLister gLister;

std::string ReadFirstLine(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    return line;
}

bool IsCardLikeName(const std::string& name) {
    auto digitsFrom = [&](std::size_t i) {
        return i < name.size() && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(i), name.end(),
                                               [](char c) { return c >= '0' && c <= '9'; });
    };
    if (name.size() >= 3 && name.compare(0, 2, "sd") == 0) {
        return std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    }
    return name.compare(0, 6, "mmcblk") == 0 && digitsFrom(6);
}

// Device names ("sdb1", "mmcblk0p1") that a table of mounts or swaps names in
// its first column as /dev/...
std::set<std::string> DevicesNamedIn(const std::filesystem::path& table) {
    std::set<std::string> names;
    std::ifstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string source;
        fields >> source;
        if (source.rfind("/dev/", 0) == 0) names.insert(source.substr(5));
    }
    return names;
}

// True when `used` is the disc itself or one of its partitions.
bool BelongsTo(const std::string& used, const std::string& disc) {
    if (used.rfind(disc, 0) != 0) return false;
    std::string rest = used.substr(disc.size());
    if (!rest.empty() && rest[0] == 'p') rest.erase(0, 1);  // mmcblk0p1
    return std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::filesystem::path> ScanBlockDevices(const SystemFiles& files) {
    std::set<std::string> inUse = DevicesNamedIn(files.mounts);
    for (const auto& s : DevicesNamedIn(files.swaps)) inUse.insert(s);

    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(files.sysBlock, ec)) {
        const std::string name = entry.path().filename().string();
        if (!IsCardLikeName(name)) continue;
        const bool removable = ReadFirstLine(entry.path() / "removable") == "1";
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(entry.path(), linkError).string();
        const bool usb = !linkError && target.find("/usb") != std::string::npos;
        if (!removable && !usb) continue;
        long long size = 0;
        try {
            size = std::stoll(ReadFirstLine(entry.path() / "size"));
        } catch (...) {
            size = 0;
        }
        if (size <= 0) continue;
        if (std::any_of(inUse.begin(), inUse.end(), [&](const std::string& u) { return BelongsTo(u, name); })) continue;
        found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    if (found.size() > kMaxCardDevices) found.resize(kMaxCardDevices);
    std::vector<std::filesystem::path> devices;
    for (const auto& n : found) devices.push_back(files.devFolder / n);
    return devices;
}

std::vector<std::filesystem::path> CandidateDevices() { return gLister ? gLister() : ScanBlockDevices(); }

void SetDeviceLister(DeviceLister lister) { gLister = std::move(lister); }

}  // namespace cf
