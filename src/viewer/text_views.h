// The plain views of the file view window: a file as text (kind 0), a file or
// directory as a hex dump (kind 1) and the disc's free-space map (kind 3).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "viewer/view_sink.h"

namespace viewer {

// The file's bytes as text, one chunk per line: LF bytes are dropped, every
// other byte is shown as the character of its code, and a CR ends a line. A
// last line without a CR is handed on without a line end.
void ShowText(const ViewSubject& subject, ViewSink& sink);

// The subject's bytes as hex dump lines of 16 bytes each.
void ShowHex(const ViewSubject& subject, ViewSink& sink);

// The free runs of the map copy (Module1::FreeSpaceMap/FreeSpaceLen), under
// the heading "Address : Length". The runs are copied before the first line,
// so a map changed while the view is produced does not mix two states.
void ShowMap(const ViewSubject& subject, ViewSink& sink);

// How every view shows a byte as a character: its low seven bits, with "."
// for the control codes (below 32) and for 127, so that no view of a file or
// of a damaged catalogue ever breaks a line or moves the cursor.
inline char ShownChar(std::uint8_t byte) {
    const int c = byte & 0x7F;
    return c < 32 || c == 127 ? '.' : static_cast<char>(c);
}

// `text` with each character shown as ShownChar shows it.
std::string ShownText(std::string_view text);

// One hex dump line of up to 16 bytes that start at `offset` in the file:
// "oooooo : " + "HH " per byte + "   " per missing byte + " " + a character
// per byte (low seven bits; "." below 32 and for 127) + CR. Only the six
// low-order digits of the offset appear.
std::string HexDumpLine(std::int64_t offset, std::span<const std::uint8_t> bytes);

}  // namespace viewer
