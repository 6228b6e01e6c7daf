// Reading the fields of catalogue bytes already in memory: little-endian numbers,
// name and title texts, and names compared letter case ignored.
#pragma once

#include <cstdint>
#include <string>

namespace adfs {

// The `width`-byte little-endian number at p (width 1 to 4).
inline std::uint32_t GetLE(const std::uint8_t* p, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Stores the low `width` bytes of value at p, least significant first.
inline void PutLE(std::uint8_t* p, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A name or title field as text: bit 7 of every byte cleared, cut before the
// first CR, then before the first NUL.
inline std::string FieldText(const std::uint8_t* field, int width) {
    std::string text;
    for (int k = 0; k < width; ++k) {
        const char c = static_cast<char>(field[k] & 0x7F);
        if (c == '\r' || c == '\0') break;
        text.push_back(c);
    }
    return text;
}

// Upper-cases the letters a to z only: ADFS names compare letter case ignored.
inline char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

inline std::string UpperName(std::string name) {
    for (char& c : name) c = UpperChar(c);
    return name;
}

inline bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperChar(a[i]) != UpperChar(b[i])) return false;
    }
    return true;
}

}  // namespace adfs
