// What every view sink does to a chunk before it stores it, and when a sink
// that fills a window lets the event loop run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace viewer {

// The chunk with an LF inserted after every CR: "AB\rCD\r" becomes
// "AB\r\nCD\r\n", "\r\n" becomes "\r\n\n"; LFs without a CR before them and
// every other character stay as they are. No line end is added.
std::string InsertLineFeeds(std::string_view chunk);
// Appends InsertLineFeeds(chunk) to out.
void AppendWithLineFeeds(std::string& out, std::string_view chunk);

// Appends InsertLineFeeds(chunk) to out with its characters (one per byte,
// ISO 8859-1) written as UTF-8: what an output file holds of the chunk.
void AppendWithLineFeedsAsUtf8(std::string& out, std::string_view chunk);

// A sink that fills a window processes pending events before it appends a
// chunk of more than one character, so a long view paints while it grows and
// the program stays responsive. Doing so for each of tens of thousands of
// lines would cost far more than the view itself, so the events run at most
// once per interval of the clock: the first chunk that asks always runs them.
class EventThrottle {
public:
    using Clock = std::function<std::int64_t()>;  // milliseconds, any origin

    explicit EventThrottle(Clock clock, std::int64_t intervalMs = 30)
        : mClock(std::move(clock)), mInterval(intervalMs) {}

    // True when events are to be processed now; the interval then starts again.
    bool Due();

private:
    Clock mClock;
    std::int64_t mInterval;
    bool mStarted = false;
    std::int64_t mLast = 0;
};

}  // namespace viewer
