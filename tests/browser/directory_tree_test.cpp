// The directory tree's rows, and the guarded walk on damaged catalogues.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <fmt/format.h>

#include "browser/directory_tree.h"
#include "browser/file_list.h"
#include "disc/catalogue_readers.h"
#include "browser_fixture.h"
#include "support/fake_host.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"

using browser::BuildDirectoryTree;
using browser::TreeRow;
using testsupport::ImageBuilder;

namespace {

// Directories deeper than this below the root are shown but not entered.
constexpr int kDepthBound = 128;

class DirectoryTree : public ::testing::Test {
protected:
    FakeHost host;
};

struct Shape {
    std::string name;
    int depth;
    bool folder;
    bool operator==(const Shape&) const = default;
};

std::vector<Shape> ShapeOf(const std::vector<TreeRow>& rows) {
    std::vector<Shape> s;
    for (const auto& r : rows) s.push_back({r.name, r.depth, r.folder});
    return s;
}

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name << "@" << s.depth << (s.folder ? "+" : ""); }

TEST_F(DirectoryTree, BlankDiscIsOnePlainRoot) {
    browsertest::MakeCurrent(ImageBuilder(2560).Bytes());
    const auto rows = BuildDirectoryTree();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "$");
    EXPECT_EQ(rows[0].sector, 2);
    EXPECT_EQ(rows[0].parent, -1);
    EXPECT_FALSE(rows[0].folder);
}

TEST_F(DirectoryTree, NestedDirectoriesFollowTheirParentsInSlotOrder) {
    ImageBuilder img(2560);
    img.AddFile("$", {.name = "FILE"});
    const auto a = img.AddDirectory("$", "A");
    const auto b = img.AddDirectory("$.A", "B");
    img.AddDirectory("$.A.B", "C");
    const auto z = img.AddDirectory("$", "Z");
    img.AddFile("$.Z", {.name = "ONLYFILE"});
    browsertest::MakeCurrent(img.Bytes());
    const auto rows = BuildDirectoryTree();
    EXPECT_EQ(ShapeOf(rows), (std::vector<Shape>{{"$", 0, true}, {"A", 1, true}, {"B", 2, true}, {"C", 3, false}, {"Z", 1, false}}));
    EXPECT_EQ(rows[1].sector, a);
    EXPECT_EQ(rows[1].parent, 2);
    EXPECT_EQ(rows[2].sector, b);
    EXPECT_EQ(rows[2].parent, a);
    EXPECT_EQ(rows[4].sector, z);
}

TEST_F(DirectoryTree, RootNameComesFromItsOwnNameField) {
    ImageBuilder img(2560);
    img.PokeBytes(2 * 256 + 1228, std::vector<std::uint8_t>(10, 0));
    browsertest::MakeCurrent(img.Bytes());
    EXPECT_EQ(BuildDirectoryTree()[0].name, "$");
    img.PokeBytes(2 * 256 + 1228, {'R', 'O', 'O', 'T', 13});
    browsertest::MakeCurrent(img.Bytes());
    EXPECT_EQ(BuildDirectoryTree()[0].name, "ROOT");
}

TEST_F(DirectoryTree, FullDirectoryAndAnEmptySlotThatHidesTheRest) {
    ImageBuilder img(2560);
    for (int i = 0; i < 47; ++i) img.AddDirectory("$", {.name = fmt::format("D{:02}", i), .attrs = "DLWR"});
    browsertest::MakeCurrent(img.Bytes());
    auto rows = BuildDirectoryTree();
    EXPECT_EQ(rows.size(), 48u);
    EXPECT_EQ(rows[1].name, "D00") << "attribute bits never show in a name";

    img.Poke8(img.EntryOffset("$", "D05"), 0);
    browsertest::MakeCurrent(img.Bytes());
    rows = BuildDirectoryTree();
    EXPECT_EQ(rows.size(), 6u) << "slots 6 to 46 are not read after the empty slot 5";
}

TEST_F(DirectoryTree, UnmarkedSubdirectoryIsAPlainRow) {
    ImageBuilder img(2560);
    img.AddDirectory("$", "A");
    img.AddDirectory("$.A", "B");
    img.RemoveHugo("$.A", false, true);  // only its closing "Hugo" is missing
    browsertest::MakeCurrent(img.Bytes());
    EXPECT_EQ(ShapeOf(BuildDirectoryTree()), (std::vector<Shape>{{"$", 0, true}, {"A", 1, false}}));
}

// A damaged catalogue must give a finite tree, quickly.
struct Hostile {
    const char* name;
    void (*damage)(ImageBuilder&);
    std::size_t rows;  // every directory entered once, each of its entries shown
};

void SelfLoop(ImageBuilder& img) {
    img.AddDirectory("$", "A");
    img.SetEntryStart("$", "A", 2);  // A is the root again
}

void AncestorLoop(ImageBuilder& img) {
    img.AddDirectory("$", "A");
    img.AddDirectory("$.A", "B");
    img.AddDirectory("$.A.B", "C");
    img.SetEntryStart("$.A.B", "C", img.DirectorySector("$.A"));
}

void FanOut(ImageBuilder& img) {
    // Ten levels, each directory listing one directory 47 times: 47^10 paths.
    std::uint32_t dirs[11];
    dirs[0] = 2;
    std::string path = "$";
    for (int level = 1; level <= 10; ++level) {
        dirs[level] = img.AddDirectory(path, "X");
        path += ".X";
    }
    for (int level = 0; level < 10; ++level) {
        for (int slot = 0; slot < 47; ++slot) {
            img.PokeBytes(static_cast<std::int64_t>(dirs[level]) * 256 + 5 + 26 * slot,
                          {'X', 'X', 'X', 0x80 | 'X', 13});
            img.Poke24(static_cast<std::int64_t>(dirs[level]) * 256 + 5 + 26 * slot + 22, dirs[level + 1]);
        }
    }
}

void BeyondTheDisc(ImageBuilder& img) {
    img.AddDirectory("$", "A");
    img.SetEntryStart("$", "A", 0xFFFFFF);
    img.AddDirectory("$", "B");
    img.SetEntryStart("$", "B", 2558);  // its five sectors run past the end
}

// Directories written straight into the bytes: "Hugo" at both ends and, in slot
// 0, a directory entry named `name` that leads to `target`.
void RawDirectory(ImageBuilder& img, std::int64_t sector, const char* name, std::int64_t target) {
    const std::int64_t d = sector * 256;
    img.PokeBytes(d + 1, {'H', 'u', 'g', 'o'});
    img.PokeBytes(d + 1275, {'H', 'u', 'g', 'o'});
    img.PokeBytes(d + 5, {static_cast<std::uint8_t>(name[0]), 13, 0, 0x80});
    img.Poke24(d + 5 + 22, static_cast<std::uint32_t>(target));
}

void DeepChain(ImageBuilder& img) {
    // The root leads to a chain of directories much deeper than the bound, each
    // holding the next; the map is left as it is, since only the walk matters.
    const int levels = kDepthBound + 20;
    RawDirectory(img, 2, "D", 7);
    for (int level = 0; level < levels; ++level) RawDirectory(img, 7 + 5 * level, "D", 7 + 5 * (level + 1));
}

TEST_F(DirectoryTree, DamagedCataloguesGiveAFiniteTree) {
    const Hostile cases[] = {
        {"self loop", SelfLoop, 2},
        {"loop to an ancestor", AncestorLoop, 4},
        {"47-way fan-out", FanOut, 1 + 47 * 10},
        {"sectors past the end", BeyondTheDisc, 3},
        {"nesting deeper than the bound", DeepChain, kDepthBound + 1},
    };
    for (const auto& c : cases) {
        ImageBuilder img(2560);
        c.damage(img);
        browsertest::MakeCurrent(img.Bytes());
        const auto rows = BuildDirectoryTree();
        EXPECT_EQ(rows.size(), c.rows) << c.name;
        for (const auto& r : rows) EXPECT_LE(r.depth, kDepthBound) << c.name;
    }
}

TEST_F(DirectoryTree, SelfLoopShowsTheLoopingEntryWithoutChildren) {
    ImageBuilder img(2560);
    SelfLoop(img);
    browsertest::MakeCurrent(img.Bytes());
    EXPECT_EQ(ShapeOf(BuildDirectoryTree()), (std::vector<Shape>{{"$", 0, true}, {"A", 1, false}}));
}

TEST_F(DirectoryTree, ReExpandingASubtreeReadsTheDiscAfresh) {
    ImageBuilder img(2560);
    const auto a = img.AddDirectory("$", "A");
    img.AddDirectory("$.A", "B");
    browsertest::MakeCurrent(img.Bytes());
    img.AddDirectory("$.A", "C");
    browsertest::MakeCurrent(img.Bytes());
    const auto rows = browser::SubtreeRows(a, 1);
    EXPECT_EQ(ShapeOf(rows), (std::vector<Shape>{{"B", 2, false}, {"C", 2, false}}));
}

TEST_F(DirectoryTree, ASubtreeDoesNotDescendIntoDirectoriesShownElsewhere) {
    ImageBuilder img(2560);
    const auto a = img.AddDirectory("$", "A");
    img.AddDirectory("$.A", "B");
    img.AddDirectory("$.A.B", "C");
    img.SetEntryStart("$.A.B", "C", 2);  // back to the root, which the tree already shows
    browsertest::MakeCurrent(img.Bytes());
    const auto rows = browser::SubtreeRows(a, 1, {2});
    EXPECT_EQ(ShapeOf(rows), (std::vector<Shape>{{"B", 2, true}, {"C", 3, false}}));
}

TEST_F(DirectoryTree, HardDiscImageWithManyDirectories) {
    TempDir dir;
    ImageBuilder img(4224);
    for (int i = 0; i < 40; ++i) {
        img.AddDirectory("$", fmt::format("D{:02}", i).c_str());
        img.AddDirectory(fmt::format("$.D{:02}", i), "SUB");
    }
    browsertest::MakeCurrent(img.Bytes(), dir / "hd.dat");
    const auto rows = BuildDirectoryTree();
    EXPECT_EQ(rows.size(), 81u);
    EXPECT_EQ(rows[2].name, "SUB");
    EXPECT_EQ(rows[2].depth, 2);
}

// Random damage to the catalogue of a disc with nested directories, many times
// over: the tree stays finite and well formed, and its folder rows are exactly
// the directories that hold a subdirectory and can be entered for the first
// time at that depth (the rule read independently through the disc's own
// readers). Every row's directory also lists without trouble.
TEST_F(DirectoryTree, RandomDamageGivesAWellFormedTree) {
    ImageBuilder img(2560);
    std::vector<std::uint32_t> dirs{2};
    for (const char* top : {"A", "B", "C"}) {
        dirs.push_back(img.AddDirectory("$", top));
        for (const char* sub : {"X", "Y"}) {
            dirs.push_back(img.AddDirectory(fmt::format("$.{}", top), sub));
            img.AddFile(fmt::format("$.{}.{}", top, sub), {.name = "F"});
        }
    }
    const std::vector<std::uint8_t> clean = img.Bytes();
    std::mt19937 random(20261212);
    for (int round = 0; round < 1000; ++round) {
        std::vector<std::uint8_t> bytes = clean;
        const int pokes = 1 + static_cast<int>(random() % 40);
        for (int k = 0; k < pokes; ++k) {
            const std::uint32_t dir = dirs[random() % dirs.size()];
            const std::size_t at = dir * 256 + random() % 1280;
            // Start sectors often point at another directory, so that loops and
            // shared directories are common.
            if (random() % 4 == 0 && at + 3 <= bytes.size()) {
                const std::uint32_t to = dirs[random() % dirs.size()];
                const std::size_t entry = dir * 256 + 5 + 26 * (random() % 47) + 22;
                bytes[entry] = to & 0xFF;
                bytes[entry + 1] = (to >> 8) & 0xFF;
                bytes[entry + 2] = 0;
            } else {
                bytes[at] = static_cast<std::uint8_t>(random());
            }
        }
        browsertest::MakeCurrent(bytes);
        const auto rows = BuildDirectoryTree();
        ASSERT_FALSE(rows.empty());
        ASSERT_EQ(rows[0].sector, 2);
        ASSERT_EQ(rows[0].depth, 0);
        std::set<std::int64_t> entered{2};
        std::vector<std::int64_t> holders;  // [d]: the directory whose entries are at depth d + 1
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const TreeRow& r = rows[i];
            SCOPED_TRACE(fmt::format("round {} row {} ({} at {})", round, i, r.name, r.sector));
            if (i > 0) {
                ASSERT_GE(r.depth, 1);
                ASSERT_LE(static_cast<std::size_t>(r.depth), holders.size());
                EXPECT_EQ(r.parent, holders[static_cast<std::size_t>(r.depth) - 1]);
            }
            const bool want = Module2::IsWalkableDirectory(r.sector) &&
                              Module6::DirectoryContainsDirectories(r.sector) && r.depth < kDepthBound &&
                              (i == 0 || !entered.contains(r.sector));
            EXPECT_EQ(r.folder, want);
            if (r.folder) {
                entered.insert(r.sector);
                holders.resize(static_cast<std::size_t>(r.depth));
                holders.push_back(r.sector);
                ASSERT_LT(i + 1, rows.size());
                EXPECT_EQ(rows[i + 1].depth, r.depth + 1) << "a folder row is followed by its children";
            } else {
                holders.resize(static_cast<std::size_t>(r.depth));
            }
            EXPECT_LE(browser::FileListOf(r.sector).size(), 47u);
        }
    }
}

}  // namespace
