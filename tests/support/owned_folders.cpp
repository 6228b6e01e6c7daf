#include "support/owned_folders.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace testsupport {
namespace {

// The pid in "<prefix>-<pid>-rest", or 0 for any other name.
pid_t OwnerOf(const std::string& name, const std::string& prefix) {
    const std::string head = prefix + "-";
    if (name.compare(0, head.size(), head) != 0) return 0;
    std::size_t i = head.size();
    long long pid = 0;
    const std::size_t digits = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - digits < 10) pid = pid * 10 + (name[i++] - '0');
    if (i == digits || i >= name.size() || name[i] != '-' || pid <= 0) return 0;
    return static_cast<pid_t>(pid);
}

bool Running(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

int RemoveStaleFolders(const std::filesystem::path& dir, const std::string& prefix) {
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const pid_t owner = OwnerOf(entry.path().filename().string(), prefix);
        if (owner == 0 || owner == ::getpid() || Running(owner)) continue;
        std::error_code removing;
        // Another run may be removing the same folder at the same moment.
        if (std::filesystem::remove_all(entry.path(), removing) > 0 && !removing) ++removed;
    }
    return removed;
}

std::filesystem::path NewOwnedFolder(const std::string& prefix) {
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    RemoveStaleFolders(temp, prefix);
    std::string name = (temp / (prefix + "-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a folder in " + temp.string());
    return name;
}

}  // namespace testsupport
