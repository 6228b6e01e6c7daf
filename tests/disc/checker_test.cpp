// Tests of the test fixtures themselves: the image builder lays out discs exactly as a
// freshly formatted disc looks, and the catalogue checker finds every kind of damage it
// claims to find while passing sound discs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>

#include "support/adfs_bytes.h"
#include "support/catalogue_checker.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"
#include "support/cannot_run.h"

using namespace testsupport;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Each value is the seed plus seven times its index, cut to eight bits. Seven is odd, so the
// sequence runs through all 256 values before it repeats, and two sequences with different seeds
// differ at every index. With seed 1 the bytes begin 1, 8, 15; index 36 gives 253 and index 37
// wraps from 260 to 4.
std::vector<std::uint8_t> SteppedBytes(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7);
    return v;
}

// A small populated disc:
//   $: !BOOT (20 bytes), EMPTY (0 bytes), GAMES/, README (600 bytes, LR)
//   $.GAMES: ARC/, ELITE (5000 bytes)
//   $.GAMES.ARC: DEEP/, ZAP (300 bytes)
ImageBuilder BaseImage() {
    // The order of the calls fixes where things lie, because each item takes the first free run
    // long enough for it. README gets sectors 7-9, GAMES 10-14, !BOOT 15, ELITE 16-35, ARC 36-40,
    // ZAP 41-42 and DEEP 43-47; EMPTY takes none, and free space starts at 48. The damage cases
    // further down quote these numbers in their expected texts, so adding, moving or resizing an
    // item here means reworking them.
    ImageBuilder img(640);
    // README alone sets load, exec, attributes and sequence, which gives the listing tests values
    // that cannot be mistaken for the builder's defaults.
    img.AddFile("$", {.name = "README", .load = 0xFFFF1900, .exec = 0xFFFF8023, .bytes = SteppedBytes(600, 1),
                      .attrs = "LR", .sequence = 0x12});
    img.AddDirectory("$", "GAMES");
    img.AddFile("$", {.name = "!BOOT", .bytes = SteppedBytes(20, 2)});
    img.AddFile("$", {.name = "EMPTY"});
    img.AddFile("$.GAMES", {.name = "ELITE", .bytes = SteppedBytes(5000, 3)});
    img.AddDirectory("$.GAMES", "ARC");
    img.AddFile("$.GAMES.ARC", {.name = "ZAP", .bytes = SteppedBytes(300, 4)});
    img.AddDirectory("$.GAMES.ARC", "DEEP");
    return img;
}

}  // namespace

// --- blank layout ---

struct BlankCase {
    std::uint32_t total;
    std::uint8_t checksum0, checksum1;  // worked out apart from the code under test
    // GoogleTest finds this friend through argument-dependent lookup and prints the sector count
    // in place of a raw byte dump.
    friend void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.total << " sectors"; }
};

class BlankLayout : public ::testing::TestWithParam<BlankCase> {};

// The expected image starts as zeros and is compared whole, so a stray nonzero byte anywhere fails
// as surely as a missing one. That covers the fields left at zero here, among them the root's
// parent field at 512 + 1238 = 1750.
TEST_P(BlankLayout, EveryByteMatchesTheFormattedLayout) {
    const BlankCase c = GetParam();
    std::vector<std::uint8_t> want(static_cast<std::size_t>(c.total) * 256, 0);
    // Stores a 24-bit number low byte first: 640 becomes &80, &02, &00.
    auto put3 = [&](std::size_t at, std::uint32_t v) {
        want[at] = v & 255;
        want[at + 1] = (v >> 8) & 255;
        want[at + 2] = (v >> 16) & 255;
    };
    want[0] = 7;
    put3(252, c.total);
    // The sum starts at 255 and runs from byte 254 down to byte 0, adding each carry into the next
    // step. For 640 sectors, 255 + 2 leaves 1 with a carry, 1 + &80 + 1 gives &82, and the 7 in
    // byte 0 brings it to &89.
    want[255] = c.checksum0;
    put3(256, c.total - 7);
    // Byte 510 grows by three for each free run, so the single run of a blank disc gives 3. It
    // takes part in the second checksum: for 640 sectors, 255 + 3 leaves 2 with a carry, which
    // makes 3, and the run length 633 (&279) adds 2 and &79 to reach &7E.
    want[510] = 3;
    want[511] = c.checksum1;
    // The root directory starts at sector 2, byte 512. Its sequence number is its first byte and
    // the copy sits at directory byte 1274, so 512 + 1274 = 1786. A "Hugo" mark follows each of
    // the two.
    want[512] = 1;
    want[1786] = 1;
    for (std::size_t at : {513, 1787}) {
        want[at] = 'H';
        want[at + 1] = 'u';
        want[at + 2] = 'g';
        want[at + 3] = 'o';
    }
    // The root's own name is at directory byte 1228 and its title at 1241; both are a single "$"
    // ended by a carriage return.
    want[1740] = '$';
    want[1741] = 13;
    want[1753] = '$';
    want[1754] = 13;

    ImageBuilder img(c.total);
    const std::vector<std::uint8_t>& got = img.Bytes();
    // This has to stop the test on a mismatch, because std::mismatch below walks the expected
    // bytes for as long as the built image lasts.
    ASSERT_EQ(got.size(), want.size());
    const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
    EXPECT_TRUE(diff.first == got.end()) << "first difference at byte " << (diff.first - got.begin());
    EXPECT_THAT(CheckCatalogue(got), IsEmpty()) << DescribeCatalogue(got);
    EXPECT_THAT(ListTree(got), IsEmpty());
    EXPECT_EQ(img.FreeRuns(), (std::vector<FreeRun>{{7, c.total - 7}}));
}

// Every geometry the new-image commands offer: 640K, 320K and both 40-track readings, and
// hard discs of 32 to 2048 tracks of 4 heads × 33 sectors.
INSTANTIATE_TEST_SUITE_P(NewImageGeometries, BlankLayout,
                         ::testing::Values(BlankCase{2560, 0x11, 0x05}, BlankCase{1280, 0x0C, 0x00},
                                           BlankCase{640, 0x89, 0x7E}, BlankCase{4224, 0x97, 0x8C},
                                           BlankCase{8448, 0x28, 0x1C}, BlankCase{16896, 0x49, 0x3D},
                                           BlankCase{33792, 0x8B, 0x7F}, BlankCase{67584, 0x10, 0x04},
                                           BlankCase{135168, 0x19, 0x0D}, BlankCase{270336, 0x2B, 0x1F}),
                         [](const auto& info) { return std::to_string(info.param.total); });

TEST(MapChecksum, KnownVectors) {
    std::uint8_t bytes[256] = {};
    // With nothing to add, the starting value 255 comes through unchanged. With 255 in every byte,
    // the first step makes 510, which leaves 254 and a carry; each later step is 254 + 255 + 1 =
    // 510 again, so the result stays at &FE.
    EXPECT_EQ(MapChecksum(bytes), 0xFF);
    std::fill(std::begin(bytes), std::end(bytes), 0xFF);
    EXPECT_EQ(MapChecksum(bytes), 0xFE);
    bytes[255] = 0;  // byte 255 is never part of the sum
    EXPECT_EQ(MapChecksum(bytes), 0xFE);
}

// A fragmented map's checksums agree with a separate reading in Python's standard library.
TEST(MapChecksum, AgreesWithPython) {
    if (std::system("python3 -c 'pass' >/dev/null 2>&1") != 0) SECTROVE_CANNOT_RUN("python3 not available");
    ImageBuilder img = BaseImage();
    // The 700 bytes fill sectors 400-402 and split the free space into 48-399 and 403-639. Both
    // map sectors then hold more than one run, giving the sums more nonzero bytes to carry through
    // than a blank disc does.
    img.AddFile("$", {.name = "HOLE", .bytes = SteppedBytes(700, 9), .start = 400});
    // The option lands in byte 509, inside the range of the second checksum, so a checksum not
    // brought up to date after this call would disagree with the script.
    img.SetBootOption(2);
    TempDir dir;
    WriteImageFile(dir / "disc.adf", img.Bytes(), ImageFileKind::Adf);
    {
        // The inner block closes the stream, and so flushes the script to disk, before Python is
        // started on it.
        std::ofstream py(dir / "sum.py");
        py << "import sys\n"
              "d = open(sys.argv[1], 'rb').read()\n"
              "def crc(b):\n"
              "    s, c = 255, 0\n"
              "    for n in range(254, -1, -1):\n"
              "        s = s + d[b + n] + c\n"
              "        c, s = s // 256, s % 256\n"
              "    return s\n"
              "print(crc(0), crc(256))\n";
    }
    const std::string cmd = "python3 '" + (dir / "sum.py").string() + "' '" + (dir / "disc.adf").string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    // No byte equals -1, so output that could not be parsed can't pass the comparisons below by
    // chance.
    int c0 = -1, c1 = -1;
    EXPECT_EQ(std::fscanf(p, "%d %d", &c0, &c1), 2);
    pclose(p);
    EXPECT_EQ(c0, img.Peek8(255));
    EXPECT_EQ(c1, img.Peek8(511));
    EXPECT_EQ(img.Peek8(509), 2);
}

// --- the builder ---

TEST(ImageBuilder, KeepsEntriesSortedIgnoringCase) {
    ImageBuilder img(640);
    // The names go in out of order and in mixed case. A plain byte comparison would put the
    // capitals first, and "Alpha" must come before "alpha2" because it is the shorter of two names
    // that otherwise agree.
    for (const char* n : {"beta", "Alpha", "GAMMA", "alpha2", "ab"}) img.AddFile("$", {.name = n});
    std::vector<std::string> paths;
    for (const TreeItem& i : ListTree(img.Bytes())) paths.push_back(i.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"$.ab", "$.Alpha", "$.alpha2", "$.beta", "$.GAMMA"}));
    // Names that differ only in case count as the same name, so this clashes with "Alpha".
    EXPECT_THROW(img.AddFile("$", {.name = "ALPHA"}), std::logic_error);
    EXPECT_THAT(CheckCatalogue(img.Bytes()), IsEmpty()) << DescribeCatalogue(img.Bytes());
}

TEST(ImageBuilder, AllocatesFirstFitAndSplitsRunsForExplicitStarts) {
    ImageBuilder img(640);
    // Pinning one sector at 20 cuts the free run 7-639 in two: 7-19 is 13 sectors and 21-639 is
    // 619. The directory then takes five from the front of the first, leaving the eight sectors
    // 12-19.
    EXPECT_EQ(img.AddFile("$", {.name = "PIN", .bytes = {1}, .start = 20}), 20u);
    EXPECT_EQ(img.FreeRuns(), (std::vector<FreeRun>{{7, 13}, {21, 619}}));
    EXPECT_EQ(img.AddDirectory("$", "D"), 7u);
    EXPECT_EQ(img.AddFile("$", {.name = "NINE", .length = 2100}), 21u);  // 9 sectors: the 8 at 12 are too few
    EXPECT_EQ(img.AddFile("$", {.name = "EIGHT", .length = 2048}), 12u);  // exactly 8: the run goes
    EXPECT_EQ(img.FreeRuns(), (std::vector<FreeRun>{{30, 610}}));
    EXPECT_EQ(img.Peek8(510), 3);
    // One sector more than the 610 that remain. The consistency check below then also shows that
    // the refused call left the disc sound.
    EXPECT_THROW(img.AddFile("$", {.name = "HUGE", .length = 611 * 256}), std::runtime_error);
    EXPECT_THAT(CheckCatalogue(img.Bytes()), IsEmpty()) << DescribeCatalogue(img.Bytes());
}

TEST(ImageBuilder, WritesNewDirectoriesLikeTheApplication) {
    ImageBuilder img(640);
    const std::uint32_t s = img.AddDirectory("$", "GAMES");
    // Entry fields are reached from e and the directory's own fields from d, both as byte offsets
    // into the image.
    const std::int64_t e = img.EntryOffset("$", "GAMES"), d = s * 256;
    // Entry: R, W and D bits on name bytes 0, 1, 3; length &500; start s.
    const std::vector<std::uint8_t> name = {'G' | 0x80, 'A' | 0x80, 'M', 'E' | 0x80, 'S', 13, 0, 0, 0, 0};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(img.Peek8(e + i), name[i]) << "entry name byte " << i;
        EXPECT_EQ(img.Peek8(d + 1228 + i), name[i]) << "own name byte " << i;
        // The title holds the plain name, while the entry and the directory's own name field keep
        // the attribute bits on top of the letters.
        EXPECT_EQ(img.Peek8(d + 1241 + i), name[i] & 0x7F) << "title byte " << i;
    }
    EXPECT_EQ(img.Peek32(e + 18), 0x500u);
    EXPECT_EQ(img.Peek24(e + 22), s);
    EXPECT_EQ(img.Peek24(d + 1238), 2u);
    EXPECT_EQ(img.Peek8(d), 1);
    EXPECT_EQ(img.Peek8(d + 1274), 1);
    // Read low byte first, the characters H, u, g, o (&48, &75, &67, &6F) form this number.
    EXPECT_EQ(img.Peek32(d + 1), 0x6F677548u);
    EXPECT_EQ(img.Peek32(d + 1275), 0x6F677548u);
    const std::vector<TreeItem> tree = ListTree(img.Bytes());
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].attrs, "DWR");
}

TEST(ImageBuilder, WritesFilesAndListsThem) {
    const ImageBuilder img = BaseImage();
    const std::int64_t start = img.StartSector("$.GAMES.ELITE");
    const std::vector<std::uint8_t> want = SteppedBytes(5000, 3);
    // Only the 5000 bytes of the file are compared; what fills the rest of its twentieth sector is
    // not tested.
    EXPECT_TRUE(std::equal(want.begin(), want.end(), img.Bytes().begin() + start * 256));
    std::vector<std::string> lines;
    for (const TreeItem& i : ListTree(img.Bytes())) lines.push_back(i.path + " " + i.attrs);
    // The listing goes depth first: a directory is followed at once by its contents, so ARC's
    // items come before ELITE, and README, last in the root, ends the list.
    EXPECT_EQ(lines, (std::vector<std::string>{"$.!BOOT WR", "$.EMPTY WR", "$.GAMES DWR", "$.GAMES.ARC DWR",
                                               "$.GAMES.ARC.DEEP DWR", "$.GAMES.ARC.ZAP WR", "$.GAMES.ELITE WR",
                                               "$.README LR"}));
    // Held by value on purpose: back() refers into a temporary list that is gone after this
    // statement.
    const TreeItem readme = ListTree(img.Bytes()).back();
    EXPECT_EQ(readme.load, 0xFFFF1900u);
    EXPECT_EQ(readme.exec, 0xFFFF8023u);
    EXPECT_EQ(readme.length, 600u);
    EXPECT_EQ(readme.sequence, 0x12);
}

TEST(ImageBuilder, RefusesMistakesInTheTest) {
    ImageBuilder img(640);
    EXPECT_THROW(img.AddFile("$.NONE", {.name = "X"}), std::logic_error);
    img.AddFile("$", {.name = "F"});
    EXPECT_THROW(img.AddFile("$.F", {.name = "X"}), std::logic_error);  // not a directory
    // D marks a directory and is refused for a file; in the next line Q is not an attribute letter
    // at all.
    EXPECT_THROW(img.AddFile("$", {.name = "X", .attrs = "DR"}), std::invalid_argument);
    EXPECT_THROW(img.AddFile("$", {.name = "X", .attrs = "RQ"}), std::invalid_argument);
    // Byte 163840 is the first one past a 640-sector image.
    EXPECT_THROW(img.Poke8(640 * 256, 0), std::out_of_range);
    // F already holds one slot, so these 46 names bring the root to its limit of 47. Had one of
    // the refused calls above left an entry behind, this loop would itself run into the limit and
    // throw.
    for (int i = 1; i < 47; ++i) img.AddFile("$", {.name = "N" + std::to_string(100 + i)});
    EXPECT_THROW(img.AddFile("$", {.name = "Z"}), std::runtime_error);  // 47 entries
    EXPECT_THAT(CheckCatalogue(img.Bytes()), IsEmpty()) << DescribeCatalogue(img.Bytes());
}

TEST(ImageFiles, AdlInterleaveAlternatesTheSides) {
    std::vector<std::uint8_t> disc(2560 * 256);
    // Each 4096-byte track is filled with its own number, so a byte read from the interleaved file
    // tells which logical track it came from.
    for (std::size_t t = 0; t < 160; ++t) std::fill_n(disc.begin() + t * 4096, 4096, static_cast<std::uint8_t>(t));
    const std::vector<std::uint8_t> adl = ToFileBytes(disc, ImageFileKind::AdlInterleaved);
    ASSERT_EQ(adl.size(), 655360u);
    // file track f: logical track f/2 + (f%2)*80
    EXPECT_EQ(adl[0], 0);
    EXPECT_EQ(adl[4096], 80);   // disc byte 327680: side 1 track 0
    EXPECT_EQ(adl[8191], 80);
    EXPECT_EQ(adl[2 * 4096], 1);
    EXPECT_EQ(adl[158 * 4096], 79);
    // The last file track is odd, so it holds track 159 / 2 = 79 of the second side, which is
    // logical track 79 + 80 = 159.
    EXPECT_EQ(adl[159 * 4096], 159);
    EXPECT_EQ(FromAdlBytes(adl, true), disc);
    EXPECT_EQ(ToFileBytes(disc, ImageFileKind::AdlSequential), disc);
    EXPECT_EQ(FromAdlBytes(disc, false), disc);
    // A smaller disc leaves the tracks it lacks zero.
    const std::vector<std::uint8_t> small(disc.begin(), disc.begin() + 1280 * 256);
    const std::vector<std::uint8_t> smallAdl = ToFileBytes(small, ImageFileKind::AdlInterleaved);
    EXPECT_EQ(smallAdl[2 * 4096], 1);
    // 1280 sectors make 80 tracks, which all belong to the first side. File track 1 asks for
    // logical track 80, which this disc does not have.
    EXPECT_EQ(smallAdl[4096], 0);
}

TEST(ImageFiles, WriteAndReadBack) {
    TempDir dir;
    const ImageBuilder img = BaseImage();
    WriteImageFile(dir / "a.dat", img.Bytes(), ImageFileKind::Dat);
    EXPECT_EQ(ReadHostFile(dir / "a.dat"), img.Bytes());
    WriteImageFile(dir / "a.adl", img.Bytes(), ImageFileKind::AdlInterleaved);
    const std::vector<std::uint8_t> back = FromAdlBytes(ReadHostFile(dir / "a.adl"), true);
    // Only the disc's own length is compared. Its 40 tracks go to the even file tracks 0 to 78,
    // with gaps between them, so the file read back is longer than the disc.
    EXPECT_TRUE(std::equal(img.Bytes().begin(), img.Bytes().end(), back.begin()));
    EXPECT_THROW(ReadHostFile(dir / "missing"), std::runtime_error);
    EXPECT_THROW(WriteImageFile(dir / "no" / "such", img.Bytes(), ImageFileKind::Adf), std::runtime_error);
}

// --- the checker on sound discs ---

struct SoundCase {
    // The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores, and it must be unique within the list.
    const char* name;
    // A function rather than a finished image, so the disc is built when its test runs and not
    // while the tests are being registered.
    std::function<ImageBuilder()> make;
    friend void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }
};

class SoundDisc : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundDisc, HasNoProblems) {
    const ImageBuilder img = GetParam().make();
    EXPECT_THAT(CheckCatalogue(img.Bytes()), IsEmpty()) << DescribeCatalogue(img.Bytes());
}

INSTANTIATE_TEST_SUITE_P(
    Checker, SoundDisc,
    ::testing::Values(
        SoundCase{"Populated", BaseImage},
        SoundCase{"Fragmented",
                  [] {
                      // FAR takes sector 500 and PINNED 300-304, which leaves three free runs:
                      // 48-299, 305-499 and 501-639.
                      ImageBuilder img = BaseImage();
                      img.AddFile("$.GAMES", {.name = "FAR", .length = 10, .start = 500});
                      img.AddDirectory("$.GAMES.ARC.DEEP", {.name = "PINNED", .start = 300});
                      img.SetBootOption(3);
                      return img;
                  }},
        SoundCase{"FullDirectoryAndTenCharacterNames",
                  [] {
                      ImageBuilder img(1280);
                      // "NAME100000" to "NAME100046" are ten characters long and fill the name
                      // field, leaving no room for a terminating byte. The 47 of them also use
                      // every slot in the root.
                      for (int i = 0; i < 47; ++i) img.AddFile("$", {.name = "NAME" + std::to_string(100000 + i)});
                      return img;
                  }},
        SoundCase{"DiscFilledExactly",  // no free run left
                  [] {
                      ImageBuilder img(640);
                      // 640 sectors less the seven of the map and root leave 633, so this file
                      // takes the whole free run.
                      img.AddFile("$", {.name = "ALL", .length = 633 * 256});
                      return img;
                  }},
        SoundCase{"FullDiscAfterCompaction",  // one empty run at the end of the disc
                  [] {
                      ImageBuilder img(640);
                      img.AddFile("$", {.name = "ALL", .length = 633 * 256});
                      // A run of length 0 is accepted here because it stands at the very end, at
                      // start 640; the damage case "EmptyRunInTheMiddle" shows one that is
                      // reported.
                      img.SetFreeRuns({{640, 0}});
                      return img;
                  }},
        SoundCase{"StaleRunBytesBehindTheCount",
                  [] {
                      ImageBuilder img(640);
                      img.AddFile("$", {.name = "A", .start = 100});
                      // 93 sectors is just the stretch 7-99 in front of A's start at 100.
                      img.AddFile("$", {.name = "B", .length = 93 * 256});  // uses up run 0
                      return img;
                  }},
        SoundCase{"BufferLongerThanTheDisc",
                  [] {
                      ImageBuilder img = BaseImage();
                      // The map still says 640 sectors, so the 60 sectors of filler behind them
                      // must be neither checked nor reported as lost.
                      img.ResizeBuffer(700 * 256, 0xE5);
                      return img;
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the checker on damaged discs ---

struct DamageCase {
    const char* name;
    // Changes a fresh copy of the base image in place, so cases cannot affect one another.
    std::function<void(ImageBuilder&)> damage;
    const char* expected;  // a part of one reported problem
    friend void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }
};

class DamagedDisc : public ::testing::TestWithParam<DamageCase> {};

// An empty file takes no sector, as the ROM leaves it: wherever its start points,
// it overlaps nothing, and a directory's length field (&500 or 1) does not count.
TEST(Checker, EmptyFilesAndDirectoryLengthsClaimNothingMore) {
    ImageBuilder img = BaseImage();
    // Sector 41 belongs to ZAP. The "TwoFilesShareSectors" case makes the same move with a file
    // that has bytes, and there it is reported.
    img.SetEntryStart("$", "EMPTY", img.StartSector("$.GAMES.ARC.ZAP"));
    img.SetEntryLength("$", "GAMES", 1);
    EXPECT_THAT(CheckCatalogue(img.Bytes()), IsEmpty()) << DescribeCatalogue(img.Bytes());
    // Sector 0 lies in the map, which would be an overlap for a file of any length above zero.
    img.SetEntryStart("$", "EMPTY", 0);
    EXPECT_THAT(CheckCatalogue(img.Bytes()), IsEmpty()) << DescribeCatalogue(img.Bytes());
}

// The base image passes as "Populated" above, so what is reported here stems from the damage. One
// change can cause several problems, such as lost sectors beside an overlap, which is why the
// expected text need only appear in one of them.
TEST_P(DamagedDisc, IsReported) {
    ImageBuilder img = BaseImage();
    GetParam().damage(img);
    const std::vector<std::string> problems = CheckCatalogue(img.Bytes());
    EXPECT_THAT(problems, Contains(HasSubstr(GetParam().expected))) << DescribeCatalogue(img.Bytes());
    // The reader form sees the same.
    const std::vector<std::uint8_t>& bytes = img.Bytes();
    // Offsets outside the buffer read as zero, so a directory pointer such as sector 5000 (byte
    // 1280000) can be followed without leaving the vector. Both forms must then report the same
    // problems in the same order.
    EXPECT_EQ(CheckCatalogue([&](std::int64_t o) -> std::uint8_t {
                  return o >= 0 && o < static_cast<std::int64_t>(bytes.size()) ? bytes[o] : 0;
              }),
              problems);
}

namespace {

// Gives a sector number; callers multiply by 256 before adding a directory byte offset.
std::uint32_t Dir(const ImageBuilder& img, const char* path) { return img.DirectorySector(path); }

// Appends without sorting, so the added run gets the next index. On the base image, where run 0
// starts at 48, it becomes run 1, the number "RunOverAFile" expects in its text.
void AddRun(ImageBuilder& img, FreeRun run) {
    std::vector<FreeRun> runs = img.FreeRuns();
    runs.push_back(run);
    img.SetFreeRuns(runs);
}

}  // namespace

// Values are picked so that the intended rule is the one broken. Run count 4 is under the limit
// but no multiple of 3, while 249 is a multiple of 3 but over 246. README grown to 6000 bytes
// needs 24 sectors, 7-30, and runs into GAMES at 10. A length of &FFFFFFFF would wrap to 0 sectors
// if rounded up in 32 bits, and the overrun would go unseen.
INSTANTIATE_TEST_SUITE_P(
    Checker, DamagedDisc,
    ::testing::Values(
        DamageCase{"Checksum0", [](ImageBuilder& i) { i.Poke8(255, i.Peek8(255) ^ 1); }, "checksum of sector 0"},
        DamageCase{"Checksum1", [](ImageBuilder& i) { i.Poke8(511, i.Peek8(511) ^ 0x80); }, "checksum of sector 1"},
        DamageCase{"RunCountNotMultipleOf3", [](ImageBuilder& i) { i.SetRunCountByte(4); }, "not a multiple of 3"},
        DamageCase{"RunCountAbove246", [](ImageBuilder& i) { i.SetRunCountByte(249); }, "above 246"},
        DamageCase{"BootOption", [](ImageBuilder& i) { i.SetBootOption(7); }, "boot option byte 7"},
        DamageCase{"TotalTooSmall", [](ImageBuilder& i) { i.SetTotalSectors(5); }, "below 7"},
        DamageCase{"RunsOutOfOrder", [](ImageBuilder& i) { i.SetFreeRuns({{300, 10}, {200, 10}}); },
                   "not in ascending order"},
        DamageCase{"RunsOverlap", [](ImageBuilder& i) { i.SetFreeRuns({{200, 50}, {220, 10}}); },
                   "free run 0 (sectors 200-249) overlaps free run 1"},
        DamageCase{"RunPastTheEnd", [](ImageBuilder& i) { i.SetFreeRuns({{630, 20}}); }, "lies outside"},
        DamageCase{"RunOverTheRoot", [](ImageBuilder& i) { i.SetFreeRuns({{3, 2}}); }, "lies outside"},
        DamageCase{"EmptyRunInTheMiddle", [](ImageBuilder& i) { i.SetFreeRuns({{100, 0}, {200, 5}}); },
                   "has length 0"},
        DamageCase{"RunOverAFile",
                   [](ImageBuilder& i) { AddRun(i, {i.StartSector("$.GAMES.ELITE"), 1}); }, "$.GAMES.ELITE (sectors 16-35) overlaps free run 1"},
        DamageCase{"LostSectors", [](ImageBuilder& i) { i.SetFreeRuns({}); }, "space: "},
        DamageCase{"LostSectorsUnderAMovedEntry", [](ImageBuilder& i) { i.SetEntryStart("$", "README", 600); },
                   "sectors 7-9 belong to nothing (lost)"},
        DamageCase{"LostSectorsAtTheEnd", [](ImageBuilder& i) { i.SetFreeRuns({{49, 500}}); },
                   "sectors 549-639 belong to nothing (lost)"},
        DamageCase{"RootWithoutHugo", [](ImageBuilder& i) { i.RemoveHugo("$", true, false); },
                   "$ (sector 2): no \"Hugo\" at directory bytes 1-4"},
        DamageCase{"DirectoryWithoutHugo", [](ImageBuilder& i) { i.RemoveHugo("$.GAMES", true, false); },
                   "$.GAMES (sector 10): no \"Hugo\" at directory bytes 1-4"},
        DamageCase{"SecondHugoMissing", [](ImageBuilder& i) { i.RemoveHugo("$.GAMES.ARC", false, true); },
                   "no \"Hugo\" at directory bytes 1275-1278"},
        DamageCase{"LowerCaseHugo", [](ImageBuilder& i) { i.PokeBytes(Dir(i, "$.GAMES") * 256 + 1, {'h', 'u', 'g', 'o'}); },
                   "no \"Hugo\" at directory bytes 1-4"},
        DamageCase{"SelfCycle",
                   [](ImageBuilder& i) {
                       // DEEP is empty, so slot 0 is its first free one. The new entry points back
                       // at DEEP itself, which is still open when the checker meets it.
                       i.SetEntryRaw("$.GAMES.ARC.DEEP", 0, {.name = "SELF", .attrs = "DR", .start = Dir(i, "$.GAMES.ARC.DEEP")});
                   },
                   "directory cycle"},
        DamageCase{"ParentCycle", [](ImageBuilder& i) { i.SetEntryStart("$.GAMES.ARC", "DEEP", Dir(i, "$.GAMES")); },
                   "directory cycle"},
        DamageCase{"RootCycle", [](ImageBuilder& i) { i.SetEntryStart("$.GAMES.ARC", "DEEP", 2); },
                   "$.GAMES.ARC.DEEP (sector 2): directory cycle, sector 2 is already open as $"},
        DamageCase{"DirectoryReachedTwice",
                   [](ImageBuilder& i) {
                       // The root uses slots 0 to 3, so slot 4 leaves no gap, and "ZZ" sorts after
                       // README. ARC has already been visited through $.GAMES and is closed by
                       // then, which makes this a second visit and not a cycle.
                       i.SetEntryRaw("$", 4, {.name = "ZZ", .attrs = "DR", .start = Dir(i, "$.GAMES.ARC")});
                   },
                   "$.ZZ (sector 36): directory reached twice"},
        DamageCase{"ParentField", [](ImageBuilder& i) { i.SetParentField("$.GAMES.ARC", 2); },
                   "$.GAMES.ARC (sector 36): parent field 2 should be 10"},
        DamageCase{"OwnNameText",
                   [](ImageBuilder& i) { i.Poke8(Dir(i, "$.GAMES.ARC") * 256 + 1230, 'X'); }, "own name field differs"},
        DamageCase{"OwnNameAttributeBit",
                   [](ImageBuilder& i) {
                       // Byte 3 of the name carries the D bit above the letter E. Clearing it
                       // leaves the text "GAMES" intact, so the checker has to compare the raw
                       // bytes to notice.
                       const std::int64_t at = Dir(i, "$.GAMES") * 256 + 1228 + 3;
                       i.Poke8(at, i.Peek8(at) & 0x7F);
                   },
                   "own name field differs from its entry's name bytes at byte 3"},
        DamageCase{"EntriesOutOfOrder",
                   [](ImageBuilder& i) { i.Poke8(i.EntryOffset("$.GAMES", "ARC"), 'Z' | 0x80); }, "out of order"},
        DamageCase{"DuplicateNames",
                   [](ImageBuilder& i) {
                       // Renames ELITE in slot 1 to "arc", with the R and W bits set, right behind
                       // ARC in slot 0. The comparison must ignore both case and attribute bits to
                       // see a duplicate.
                       i.PokeBytes(i.EntryOffset("$.GAMES", "ELITE"), {'a' | 0x80, 'r' | 0x80, 'c', 13, 0, 0, 0, 0, 0, 0});
                   },
                   "\"arc\" duplicates the slot before"},
        DamageCase{"GapInTheList",
                   [](ImageBuilder& i) { i.SetEntryRaw("$.GAMES", 3, {.name = "LATE", .length = 1, .start = 600}); },
                   "slot 3 \"LATE\" follows the empty slot 2"},
        DamageCase{"ControlCharacterInName",
                   [](ImageBuilder& i) { i.Poke8(i.EntryOffset("$", "README") + 5, 7); }, "character code 7"},
        DamageCase{"EntrySequenceNotBcd",
                   [](ImageBuilder& i) { i.Poke8(i.EntryOffset("$", "README") + 25, 0x1A); },
                   "$.README: entry sequence number &1A is not BCD"},
        DamageCase{"DirectorySequenceNotBcd", [](ImageBuilder& i) { i.SetDirectorySequence("$.GAMES", 0xAB); },
                   "sequence number &AB is not BCD"},
        DamageCase{"SequenceCopyDiffers", [](ImageBuilder& i) { i.Poke8(Dir(i, "$.GAMES") * 256 + 1274, 5); },
                   "sequence copy &05 differs from &01"},
        DamageCase{"FileStartPastTheEnd", [](ImageBuilder& i) { i.SetEntryStart("$", "README", 700); },
                   "$.README: sectors 700-702 run past the end of the disc (total 640)"},
        DamageCase{"FileOverTheMap", [](ImageBuilder& i) { i.SetEntryStart("$", "README", 3); },
                   "overlap the map and root"},
        DamageCase{"HugeLength", [](ImageBuilder& i) { i.SetEntryLength("$", "!BOOT", 0xFFFFFFFF); },
                   "run past the end"},
        DamageCase{"LengthGrownOverTheNext", [](ImageBuilder& i) { i.SetEntryLength("$", "README", 6000); },
                   "overlaps"},
        DamageCase{"TwoFilesShareSectors",
                   [](ImageBuilder& i) { i.SetEntryStart("$", "!BOOT", i.StartSector("$.GAMES.ARC.ZAP")); },
                   "$.!BOOT (sectors 41-41) overlaps $.GAMES.ARC.ZAP"},
        DamageCase{"DirectoryOffTheDisc", [](ImageBuilder& i) { i.SetEntryStart("$", "GAMES", 5000); },
                   "$.GAMES (sector 5000): no \"Hugo\""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the checker on hostile bytes ---

// Random damage to the map and the directories never hangs or crashes the checker.
TEST(Checker, EndsOnRandomDamage) {
    const ImageBuilder base = BaseImage();
    // These are starting sectors: 0 for the map and 2 for the root. The three subdirectories are
    // added from the image, so they follow any change to its layout.
    std::vector<std::int64_t> areas = {0, 2};
    for (const char* d : {"$.GAMES", "$.GAMES.ARC", "$.GAMES.ARC.DEEP"}) areas.push_back(base.DirectorySector(d));
    // A fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 4000; ++round) {
        // Starting from the sound image each time keeps damage from piling up; after one to twelve
        // pokes much of the structure is still there to be followed. Nothing is asserted, as
        // returning from both calls is the whole test.
        ImageBuilder img = base;
        const int pokes = 1 + static_cast<int>(rng() % 12);
        for (int p = 0; p < pokes; ++p) {
            const std::int64_t at = areas[rng() % areas.size()] * 256 + static_cast<std::int64_t>(rng() % 1280);
            img.Poke8(at, static_cast<std::uint8_t>(rng()));
        }
        (void)CheckCatalogue(img.Bytes());
        (void)DescribeCatalogue(img.Bytes());
    }
}

TEST(Checker, DescribesTheCatalogue) {
    ImageBuilder img = BaseImage();
    std::string text = DescribeCatalogue(img.Bytes());
    EXPECT_THAT(text, HasSubstr("total 640 sectors"));
    // &258 is README's 600 bytes.
    EXPECT_THAT(text, HasSubstr("load FFFF1900 exec FFFF8023 len 00000258"));
    EXPECT_THAT(text, HasSubstr("$.GAMES.ARC.ZAP"));
    EXPECT_THAT(text, HasSubstr("no problems"));
    img.RemoveHugo("$.GAMES.ARC");
    text = DescribeCatalogue(img.Bytes());
    EXPECT_THAT(text, HasSubstr("problem: $.GAMES.ARC (sector"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("$.GAMES.ARC.ZAP")));  // not entered
}
