// Seeded host trees with side files in the layout the export writes, imported
// into a blank disc and read back with the independent reader: every object's
// path, addresses, length, attributes and bytes must be the ones written.
#include <gmock/gmock.h>

#include <map>
#include <random>

#include "import_fixture.h"

namespace {

using namespace cattest;

// One record serves both for what was written and for what is read back. Directories leave load,
// exec and bytes at their defaults on both sides, so the final loop can compare all fields without
// treating them apart.
struct Expected {
    bool isDirectory = false;
    std::uint32_t load = 0, exec = 0;
    std::string attrs;
    std::vector<std::uint8_t> bytes;
};

class ImportRoundTrip : public ImportTest, public ::testing::WithParamInterface<std::tuple<unsigned, bool>> {
protected:
    // Every random choice below draws from this one generator, so a seed's tree depends on the
    // order of the draws: adding or moving one changes what follows.
    std::mt19937 rng{std::get<0>(GetParam())};
    std::map<std::string, Expected> expected;  // by ADFS path
    // Shared by files and folders, so no two host items of a tree get the same host name.
    int hostCounter = 0;

    // Gives 0 to n - 1, so n must be at least 1.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    // An ADFS name not yet used in the directory, letter case ignored.
    std::string FreshName(const std::string& dirPath) {
        // The first 36 characters are the letters, so Pick(36) makes a name start with a letter.
        // Up to nine more from the whole set give 1 to 10 characters, the most an ADFS name holds.
        static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij0123456789!_";
        for (;;) {
            std::string n(1, chars[static_cast<std::size_t>(Pick(36))]);
            const int len = Pick(10);
            for (int i = 0; i < len; ++i) n += chars[static_cast<std::size_t>(Pick(static_cast<int>(chars.size())))];
            bool taken = false;
            // Compares whole paths, so the same name may still turn up in different directories.
            // Two names differing only in letter case would be one object to ADFS, and the import
            // could not store both as written.
            for (const auto& [path, e] : expected) {
                if (testsupport::UpperName(path) == testsupport::UpperName(dirPath + "." + n)) taken = true;
            }
            if (!taken) return n;
        }
    }

    // Each of the three line ends comes up a third of the time: CR LF first, then LF or CR evenly
    // from the rest.
    std::string LineEnd() { return Pick(3) == 0 ? "\r\n" : Pick(2) ? "\n" : "\r"; }

    void AddFile(const std::filesystem::path& folder, const std::string& dirPath) {
        const std::string name = FreshName(dirPath);
        Expected e;
        e.load = static_cast<std::uint32_t>(rng());
        e.exec = static_cast<std::uint32_t>(rng());
        // The letters are joined in the order L, W, R because the listing's attributes are later
        // compared as text. All three can be missing, which tests a file with no attributes.
        const bool l = Pick(3) == 0, w = Pick(2) == 0, r = Pick(4) != 0;
        e.attrs = std::string(l ? "L" : "") + (w ? "W" : "") + (r ? "R" : "");
        // At least a quarter of the files are empty; the others have up to 1999 bytes, so most
        // lengths do not fill their last sector.
        e.bytes = Pattern(static_cast<std::size_t>(Pick(4) == 0 ? 0 : Pick(2000)), rng());
        // Host names carry nothing: the side file holds the ADFS name.
        const std::string hostName = "host file " + std::to_string(++hostCounter) + ".bin";
        WriteHost(folder / hostName, e.bytes);
        // The side file's attributes carry an E in front that the expected ones lack: the test
        // wants the object listed without it.
        WriteText(folder / (hostName + ".INF"),
                  AdfsLine(name, e.load, e.exec, static_cast<std::uint32_t>(e.bytes.size()), "E" + e.attrs) + LineEnd());
        expected[dirPath + "." + name] = e;
    }

    // Depth starts at 1 and the recursion stops at 3, so the longest path is three directories and
    // a file below "$". A directory gets at most 11 files and 2 folders, far from full.
    void AddFolder(const std::filesystem::path& parentFolder, const std::string& parentPath, int depth) {
        const std::string name = FreshName(parentPath);
        const std::string hostName = "folder " + std::to_string(++hostCounter);
        std::filesystem::create_directories(parentFolder / hostName);
        WriteText(parentFolder / (hostName + ".INF"), FolderLine(name) + LineEnd());
        const std::string path = parentPath + "." + name;
        expected[path] = Expected{.isDirectory = true, .attrs = "DWR", .bytes = {}};
        const int files = Pick(depth == 1 ? 12 : 8);
        for (int i = 0; i < files; ++i) AddFile(parentFolder / hostName, path);
        if (depth < 3) {
            for (int i = Pick(3); i > 0; --i) AddFolder(parentFolder / hostName, path, depth + 1);
        }
    }
};

TEST_P(ImportRoundTrip, EveryFieldAndByteComesBack) {
    Load(ImageBuilder(1280), std::get<1>(GetParam()));
    std::filesystem::create_directories(Host("drop"));
    for (int i = 0; i < 3; ++i) AddFolder(Host("drop"), "$", 1);
    for (int i = 0; i < 4; ++i) AddFile(Host("drop"), "$");
    // The seven items made directly in "$" are certain, the rest is chance; this stops a seed with
    // a nearly empty tree from passing as a real check.
    ASSERT_GT(expected.size(), 20u);
    // Dropped one by one, as the window does.
    for (const auto& entry : std::filesystem::directory_iterator(Host("drop"))) {
        // The iterator also hands over the side files, in no fixed order. Importing one must
        // succeed silently too, and the count below shows that none became an object of its own.
        ASSERT_FALSE(Module2::ImportFile(2, entry.path())) << entry.path() << " " << testing::PrintToString(host.messages);
    }
    EXPECT_THAT(host.messages, ::testing::IsEmpty());
    // The map copy and the map on the disc agree once the import has returned.
    EXPECT_EQ(MemoryRuns(), Runs());

    std::map<std::string, Expected> found;
    for (const auto& item : testsupport::ListTree(Live())) {
        Expected e;
        e.isDirectory = item.isDirectory;
        e.attrs = item.attrs;
        if (!item.isDirectory) {
            e.load = item.load;
            e.exec = item.exec;
            e.bytes = FileBytes(item.path);
        }
        found[item.path] = e;
    }
    // Equal counts, with every expected path found below, also rule out extra objects.
    ASSERT_EQ(found.size(), expected.size());
    for (const auto& [path, want] : expected) {
        ASSERT_TRUE(found.count(path)) << path;
        const Expected& got = found[path];
        EXPECT_EQ(got.isDirectory, want.isDirectory) << path;
        EXPECT_EQ(got.attrs, want.attrs) << path;
        EXPECT_EQ(got.load, want.load) << path;
        EXPECT_EQ(got.exec, want.exec) << path;
        EXPECT_EQ(got.bytes, want.bytes) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ImportRoundTrip,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u, 4u), ::testing::Bool()),
                         [](const auto& info) {
                             return "Seed" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "HardDisc" : "Floppy");
                         });

}  // namespace
