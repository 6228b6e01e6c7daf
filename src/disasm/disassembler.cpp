/*
 * Turns a file's bytes into 65C02 listing text, one string per instruction, and hands each to a
 * view sink. A view request first becomes a FileToList, read from the disc if it came without
 * bytes; the sweep then formats a line at the current offset and moves on by the length that line
 * reports. Offset and address advance together, so a wrong length would misplace all later lines.
 */
#include "disasm/disassembler.h"

#include <algorithm>
#include <vector>

#include "disasm/opcode_table.h"
#include "disasm/os_names.h"
#include "disc/entry_bytes.h"
#include "viewer/view_kinds.h"
#include "viewer/view_sink.h"

namespace disasm {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::uint8_t kJsr = 0x20, kJmpAbsolute = 0x4C, kRts = 0x60, kRti = 0x40;
// Three bytes at three characters each take 9, so the padding count, which is unsigned, cannot
// wrap below zero.
constexpr std::size_t kBytesField = 12;
// The widest operand, such as "(&1234,X)", takes 9 characters; a longer template or name needs a
// wider field.
constexpr std::size_t kOperandField = 12;

void AppendHex(std::string& text, std::uint32_t value, int digits) {
    for (int d = digits - 1; d >= 0; --d) text += kHex[(value >> (4 * d)) & 0xF];
}

// The byte as the character column shows it: top bit cleared, "." below 31 and for 127.
char Printable(std::uint8_t byte) {
    // Masking comes first, so &8D becomes &0D and shows as ".": a raw CR here would break the line
    // early.
    const std::uint8_t c = byte & 0x7F;
    return (c < 31 || c == 127) ? '.' : static_cast<char>(c);
}

}  // namespace

std::string DisassemblyLine(std::int64_t address, const std::uint8_t* code, int* length) {
    const Opcode& op = OpcodeOf(code[0]);
    const FormatInfo& format = FormatOf(op.format);
    const int n = format.length;
    *length = n;

    std::string line;
    line.reserve(48);
    AppendHex(line, static_cast<std::uint32_t>(address & 0xFFFF), 4);
    line += "  ";
    const std::size_t bytesFrom = line.size();
    for (int i = 0; i < n; ++i) {
        AppendHex(line, code[i], 2);
        line += ' ';
    }
    line.append(kBytesField - (line.size() - bytesFrom), ' ');
    line += op.mnemonic;
    line += "  ";

    const std::size_t operandFrom = line.size();
    // The opcode test must come first, because os() appends to the line when it finds a name: 20
    // EE FF gives "oswrch", and the template is then skipped.
    const bool named = (code[0] == kJsr || code[0] == kJmpAbsolute) && Module5::os(code[1], code[2], line) > 0;
    if (!named) {
        for (const char* t = format.operandTemplate; *t; ++t) {
            switch (*t) {
                case 'l': AppendHex(line, code[1], 2); break;
                case 'h': AppendHex(line, code[2], 2); break;
                case 'r': {
                    // The operand is signed and counts from the next instruction: at &1000, &FE is
                    // -2 and the target is &1000 again. The mask wraps targets around the 64K
                    // space.
                    const int displacement = code[1] >= 128 ? code[1] - 256 : code[1];
                    AppendHex(line, static_cast<std::uint32_t>((address + 2 + displacement) & 0xFFFF), 4);
                    break;
                }
                default: line += *t; break;
            }
        }
    }
    line.append(kOperandField - (line.size() - operandFrom), ' ');

    for (int i = 0; i < n; ++i) line += Printable(code[i]);
    if (code[0] == kRts || code[0] == kRti) line += '\r';
    line += '\r';
    return line;
}

void ShowDis(const FileToList& file, viewer::ViewSink& sink) {
    sink.SetName(file.name);
    sink.SetTitle("Disassemble File - " + file.name);
    if (file.length <= 0) return;  // nothing to list, and no last byte to test

    const auto byteAt = [&file](std::int64_t index) -> std::uint8_t {
        if (index >= 0 && index < static_cast<std::int64_t>(file.bytes.size()))
            return file.bytes[static_cast<std::size_t>(index)];
        return file.after ? file.after(index) : 0;
    };
    // The last byte is located by the catalogue's length, so for a file cut short by the disc's
    // end it comes from `after`, or is 0.
    if (byteAt(0) == 0x0D && byteAt(file.length - 1) == 0xFF) {
        sink.ShowData(kBasicRefusal);
        return;
    }

    // A length from a damaged catalogue can reach far past the disc: the sweep
    // stops where the file's bytes on the disc end.
    const std::int64_t end = std::min<std::int64_t>(file.length, static_cast<std::int64_t>(file.bytes.size()));
    std::int64_t address = file.load & 0xFFFF;
    for (std::int64_t offset = 0; offset < end && sink.Open();) {
        // The last instruction may start inside the file and take its operands from beyond it.
        const std::uint8_t code[3] = {byteAt(offset), byteAt(offset + 1), byteAt(offset + 2)};
        int n = 1;
        sink.ShowData(DisassemblyLine(address, code, &n));
        offset += n;
        address += n;
    }
}

void ShowDis(const viewer::ViewSubject& subject, viewer::ViewSink& sink) {
    std::vector<std::uint8_t> bytes = subject.bytes;
    std::vector<std::uint8_t> after = subject.after;
    const std::int64_t length = std::max<std::int64_t>(subject.length, 0);
    if (bytes.empty() && length > 0) {
        // A request that did not read the file: read it, and the two bytes the
        // last instruction may need after it, from the current disc.
        bytes = disc::ReadEntryBytes(subject.startSector, length + 2);
        if (static_cast<std::int64_t>(bytes.size()) > length) {
            after.assign(bytes.begin() + length, bytes.end());
            bytes.resize(static_cast<std::size_t>(length));
        }
    }
    FileToList file;
    file.name = subject.name;
    file.load = subject.load;
    file.length = subject.length;
    // A span over the local vector, which must stay unchanged until ShowDis returns.
    file.bytes = bytes;
    // The disc's bytes after the file; none past the disc's end, where 0 is read.
    file.after = [&after, length](std::int64_t index) -> std::uint8_t {
        // With length 100, index 100 is after[0]; a gap left by a short read gives a negative k
        // and reads 0.
        const std::int64_t k = index - length;
        return k >= 0 && k < static_cast<std::int64_t>(after.size()) ? after[static_cast<std::size_t>(k)] : 0;
    };
    ShowDis(file, sink);
}

void RegisterProducers() {
    viewer::RegisterProducer(viewer::kViewDisassembly,
                             [](const viewer::ViewSubject& subject, viewer::ViewSink& sink) { ShowDis(subject, sink); });
}

}  // namespace disasm
