// Temporary folders named after the process that made them, so that one left
// behind by a process that was killed, crashed or timed out is recognised as
// stale and removed by the next run: `<temp>/<prefix>-<pid>-XXXXXX`.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// Removes every `<prefix>-<pid>-*` folder in `dir` whose process is gone;
// answers how many it removed. Folders of running processes are left alone.
int RemoveStaleFolders(const std::filesystem::path& dir, const std::string& prefix);

// A new folder `<prefix>-<pid>-XXXXXX` in the temporary folder, made after the
// stale ones of that prefix are removed. Throws std::runtime_error when it
// cannot be made.
std::filesystem::path NewOwnedFolder(const std::string& prefix);

}  // namespace testsupport
