// Seeded random damage to real-looking images: loading, reading every field of
// every sector and saving again must neither crash, hang, nor touch anything
// outside the image, and every save must reload as the disc it saved. Bounded in iterations so it always ends in a few seconds.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>

#include "disc/catalogue_readers.h"
#include "disc/disc_text.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "support/catalogue_checker.h"
#include "support/fake_host.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ImageBuilder;

std::vector<std::uint8_t> Sample() {
    ImageBuilder img(1280);
    img.AddDirectory("$", "GAMES");
    img.AddDirectory("$.GAMES", "OLD");
    img.AddFile("$", {.name = "!BOOT", .load = 0xFFFF1900, .bytes = std::vector<std::uint8_t>(300, 1)});
    img.AddFile("$.GAMES", {.name = "ELITE", .load = 0x1900, .bytes = std::vector<std::uint8_t>(2000, 2)});
    img.AddFile("$.GAMES.OLD", {.name = "X", .bytes = std::vector<std::uint8_t>(10, 3)});
    return img.Bytes();
}

// Reads everything a window or listing would read, following entries from "$"
// with a visited set, and returns how many directories it entered.
int ReadAll() {
    Module2::GetFreeSpaceMap();
    (void)Module3::FreeSpaceText();
    std::set<std::int64_t> seen;
    std::vector<std::int64_t> todo = {2};
    int entered = 0;
    while (!todo.empty() && entered < 1000) {
        const std::int64_t d = todo.back();
        todo.pop_back();
        if (!seen.insert(d).second || !Module2::IsWalkableDirectory(d)) continue;
        ++entered;
        (void)Module2::GetTitle(d);
        (void)Module2::GetDirName(d);
        (void)Module6::DirectoryContainsDirectories(d);
        for (int slot = 0; slot < 47; ++slot) {
            const std::string name = Module2::GetName(d, slot);
            if (name.empty()) break;
            const std::int64_t e = d * 256 + 5 + 26 * slot;
            (void)Module4::FileAttr(e);
            (void)Module3::Get4Hex(e + 10);
            (void)Module3::Get3Hex(e + 22);
            (void)Module3::Get1Hex(e + 25);
            (void)Module2::GetPos(d, name);
            if (Module1::GetByte(e + 3, 128)) todo.push_back(Module2::Read24(e + 22));
        }
    }
    return entered;
}

// The whole floppy image block of the current disc.
std::vector<std::uint8_t> WholeDisc() {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(MyDiscImg::kWholeDiscBytes));
    Module1::DiscImg->ReadBytes(0, bytes);
    return bytes;
}

std::vector<std::string> Listed(const std::vector<testsupport::TreeItem>& tree) {
    std::vector<std::string> lines;
    for (const auto& item : tree)
        lines.push_back(item.path + " " + item.attrs + " " + std::to_string(item.load) + " " + std::to_string(item.exec) +
                        " " + std::to_string(item.length) + " " + std::to_string(item.start));
    return lines;
}

TEST(ImageFuzz, DamagedImagesLoadReadAndSaveSafely) {
    FakeHost host;
    host.options["OptionsPadDiscImages"] = true;
    TempDir dir;
    const auto base = Sample();
    std::mt19937 rng(20261212);
    for (int round = 0; round < 300; ++round) {
        auto bytes = base;
        const int damage = 1 + static_cast<int>(rng() % 40);
        for (int k = 0; k < damage; ++k) {
            // Most damage goes to the map and the directories, where it matters.
            const std::size_t at = (rng() % 4 == 0) ? rng() % bytes.size() : rng() % (12 * 256);
            bytes[at] = static_cast<std::uint8_t>(rng());
        }
        bytes.resize(rng() % 3 == 0 ? rng() % bytes.size() : bytes.size());
        const auto adf = dir / "f.adf";
        const auto dat = dir / "f.dat";
        for (const auto& p : {adf, dat}) {
            std::ofstream out(p, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        ASSERT_TRUE(Module2::LoadDisc_ADF(adf, 80, 1, 16));
        ReadAll();
        if (round % 6 == 0) {  // saving syncs to disc: every sixth disc is enough
            // Every save reloads to the same bytes and the same catalogue.
            const auto disc = WholeDisc();
            const auto tree = testsupport::ListTree(disc);
            ASSERT_TRUE(Module2::SaveDisc_ADF(dir / "out.adf"));
            ASSERT_TRUE(Module2::SaveDisc_ADL(dir / "out.adl"));
            ASSERT_TRUE(Module2::LoadDisc_ADF(dir / "out.adf", 80, 1, 16));
            ASSERT_EQ(WholeDisc(), disc) << "round " << round << ", .adf";
            ASSERT_EQ(Listed(testsupport::ListTree(WholeDisc())), Listed(tree));
            ASSERT_TRUE(Module2::LoadDisc_ADL(dir / "out.adl", 80, 2, 16));
            ASSERT_EQ(WholeDisc(), disc) << "round " << round << ", .adl";
        }

        Module1::DiscImg->OpenFile(dat, MyDiscImg::kDAT, 1, 4, 33);
        ReadAll();
        Module1::DiscImg->CloseFile();
        ASSERT_EQ(Module1::DiscImg->DroppedWrites(), 0) << "round " << round;
        ASSERT_FALSE(Module1::DiscImg->WriteFailed()) << "round " << round;
    }
}

TEST(ImageFuzz, ADirectoryThatContainsItselfIsEnteredOnce) {
    FakeHost host;
    TempDir dir;
    ImageBuilder img(640);
    img.AddDirectory("$", "LOOP");
    img.AddDirectory("$.LOOP", "BACK");
    img.SetEntryStart("$.LOOP", "BACK", 2);  // $.LOOP.BACK is "$" again
    auto bytes = img.Bytes();
    const auto adf = dir / "loop.adf";
    std::ofstream(adf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Module2::LoadDisc_ADF(adf, 40, 1, 16);
    EXPECT_EQ(ReadAll(), 2);
}

}  // namespace
