// Names of the BBC operating system's entry points in page &FF, for JSR and
// JMP operands: JSR &FFEE is listed as "oswrch".
#pragma once

#include <cstdint>
#include <string>

namespace Module5 {

// When the operand (low byte, high byte) is one of the fifteen named entry
// points, appends "os" and its four-character name to the line and returns 6,
// the characters appended; otherwise leaves the line alone and returns 0.
std::int64_t os(std::uint8_t low, std::uint8_t high, std::string& line);

}  // namespace Module5
