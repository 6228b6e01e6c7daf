// Side files: the ".INF" text file beside a host file or folder that carries the
// ADFS name, addresses, length and attributes the host's file system cannot hold.
//
// The side file of GAME.BAS is GAME.BAS.INF in the same folder; the side file of
// the folder GAMES is GAMES.INF beside it (not inside it). Only the first line
// counts; it may end in LF, CRLF or a lone CR. Columns count from 1.
//
// A file's line comes in two forms:
//   ADFS  "NAME       LLLLLLLL EEEEEEEE SSSSSSSS ATTRS"
//         1-10 name, 12-19 load, 21-28 execution address, 30-37 length (8 hex
//         digits each, most significant first), 39 to the end attribute letters;
//         blanks in columns 11, 20, 29 and 38.
//   DFS   "$.NAME     LLLLLL EEEEEE SSSSSS L"
//         1-9 name (a directory character, ".", the file name), 12-17 load,
//         19-24 execution address, 26-31 length (6 hex digits each), 33 the lock
//         letter; "." in column 2, blanks in columns 11, 18 and 25.
// A folder's line is "NAME       ATTRS": 1-10 the name, a blank in column 11;
// a folder's line in a file's form is read as a file's, for its name.
// A file's line that neither fixed form takes is read in the variable form many
// tools write: fields separated by blanks or tabs, the name, the load and
// execution addresses, then optionally the length and the access ("L",
// "Locked", attribute letters, or a hex access byte), numbers of 1 to 8 hex
// digits; further fields ("CRC=4D2E") are passed over.
//
// These are untrusted bytes: any line gives a result, and a hex pair that is not
// two hexadecimal digits reads as 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/edit_rules.h"  // StripWhiteSpace

namespace catalogue {


// The first line of a side file's text: everything before the first CR or LF.
std::string FirstLine(std::string_view text);

// What a file's side-file line gives. Every field keeps its default when the
// line is accepted in neither form.
struct FileInf {
    bool accepted = false;             // taken in the ADFS or the DFS form
    bool directoryPrefix = false;      // accepted, and column 2 is ".": the name starts with a directory character
    std::string name;                  // stripped of white space at both ends; may be empty
    std::string load = "00000000";     // 8 hex digits, most significant first
    std::string exec = "00000000";     // 8 hex digits
    std::string length;                // hex digits as the line gives them ("" when not accepted)
    std::string attributes = "RW";     // attribute letters
};

// Reads a file's side-file line: the DFS form first, then the ADFS form, whose
// fields win when both accept the line; then the variable form.
FileInf ParseFileInf(const std::string& line);

// The directory name a folder's side-file line gives. The folder form first
// (columns 1-10 a name without blanks in it, a blank in column 11, then
// attribute letters alone); then a file's forms as ParseFileInf reads them,
// fixed columns and the variable form ("$.HOST 0 0 0 DLR"), giving the name as
// StoredNameOf stores it; last, columns 1-10 stripped whatever they hold, when
// column 11 is blank. "" when no form gives a name.
std::string ParseFolderInf(const std::string& line);

// A name as a side file gives it, a file's or a folder's alike, as it is
// stored: a name given as a path ("$.GAMES.ELITE") keeps its last part, then
// its first 10 characters, each outside 32 to 126 and each blank as "_" (a
// blank ends a name on the BBC's command line). "" when it gives no name.
std::string SideFileName(const std::string& name);

// Where a file's side-file name puts the file. "." separates directories on the
// BBC, so no stored name holds one: the prefix ("$." or a DFS directory letter
// and ".") comes off first, a name that still holds "." (a full path such as
// "$.GAMES.ELITE") keeps its last part, and only then is the name cut to 10
// characters ("$.ABCDEFGHIJ" keeps all ten). Characters outside 32 to 126
// become "_", and so do blanks.
struct StoredName {
    std::string directory;  // the DFS directory letter to go into; "" for "$" or no prefix
    std::string name;       // "" when the side file gives no name
};
StoredName StoredNameOf(const FileInf& inf);

// A name that may hold "." as a path ("$.GAMES.ELITE"): its last part that is
// not empty ("ELITE"); the name itself when it holds no "."; "" when it is
// dots alone.
std::string LastPart(const std::string& name);

// An 8-digit hex text as a 4-byte field: digits 7-8 give the low byte, 1-2 the
// high byte. A pair that is not two hex digits, or is missing, gives 0.
std::uint32_t HexFieldValue(const std::string& text);

// The R, W and L attributes an attribute text names, letter case ignored;
// every other letter is passed over.
struct AttributeLetters {
    bool r = false;
    bool w = false;
    bool l = false;
};
AttributeLetters AttributesIn(const std::string& text);

}  // namespace catalogue
