// Reading the text fields of catalogue bytes already in memory: name and title
// texts, and names compared letter case ignored. Numbers are read through
// SectorView (disc/sector_view.h).
#pragma once

#include <cstdint>
#include <string>

namespace adfs {

// A name or title field as text: bit 7 of every byte cleared, cut before the
// first CR, then before the first NUL.
inline std::string FieldText(const std::uint8_t* field, int width) {
    char text[32];
    int n = 0;
    for (; n < width && n < 32; ++n) {
        const char c = static_cast<char>(field[n] & 0x7F);
        if (c == '\r' || c == '\0') break;
        text[n] = c;
    }
    return std::string(text, static_cast<std::size_t>(n));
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
