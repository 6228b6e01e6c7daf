// Receiving discs from the simulated BBC into image files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/operation_gate.h"
#include "disc/posix_io.h"
#include "link/link_trace.h"
#include "support/temp_dir.h"
#include "transfer/transfer_rig.h"

using namespace xfer_test;
using transfer::kDataImage;
using transfer::kDiscImage;

namespace {

// Where sector s of a disc of that size lies in its image file: .adl (2560
// sectors) puts side 1 (sectors 1280 on) in the odd 4 KiB tracks.
std::int64_t Place(std::int64_t size, std::int64_t s) {
    // Discs of the other sizes lie in the file in plain sector order, so sector 5 starts at byte
    // 1280.
    if (size != 2560) return s * 256;
    // 1280 is a multiple of 16, so s % 16 is the place within the track on both sides.
    const std::int64_t side = s / 1280, track = (s % 1280) / 16;
    // Sector 1300 is on side 1, track 1, place 4: (1 * 2 + 1) * 16 + 4 = 52, so it starts at byte
    // 13312.
    return ((track * 2 + side) * 16 + s % 16) * 256;
}

// The file expected after receiving `sectors` of the peer's disc over `before`.
std::vector<std::uint8_t> Expected(const xfer_peer::DiscPeer& peer, std::vector<std::uint8_t> before,
                                   const std::vector<std::int64_t>& sectors) {
    // Only the listed sectors change. Bytes of `before` outside them stay, a longer tail included.
    for (std::int64_t s : sectors) {
        const auto at = static_cast<std::size_t>(Place(peer.Sectors(), s));
        // The file grows with zeros only when a sector lies past its end, so in a new file the
        // free sectors between two used runs read as zeros.
        if (before.size() < at + 256) before.resize(at + 256, 0);
        std::copy_n(peer.disc.begin() + s * 256, 256, before.begin() + static_cast<long>(at));
    }
    return before;
}

// The range leaves out `end`, and is empty when first >= end.
std::vector<std::int64_t> Range(std::int64_t first, std::int64_t end) {
    std::vector<std::int64_t> v;
    for (std::int64_t s = first; s < end; ++s) v.push_back(s);
    return v;
}

std::vector<std::uint8_t> Noise(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> v(size);
    // The i / 256 term tells sectors apart: 256 * 7 is 0 modulo 256, so without it every sector
    // would hold the same bytes and one put in the wrong place would go unseen. Sector k starts
    // with seed + k, modulo 256.
    for (std::size_t i = 0; i < size; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 256);
    return v;
}

bool OnlyFileIn(const std::filesystem::path& folder, const std::string& name) {
    int n = 0;
    // Each entry of another name adds 100, so the sum is 1 only when the named file is there and
    // alone. An empty folder gives 0. Hidden files count too, so a leftover with a leading dot is
    // caught.
    for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.path().filename() != name ? 100 : 1;
    return n == 1;
}

}  // namespace

// One disc size in sectors of 256 bytes, the kind of image asked for, and whether the target file
// is there beforehand.
struct WholeCase {
    std::int64_t sectors;
    std::int64_t mode;
    bool existing;
};

class ReceiveWhole : public ::testing::TestWithParam<WholeCase> {};

// Receives one disc and compares the file with what Expected builds from the peer's disc and the
// file's earlier bytes, then checks the counters, the window's texts and the number of reads
// against the length of `moved`.
TEST_P(ReceiveWhole, FileMatchesTheDiscByteForByte) {
    const WholeCase c = GetParam();
    Rig rig(c.sectors);
    // Used: [0, size/2) and [3size/4, size).
    rig.peer.Format({{c.sectors / 2, c.sectors / 4}}, static_cast<std::uint32_t>(c.sectors));
    // With the check off, each planned chunk is read even when the file is there already, which
    // the count of reads below depends on.
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    TempDir dir;
    const auto file = dir / "disc.img";
    std::vector<std::uint8_t> before;
    if (c.existing) {
        // The old file is 1000 bytes longer than the disc, so the comparison also shows that the
        // tail past the last sector survives the receive.
        before = Noise(static_cast<std::size_t>(c.sectors) * 256 + 1000, 3);
        WriteFile(file, before);
    }
    rig.host.receiveFile = file;

    std::filesystem::path chosen;
    ASSERT_TRUE(rig.transfer.RX_DISC(0, c.mode, chosen));
    EXPECT_EQ(chosen, file);

    // The plan the receive should follow: the whole disc, or for a data image the used runs alone.
    // For 640 sectors these are 0 to 319 and 480 to 639, 480 sectors in 60 chunks.
    std::vector<std::int64_t> moved = Range(0, c.sectors);
    if (c.mode == kDataImage) {
        moved = Range(0, c.sectors / 2);
        for (std::int64_t s : Range(c.sectors * 3 / 4, c.sectors)) moved.push_back(s);
    }
    EXPECT_TRUE(ReadFile(file) == Expected(rig.peer, before, moved));
    EXPECT_TRUE(OnlyFileIn(dir.path(), "disc.img"));  // no temporary file left
    EXPECT_EQ(rig.transfer.SectorsDone(), static_cast<std::int64_t>(moved.size()));
    EXPECT_EQ(rig.host.window.total, "Read " + std::to_string(moved.size()) + " of " + std::to_string(moved.size()));
    EXPECT_DOUBLE_EQ(rig.host.window.progress.back(), 100.0);
    EXPECT_TRUE(rig.host.window.finished);
    EXPECT_EQ(rig.host.window.title, "Receive Disc Image");
    EXPECT_EQ(rig.host.proposedNames, std::vector<std::string>{"NewDisc"});
    EXPECT_EQ(rig.host.sounds, std::vector<std::string>{"xfer.wav"});
    EXPECT_TRUE(rig.fake.messages.empty());
    // 8-sector chunks: the peer's buffer is 2048 bytes.
    EXPECT_EQ(rig.Count("A0/"), 1 + static_cast<int>((moved.size() + 7) / 8) + (c.mode == kDataImage ? 0 : 0));
    EXPECT_EQ(rig.Count("c"), 0);
    EXPECT_EQ(rig.transfer.Retries() + rig.transfer.BadCrcs() + rig.transfer.BadSectors(), 0);
}

// The 2560-sector cases are those where Place interleaves the sides; the other sizes are laid out
// in a straight line. No name generator is given, so gtest names the cases by their position here,
// and a case put in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(Sizes, ReceiveWhole,
                         ::testing::Values(WholeCase{640, kDiscImage, false}, WholeCase{640, kDataImage, true},
                                           WholeCase{1280, kDiscImage, true}, WholeCase{1280, kDataImage, false},
                                           WholeCase{2560, kDiscImage, false}, WholeCase{2560, kDataImage, true},
                                           WholeCase{2560, kDiscImage, true}, WholeCase{4096, kDiscImage, true},
                                           WholeCase{4096, kDataImage, false}));

TEST(Receive, DataImageIntoNewAndExistingFiles) {
    Rig rig(1280);
    // Sectors 7 to 999 are free, leaving used runs of 7 and 280 sectors. The first is shorter than
    // a chunk.
    rig.peer.Format({{7, 993}}, 77);
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    TempDir dir;
    rig.host.receiveFile = dir / "new.adf";
    std::filesystem::path file;
    ASSERT_TRUE(rig.transfer.RX_DISC(0, kDataImage, file));
    const auto bytes = ReadFile(dir / "new.adf");
    // 1280 * 256 = 327680: the last used sector is the disc's last, so the new file has the disc's
    // full length.
    ASSERT_EQ(bytes.size(), 327680u);
    EXPECT_TRUE(std::all_of(bytes.begin() + 7 * 256, bytes.begin() + 1000 * 256, [](std::uint8_t b) { return b == 0; }));
    // Only the read commands are kept, in the order the BBC got them. The first is the read of the
    // map.
    std::vector<std::string> reads;
    for (const auto& c : rig.peer.commands)
        if (c[0] == 'A') reads.push_back(c);
    // Guards the indexing below, which would run past the end of a shorter list.
    ASSERT_GE(reads.size(), 4u);
    // The chunk ends with its run, at 7 sectors, rather than reading on into the free area.
    EXPECT_EQ(reads[1], "A0/0/7");
    EXPECT_EQ(reads[2], "A0/1000/8");
    // The second run is 280 sectors, 35 full chunks, and the last starts at 1000 + 34 * 8 = 1272.
    EXPECT_EQ(reads.back(), "A0/1272/8");

    // Over an existing 655360-byte file: its length and the bytes outside the
    // used areas stay.
    const auto old = Noise(655360, 9);
    // 655360 bytes is twice this disc's length, the length of a 2560-sector image. The sectors
    // must still land in a straight line, since the layout goes by the disc received and not by
    // the file's length.
    WriteFile(dir / "old.adf", old);
    rig.host.receiveFile = dir / "old.adf";
    ASSERT_TRUE(rig.transfer.RX_DISC(0, kDataImage, file));
    auto expected = old;
    std::copy_n(rig.peer.disc.begin(), 7 * 256, expected.begin());
    std::copy_n(rig.peer.disc.begin() + 1000 * 256, 280 * 256, expected.begin() + 1000 * 256);
    EXPECT_TRUE(ReadFile(dir / "old.adf") == expected);
}

// Three receives with the check option left as the rig sets it: a file equal to the disc, the same
// file with one sector changed, and a new file.
TEST(Receive, CheckBeforeTransferSkipsChunksTheFileAlreadyHolds) {
    Rig rig(640);
    rig.peer.Format({{320, 100}}, 5);
    TempDir dir;
    // A copy, so that changing it later leaves the peer's disc as it was.
    auto same = rig.peer.disc;
    WriteFile(dir / "same.adf", same);
    rig.host.receiveFile = dir / "same.adf";
    rig.link->Port();  // connected already
    std::filesystem::path file;
    ASSERT_TRUE(rig.transfer.RX_DISC(0, kDiscImage, file));
    EXPECT_EQ(rig.Count("A0/"), 1);  // only the map
    // 640 sectors in chunks of 8 make 80 checks, one a chunk, and each matches.
    EXPECT_EQ(rig.Count("c0/"), 80);
    EXPECT_TRUE(ReadFile(dir / "same.adf") == same);
    EXPECT_DOUBLE_EQ(rig.host.window.progress.back(), 100.0);
    EXPECT_EQ(rig.host.window.total, "Read 640 of 640");

    // One sector differs: only its chunk is read.
    same[100 * 256 + 5] ^= 0xFF;
    // Sector 100 lies in the chunk 96 to 103, which is why the read expected below is A0/96/8. The
    // XOR with 0xFF is sure to change the byte.
    WriteFile(dir / "same.adf", same);
    // The peer goes on adding to its list from one transfer to the next, so it is emptied for the
    // counts to cover one receive: the map and the one chunk.
    rig.peer.commands.clear();
    ASSERT_TRUE(rig.transfer.RX_DISC(0, kDiscImage, file));
    EXPECT_EQ(rig.Count("A0/"), 2);
    EXPECT_EQ(rig.Count("A0/96/8"), 1);
    EXPECT_TRUE(ReadFile(dir / "same.adf") == rig.peer.disc);

    // A new file is never compared.
    rig.peer.commands.clear();
    rig.host.receiveFile = dir / "fresh.adf";
    ASSERT_TRUE(rig.transfer.RX_DISC(0, kDiscImage, file));
    EXPECT_EQ(rig.Count("c"), 0);
    EXPECT_TRUE(ReadFile(dir / "fresh.adf") == rig.peer.disc);
}

// `arm` sets one fault on the peer, `check` turns on the check before transfer, and the last two
// fields are the counts the transfer must end with. Silence counts as a retry, a damaged answer as
// a bad CRC.
struct FaultCase {
    const char* name;
    void (*arm)(xfer_peer::Faults&);
    bool check;
    std::int64_t retries, badCrcs;
};

class ReceiveFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ReceiveFault, EachFaultRaisesItsCounterAndTheChunkIsRetried) {
    const FaultCase c = GetParam();
    Rig rig(640);
    rig.peer.Format({{400, 40}}, 11);
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = c.check;
    TempDir dir;
    // A new file is never compared, so the silent check needs a file already there. Its 0xEE bytes
    // have the length of the whole disc.
    if (c.check) WriteFile(dir / "d.adf", std::vector<std::uint8_t>(640 * 256, 0xEE));
    rig.host.receiveFile = dir / "d.adf";
    std::filesystem::path file;
    c.arm(rig.peer.faults);
    ASSERT_TRUE(rig.transfer.RX_DISC(0, kDiscImage, file));
    EXPECT_EQ(rig.transfer.Retries(), c.retries) << c.name;
    EXPECT_EQ(rig.transfer.BadCrcs(), c.badCrcs) << c.name;
    EXPECT_EQ(rig.transfer.BadSectors(), 0) << c.name;
    EXPECT_EQ(rig.host.window.retries, c.retries);
    EXPECT_EQ(rig.host.window.badCrcs, c.badCrcs);
    // A disc image covers every sector, so the file must equal the disc whole, with nothing left
    // of the 0xEE bytes or of the failed attempt.
    EXPECT_TRUE(ReadFile(dir / "d.adf") == rig.peer.disc) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReceiveFault,
    ::testing::Values(
        FaultCase{"silent read", [](xfer_peer::Faults& f) { f.silentReads = 1; }, false, 1, 0},
        FaultCase{"wrong crc", [](xfer_peer::Faults& f) { f.wrongReadCrcs = 1; }, false, 0, 1},
        FaultCase{"bad escape", [](xfer_peer::Faults& f) { f.badEscapes = 1; }, false, 0, 1},
        FaultCase{"long block", [](xfer_peer::Faults& f) { f.longBlocks = 1; }, false, 0, 1},
        FaultCase{"silent check", [](xfer_peer::Faults& f) { f.silentChecks = 1; }, true, 1, 0}),
    [](const auto& info) {
        // gtest refuses test names with spaces, so "silent read" becomes "silent_read". The name
        // with its space is still the one shown in the failure messages.
        std::string n = info.param.name;
        for (char& ch : n) if (ch == ' ') ch = '_';
        return n;
    });

TEST(Receive, UnreadableSectorIsRetriedSectorBySectorThenGivenUp) {
    Rig rig(640);
    rig.peer.Format({{600, 40}}, 21);
    rig.peer.badReads = {18};  // the third sector of the chunk 16..23
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    // This flag is global and outlives a test, so it is set here rather than taken as another test
    // left it.
    Module1::gTraceWindow = false;
    TempDir dir;
    const auto old = Noise(640 * 256, 1);
    WriteFile(dir / "d.adf", old);
    rig.host.receiveFile = dir / "d.adf";
    std::filesystem::path file;
    ASSERT_TRUE(rig.transfer.RX_DISC(0, kDataImage, file));
    // One for the chunk of eight that failed and one for sector 18 read on its own.
    EXPECT_EQ(rig.transfer.BadSectors(), 2);
    EXPECT_EQ(rig.host.window.badSectors, 2);
    // After the chunk fails, its sectors are read singly up to the bad one. Once 18 is given up,
    // full chunks start again at 19, not at the old boundary of 24.
    const std::vector<std::string> around{"A0/16/8", "A0/16/1", "A0/17/1", "A0/18/1", "A0/19/8"};
    const std::vector<std::string> exchanges = rig.Exchanges();
    // The search wants the five commands next to each other and in this order, so an extra read
    // between them fails the test.
    auto it = std::search(exchanges.begin(), exchanges.end(), around.begin(), around.end());
    EXPECT_NE(it, exchanges.end());
    auto expected = Expected(rig.peer, old, Range(0, 600));
    std::copy_n(old.begin() + 18 * 256, 256, expected.begin() + 18 * 256);  // given up: the old bytes stay
    EXPECT_TRUE(ReadFile(dir / "d.adf") == expected);
    // All 600 used sectors are counted, the one given up among them, so the closing comparison of
    // written and used sectors finds no mismatch.
    EXPECT_EQ(rig.transfer.SectorsDone(), 600);
    EXPECT_TRUE(rig.fake.messages.empty());  // a given-up sector counts as done
}

TEST(Receive, GivenUpSectorIsTraced) {
    Rig rig(640);
    rig.peer.Format({{600, 40}}, 21);
    rig.peer.badReads = {20};  // the fifth of 16..23
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    std::vector<std::string> lines;
    // A trace window that keeps its lines in the test's vector. It reports no text and removes
    // nothing, so every line appended is still there to be searched.
    struct Trace final : serial::TraceWindow {
        std::vector<std::string>* lines;
        std::int64_t TextLength() const override { return 0; }
        void RemoveFront(std::int64_t) override {}
        void Append(const std::string& l) override { lines->push_back(l); }
    } trace;
    // The pointer starts without a value, so it must be set before the window is handed over and a
    // first line is appended.
    trace.lines = &lines;
    Module1::frmTr = &trace;
    Module1::gTraceWindow = true;
    TempDir dir;
    rig.host.receiveFile = dir / "d.adf";
    std::filesystem::path file;
    ASSERT_TRUE(rig.transfer.RX_DISC(0, kDataImage, file));
    // The window and its vector are locals of this test while the flag and the pointer are global,
    // so both are reset before the locals go away.
    Module1::gTraceWindow = false;
    Module1::frmTr = nullptr;
    auto has = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    // The sector is given in hex and then in decimal: 000014 is 20.
    EXPECT_TRUE(has("Error reading sector 000014, 20"));
    EXPECT_TRUE(has("Transfer buffer is 8 sectors"));
    EXPECT_TRUE(has("Reading 600 sectors starting at sector 0"));
    EXPECT_TRUE(has("Receiving Sectors 16 to 23"));
    // The map's one free area, in hex: it starts at 000258, which is 600, and is 000028, or 40,
    // sectors long.
    EXPECT_TRUE(has("000258  : 000028"));
    EXPECT_TRUE(has("Read 600 of 600"));
    EXPECT_EQ(rig.transfer.BadSectors(), 2);
}

// The second free area starts at 100, before the first one ends at 310, so the runs between areas
// no longer add up to the used total. The receive must say so and still keep the file.
TEST(Receive, ClosingMismatchIsReportedButTheReceiveSucceeds) {
    Rig rig(640);
    // Runs out of order: [0,300) and [110,640) overlap nothing sensible; the
    // used total is 620 while 300 + 530 sectors are moved.
    rig.peer.Format({{300, 10}, {100, 10}}, 4);
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    TempDir dir;
    rig.host.receiveFile = dir / "m.adf";
    std::filesystem::path file;
    EXPECT_TRUE(rig.transfer.RX_DISC(0, kDataImage, file));
    EXPECT_EQ(rig.fake.messages, std::vector<std::string>{"Sector write mismatch - written = 830, used = 620"});
    EXPECT_EQ(rig.fake.messageTitles, std::vector<std::string>{"Sectrove"});
    EXPECT_EQ(rig.host.sounds.size(), 1u);
    EXPECT_TRUE(rig.host.window.finished);
    EXPECT_TRUE(std::filesystem::exists(dir / "m.adf"));
}

TEST(Receive, NothingPlannedShowsAFullBar) {
    Rig rig(640);
    // With no used sector only the map is read. The receive still succeeds, and the bar must end
    // at 100 although 0 of 0 has no percentage.
    rig.peer.Format({{0, 640}}, 4);  // every sector free
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    TempDir dir;
    rig.host.receiveFile = dir / "e.adf";
    std::filesystem::path file;
    EXPECT_TRUE(rig.transfer.RX_DISC(0, kDataImage, file));
    // Guards back(), which is undefined on an empty vector.
    ASSERT_FALSE(rig.host.window.progress.empty());
    EXPECT_DOUBLE_EQ(rig.host.window.progress.back(), 100.0);
    EXPECT_EQ(rig.host.window.total, "Read 0 of 0");
}

// Where the user's Abort falls. ChunkStart is raised from the window's total text, the other two
// from the event pump while a command is under way.
enum class AbortAt { ChunkStart, InsideRead, DuringCheck };

class ReceiveAbort : public ::testing::TestWithParam<std::tuple<AbortAt, bool>> {};

TEST_P(ReceiveAbort, LeavesNoHalfFileAndAnOldFileUntouched) {
    // Plain copies: lambdas below capture them, which a structured binding can't be.
    const AbortAt at = std::get<0>(GetParam());
    const bool existing = std::get<1>(GetParam());
    Rig rig(640);
    rig.peer.Format({{600, 40}}, 8);
    // Check commands go out only with this option on, and the other two cases need plain reads.
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = at == AbortAt::DuringCheck;
    TempDir dir;
    const auto file = dir / "a.adf";
    const auto old = Noise(640 * 256, 2);
    if (existing) WriteFile(file, old);
    rig.host.receiveFile = file;
    // Counts the event passes seen during one read, not chunks.
    int chunks = 0;
    // The total reads 16 of 640 once two chunks of 8 are done, which puts the abort between
    // chunks.
    rig.host.window.onTotal = [&](const std::string& total) {
        if (at == AbortAt::ChunkStart && total == "Read 16 of 640") Module1::TXAbort = true;
    };
    rig.pump.onEvents = [&] {
        // Once Abort is pressed, or while the window is closed, the hook does nothing, so the flag
        // is raised at most once and is not raised again after the transfer clears it.
        if (Module1::TXAbort || !rig.host.window.open) return;
        // The count goes up only while A0/24/8 is the last exchange, so the third pass falls
        // inside that read. By then the map and the chunks at 0, 8, 16 and 24 have been read: the
        // five reads allowed at the end.
        if (at == AbortAt::InsideRead && rig.LastExchange() == "A0/24/8" && ++chunks == 3) Module1::TXAbort = true;
        if (at == AbortAt::DuringCheck && rig.LastExchange() == "c0/24/8") Module1::TXAbort = true;
    };
    std::filesystem::path chosen;
    EXPECT_FALSE(rig.transfer.RX_DISC(0, kDiscImage, chosen));
    // The chosen path is handed back even though the receive failed.
    EXPECT_EQ(chosen, file);
    EXPECT_FALSE(rig.host.window.open);
    EXPECT_GE(rig.host.window.closes, 1);
    EXPECT_TRUE(rig.host.sounds.empty());
    EXPECT_TRUE(rig.fake.messages.empty());
    // ESC 2 goes to the BBC only when it was waiting after the check.
    EXPECT_EQ(rig.Count("ESC2"), at == AbortAt::DuringCheck ? 1 : 0);
    // The flag is found cleared after an abort during a check, and still set after the other two.
    EXPECT_EQ(Module1::TXAbort, at != AbortAt::DuringCheck);
    if (existing) {
        EXPECT_TRUE(ReadFile(file) == old);
        EXPECT_TRUE(OnlyFileIn(dir.path(), "a.adf"));
    } else {
        // The folder must be empty: neither the target nor a temporary file may remain.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
    // Nothing is read after the abort.
    EXPECT_LE(rig.Count("A0/"), 5);
}

// DuringCheck comes only with an existing file, as a new one is never compared and the abort would
// have no moment to fall in.
INSTANTIATE_TEST_SUITE_P(Points, ReceiveAbort,
                         ::testing::Values(std::make_tuple(AbortAt::ChunkStart, false), std::make_tuple(AbortAt::ChunkStart, true),
                                           std::make_tuple(AbortAt::InsideRead, false), std::make_tuple(AbortAt::InsideRead, true),
                                           std::make_tuple(AbortAt::DuringCheck, true)));

// `setUp` spoils one thing on a peer that is otherwise in order, and `message` is the one message
// the user must then see.
struct BadInput {
    const char* name;
    void (*setUp)(xfer_peer::DiscPeer&);
    const char* message;
};

class ReceiveRefuses : public ::testing::TestWithParam<BadInput> {};

TEST_P(ReceiveRefuses, BeforeAnyFileIsChosen) {
    const BadInput c = GetParam();
    Rig rig(640);
    rig.peer.Format({{300, 10}}, 4);
    // Runs after Format, because some cases change bytes of the formatted disc that a later Format
    // could write over.
    c.setUp(rig.peer);
    TempDir dir;
    rig.host.receiveFile = dir / "x.adf";
    std::filesystem::path file;
    // Drive 1 here, where most tests use drive 0, so the message about the drive must carry the
    // number asked for.
    EXPECT_FALSE(rig.transfer.RX_DISC(1, kDiscImage, file));
    EXPECT_EQ(rig.fake.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(rig.fake.messageTitles, std::vector<std::string>{"Sectrove"});
    // No name was proposed, so the refusal came before the file dialog.
    EXPECT_TRUE(rig.host.proposedNames.empty());
    EXPECT_EQ(rig.host.window.opens, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The buffer replies are one byte short of a 256-byte sector, a number too large for 64 bits, and
// no number at all. The map cases change bytes in the disc's first two sectors, or make the second
// of them unreadable.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ReceiveRefuses,
    ::testing::Values(
        BadInput{"small_buffer", [](xfer_peer::DiscPeer& p) { p.bufferReply = "255\r"; }, "Error Reading Track Buffer Size"},
        BadInput{"huge_buffer", [](xfer_peer::DiscPeer& p) { p.bufferReply = "99999999999999999999999\r"; }, "Error Reading Track Buffer Size"},
        BadInput{"no_buffer", [](xfer_peer::DiscPeer& p) { p.bufferReply = "x\r"; }, "Error Reading Track Buffer Size"},
        BadInput{"mount", [](xfer_peer::DiscPeer& p) { p.failMount = true; }, "Error setting drive 1"},
        BadInput{"runs", [](xfer_peer::DiscPeer& p) { p.disc[510] = 3 * 83; }, "Error reading free space map"},
        BadInput{"tiny_disc", [](xfer_peer::DiscPeer& p) { p.disc[252] = 6; p.disc[253] = 0; }, "Error reading free space map"},
        BadInput{"unreadable_map", [](xfer_peer::DiscPeer& p) { p.badReads = {1}; }, "Error reading free space map"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Receive, TargetThatCannotBeWrittenIsRefusedBeforeAnyRead) {
    Rig rig(640);
    rig.peer.Format({{300, 10}}, 4);
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.adf");
    // The first target is a folder, the second lies in a folder that does not exist.
    for (const auto& target : {dir / "folder.adf", dir / "missing" / "x.adf"}) {
        // Emptied on each pass, so that the one message and the one read counted belong to this
        // target.
        rig.peer.commands.clear();
        rig.fake.messages.clear();
        rig.host.receiveFile = target;
        std::filesystem::path file;
        EXPECT_FALSE(rig.transfer.RX_DISC(0, kDiscImage, file));
        EXPECT_EQ(rig.fake.messages, std::vector<std::string>{"Cannot Write Image File : " + target.string()});
        EXPECT_EQ(rig.Count("A0/"), 1);  // the map only
        EXPECT_EQ(rig.host.window.opens, 0);
    }
    // The refusal must neither replace the folder nor create the missing one.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.adf"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// An image another opener (another Sectrove, or another image object) holds
// in place is not replaced under it: its holder would go on saving into a file
// no longer under the name.
TEST(Receive, AnImageAnotherOpenerHoldsInPlaceIsRefusedBeforeAnyRead) {
    Rig rig(640);
    rig.peer.Format({{300, 10}}, 4);
    TempDir dir;
    const auto target = dir / "held.dat";
    WriteFile(target, Noise(640 * 256, 5));
    MyDiscImg holder;
    // The holder keeps the image open until the end of the test, so the receive meets it in use.
    holder.OpenFile(target, MyDiscImg::kDAT, 0, 0, 0);
    ASSERT_TRUE(holder.IsOpen());
    rig.host.receiveFile = target;
    std::filesystem::path file;
    EXPECT_FALSE(rig.transfer.RX_DISC(0, kDiscImage, file));
    EXPECT_EQ(rig.fake.messages, std::vector<std::string>{"Disc Image In Use : " + target.string()});
    EXPECT_EQ(rig.Count("A0/"), 1);  // the map only
    // The holder is still attached to the file under this name, which a replacement would have
    // broken.
    EXPECT_TRUE(holder.IsFile(target));
    EXPECT_EQ(ReadFile(target), Noise(640 * 256, 5));
    EXPECT_TRUE(OnlyFileIn(dir.path(), "held.dat"));
}

// A receive replaces the file whole: a save of the old file left to finish at
// its next open is never finished over the disc received, though that disc
// holds just what the old file held where the save was to write.
TEST(Receive, OverAnImageWhoseSaveWasLeftToFinishNeverFinishesIt) {
    Rig rig(640);
    rig.peer.Format({{300, 10}}, 4);
    TempDir dir;
    const auto target = dir / "disc.dat";
    rig.host.receiveFile = target;
    std::filesystem::path file;
    // The first receive makes the image, so the old file and the disc received later hold the same
    // bytes except where the holder writes.
    ASSERT_TRUE(rig.transfer.RX_DISC(0, kDiscImage, file));
    {
        MyDiscImg holder;
        holder.OpenFile(target, MyDiscImg::kDAT, 0, 0, 0);
        ASSERT_TRUE(holder.IsOpen());
        // Sector 100 is the change whose save is cut short. The second receive must put the disc's
        // bytes back there.
        holder.WriteBytes(100 * 256, std::vector<std::uint8_t>(256, 0x5A));
        // The change reaches the image, its sync fails: the save is left to
        // the next open.
        posix_io::SetFaultHook([asked = 0](posix_io::Op op, int fd) mutable {
            char link[64];
            // The hook is given only a descriptor, so the file's path is read from its link under
            // /proc. readlink adds no closing zero, hence the length taken from n.
            const ssize_t n = fd >= 0 ? ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1) : -1;
            // The slash in "/disc.dat" and the match at the end keep the journal out, whose name
            // is .disc.dat.sectrove-journal.
            const bool image = n > 0 && std::string(link, static_cast<std::size_t>(n)).ends_with("/disc.dat");
            // Returning true makes the operation fail. The order of the tests matters: only
            // operations on the image are counted, so the first goes through and each later one is
            // refused.
            return op == posix_io::Op::kWrite && image && ++asked > 1;
        });
        const SaveResult saved = holder.WriteBack();
        // The hook is taken away before the image is closed and received over, so that only the
        // save meets the fault.
        posix_io::SetFaultHook({});
        ASSERT_EQ(saved.reason, SaveReason::kWillComplete);
        holder.CloseFile();
    }
    // Without the journal there would be no unfinished save, and the rest of the test would prove
    // nothing.
    ASSERT_TRUE(std::filesystem::exists(dir / ".disc.dat.sectrove-journal"));
    // The same disc received again.
    ASSERT_TRUE(rig.transfer.RX_DISC(0, kDiscImage, file));
    const auto received = ReadFile(target);
    EXPECT_EQ(received[100 * 256], rig.peer.disc[100 * 256]);
    MyDiscImg reopened;
    // An open is where a save left over would be finished, so the image is opened once more and
    // then compared with what was received.
    reopened.OpenFile(target, MyDiscImg::kDAT, 0, 0, 0);
    ASSERT_TRUE(reopened.IsOpen());
    EXPECT_EQ(reopened.Recovery(), journal::Found::kNone);
    reopened.CloseFile();
    EXPECT_EQ(ReadFile(target), received) << "the save of the file received over was finished over it";
}

// A receive over an image whose save was left to finish, where the journal
// that holds that save cannot be marked as of a file replaced: the image
// stays as it was, with its journal, and the user is told an unfinished save
// holds it (the image named, its journal being the usual one beside it).
TEST(Receive, OverAnImageWhoseJournalCannotBeMarkedSaysTheImageIsHeld) {
    Rig rig(640);
    rig.peer.Format({{300, 10}}, 4);
    TempDir dir;
    const auto target = dir / "disc.dat";
    rig.host.receiveFile = target;
    std::filesystem::path file;
    ASSERT_TRUE(rig.transfer.RX_DISC(0, kDiscImage, file));
    // Tells whether a descriptor's file has a path ending in `end`; a negative descriptor gives
    // false. Both hooks below hold their own copy.
    auto named = [](int fd, const char* end) {
        char link[256];
        const ssize_t n = fd >= 0 ? ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1) : -1;
        return n > 0 && std::string(link, static_cast<std::size_t>(n)).ends_with(end);
    };
    {
        MyDiscImg holder;
        holder.OpenFile(target, MyDiscImg::kDAT, 0, 0, 0);
        ASSERT_TRUE(holder.IsOpen());
        holder.WriteBytes(100 * 256, std::vector<std::uint8_t>(256, 0x5A));
        posix_io::SetFaultHook([named, asked = 0](posix_io::Op op, int fd) mutable {
            return op == posix_io::Op::kWrite && named(fd, "/disc.dat") && ++asked > 1;
        });
        const SaveResult saved = holder.WriteBack();
        posix_io::SetFaultHook({});
        ASSERT_EQ(saved.reason, SaveReason::kWillComplete);
        holder.CloseFile();
    }
    const auto journal = dir / ".disc.dat.sectrove-journal";
    ASSERT_TRUE(std::filesystem::exists(journal));
    // Taken after the holder has closed, so they show the state the refused receive must leave
    // behind.
    const auto imageBefore = ReadFile(target);
    const auto journalBefore = ReadFile(journal);
    // Drops what the setup may have left, so the list compared below holds only what the refused
    // receive says.
    rig.fake.messages.clear();
    int refused = 0;
    posix_io::SetFaultHook([named, &refused](posix_io::Op op, int fd) {
        // Only writes to the journal fail now. The image itself could be written, so its staying
        // the same is the receive's own doing.
        const bool refuse = op == posix_io::Op::kWrite && named(fd, ".sectrove-journal");
        refused += refuse;
        return refuse;
    });
    const bool received = rig.transfer.RX_DISC(0, kDiscImage, file);
    // The hook refers to the local `refused`, so it must be gone before the test returns.
    posix_io::SetFaultHook({});
    EXPECT_FALSE(received);
    EXPECT_GE(refused, 1) << "the receive never wrote the journal";
    EXPECT_EQ(rig.fake.messages, std::vector<std::string>{"Unfinished Save Not Completed : " + target.string()});
    EXPECT_EQ(ReadFile(target), imageBefore) << "the image was replaced";
    EXPECT_EQ(ReadFile(journal), journalBefore) << "the journal was changed";
}

TEST(Receive, CancelledDialogOpensNothing) {
    Rig rig(640);
    rig.peer.Format({{300, 10}}, 4);
    // Starts with a value, to show that a cancelled receive empties the path rather than leaving
    // an earlier one in it.
    std::filesystem::path file = "stale";
    EXPECT_FALSE(rig.transfer.RX_DISC(0, kDiscImage, file));
    EXPECT_TRUE(file.empty());
    EXPECT_EQ(rig.host.window.opens, 0);
    EXPECT_TRUE(rig.fake.messages.empty());
    // The map is read before the dialog, and nothing is sent once the dialog is cancelled.
    EXPECT_EQ(rig.LastExchange(), "A0/0/2");
}

TEST(Receive, WaitsRunOnTheInjectedClock) {
    // A read that is never answered costs the link's wait, a drain of 2 s,
    // and the question that tells a lost command from a busy BBC, with its
    // own 2 s drain, on the rig's clock; the chunk is then read again.
    Rig rig(640);
    // Only sectors 0 to 7 are used, so a run is the map and a single chunk.
    rig.peer.Format({{8, 632}}, 4);
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    TempDir dir;
    rig.host.receiveFile = dir / "w.adf";
    std::filesystem::path file;
    ASSERT_TRUE(rig.transfer.RX_DISC(0, kDataImage, file));
    // The clock after the first run, subtracted below as that run's length too, so the bounds rely
    // on a clock that starts at 0.
    const std::int64_t quiet = rig.clock.now;
    rig.peer.faults.silentReads = 1;
    ASSERT_TRUE(rig.transfer.RX_DISC(0, kDataImage, file));
    // The second run held one silent read more: the link's wait for the
    // block and two drains of 2 s beyond the first run's length, all of it
    // on the rig's clock.
    const std::int64_t second = rig.clock.now - quiet;
    EXPECT_GE(second - quiet, 14000);
    // The 30 s block time-out and two drains of 2 s make 34 s, with half a second to spare.
    EXPECT_LE(second - quiet, 34500);
    // Three in each transfer, the buffer size and two fences, make 6, and the question after the
    // silence is the seventh.
    EXPECT_EQ(rig.Count("B"), 7) << "two transfers' buffer size and the fences of their map and chunk, and one question after the silence";
    EXPECT_EQ(rig.transfer.Retries(), 1);
}

namespace {

TEST(ReceiveAbortWhileWaiting, AbortDuringASilentReadEndsTheWaitAtOnce) {
    // The BBC stops answering in the middle of the disc; the user presses
    // Abort 3 s into the link's wait for the block.
    Rig rig(640);
    rig.peer.Format({{8, 632}}, 4);
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    TempDir dir;
    rig.host.receiveFile = dir / "a.adf";
    rig.peer.faults.silentReads = 1;
    std::int64_t silentSince = -1, pressedAt = -1;
    rig.pump.onEvents = [&] {
        // back() is undefined on an empty list, so the passes before the first command see an
        // empty string.
        const std::string last = rig.peer.commands.empty() ? "" : rig.peer.commands.back();
        // rfind with position 0 tests for a prefix. The map's read, A0/0/2, is left out, so the
        // time runs from the first read of data.
        if (silentSince < 0 && last.rfind("A0/", 0) == 0 && last != "A0/0/2") silentSince = rig.clock.now;
        // pressedAt is still negative only before the press, so Abort is pressed once, at the
        // first pass 3 s or more into the silence.
        if (silentSince >= 0 && pressedAt < 0 && rig.clock.now - silentSince >= 3000) {
            pressedAt = rig.clock.now;
            Module1::TXAbort = true;  // Abort in the progress window
        }
    };
    std::filesystem::path file;
    EXPECT_FALSE(rig.transfer.RX_DISC(0, kDataImage, file));
    // If Abort was never pressed, pressedAt is still -1 and the time measured from it would mean
    // nothing.
    ASSERT_GE(pressedAt, 0);
    // The wait ended at once, without waiting out the 30 s block time-out;
    // only the drains follow, the block reader's and the abort's, 2 s of
    // silence each.
    EXPECT_LE(rig.clock.now - pressedAt, 2 * 2000 + 5);
    EXPECT_FALSE(rig.host.window.open);
    EXPECT_TRUE(rig.fake.messages.empty());
}

}  // namespace
