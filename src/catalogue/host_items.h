// The host side of an import: what kind of item a host path names, the items of
// a host folder in the order they are imported, the side file that lies beside
// an item, and reading host files without ever blocking.
//
// Only regular files (or links to them) and folders that are not links are
// imported. A link to a folder is not followed, so a host tree cannot loop
// through links; FIFOs, devices and sockets are never opened, because reading
// one could block the user interface for ever or have side effects.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "disc/unique_fd.h"

namespace catalogue {

enum class HostKind {
    kFile,    // a regular file, or a link to one
    kFolder,  // a folder that is not a link
    kOther,   // anything else: passed over, never opened
};

struct HostItem {
    std::filesystem::path path;
    std::string name;  // the last part of the path
    HostKind kind = HostKind::kOther;
};

// The host item a path names, with its kind. A path ending in "/" names the
// folder before it.
HostItem HostItemAt(const std::filesystem::path& path);

// True when `a` comes before `b` in the import order: names compared with the
// letters a to z upper-cased, byte by byte; names equal so, by their bytes.
bool HostNameBefore(const std::string& a, const std::string& b);

// A host folder's items ("." and ".." left out) in import order, and the
// folder's identity.
struct HostFolder {
    std::vector<HostItem> items;
    dev_t device = 0;
    ino_t inode = 0;
};
// Lists a folder that is not a link; nothing when it cannot be read.
std::optional<HostFolder> ListHostFolder(const std::filesystem::path& folder);

// Finds side files among the items of one folder.
class SideFiles {
public:
    explicit SideFiles(const std::vector<HostItem>& items);
    // The side file of the item named `name`: the file named exactly `name`
    // followed by ".INF", else the first file in import order whose name is that
    // with letter case ignored, unless another item of the folder is named
    // exactly as that side file's own item. Null when there is none.
    const HostItem* For(const std::string& name) const;

private:
    std::unordered_set<std::string> mNames;  // every file and folder of the folder
    std::unordered_map<std::string, const HostItem*> mExact;
    std::unordered_map<std::string, const HostItem*> mCaseBlind;
};

// The side file of a host item: among `siblings` when the items of its folder
// are at hand, else looked for in the folder that holds it.
std::optional<HostItem> FindSideFile(const HostItem& item, const SideFiles* siblings = nullptr);

// The first line of a side file (LF, CRLF or CR ends it); nothing when it cannot
// be opened or read, or is no regular file. Only the first 4 KiB are looked at.
std::optional<std::string> ReadFirstLine(const std::filesystem::path& file);

// A host file opened for reading, which is known to be a regular file.
class HostFile {
public:
    enum class Opened { kOk, kNotRegular, kFailed };

    HostFile() = default;
    ~HostFile();
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    // Opens `path` without blocking on a FIFO or device, and keeps it open only
    // when it is a regular file.
    Opened Open(const std::filesystem::path& path);
    // Its length in bytes when it was opened.
    std::int64_t Size() const { return mSize; }
    // Reads exactly out.size() bytes from the start; false on any error or when
    // the file is shorter by now.
    bool ReadAll(std::span<std::uint8_t> out);

private:
    posix_io::UniqueFd mFd;
    std::int64_t mSize = 0;
};

}  // namespace catalogue
