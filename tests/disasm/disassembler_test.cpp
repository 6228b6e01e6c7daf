// The disassembly listing: line layout, operand templates, branch targets,
// OS entry names, the character column, the BASIC refusal and the ends of a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disasm/disassembler.h"
#include "disasm/os_names.h"
#include "support/fake_host.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "viewer/capture_sink.h"

namespace {

using Sink = CaptureSink;

// Lists `bytes` loaded at `load`; bytes after the file read from `after`.
Sink List(const std::vector<std::uint8_t>& bytes, std::uint32_t load, std::vector<std::uint8_t> after = {},
          std::int64_t length = -1) {
    disasm::FileToList file;
    file.name = "PROG";
    file.load = load;
    // A negative length stands for the number of bytes given. An explicit one lets a test claim a
    // file longer than its data.
    file.length = length < 0 ? static_cast<std::int64_t>(bytes.size()) : length;
    file.bytes = bytes;
    // The index counts from the start of the file, so n is taken off first: for a two-byte file,
    // index 2 reads after[0]. Past the end of after it reads 0.
    file.after = [after, n = bytes.size()](std::int64_t index) -> std::uint8_t {
        const auto k = static_cast<std::size_t>(index) - n;
        return k < after.size() ? after[k] : 0;
    };
    Sink sink;
    disasm::ShowDis(file, sink);
    return sink;
}

std::string Line(std::uint32_t address, std::vector<std::uint8_t> code) {
    // An instruction takes up to three bytes, so shorter cases are padded with zeros to give
    // DisassemblyLine a full three to read.
    code.resize(3, 0);
    int n = 0;
    return disasm::DisassemblyLine(address, code.data(), &n);
}

// The addresses advance by the instruction lengths 2 and 3. The branch counts from the instruction
// after it: &1905 + 2 = &1907, and the offset F9 is -7, which gives &1900. The last column shows
// the bytes with the top bit dropped, so A9 becomes 29, a closing bracket.
TEST(Disassembler, ExamplesLineByLine) {
    const Sink sink = List({0xA9, 0x41, 0x20, 0xEE, 0xFF, 0xD0, 0xF9}, 0x1900);
    EXPECT_EQ(sink.chunks, (std::vector<std::string>{
                               "1900  A9 41       LDA  #&41        )A\r",
                               "1902  20 EE FF    JSR  oswrch       n.\r",
                               "1905  D0 F9       BNE  &1900       Py\r",
                           }));
    EXPECT_EQ(sink.title, "Disassemble File - PROG");
    EXPECT_EQ(sink.name, "PROG");
    EXPECT_EQ(Line(0x1910, {0xBD, 0x00, 0x19}), "1910  BD 00 19    LDA  &1900,X     =..\r");
}

TEST(Disassembler, OperandTemplates) {
    struct Case {
        std::vector<std::uint8_t> code;
        std::string mnemonicAndOperand;  // columns 19 to 35
    };
    // An OS name replaces the address in JSR and JMP when the whole address matches: &FFEE is
    // oswrch, but &FEEE shares just its low byte and stays a number. The indirect JMP (&FFEE)
    // keeps its number too. Short names such as oscli are padded, so the column after them does
    // not move.
    const std::vector<Case> cases{
        {{0xEA}, "NOP              "},
        {{0x02}, "???              "},
        {{0xF4, 0x12}, "NOP              "},
        {{0x00, 0x12}, "BRK              "},
        {{0x0A}, "ASL  A           "},
        {{0x1A}, "INC  A           "},
        {{0x3A}, "DEC  A           "},
        {{0x09, 0x12}, "ORA  #&12        "},
        {{0x05, 0x12}, "ORA  &12         "},
        {{0x0D, 0x34, 0x12}, "ORA  &1234       "},
        {{0x15, 0x12}, "ORA  &12,X       "},
        {{0xB6, 0x12}, "LDX  &12,Y       "},
        {{0x1D, 0x34, 0x12}, "ORA  &1234,X     "},
        {{0x19, 0x34, 0x12}, "ORA  &1234,Y     "},
        {{0x01, 0x12}, "ORA  (&12,X)     "},
        {{0x11, 0x12}, "ORA  (&12),Y     "},
        {{0x12, 0x12}, "ORA  (&12)       "},
        {{0x6C, 0xEE, 0xFF}, "JMP  (&FFEE)     "},
        {{0x7C, 0x34, 0x12}, "JMP  (&1234,X)   "},
        {{0x89, 0x12}, "BIT  #&12        "},
        {{0x9C, 0x34, 0x12}, "STZ  &1234       "},
        {{0x20, 0xEF, 0xFF}, "JSR  &FFEF       "},
        {{0x4C, 0xE3, 0xFF}, "JMP  osasci      "},
        {{0x20, 0xF7, 0xFF}, "JSR  oscli       "},
        {{0x20, 0xFF, 0xFF}, "JSR  &FFFF       "},
        {{0x20, 0xEE, 0xFE}, "JSR  &FEEE       "},
    };
    for (const Case& c : cases) {
        // The operand field has a fixed width, so the trailing spaces in the cases are part of
        // what is checked.
        const std::string line = Line(0x2000, c.code);
        EXPECT_EQ(line.substr(18, 17), c.mnemonicAndOperand) << line;
    }
}

// The operand bytes 11 and 22 are always supplied, but the bytes field shows just those the
// instruction uses. The field stays 12 characters wide, which keeps the mnemonic in one column.
TEST(Disassembler, InstructionLengthsAndBytesField) {
    struct Case {
        std::uint8_t opcode;
        int length;
        std::string bytesField;
    };
    for (const Case& c : {Case{0xEA, 1, "EA          "}, Case{0xF4, 1, "F4          "}, Case{0x00, 1, "00          "},
                          Case{0x02, 1, "02          "}, Case{0xA9, 2, "A9 11       "}, Case{0xAD, 3, "AD 11 22    "}}) {
        const std::uint8_t code[3] = {c.opcode, 0x11, 0x22};
        int n = 0;
        const std::string line = disasm::DisassemblyLine(0, code, &n);
        EXPECT_EQ(n, c.length) << int(c.opcode);
        EXPECT_EQ(line.substr(6, 12), c.bytesField) << int(c.opcode);
        // 35 fixed columns, then one character for each byte and a carriage return: 37 for a
        // one-byte instruction, 39 for a three-byte one.
        EXPECT_EQ(line.size(), 35u + static_cast<std::size_t>(c.length) + 1u) << int(c.opcode);
    }
}

TEST(Disassembler, OneByteNopLine) {
    EXPECT_EQ(List({0xEA}, 0).chunks, std::vector<std::string>{"0000  EA          NOP              j\r"});
}

// RTS and RTI end with a second carriage return that sets routines apart. It belongs to the same
// chunk, so there is still one chunk for each instruction, and the NOP after them ends with a
// single one.
TEST(Disassembler, ReturnsAreFollowedByAnEmptyLine) {
    const Sink sink = List({0x60, 0x40, 0xEA}, 0x1000);
    ASSERT_EQ(sink.chunks.size(), 3u);
    EXPECT_EQ(sink.chunks[0], "1000  60          RTS              `\r\r");
    EXPECT_EQ(sink.chunks[1], "1001  40          RTI              @\r\r");
    EXPECT_EQ(sink.chunks[2].substr(sink.chunks[2].size() - 2), "j\r");
}

TEST(Disassembler, BranchTargetsWrapAtSixtyFourK) {
    // Offsets are signed and added to the address of the next instruction, then cut to 16 bits. At
    // 0 the offset 80 gives 2 - 128 = -126, shown as &FF82; at &FFF0 the offset 7F gives &FFF2 +
    // &7F = &10071, shown as &0071.
    EXPECT_EQ(Line(0x1000, {0xD0, 0xFE}).substr(23, 5), "&1000");
    EXPECT_EQ(Line(0x0000, {0xD0, 0x80}).substr(23, 5), "&FF82");
    EXPECT_EQ(Line(0xFFF0, {0x10, 0x7F}).substr(23, 5), "&0071");
    EXPECT_EQ(Line(0x1000, {0x80, 0x00}).substr(18, 10), "BRA  &1002");
}

TEST(Disassembler, AddressColumnWrapsWhileTheFileGoesOn) {
    // 40K of one-byte NOPs from &8000 crosses the 64K limit after 32K, at line &8000. The count of
    // lines proves that the wrap of the address does not end the listing.
    const std::vector<std::uint8_t> bytes(40 * 1024, 0xEA);
    const Sink sink = List(bytes, 0x8000);
    ASSERT_EQ(sink.chunks.size(), bytes.size());
    EXPECT_EQ(sink.chunks[0x7FFF].substr(0, 4), "FFFF");
    EXPECT_EQ(sink.chunks[0x8000].substr(0, 4), "0000");
    EXPECT_EQ(sink.chunks[0x8001].substr(0, 4), "0001");
}

TEST(Disassembler, LoadAddressGivesItsLowSixteenBits) {
    // The high half of the 32-bit load address is dropped, here FFFF.
    EXPECT_EQ(List({0xEA}, 0xFFFF0E00).chunks[0].substr(0, 4), "0E00");
    EXPECT_EQ(List({0xEA}, 0x00001900).chunks[0].substr(0, 4), "1900");
}

// The file ends on the opcode AD, so its operands come from indexes 2 and 3, the first two bytes
// after the file. Those bytes complete the instruction but get no line of their own.
TEST(Disassembler, LastInstructionTakesItsOperandsFromAfterTheFile) {
    const Sink sink = List({0xEA, 0xAD}, 0x1900, {0x34, 0x12});
    ASSERT_EQ(sink.chunks.size(), 2u);
    EXPECT_EQ(sink.chunks[1], "1901  AD 34 12    LDA  &1234       -4.\r");
}

TEST(Disassembler, CharacterColumn) {
    struct Case {
        std::uint8_t byte;
        char shown;
    };
    // The top bit is ignored, and codes below a space and 7F show as a dot. 1F is the exception
    // and passes through unchanged, also when it comes from 9F, which is why the loops below stop
    // at 1E and 9E.
    std::vector<Case> cases{{0x1F, '\x1F'}, {0x9F, '\x1F'}, {0xFF, '.'}, {0x7F, '.'}, {0x20, ' '}, {0x41, 'A'}};
    for (int b = 0x80; b <= 0x9E; ++b) cases.push_back({static_cast<std::uint8_t>(b), '.'});
    for (int b = 0x00; b <= 0x1E; ++b) cases.push_back({static_cast<std::uint8_t>(b), '.'});
    // For instance C1 shows as 41, the letter A.
    for (int b = 0xA0; b <= 0xFE; ++b) cases.push_back({static_cast<std::uint8_t>(b), static_cast<char>(b - 0x80)});
    for (const Case& c : cases) {
        // The byte under test as the operand of a two-byte instruction: column 37.
        const std::uint8_t imm[3] = {0xA9, c.byte, 0};
        int n = 0;
        const std::string line = disasm::DisassemblyLine(0, imm, &n);
        ASSERT_EQ(n, 2);
        // Index 35 holds the character of the opcode A9, so the operand's is at index 36.
        EXPECT_EQ(line[36], c.shown) << int(c.byte);
    }
}

// Both inputs begin with 0D, so that byte alone must not cause a refusal; the refused one also
// ends in 0D FF. The refusal is a single chunk without a carriage return, and the window still
// gets its title. The other input is listed as code, with 0D read as ORA and the address 00 0A
// shown low byte last.
TEST(Disassembler, BasicProgramIsRefused) {
    const Sink basic = List({0x0D, 0x00, 0x0A, 0x05, 0xF1, 0x0D, 0xFF}, 0x1900);
    EXPECT_EQ(basic.chunks, std::vector<std::string>{"This appears to be a BASIC program"});
    EXPECT_EQ(basic.title, "Disassemble File - PROG");
    const Sink notBasic = List({0x0D, 0x00, 0x0A, 0x05}, 0x1900);
    ASSERT_FALSE(notBasic.chunks.empty());
    EXPECT_EQ(notBasic.chunks[0].substr(0, 28), "1900  0D 00 0A    ORA  &0A00");
}

TEST(Disassembler, EmptyFileGivesNoLines) {
    // The bytes after the file are 0D FF, and neither a line nor the BASIC message may come of
    // them.
    const Sink sink = List({}, 0x1900, {0x0D, 0xFF});
    EXPECT_TRUE(sink.chunks.empty());
    EXPECT_EQ(sink.title, "Disassemble File - PROG");
}

TEST(Disassembler, LengthPastTheDiscStopsWhereTheBytesEnd) {
    // 0xFFFFFFFF reaches List as a positive 64-bit number, so it is not replaced by the byte
    // count. The listing has to stop after the three real bytes and not run on through the zeros
    // read past them.
    const Sink sink = List({0xEA, 0xEA, 0xEA}, 0, {}, 0xFFFFFFFF);
    EXPECT_EQ(sink.chunks.size(), 3u);
}

TEST(Disassembler, ClosedSinkStopsTheListing) {
    disasm::FileToList file;
    const std::vector<std::uint8_t> bytes(1000, 0xEA);
    file.bytes = bytes;
    file.length = 1000;
    Sink sink;
    // The sink counts as closed after five chunks. ShowDis has to notice this between lines, or it
    // would go on to produce all 1000.
    sink.closeAfter = 5;
    disasm::ShowDis(file, sink);
    EXPECT_EQ(sink.chunks.size(), 5u);
}

TEST(OsNames, EntryPointsByLowByte) {
    struct Case {
        std::uint8_t low, high;
        std::string appended;
    };
    const std::vector<Case> cases{
        {0xB9, 0xFF, "osrdrm"}, {0xC2, 0xFF, "oseven"}, {0xCE, 0xFF, "osfind"}, {0xD1, 0xFF, "osgbpb"},
        {0xD4, 0xFF, "osbput"}, {0xD7, 0xFF, "osbget"}, {0xDA, 0xFF, "osargs"}, {0xDD, 0xFF, "osfile"},
        {0xE0, 0xFF, "osrdch"}, {0xE3, 0xFF, "osasci"}, {0xE7, 0xFF, "osnewl"}, {0xEE, 0xFF, "oswrch"},
        {0xF1, 0xFF, "osword"}, {0xF4, 0xFF, "osbyte"}, {0xF7, 0xFF, "oscli "},
        {0xEF, 0xFF, ""}, {0xE6, 0xFF, ""}, {0xFF, 0xFF, ""}, {0xEE, 0xFE, ""}, {0x00, 0xFF, ""},
    };
    for (const Case& c : cases) {
        // The text starts as "x" to show that os appends to the line and leaves what is there.
        std::string line = "x";
        const auto result = Module5::os(c.low, c.high, line);
        EXPECT_EQ(line, "x" + c.appended) << int(c.low) << " " << int(c.high);
        // The result is the number of characters added: 6 for a name, "oscli " being padded to
        // that, and 0 when the address has none.
        EXPECT_EQ(result, c.appended.empty() ? 0 : 6);
    }
}

// The producer takes a file's bytes and the disc bytes after it from the view
// request, and reads them from the current disc when the request holds none.
TEST(DisassemblerProducer, OperandsPastTheFileAreTheDiscBytesAfterIt) {
    FakeHost host;
    TempDir dir;
    testsupport::ImageBuilder img(640);
    // Four bytes are placed from sector 0x20 but the entry's length is 2, so EE FF lie on the disc
    // directly behind the file. The JSR opcode is the file's last byte and needs them as its
    // operand.
    img.AddFile("$", testsupport::FileSpec{.name = "CODE", .load = 0xFFFF1900, .bytes = {0xEA, 0x20, 0xEE, 0xFF},
                                           .length = 2, .start = 0x20});
    testsupport::WriteImageFile(dir / "d.adf", img.Bytes(), testsupport::ImageFileKind::Adf);
    Module2::LoadDisc_ADF(dir / "d.adf", 80, 1, 16);
    viewer::ViewSubject subject;
    subject.name = "CODE";
    subject.startSector = 0x20;
    subject.length = 2;
    subject.load = 0xFFFF1900;
    subject.bytes = {0xEA, 0x20};
    subject.after = {0xEE, 0xFF, 0x00, 0x00};
    Sink sink;
    disasm::ShowDis(subject, sink);
    EXPECT_EQ(sink.chunks, (std::vector<std::string>{"1900  EA          NOP              j\r",
                                                     "1901  20 EE FF    JSR  oswrch       n.\r"}));
    // Without bytes in the request the file is read from the disc.
    subject.bytes.clear();
    // The bytes after the file are cleared as well, so the operand now has to come from the disc,
    // found through the start sector and length that remain. The listing must match the one made
    // from the request's own bytes.
    subject.after.clear();
    Sink again;
    disasm::ShowDis(subject, again);
    EXPECT_EQ(again.chunks, sink.chunks);
}

}  // namespace
