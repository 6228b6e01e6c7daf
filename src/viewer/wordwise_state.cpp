/*
 * Holds the embedded-command table and the reset that gives a formatter its starting settings. The
 * table is built on the first call and shared read-only by its callers. DoInit rewrites a State
 * object in place and has to run before formatting, since a fresh State has an empty line buffer
 * and stack.
 */
#include "viewer/wordwise_state.h"

namespace WordWise {

const std::array<cmdTable, 40>& CommandTable() {
    // BP and CP carry 130 = 128 + 2: a line-start command that also acts wherever it is read.
    static const std::array<cmdTable, 40> table{{
        {"", 0},
        {"IN", 1},  {"TI", 2},  {"CI", 1},  {"FL", 1},   {"LL", 1},  {"PL", 1},  {"TS", 1},  {"BS", 1},
        {"LS", 1},  {"CE", 2},  {"SP", 2},  {"BP", 130}, {"PN", 1},  {"CP", 130}, {"PC", 1}, {"DH", 1},
        {"DF", 1},  {"JO", 1},  {"NJ", 1},  {"SS", 1},   {"CO", 1},  {"EP", 1},  {"DT", 1},  {"GF", 3},
        {"OC", 3},  {"HP", 1},  {"FP", 1},  {"DP", 1},   {"EM", 1},  {"DM", 1},  {"PP", 1},  {"LM", 1},
        {"US", 3},  {"UE", 3},  {"DS", 3},  {"DE", 3},   {"ES", 3},  {"*", 1},   {"FI", 2},
    }};
    return table;
}

void State::DoInit() {
    EnableMessage = false;
    Justify = false;
    CentreMode = false;
    FullyIndentMode = false;
    EnablePaging = false;
    Underline = false;
    DoubleStrike = false;
    Indent = 0;
    JustifyDirection = 0;
    FLValue = 0;
    CurIndent = 0;
    CentreValue = 1;
    LineLength = 70;
    PageLength = 66;
    LineSpacing = 1;
    TopSpace = 6;
    BottomSpace = 6;
    PadCharacter = 124;
    PoundSign = 96;
    HeadingPosition = 2;
    FootingPosition = 2;
    PageNumber = 1;
    NumTabStops = 11;
    // Stops fall at 10, 20 ... 110.
    for (std::size_t k = 1; k <= 11; ++k) TabStops[k] = 10 * static_cast<std::int64_t>(k);
    HeaderPointer = -1;
    FooterPointer = -1;
    LineNumber = 0;
    InputPointer = -1;
    OutputPointer = 0;
    OutputBuffer.assign(512, 0);
    StackPointer = 0;
    Stack.assign(41, clsStack{});
}

}  // namespace WordWise
