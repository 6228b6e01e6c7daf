// A file that lives only in memory: an anonymous Linux memory file (memfd)
// reached through its /proc/self/fd path.
//
// Everything that opens an image by path (the hard-disc loader, MyDiscImg's
// in-place cache, the in-place save) uses it as it would a file on disc, with
// the same reads, writes, length and identity, so tests of those paths need no
// temporary folder:
//
//   disc::MemoryFile image(builder.Bytes());
//   Module2::LoadDisc_DAT(image.Path());
//   ... edit ...
//   EXPECT_EQ(image.Bytes()[5000], 0xA5);
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace disc {

class MemoryFile {
public:
    // A memory file holding `bytes`.
    explicit MemoryFile(std::span<const std::uint8_t> bytes = {});
    ~MemoryFile();
    MemoryFile(MemoryFile&& other) noexcept;
    MemoryFile& operator=(MemoryFile&& other) noexcept;
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // The file could be made and filled.
    bool IsValid() const { return mFd >= 0; }
    // A path that opens this file ("/proc/self/fd/N") while the object lives.
    std::filesystem::path Path() const;
    // The file's bytes now.
    std::vector<std::uint8_t> Bytes() const;

private:
    int mFd = -1;
};

}  // namespace disc
