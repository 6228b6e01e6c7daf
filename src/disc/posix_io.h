// Whole transfers over POSIX descriptors: short transfers are continued and
// interrupted calls retried, so callers see one result per transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace posix_io {

// A transfer about to be made, for the fault hook.
// kBirthTime: asked before a file's birth time is read; true stands for a
// file system that keeps none.
enum class Op { kRead, kWrite, kBirthTime };
// Tests replace the outcome of transfers here: the hook is asked before every
// transfer of the functions below (and before the other changes the core makes
// to image files: copies, size changes, renames), with the descriptor (-1 when
// there is none); true makes the transfer fail as an I/O error (EIO) would. A
// hook may also end the process there, to leave a file as a crash would. An
// empty hook (the default) lets every transfer through.
using FaultHook = std::function<bool(Op op, int fd)>;
void SetFaultHook(FaultHook hook);
// Asks the hook about a change the core makes other than by these functions;
// true: treat it as failed (errno is EIO, or what the hook chose).
bool Faulted(Op op, int fd);
// Called by a hook before it answers true: the fault it reports stands for
// this error instead of EIO (ENOSPC: a full disc; EACCES or EROFS at the open
// of a file for writing: a file that may be read but not written). It holds
// for that one fault.
void SetFaultError(int error);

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
// Syncs the folder `folder` ("." when empty), so that a name made, renamed or
// removed in it lasts; the hook is asked first (kWrite, with the folder's
// descriptor). A file system that cannot sync a folder (EINVAL) needs none.
// Every folder sync of the core is this one.
bool SyncFolder(const std::filesystem::path& folder);

}  // namespace posix_io
