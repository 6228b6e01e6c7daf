/*
 * Converts chunks for the sinks by copying whole runs between the characters that need changing,
 * and limits how often a window sink lets events run.
 */
#include "viewer/sink_text.h"

namespace viewer {

void AppendWithLineFeeds(std::string& out, std::string_view chunk) {
    // Room for one LF per 16 characters; a chunk with more CRs still fits, as the string grows.
    out.reserve(out.size() + chunk.size() + chunk.size() / 16);
    std::size_t from = 0;
    while (from < chunk.size()) {
        const std::size_t cr = chunk.find('\r', from);
        if (cr == std::string_view::npos) {
            out.append(chunk.substr(from));
            break;
        }
        out.append(chunk.substr(from, cr + 1 - from));
        out.push_back('\n');
        from = cr + 1;
    }
}

std::string InsertLineFeeds(std::string_view chunk) {
    std::string out;
    AppendWithLineFeeds(out, chunk);
    return out;
}

void AppendWithLineFeedsAsUtf8(std::string& out, std::string_view chunk) {
    out.reserve(out.size() + chunk.size() + chunk.size() / 8);
    std::size_t run = 0;  // start of the plain characters not yet copied
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        const auto c = static_cast<unsigned char>(chunk[i]);
        // Plain characters only lengthen the run, which is copied when a CR or a code from &80 up
        // interrupts it.
        if (c < 0x80 && c != '\r') continue;
        out.append(chunk.data() + run, i - run);
        run = i + 1;
        if (c == '\r') {
            out.append("\r\n", 2);
        } else {
            // Two bytes cover every code from &80 to &FF: &E9 becomes &C3 &A9.
            const char two[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
            out.append(two, 2);
        }
    }
    // The run after the last changed character, or the whole chunk if none was changed.
    out.append(chunk.data() + run, chunk.size() - run);
}

bool EventThrottle::Due() {
    // With an interval of 30, a call due at 100 makes 129 too early and 130 due. Without a clock
    // the time stays 0, so with a positive interval only the first call is due.
    const std::int64_t now = mClock ? mClock() : 0;
    if (mStarted && now - mLast < mInterval) return false;
    mStarted = true;
    mLast = now;
    return true;
}

}  // namespace viewer
