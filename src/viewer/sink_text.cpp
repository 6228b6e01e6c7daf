#include "viewer/sink_text.h"

namespace viewer {

void AppendWithLineFeeds(std::string& out, std::string_view chunk) {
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
    for (const char ch : chunk) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
            if (c == '\r') out.push_back('\n');
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

bool EventThrottle::Due() {
    const std::int64_t now = mClock ? mClock() : 0;
    if (mStarted && now - mLast < mInterval) return false;
    mStarted = true;
    mLast = now;
    return true;
}

}  // namespace viewer
