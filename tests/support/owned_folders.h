// Temporary folders named after the process that made them, so that one left
// behind by a process that was killed, crashed or timed out is recognised as
// stale and removed by the next run: `<temp>/<prefix>-<pid>-XXXXXX`.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace testsupport {

// How long a folder named as before folders carried their pid
// (`<prefix>-XXXXXX`) stays unchanged before it is taken for stale.
inline constexpr std::chrono::hours kStaleWithoutPid{24};

// Removes every `<prefix>-<pid>-*` folder in `dir` whose process is gone, and
// every `<prefix>-XXXXXX` folder unchanged for kStaleWithoutPid; answers how
// many it removed. Only this user's folders are removed, never a link or
// another user's folder; folders of running processes are left alone.
int RemoveStaleFolders(const std::filesystem::path& dir, const std::string& prefix);

// A new folder `<prefix>-<pid>-XXXXXX` in the temporary folder, made after the
// stale ones of that prefix are removed (the first time in the process for
// that folder and prefix). Throws std::runtime_error when it cannot be made.
std::filesystem::path NewOwnedFolder(const std::string& prefix);

}  // namespace testsupport
