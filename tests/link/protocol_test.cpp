// The bytes of the link: check values, block coding, commands and replies,
// against literal bytes and against Debian's crcmod.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "link/bbc_peer.h"
#include "link/link_protocol.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A string literal passed here ends at its first NUL, so test data holding zero bytes is built as
// Bytes instead.
Bytes Of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The check starts at 0 and puts nothing on the end, so an empty buffer gives 0 and zero bytes
// leave a zero check where it is, however many there are. A lone 1 gives 175 (0xAF), the low bits
// of the polynomial 0x100AF used with crcmod below.
TEST(LinkCrc, KnownValues) {
    EXPECT_EQ(serial::LinkCrc(Of("abc")), 35942);
    EXPECT_EQ(serial::LinkCrc(Of("abc")), 0x8C66);
    EXPECT_EQ(serial::LinkCrc(Of("123456789")), 20100);
    EXPECT_EQ(serial::LinkCrc(Bytes{1}), 175);
    EXPECT_EQ(serial::LinkCrc(Bytes(1000, 0)), 0);
    EXPECT_EQ(serial::LinkCrc(Bytes{}), 0);
}

TEST(LinkCrc, StepByStepEqualsTheWholeAndKeepsSixteenBits) {
    int crc = 0;
    // The cast keeps a character above 0x7F from reaching the check as a negative number.
    for (char c : std::string("123456789")) serial::ADFSCalcCrc(crc, static_cast<unsigned char>(c));
    EXPECT_EQ(crc, 20100);
    crc = 0;
    // The running value lives in an int, wider than the check. Feeding 0xFF over and over would
    // show a carry left above bit 15, or a negative value, at the step where it first appears.
    for (int i = 0; i < 300; ++i) {
        serial::ADFSCalcCrc(crc, 0xFF);
        ASSERT_GE(crc, 0);
        ASSERT_LE(crc, 0xFFFF);
    }
}

// Random buffers checked against python3-crcmod, the system's own Python.
TEST(LinkCrc, AgreesWithCrcmodOnRandomData) {
    // A fixed seed makes the same buffers on each run, so a failing buffer number can be looked at
    // again.
    std::mt19937 rng(7);
    std::vector<Bytes> buffers;
    for (std::size_t size : {1u, 2u, 255u, 256u, 1000u, 4096u}) {
        Bytes b(size);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        buffers.push_back(b);
    }
    TempDir dir;
    std::ostringstream script;
    // crcmod takes the polynomial with its top bit written out, hence 17 bits for a 16-bit check.
    // rev=False feeds the highest bit of each byte first.
    script << "import crcmod,sys\nf=crcmod.mkCrcFun(0x100AF,initCrc=0,rev=False,xorOut=0)\n";
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        script << "print(f(bytes([";
        // Without int() the stream would write each byte as a character. Python accepts the comma
        // left after the last number.
        for (std::uint8_t x : buffers[i]) script << int(x) << ",";
        script << "])))\n";
    }
    const auto path = dir.path() / "crc.py";
    {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(script.str().c_str(), f);
        // The script must be closed before Python starts, or part of it could still be sitting in
        // the stdio buffer.
        std::fclose(f);
    }
    FILE* p = ::popen(("/usr/bin/python3 " + path.string()).c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<long> expected;
    long v = 0;
    while (std::fscanf(p, "%ld", &v) == 1) expected.push_back(v);
    // pclose waits for Python and returns its exit status. A failed import prints nothing on the
    // pipe, so the status is tested before the count to give the message that names the cause.
    const int status = ::pclose(p);
    ASSERT_EQ(status, 0) << "python3-crcmod must be installed (scripts/install-deps)";
    ASSERT_EQ(expected.size(), buffers.size());
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        EXPECT_EQ(serial::LinkCrc(buffers[i]), expected[i]) << "buffer " << i;
        // The peer's check is held to crcmod as well, so a mistake shared by the program and the
        // simulated BBC cannot pass as agreement.
        EXPECT_EQ(peer::Crc(buffers[i]), expected[i]) << "the peer's own CRC, buffer " << i;
    }
}

struct CodingCase {
    const char* name;
    Bytes data;
    Bytes coded;
};

// The round brackets matter: Bytes{n, b} would be a list of two elements, not n copies of b.
Bytes Repeat(std::uint8_t b, std::size_t n) { return Bytes(n, b); }
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Four or more equal bytes become 27, 0, count, value; shorter runs go as they are, with each ESC
// among them sent as 27, 1; and 27, 3 ends the block. A count stops at 255, so 300 sevens split
// into 255 + 45, and 512 zeros into 255 + 255 and two plain zeros.
TEST(BlockCoding, EncodesTheKnownExamples) {
    const std::vector<CodingCase> cases = {
        {"five A, ESC, B", Cat({Repeat(65, 5), {27, 66}}), {27, 0, 5, 65, 27, 1, 66, 27, 3}},
        {"four ESC", Repeat(27, 4), {27, 0, 4, 27, 27, 3}},
        {"three ESC", Repeat(27, 3), {27, 1, 27, 1, 27, 1, 27, 3}},
        {"three equal", Repeat(9, 3), {9, 9, 9, 27, 3}},
        {"300 equal", Repeat(7, 300), {27, 0, 255, 7, 27, 0, 45, 7, 27, 3}},
        {"two zero sectors", Repeat(0, 512), {27, 0, 255, 0, 27, 0, 255, 0, 0, 0, 27, 3}},
        {"empty", {}, {27, 3}},
        {"run across 256", Cat({Repeat(1, 254), Repeat(2, 4)}), {27, 0, 254, 1, 27, 0, 4, 2, 27, 3}},
    };
    for (const CodingCase& c : cases) {
        EXPECT_EQ(serial::EncodeBlock(c.data), c.coded) << c.name;
        EXPECT_EQ(peer::Code(c.data), c.coded) << c.name << " (the peer's coder)";
    }
}

TEST(BlockCoding, WorstCaseFitsAndRoundTrips) {
    // Eleven sectors of 27,27,27,x grow to 4930 bytes, more than count*256+2001.
    Bytes data;
    // This makes 704 groups. Three ESCs are one short of a run, so each costs two bytes and a
    // group grows from 4 to 7: 704 * 7 = 4928, and the end mark makes 4930.
    for (int i = 0; i < 11 * 256 / 4; ++i) data.insert(data.end(), {27, 27, 27, 65});
    const Bytes coded = serial::EncodeBlock(data);
    EXPECT_EQ(coded.size(), 4930u);
    EXPECT_LE(coded.size(), serial::MaxCodedSize(data.size()));
    EXPECT_EQ(coded, peer::Code(data));
    // The decoder takes the size it expects from the buffer it is given, so the buffer must have
    // its full length beforehand.
    Bytes back(data.size());
    EXPECT_EQ(serial::DecodeBlock(coded, back), serial::kBlockOk);
    EXPECT_EQ(back, data);
}

TEST(BlockCoding, RandomDataRoundTripsThroughThePeersCoder) {
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        // One, two or three whole sectors: 256, 512 or 768 bytes.
        Bytes data(static_cast<std::size_t>(rng() % 3) * 256 + 256);
        // Few distinct values so that runs and ESCs are common.
        for (auto& x : data) x = static_cast<std::uint8_t>(std::array<int, 4>{0, 27, 27, 200}[rng() % 4]);
        // Lays runs of up to 299 copies over the data, cut off at its end. Starts are at most 40
        // bytes apart, so later runs often overwrite earlier ones, and some pass the 255 that one
        // count can hold.
        for (std::size_t i = 0; i < data.size(); i += 1 + rng() % 40) {
            const std::size_t n = std::min<std::size_t>(rng() % 300, data.size() - i);
            std::fill_n(data.begin() + static_cast<long>(i), n, data[i]);
        }
        const Bytes coded = serial::EncodeBlock(data);
        ASSERT_EQ(coded, peer::Code(data)) << "round " << round;
        Bytes back(data.size());
        ASSERT_EQ(serial::DecodeBlock(coded, back), serial::kBlockOk);
        ASSERT_EQ(back, data);
    }
}

TEST(BlockCoding, DecoderOutcomes) {
    struct Case {
        const char* name;
        Bytes coded;
        std::size_t size;
        int result;
        std::int64_t decoded;
    };
    // Results: -1 is a whole block of the expected size, 0 the bytes running out, 1 an ESC 2, 3 an
    // ESC with an unknown code, and 4 an end mark at the wrong size. The last column is how many
    // bytes were decoded by then; a run counts only when its value byte has come, so "cut short"
    // has 0.
    const std::vector<Case> cases = {
        {"whole", {1, 2, 27, 0, 254, 3, 27, 3}, 256, -1, 256},
        {"ESC 0 0 b adds nothing", {27, 0, 0, 9, 27, 0, 255, 1, 1, 27, 3}, 256, -1, 256},
        {"ESC 1", {27, 1, 27, 0, 255, 0, 27, 3}, 256, -1, 256},
        {"ESC 5", {1, 27, 5}, 256, 3, 1},
        {"ESC 2", {1, 27, 2}, 256, 1, 1},
        {"early end", {27, 0, 100, 0, 27, 3}, 256, 4, 100},
        {"513 for two sectors", {27, 0, 255, 0, 27, 0, 255, 0, 0, 0, 0, 27, 3}, 512, 4, 513},
        {"cut short", {27, 0, 255}, 256, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes out(c.size, 0xEE);
        serial::BlockDecoder decoder(out);
        // The decoder itself cannot see silence. If no byte brings a final step, this starting
        // value stands as the result.
        int result = serial::kBlockTimeout;
        for (std::uint8_t b : c.coded) {
            const auto step = decoder.Feed(b);
            if (step != serial::BlockDecoder::Step::More) {
                result = serial::ResultOf(step);
                break;
            }
        }
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(decoder.Decoded(), c.decoded) << c.name;
    }
}

TEST(BlockCoding, BytesBeyondTheBufferAreCountedNotStored) {
    Bytes out(300, 0xEE);
    // The span ends at 256 while the vector goes on to 300, so a write too far would land on the
    // 0xEE bytes. The runs give 255 + 100 = 355: one 2 fits at index 255 and the other 99 are only
    // counted.
    serial::BlockDecoder decoder(std::span<std::uint8_t>(out).first(256), 256);
    for (std::uint8_t b : Bytes{27, 0, 255, 1, 27, 0, 100, 2}) decoder.Feed(b);
    EXPECT_EQ(decoder.Decoded(), 355);
    EXPECT_EQ(out[255], 2);
    EXPECT_EQ(out[256], 0xEE);
    EXPECT_EQ(out[299], 0xEE);
}

// The line may flip two bits of one command. Each digit flipped to another
// digit moves its field by 1, 2, 4 or 8 times a power of ten; the check must
// never move with them so that the command names other sectors, another
// drive or another count and still agrees (the BBC would read or write those
// and answer as if for these). Every pair of bits of each command is flipped
// and the result read as the program reads it: a letter, then four fields of
// digits (at most eight, none at all reading as 0), each ended by CR, and
// nothing after.
TEST(LinkCommands, NoTwoFlippedBitsMakeACommandForOtherNumbersThatAgrees) {
    struct Read {
        bool whole = false;
        std::int64_t field[4] = {};
    };
    const auto readAsTheProgram = [](const std::string& line) {
        Read r;
        std::size_t i = 1;
        for (std::int64_t& value : r.field) {
            int digits = 0;
            while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
                // Digits after the eighth are counted but not added in, so the value cannot
                // overflow and the field is still refused below.
                if (++digits < 9) value = value * 10 + (line[i] - '0');
                ++i;
            }
            if (i == line.size() || line[i] != '\r' || digits > 8) return r;
            ++i;
        }
        r.whole = i == line.size();
        return r;
    };
    // Gives the check that belongs to these numbers by building their command and reading its last
    // field. The letter has no part in the sum, so 'A' serves for all three.
    const auto checkField = [](std::int64_t drive, std::int64_t first, std::int64_t count) {
        const std::string line = serial::SectorCommand('A', drive, first, count);
        // The search starts before the final CR and so finds the one ending the third field. In
        // "A0\r224\r32\r896\r" that is index 9, and the check is the three characters from index
        // 10.
        const std::size_t start = line.rfind('\r', line.size() - 2) + 1;
        return std::stoll(line.substr(start, line.size() - 1 - start));
    };
    const char letters[] = {'A', 'a', 'c'};
    int made = 0;
    for (std::int64_t drive = 0; drive < 8; ++drive)
        for (std::int64_t first : {0, 7, 224, 1280, 65504, 99968, 131040, 196563, 262112, 262143})
            for (std::int64_t count : {1, 8, 32}) {
                const std::string sent = serial::SectorCommand(letters[made++ % 3], drive, first, count);
                const std::size_t bits = sent.size() * 8;
                for (std::size_t a = 0; a < bits; ++a)
                    for (std::size_t b = a + 1; b < bits; ++b) {
                        std::string line = sent;
                        line[a / 8] = static_cast<char>(line[a / 8] ^ (1 << (a % 8)));
                        line[b / 8] = static_cast<char>(line[b / 8] ^ (1 << (b % 8)));
                        const Read r = readAsTheProgram(line);
                        // A digit and a CR differ in at least three bits, so two flips cannot move
                        // the end of a field. A line that is still whole has fields of the same
                        // lengths as the one sent.
                        if (!r.whole) continue;
                        const bool same = r.field[0] == drive && r.field[1] == first && r.field[2] == count;
                        // Flips that fall only in the letter or the check leave the three numbers
                        // as sent, which is not the case tested here.
                        if (same) continue;
                        // For example, 224 flipped to 225 raises the right check by 3, but the one
                        // flip left can move the check field only by 1, 2, 4 or 8 times a power of
                        // ten.
                        EXPECT_NE(r.field[3], checkField(r.field[0], r.field[1], r.field[2]))
                            << ::testing::PrintToString(sent) << " with bits " << a << " and " << b
                            << " flipped is obeyed as drive " << r.field[0] << ", sectors " << r.field[1]
                            << " count " << r.field[2];
                    }
            }
}

TEST(LinkCommands, Bytes) {
    // The fourth field is (9 * drive + 3 * first + 7 * count) MOD 65521, worked out by hand.
    EXPECT_EQ(serial::ReadCommand(0, 0, 2), std::string("\x41\x30\x0D\x30\x0D\x32\x0D\x31\x34\x0D"));
    // Drive, first sector, count and check go as plain decimal without padding. Here 9 + 3840 +
    // 112 = 3961 is below the modulus and stays as it is.
    EXPECT_EQ(serial::WriteCommand(1, 1280, 16), std::string("a1\r1280\r16\r3961\r"));
    EXPECT_EQ(serial::CheckCommand(5, 7, 1), std::string("c5\r7\r1\r73\r"));
    EXPECT_EQ(serial::ReadCommand(0, 224, 32), std::string("A0\r224\r32\r896\r"));
    // 63 + 299997 + 224 = 300284 = 4 * 65521 + 38200
    EXPECT_EQ(serial::ReadCommand(7, 99999, 32), std::string("A7\r99999\r32\r38200\r"));
    // 3 * 65521 is a whole number of moduli: the check wraps to 9 * drive + 7.
    EXPECT_EQ(serial::WriteCommand(2, 65521, 1), std::string("a2\r65521\r1\r25\r"));
    // The length follows the digits of the speed: 7 bytes for 9600, 8 for 19200.
    EXPECT_EQ(serial::SpeedCommand(9600), std::string(" S9600\r"));
    EXPECT_EQ(serial::SpeedCommand(19200), std::string(" S19200\r"));
    EXPECT_EQ(serial::SpeedCommand(19200).size(), 8u);
    EXPECT_EQ(serial::BufferSizeCommand(), std::string("B\r"));
    EXPECT_EQ(serial::StarCommand("MOUNT0"), std::string("*MOUNT0\r"));
    EXPECT_EQ(serial::kAbortSequence, std::string_view("\x1b\x02", 2));
}

// The BBC reads a command a character at a time before its quiet begins; a
// fence that comes sooner is taken with the command and both are dropped. On
// an emulated Model B a 16-character check followed by the fence 210 ms after
// its last byte was dropped, 240 ms after answered (a Master needs 180 ms).
TEST(LinkCommands, TheFenceAfterACheckWaitsForTheBbcToReadIt) {
    // Both checks have the measured length of 16 characters: c0, 1000, 32 and 3224 (or 2528 and
    // 7808) with four CRs. The command for sector 1000000 below has 20.
    EXPECT_GE(serial::FenceAfterCommandMs(serial::CheckCommand(0, 1000, 32)), 240);
    EXPECT_GE(serial::FenceAfterCommandMs(serial::CheckCommand(0, 2528, 32)), 240);
    // A longer command waits longer.
    EXPECT_GT(serial::FenceAfterCommandMs(serial::CheckCommand(0, 1000000, 32)),
              serial::FenceAfterCommandMs(serial::CheckCommand(0, 1000, 32)));
}

TEST(LinkReplies, ReadyAndErrorForms) {
    const std::string m = "-----BBC-----PC-----";
    const std::string e = "-----BBCerror1-----PC-----";
    struct Case {
        std::string reply;
        bool ready, console, error;
    };
    // A marker may be followed by nothing, CR or LF CR, but not CR LF. The console forms also
    // accept a marker that lost its first dash, though not its second. An error counts only once
    // its CR has come, and not with other output before it.
    const std::vector<Case> cases = {
        {m, true, true, false},
        {m + "\r", true, true, false},
        {m + "\n\r", true, true, false},
        {m + "\r\n", false, false, false},
        {m + "\rX", false, false, false},
        {m.substr(1), false, true, false},
        {m.substr(1) + "\r", false, true, false},
        {m.substr(1) + "\n\r", false, true, false},
        {m.substr(2), false, false, false},
        {"x" + m, false, false, false},
        {"", false, false, false},
        {e, false, false, false},
        {e + "\r", false, false, true},
        {e + "\n\r", false, false, true},
        {e.substr(1) + "\r", false, false, true},
        {e.substr(1) + "\n\r", false, false, true},
        {e + "\r\n", false, false, false},
        {"OUT" + e + "\r", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(serial::IsReadyReply(c.reply), c.ready) << c.reply;
        EXPECT_EQ(serial::IsConsoleReadyReply(c.reply), c.console) << c.reply;
        EXPECT_EQ(serial::IsConsoleErrorReply(c.reply), c.error) << c.reply;
    }
}

// Reading stops at the first character that is not a digit, and no leading digit gives 0. A number
// too large for 64 bits stays at the largest value instead of wrapping.
TEST(LinkReplies, LeadingNumbers) {
    EXPECT_EQ(serial::LeadingNumber("12345\r"), 12345);
    EXPECT_EQ(serial::LeadingNumber("4096"), 4096);
    EXPECT_EQ(serial::LeadingNumber(""), 0);
    EXPECT_EQ(serial::LeadingNumber("x12"), 0);
    EXPECT_EQ(serial::LeadingNumber("7 8"), 7);
    EXPECT_EQ(serial::LeadingNumber("9223372036854775807"), 9223372036854775807LL);
    EXPECT_EQ(serial::LeadingNumber("9223372036854775808"), 9223372036854775807LL);
    EXPECT_EQ(serial::LeadingNumber(std::string(500, '9')), 9223372036854775807LL);
    EXPECT_TRUE(serial::IsEsc2Reply(std::string("\x1b\x02", 2)));
    EXPECT_TRUE(serial::IsEsc2Reply(std::string("\x1b\x02\r", 3)));
    EXPECT_FALSE(serial::IsEsc2Reply(std::string("\x1b", 1)));
    EXPECT_FALSE(serial::IsEsc2Reply("12"));
}

// Hostile blocks: the decoder never writes outside its buffer.
TEST(BlockCoding, SeededFuzzStaysInsideTheBuffer) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 3000; ++round) {
        Bytes coded(rng() % 200);
        // About one byte in four is ESC and the others are 0 to 5, so runs, coded ESCs, both kinds
        // of ending and unknown codes all come up often.
        for (auto& x : coded) x = static_cast<std::uint8_t>(rng() % 4 == 0 ? 27 : rng() % 6);
        // The 16 bytes after the 256 handed to the decoder are a guard, and any change to them
        // shows a write past the end.
        Bytes out(256 + 16, 0xAB);
        const int rc = serial::DecodeBlock(coded, std::span<std::uint8_t>(out).first(256));
        ASSERT_TRUE(rc == -1 || rc == 0 || rc == 1 || rc == 3 || rc == 4);
        for (std::size_t i = 256; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAB);
    }
}

}  // namespace
