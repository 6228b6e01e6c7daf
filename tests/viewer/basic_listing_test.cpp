// Listings derived by hand from tokenised programs built here byte by byte.
#include <gtest/gtest.h>

#include "capture_sink.h"
#include "viewer/basic_listing.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins the chunks into one string, so the rows compare text and not how it was split. Title and
// name are checked on every call, so a refused file must set them too. `after` holds the disc
// bytes that follow the file.
std::string List(const Bytes& file, const Bytes& after = {}) {
    CaptureSink sink;
    viewer::ShowBasic(SubjectOf("PROG", file, after), sink);
    EXPECT_EQ(sink.title, "View File - PROG");
    EXPECT_EQ(sink.name, "PROG");
    return sink.All();
}

}  // namespace

TEST(basic_listing, lines_and_keywords) {
    // The three bytes after 0x8D carry a line number. For 0x44 0x64 0x40, the first byte XOR 0x54
    // is 0x10, whose bits 4 and 5 give the low byte its top bits, 0x40; the low six bits of 0x64
    // add 0x24, and 0x40 leaves the high byte 0, so the result is 100. 65279 is 0xFEFF, the last
    // number whose high byte is not the end marker 0xFF.
    const struct {
        const char* what;
        std::vector<Bytes> lines;
        const char* listing;
    } rows[] = {
        {"one token", {BasicLine(10, {0xF1})}, "   10 PRINT\r"},
        {"highest line number", {BasicLine(65279, {'A'})}, "65279 A\r"},
        {"blanks kept as stored", {BasicLine(20, {0xE3, ' ', 'I', '=', '1', ' ', 0xB8, ' ', '9'})}, "   20 FOR I=1 TO 9\r"},
        {"line-number tokens",
         {BasicLine(30, {0xE5, 0x8D, 0x54, 0x4A, 0x40}), BasicLine(40, {0xE4, 0x8D, 0x44, 0x64, 0x40}),
          BasicLine(50, {0xE5, 0x8D, 0x50, 0x60, 0x4E}), BasicLine(60, {0xE5, 0x8D, 0x60, 0x7F, 0x7F})},
         "   30 GOTO10\r   40 GOSUB100\r   50 GOTO20000\r   60 GOTO32767\r"},
        {"tokens in a string are characters",
         {BasicLine(70, {0xF1, '"', 0xF1, '"', 0xF1})}, "   70 PRINT\"\xF1\"PRINT\r"},
        {"an open string ends with its line",
         {BasicLine(80, {0xF1, '"', 'A'}), BasicLine(90, {0xF1})}, "   80 PRINT\"A\r   90 PRINT\r"},
        {"no number decoded inside a string",
         {BasicLine(100, {'"', 0x8D, 0x44, 0x64, 0x40, '"'})}, "  100 \"\x8D" "Dd@\"\r"},
        {"tokens after REM and DATA", {BasicLine(110, {0xF4, 0xF1}), BasicLine(120, {0xDC, 0xE0})},
         "  110 REMPRINT\r  120 DATAEND\r"},
        {"control bytes", {BasicLine(130, {'A', 0x09, 'B', 0x0A})}, "  130 A [0x09] B [0x0A] \r"},
        {"tokens without text of their own", {BasicLine(140, {0xCE, 'X', 0xCF, 0xD0, 0xD1, 0xD2, 0xD3})},
         "  140 XPTRPAGETIMELOMEMHIMEM\r"},
    };
    for (const auto& r : rows) EXPECT_EQ(List(BasicProgram(r.lines)), r.listing) << r.what;
}

TEST(basic_listing, refusal_and_empty_programs) {
    EXPECT_EQ(List(BytesOf("HELLO\r")), "This does not appear to be a BASIC program");
    // A leading CR is enough to be taken as BASIC: an end marker, half a line number or nothing
    // after it lists no lines, but is not refused.
    EXPECT_EQ(List({0x0D, 0xFF}), "");
    EXPECT_EQ(List({0x0D, 0x00}), "");
    EXPECT_EQ(List({0x0D}), "");
    // An empty file: its first byte is the disc byte at its start sector.
    EXPECT_EQ(List({}, {0x0D, 0x00, 0x0A}), "");
    EXPECT_EQ(List({}, {'A'}), "This does not appear to be a BASIC program");
    // Past the disc's end there is nothing to read.
    EXPECT_EQ(List({}, {}), "This does not appear to be a BASIC program");
}

TEST(basic_listing, unfinished_last_line_is_not_shown) {
    Bytes file = BasicProgram({BasicLine(10, {0xF1})}, false);
    // The length byte claims 7 bytes from the start of the line and the file holds only 5. The
    // program before it has no 0xFF, which would end the listing before these bytes.
    const Bytes cut{0x00, 0x14, 0x07, 0xF1, 'X'};  // line 20 without its CR
    file.insert(file.end(), cut.begin(), cut.end());
    EXPECT_EQ(List(file), "   10 PRINT\r");
    // Without the end marker the program is listed as far as its length.
    EXPECT_EQ(List(BasicProgram({BasicLine(10, {0xF1}), BasicLine(20, {0xE0})}, false)), "   10 PRINT\r   20 END\r");
}

TEST(basic_listing, keyword_table_rows) {
    const auto& k = viewer::BasicKeywords();
    const struct {
        unsigned token;
        const char* text;
    } rows[] = {{0x80, "AND"},     {0x8A, "TAB("},    {0x8D, ""},        {0x8F, "PTR"},     {0x93, "HIMEM"},
                {0xA7, "INSTR("},  {0xAF, "PI"},      {0xB0, "POINT("},  {0xBF, "INKEY$"},  {0xC2, "RIGHT$("},
                {0xC4, "STRING$("}, {0xCC, "RENUMBER"}, {0xCE, ""},      {0xD4, "SOUND"},   {0xDF, "DRAW"},
                {0xE2, "ENVELOPE"}, {0xEF, "VDU"},     {0xF6, "REPORT"},  {0xFB, "COLOUR"},  {0xFF, "OSCLI"}};
    // The table starts at token 0x80, so 0x8A is entry 10.
    for (const auto& r : rows) EXPECT_EQ(k[r.token - 0x80], r.text) << std::hex << r.token;
}

TEST(basic_listing, stops_when_the_sink_closes) {
    CaptureSink sink;
    // The sink would still record chunks after closing, so a count of 1 shows that the listing
    // itself stopped.
    sink.closeAfter = 1;
    viewer::ShowBasic(SubjectOf("P", BasicProgram({BasicLine(1, {'A'}), BasicLine(2, {'B'}), BasicLine(3, {'C'})})), sink);
    EXPECT_EQ(sink.chunks.size(), 1u);
}
