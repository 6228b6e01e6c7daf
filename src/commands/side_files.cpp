/*
 * Makes the lines of the side files and the host names that objects are written under, and reads
 * hex cells back as numbers. SafeHostName maps one name by itself; HostNames passes names through
 * it and then keeps those of one folder apart. ShownName serves messages only and plays no part in
 * file names.
 */
#include "commands/side_files.h"

#include "disc/disc_text.h"

namespace commands {

// Padding before the cut gives exactly 10 characters for a name of any length: "Castle" gets four
// blanks.
std::string InfName(const std::string& name) { return (name + std::string(10, ' ')).substr(0, 10); }

std::string FileInfLine(const std::string& name, const std::string& load, const std::string& exec,
                        const std::string& length, const std::string& attributes, bool finalBlank) {
    std::string line = InfName(name) + " " + load + " " + exec + " " + length + " " + attributes;
    if (finalBlank) line += ' ';
    return line;
}

std::string FolderInfLine(const std::string& name, const std::string& attributes, bool finalBlank) {
    std::string line = InfName(name) + " " + attributes;
    if (finalBlank) line += ' ';
    return line;
}

std::string SafeHostName(const std::string& adfsName) {
    std::string host = Module2::ADFS_TO_MAC(adfsName);
    for (char& c : host) {
        // Where char is signed, bytes from 80 hex up are negative and would pass for control
        // characters without this cast.
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) c = '_';
    }
    // An empty name or "." would mean the folder itself and ".." its parent; they become "_", "._"
    // and ".._".
    if (host.empty() || host == "." || host == "..") host += '_';
    return host;
}

namespace {
// Host names compare byte for byte; each name's side file must be free too.
catalogue::DistinctNames::Form HostForm() { return {.ignoreCase = false, .maxLength = 0, .companion = ".INF", .notInTail = ""}; }

std::vector<std::string> SafeHostNames(const std::vector<std::string>& adfsNames) {
    std::vector<std::string> hosts;
    for (const std::string& name : adfsNames) hosts.push_back(SafeHostName(name));
    return hosts;
}
}  // namespace

HostNames::HostNames() : mNames(HostForm()) {}

// The names are mapped first because clashes arise between host names: two different stored names
// may map to one.
HostNames::HostNames(const std::vector<std::string>& adfsNames) : mNames(HostForm(), SafeHostNames(adfsNames)) {}

std::string HostNames::Next(const std::string& adfsName) { return mNames.Next(SafeHostName(adfsName)); }

std::string ShownName(const std::string& adfsName) {
    std::string shown;
    for (char c : adfsName) {
        const auto u = static_cast<unsigned char>(c);
        // The bar is doubled so that it cannot be read as the start of a control code: character 7
        // shows as "|G", a stored bar as "||".
        if (c == '|') {
            shown += "||";
        } else if (u < 32) {
            shown += '|';
            shown += static_cast<char>(u + 64);
        } else if (u == 127) {
            shown += "|?";
        } else {
            shown += c;
        }
    }
    return shown;
}

// "1900" gives 6400. Empty text, a character that is no hex digit, blanks included, and a value
// above 32 bits all give 0.
std::int64_t HexCell(const std::string& text) {
    std::int64_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return 0;
        v = v * 16 + d;
        // Tested after each digit, so v stays below 2^36 and a long text cannot overflow it.
        if (v > 0xFFFFFFFFLL) return 0;
    }
    return v;
}

}  // namespace commands
