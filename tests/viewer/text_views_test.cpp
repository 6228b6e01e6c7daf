/*
 * Runs the text, hex and free space map producers against a capturing sink and compares the
 * chunks, title and name they hand over. ShowText and ShowHex work on the subject passed in,
 * whereas ShowMap reads the run tables in Module1, so those globals are filled before the call and
 * the subject stays empty.
 */
#include <gtest/gtest.h>

#include "capture_sink.h"
#include "disc/module1.h"
#include "support/fake_host.h"
#include "viewer/text_views.h"

using viewer::ShowHex;
using viewer::ShowMap;
using viewer::ShowText;

TEST(text_view, lines_end_at_cr_and_line_feeds_are_dropped) {
    const struct {
        std::string bytes;
        std::vector<std::string> chunks;
    } rows[] = {
        {"ONE\r\nTWO\r\n", {"ONE\r", "TWO\r"}},          // CR LF
        {"ONE\n\rTWO\n\r", {"ONE\r", "TWO\r"}},          // LF CR
        {"ONE\nTWO\n", {"ONETWO"}},                      // LF alone: one line
        {"ONE\rLAST", {"ONE\r", "LAST"}},                // last line without CR
        {"", {}},
        {std::string("\x01\xE9\0\r", 4), {std::string("\x01\xE9\0\r", 4)}},  // nothing filtered
    };
    for (const auto& r : rows) {
        CaptureSink sink;
        ShowText(SubjectOf("NOTES", BytesOf(r.bytes)), sink);
        EXPECT_EQ(sink.chunks, r.chunks) << r.bytes;
        EXPECT_EQ(sink.title, "View File - NOTES");
        EXPECT_EQ(sink.name, "NOTES");
    }
}

TEST(text_view, stops_when_the_sink_closes) {
    CaptureSink sink;
    // Four lines are on offer; the producer has to ask the sink between lines to stop after the
    // second.
    sink.closeAfter = 2;
    ShowText(SubjectOf("F", BytesOf("A\rB\rC\rD\r")), sink);
    EXPECT_EQ(sink.chunks.size(), 2u);
}

TEST(hex_view, twenty_bytes_make_a_full_and_a_short_line) {
    std::vector<std::uint8_t> bytes;
    // The bytes run from 0x41 to 0x54: sixteen fill the first line and 0x51 to 0x54, QRST, are
    // left for the second.
    for (int i = 0; i < 20; ++i) bytes.push_back(static_cast<std::uint8_t>(0x41 + i));
    CaptureSink sink;
    ShowHex(SubjectOf("DATA", bytes), sink);
    ASSERT_EQ(sink.chunks.size(), 2u);
    EXPECT_EQ(sink.chunks[0],
              "000000 : 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP\r");
    // 12 missing bytes of three blanks each, then the one blank before the characters.
    EXPECT_EQ(sink.chunks[1], "000010 : 51 52 53 54 " + std::string(37, ' ') + "QRST\r");
    // 9 for the offset and colon, 16 times 3 for the hex, 1 blank, 16 characters and the CR make
    // 75.
    EXPECT_EQ(sink.chunks[0].size(), 75u);
    EXPECT_EQ(sink.chunks[1].find("QRST"), 58u);  // the character column stands where it does on a full line
    EXPECT_EQ(sink.title, "View File - DATA");
}

TEST(hex_view, character_column_uses_the_low_seven_bits) {
    // With the top bit masked off, C1 becomes 41 (A) and A0 becomes 20 (blank). FF becomes 7F and
    // 8D becomes 0D, which show as dots like their low twins, while the hex column keeps the full
    // values.
    const std::vector<std::uint8_t> bytes{0x41, 0xC1, 0x20, 0xA0, 0x7F, 0xFF, 0x0D, 0x8D};
    const std::string line = viewer::HexDumpLine(0, bytes);
    EXPECT_EQ(line.substr(58), "AA  ....\r");
    EXPECT_EQ(line.substr(0, 33), "000000 : 41 C1 20 A0 7F FF 0D 8D ");
}

TEST(hex_view, offsets_show_six_low_order_digits) {
    const std::vector<std::uint8_t> one{0};
    EXPECT_EQ(viewer::HexDumpLine(0x1234567, one).substr(0, 9), "234567 : ");
    EXPECT_EQ(viewer::HexDumpLine(0xABCDEF, one).substr(0, 9), "ABCDEF : ");
}

TEST(hex_view, empty_file_gives_no_line) {
    CaptureSink sink;
    ShowHex(SubjectOf("EMPTY", {}), sink);
    EXPECT_TRUE(sink.chunks.empty());
    EXPECT_EQ(sink.title, "View File - EMPTY");
}

TEST(map_view, heading_then_one_row_per_run) {
    FakeHost host;
    Module1::FreeSpaceNum = 2;
    Module1::FreeSpaceMap[0] = 0x7;
    Module1::FreeSpaceLen[0] = 0x9F9;
    Module1::FreeSpaceMap[1] = 0xABCDEF;
    Module1::FreeSpaceLen[1] = 1;
    CaptureSink sink;
    ShowMap({}, sink);
    // The rows carry two blanks after six digits so that their colon stands under the one after
    // the seven letters of Address.
    EXPECT_EQ(sink.All(), "Address : Length\r000007  : 0009F9\rABCDEF  : 000001\r");
    EXPECT_EQ(sink.title, "Free Disc Space Map");
    EXPECT_EQ(sink.name, "FreeSpace");
}

TEST(map_view, no_run_and_a_corrupt_count_stay_within_the_map) {
    FakeHost host;
    Module1::FreeSpaceNum = 0;
    CaptureSink empty;
    ShowMap({}, empty);
    EXPECT_EQ(empty.All(), "Address : Length\r");

    Module1::FreeSpaceNum = 100000;  // more than the map holds
    CaptureSink many;
    ShowMap({}, many);
    // One chunk for the heading and one per row; the count of 100000 is cut to 83 rows.
    EXPECT_EQ(many.chunks.size(), 1u + 83u);
}
