#include "catalogue/inf_side_file.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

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

// The fields of a line separated by blanks or tabs.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (true) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos) break;
        const std::size_t end = line.find_first_of(" \t", at);
        fields.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return fields;
}

// A number of 1 to 8 hex digits as the 8-digit text the fixed forms give.
std::optional<std::string> EightDigits(const std::string& field) {
    const auto value = ParseHexField(field);
    if (!value) return std::nullopt;
    char text[9];
    std::snprintf(text, sizeof text, "%08X", *value);
    return std::string(text);
}

// An access field: "L" or "Locked", attribute letters, or a hex access byte
// (bit 0 R, bit 1 W, bit 3 L; a byte without R or W keeps both, as a
// DFS-style "08" means a locked file).
std::optional<std::string> AccessLetters(const std::string& field) {
    const std::string upper = UpperName(field);
    if (upper == "L" || upper == "LOCKED") return std::string("RWL");
    if (!upper.empty() && upper.find_first_not_of("RWLED") == std::string::npos) return upper;
    if (field.size() <= 2) {
        if (const auto byte = ParseHexField(field)) {
            std::string letters = (*byte & 3) ? "" : "RW";
            if (*byte & 1) letters += "R";
            if (*byte & 2) letters += "W";
            if (*byte & 8) letters += "L";
            return letters;
        }
    }
    return std::nullopt;
}

// The common form of other tools: name, load and execution address, then
// optionally length and access, separated by blanks or tabs; further fields
// (a "CRC=" and such) are passed over.
void ParseVariableForm(const std::string& line, FileInf& inf) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() < 3) return;
    const auto load = EightDigits(f[1]);
    const auto exec = EightDigits(f[2]);
    if (!load || !exec) return;
    inf.accepted = true;
    inf.name = f[0];
    inf.load = *load;
    inf.exec = *exec;
    // The fourth field is the length, unless it is the last field and reads as
    // an access field of one or two characters ("L", "08").
    std::size_t next = 3;
    if (f.size() > 3) {
        const auto length = EightDigits(f[3]);
        const bool access = f.size() == 4 && f[3].size() <= 2 && AccessLetters(f[3]);
        if (length && !access) {
            inf.length = *length;
            next = 4;
        }
    }
    if (next < f.size()) {
        if (const auto letters = AccessLetters(f[next])) inf.attributes = *letters;
    }
}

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
    if (inf.accepted) {
        inf.directoryPrefix = line[1] == '.';
        return inf;
    }
    ParseVariableForm(line, inf);
    inf.directoryPrefix = inf.accepted && inf.name.size() > 1 && inf.name[1] == '.';
    return inf;
}

std::string ParseFolderInf(const std::string& line) {
    const bool blankAfterName = line.size() > kFolderNameWidth && line[kFolderNameWidth] == ' ';
    // The folder's own form: a name without blanks in it, then attribute letters alone.
    if (blankAfterName) {
        const std::string name = StripWhiteSpace(line.substr(0, kFolderNameWidth));
        const std::string rest = StripWhiteSpace(line.substr(kFolderNameWidth));
        const bool letters = UpperName(rest).find_first_not_of("RWLED") == std::string::npos;
        if (!name.empty() && name.find_first_of(" \t") == std::string::npos && letters) return name;
    }
    // A file's forms, the fixed columns first, then fields separated by blanks
    // ("$.HOST 0 0 0 DLR"), which other tools write for folders too.
    const FileInf inf = ParseFileInf(line);
    if (inf.accepted) {
        const std::string name = StoredNameOf(inf).name;
        if (!name.empty()) return name;
    }
    // Columns 1-10 whatever they hold, as long as column 11 is blank.
    return blankAfterName ? StripWhiteSpace(line.substr(0, kFolderNameWidth)) : "";
}

std::string LastPart(const std::string& name) {
    const auto end = name.find_last_not_of('.');
    if (end == std::string::npos) return "";
    const auto dot = name.rfind('.', end);
    return dot == std::string::npos ? name.substr(0, end + 1) : name.substr(dot + 1, end - dot);
}

StoredName StoredNameOf(const FileInf& inf) {
    StoredName stored;
    if (!inf.accepted) return stored;
    std::string name = inf.name;
    if (inf.directoryPrefix && name.size() >= 2 && name[1] == '.') {
        if (name[0] != '$') {
            stored.directory = StorableName(name.substr(0, 1));
            if (stored.directory == ".") stored.directory = "_";
        }
        name.erase(0, 2);
    }
    stored.name = SideFileName(name);
    return stored;
}

std::string SideFileName(const std::string& name) {
    std::string stored = StorableName(LastPart(name));
    std::replace(stored.begin(), stored.end(), ' ', '_');
    return stored;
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
