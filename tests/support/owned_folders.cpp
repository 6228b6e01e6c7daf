#include "support/owned_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <set>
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
    if (i == digits || i >= name.size() || name[i] != '-' || pid <= 0 || pid > INT_MAX) return 0;
    return static_cast<pid_t>(pid);
}

// "<prefix>-XXXXXX" as mkdtemp makes it: the name such folders had before they
// carried their pid.
bool WithoutPid(const std::string& name, const std::string& prefix) {
    const std::string head = prefix + "-";
    if (name.size() != head.size() + 6 || name.compare(0, head.size(), head) != 0) return false;
    for (std::size_t i = head.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

bool Running(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

int RemoveStaleFolders(const std::filesystem::path& dir, const std::string& prefix) {
    int removed = 0;
    const auto now = std::chrono::system_clock::now();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        const pid_t owner = OwnerOf(name, prefix);
        const bool withoutPid = owner == 0 && WithoutPid(name, prefix);
        if (owner == 0 && !withoutPid) continue;
        if (owner == ::getpid() || (owner != 0 && Running(owner))) continue;
        // A folder of this user's, not a link to one and not another user's
        // (a test run as root must not remove what another user's run made).
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        // Without a pid nothing tells whether its process lives; no test holds
        // its folder unchanged for a day.
        if (withoutPid && now - std::chrono::system_clock::from_time_t(st.st_mtime) < kStaleWithoutPid) continue;
        std::error_code removing;
        // Another run may be removing the same folder at the same moment.
        if (std::filesystem::remove_all(entry.path(), removing) > 0 && !removing) ++removed;
    }
    return removed;
}

std::filesystem::path NewOwnedFolder(const std::string& prefix) {
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    // Once per process for each folder and prefix: a test program makes many.
    static std::mutex mutex;
    static std::set<std::string> swept;
    bool sweep = false;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        sweep = swept.insert(temp.string() + '\n' + prefix).second;
    }
    if (sweep) RemoveStaleFolders(temp, prefix);
    std::string name = (temp / (prefix + "-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a folder in " + temp.string());
    return name;
}

}  // namespace testsupport
