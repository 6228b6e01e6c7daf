/*
 * Converts numbers, dates, colours and byte blocks to text and back for the XML dictionary.
 * Writing functions build their text from a value that is already valid. Reading functions check
 * the form of the text themselves and answer nullopt when it does not fit, and the dictionary
 * reader then passes over that element. Integers fall back on the number reader when they are not
 * plain digits, and dates go through day counts from a pair of calendar helpers that undo each
 * other. No state is kept between calls; the only shared data are constants.
 */
#include "prefs/text_forms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "disc/adfs_fields.h"

namespace XMLDictionary {
namespace {

// The four characters XML counts as white space. Unlike std::isspace, a fixed test does not follow
// the C locale.
bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The result is a view into the caller's text, so it lives only as long as that text does.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsXmlSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsXmlSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Letter case ignored, as far as a to z go.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The lengths must match too, so "info" does not pass for "inf".
    return std::ranges::equal(a, b, {}, adfs::UpperChar, adfs::UpperChar);
}

// True when s (no sign, no white space) is digits [. digits] [e [sign] digits]
// with at least one digit before the exponent.
bool IsDecimalNumber(std::string_view s) {
    std::size_t i = 0, mantissaDigits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++mantissaDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++mantissaDigits;
    }
    // Digits on either side of the point will do: "5." and ".5" pass, "." and "e5" do not.
    if (mantissaDigits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && IsDigit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    // Anything left over, such as a second point or a space inside the number, refuses the whole
    // text.
    return i == s.size();
}

// For a decimal number (as IsDecimalNumber accepts) that a double cannot hold:
// true when it is too large, false when it is too close to zero.
bool TooLargeForDouble(std::string_view s) {
    // Only the side of 1 on which the number lies matters, since a number near 1 always fits a
    // double. "1e400" has lead 0 and exponent 400, so it is too large; "0.001e-400" has lead -3
    // and sums to -403, so it is too small.
    const std::size_t ePos = s.find_first_of("eE");
    const std::string_view mantissa = s.substr(0, ePos);
    std::int64_t exponent = 0;
    if (ePos != std::string_view::npos) {
        std::string_view e = s.substr(ePos + 1);
        const bool negative = !e.empty() && e.front() == '-';
        if (!e.empty() && (e.front() == '+' || e.front() == '-')) e.remove_prefix(1);
        // The cap keeps a very long run of exponent digits from overflowing the 64-bit integer.
        for (char c : e) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
        if (negative) exponent = -exponent;
    }
    // The power of ten of the first significant digit, before the exponent.
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    // A mantissa of zeros is zero whatever its exponent.
    if (first == std::string_view::npos) return false;
    // "12.5" has its point at 2 and first digit at 0, giving 1; "0.05" has them at 1 and 3, giving
    // -2.
    const std::int64_t lead = first < point ? static_cast<std::int64_t>(point - first - 1)
                                            : -static_cast<std::int64_t>(first - point);
    return lead + exponent >= 0;
}

// --- civil calendar (proleptic Gregorian), days counted from 1970-01-01 ---

std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March here, so January and February belong to the year before and a
    // leap day falls at the year's end, where it shifts no later month.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Division truncates toward zero, so negative years are
    // moved down first to get the floor and keep yoe in 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: 31 for
    // April, 61 for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day number of 1970-01-01 in this count: era 4 gives 584388 and doe is 135080,
    // so that date comes out as 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// A calendar day, with month and day counted from 1. There is a year 0, and earlier years are
// negative.
struct Civil {
    std::int64_t year;
    unsigned month, day;
};

// The inverse of DaysFromCivil, using the same March-based years and 400-year eras.
Civil CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out leap days before dividing by 365. Without them the last day of a
    // leap year would count into the next: day 1460 is a 29 February, and (1460 - 1) / 365 keeps
    // it in year 3.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the civil year that follows their March-based year.
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(std::int64_t y, unsigned m) {
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12, as it indexes the table; ReadDate checks the month before it calls this.
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Reads exactly n digits at s[pos]; advances pos.
bool Digits(std::string_view s, std::size_t& pos, std::size_t n, unsigned& out) {
    // pos moves only on success, but out may hold a partial number after a failure.
    if (pos + n > s.size()) return false;
    out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!IsDigit(s[pos + i])) return false;
        out = out * 10 + static_cast<unsigned>(s[pos + i] - '0');
    }
    pos += n;
    return true;
}

bool Expect(std::string_view s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

// A character's index is its six-bit value, so Base64Digit has to keep to the same order.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Not a multiple of four, so a line may end inside a group; DecodeBase64 therefore collects digits
// across line breaks.
constexpr std::size_t kBase64LineLength = 45;

int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string FormatReal(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // The sign is put back at the end, so the test for a whole part of "0" also works for negative
    // values: -0.25 becomes "0.250000000000000" and then "-.25". Zero gives ".0".
    std::string fixed = fmt::format("{:.15f}", std::fabs(value));
    const std::size_t dot = fixed.find('.');
    std::string whole = fixed.substr(0, dot);
    std::string fraction = fixed.substr(dot + 1);
    while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
    if (whole == "0") whole.clear();
    return (value < 0 ? "-" : "") + whole + "." + fraction;
}

std::optional<double> ReadNumber(std::string_view text) {
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        // std::from_chars takes no leading plus sign, so the sign is removed here and applied to
        // the result.
        s.remove_prefix(1);
    }
    if (EqualsNoCase(s, "inf") || EqualsNoCase(s, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (EqualsNoCase(s, "nan")) return std::numeric_limits<double>::quiet_NaN();
    // This check comes before std::from_chars, which would stop quietly at the first character it
    // cannot use.
    if (!IsDecimalNumber(s)) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (end != s.data() + s.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too small to hold is zero; too large to hold is not a number we keep.
        if (TooLargeForDouble(s)) return std::nullopt;
        value = 0;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    // Negating afterwards keeps the sign of zero, so "-0" reads as negative zero.
    return negative ? -value : value;
}

std::optional<std::int64_t> ReadInteger(std::string_view text) {
    std::string_view s = Trim(text);
    std::string_view digits = s;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
        // Plain integers are read exactly, not through a double.
        std::string_view exact = s.front() == '+' ? s.substr(1) : s;
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(exact.data(), exact.data() + exact.size(), value);
        // Digits beyond the 64-bit range are refused here and not tried again as a double, which
        // would round them.
        if (ec != std::errc() || end != exact.data() + exact.size()) return std::nullopt;
        return value;
    }
    std::optional<double> number = ReadNumber(s);
    // Infinities and NaN are numbers to ReadNumber but have no integer value, and converting them
    // would be undefined.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    // Forms with a point or exponent arrive here: "-2.9" gives -2 and "1e3" gives 1000.
    const double whole = std::trunc(*number);
    // -2^63 is exact as a double; 2^63 is the first value beyond the range.
    if (whole < -9223372036854775808.0 || whole >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

std::string FormatDate(typed::Date date) {
    std::int64_t days = date.seconds / 86400;
    std::int64_t rest = date.seconds % 86400;
    // Division truncates toward zero, so times before 1970 need a borrowed day: -1 second becomes
    // day -1 with 86399 seconds left, 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const Civil c = CivilFromDays(days);
    // The width of five includes the sign, so year -1 is "-0001" and year 10000 is "+10000".
    const std::string year = (c.year >= 0 && c.year <= 9999) ? fmt::format("{:04}", c.year) : fmt::format("{:+05}", c.year);
    return fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year, c.month, c.day, rest / 3600, rest / 60 % 60, rest % 60);
}

std::optional<typed::Date> ReadDate(std::string_view text) {
    const std::string_view s = Trim(text);
    std::size_t pos = 0;
    bool negativeYear = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negativeYear = s[0] == '-';
        ++pos;
    }
    std::size_t yearDigits = 0;
    std::int64_t year = 0;
    while (pos < s.size() && IsDigit(s[pos])) {
        // Twelve digits keep the year and the day count made from it well inside 64 bits.
        if (++yearDigits > 12) return std::nullopt;
        year = year * 10 + (s[pos++] - '0');
    }
    if (yearDigits < 4) return std::nullopt;
    if (negativeYear) year = -year;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Expect(s, pos, '-') || !Digits(s, pos, 2, month) || !Expect(s, pos, '-') || !Digits(s, pos, 2, day) ||
        !Expect(s, pos, 'T') || !Digits(s, pos, 2, hour) || !Expect(s, pos, ':') || !Digits(s, pos, 2, minute) ||
        !Expect(s, pos, ':') || !Digits(s, pos, 2, second))
        return std::nullopt;
    // The month is tested before DaysInMonth uses it as an index. A leap second, written as 60, is
    // refused.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        while (pos < s.size() && IsDigit(s[pos])) ++pos;
        if (pos == start) return std::nullopt;
    }
    std::int64_t offset = 0;
    if (pos < s.size() && s[pos] == 'Z') {
        ++pos;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        const bool behind = s[pos++] == '-';
        unsigned oh = 0, om = 0;
        if (!Digits(s, pos, 2, oh)) return std::nullopt;
        if (pos < s.size() && s[pos] == ':') ++pos;
        if (!Digits(s, pos, 2, om) || oh > 23 || om > 59) return std::nullopt;
        // An offset ahead of UTC is positive and is subtracted below: 1970-01-01T02:00:00+02:00
        // gives 0 seconds.
        offset = static_cast<std::int64_t>(oh * 3600 + om * 60) * (behind ? -1 : 1);
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    // A twelve-digit year can reach about 3.2e19 seconds, past the signed 64-bit limit of about
    // 9.2e18, so the sum is made in 128 bits and checked before it is narrowed.
    const __int128 total = static_cast<__int128>(DaysFromCivil(year, month, day)) * 86400 + hour * 3600 +
                           minute * 60 + second - offset;
    if (total < std::numeric_limits<std::int64_t>::min() || total > std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return typed::Date{static_cast<std::int64_t>(total)};
}

std::string FormatColour(typed::Colour colour) { return fmt::format("#{:X}", colour.value); }

std::optional<typed::Colour> ReadColour(std::string_view text) {
    std::string_view s = Trim(text);
    if (s.size() < 2) return std::nullopt;
    s.remove_prefix(1);
    if (s.find_first_not_of("0123456789ABCDEFabcdef") != std::string_view::npos) return std::nullopt;
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    // Leading zeros are gone by now, so eight digits are exactly the 32 bits that fit, and the
    // conversion below cannot overflow.
    if (s.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    std::from_chars(s.data(), s.data() + s.size(), value, 16);
    return typed::Colour{value};
}

std::vector<std::string> EncodeBase64Lines(std::span<const std::uint8_t> bytes) {
    std::string encoded;
    encoded.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        encoded += kBase64Alphabet[n >> 18];
        encoded += kBase64Alphabet[(n >> 12) & 63];
        encoded += kBase64Alphabet[(n >> 6) & 63];
        encoded += kBase64Alphabet[n & 63];
    }
    // One byte left over gives two digits and "==", two bytes give three digits and "=". The
    // single byte 0x4D becomes "TQ==".
    if (const std::size_t left = bytes.size() - i; left > 0) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (left == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0u);
        encoded += kBase64Alphabet[n >> 18];
        encoded += kBase64Alphabet[(n >> 12) & 63];
        encoded += left == 2 ? kBase64Alphabet[(n >> 6) & 63] : '=';
        encoded += '=';
    }
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < encoded.size(); at += kBase64LineLength)
        lines.push_back(encoded.substr(at, kBase64LineLength));
    return lines;
}

std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int inGroup = 0;   // digits collected in the current group of four
    int padding = 0;   // "=" seen; only more padding and white space may follow
    for (char c : text) {
        if (IsXmlSpace(c)) continue;
        if (c == '=') {
            // Padding completes a group of which at least two digits were given.
            if (inGroup + padding < 2) return std::nullopt;
            if (++padding + inGroup > 4) return std::nullopt;
            continue;
        }
        const int digit = Base64Digit(c);
        // A digit after padding is refused, so nothing can follow a padded group but white space
        // or more padding.
        if (digit < 0 || padding > 0) return std::nullopt;
        group = (group << 6) | static_cast<std::uint32_t>(digit);
        if (++inGroup == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            // The group restarts at zero so that the tail code below sees only the bits of the
            // unfinished group.
            group = 0;
            inGroup = 0;
        }
    }
    // Once padding has begun it must fill the group: "TQ=" is refused, while "TQ" and "TQ==" both
    // read.
    if (padding > 0 && inGroup + padding != 4) return std::nullopt;
    // An unpadded tail of two or three digits is accepted; one digit is no byte.
    if (inGroup == 1) return std::nullopt;
    // Two digits hold 12 bits, one byte and 4 spare: "TQ" is 19 * 64 + 16 = 1232, and shifting by
    // 4 gives 77, or 0x4D. Three digits hold two bytes and 2 spare bits. Spare bits are dropped
    // without a check.
    if (inGroup == 2) {
        out.push_back(static_cast<std::uint8_t>(group >> 4));
    } else if (inGroup == 3) {
        out.push_back(static_cast<std::uint8_t>(group >> 10));
        out.push_back(static_cast<std::uint8_t>(group >> 2));
    }
    return out;
}

}  // namespace XMLDictionary
