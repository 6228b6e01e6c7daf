// Writing host files whole or not at all.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "disc/atomic_file.h"
#include "support/temp_dir.h"

namespace {

std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(AtomicFile, ReplacesTheFileALinkNamesAndKeepsTheLink) {
    TempDir dir;
    std::filesystem::create_directories(dir / "real");
    std::ofstream(dir / "real" / "disc.adf") << "old";
    std::filesystem::create_symlink(dir / "real" / "disc.adf", dir / "link.adf");
    ASSERT_TRUE(WriteFileAtomically(dir / "link.adf", Bytes("new bytes")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.adf"));
    EXPECT_EQ(ReadText(dir / "real" / "disc.adf"), "new bytes");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "real"), {}), 1) << "no temporary file left";
}

TEST(AtomicFile, LargeAndSmallPiecesArriveInOrder) {
    TempDir dir;
    AtomicFileWriter w(dir / "out");
    ASSERT_TRUE(w.Open());
    const std::string small(100, 'a'), large(300 * 1024, 'b');
    ASSERT_TRUE(w.Write(Bytes(small)));
    ASSERT_TRUE(w.Write(Bytes(large)));
    ASSERT_TRUE(w.Write(Bytes(small)));
    ASSERT_TRUE(w.Commit());
    EXPECT_EQ(ReadText(dir / "out"), small + large + small);
}

TEST(AtomicFile, ADiscardedWriteLeavesTheOldFile) {
    TempDir dir;
    std::ofstream(dir / "keep") << "old";
    {
        AtomicFileWriter w(dir / "keep");
        ASSERT_TRUE(w.Open());
        ASSERT_TRUE(w.Write(Bytes("never")));
    }
    EXPECT_EQ(ReadText(dir / "keep"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
