// A save's journal as its bytes lie in the file, read here by a reader of its
// own: the header, then for each piece in order its place and size, the
// SHA-256 of every 512 bytes the image held there (zeros past its end), and
// its new bytes; then the image file's modification time. Whatever the mix of small and large pieces, and however the
// old bytes are read; a read of the image that fails, or a kill during it,
// leaves no journal to apply and the image as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "disc/posix_io.h"
#include "disc/save_journal.h"
#include "disc_test_files.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Digest = std::array<std::uint8_t, 32>;
using disctest::Hex;
using disctest::Pattern;
using disctest::ReadFile;
using disctest::WriteFile;
namespace fs = std::filesystem;

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kImageBytes = 3 * kKiB * kKiB;
// The SHA-256 of 512 zero bytes, and of one.
constexpr const char* kZeroUnit = "076a27c79e5ace2a3d47f9dd2e83e4ff6ea8872b3c2218f66c92b89b55f36560";
constexpr const char* kZeroByte = "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d";

std::uint64_t Le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

Digest Sha(const std::uint8_t* p, std::size_t n) { return journal::Sha256({p, n}); }

struct Record {
    std::int64_t offset = 0;
    std::vector<Digest> was;
    Bytes now;
};

struct Journal {
    std::uint64_t state = 0, count = 0;
    std::int64_t oldLength = 0, newLength = 0, low = 0, high = 0;
    std::vector<Record> records;
    // The image file's modification time when the journal was written.
    std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
};

// The journal file read as its layout has it; a failure names what is wrong.
::testing::AssertionResult Parse(const Bytes& f, Journal& j) {
    if (f.size() < 96) return ::testing::AssertionFailure() << "shorter than a header: " << f.size();
    if (std::memcmp(f.data(), "SCTVJRN4", 8) != 0) return ::testing::AssertionFailure() << "no magic";
    if (Le64(f.data() + 88) != Le64(Sha(f.data(), 88).data())) return ::testing::AssertionFailure() << "header sum";
    j.state = Le64(f.data() + 8);
    j.count = Le64(f.data() + 16);
    j.oldLength = static_cast<std::int64_t>(Le64(f.data() + 24));
    j.newLength = static_cast<std::int64_t>(Le64(f.data() + 32));
    j.low = static_cast<std::int64_t>(Le64(f.data() + 40));
    j.high = static_cast<std::int64_t>(Le64(f.data() + 48));
    const auto body = static_cast<std::size_t>(Le64(f.data() + 56));
    if (f.size() < 96 + body) return ::testing::AssertionFailure() << "body past the file's end";
    if (Le64(f.data() + 64) != Le64(Sha(f.data() + 96, body).data())) return ::testing::AssertionFailure() << "body sum";
    std::size_t at = 96;
    const std::size_t end = 96 + body;
    for (std::uint64_t k = 0; k < j.count; ++k) {
        if (end - at < 16) return ::testing::AssertionFailure() << "a record's head cut at " << at;
        Record r;
        r.offset = static_cast<std::int64_t>(Le64(f.data() + at));
        const auto n = static_cast<std::size_t>(Le64(f.data() + at + 8));
        at += 16;
        const std::size_t units = (n + 511) / 512;
        if (end - at < units * 32 + n) return ::testing::AssertionFailure() << "record at " << r.offset << " cut";
        for (std::size_t u = 0; u < units; ++u, at += 32) {
            Digest d;
            std::memcpy(d.data(), f.data() + at, 32);
            r.was.push_back(d);
        }
        r.now.assign(f.begin() + static_cast<std::ptrdiff_t>(at), f.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        j.records.push_back(std::move(r));
    }
    if (end - at != 16) return ::testing::AssertionFailure() << (end - at) << " bytes after the records, not a time";
    j.modifiedSeconds = static_cast<std::int64_t>(Le64(f.data() + at));
    j.modifiedNanoseconds = static_cast<std::int64_t>(Le64(f.data() + at + 8));
    return ::testing::AssertionSuccess();
}

struct Place {
    std::int64_t offset;
    std::int64_t size;
};

class JournalLayout : public ::testing::Test {
protected:
    void SetUp() override {
        // A pattern with 64 KiB of zeros at 2 MiB (free space, whose digest
        // is known) and a unit of zeros but for its last byte after them.
        image = Pattern(static_cast<std::size_t>(kImageBytes), 7);
        std::fill(image.begin() + 2 * kKiB * kKiB, image.begin() + 2 * kKiB * kKiB + 64 * kKiB + 512, 0);
        image[static_cast<std::size_t>(2 * kKiB * kKiB + 64 * kKiB + 511)] = 1;
        path = dir / "img.dat";
        WriteFile(path, image);
    }
    void TearDown() override { posix_io::SetFaultHook({}); }

    // The pieces at `places`, each filled with bytes of its own.
    std::vector<journal::Piece> Pieces(const std::vector<Place>& places) {
        held.clear();
        held.reserve(places.size());
        std::vector<journal::Piece> pieces;
        for (std::size_t i = 0; i < places.size(); ++i) {
            held.push_back(Pattern(static_cast<std::size_t>(places[i].size), 100 + static_cast<unsigned>(i)));
            pieces.push_back({places[i].offset, held.back()});
        }
        return pieces;
    }

    // Writes the journal of `places` through a keeper; the journal file's bytes.
    bool Write(const std::vector<Place>& places, std::int64_t newLength, Bytes* out) {
        const auto pieces = Pieces(places);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        journal::Keeper keeper;
        const bool ok = keeper.Write(journal::PlacesFor(path, fd, -1), {0, kBounds}, fd, newLength, pieces);
        ::close(fd);
        if (out) *out = ReadFile(disctest::JournalOf(path));
        // A committed journal stays for the next open; the test takes it away.
        keeper.Close();
        fs::remove(disctest::JournalOf(path));
        return ok;
    }

    static constexpr std::int64_t kBounds = 8 * kKiB * kKiB;
    TempDir dir;
    fs::path path;
    Bytes image;
    std::vector<Bytes> held;
};

TEST_F(JournalLayout, HoldsEveryPieceInOrderWithTheDigestsOfWhatTheImageHeldThere) {
    struct Case {
        const char* what;
        std::vector<Place> places;
        std::int64_t newLength = 0;
    };
    std::vector<Place> smallThenLarge, largeThenSmall, sizes;
    // 1 KiB pieces apart from each other, more than a buffer of them, then one
    // of 200.5 KiB; and the other way round.
    for (int k = 0; k < 150; ++k) smallThenLarge.push_back({8 * kKiB + 2 * kKiB * k, kKiB});
    smallThenLarge.push_back({kKiB * kKiB, 200 * kKiB + 512});
    largeThenSmall.push_back({8 * kKiB, 200 * kKiB + 512});
    for (int k = 0; k < 150; ++k) largeThenSmall.push_back({kKiB * kKiB + 2 * kKiB * k, kKiB});
    // Sizes around 32 KiB and 64 KiB, with small pieces between, and the
    // largest piece a journal takes.
    std::int64_t at = 0;
    for (std::int64_t n : {32 * kKiB - 512, 32 * kKiB, 32 * kKiB + 512, 64 * kKiB - 512, 64 * kKiB, 64 * kKiB + 512,
                           128 * kKiB, std::int64_t(512), 128 * kKiB + 512}) {
        sizes.push_back({at, n});
        sizes.push_back({at + n + kKiB, 512});
        at += n + 4 * kKiB;
    }
    sizes.push_back({kKiB * kKiB, kKiB * kKiB});
    const Case cases[] = {
        {"many small pieces then a large one", smallThenLarge},
        {"a large piece then many small ones", largeThenSmall},
        {"pieces around the sizes of a buffer and of a read", sizes},
        {"free space and a unit of zeros but one byte", {{2 * kKiB * kKiB - 512, 66 * kKiB}}},
        {"64 KiB and 1 byte ending the file it lengthens", {{kImageBytes - 64 * kKiB, 64 * kKiB + 1}}, kImageBytes + 1},
        {"a piece across the end of the file it lengthens", {{kImageBytes - 96 * kKiB, 192 * kKiB}}, kImageBytes + 96 * kKiB},
    };
    for (const auto& c : cases) {
        Bytes file;
        ASSERT_TRUE(Write(c.places, c.newLength, &file)) << c.what;
        Journal j;
        ASSERT_TRUE(Parse(file, j)) << c.what;
        EXPECT_EQ(j.state, 1u) << c.what << ": committed";
        EXPECT_EQ(j.count, c.places.size()) << c.what;
        EXPECT_EQ(j.oldLength, kImageBytes) << c.what;
        EXPECT_EQ(j.newLength, std::max(kImageBytes, c.newLength)) << c.what;
        EXPECT_EQ(j.low, 0) << c.what;
        EXPECT_EQ(j.high, kBounds) << c.what;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(j.modifiedSeconds, st.st_mtim.tv_sec) << c.what;
        EXPECT_EQ(j.modifiedNanoseconds, st.st_mtim.tv_nsec) << c.what;
        ASSERT_EQ(j.records.size(), c.places.size()) << c.what;
        for (std::size_t i = 0; i < c.places.size(); ++i) {
            const Record& r = j.records[i];
            const Place& p = c.places[i];
            EXPECT_EQ(r.offset, p.offset) << c.what << ": record " << i;
            EXPECT_EQ(r.now, held[i]) << c.what << ": record " << i;
            ASSERT_EQ(r.was.size(), static_cast<std::size_t>((p.size + 511) / 512)) << c.what << ": record " << i;
            for (std::size_t u = 0; u < r.was.size(); ++u) {
                const std::int64_t from = p.offset + static_cast<std::int64_t>(u) * 512;
                const std::int64_t n = std::min<std::int64_t>(512, p.offset + p.size - from);
                Bytes was(static_cast<std::size_t>(n), 0);
                for (std::int64_t b = 0; b < n && from + b < kImageBytes; ++b)
                    was[static_cast<std::size_t>(b)] = image[static_cast<std::size_t>(from + b)];
                EXPECT_EQ(Hex(r.was[u]), Hex(Sha(was.data(), was.size())))
                    << c.what << ": record " << i << ", unit " << u;
            }
        }
    }
    // The digests of zeros, as the standard has them.
    Bytes file;
    ASSERT_TRUE(Write({{kImageBytes - 64 * kKiB, 64 * kKiB + 1}}, kImageBytes + 1, &file));
    Journal j;
    ASSERT_TRUE(Parse(file, j));
    EXPECT_EQ(Hex(j.records.at(0).was.at(128)), kZeroByte);
    ASSERT_TRUE(Write({{2 * kKiB * kKiB, 64 * kKiB}}, 0, &file));
    j = Journal{};
    ASSERT_TRUE(Parse(file, j));
    EXPECT_EQ(Hex(j.records.at(0).was.at(127)), kZeroUnit);
}

// A piece of 192.5 KiB: its old bytes take four reads of the image at most;
// the read that fails, or the kill, comes at each of them.
TEST_F(JournalLayout, AReadOfTheImageFailedOrKilledAtAnyPartLeavesNoJournalToApply) {
    const std::vector<Place> places = {{kKiB, kKiB}, {64 * kKiB, 192 * kKiB + 512}, {512 * kKiB, kKiB}};
    int reads = 0;
    posix_io::SetFaultHook([&](posix_io::Op op, int fd) {
        if (op == posix_io::Op::kRead && fd >= 0 && disctest::NameOf(fd) == "img.dat") ++reads;
        return false;
    });
    ASSERT_TRUE(Write(places, 0, nullptr));
    posix_io::SetFaultHook({});
    ASSERT_GE(reads, 6) << "the large piece was read in one go";
    for (int failAt = 1; failAt <= reads; ++failAt) {
        for (const bool kill : {false, true}) {
            const std::string what = (kill ? "killed at read " : "EIO at read ") + std::to_string(failAt);
            auto hook = [failAt, kill, seen = 0](posix_io::Op op, int fd) mutable {
                if (op != posix_io::Op::kRead || fd < 0 || disctest::NameOf(fd) != "img.dat" || ++seen != failAt) return false;
                if (kill) ::kill(::getpid(), SIGKILL);
                return true;
            };
            if (kill) {
                const pid_t child = ::fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    posix_io::SetFaultHook(hook);
                    const auto pieces = Pieces(places);
                    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                    journal::Keeper keeper;
                    keeper.Write(journal::PlacesFor(path, fd, -1), {0, kBounds}, fd, 0, pieces);
                    ::_exit(0);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFSIGNALED(status)) << what << ": not killed";
            } else {
                posix_io::SetFaultHook(hook);
                Bytes file;
                EXPECT_FALSE(Write(places, 0, &file)) << what;
                posix_io::SetFaultHook({});
            }
            const fs::path journal = disctest::JournalOf(path);
            if (fs::exists(journal)) {
                const Bytes left = ReadFile(journal);
                EXPECT_TRUE(std::all_of(left.begin(), left.begin() + std::min<std::size_t>(left.size(), 96),
                                        [](std::uint8_t b) { return b == 0; }))
                    << what << ": a header was written";
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                EXPECT_EQ(journal::Examine(journal, {0, kBounds}, fd), journal::Found::kNone) << what;
                ::close(fd);
                fs::remove(journal);
            }
            EXPECT_EQ(ReadFile(path), image) << what;
        }
    }
}

}  // namespace
