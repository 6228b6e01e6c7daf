#include "catalogue/inf_side_file.h"

#include "catalogue/edit_rules.h"

namespace catalogue {
namespace {

// Columns (from 0) of the ADFS form.
constexpr std::size_t kAdfsNameWidth = 10;
constexpr std::size_t kAdfsLoad = 11, kAdfsExec = 20, kAdfsLength = 29, kAdfsAttributes = 38;
constexpr std::size_t kAdfsMinLength = 38;  // column 38's blank must be there
// Columns (from 0) of the DFS form.
constexpr std::size_t kDfsNameWidth = 9;
constexpr std::size_t kDfsLoad = 11, kDfsExec = 18, kDfsLength = 25, kDfsLock = 32;
constexpr std::size_t kDfsMinLength = 30;
constexpr std::size_t kDfsFieldWidth = 6;
// The folder form.
constexpr std::size_t kFolderNameWidth = 10;

// Characters from column `at` (from 0), as many as the line holds of `count`.
std::string Columns(const std::string& line, std::size_t at, std::size_t count) {
    return at < line.size() ? line.substr(at, count) : std::string();
}

// A DFS address of six digits widened to eight: its first two digits again in
// front (FF1900 becomes FFFF1900).
std::string Widen(const std::string& six) { return six.substr(0, 2) + six; }

}  // namespace

std::string FirstLine(std::string_view text) {
    const auto end = text.find_first_of("\r\n");
    return std::string(text.substr(0, end));
}

FileInf ParseFileInf(const std::string& line) {
    FileInf inf;
    if (line.size() >= kDfsMinLength && line[1] == '.' && line[10] == ' ' && line[17] == ' ' && line[24] == ' ') {
        inf.accepted = true;
        inf.name = StripWhiteSpace(line.substr(0, kDfsNameWidth));
        inf.load = Widen(line.substr(kDfsLoad, kDfsFieldWidth));
        inf.exec = Widen(line.substr(kDfsExec, kDfsFieldWidth));
        inf.length = "00" + Columns(line, kDfsLength, kDfsFieldWidth);
        inf.attributes = "RW" + Columns(line, kDfsLock, 1);
    }
    if (line.size() >= kAdfsMinLength && line[10] == ' ' && line[19] == ' ' && line[28] == ' ' && line[37] == ' ') {
        inf.accepted = true;
        inf.name = StripWhiteSpace(line.substr(0, kAdfsNameWidth));
        inf.load = line.substr(kAdfsLoad, 8);
        inf.exec = line.substr(kAdfsExec, 8);
        inf.length = line.substr(kAdfsLength, 8);
        inf.attributes = Columns(line, kAdfsAttributes, std::string::npos);
    }
    inf.directoryPrefix = inf.accepted && line[1] == '.';
    return inf;
}

std::string ParseFolderInf(const std::string& line) {
    if (line.size() <= kFolderNameWidth || line[kFolderNameWidth] != ' ') return "";
    return StripWhiteSpace(line.substr(0, kFolderNameWidth));
}

std::uint32_t HexFieldValue(const std::string& text) {
    std::uint32_t value = 0;
    for (std::size_t pair = 0; pair < 4; ++pair) {
        const std::size_t at = 2 * pair;
        std::uint32_t byte = 0;
        if (at + 1 < text.size()) byte = ParseHexField(text.substr(at, 2)).value_or(0);
        value = (value << 8) | byte;
    }
    return value;
}

AttributeLetters AttributesIn(const std::string& text) {
    AttributeLetters a;
    for (char c : text) {
        if (c == 'R' || c == 'r') a.r = true;
        if (c == 'W' || c == 'w') a.w = true;
        if (c == 'L' || c == 'l') a.l = true;
    }
    return a;
}

}  // namespace catalogue
