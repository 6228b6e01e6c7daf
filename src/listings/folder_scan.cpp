#include "listings/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "catalogue/host_items.h"
#include "disc/adfs_fields.h"
#include "disc/host_services.h"
#include "disc/unique_fd.h"

namespace listings {
namespace {

struct FolderItems {
    std::vector<std::string> images;      // regular files with an image's name
    std::vector<std::string> subfolders;  // folders that are not links
};

// The images and subfolders of one folder in name order; nothing when the
// folder cannot be opened (or has become a link). The label counts the images
// as they are met (`before` were found earlier); events are processed after
// each item, and the listing stops when keepGoing() turns false.
bool ReadFolder(const std::filesystem::path& folder, std::set<std::pair<dev_t, ino_t>>& entered,
                FolderItems& items, host::ProgressWindow& progress, std::size_t before,
                const std::function<bool()>& keepGoing) {
    posix_io::UniqueFd fd = posix_io::OpenFd(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!fd) return true;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !entered.insert({st.st_dev, st.st_ino}).second) return true;
    const posix_io::UniqueDir stream = posix_io::OpenDirStream(fd);
    DIR* dir = stream.get();
    if (!dir) return true;
    std::vector<std::pair<std::string, bool>> found;  // name, is a folder
    std::size_t images = 0;
    bool going = true;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat item {};
        if (::fstatat(::dirfd(dir), e->d_name, &item, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(item.st_mode))
                found.emplace_back(e->d_name, true);
            else if (S_ISREG(item.st_mode) && IsImageName(e->d_name)) {
                found.emplace_back(e->d_name, false);
                progress.SetLabel(FoundText(before + ++images));
            }
        }
        host::ProcessEvents();
        if (!keepGoing()) {
            going = false;
            break;
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return catalogue::HostNameBefore(a.first, b.first); });
    for (auto& [name, isFolder] : found) (isFolder ? items.subfolders : items.images).push_back(std::move(name));
    return going;
}

}  // namespace

bool IsImageName(const std::string& name) {
    if (name.size() < 4) return false;
    const std::string suffix = adfs::UpperName(name.substr(name.size() - 4));
    return suffix == ".ADF" || suffix == ".ADL";
}

ImageLoader LoaderOf(const std::string& name) {
    const std::string upper = adfs::UpperName(name);
    if (upper.find(".ADF") != std::string::npos) return ImageLoader::kAdf;
    if (upper.find(".ADL") != std::string::npos) return ImageLoader::kAdl;
    return ImageLoader::kNone;
}

std::string FoundText(std::size_t count) {
    return count == 1 ? "Found 1 Image" : "Found " + std::to_string(count) + " Images";
}

void AuditDirectories(host::ProgressWindow& progress, const std::filesystem::path& folder,
                      std::vector<std::filesystem::path>& images, const std::function<bool()>& keepGoing) {
    std::set<std::pair<dev_t, ino_t>> entered;
    // Depth first with a stack of its own: a folder's subfolders go on in
    // reverse, so the first is scanned next, with everything below it.
    std::vector<std::filesystem::path> pending{folder};
    while (!pending.empty() && keepGoing()) {
        const std::filesystem::path current = std::move(pending.back());
        pending.pop_back();
        FolderItems items;
        const bool going = ReadFolder(current, entered, items, progress, images.size(), keepGoing);
        for (const std::string& name : items.images) images.push_back(current / name);
        if (!going) return;
        for (auto it = items.subfolders.rbegin(); it != items.subfolders.rend(); ++it) pending.push_back(current / *it);
        if (current != folder) host::ProcessEvents();
    }
}

std::string ShellPath(const std::filesystem::path& path) {
    static constexpr char kPlain[] = "/._-+,:@%=";
    std::string out;
    for (const char ch : path.native()) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += "$'";
            out += octal;
            out += "'";
        } else if (c >= 0x80 || std::isalnum(c) || std::strchr(kPlain, ch)) {
            out += ch;
        } else {
            out += '\\';
            out += ch;
        }
    }
    return out;
}

}  // namespace listings
