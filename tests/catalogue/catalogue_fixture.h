// A test fixture for the catalogue editors: fake host services, a private
// temporary folder, and helpers to make an ImageBuilder image the open disc and
// to read the open disc back for the independent checker.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/adfs_layout.h"
#include "disc/catalogue_readers.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "support/adfs_bytes.h"
#include "support/catalogue_checker.h"
#include "support/fake_host.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"

namespace cattest {

using testsupport::FreeRun;
using testsupport::ImageBuilder;

// Byte i of a recognisable pattern for file contents: differs with seed and place.
inline std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 31 + seed * 17 + i / 251) & 255);
    return v;
}

// Nests `levels` directories named "D" below "$"; returns the deepest one's path.
inline std::string NestDirectories(ImageBuilder& img, int levels) {
    std::string path = "$";
    for (int depth = 0; depth < levels; ++depth) {
        img.AddDirectory(path, "D");
        path += ".D";
    }
    return path;
}

class CatalogueTest : public ::testing::Test {
protected:
    // Makes `bytes` the open disc: a hard-disc image used in place (through the
    // two-block cache) or a floppy image held in memory.
    void Load(const std::vector<std::uint8_t>& bytes, bool hardDisc = true) {
        if (hardDisc) {
            const auto path = dir / "disc.dat";
            testsupport::WriteImageFile(path, bytes, testsupport::ImageFileKind::Dat);
            Module1::DiscImg->OpenFile(path, MyDiscImg::kDAT, 1, 1, 1);
            Module2::GetFreeSpaceMap();
        } else {
            const auto path = dir / "disc.adf";
            testsupport::WriteImageFile(path, bytes, testsupport::ImageFileKind::Adf);
            Module2::LoadDisc_ADF(path, 80, 1, 16);
        }
        Module1::gDirty = false;
        mTotal = static_cast<std::int64_t>(bytes.size());
    }
    void Load(const ImageBuilder& img, bool hardDisc = true) { Load(img.Bytes(), hardDisc); }

    // The open disc's bytes, as many as were loaded.
    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> v(static_cast<std::size_t>(mTotal));
        Module1::DiscImg->ReadBytes(0, v);
        return v;
    }
    static testsupport::ByteReader Live() {
        return [](std::int64_t o) { return Module1::DiscImg->Data(o); };
    }
    static std::vector<std::string> Problems() { return testsupport::CheckCatalogue(Live()); }
    static std::string Describe() { return testsupport::DescribeCatalogue(Live()); }

    static std::uint8_t Byte(std::int64_t offset) { return Module1::DiscImg->Data(offset); }
    static std::uint32_t LE(std::int64_t offset, int width) {
        std::uint32_t v = 0;
        for (int i = width - 1; i >= 0; --i) v = (v << 8) | Byte(offset + i);
        return v;
    }
    static std::vector<FreeRun> Runs() {
        std::vector<FreeRun> runs;
        for (int i = 0; i < Byte(510) / 3; ++i) {
            runs.push_back({LE(3 * i, 3), LE(256 + 3 * i, 3)});
        }
        return runs;
    }
    // The in-memory map copy, which must agree with the disc after every edit.
    static std::vector<FreeRun> MemoryRuns() {
        std::vector<FreeRun> runs;
        for (std::int64_t i = 0; i < Module1::FreeSpaceNum; ++i) {
            runs.push_back({static_cast<std::uint32_t>(Module1::FreeSpaceMap[static_cast<std::size_t>(i)]),
                            static_cast<std::uint32_t>(Module1::FreeSpaceLen[static_cast<std::size_t>(i)])});
        }
        return runs;
    }
    // Bytes of `count` sectors from `sector` of the open disc.
    static std::vector<std::uint8_t> Sectors(std::int64_t sector, std::int64_t count) {
        std::vector<std::uint8_t> v(static_cast<std::size_t>(count * 256));
        Module1::DiscImg->ReadBytes(sector * 256, v);
        return v;
    }
    // The `n` bytes of the file at `path` ("$.A.B") as its entry now places them.
    static std::vector<std::uint8_t> FileBytes(const std::string& path) {
        for (const auto& item : testsupport::ListTree(Live())) {
            if (item.path == path) {
                std::vector<std::uint8_t> v(item.length);
                Module1::DiscImg->ReadBytes(static_cast<std::int64_t>(item.start) * 256, v);
                return v;
            }
        }
        ADD_FAILURE() << "no object " << path;
        return {};
    }
    static std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (const auto& item : testsupport::ListTree(Live())) paths.push_back(item.path);
        return paths;
    }

    FakeHost host;
    TempDir dir;
    std::int64_t mTotal = 0;
};

}  // namespace cattest
