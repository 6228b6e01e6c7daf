/*
 * Walks a tokenised program from CR to CR and hands the sink one finished line at a time. The
 * lister reads through one accessor that runs on from the file into the bytes after it, and turns
 * tokens into words by indexing the keyword table. Output stops when the sink closes, at the end
 * marker or when the bytes run out.
 */
#include "viewer/basic_listing.h"

#include <cstdio>
#include <string>

namespace viewer {

const std::array<std::string_view, 128>& BasicKeywords() {
    // PTR, PAGE, TIME, LOMEM and HIMEM stand twice, at &8F to &93 and &40 higher at &CF to &D3, so
    // a keyword does not identify one token. The order is the index: an entry added or dropped
    // shifts every later token.
    static const std::array<std::string_view, 128> table = {
        // &80
        "AND", "DIV", "EOR", "MOD", "OR", "ERROR", "LINE", "OFF",
        "STEP", "SPC", "TAB(", "ELSE", "THEN", "", "OPENIN", "PTR",
        // &90
        "PAGE", "TIME", "LOMEM", "HIMEM", "ABS", "ACS", "ADVAL", "ASC",
        "ASN", "ATN", "BGET", "COS", "COUNT", "DEG", "ERL", "ERR",
        // &A0
        "EVAL", "EXP", "EXT", "FALSE", "FN", "GET", "INKEY", "INSTR(",
        "INT", "LEN", "LN", "LOG", "NOT", "OPENUP", "OPENOUT", "PI",
        // &B0
        "POINT(", "POS", "RAD", "RND", "SGN", "SIN", "SQR", "TAN",
        "TO", "TRUE", "USR", "VAL", "VPOS", "CHR$", "GET$", "INKEY$",
        // &C0
        "LEFT$(", "MID$(", "RIGHT$(", "STR$", "STRING$(", "EOF", "AUTO", "DELETE",
        "LOAD", "LIST", "NEW", "OLD", "RENUMBER", "SAVE", "", "PTR",
        // &D0
        "PAGE", "TIME", "LOMEM", "HIMEM", "SOUND", "BPUT", "CALL", "CHAIN",
        "CLEAR", "CLOSE", "CLG", "CLS", "DATA", "DEF", "DIM", "DRAW",
        // &E0
        "END", "ENDPROC", "ENVELOPE", "FOR", "GOSUB", "GOTO", "GCOL", "IF",
        "INPUT", "LET", "LOCAL", "MODE", "MOVE", "NEXT", "ON", "VDU",
        // &F0
        "PLOT", "PRINT", "PROC", "READ", "REM", "REPEAT", "REPORT", "RESTORE",
        "RETURN", "RUN", "STOP", "COLOUR", "TRACE", "UNTIL", "WIDTH", "OSCLI",
    };
    return table;
}

void ShowBasic(const ViewSubject& subject, ViewSink& sink) {
    sink.SetName(subject.name);
    sink.SetTitle("View File - " + subject.name);

    const auto& bytes = subject.bytes;
    const auto& after = subject.after;
    // Byte k of the file; the listing may look a few bytes past its end.
    auto byteAt = [&](std::size_t k) -> unsigned {
        // With a 10-byte file, k = 12 gives after[2].
        if (k < bytes.size()) return bytes[k];
        const std::size_t j = k - bytes.size();
        return j < after.size() ? after[j] : 0;
    };
    const std::size_t length = bytes.size();

    if (byteAt(0) != '\r') {
        sink.ShowData("This does not appear to be a BASIC program");
        return;
    }
    const auto& keywords = BasicKeywords();
    // Between lines p is on the byte after a CR, the high byte of a line number.
    std::size_t p = 1;
    while (sink.Open()) {
        // A high byte of &FF ends the program. Both number bytes must lie within the file itself,
        // not in the bytes after it.
        if (byteAt(p) == 0xFF || p + 1 >= length) return;
        const unsigned number = byteAt(p) * 256 + byteAt(p + 1);
        // Skips the number's two bytes and the one after them, which is not used: the line's end
        // is found by its CR.
        std::size_t q = p + 3;
        std::string text;
        bool inString = false;
        for (;;) {
            const unsigned c = byteAt(q);
            ++q;
            // Inside quotes, codes from &80 up are characters, not tokens. The state starts afresh
            // on each line.
            if (c == '"') inString = !inString;
            if (c == '\r') {
                char head[8];
                // The largest number is &FEFF = 65279, since &FF ended the loop above, so five
                // digits, the space and the terminator fit.
                std::snprintf(head, sizeof head, "%5u ", number);
                sink.ShowData(head + text + "\r");
                p = q;
                break;
            }
            if (c < 32) {
                char control[12];
                std::snprintf(control, sizeof control, " [0x%02X] ", c);
                text += control;
            } else if (c >= 0x80 && !inString) {
                text += keywords[c - 0x80];
                if (c == 0x8D) {
                    const unsigned b1 = byteAt(q), b2 = byteAt(q + 1), b3 = byteAt(q + 2);
                    q += 3;
                    const unsigned lo = b2 ^ ((b1 * 4) & 0xC0);
                    const unsigned hi = b3 ^ ((b1 * 16) & 0xC0);
                    text += std::to_string(hi * 256 + lo);
                }
            } else {
                text.push_back(static_cast<char>(c));
            }
            // A line still without its CR when the file's bytes are used up is not listed; this
            // also bounds the loop.
            if (q >= length) return;
        }
    }
}

}  // namespace viewer
