// Whole transfers over POSIX descriptors: short transfers are continued and
// interrupted calls retried, so callers see one result per transfer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace posix_io {

// Reads `count` bytes at `offset`, or fewer at the end of the file. Returns the
// bytes read; -1 when the read failed before any byte arrived. `failed` (when
// given) tells a refused read apart from a short one at the end of the file.
std::int64_t PreadFull(int fd, std::uint8_t* buffer, std::int64_t count, std::int64_t offset,
                       bool* failed = nullptr);
// Writes `count` bytes at `offset`. Returns the bytes written; -1 when the write
// failed before any byte was taken.
std::int64_t PwriteFull(int fd, const std::uint8_t* buffer, std::int64_t count, std::int64_t offset);
// Writes all `size` bytes at the descriptor's position; false on any failure.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size);

}  // namespace posix_io
