// The catalogue listings of a directory of the current disc, in the layout of
// the ADFS commands *CAT, *EX, *CATALL and *EXALL.
//
// Every listing reads the catalogue byte by byte through the disc image object
// and writes its text through a viewer::ViewSink: lines of 7-bit characters,
// each ended by one CR (the sink adds what its output needs). Nothing on the
// disc changes.
//
// The recursive listings walk a catalogue that may be damaged: a directory
// entry can lead back to its own directory or an ancestor, many entries can
// lead to one directory, and a chain can run ever deeper. Each listing keeps
// the set of directories it has listed and lists none twice, enters no
// directory without "Hugo" at both ends, and stops at a fixed depth; a line in
// place of the directory says which of these stopped it. A sound disc never
// meets any of these lines.
#pragma once

#include <cstdint>
#include <string>

namespace viewer {
class ViewSink;
}

namespace listings {

// The whole output of a listing whose directory fails the directory test.
inline constexpr char kRefusalLine[] = "This does not appear to be a Directory structure\r";

// The directory test of every listing: bytes 1 to 4 of the sector hold "Hugo".
bool IsDirectory(std::int64_t sector);

// --- Pieces of the listing text (no line end unless said) ---
// The word of a boot option byte: "Off ", "Load", "Run ", "Exec"; empty for 4 and above.
std::string BootOptionWord(int option);
// The listing header of the directory: three lines and an empty line, with their CRs.
std::string HeaderText(std::int64_t sector);
// The 20-character cell of the entry at disc offset `entry`: name, attributes, sequence.
std::string EntryCell(std::int64_t entry);
// The *EX line of the entry, CR included: 56 characters for a file, 26 for a directory.
std::string ExLine(std::int64_t entry);
// The banner above each directory of a recursive listing, CRs included.
std::string Banner(const std::string& path);

// --- The listings; each sets the sink's title ---
void ShowHeader(std::int64_t sector, viewer::ViewSink& sink);
void ShowCat(std::int64_t sector, viewer::ViewSink& sink);
void ShowEX(std::int64_t sector, viewer::ViewSink& sink);
// The recursive listings also set the sink's name to the starting directory's own name.
void ShowCatAll(std::int64_t sector, const std::string& path, viewer::ViewSink& sink);
void ShowExAll(std::int64_t sector, const std::string& path, viewer::ViewSink& sink);

// The *EXALL listing as the folder command writes it: no title, no name.
void WriteExAll(std::int64_t sector, const std::string& path, viewer::ViewSink& sink);

}  // namespace listings
