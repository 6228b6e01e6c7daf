/*
 * Sorts host paths into files, folders and things to pass over, lists folders in import order,
 * pairs items with their side files and reads file bytes. Kinds come from the directory entry's
 * type where it is given and from lstat or stat otherwise. A listing feeds SideFiles, which
 * indexes the items by pointer, and FindSideFile either asks such an index or probes the disk
 * itself. HostFile tests the type again on the open descriptor, so an earlier kind is only a first
 * sieve.
 */
#include "catalogue/host_items.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "catalogue/edit_rules.h"
#include "catalogue/inf_side_file.h"
#include "disc/posix_io.h"
#include "disc/unique_fd.h"

namespace catalogue {
namespace {

HostKind KindOfStat(const std::filesystem::path& path, bool isLink) {
    struct stat st {};
    if (isLink) {
        // A link counts only as the file it points at; a link to a folder is
        // not followed.
        if (::stat(path.c_str(), &st) != 0) return HostKind::kOther;
        return S_ISREG(st.st_mode) ? HostKind::kFile : HostKind::kOther;
    }
    // lstat sees the link itself, where stat would report a linked folder as a plain folder. The
    // call for a link goes through stat, so the recursion is one level deep, and a dangling link
    // ends as kOther.
    if (::lstat(path.c_str(), &st) != 0) return HostKind::kOther;
    if (S_ISLNK(st.st_mode)) return KindOfStat(path, true);
    if (S_ISREG(st.st_mode)) return HostKind::kFile;
    if (S_ISDIR(st.st_mode)) return HostKind::kFolder;
    return HostKind::kOther;
}

HostKind KindOfEntry(const std::filesystem::path& path, unsigned char type) {
    switch (type) {
        case DT_REG: return HostKind::kFile;
        case DT_DIR: return HostKind::kFolder;
        case DT_LNK: return KindOfStat(path, true);
        // Some file systems leave the type out of the directory entry, so the item has to be
        // looked up.
        case DT_UNKNOWN: return KindOfStat(path, false);
        default: return HostKind::kOther;
    }
}

// Opens for reading without waiting on a FIFO's writer or a device.
posix_io::UniqueFd OpenForReading(const std::filesystem::path& path) {
    return posix_io::OpenFd(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

HostItem HostItemAt(const std::filesystem::path& path) {
    HostItem item;
    // "/a/b/" has an empty last part and becomes "/a/b". With the slash left on, lstat would
    // follow a link to a folder and report a folder.
    item.path = path.has_filename() ? path : path.parent_path();
    item.name = item.path.filename().string();
    item.kind = KindOfStat(item.path, false);
    return item;
}

bool HostNameBefore(const std::string& a, const std::string& b) {
    const std::string ua = UpperName(a), ub = UpperName(b);
    if (ua != ub) return SortsBefore(ua, ub);
    return a < b;
}

std::optional<HostFolder> ListHostFolder(const std::filesystem::path& folder) {
    posix_io::UniqueFd fd = posix_io::OpenFd(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!fd || posix_io::Faulted(posix_io::Op::kRead, fd.Get())) return std::nullopt;
    HostFolder result;
    struct stat st {};
    // The identity is taken from the open descriptor, so it belongs to the folder being listed
    // even if the path is renamed meanwhile.
    if (::fstat(fd.Get(), &st) != 0) return std::nullopt;
    result.device = st.st_dev;
    result.inode = st.st_ino;
    const posix_io::UniqueDir stream = posix_io::OpenDirStream(fd);
    DIR* dir = stream.get();
    if (!dir) return std::nullopt;
    for (;;) {
        // readdir gives null both at the end and on an error, and only errno tells them apart. It
        // is cleared on each pass because the lookups in KindOfEntry may set it.
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) break;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        HostItem item;
        item.name = e->d_name;
        item.path = folder / item.name;
        item.kind = KindOfEntry(item.path, e->d_type);
        result.items.push_back(std::move(item));
    }
    // An error part way drops the whole listing, so a caller never takes a partial one for
    // complete.
    if (errno != 0) return std::nullopt;
    // HostNameBefore, with each name's upper-cased key made once rather than
    // at every comparison.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(result.items.size());
    for (std::size_t i = 0; i < result.items.size(); ++i) keys.emplace_back(UpperName(result.items[i].name), i);
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        // The keys are upper-cased already: SortsBefore is their order by code.
        if (const int c = a.first.compare(b.first); c != 0) return c < 0;
        return result.items[a.second].name < result.items[b.second].name;
    });
    std::vector<HostItem> sorted;
    sorted.reserve(keys.size());
    // Items are moved only after the sort, because its comparison still reads their names by
    // index.
    for (const auto& key : keys) sorted.push_back(std::move(result.items[key.second]));
    result.items = std::move(sorted);
    return result;
}

// The maps point into `items`, so that vector must outlive this object and stay unchanged.
SideFiles::SideFiles(const std::vector<HostItem>& items) {
    for (const HostItem& item : items) {
        if (item.kind != HostKind::kOther) mNames.insert(item.name);
        if (item.kind != HostKind::kFile) continue;
        mExact.emplace(item.name, &item);
        // Items come in import order, so the first of several names equal but
        // for letter case is kept.
        mCaseBlind.emplace(UpperName(item.name), &item);
    }
}

const HostItem* SideFiles::For(const std::string& name) const {
    const std::string want = name + ".INF";
    if (auto it = mExact.find(want); it != mExact.end()) return it->second;
    // Letter case ignored, a side file is taken only when no other item is
    // named exactly as its own: the side file of the folder "game" is never
    // the file GAME's.
    if (auto it = mCaseBlind.find(UpperName(want)); it != mCaseBlind.end()) {
        const std::string& side = it->second->name;
        // Drops the four characters of ".INF". For "game" with only "Game.inf" present, own is
        // "Game": the file is taken if no item is called "Game", and left alone if one is.
        const std::string own = side.substr(0, side.size() - 4);
        if (own == name || mNames.count(own) == 0) return it->second;
    }
    return nullptr;
}

// With siblings given, a miss there is final and the disk is not searched. The result is a copy,
// so it does not depend on the listing's lifetime.
std::optional<HostItem> FindSideFile(const HostItem& item, const SideFiles* siblings) {
    if (siblings) {
        const HostItem* found = siblings->For(item.name);
        return found ? std::optional<HostItem>(*found) : std::nullopt;
    }
    HostItem exact;
    exact.name = item.name + ".INF";
    exact.path = item.path.parent_path() / exact.name;
    exact.kind = KindOfStat(exact.path, false);
    if (exact.kind == HostKind::kFile) return exact;
    std::filesystem::path parent = item.path.parent_path();
    // A bare relative name has an empty parent, which cannot be opened as a folder.
    if (parent.empty()) parent = ".";
    const auto folder = ListHostFolder(parent);
    if (!folder) return std::nullopt;
    const HostItem* found = SideFiles(folder->items).For(item.name);
    if (!found) return std::nullopt;
    return *found;
}

std::optional<std::string> ReadFirstLine(const std::filesystem::path& file) {
    constexpr std::size_t kMostBytes = 4096;
    HostFile f;
    if (f.Open(file) != HostFile::Opened::kOk) return std::nullopt;
    // The buffer's size sets how much is read: 60 bytes of a 60-byte file, 4096 of a 10000-byte
    // one.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::int64_t>(f.Size(), kMostBytes)));
    if (!f.ReadAll(bytes)) return std::nullopt;
    return FirstLine(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

HostFile::~HostFile() = default;

HostFile::Opened HostFile::Open(const std::filesystem::path& path) {
    posix_io::UniqueFd fd = OpenForReading(path);
    if (!fd) return Opened::kFailed;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return Opened::kFailed;
    // Testing the descriptor rather than the path leaves no gap in which the file could be
    // swapped. On this return the local descriptor closes and the members keep their old values.
    if (!S_ISREG(st.st_mode)) return Opened::kNotRegular;
    mFd = std::move(fd);
    mSize = st.st_size;
    return Opened::kOk;
}

bool HostFile::ReadAll(std::span<std::uint8_t> out) {
    if (!mFd) return false;
    const auto want = static_cast<std::int64_t>(out.size());
    // Reading at offset 0 makes repeated calls start afresh, and a short read counts as failure.
    return posix_io::PreadFull(mFd.Get(), out.data(), want, 0) == want;
}

}  // namespace catalogue
