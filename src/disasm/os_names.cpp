#include "disasm/os_names.h"

#include <array>

namespace Module5 {
namespace {

struct Entry {
    std::uint8_t low;
    const char* name;  // four characters, "cli " with its blank
};

// Searched in order; a low byte of &FF ends the table and is never named.
constexpr std::array<Entry, 16> kEntries{{
    {0xB9, "rdrm"}, {0xC2, "even"}, {0xCE, "find"}, {0xD1, "gbpb"}, {0xD4, "bput"}, {0xD7, "bget"},
    {0xDA, "args"}, {0xDD, "file"}, {0xE0, "rdch"}, {0xE3, "asci"}, {0xE7, "newl"}, {0xEE, "wrch"},
    {0xF1, "word"}, {0xF4, "byte"}, {0xF7, "cli "}, {0xFF, nullptr},
}};

}  // namespace

std::int64_t os(std::uint8_t low, std::uint8_t high, std::string& line) {
    if (high != 0xFF) return 0;
    for (const Entry& entry : kEntries) {
        if (entry.low == 0xFF) return 0;
        if (entry.low == low) {
            line += "os";
            line += entry.name;
            return 6;
        }
    }
    return 0;
}

}  // namespace Module5
