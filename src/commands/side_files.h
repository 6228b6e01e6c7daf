// The ".INF" side file written beside every exported file and folder, and the
// host names exported objects get.
//
// A file's line:   "NAME       LLLLLLLL EEEEEEEE SSSSSSSS ATTRS"   (name padded to
// 10, load, exec and length as 8 upper-case hex digits, then the attribute letters)
// A folder's line: "NAME       ATTRS"
// Lines written for a selected row (Export File, a drag) end with one blank after
// the letters; lines written while a directory is exported entry by entry do not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/distinct_names.h"

namespace commands {

// The name field: the name followed by ten blanks, cut to 10 characters.
std::string InfName(const std::string& name);

std::string FileInfLine(const std::string& name, const std::string& load, const std::string& exec,
                        const std::string& length, const std::string& attributes, bool finalBlank);
std::string FolderInfLine(const std::string& name, const std::string& attributes, bool finalBlank);

// The host name of an exported object: Module2::ADFS_TO_MAC, and then a name
// that could leave the folder it is written into or cannot be a file name ("",
// ".", "..") gets "_" appended, and control characters become "_". The side
// file keeps the true ADFS name.
std::string SafeHostName(const std::string& adfsName);

// The host names of the objects of one directory exported into one folder.
// Different ADFS names can map to one host name ("X/Y", "X_Y" and "X" + &01 +
// "Y" all give "X_Y"), and one object must not overwrite another: the first
// keeps the mapped name and each later one gets "~2", "~3", ... added, the
// first that is neither the mapped name of any object of the directory nor a
// name given already, and whose side file name is none of those either.
//
//   HostNames names({"X_Y", "X/Y"});
//   names.Next("X_Y");   // "X_Y"
//   names.Next("X/Y");   // "X_Y~2"
class HostNames {
public:
    HostNames();
    // `adfsNames`: every object that will be exported into the folder.
    explicit HostNames(const std::vector<std::string>& adfsNames);
    // The host name of the next object, named `adfsName`.
    std::string Next(const std::string& adfsName);

private:
    catalogue::DistinctNames mNames;  // by host name, side files' names kept clear too
};

// An ADFS name as a message shows it: a control character as "|" and a letter
// ("|A" for &01, "|?" for &7F), "|" as "||".
std::string ShownName(const std::string& adfsName);

// A hexadecimal cell as a number: an empty cell (or one that is not hex) is 0.
std::int64_t HexCell(const std::string& text);

}  // namespace commands
