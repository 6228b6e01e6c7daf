// What the console shows of the BBC's output: the text a BBC screen would
// show, without the VDU control codes the output carries.
//
// The transcript keeps every byte the BBC sent (with an LF after every CR, as
// the console inserts it); this turns those bytes, piece by piece, into the
// text the console's text area shows:
//   - each line end of the BBC's, CR LF, LF CR, a lone CR or a lone LF, is one
//     line break ("\n"); the LF inserted after a CR is not a second one;
//   - the other control codes (0 to 31, 127) are taken out together with the
//     parameter bytes that follow them (VDU 17 n, 18 a b, 19 l p 0 0 0, 22 m,
//     23 and nine bytes, 24 and eight, 25 and five, 28 and four, 29 and four,
//     31 x y, 1 c), even when a sequence runs on into the next piece;
//   - bytes 128 to 159, teletext control codes on a BBC's screen, show as
//     spaces; every other byte is its ISO 8859-1 character.
//
//   serial::ConsoleDisplay display;
//   std::string shown = display.Feed(transcriptPiece);   // Latin-1, "\n" for line ends
#pragma once

#include <string>
#include <string_view>

namespace serial {

// The parameter bytes that follow VDU code c (0 to 31).
int VduParameterCount(unsigned char c);

class ConsoleDisplay {
public:
    // The text to show for the next piece of the transcript.
    std::string Feed(std::string_view transcript);

private:
    int mSkip = 0;             // parameter bytes still to take out
    bool mAfterCr = false;     // the byte before was a CR: an LF now is the inserted one
    char mLineEnd = 0;         // the line-end byte shown last, while nothing else followed it
};

}  // namespace serial
