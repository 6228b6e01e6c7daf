// A 65C02 disassembly of a file: a straight sweep from its first byte to its
// end, one line per instruction, with address, bytes, mnemonic, operand and
// the bytes as characters. It does not follow jumps or tell code from data; a
// byte that is no instruction is "???" and the sweep goes on with the next.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace viewer {
class ViewSink;
struct ViewSubject;
}  // namespace viewer

namespace disasm {

// The whole output for a file that looks like a tokenised BBC BASIC program.
inline constexpr char kBasicRefusal[] = "This appears to be a BASIC program";

// One disassembly line for the instruction whose opcode is code[0] at
// `address` (shown modulo &10000), its CR (two after RTS and RTI) included.
// code must hold three bytes: the opcode and the two after it. Sets *length
// to the bytes the instruction takes (1 to 3).
std::string DisassemblyLine(std::int64_t address, const std::uint8_t* code, int* length);

// The file to list.
struct FileToList {
    std::string name;
    std::uint32_t load = 0;           // its low 16 bits are the start address
    std::int64_t length = 0;          // the catalogue's length
    std::span<const std::uint8_t> bytes;  // the file's bytes on the disc; fewer than
                                          // `length` when the file runs off the disc
    // A byte after `bytes` by its index from the file's start: the disc's bytes
    // that follow the file (its last instruction's operands); null reads 0.
    std::function<std::uint8_t(std::int64_t index)> after;
};

// Lists the file through the sink and sets its title and name. The sweep ends
// at the file's end, or at the disc's end when the file runs past it.
void ShowDis(const FileToList& file, viewer::ViewSink& sink);

// ShowDis of a view request's file: its bytes and the disc bytes after it as
// the request read them (from the current disc when it read none).
void ShowDis(const viewer::ViewSubject& subject, viewer::ViewSink& sink);

// Registers the disassembly with the file view window (view kind 12).
void RegisterProducers();

}  // namespace disasm
