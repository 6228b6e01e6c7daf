#include "link/console_display.h"

namespace serial {

int VduParameterCount(unsigned char c) {
    switch (c) {
        case 1:
        case 17:
        case 22: return 1;
        case 18:
        case 31: return 2;
        case 19:
        case 25: return 5;
        case 23: return 9;
        case 24: return 8;
        case 28:
        case 29: return 4;
        default: return 0;
    }
}

std::string ConsoleDisplay::Feed(std::string_view transcript) {
    std::string shown;
    shown.reserve(transcript.size());
    for (const char ch : transcript) {
        const auto c = static_cast<unsigned char>(ch);
        // The console puts an LF after every CR it receives, parameter bytes
        // included; that LF is not the BBC's.
        if (mAfterCr) {
            mAfterCr = false;
            if (c == '\n') continue;
        }
        if (c == '\r') mAfterCr = true;
        if (mSkip > 0) {
            --mSkip;
            continue;
        }
        if (c == '\r' || c == '\n') {
            // The second half of a CR LF or LF CR pair makes no second break.
            if (mLineEnd != 0 && mLineEnd != ch) {
                mLineEnd = 0;
                continue;
            }
            shown.push_back('\n');
            mLineEnd = ch;
            continue;
        }
        if (c < 32 || c == 127) {
            // A control code moves nothing the text area can show; what it
            // does to the line ends around it is left as it stands.
            mSkip = c < 32 ? VduParameterCount(c) : 0;
            continue;
        }
        mLineEnd = 0;
        shown.push_back(c >= 128 && c < 160 ? ' ' : ch);
    }
    return shown;
}

}  // namespace serial
