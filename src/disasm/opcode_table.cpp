/*
 * Holds the constant data that drives decoding, in two steps: the opcode byte selects a mnemonic
 * and a format, and the format selects an operand template and an instruction length. For &B1 the
 * first table gives LDA with kIndirectIndexed, and the second gives "(&l),Y" and 2 bytes. Both
 * tables are found by position alone, so the order of their rows is part of their meaning. Nothing
 * here changes at run time, and the references handed out stay valid for the whole run.
 */
#include "disasm/opcode_table.h"

namespace disasm {
namespace {

using enum Format;

// Row by the opcode's high hex digit, four opcodes to a line.
constexpr std::array<Opcode, 256> kOpcodes{{
    // 0x
    {"BRK", kImplied}, {"ORA", kIndexedIndirect}, {"???", kImplied}, {"???", kImplied},
    {"TSB", kZeroPage}, {"ORA", kZeroPage}, {"ASL", kZeroPage}, {"???", kImplied},
    {"PHP", kImplied}, {"ORA", kImmediate}, {"ASL", kAccumulator}, {"???", kImplied},
    {"TSB", kAbsolute}, {"ORA", kAbsolute}, {"ASL", kAbsolute}, {"???", kImplied},
    // 1x
    {"BPL", kRelative}, {"ORA", kIndirectIndexed}, {"ORA", kZeroPageIndirect}, {"???", kImplied},
    {"TRB", kZeroPage}, {"ORA", kZeroPageX}, {"ASL", kZeroPageX}, {"???", kImplied},
    {"CLC", kImplied}, {"ORA", kAbsoluteY}, {"INC", kAccumulator}, {"???", kImplied},
    {"TRB", kAbsolute}, {"ORA", kAbsoluteX}, {"ASL", kAbsoluteX}, {"???", kImplied},
    // 2x
    {"JSR", kAbsolute}, {"AND", kIndexedIndirect}, {"???", kImplied}, {"???", kImplied},
    {"BIT", kZeroPage}, {"AND", kZeroPage}, {"ROL", kZeroPage}, {"???", kImplied},
    {"PLP", kImplied}, {"AND", kImmediate}, {"ROL", kAccumulator}, {"???", kImplied},
    {"BIT", kAbsolute}, {"AND", kAbsolute}, {"ROL", kAbsolute}, {"???", kImplied},
    // 3x
    {"BMI", kRelative}, {"AND", kIndirectIndexed}, {"AND", kZeroPageIndirect}, {"???", kImplied},
    {"BIT", kZeroPageX}, {"AND", kZeroPageX}, {"ROL", kZeroPageX}, {"???", kImplied},
    {"SEC", kImplied}, {"AND", kAbsoluteY}, {"DEC", kAccumulator}, {"???", kImplied},
    {"BIT", kAbsoluteX}, {"AND", kAbsoluteX}, {"ROL", kAbsoluteX}, {"???", kImplied},
    // 4x
    {"RTI", kImplied}, {"EOR", kIndexedIndirect}, {"???", kImplied}, {"???", kImplied},
    {"???", kImplied}, {"EOR", kZeroPage}, {"LSR", kZeroPage}, {"???", kImplied},
    {"PHA", kImplied}, {"EOR", kImmediate}, {"LSR", kAccumulator}, {"???", kImplied},
    {"JMP", kAbsolute}, {"EOR", kAbsolute}, {"LSR", kAbsolute}, {"???", kImplied},
    // 5x
    {"BVC", kRelative}, {"EOR", kIndirectIndexed}, {"EOR", kZeroPageIndirect}, {"???", kImplied},
    {"???", kImplied}, {"EOR", kZeroPageX}, {"LSR", kZeroPageX}, {"???", kImplied},
    {"CLI", kImplied}, {"EOR", kAbsoluteY}, {"PHY", kImplied}, {"???", kImplied},
    {"???", kImplied}, {"EOR", kAbsoluteX}, {"LSR", kAbsoluteX}, {"???", kImplied},
    // 6x
    {"RTS", kImplied}, {"ADC", kIndexedIndirect}, {"???", kImplied}, {"???", kImplied},
    {"STZ", kZeroPage}, {"ADC", kZeroPage}, {"ROR", kZeroPage}, {"???", kImplied},
    {"PLA", kImplied}, {"ADC", kImmediate}, {"ROR", kAccumulator}, {"???", kImplied},
    {"JMP", kIndirect}, {"ADC", kAbsolute}, {"ROR", kAbsolute}, {"???", kImplied},
    // 7x
    {"BVS", kRelative}, {"ADC", kIndirectIndexed}, {"ADC", kZeroPageIndirect}, {"???", kImplied},
    {"STZ", kZeroPageX}, {"ADC", kZeroPageX}, {"ROR", kZeroPageX}, {"???", kImplied},
    {"SEI", kImplied}, {"ADC", kAbsoluteY}, {"PLY", kImplied}, {"???", kImplied},
    {"JMP", kAbsoluteIndexedIndirect}, {"ADC", kAbsoluteX}, {"ROR", kAbsoluteX}, {"???", kImplied},
    // 8x
    {"BRA", kRelative}, {"STA", kIndexedIndirect}, {"???", kImplied}, {"???", kImplied},
    {"STY", kZeroPage}, {"STA", kZeroPage}, {"STX", kZeroPage}, {"???", kImplied},
    {"DEY", kImplied}, {"BIT", kImmediate}, {"TXA", kImplied}, {"???", kImplied},
    {"STY", kAbsolute}, {"STA", kAbsolute}, {"STX", kAbsolute}, {"???", kImplied},
    // 9x
    {"BCC", kRelative}, {"STA", kIndirectIndexed}, {"STA", kZeroPageIndirect}, {"???", kImplied},
    {"STY", kZeroPageX}, {"STA", kZeroPageX}, {"STX", kZeroPageY}, {"???", kImplied},
    {"TYA", kImplied}, {"STA", kAbsoluteY}, {"TXS", kImplied}, {"???", kImplied},
    {"STZ", kAbsolute}, {"STA", kAbsoluteX}, {"STZ", kAbsoluteX}, {"???", kImplied},
    // Ax
    {"LDY", kImmediate}, {"LDA", kIndexedIndirect}, {"LDX", kImmediate}, {"???", kImplied},
    {"LDY", kZeroPage}, {"LDA", kZeroPage}, {"LDX", kZeroPage}, {"???", kImplied},
    {"TAY", kImplied}, {"LDA", kImmediate}, {"TAX", kImplied}, {"???", kImplied},
    {"LDY", kAbsolute}, {"LDA", kAbsolute}, {"LDX", kAbsolute}, {"???", kImplied},
    // Bx
    {"BCS", kRelative}, {"LDA", kIndirectIndexed}, {"LDA", kZeroPageIndirect}, {"???", kImplied},
    {"LDY", kZeroPageX}, {"LDA", kZeroPageX}, {"LDX", kZeroPageY}, {"???", kImplied},
    {"CLV", kImplied}, {"LDA", kAbsoluteY}, {"TSX", kImplied}, {"???", kImplied},
    {"LDY", kAbsoluteX}, {"LDA", kAbsoluteX}, {"LDX", kAbsoluteY}, {"???", kImplied},
    // Cx
    {"CPY", kImmediate}, {"CMP", kIndexedIndirect}, {"???", kImplied}, {"???", kImplied},
    {"CPY", kZeroPage}, {"CMP", kZeroPage}, {"DEC", kZeroPage}, {"???", kImplied},
    {"INY", kImplied}, {"CMP", kImmediate}, {"DEX", kImplied}, {"???", kImplied},
    {"CPY", kAbsolute}, {"CMP", kAbsolute}, {"DEC", kAbsolute}, {"???", kImplied},
    // Dx
    {"BNE", kRelative}, {"CMP", kIndirectIndexed}, {"CMP", kZeroPageIndirect}, {"???", kImplied},
    {"???", kImplied}, {"CMP", kZeroPageX}, {"DEC", kZeroPageX}, {"???", kImplied},
    {"CLD", kImplied}, {"CMP", kAbsoluteY}, {"PHX", kImplied}, {"???", kImplied},
    {"???", kImplied}, {"CMP", kAbsoluteX}, {"DEC", kAbsoluteX}, {"???", kImplied},
    // Ex
    {"CPX", kImmediate}, {"SBC", kIndexedIndirect}, {"???", kImplied}, {"???", kImplied},
    {"CPX", kZeroPage}, {"SBC", kZeroPage}, {"INC", kZeroPage}, {"???", kImplied},
    {"INX", kImplied}, {"SBC", kImmediate}, {"NOP", kImplied}, {"???", kImplied},
    {"CPX", kAbsolute}, {"SBC", kAbsolute}, {"INC", kAbsolute}, {"???", kImplied},
    // Fx
    {"BEQ", kRelative}, {"SBC", kIndirectIndexed}, {"SBC", kZeroPageIndirect}, {"???", kImplied},
    {"NOP", kImplied}, {"SBC", kZeroPageX}, {"INC", kZeroPageX}, {"???", kImplied},
    {"SED", kImplied}, {"SBC", kAbsoluteY}, {"PLX", kImplied}, {"???", kImplied},
    {"???", kImplied}, {"SBC", kAbsoluteX}, {"INC", kAbsoluteX}, {"???", kImplied},
}};

// Rows stand in the order of the Format enumerators; a row out of place would give both a wrong
// operand and a wrong length, and the sweep would then lose step with the code. Each length is one
// for the opcode plus one for each operand byte the template uses: "&hl" has two, so 3, while "&r"
// has one, so 2. Lower-case l, h and r are replaced when a line is built, and other characters are
// copied as they are. A missing row would compile, but with a null template and length 0.
constexpr std::array<FormatInfo, kFormatCount> kFormats{{
    {"", 1},          // implied
    {"#&l", 2},       // immediate
    {"&l", 2},        // zero page
    {"&hl", 3},       // absolute
    {"&l,X", 2},      // zero page indexed by X
    {"&l,Y", 2},      // zero page indexed by Y
    {"&hl,X", 3},     // absolute indexed by X
    {"&hl,Y", 3},     // absolute indexed by Y
    {"(&l,X)", 2},    // indexed indirect
    {"(&l),Y", 2},    // indirect indexed
    {"A", 1},         // accumulator
    {"(&hl)", 3},     // absolute indirect (JMP)
    {"&r", 2},        // relative (branches)
    {"(&hl,X)", 3},   // absolute indexed indirect (JMP)
    {"(&l)", 2},      // zero page indirect
}};

}  // namespace

// The index needs no range check, as a std::uint8_t covers exactly the 256 rows. The high digit
// picks the block and the low digit the place in it: &6C is the thirteenth entry of block 6x, JMP
// with kIndirect. Bytes that are no instruction have a row too, with kImplied, so a caller gets a
// usable format and a length of 1 for them and can step on. An entry added or dropped in the
// middle would shift all the opcodes after it.
const Opcode& OpcodeOf(std::uint8_t opcode) { return kOpcodes[opcode]; }

// The enumerators count up from 0 without gaps, so the cast is the row number: kRelative is 12 and
// finds "&r" with length 2, and kZeroPageIndirect is 14, the last row. The index is not checked,
// so the argument must be a real enumerator. A new format needs its enumerator, its row at the
// same position and a higher kFormatCount together. Its length must be at least 1, since the sweep
// advances by it and would otherwise stay on the same byte.
const FormatInfo& FormatOf(Format format) { return kFormats[static_cast<std::size_t>(format)]; }

}  // namespace disasm
