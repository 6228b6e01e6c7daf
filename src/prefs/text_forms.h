// Text forms of typed values, shared by the XML dictionary writer and reader.
//
// Every conversion here is independent of the C locale: the windows' toolkit
// sets the user's locale at start-up, and a preferences file must read the same
// whatever that is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "prefs/typed_value.h"

namespace XMLDictionary {

// A double in the digit pattern "-#.0##############": a minus sign before a
// negative value, no digit before the point when the integer part is zero, and
// the fraction rounded to 15 places with trailing zeros dropped after the first
// (2.0, .5, -.25, .333333333333333). Infinities and NaN are "inf", "-inf", "nan".
std::string FormatReal(double value);

// Reads a number: optional white space, an optional sign, decimal digits with an
// optional fraction and exponent (or inf, infinity, nan), optional white space.
// nullopt for anything else.
std::optional<double> ReadNumber(std::string_view text);

// Reads the text of an integer element: a number as ReadNumber accepts it,
// truncated toward zero. nullopt when it is not a number or lies outside the
// signed 64-bit range.
std::optional<std::int64_t> ReadInteger(std::string_view text);

// A date as "YYYY-MM-DDTHH:MM:SSZ" in UTC (years outside 0..9999 carry a sign
// and more digits).
std::string FormatDate(typed::Date date);
// Reads the form FormatDate writes; also accepts a fraction of a second (dropped)
// and an offset "+HH:MM" / "-HH:MM" / "+HHMM" in place of "Z".
std::optional<typed::Date> ReadDate(std::string_view text);

// "#" and the colour's value in upper-case hexadecimal without leading zeros.
std::string FormatColour(typed::Colour colour);
// Reads the text after its first character as a hexadecimal number of at most
// 32 bits (surrounding white space allowed).
std::optional<typed::Colour> ReadColour(std::string_view text);

// Base64 (RFC 4648 standard alphabet, "=" padding) cut into lines of 45
// characters; the last line holds the rest. No line for no bytes.
std::vector<std::string> EncodeBase64Lines(std::span<const std::uint8_t> bytes);
// Decodes Base64, skipping blanks, TABs, CRs and LFs anywhere. nullopt for any
// other character outside the alphabet, misplaced padding or a truncated group.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

}  // namespace XMLDictionary
