// Every opcode against an independent disassembler: Debian's da65 (package
// cc65) for the 65SC02, the 65C02 without the Rockwell bit instructions.
// Mnemonic, addressing form, operand value and instruction length must agree;
// the few opcodes where this listing intends something else are named.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include "disasm/disassembler.h"
#include "support/temp_dir.h"

namespace {

struct Decoded {
    std::string mnemonic;  // upper case; ".BYTE" for a byte that is no instruction
    std::string form;      // the operand with its number replaced by N
    long value = -1;       // the operand's number, -1 when it has none
    int length = 0;
};

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Splits an operand such as "&1234,X", "#$34", "L2036" into its form and number.
void SplitOperand(const std::string& operand, Decoded& d) {
    static const std::regex number("(?:[&$]|L)([0-9A-F]+)");
    std::smatch m;
    if (std::regex_search(operand, m, number)) {
        d.value = std::stol(m[1].str(), nullptr, 16);
        d.form = m.prefix().str() + "N" + m.suffix().str();
    } else {
        d.form = operand;
    }
}

std::optional<Decoded> Da65(const std::filesystem::path& file) {
    const std::string command =
        "da65 --cpu 65sc02 --start-addr 0x2000 --comments 4 '" + file.string() + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::vector<std::string> code;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        // Instruction lines are indented and carry "; address bytes" comments.
        if (line.rfind("        ", 0) == 0 && line.find("; 2") != std::string::npos) code.push_back(line);
    }
    if (::pclose(pipe) != 0 || code.empty()) return std::nullopt;
    Decoded d;
    const std::string first = code[0];
    const std::string instruction = first.substr(0, first.find(';'));
    std::istringstream words(instruction);
    std::string mnemonic, operand;
    words >> mnemonic >> operand;
    d.mnemonic = Upper(mnemonic);
    SplitOperand(Upper(operand), d);
    if (d.mnemonic == ".BYTE") d.form.clear(), d.value = -1;
    // The length is where the next line starts (or the end of the 3-byte file).
    int next = 0x2003;
    if (code.size() > 1) next = std::stoi(code[1].substr(code[1].find(';') + 2, 4), nullptr, 16);
    d.length = next - 0x2000;
    return d;
}

Decoded Ours(std::uint8_t opcode) {
    const std::uint8_t code[3] = {opcode, 0x34, 0x12};
    int n = 0;
    const std::string line = disasm::DisassemblyLine(0x2000, code, &n);
    Decoded d;
    d.mnemonic = line.substr(18, 3);
    std::string operand = line.substr(23, 12);
    operand.erase(operand.find_last_not_of(' ') + 1);
    SplitOperand(operand, d);
    d.length = n;
    return d;
}

TEST(Da65CrossCheck, EveryOpcodeAgreesButTheIntendedDifferences) {
    if (std::system("command -v da65 >/dev/null 2>&1") != 0)
        FAIL() << "da65 is missing: install the Debian package cc65 (scripts/install-deps)";
    // What this listing shows on purpose where da65 differs.
    const std::map<int, std::string> intended{
        {0xF4, "NOP of one byte, where da65 has no instruction"},
    };
    TempDir dir;
    int compared = 0, intendedSeen = 0;
    for (int op = 0; op < 256; ++op) {
        const auto file = dir / ("op" + std::to_string(op) + ".bin");
        {
            std::ofstream out(file, std::ios::binary);
            out.put(static_cast<char>(op)).put(0x34).put(0x12);
        }
        const auto theirs = Da65(file);
        ASSERT_TRUE(theirs) << "da65 failed on opcode " << op;
        const Decoded ours = Ours(static_cast<std::uint8_t>(op));
        const bool same = ours.mnemonic == "???"
                              ? theirs->mnemonic == ".BYTE" && ours.length == 1
                              : ours.mnemonic == theirs->mnemonic && ours.form == theirs->form &&
                                    ours.value == theirs->value && ours.length == theirs->length;
        if (intended.count(op)) {
            EXPECT_FALSE(same) << "opcode " << op << " now agrees: " << intended.at(op);
            ++intendedSeen;
            continue;
        }
        EXPECT_TRUE(same) << std::hex << "opcode &" << op << ": ours " << ours.mnemonic << " " << ours.form << " "
                          << ours.value << " (" << ours.length << " bytes), da65 " << theirs->mnemonic << " "
                          << theirs->form << " " << theirs->value << " (" << theirs->length << " bytes)";
        ++compared;
    }
    EXPECT_EQ(compared + intendedSeen, 256);
}

TEST(Da65CrossCheck, OpcodeCounts) {
    int defined = 0;
    for (int op = 0; op < 256; ++op) defined += Ours(static_cast<std::uint8_t>(op)).mnemonic != "???";
    EXPECT_EQ(defined, 179);
}

}  // namespace
