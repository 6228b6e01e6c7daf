/*
 * Checks the two conversions that viewed text goes through, a line feed after each CR and the
 * further step to UTF-8, and the throttle that rations event processing. Outputs are compared with
 * literal bytes.
 */
#include <gtest/gtest.h>

#include <deque>

#include "viewer/sink_text.h"

TEST(sink_text, line_feed_after_every_cr) {
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"AB\rCD\r", "AB\r\nCD\r\n"},
        {"\r\n", "\r\n\n"},
        {"\n\n", "\n\n"},
        {"", ""},
        {"\r", "\r\n"},
        {"\r\r", "\r\n\r\n"},
        {"no line end", "no line end"},
    };
    for (const auto& r : rows) EXPECT_EQ(viewer::InsertLineFeeds(r.in), r.out) << r.in;
}

TEST(sink_text, output_file_text_is_utf8_with_line_feeds) {
    std::string out;
    // The literal is split after \xA3 because the hex escape would otherwise take in the digit 1.
    viewer::AppendWithLineFeedsAsUtf8(out, std::string("\xA3" "1\r\x80", 4));
    // U+00A3 is C2 A3, U+0080 is C2 80 in UTF-8.
    EXPECT_EQ(out, std::string("\xC2\xA3" "1\r\n\xC2\x80"));
}

TEST(sink_text, throttle_lets_events_run_once_per_interval) {
    // Six readings serve six asks, so Due may read the clock once per call. The refusals at 1010
    // and 1029 do not restart the interval: 1030 is measured from 1000.
    std::deque<std::int64_t> times{1000, 1010, 1029, 1030, 1031, 1100};
    viewer::EventThrottle throttle([&] {
        const auto t = times.front();
        times.pop_front();
        return t;
    }, 30);
    EXPECT_TRUE(throttle.Due());   // the first ask always runs them
    EXPECT_FALSE(throttle.Due());  // 10 ms later
    EXPECT_FALSE(throttle.Due());  // 29 ms later
    EXPECT_TRUE(throttle.Due());   // 30 ms later
    EXPECT_FALSE(throttle.Due());
    EXPECT_TRUE(throttle.Due());
}
