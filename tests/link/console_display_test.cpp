// What the console shows of the BBC's output: line ends as a BBC's screen
// shows them, control codes and their parameter bytes taken out. The input is
// the transcript as the console keeps it: the BBC's bytes with an LF after
// every CR (inserted here by the test's own loop, not the program's).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/console_display.h"

namespace {

// The BBC's bytes as the console's transcript holds them.
std::string Transcript(const std::string& bbc) {
    std::string out;
    for (char c : bbc) {
        out.push_back(c);
        if (c == '\r') out.push_back('\n');
    }
    return out;
}

std::string Shown(const std::string& bbc) {
    serial::ConsoleDisplay display;
    return display.Feed(Transcript(bbc));
}

struct Case {
    const char* name;
    std::string bbc;    // what the BBC sent
    std::string shown;  // what the console shows
};

TEST(ConsoleDisplayTest, LineEndsAndControlCodes) {
    const std::vector<Case> cases = {
        {"CR LF", "A\r\nB", "A\nB"},
        {"LF CR (the BBC's own newline)", "A\n\rB", "A\nB"},
        {"lone CR", "A\rB", "A\nB"},
        {"lone LF", "A\nB", "A\nB"},
        {"two newlines of each kind", "A\n\r\n\rB\r\n\r\nC\n\nD\r\rE", "A\n\nB\n\nC\n\nD\n\nE"},
        {"LF CR then CR LF", "A\n\r\r\nB", "A\n\nB"},
        {"CR LF then LF CR", "A\r\n\n\rB", "A\n\nB"},
        {"CR LF LF", "A\r\n\nB", "A\n\nB"},
        {"the trailing VDU 11 after *CAT", "$ (07)\n\rDrive:0\n\r\x0b", "$ (07)\nDrive:0\n"},
        {"cursor moves", std::string("A\x08\x09\x0b\x0c\x1e\x7f" "B", 8), "AB"},
        {"COLOUR 1 (VDU 17,1)", "\x11\x01" "RED", "RED"},
        {"GCOL 0,3 (VDU 18,0,3)", std::string("\x12\x00\x03" "G", 4), "G"},
        {"VDU 19,1,4,0,0,0", std::string("\x13\x01\x04\x00\x00\x00" "P", 7), "P"},
        {"MODE 7 (VDU 22,7)", "\x16\x07" "M", "M"},
        {"VDU 23 and nine bytes", "\x17" "ABCDEFGHI" "X", "X"},
        {"VDU 24 and eight", "\x18" "ABCDEFGH" "X", "X"},
        {"VDU 25 and five (PLOT)", "\x19" "ABCDE" "X", "X"},
        {"VDU 28 and four", "\x1c" "ABCD" "X", "X"},
        {"VDU 29 and four", "\x1d" "ABCD" "X", "X"},
        {"TAB(13,5): a CR as a parameter byte", "\x1f\x0d\x05" "T", "T"},
        {"VDU 1 and its printer byte", "\x01" "QX", "X"},
        {"a parameter byte that is a control code", "\x11\x0b" "Y", "Y"},
        {"Latin-1 and teletext codes", "\xa3" "5 \x81" "red", "\xa3" "5  red"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shown(c.bbc), c.shown) << c.name;
}

TEST(ConsoleDisplayTest, SequencesAndPairsRunOnAcrossPieces) {
    const std::string bbc = "A\n\r\x17" "ABCDEFGHI" "B\r\nC\x1f\x0d\x05" "D";
    const std::string transcript = Transcript(bbc);
    for (std::size_t cut = 0; cut <= transcript.size(); ++cut) {
        // The console inserts its LF in the same piece as the CR.
        if (cut > 0 && transcript[cut - 1] == '\r') continue;
        serial::ConsoleDisplay display;
        std::string shown = display.Feed(transcript.substr(0, cut));
        shown += display.Feed(transcript.substr(cut));
        EXPECT_EQ(shown, "A\nB\nCD") << "cut at " << cut;
    }
}

TEST(ConsoleDisplayTest, ParameterCountsOfEveryCode) {
    const int expected[32] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 1, 2, 5, 0, 0, 1, 9, 8, 5, 0, 0, 4, 4, 0, 2};
    for (int c = 0; c < 32; ++c) EXPECT_EQ(serial::VduParameterCount(static_cast<unsigned char>(c)), expected[c]) << c;
}

}  // namespace
