// Seeded random files: every line is well formed, addresses follow the bytes
// each line shows, and the lines together show every byte of the file once.
#include <gtest/gtest.h>

#include <random>

#include "disasm/disassembler.h"
#include "viewer/view_sink.h"

namespace {

class Lines final : public viewer::ViewSink {
public:
    void ShowData(std::string_view chunk) override { lines.emplace_back(chunk); }
    bool Open() const override { return true; }
    void SetTitle(const std::string&) override {}
    void SetName(const std::string&) override {}
    std::vector<std::string> lines;
};

TEST(DisassemblerFuzz, LinesCoverTheFileByteForByte) {
    std::mt19937 rng(1212);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint8_t> bytes(1 + rng() % 3000);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        if (bytes[0] == 0x0D) bytes[0] = 0xEA;
        const std::uint32_t load = static_cast<std::uint32_t>(rng());
        disasm::FileToList file;
        file.load = load;
        file.length = static_cast<std::int64_t>(bytes.size());
        file.bytes = bytes;
        Lines sink;
        disasm::ShowDis(file, sink);

        std::size_t at = 0;
        std::uint32_t address = load & 0xFFFF;
        for (const std::string& line : sink.lines) {
            ASSERT_GE(line.size(), 37u) << round;
            ASSERT_EQ(std::stoul(line.substr(0, 4), nullptr, 16), address) << round << ": " << line;
            // The bytes field: pairs of hex digits, each the next byte of the file (or after it).
            std::size_t n = 0;
            while (n < 4 && line[6 + 3 * n] != ' ') {
                const auto value = std::stoul(line.substr(6 + 3 * n, 2), nullptr, 16);
                if (at + n < bytes.size()) { EXPECT_EQ(value, bytes[at + n]) << round; }
                ++n;
            }
            ASSERT_GE(n, 1u);
            ASSERT_LE(n, 3u);
            const std::string mnemonic = line.substr(18, 3);
            const std::size_t expectedSize = 35 + n + ((mnemonic == "RTS" || mnemonic == "RTI") ? 2 : 1);
            EXPECT_EQ(line.size(), expectedSize) << round << ": " << line;
            EXPECT_EQ(line.back(), '\r');
            at += n;
            address = (address + static_cast<std::uint32_t>(n)) & 0xFFFF;
        }
        EXPECT_GE(at, bytes.size()) << round;
        EXPECT_LT(at, bytes.size() + 3) << round;
    }
}

}  // namespace
