// Failing transfers on one host file, as a broken disc or network share would,
// whoever runs the test (root included):
//
//   FailTransfers fail(path, posix_io::Op::kRead, 1);  // every read of the file after the first fails
//   ... run the code ...
//   EXPECT_EQ(fail.seen, 2);
//
//   FailTransfers bad(path, posix_io::Op::kRead, OnlyThe(3));  // a bad sector: the third read alone fails
#pragma once

#include <filesystem>
#include <functional>

#include "disc/posix_io.h"

namespace testsupport {

// The host path an open descriptor of this process names ("" when none).
std::filesystem::path PathOfDescriptor(int fd);

// Picks transfers by their number, counted from 1.
using WhichTransfers = std::function<bool(int n)>;
// The `k`th transfer alone (none when `k` is 0): a card with a bad sector
// refuses one read and answers the next.
WhichTransfers OnlyThe(int k);

class FailTransfers {
public:
    // Transfers of kind `op` on descriptors of `file` fail from the one after
    // the first `passes` on, with `error` (EIO unless given); the others go through.
    FailTransfers(const std::filesystem::path& file, posix_io::Op op, int passes = 0, int error = 0);
    // Those that `fail` picks fail; the others go through.
    FailTransfers(const std::filesystem::path& file, posix_io::Op op, WhichTransfers fail, int error = 0);
    ~FailTransfers();
    FailTransfers(const FailTransfers&) = delete;
    FailTransfers& operator=(const FailTransfers&) = delete;

    int seen = 0;    // transfers of that kind on the file so far
    int failed = 0;  // how many of them were made to fail

private:
    std::filesystem::path mFile;
};

}  // namespace testsupport
