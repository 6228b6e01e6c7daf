// The line engine of the WordWise formatter: reading the document, building,
// reshaping and emitting lines, and the blocks at the top and foot of a page.
#include <algorithm>

#include "viewer/wordwise_formatter.h"

namespace WordWise {

// Documents of up to 4095 bytes get the minimum of 1048576 reads; longer ones get 256 for each
// byte and one more.
Formatter::Formatter(DocumentReader document, CharSink& sink)
    : mDoc(document), mSink(sink), mReadBudget(std::max(kMinReads, kReadsPerByte * (document.Size() + 1))) {}

// Grows the line buffer on demand, so writers need no bounds check. The reference holds only until
// the buffer grows again.
std::uint8_t& Formatter::Buf(std::int64_t p) {
    const auto index = static_cast<std::size_t>(p);
    if (index >= OutputBuffer.size()) OutputBuffer.resize(std::max(index + 1, OutputBuffer.size() * 2), 0);
    return OutputBuffer[index];
}

// Delivers the next character in RegA with CarryFlag clear, or the reason the line ends with
// CarryFlag set. InputPointer stays on the last byte used, so whoever sets it must point one byte
// before the wanted one.
void Formatter::ProcessChar() {
    for (;;) {
        InputPointer += 1;
        if (InputPointer >= mDoc.Size() || !Read()) {
            RegA = kEndOfDocument;
            CarryFlag = true;
            return;
        }
        const int b = Byte(InputPointer);
        RegA = b;
        if (b == 141 || b == 127) continue;
        if (b == 32 || b == 172) {
            ProcessSpace();
            return;
        }
        if (b == 2) {
            ProcessCommand();
            if (!CarryFlag) continue;
            return;
        }
        if (b == 13 || b == 129) {
            CarryFlag = true;
            return;
        }
        CarryFlag = false;
        return;
    }
}

// Remembers a place where the line may be broken: the text length before the space, and the
// space's position in the document.
void Formatter::ProcessSpace() {
    TempInputPointer = InputPointer;
    TempOutputPointer = OutputPointer;
    CarryFlag = false;
}

// Builds one line in slots 1 to OutputPointer. CarryFlag clear on return means the line was
// wrapped; set means the document, a line end or a command ended it.
void Formatter::PrepareLine() {
    OutputPointer = 0;
    // Zero stands for no break place found yet.
    TempOutputPointer = 0;
    StackPointer = 0;
    const std::int64_t t = CentreMode ? 0 : Indent;
    for (std::int64_t p = 0; p <= t; ++p) Buf(p) = ' ';
    CurIndent = t;
    OutputPointer = t;
    for (;;) {
        ProcessChar();
        if (CarryFlag) return;
        if (RegA == kTab) {
            // r is the column of the next character. With OutputPointer 12 and stops at 10 and 20,
            // columns 13 to 19 are filled and the next character lands on 20. A tab beyond the
            // last stop adds nothing.
            const std::int64_t r = OutputPointer + 1;
            for (std::size_t k = 1; k <= 11; ++k) {
                const std::int64_t s = TabStops[k];
                if (s < r) continue;
                if (s > r) {
                    for (std::int64_t p = r; p < s; ++p) Buf(p) = static_cast<std::uint8_t>(PadCharacter);
                    OutputPointer = s - 1;
                    ProcessSpace();
                }
                break;
            }
            continue;
        }
        const std::int64_t c = RegA & 127;
        RegA = c;
        if (OutputPointer >= LineLength) {
            CarryFlag = false;
            if (c == ' ') return;
            if (TempOutputPointer == 0) {
                // A single word fills the line, so it is cut here and this character is read again
                // for the next line.
                InputPointer -= 1;
                return;
            }
            // Goes back to the last break place. With LineLength 10 and no indent, "hello world"
            // fails at the "d", so the line keeps "hello" and the next starts with "world".
            InputPointer = TempInputPointer;
            OutputPointer = TempOutputPointer;
            return;
        }
        OutputPointer += 1;
        Buf(OutputPointer) = static_cast<std::uint8_t>(c);
    }
}

// Depends on the CarryFlag and RegA that PrepareLine left. Only wrapped lines are justified, so a
// paragraph's last line keeps its natural spacing.
void Formatter::FormatOutputBuffer() {
    if (FullyIndentMode && CarryFlag && RegA == kEndOfLineCR) {
        FullyIndentLine();
        FullyIndentMode = false;
    } else if (CentreMode && CarryFlag && RegA == kEndOfLineCR) {
        CentreLine();
    } else if (Justify && !CarryFlag) {
        JustifyLine();
    }
}

void Formatter::MoveOutputBuffer(std::int64_t a) {
    Buf(OutputPointer + 1);  // room for the byte pushed off the end
    // Iterators are taken only after the buffer has its room, as growing would invalidate them.
    auto first = OutputBuffer.begin() + a + 1;
    std::copy_backward(first, OutputBuffer.begin() + OutputPointer + 1, OutputBuffer.begin() + OutputPointer + 2);
    OutputBuffer[static_cast<std::size_t>(a + 1)] = ' ';
    OutputPointer += 1;
}

// n spaces in front of the line: the same as MoveOutputBuffer (0), (1), ...,
// (n - 1), done in one move.
static void InsertLeadingSpaces(std::vector<std::uint8_t>& buffer, std::int64_t& outputPointer, std::int64_t n) {
    const auto end = static_cast<std::size_t>(outputPointer + n + 1);
    if (buffer.size() < end) buffer.resize(std::max(end, buffer.size() * 2), 0);
    // Slot 0 stays in place, since its bit 7 may mark commands that act before the first
    // character.
    std::copy_backward(buffer.begin() + 1, buffer.begin() + outputPointer + 1, buffer.begin() + outputPointer + n + 1);
    std::fill(buffer.begin() + 1, buffer.begin() + n + 1, ' ');
    outputPointer += n;
}

void Formatter::FullyIndentLine() {
    const std::int64_t n = LineLength - OutputPointer;
    if (n > 0) InsertLeadingSpaces(OutputBuffer, OutputPointer, n);
}

void Formatter::CentreLine() {
    const std::int64_t k = (LineLength - OutputPointer) / 2;
    if (k > 0) InsertLeadingSpaces(OutputBuffer, OutputPointer, k);
}

void Formatter::JustifyLine() {
    // Trailing spaces go; a space that carries deferred commands (bit 7) is
    // kept, so an underline or bold change placed there still happens.
    while (OutputPointer > CurIndent && Buf(OutputPointer) == ' ') OutputPointer -= 1;
    if (OutputPointer <= CurIndent) return;
    if (OutputPointer >= LineLength) return;
    // Successive justified lines start from opposite ends, so the surplus spaces do not gather on
    // one side.
    JustifyDirection ^= 1;
    for (;;) {
        bool moved = false;
        // Starting with a space keeps the slot at either end from being widened. Later it makes a
        // run of spaces count as one gap.
        int prev = ' ';
        if (JustifyDirection == 1) {
            for (std::int64_t p = CurIndent; p < OutputPointer; ++p) {
                const int c = Buf(p) & 127;
                if (c == ' ' && prev != ' ') {
                    // Each pass adds one space per gap. Three spaces over two gaps take two
                    // passes, the gap met first getting the second one.
                    MoveOutputBuffer(p);
                    moved = true;
                    if (OutputPointer >= LineLength) return;
                }
                prev = c;
            }
        } else {
            for (std::int64_t p = OutputPointer; p > CurIndent; --p) {
                const int c = Buf(p) & 127;
                if (c == ' ' && prev != ' ') {
                    MoveOutputBuffer(p);
                    moved = true;
                    if (OutputPointer >= LineLength) return;
                }
                prev = c;
            }
        }
        // Without a gap the line can never reach LineLength, and the loop would not end.
        if (!moved) return;
    }
}

void Formatter::PadSpaces(std::int64_t n) {
    for (std::int64_t p = OutputPointer + 1; p <= OutputPointer + n; ++p) Buf(p) = ' ';
    // The line now ends at n itself, not n columns further on, so this is meant for a line that
    // holds only its indent.
    OutputPointer = n;
    CurIndent = n;
}

void Formatter::DisplayOutputBuffer() {
    for (std::int64_t i = 0; i < FLValue; ++i) DisplayCharacter(' ');
    // PrepareLine left the pointer at the end of the stack; showing the line walks the groups
    // again from the first.
    StackPointer = 0;
    if (Buf(0) >= 128) EmbeddedCommandSequence();
    for (std::int64_t i = 1; i <= OutputPointer; ++i) {
        const std::uint8_t b = Buf(i);
        DisplayCharacter(b & 127);
        if (b >= 128) EmbeddedCommandSequence();
    }
}

void Formatter::DisplayCharacter(std::int64_t code) {
    if ((code < 32 || code > 126) && code != 13) return;
    std::int64_t out = code;
    if (code == 96) {
        // Byte 96 is shown as the code DP chose: after DP 163 it appears as "£".
        out = PoundSign;
        // A code that DP names is shown only when it is printable: a control
        // code would reach the view as an invisible character or a line break
        // that the page count does not know of.
        if (out < 32 || (out >= 127 && out < 160)) return;
    } else if (code == PadCharacter) {
        out = ' ';
    }
    mSink.PutChar(static_cast<char32_t>(out));
}

void Formatter::DisplayCR() {
    DisplayCharacter(13);
    LineNumber += 1;
    CarryFlag = LineNumber <= LinesLeft();
}

// Prints the blank lines of a page's top or foot, with the text on line textLine, counted from 0.
// A textLine not below lines leaves the text out.
void Formatter::ShowBlock(std::int64_t lines, std::int64_t textLine, std::int64_t pointer) {
    for (std::int64_t i = 0; i < lines; ++i) {
        if (i == textLine) {
            const std::int64_t saved = InputPointer;
            InputPointer = pointer;
            // A pointer of -1 means that no text was defined.
            if (InputPointer != -1) {
                PrepareLine();
                FormatOutputBuffer();
                DisplayOutputBuffer();
            }
            InputPointer = saved;
            // Centring or flush right set by the header or footer must not carry over into the
            // body.
            CentreMode = false;
            FullyIndentMode = false;
        }
        DisplayCR();
    }
}

void Formatter::DisplayHeader() { ShowBlock(TopSpace, HeadingPosition, HeaderPointer); }

void Formatter::DisplayFooter() { ShowBlock(BottomSpace, FootingPosition, FooterPointer); }

}  // namespace WordWise
