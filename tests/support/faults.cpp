/*
 * Makes chosen transfers on one file fail through a hook in posix_io, which recognises the file by
 * the path its descriptor has under /proc; the destructor clears the hook.
 */
#include "support/faults.h"

#include <unistd.h>

#include <string>
#include <system_error>
#include <utility>

namespace testsupport {

std::filesystem::path PathOfDescriptor(int fd) {
    if (fd < 0) return {};
    std::error_code ec;
    auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    return ec ? std::filesystem::path() : target;
}

WhichTransfers OnlyThe(int k) {
    return [k](int n) { return n == k; };
}

FailTransfers::FailTransfers(const std::filesystem::path& file, posix_io::Op op, int passes, int error)
    : FailTransfers(file, op, [passes](int n) { return n > passes; }, error) {}

FailTransfers::FailTransfers(const std::filesystem::path& file, posix_io::Op op, WhichTransfers fail, int error) {
    std::error_code ec;
    // Made canonical because the link in /proc holds a resolved path, which a symbolic link in
    // `file` would not match.
    mFile = std::filesystem::weakly_canonical(file, ec);
    if (ec) mFile = file;
    posix_io::SetFaultHook([this, op, fail = std::move(fail), error](posix_io::Op o, int fd) {
        if (o != op || PathOfDescriptor(fd) != mFile) return false;
        // Counted before asking, so numbers start at 1: with `passes` 1 the second transfer is the
        // first to fail.
        if (!fail(++seen)) return false;
        ++failed;
        if (error != 0) posix_io::SetFaultError(error);
        return true;
    });
}

FailTransfers::~FailTransfers() { posix_io::SetFaultHook({}); }

}  // namespace testsupport
