// The editors on corrupt catalogues: seeded random damage to the map and the
// directories, then random edits. None may crash or hang, none may hand out a
// sector an object uses, and no edit may make a sector both free and in use that
// was not so before. A compaction either refuses and moves nothing or leaves a
// catalogue without overlaps or lost sectors.
#include <gmock/gmock.h>

#include <random>

#include "catalogue/catalogue_editors.h"
#include "catalogue/compaction.h"
#include "catalogue_fixture.h"

namespace {

using namespace cattest;
using testsupport::FileSpec;

class CorruptCatalogue : public CatalogueTest {
protected:
    std::mt19937 rng;
    std::uint32_t total = 0;
    std::string lastOp;

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    ImageBuilder Populated() {
        ImageBuilder img(total);
        for (int d = 0; d < 4; ++d) {
            const std::string dir = "$.D" + std::to_string(d);
            img.AddDirectory("$", testsupport::DirSpec{.name = "D" + std::to_string(d)});
            img.AddDirectory(dir, "SUB");
            for (int f = 0; f < 12; ++f) {
                img.AddFile(f % 3 ? dir : dir + ".SUB",
                            {.name = "F" + std::to_string(f), .bytes = Pattern(static_cast<std::size_t>(Pick(1200)), 1),
                             .attrs = Pick(4) == 0 ? "LWR" : "WR"});
            }
        }
        return img;
    }

    // Damage of one of several kinds, aimed at the catalogue.
    void Harm(ImageBuilder& img) {
        const auto items = testsupport::ListTree(img.Bytes());
        const auto& victim = items[static_cast<std::size_t>(Pick(static_cast<int>(items.size())))];
        const std::string holder = victim.path.substr(0, victim.path.rfind('.'));
        const std::string name = victim.path.substr(victim.path.rfind('.') + 1);
        const std::int64_t e = img.EntryOffset(holder, name);
        switch (Pick(9)) {
            case 0: img.Poke24(e + 22, static_cast<std::uint32_t>(Pick(7))); break;              // into map or root
            case 1: img.Poke24(e + 22, total - static_cast<std::uint32_t>(Pick(3))); break;      // off the end
            case 2: img.Poke32(e + 18, 0xFFFFFFFF); break;
            case 3: img.Poke24(e + 22, items[static_cast<std::size_t>(Pick(static_cast<int>(items.size())))].start); break;
            case 4: img.Poke8(e + 3, img.Peek8(e + 3) ^ 0x80); break;                           // D bit flipped
            case 5:
                if (victim.isDirectory) img.Poke8(victim.start * 256 + 1, 0);                    // first "Hugo" gone
                break;
            case 6: {  // a directory entry pointing at an ancestor
                if (victim.isDirectory) img.Poke24(victim.start * 256 + 5 + 22, Pick(2) ? 2 : victim.start);
                break;
            }
            case 7: {  // random bytes in the map
                img.Poke8(Pick(512), static_cast<std::uint8_t>(Pick(256)));
                if (Pick(2)) img.FixMapChecksums();
                break;
            }
            default: {  // random bytes in a directory, away from its "Hugo" markers
                std::int64_t at = 5 + Pick(1270);
                if (at >= 1275) at -= 10;
                const std::uint32_t dir = victim.isDirectory ? victim.start : 2;
                img.Poke8(dir * 256 + at, static_cast<std::uint8_t>(Pick(256)));
                break;
            }
        }
    }

    // Sectors that lie both in a free run and in an object reachable from "$".
    std::vector<bool> DoublyClaimed(std::vector<bool>* usedOut = nullptr) const {
        std::vector<bool> used(total, false), both(total, false);
        for (const auto& item : testsupport::ListTree(Live())) {
            const std::int64_t n = item.isDirectory ? 5 : testsupport::FileSectors(item.length);
            for (std::int64_t s = item.start; s < std::min<std::int64_t>(item.start + n, total); ++s) used[static_cast<std::size_t>(s)] = true;
        }
        for (const auto& r : Runs()) {
            for (std::int64_t s = r.start; s < std::min<std::int64_t>(std::int64_t{r.start} + r.length, total); ++s) {
                if (used[static_cast<std::size_t>(s)]) both[static_cast<std::size_t>(s)] = true;
            }
        }
        if (usedOut) *usedOut = used;
        return both;
    }

    void RandomEdit() {
        const auto items = testsupport::ListTree(Live());
        std::vector<std::int64_t> dirs = {2};
        for (const auto& i : items) {
            if (i.isDirectory) dirs.push_back(i.start);
        }
        const std::int64_t dir = dirs[static_cast<std::size_t>(Pick(static_cast<int>(dirs.size())))];
        const std::string name = Module2::GetName(dir, Pick(4));
        std::vector<bool> usedBefore;
        const std::vector<bool> badBefore = DoublyClaimed(&usedBefore);
        const auto bytesBefore = Bytes();
        const std::size_t messages = host.messages.size();
        bool compacted = false, refusedCompaction = false;
        ASSERT_EQ(MemoryRuns(), Runs()) << lastOp;
        const int op = Pick(8);
        lastOp = "op " + std::to_string(op) + " on " + std::to_string(dir) + " " + name;
        const std::string before = Describe();
        switch (op) {
            case 0: {
                const std::int64_t s = Module2::NewDirectory(dir, "N" + std::to_string(Pick(1000)));
                if (s > 0) {
                    ASSERT_GE(s, 7);
                    ASSERT_LE(s + 5, total);
                    for (std::int64_t k = s; k < s + 5; ++k) ASSERT_FALSE(usedBefore[static_cast<std::size_t>(k)]) << "sector " << k << " handed out twice";
                }
                break;
            }
            case 1: Module2::RenameFile("R" + std::to_string(Pick(1000)), name, dir, Pick(2)); break;
            case 2: Module2::SetFileAttr(dir, name, Pick(2), Pick(2), Pick(2)); break;
            case 3: Module2::SetTitle(dir, "T" + std::to_string(Pick(1000))); break;
            case 4: Module2::DeleteFile(dir, name, false, Pick(2)); break;
            case 5:
            case 6: {
                const std::int64_t child = Module2::GetSector(dir, name);
                Module2::DeleteDirectory(dir, child, name, Pick(2), Pick(4) != 0);
                break;
            }
            default: {
                const auto count = Module6::CompactionCount();
                refusedCompaction = !Module6::Compact();
                compacted = !refusedCompaction && Module6::CompactionCount() == count + 1;
                break;
            }
        }
        if (refusedCompaction) {
            ASSERT_EQ(host.messages.size(), messages + 1);
            ASSERT_EQ(Bytes(), bytesBefore);
        }
        const std::vector<bool> badAfter = DoublyClaimed();
        for (std::uint32_t s = 0; s < total; ++s) {
            ASSERT_TRUE(!badAfter[s] || badBefore[s]) << "sector " << s << " became free while in use after op " << op << " on " << dir << " " << name
                                             << "\nBEFORE\n" << before << "\nAFTER\n" << Describe();
        }
        if (compacted) {
            for (const auto& p : Problems()) {
                for (const char* word : {"overlap", "lost", "past the end", "outside", "space:"}) {
                    ASSERT_EQ(p.find(word), std::string::npos) << p << "\n" << Describe();
                }
            }
        }
    }
};

constexpr unsigned kDiscs = 40;

TEST_F(CorruptCatalogue, RandomDamageThenRandomEdits) {
    int discs = 0;
    // A fixed number of discs: the same seeds on every machine.
    for (unsigned seed = 1; seed <= kDiscs; ++seed, ++discs) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        rng.seed(seed);
        total = 400 + static_cast<std::uint32_t>(Pick(400));
        ImageBuilder img = Populated();
        const int harms = 1 + Pick(4);
        for (int h = 0; h < harms; ++h) Harm(img);
        Load(img);
        for (int step = 0; step < 30; ++step) {
            RandomEdit();
            if (HasFatalFailure()) return;
        }
    }
    RecordProperty("discs", discs);
}

}  // namespace

namespace {

using namespace cattest;

// Every editor given a sector that holds no directory (an entry of a corrupt
// catalogue pointing into the map, into file data or past the disc) refuses
// with one message and writes nothing.
class EditorsOnDamagedDirectory : public CatalogueTest, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(EditorsOnDamagedDirectory, RefuseAndWriteNothing) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "DATA", .bytes = Pattern(256 * 5, 1)});
    Load(img);
    const std::int64_t sector = GetParam();
    const auto before = Bytes();
    EXPECT_EQ(Module2::NewDirectory(sector, "NEW"), -1);
    Module2::SetTitle(sector, "TITLE");
    Module2::SetFileAddr(sector, "DATA", "0", "0");
    Module2::SetFileAttr(sector, "DATA", false, false, true);
    EXPECT_TRUE(Module2::RenameFile("NEW", "DATA", sector, true));
    EXPECT_TRUE(Module2::DeleteFile(sector, "DATA", false, true));
    EXPECT_EQ(host.messages, std::vector<std::string>(6, "Cannot Change Damaged Directory"));
    EXPECT_EQ(Bytes(), before);
    EXPECT_FALSE(Module1::gDirty);
}

INSTANTIATE_TEST_SUITE_P(Sectors, EditorsOnDamagedDirectory, ::testing::Values(0, 1, 3, 7, 638, 100000));

}  // namespace
