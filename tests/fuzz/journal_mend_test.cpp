// The journal fuzzer's mends: a mutated journal, mended, gets past its
// checksums to its records, so the fuzzer reaches their fit to the image and
// their application; an input the mends are told to leave stays as it came.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "disc/journal_format.h"
#include "disc/save_journal.h"
#include "fuzz/fuzz_entries.h"
#include "support/temp_dir.h"

namespace {

const std::filesystem::path kJournals = std::filesystem::path(SECTROVE_FUZZ_FOLDER) / "corpus" / "journal";

std::vector<std::uint8_t> ReadJournal(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Put64(std::vector<std::uint8_t>& data, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) data[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// What opening the fuzzer's image would do with `journal` beside it.
journal::Found Examined(const std::vector<std::uint8_t>& journal) {
    TempDir temp;
    std::vector<std::uint8_t> image(65536);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>((7 * i + i / 256) & 255);
    Write(temp / "img.dat", image);
    Write(temp / "j", journal);
    const int fd = ::open((temp / "img.dat").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    // The corpus's journals were written beside another file, and a journal
    // is taken for another file only where its save had reached that file.
    // A journal whose header holds is given this image's identity, so that
    // the open examines its records as those of the image's own save; one
    // whose header does not hold is left as it came.
    std::vector<std::uint8_t> own = journal;
    using journal::format::Get64;
    if (own.size() >= 96 && Get64(&own[88]) == Get64(journal::Sha256({own.data(), 88}).data())) {
        Put64(own, 72, journal::format::IdentityOf(fd));
        Put64(own, 88, Get64(journal::Sha256({own.data(), 88}).data()));
        Write(temp / "j", own);
    }
    // The image's map (bytes &FC-&FE: 228, 235, 242) gives a disc of
    // 15,920,100 sectors, longer than the file: the open's bounds end there.
    const journal::Found found = journal::Examine(temp / "j", {0, std::int64_t(15920100) * 256}, fd);
    ::close(fd);
    return found;
}

// A choice that leaves no mend out.
constexpr unsigned kEveryMend = ~0u;

struct Case {
    const char* name;
    const char* seed;
    std::function<void(std::vector<std::uint8_t>&)> mutate;
    journal::Found mended;
};

TEST(JournalMends, AMutatedJournalMendedReachesItsRecords) {
    using journal::Found;
    const Case cases[] = {
        // Offsets and lengths in the records (the first record is at 96, of
        // 1024 new bytes; the second at 96 + 16 + 64 + 1024).
        {"first record moved", "whole", [](auto& d) { Put64(d, 96, 4096); }, Found::kApplied},
        {"a new byte flipped", "flipped", [](auto&) {}, Found::kApplied},
        {"cut inside its last record", "cut_short", [](auto&) {}, Found::kApplied},
        {"for another image", "for_another_image", [](auto&) {}, Found::kApplied},
        {"records moved past the image", "whole", [](auto& d) { Put64(d, 96, 65536); Put64(d, 96 + 1104, 70656); }, Found::kSetAside},
        {"the file lengthened by it", "lengthens", [](auto& d) { Put64(d, 96, 66048); Put64(d, 32, 67072); }, Found::kApplied},
        // The header's own fields.
        {"marked done", "state_changed", [](auto&) {}, Found::kNone},
        {"a record count of one", "whole", [](auto& d) { Put64(d, 16, 1); }, Found::kApplied},
        {"other bounds", "whole", [](auto& d) { Put64(d, 40, 1024); Put64(d, 48, 1 << 20); }, Found::kApplied},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> data = ReadJournal(kJournals / (std::string(c.seed) + ".journal"));
        ASSERT_GT(data.size(), 96u) << c.name;
        c.mutate(data);
        const std::vector<std::uint8_t> mutated = data;
        fuzz::MendJournal(data, kEveryMend);
        EXPECT_EQ(Examined(data), c.mended) << c.name;
        if (c.mended != Found::kSetAside) {
            EXPECT_EQ(Examined(mutated), Found::kSetAside) << c.name << ", unmended";
        }
        TempDir scratch;
        EXPECT_EQ(fuzz::SaveJournal(data, scratch.path()), "") << c.name;
    }
}

TEST(JournalMends, EveryEighthInputAndShortOnesAreLeftAsTheyCame) {
    std::vector<std::uint8_t> flipped = ReadJournal(kJournals / "flipped.journal");
    for (unsigned choice : {0u, 8u, 16u, 256u}) {
        std::vector<std::uint8_t> data = flipped;
        fuzz::MendJournal(data, choice);
        EXPECT_EQ(data, flipped) << choice;
    }
    std::vector<std::uint8_t> shortOne(95, 0x5A);
    fuzz::MendJournal(shortOne, kEveryMend);
    EXPECT_EQ(shortOne, std::vector<std::uint8_t>(95, 0x5A));
}

}  // namespace
