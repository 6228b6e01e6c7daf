// The host folder the import benchmarks bring in: 1,000 files of 1 KB in 25
// sub-folders of 40, every folder (and, when asked, every file) with its side
// file beside it, as the export leaves them; and the plain reading of one of
// its files that the yardsticks do.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

constexpr int kTreeFolders = 25;
constexpr int kTreeFilesPerFolder = 40;
constexpr std::size_t kTreeFileBytes = 1024;

// The bytes of file `file` of folder `folder`: each file its own.
inline std::vector<std::uint8_t> TreeFileBytes(int folder, int file) {
    std::vector<std::uint8_t> bytes(kTreeFileBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + folder * 13 + file);
    return bytes;
}

// "Dnn/fileNNN.bin", the host path of a file below the tree's top folder.
inline std::string TreeFilePath(int folder, int file) {
    char path[32];
    std::snprintf(path, sizeof path, "D%02d/file%03d.bin", folder, file);
    return path;
}

// Makes "<dir>/<name>" (side file "BENCH") holding the folders and files.
inline std::filesystem::path MakeHostTree(const std::filesystem::path& dir, const std::string& name, bool fileSideFiles) {
    auto writeText = [](const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    };
    auto padded = [](std::string s) {
        s.resize(10, ' ');
        return s;
    };
    const auto top = dir / name;
    std::filesystem::create_directories(top);
    writeText(dir / (name + ".INF"), padded("BENCH") + " DR\n");
    for (int d = 0; d < kTreeFolders; ++d) {
        char folder[8];
        std::snprintf(folder, sizeof folder, "D%02d", d);
        std::filesystem::create_directories(top / folder);
        writeText(top / (std::string(folder) + ".INF"), padded(folder) + " DR\n");
        for (int f = 0; f < kTreeFilesPerFolder; ++f) {
            const auto file = top / TreeFilePath(d, f);
            const auto bytes = TreeFileBytes(d, f);
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!fileSideFiles) continue;
            char side[64];
            std::snprintf(side, sizeof side, "F%03d       00001900 00008023 %08zX WR\n", f, kTreeFileBytes);
            writeText(file.string() + ".INF", side);
        }
    }
    return top;
}

// The least an import does with a host file: opened, measured, read whole
// and closed. The bytes are in `buffer` (large enough); their count returned.
inline std::size_t ReadHostFile(const std::filesystem::path& path, std::vector<std::uint8_t>& buffer) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) > buffer.size() ||
        ::pread(fd, buffer.data(), static_cast<std::size_t>(st.st_size), 0) != st.st_size)
        std::abort();
    ::close(fd);
    return static_cast<std::size_t>(st.st_size);
}

}  // namespace bench
