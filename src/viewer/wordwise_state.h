// The WordWise formatter's state: its settings, the line being built, the
// deferred-command stack and the embedded-command table.
//
// The formatter's routines hand their results to each other through four
// status values named after processor registers (RegA, RegX, RegY,
// CarryFlag), the way the formatter has always been written; keeping them
// makes each routine's contract short to state and easy to follow.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace WordWise {

// One row of the embedded-command table: the command's letters ("IN", or "*"
// alone) and its option, whose low four bits give its kind.
struct cmdTable {
    std::string cmd;
    int option = 0;
};

// One entry of the deferred-command stack: the document position of the
// command's byte 2; 0 closes a group. OutputPointer is kept for its layout and
// never used.
struct clsStack {
    std::int64_t InputPointer = 0;
    std::int64_t OutputPointer = 0;
};

// Command kinds (option AND 15).
constexpr int kImmediate = 1;
constexpr int kLineStart = 2;
constexpr int kDeferred = 3;
// Option bit that lets a line-start command act wherever it is read.
constexpr int kAnywhere = 128;

// Result codes in RegA besides the byte just read.
constexpr int kEndOfLineCR = 13;
constexpr int kSpace = 32;
constexpr int kEndOfDocument = 129;
constexpr int kTab = 221;
constexpr int kVerticalSkip = 254;
constexpr int kLineStartCommand = 255;

// The 39 rows, in lookup order (slot 0 of the table is never used).
const std::array<cmdTable, 40>& CommandTable();

struct State {
    std::int64_t LineLength = 0;
    std::int64_t Indent = 0;
    std::int64_t FLValue = 0;
    std::int64_t LineSpacing = 0;
    std::array<std::int64_t, 12> TabStops{};  // stops are slots 1 to 11
    std::int64_t NumTabStops = 0;
    std::int64_t PageLength = 0;
    std::int64_t TopSpace = 0;
    std::int64_t BottomSpace = 0;
    std::int64_t HeadingPosition = 0;
    std::int64_t FootingPosition = 0;
    std::int64_t PageNumber = 0;
    std::int64_t LineNumber = 0;
    bool EnablePaging = false;
    std::int64_t HeaderPointer = 0;
    std::int64_t FooterPointer = 0;
    bool EnableMessage = false;
    bool Justify = false;
    std::int64_t JustifyDirection = 0;
    bool CentreMode = false;
    std::int64_t CentreValue = 0;
    bool FullyIndentMode = false;
    std::int64_t PadCharacter = 0;
    std::int64_t PoundSign = 0;
    std::int64_t InputPointer = 0;
    std::int64_t OutputPointer = 0;
    std::int64_t CurIndent = 0;
    // The line being built: position 0 is never shown, bit 7 marks a position
    // after which deferred commands run. It grows with the line, so a line
    // length, indent or tab stop of up to 999 acts as written.
    std::vector<std::uint8_t> OutputBuffer;
    std::int64_t TempInputPointer = 0;
    std::int64_t TempOutputPointer = 0;
    std::int64_t RegA = 0;
    std::int64_t RegX = 0;
    std::int64_t RegY = 0;
    bool CarryFlag = false;
    // Grows as a line records deferred commands, so no count of them is refused.
    std::vector<clsStack> Stack;
    std::int64_t StackPointer = 0;
    bool Underline = false;
    bool DoubleStrike = false;

    // Puts every setting into its starting condition; called once per preview.
    void DoInit();
};

}  // namespace WordWise
