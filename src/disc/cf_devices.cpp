#include "disc/cf_devices.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace cf {
namespace fs = std::filesystem;
namespace {

DeviceLister gLister;

using DeviceNumber = std::pair<unsigned, unsigned>;  // major, minor

std::string ReadFirstLine(const fs::path& p) {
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

// "8:17" as a device number.
std::optional<DeviceNumber> ParseDeviceNumber(const std::string& text) {
    unsigned major = 0, minor = 0;
    char colon = 0;
    std::istringstream in(text);
    if (!(in >> major >> colon >> minor) || colon != ':') return std::nullopt;
    return DeviceNumber{major, minor};
}

// The kernel writes a blank, tab, newline or backslash in a table's path as a
// backslash and three octal digits.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() &&
            std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 1, text.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            out.push_back(static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool HasHolders(const fs::path& device) {
    std::error_code ec;
    fs::directory_iterator it(device / "holders", ec);
    return !ec && it != fs::directory_iterator();
}

// One whole disc under /sys/block.
struct Disc {
    std::string name;
    fs::path folder;
    std::vector<DeviceNumber> numbers;  // its own and its partitions'
    bool held = false;                   // it or a partition has holders
};

struct BlockDevices {
    std::vector<Disc> discs;
    std::map<std::string, DeviceNumber> byName;  // every disc and partition the system lists
};

BlockDevices ReadBlockDevices(const fs::path& sysBlock) {
    BlockDevices all;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sysBlock, ec)) {
        Disc disc;
        disc.name = entry.path().filename().string();
        disc.folder = entry.path();
        disc.held = HasHolders(entry.path());
        if (const auto n = ParseDeviceNumber(ReadFirstLine(entry.path() / "dev"))) {
            disc.numbers.push_back(*n);
            all.byName[disc.name] = *n;
        }
        std::error_code inner;
        for (const auto& part : fs::directory_iterator(entry.path(), inner)) {
            std::error_code e;
            if (!fs::is_directory(part.path(), e) || !fs::exists(part.path() / "partition", e)) continue;
            if (HasHolders(part.path())) disc.held = true;
            if (const auto n = ParseDeviceNumber(ReadFirstLine(part.path() / "dev"))) {
                disc.numbers.push_back(*n);
                all.byName[part.path().filename().string()] = *n;
            }
        }
        all.discs.push_back(std::move(disc));
    }
    return all;
}

// What a table names as in use: device numbers where the name resolves to
// one, and the bare names of the rest (a device the system does not list).
struct InUse {
    std::set<DeviceNumber> numbers;
    std::set<std::string> names;
};

// Follows the links a path ends in; a link's absolute target is taken below
// `root`, like the path itself.
fs::path FollowLinks(const fs::path& root, fs::path path) {
    for (int i = 0; i < 40; ++i) {
        std::error_code ec;
        if (!fs::is_symlink(path, ec)) break;
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) break;
        path = (target.is_absolute() ? root / target.relative_path() : path.parent_path() / target).lexically_normal();
    }
    return path;
}

// Resolves a path named in a table (following links such as
// /dev/disk/by-id/... -> ../../sdb1) to the device it names.
void NoteDevicePath(const SystemFiles& files, const BlockDevices& devices, const std::string& named, InUse& used) {
    if (named.empty() || named[0] != '/') return;
    const fs::path path = files.fileRoot / fs::path(named).relative_path();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
        used.numbers.insert({::major(st.st_rdev), ::minor(st.st_rdev)});
        return;
    }
    const fs::path resolved = FollowLinks(files.fileRoot, path);
    const std::string name = resolved.filename().string();
    if (const auto found = devices.byName.find(name); found != devices.byName.end()) {
        used.numbers.insert(found->second);
    } else if (named.rfind("/dev/", 0) == 0) {
        used.names.insert(name);
    }
    // A swap file or the like: the disc that holds it is in use.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) used.numbers.insert({::major(st.st_dev), ::minor(st.st_dev)});
}

void ReadMounts(const SystemFiles& files, const BlockDevices& devices, InUse& used) {
    std::ifstream in(files.mounts);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        if (f.empty()) continue;
        const auto separator = std::find(f.begin(), f.end(), "-");
        if (f.size() >= 3 && separator != f.end()) {
            // mountinfo: the device number in field 3, the source after the
            // separator and the file system type (a btrfs or an overlay mount
            // shows a number of its own, so the source counts too).
            if (const auto n = ParseDeviceNumber(f[2])) used.numbers.insert(*n);
            if (separator + 2 < f.end()) NoteDevicePath(files, devices, Unescape(*(separator + 2)), used);
        } else {
            NoteDevicePath(files, devices, Unescape(f[0]), used);
        }
    }
}

void ReadSwaps(const SystemFiles& files, const BlockDevices& devices, InUse& used) {
    std::ifstream in(files.swaps);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string source;
        fields >> source;
        NoteDevicePath(files, devices, Unescape(source), used);
    }
}

// True when `used` names the disc itself or one of its partitions.
bool BelongsTo(const std::string& used, const std::string& disc) {
    if (used.rfind(disc, 0) != 0) return false;
    std::string rest = used.substr(disc.size());
    if (!rest.empty() && rest[0] == 'p') rest.erase(0, 1);  // mmcblk0p1
    return std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool InUseBy(const Disc& disc, const InUse& used) {
    if (disc.held) return true;
    for (const DeviceNumber& n : disc.numbers)
        if (used.numbers.contains(n)) return true;
    return std::any_of(used.names.begin(), used.names.end(), [&](const std::string& u) { return BelongsTo(u, disc.name); });
}

}  // namespace

std::vector<fs::path> ScanBlockDevices(const SystemFiles& files) {
    const BlockDevices devices = ReadBlockDevices(files.sysBlock);
    InUse used;
    ReadMounts(files, devices, used);
    ReadSwaps(files, devices, used);
    struct stat root {};
    if (::stat(files.systemRoot.c_str(), &root) == 0) used.numbers.insert({::major(root.st_dev), ::minor(root.st_dev)});

    std::vector<std::string> found;
    for (const Disc& disc : devices.discs) {
        if (!IsCardLikeName(disc.name)) continue;
        const bool removable = ReadFirstLine(disc.folder / "removable") == "1";
        std::error_code linkError;
        const auto target = fs::read_symlink(disc.folder, linkError).string();
        const bool usb = !linkError && target.find("/usb") != std::string::npos;
        if (!removable && !usb) continue;
        long long size = 0;
        try {
            size = std::stoll(ReadFirstLine(disc.folder / "size"));
        } catch (...) {
            size = 0;
        }
        if (size <= 0) continue;
        if (InUseBy(disc, used)) continue;
        found.push_back(disc.name);
    }
    std::sort(found.begin(), found.end());
    if (found.size() > kMaxCardDevices) found.resize(kMaxCardDevices);
    std::vector<fs::path> paths;
    for (const auto& n : found) paths.push_back(files.devFolder / n);
    return paths;
}

std::vector<fs::path> CandidateDevices() { return gLister ? gLister() : ScanBlockDevices(); }

void SetDeviceLister(DeviceLister lister) { gLister = std::move(lister); }

}  // namespace cf
