// Host trees for the import tests: files, folders and side files written into
// the test's private folder, and side-file lines laid out column by column.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/import.h"
#include "catalogue_fixture.h"

namespace cattest {

// A host file holding `bytes`; its folders are made first.
inline std::filesystem::path WriteHost(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << path;
    return path;
}
inline std::filesystem::path WriteText(const std::filesystem::path& path, const std::string& text) {
    return WriteHost(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Text padded with blanks (or cut) to `width` characters.
inline std::string Pad(const std::string& text, std::size_t width) {
    std::string s = text.substr(0, width);
    s.resize(width, ' ');
    return s;
}

inline std::string Hex(std::uint32_t value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

// A file's side-file line in the ADFS form, as the export writes it.
inline std::string AdfsLine(const std::string& name, std::uint32_t load, std::uint32_t exec, std::uint32_t length,
                            const std::string& attrs) {
    return Pad(name, 10) + " " + Hex(load, 8) + " " + Hex(exec, 8) + " " + Hex(length, 8) + " " + attrs;
}
// A file's side-file line in the DFS form.
inline std::string DfsLine(const std::string& name, std::uint32_t load, std::uint32_t exec, std::uint32_t length,
                           const std::string& lock) {
    return Pad(name, 10) + " " + Hex(load, 6) + " " + Hex(exec, 6) + " " + Hex(length, 6) + " " + lock;
}
// A folder's side-file line.
inline std::string FolderLine(const std::string& name, const std::string& attrs = "DLR") {
    return Pad(name, 10) + " " + attrs;
}

// A host folder with its side file beside it.
inline std::filesystem::path MakeFolder(const std::filesystem::path& path, const std::string& adfsName) {
    std::filesystem::create_directories(path);
    WriteText(path.parent_path() / (path.filename().string() + ".INF"), FolderLine(adfsName) + "\n");
    return path;
}

// `count` one-sector files F0, F1, ... (F<k> holds Pattern(200, k)) in the
// directories $.P (the first 40) and $.Q, from sector `first` on, one every `step`
// sectors: each but the last leaves a gap of step - 1 free sectors after it.
inline void AddSpacedFiles(ImageBuilder& img, int count, std::uint32_t first, std::uint32_t step) {
    for (int k = 0; k < count; ++k) {
        img.AddFile(k < 40 ? "$.P" : "$.Q", {.name = "F" + std::to_string(k), .bytes = Pattern(200, static_cast<unsigned>(k)),
                                             .start = first + step * static_cast<std::uint32_t>(k)});
    }
}

class ImportTest : public CatalogueTest {
protected:
    std::filesystem::path Host(const std::string& relative) const { return dir / relative; }

    // The listed object at `path`, or a failure.
    static testsupport::TreeItem Item(const std::string& path) {
        for (const auto& item : testsupport::ListTree(Live())) {
            if (item.path == path) return item;
        }
        ADD_FAILURE() << "no object " << path << "\n" << Describe();
        return {};
    }
    void TearDown() override { EXPECT_EQ(Problems(), std::vector<std::string>{}) << Describe(); }
};

}  // namespace cattest
