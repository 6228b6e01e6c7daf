/*
 * Produces the text, hex and free-space views as chunks ending in a bare CR, leaving the LF to the
 * sink. Each producer sets the name and title first, then sends its lines and stops early once the
 * sink is no longer open. The hex line builder is shared by the whole-file view and the
 * single-line function, so both give the same layout.
 */
#include "viewer/text_views.h"

#include <algorithm>
#include <vector>

#include "disc/module1.h"

namespace viewer {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes the highest digit first and drops what does not fit: &1234567 in six digits gives 234567.
void AppendHex(std::string& out, std::uint64_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHexDigits[(value >> shift) & 0xF]);
}

void SetFileTitle(const ViewSubject& subject, ViewSink& sink) {
    sink.SetName(subject.name);
    sink.SetTitle("View File - " + subject.name);
}

}  // namespace

void ShowText(const ViewSubject& subject, ViewSink& sink) {
    SetFileTitle(subject, sink);
    std::string line;
    for (const std::uint8_t b : subject.bytes) {
        // The sink adds an LF after each CR, so keeping the file's own would double the line ends
        // of CR LF text.
        if (b == '\n') continue;
        line.push_back(static_cast<char>(b));
        if (b == '\r') {
            sink.ShowData(line);
            line.clear();
            if (!sink.Open()) return;
        }
    }
    // An empty file, or one ending in CR, leaves nothing to send here.
    if (!line.empty()) sink.ShowData(line);
}

namespace {
// 6 offset digits, 3 for " : ", 16 x 3 for the bytes, 1 space, 16 characters and the CR make 75. A
// change to the layout must change this too, as the builder does not check the room.
constexpr std::size_t kHexLineMax = 75;

// Writes the line into `out` (room for 75 characters) and returns its length.
std::size_t BuildHexDumpLine(char* out, std::int64_t offset, std::span<const std::uint8_t> bytes) {
    // Bytes beyond the sixteenth are ignored, which keeps the line within its buffer.
    const std::size_t n = std::min<std::size_t>(bytes.size(), 16);
    char* p = out;
    // Shifts 20 down to 0 give six digits, so offset &1000010 shows as 000010.
    for (int shift = 20; shift >= 0; shift -= 4) *p++ = kHexDigits[(static_cast<std::uint64_t>(offset) >> shift) & 0xF];
    *p++ = ' ';
    *p++ = ':';
    *p++ = ' ';
    // A missing byte takes three spaces like a present one, so the character column starts at
    // index 58 even on a short last line.
    for (std::size_t i = 0; i < 16; ++i) {
        if (i < n) {
            *p++ = kHexDigits[bytes[i] >> 4];
            *p++ = kHexDigits[bytes[i] & 0xF];
        } else {
            *p++ = ' ';
            *p++ = ' ';
        }
        *p++ = ' ';
    }
    *p++ = ' ';
    for (std::size_t i = 0; i < n; ++i) *p++ = ShownChar(bytes[i]);
    *p++ = '\r';
    // No terminating zero is written; callers must use this length.
    return static_cast<std::size_t>(p - out);
}
}  // namespace

std::string ShownText(std::string_view text) {
    std::string shown(text.size(), ' ');
    for (std::size_t i = 0; i < text.size(); ++i) shown[i] = ShownChar(static_cast<std::uint8_t>(text[i]));
    return shown;
}

std::string HexDumpLine(std::int64_t offset, std::span<const std::uint8_t> bytes) {
    char line[kHexLineMax];
    return std::string(line, BuildHexDumpLine(line, offset, bytes));
}

void ShowHex(const ViewSubject& subject, ViewSink& sink) {
    SetFileTitle(subject, sink);
    const std::span<const std::uint8_t> all(subject.bytes);
    char line[kHexLineMax];  // one buffer for every line
    // 20 bytes give two lines, at offsets 0 and 16, the second with 4 bytes. An empty subject
    // gives none.
    for (std::size_t o = 0; o < all.size(); o += 16) {
        const std::size_t n = std::min<std::size_t>(16, all.size() - o);
        sink.ShowData(std::string_view(line, BuildHexDumpLine(line, static_cast<std::int64_t>(o), all.subspan(o, n))));
        if (!sink.Open()) return;
    }
}

void ShowMap(const ViewSubject&, ViewSink& sink) {
    sink.SetTitle("Free Disc Space Map");
    sink.SetName("FreeSpace");
    // The clamp keeps both copies within the map's slots, whatever the counter holds; a negative
    // count lists no runs.
    const auto count = static_cast<std::size_t>(
        std::clamp<std::int64_t>(Module1::FreeSpaceNum, 0, Module1::kFreeSpaceSlots));
    const std::vector<std::int64_t> starts(Module1::FreeSpaceMap.begin(), Module1::FreeSpaceMap.begin() + count);
    const std::vector<std::int64_t> lengths(Module1::FreeSpaceLen.begin(), Module1::FreeSpaceLen.begin() + count);
    sink.ShowData("Address : Length\r");
    for (std::size_t i = 0; i < count && sink.Open(); ++i) {
        std::string row;
        AppendHex(row, static_cast<std::uint64_t>(starts[i]), 6);
        row += "  : ";
        AppendHex(row, static_cast<std::uint64_t>(lengths[i]), 6);
        row.push_back('\r');
        sink.ShowData(row);
    }
}

}  // namespace viewer
