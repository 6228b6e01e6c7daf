// Text forms of numbers, dates, colours and Base64 lines.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "prefs/text_forms.h"

using namespace XMLDictionary;

// The pattern drops a zero before the point but keeps at least one digit after it, and stops at 15
// decimals. Negative zero loses its sign in this form.
TEST(PrefsTextForms, RealFollowsTheDigitPattern) {
    const struct {
        double value;
        const char* text;
    } rows[] = {
        {2.0, "2.0"},
        {0.5, ".5"},
        {-0.25, "-.25"},
        {1.0 / 3.0, ".333333333333333"},
        {2.0 / 3.0, ".666666666666667"},  // rounded, not cut, at 15 places
        {0.0, ".0"},
        {-0.0, ".0"},
        {1234.125, "1234.125"},
        {-1e6, "-1000000.0"},
        {1e-16, ".0"},                    // below the 15th place
        {0.001, ".001"},
        {123456789012.5, "123456789012.5"},
    };
    for (const auto& r : rows) EXPECT_EQ(FormatReal(r.value), r.text) << r.value;
    EXPECT_EQ(FormatReal(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(FormatReal(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(FormatReal(std::nan("")), "nan");
}

// The values listed survive the cut at 15 decimals. Something like 1e-16 could not be added, since
// it is written as ".0" and reads back as 0.
TEST(PrefsTextForms, RealTextReadsBackToTheWrittenValue) {
    for (double v : {2.0, 0.5, -0.25, 1234.125, 0.001, -1e6, 1e300, 123456.000001})
        EXPECT_EQ(ReadNumber(FormatReal(v)), v) << v;
}

// Blanks around the number are allowed, blanks inside are not, and at least one digit must stand
// beside the point. Range errors differ by direction: 1e-400 underflows to 0.0 and is accepted,
// but 1e400 is refused instead of becoming infinity.
TEST(PrefsTextForms, ReadNumberAcceptsOnlyNumbers) {
    const struct {
        const char* text;
        std::optional<double> value;
    } rows[] = {
        {"1.5", 1.5},     {" \t1.5\n", 1.5}, {"+2", 2.0},        {"-.25", -0.25},   {"5.", 5.0},
        {"1e+100", 1e100}, {"2E-3", 0.002},  {"1.10", 1.1},      {"0", 0.0},        {"1e-400", 0.0},
        {"", std::nullopt}, {"  ", std::nullopt}, {"abc", std::nullopt}, {"1.2.3", std::nullopt},
        {"12abc", std::nullopt}, {".", std::nullopt}, {"e5", std::nullopt}, {"1e", std::nullopt},
        {"--1", std::nullopt}, {"1 2", std::nullopt}, {"0x10", std::nullopt}, {"1e400", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(ReadNumber(r.text), r.value) << '"' << r.text << '"';
    EXPECT_TRUE(std::isinf(*ReadNumber("inf")));
    EXPECT_TRUE(std::isinf(*ReadNumber("-Infinity")));
    // NaN is unequal even to itself, so it cannot be a row in the table and needs isnan.
    EXPECT_TRUE(std::isnan(*ReadNumber("nan")));
    // The names ignore letter case, and only the whole name counts.
    EXPECT_EQ(ReadNumber(" +INF "), std::numeric_limits<double>::infinity());
    EXPECT_EQ(ReadNumber("iNfInItY"), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(*ReadNumber("NaN")));
    for (const char* bad : {"infinit", "nanx", "in", "-nan(1)"}) EXPECT_EQ(ReadNumber(bad), std::nullopt) << bad;
}

// The limits rule out a detour through double for plain digits: 9223372036854775807 would round up
// to 2^63 and no longer fit. Values outside the range give no result instead of wrapping, so
// 18446744073709551615 must not turn into -1. Fractions and exponents are still accepted, as
// "12.9" and "1e3" show.
TEST(PrefsTextForms, ReadIntegerTruncatesTowardZeroAndKeeps64Bits) {
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } rows[] = {
        {"12.9", 12},
        {"-7.5", -7},
        {"-5", -5},
        {" 42 ", 42},
        {"+7", 7},
        {"1e3", 1000},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"1e30", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"", std::nullopt},
        {"twelve", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(ReadInteger(r.text), r.value) << '"' << r.text << '"';
}

// Years beyond 9999 take a plus sign and more digits, years before 0 a minus sign. Year 0 exists
// and starts at -62167219200, so one day earlier is the last day of year -0001.
TEST(PrefsTextForms, DateTextIsUtcIsoForm) {
    const struct {
        std::int64_t seconds;
        const char* text;
    } rows[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1709214307, "2024-02-29T13:45:07Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
        {253402300800, "+10000-01-01T00:00:00Z"},
        {-62135596800, "0001-01-01T00:00:00Z"},
        {-62167219200 - 86400, "-0001-12-31T00:00:00Z"},
    };
    // Each row is checked in both directions, so text and seconds must map to each other exactly.
    for (const auto& r : rows) {
        EXPECT_EQ(FormatDate(typed::Date{r.seconds}), r.text);
        EXPECT_EQ(ReadDate(r.text), typed::Date{r.seconds}) << r.text;
    }
    // At the ends of the 64-bit range a careless multiplication of days by 86400 would overflow;
    // these two dates must still read back unchanged.
    for (std::int64_t s : {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()})
        EXPECT_EQ(ReadDate(FormatDate(typed::Date{s})), typed::Date{s}) << FormatDate(typed::Date{s});
}

TEST(PrefsTextForms, ReadDateAcceptsOffsetsAndRefusesNonsense) {
    // An offset is subtracted to reach UTC: 14:45:07 less +01:00 is 13:45:07, and 08:45:07 less
    // -05:00 is the same moment.
    EXPECT_EQ(ReadDate("2024-02-29T14:45:07+01:00"), typed::Date{1709214307});
    EXPECT_EQ(ReadDate("2024-02-29T08:45:07-0500"), typed::Date{1709214307});
    // The fraction is dropped, not rounded: .999 does not move the time on to second 08.
    EXPECT_EQ(ReadDate(" 2024-02-29T13:45:07.999Z\n"), typed::Date{1709214307});
    // The zone is compulsory, fields have fixed widths, and each field is checked against the
    // calendar, so 29 February passes in 2024 but not in 2023. The last entry lies just past the
    // 64-bit range, which ends within the year 292277026596.
    for (const char* bad : {"", "2024-02-30T00:00:00Z", "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z",
                            "2024-01-01T24:00:00Z", "2024-01-01T00:60:00Z", "2024-01-01T00:00:60Z",
                            "2024-01-01T00:00:00", "2024-01-01 00:00:00Z", "24-01-01T00:00:00Z",
                            "2024-01-01T00:00:00Zjunk", "2024-1-01T00:00:00Z", "2024-01-01T00:00:00.Z",
                            "9999999999999-01-01T00:00:00Z", "+292277026597-01-01T00:00:00Z"})
        EXPECT_EQ(ReadDate(bad), std::nullopt) << bad;
}

TEST(PrefsTextForms, ColourIsHashAndUpperCaseHex) {
    EXPECT_EQ(FormatColour(typed::Colour{0}), "#0");
    EXPECT_EQ(FormatColour(typed::Colour{0xFF0000}), "#FF0000");
    // Leading zeros are not written, so the text has no fixed width: 0x00ab12 gives four digits.
    EXPECT_EQ(FormatColour(typed::Colour{0x00ab12}), "#AB12");
    EXPECT_EQ(FormatColour(typed::Colour{0xFFFFFFFF}), "#FFFFFFFF");
    EXPECT_EQ(ReadColour("#FF0000"), typed::Colour{0xFF0000});
    EXPECT_EQ(ReadColour("#ff0000"), typed::Colour{0xFF0000});
    EXPECT_EQ(ReadColour("#0"), typed::Colour{0});
    EXPECT_EQ(ReadColour("&000000000FFFFFFFF"), typed::Colour{0xFFFFFFFF});  // only the first character is skipped
    // The limit is on the value, not on the digit count: 1FFFFFFFF needs 33 bits and fails, while
    // the long zero-padded text above passes. In "FF0000x" the first F is skipped and the x is
    // what fails.
    for (const char* bad : {"", "#", "#GG", "#1FFFFFFFF", "#12 34", "FF0000x"})
        EXPECT_EQ(ReadColour(bad), std::nullopt) << bad;
}

TEST(PrefsTextForms, Base64LinesHold45Characters) {
    std::vector<std::uint8_t> bytes(100);
    for (int i = 0; i < 100; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    // Python: base64.b64encode(bytes(range(100)))
    const std::string whole =
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+"
        "P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiYw==";
    const std::vector<std::string> lines = EncodeBase64Lines(bytes);
    // 100 bytes make 34 groups of three, the last one padded, hence 136 characters: 45 + 45 + 45 +
    // 1. As 45 is not a multiple of 4, groups run across line ends, and a reader must join the
    // lines before decoding.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), 45u);
    EXPECT_EQ(lines[1].size(), 45u);
    EXPECT_EQ(lines[2].size(), 45u);
    EXPECT_EQ(lines[3].size(), 1u);
    EXPECT_EQ(lines[0] + lines[1] + lines[2] + lines[3], whole);
    // No bytes give no lines at all, not one empty line.
    EXPECT_TRUE(EncodeBase64Lines({}).empty());
}

TEST(PrefsTextForms, Base64KnownVectors) {
    // RFC 4648, section 10.
    const struct {
        const char* plain;
        const char* coded;
    } rows[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& r : rows) {
        const std::string plain = r.plain;
        const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
        const auto lines = EncodeBase64Lines(bytes);
        // Empty input yields no first line, so it is guarded here. The longest code has 8
        // characters, so lines[0] holds the full text.
        EXPECT_EQ(lines.empty() ? "" : lines[0], r.coded);
        EXPECT_EQ(DecodeBase64(r.coded), bytes) << r.coded;
    }
}

TEST(PrefsTextForms, Base64DecodingSkipsLayoutAndRefusesGarbage) {
    const std::vector<std::uint8_t> foobar = {'f', 'o', 'o', 'b', 'a', 'r'};
    EXPECT_EQ(DecodeBase64("\n\t\tZm9v\r\n\t\tYmFy\n\t"), foobar);
    // Two characters left over carry 12 bits, enough for one byte, so missing padding is accepted.
    EXPECT_EQ(DecodeBase64("Zm9vYg"), (std::vector<std::uint8_t>{'f', 'o', 'o', 'b'}));  // unpadded tail
    // "Zm9vY" leaves a single character, whose 6 bits cannot fill a byte. Nothing may follow
    // padding, not even a complete group, and \x80 checks a byte that is negative where char is
    // signed.
    for (const char* bad : {"Zm9v!mFy", "Zm9vY", "Zm9vYg=", "Zg=a", "Z===", "=", "Zm9v=", "Zg==Zg==", "Zg===",
                            "Zm9\x80"})
        EXPECT_EQ(DecodeBase64(bad), std::nullopt) << bad;
}
