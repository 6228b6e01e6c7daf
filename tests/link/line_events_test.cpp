// The table of line events (line_events.table) played on the simulated BBC.
// The emulated BBC running the real program with its real ROMs plays the same
// table (tests/e2e/bbc/line_events.mjs): every expect of the table holding on
// both is what proves the simulation the link tests and the line explorer
// rely on. The head of the table gives its form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "link/bbc_peer.h"

namespace line_events {
namespace {

// One line of the table: its first token is the operation, the rest are its arguments. Numbers
// stay as text here and are converted when the step is played.
struct Step {
    std::string op;
    std::vector<std::string> args;  // quoted arguments unescaped
};
// A named run of steps, played from a fresh BBC.
struct Case {
    std::string name;
    std::vector<Step> steps;
};

// Resolves the backslash escapes of a quoted token. A character with no meaning of its own after
// the backslash stands for itself, which is how an escaped quote or backslash gets in.
std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out.push_back(s[i]);
            continue;
        }
        const char e = s[++i];
        if (e == 'r') out.push_back('\r');
        else if (e == 'n') out.push_back('\n');
        else if (e == 'e') out.push_back('\x1b');
        else if (e == 'x') {
            // Takes two hex digits: for \x1b the digits are "1b", giving 27. Moving on by two
            // leaves i on the last digit, and the loop's own step passes it. Text that does not
            // begin with a hex digit makes stoi throw.
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else out.push_back(e);
    }
    return out;
}

// Splits the table into cases line by line. A # starts a comment only as the first character after
// the indent; later in a line it is part of a token. A path that cannot be opened gives an empty
// table, which the test's check on the number of cases catches.
std::vector<Case> ReadTable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<Case> cases;
    std::string line;
    while (std::getline(in, line)) {
        std::size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] == '#') continue;
        std::vector<std::string> tokens;
        while (i < line.size()) {
            if (line[i] == ' ' || line[i] == '\t') {
                ++i;
                continue;
            }
            std::string token;
            if (line[i] == '"') {
                for (++i; i < line.size() && line[i] != '"'; ++i) {
                    // The backslash is kept together with the character after it, so an escaped
                    // quote does not end the token; Unescape resolves the pair afterwards.
                    if (line[i] == '\\') token.push_back(line[i++]);
                    token.push_back(line[i]);
                }
                ++i;
                token = Unescape(token);
            } else {
                while (i < line.size() && line[i] != ' ' && line[i] != '\t') token.push_back(line[i++]);
            }
            tokens.push_back(token);
        }
        // Steps go to the latest case, so a case line has to come before the first step, and it
        // needs a name as its second token.
        if (tokens[0] == "case") cases.push_back({tokens[1], {}});
        else cases.back().steps.push_back({tokens[0], std::vector<std::string>(tokens.begin() + 1, tokens.end())});
    }
    return cases;
}

// The data of a write block, as the table's other reader makes it.
std::vector<std::uint8_t> BlockData(int count, std::uint32_t seed) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(count) * 256);
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The generator also steps through the bytes that are written as zero, so a byte depends
        // only on the seed and its position. The unsigned arithmetic wraps at 32 bits, and the
        // high byte is the one used.
        x = x * 1103515245u + 12345u;
        // The run of 300 zeros is longer than the 255 that the one-byte count of an ESC 0 code can
        // hold.
        out[i] = i < 300 ? 0 : static_cast<std::uint8_t>(x >> 24);
    }
    const std::string commands = "B\r*CDIR HACKED\rQ\r";
    // Text shaped like command lines is planted at 320, 920, 1520 and so on, after the zeros. Its
    // 17 bytes must end before the last byte of the data, so a block of one sector gets none and a
    // block of two gets one.
    for (std::size_t at = 320; at + commands.size() < out.size(); at += 600) std::copy(commands.begin(), commands.end(), out.begin() + static_cast<long>(at));
    return out;
}

// A disc of 2560 sectors: a sound free-space map (its two check bytes summed
// as ADFS sums them), the rest a pattern.
std::vector<std::uint8_t> Disc() {
    std::vector<std::uint8_t> d(2560 * 256);
    // i * 7 repeats after 256 bytes, so without the sector number added all sectors would be
    // alike. As it is, sector 7 starts with 7 and sector 8 with 8, and a read from the wrong
    // neighbour shows.
    for (std::size_t i = 7 * 256; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    // Stores a number in three bytes, lowest first: 2560 (hex 0A00) becomes 00 0A 00.
    auto put24 = [&](std::size_t at, unsigned v) {
        for (int k = 0; k < 3; ++k) d[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    // The map has one free space, from sector 7 to the end of the disc: its start is in sector 0,
    // its length in sector 1. The 3 at 0x1FE is the length in bytes of that single entry.
    put24(0, 7);
    put24(0xFC, 2560);
    put24(0x100, 2560 - 7);
    d[0x1FE] = 3;
    // Adds the 255 bytes below the check byte from the top down, starting at 255 and feeding each
    // carry into the next addition; the last carry is dropped. Sector 0 holds 10 at 0xFD and 7 at
    // 0: 255 + 10 leaves 9 carry 1, the next step makes 10, and the 7 makes 17. The map must be
    // filled in before this runs.
    auto sum = [&](std::size_t base) {
        unsigned a = 255, c = 0;
        for (int i = 0xFE; i >= 0; --i) {
            const unsigned t = a + d[base + static_cast<std::size_t>(i)] + c;
            a = t & 255;
            c = t >> 8;
        }
        return static_cast<std::uint8_t>(a);
    };
    d[0xFF] = sum(0);
    d[0x1FF] = sum(256);
    return d;
}

// Decodes a coded block at the start of `s`: its data and the length of its
// code, or -1 when it does not end with ESC 3.
long Decode(const std::string& s, std::size_t from, std::vector<std::uint8_t>& data) {
    // The data is appended to what the caller passes in, and on a -1 it holds whatever was decoded
    // up to there.
    for (std::size_t i = from; i < s.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(s[i]);
        if (b != 27) {
            data.push_back(b);
            continue;
        }
        if (++i >= s.size()) return -1;
        const auto code = static_cast<std::uint8_t>(s[i]);
        if (code == 0 && i + 2 < s.size()) {
            // The count comes before the value: ESC 0 5 65 stands for five bytes of 65. A run cut
            // off before its value falls through to the -1 below.
            data.insert(data.end(), static_cast<std::uint8_t>(s[i + 1]), static_cast<std::uint8_t>(s[i + 2]));
            i += 2;
        } else if (code == 1) {
            data.push_back(27);
        } else if (code == 3) {
            // The length includes the ESC 3 itself: one plain byte and the end code give 3.
            return static_cast<long>(i + 1 - from);
        } else {
            return -1;
        }
    }
    return -1;
}

// Whether what the PC read matches an expect of the table (see its head).
bool Matches(const std::string& got, const std::string& expected, const std::vector<std::uint8_t>& block,
             const std::vector<std::uint8_t>& disc) {
    // A piece of the expect. An empty token means the literal is to be compared; otherwise a and b
    // are the first sector and the number of sectors, for the tokens that take them.
    struct Part {
        std::string literal;
        std::string token;
        long a = 0, b = 0;
    };
    std::vector<Part> parts;
    for (std::size_t i = 0; i < expected.size();) {
        if (expected[i] != '{') {
            const std::size_t next = expected.find('{', i);
            parts.push_back({expected.substr(i, next - i), "", 0, 0});
            i = next == std::string::npos ? expected.size() : next;
            continue;
        }
        const std::size_t close = expected.find('}', i);
        std::istringstream words(expected.substr(i + 1, close - i - 1));
        Part p;
        std::string a, b;
        words >> p.token >> a >> b;
        if (p.token == "crc") {
            // The offsets count coded bytes of the block as it stands now, after any damage or
            // insert. The check depends on nothing that was read, so it is worked out here and
            // becomes a plain literal in decimal.
            const long to = b == "end" ? static_cast<long>(block.size()) : std::stol(b);
            p.literal = std::to_string(peer::Crc(std::vector<std::uint8_t>(block.begin() + std::stol(a), block.begin() + to)));
            p.token.clear();
        } else if (!a.empty()) {
            p.a = std::stol(a);
            p.b = std::stol(b);
        }
        parts.push_back(p);
        i = close + 1;
    }
    // Says whether the parts from k on match what was read from i to its very end. It calls itself
    // for the rest, so that any and some can try another length when a later part fails. i never
    // passes the end of got, because it moves on only after a comparison has succeeded.
    std::function<bool(std::size_t, std::size_t)> at = [&](std::size_t i, std::size_t k) -> bool {
        if (k == parts.size()) return i == got.size();
        const Part& p = parts[k];
        if (p.token.empty()) return got.compare(i, p.literal.size(), p.literal) == 0 && at(i + p.literal.size(), k + 1);
        if (p.token == "any" || p.token == "some") {
            // Tries the longest stretch first. With 5 bytes read and i at 2, any tries the ends 5,
            // 4, 3 and 2, while some stops at 3 because it has to take at least one byte.
            for (std::size_t j = got.size() + 1; j-- > i + (p.token == "some" ? 1 : 0);)
                if (at(j, k + 1)) return true;
            return false;
        }
        if (p.token == "check") {
            const auto first = disc.begin() + p.a * 256;
            const std::string crc = std::to_string(peer::Crc(std::vector<std::uint8_t>(first, first + p.b * 256)));
            return got.compare(i, crc.size(), crc) == 0 && at(i + crc.size(), k + 1);
        }
        if (p.token == "read") {
            std::vector<std::uint8_t> data;
            const long n = Decode(got, i, data);
            if (n < 0) return false;
            const auto first = disc.begin() + p.a * 256;
            if (data != std::vector<std::uint8_t>(first, first + p.b * 256)) return false;
            // This check is over the coded bytes as they were sent, ESC 3 included, not over the
            // decoded sectors, and a CR must follow it.
            const std::string crc =
                std::to_string(peer::Crc(std::vector<std::uint8_t>(got.begin() + static_cast<long>(i), got.begin() + static_cast<long>(i) + n))) + "\r";
            return got.compare(i + static_cast<std::size_t>(n), crc.size(), crc) == 0 && at(i + static_cast<std::size_t>(n) + crc.size(), k + 1);
        }
        ADD_FAILURE() << "unknown token {" << p.token << "}";
        return false;
    };
    return at(0, 0);
}

// The simulated BBC set up as the emulated one is: the program typed answers
// a buffer of 8192, its replies end with CR, drive 1 is empty.
struct Player {
    Player() {
        bbc.speed = bbc.agreedSpeed = 19200;
        bbc.bufferSize = 8192;
        bbc.readyForm = "\r";
        bbc.emptyDrives = "1";
        bbc.disc = Disc();
    }
    // Time runs to t (ms); what the BBC sends is read.
    void RunTo(double t) {
        while (now < t) {
            // Stops at each whole millisecond on the way, so the BBC is asked for its bytes as
            // they fall due: from 2.3 to 4.5 the stops are 3, 4 and 4.5.
            now = std::min(t, std::floor(now) + 1);
            std::uint8_t b = 0;
            while (bbc.Pull(static_cast<std::int64_t>(now), b)) got.push_back(static_cast<char>(b));
        }
    }
    // The PC writes bytes at a speed, one every gap ms at most as fast as the line.
    void Send(const std::string& bytes, int baud, double gap) {
        // A byte takes ten bits on the line: about 0.52 ms at 19200 baud and 8.33 ms at 1200.
        const double frame = 10000.0 / baud;
        double start = now;
        for (char c : bytes) {
            // A byte cannot start before the one ahead of it has left the line. At 1200 baud a gap
            // of 5 ms therefore has no effect, while a gap of 10 ms sets the pace.
            start = std::max(start, lineFree);
            lineFree = start + frame;
            // What the BBC sends up to the moment the byte has fully arrived is read first, and
            // only then does the BBC get the byte.
            RunTo(lineFree);
            bbc.Receive(static_cast<std::uint8_t>(c), static_cast<std::int64_t>(lineFree), baud);
            start += gap;
        }
    }
    peer::BbcPeer bbc;
    double now = 0, lineFree = 0;
    std::string got;
};

std::string Shown(const std::string& s) {
    // Long texts such as coded sectors are given by their length only, to keep the failure message
    // readable.
    if (s.size() > 80) return std::to_string(s.size()) + " bytes";
    std::string out = "\"";
    for (char c : s) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b >= 32 && b < 127) out.push_back(c);
        else out += "\\x" + std::string{"0123456789abcdef"[b >> 4], "0123456789abcdef"[b & 15]};
    }
    return out + "\"";
}

TEST(LineEvents, TheSimulatedBbcAnswersEveryEventAsTheRealProgramDoes) {
    const std::vector<Case> table = ReadTable(std::string(SECTROVE_SOURCE_ROOT) + "/tests/link/line_events.table");
    // Keeps the test from passing on a table that is missing or was read only in part.
    ASSERT_GT(table.size(), 30u);
    for (const Case& c : table) {
        // The BBC, the clock and the block are new for each case, so nothing is carried from one
        // case to the next.
        Player p;
        std::vector<std::uint8_t> block;
        for (const Step& s : c.steps) {
            const auto num = [&](std::size_t i) { return std::stod(s.args[i]); };
            if (s.op == "send") p.Send(s.args[2], static_cast<int>(num(0)), num(1));
            else if (s.op == "listen") continue;  // the simulated line does not garble what the BBC sends
            else if (s.op == "wait") p.RunTo(p.now + num(0));
            else if (s.op == "block") block = peer::Code(BlockData(static_cast<int>(num(0)), static_cast<std::uint32_t>(num(1))));
            else if (s.op == "damage") block[static_cast<std::size_t>(num(0))] = static_cast<std::uint8_t>(num(1));
            else if (s.op == "insert") {
                // A negative place counts from the end: -2 inserts in front of the last two bytes.
                const long at = static_cast<long>(num(0));
                block.insert(at < 0 ? block.end() + at : block.begin() + at, s.args[1].begin(), s.args[1].end());
            } else if (s.op == "sendblock") {
                const long from = static_cast<long>(num(2));
                const long to = s.args[3] == "end" ? static_cast<long>(block.size()) : static_cast<long>(num(3));
                p.Send(std::string(block.begin() + from, block.begin() + to), static_cast<int>(num(0)), num(1));
            } else if (s.op == "disc") {
                if (s.args[0] == "in") p.bbc.InsertDisc(static_cast<std::int64_t>(p.now));
                else p.bbc.discIn = false;
            } else if (s.op == "expect") {
                std::string got;
                // Takes what was read and leaves it empty, so the next expect sees only the bytes
                // that come after this one.
                got.swap(p.got);
                if (!Matches(got, s.args[0], block, p.bbc.disc)) {
                    ADD_FAILURE() << c.name << ": expected " << Shown(s.args[0]) << ", read " << Shown(got);
                    // Later steps build on this reply, so the rest of the case is dropped; the
                    // other cases still run.
                    break;
                }
            } else {
                FAIL() << "unknown step " << s.op;
            }
        }
    }
}

}  // namespace
}  // namespace line_events
