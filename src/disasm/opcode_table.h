// The 65C02 opcode table: a mnemonic and an operand format for each of the 256
// opcode values. Beside the NMOS 6502's instructions it holds the 65C02's BRA,
// PHX, PHY, PLX, PLY, STZ, TRB, TSB, the zero page indirect mode, BIT with
// immediate and indexed operands, JMP (abs,X) and INC A / DEC A; not the
// Rockwell bit instructions. &F4 is a one-byte NOP and BRK is one byte long. A
// value that is no instruction is "???", one byte long.
#pragma once

#include <array>
#include <cstdint>

namespace disasm {

// Operand formats. In a template, l stands for the byte after the opcode, h for
// the one after that (both as two hex digits) and r for a branch target (four).
enum class Format : std::uint8_t {
    kImplied,
    kImmediate,
    kZeroPage,
    kAbsolute,
    kZeroPageX,
    kZeroPageY,
    kAbsoluteX,
    kAbsoluteY,
    kIndexedIndirect,
    kIndirectIndexed,
    kAccumulator,
    kIndirect,
    kRelative,
    kAbsoluteIndexedIndirect,
    kZeroPageIndirect,
};
inline constexpr std::size_t kFormatCount = 15;

struct Opcode {
    const char* mnemonic;  // three letters, or "???"
    Format format;
};

struct FormatInfo {
    const char* operandTemplate;
    int length;  // bytes of the instruction, opcode included
};

const Opcode& OpcodeOf(std::uint8_t opcode);
const FormatInfo& FormatOf(Format format);

}  // namespace disasm
