// The fuzz entries of the file views, the screen renderers and the link's
// block coding: readers of a file's bytes that need no open disc.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "disasm/disassembler.h"
#include "fuzz/fuzz_entries.h"
#include "link/link_protocol.h"
#include "screens/indexed_picture.h"
#include "screens/screen_modes.h"
#include "screens/teletext_font.h"
#include "screens/teletext_page.h"
#include "viewer/basic_listing.h"
#include "viewer/text_views.h"
#include "viewer/view_sink.h"
#include "viewer/wordwise_preview.h"

namespace fuzz {
namespace {

// A view's output, chunk by chunk, with the style it was last left in.
class Recorder final : public viewer::ViewSink {
public:
    // Each chunk is copied, since the view need not outlive the call, and kept apart from the
    // next: TextView checks the boundaries, while All and Lines join them away.
    void ShowData(std::string_view chunk) override {
        chunks.emplace_back(chunk);
        total += chunk.size();
    }
    bool Open() const override { return true; }
    void SetTitle(const std::string&) override {}
    void SetName(const std::string&) override {}
    void SetUnderline(bool on) override { underline = on; }
    void SetBold(bool on) override { bold = on; }

    std::string All() const {
        std::string all;
        for (const auto& c : chunks) all += c;
        return all;
    }
    // The output cut after each CR.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::string line;
        // Cutting the joined text lets a line span chunks: "ab" then "c\rd" gives "abc\r" and "d".
        // The exchange hands the line over and leaves an empty one to fill.
        for (const char c : All()) {
            line.push_back(c);
            if (c == '\r') lines.push_back(std::exchange(line, {}));
        }
        // A tail without CR is kept as a last line, so the callers' back() tests can catch it. No
        // line returned is empty, so back() is always defined.
        if (!line.empty()) lines.push_back(line);
        return lines;
    }

    std::vector<std::string> chunks;
    std::size_t total = 0;
    bool underline = false, bold = false;
};

viewer::ViewSubject SubjectOf(std::span<const std::uint8_t> data) {
    viewer::ViewSubject s;
    s.name = "FUZZ";
    s.bytes.assign(data.begin(), data.end());
    s.length = static_cast<std::int64_t>(data.size());
    return s;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of `digits` hex digits from `at`, or -1.
long HexAt(const std::string& text, std::size_t at, std::size_t digits) {
    // A field running past the text gives -1, like a bad digit. Expected values are never
    // negative, so a short line fails the callers' comparisons.
    if (at + digits > text.size()) return -1;
    long value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int d = HexValue(text[at + i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

// A font of fixed glyph bits: every row of every glyph its own pattern.
const screens::TeletextFont& Font() {
    static const screens::TeletextFont font = [] {
        std::vector<std::uint8_t> file(screens::kTeletextFontBytes);
        // The shifted term keeps blocks of 256 bytes from repeating: i = 0 gives 0, while i = 256
        // gives 9472 + 1, cut to 1.
        for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 37 + (i >> 8));
        screens::TeletextFont f;
        screens::BuildMode7Font(file, f);
        return f;
    }();
    return font;
}

}  // namespace

std::string BasicListing(std::span<const std::uint8_t> data) {
    Recorder sink;
    viewer::ShowBasic(SubjectOf(data), sink);
    const std::string all = sink.All();
    if (data.empty() || data[0] != '\r') {
        return all == "This does not appear to be a BASIC program" ? "" : "a file without a leading CR was listed";
    }
    const auto lines = sink.Lines();
    const auto crs = static_cast<std::size_t>(std::count(data.begin(), data.end(), '\r'));
    // There must be strictly fewer lines than CRs: three CRs allow two lines, and a file that is a
    // single CR must list nothing.
    if (lines.size() >= std::max<std::size_t>(crs, 1)) return "more lines than the file has CRs after its first";
    for (const std::string& line : lines) {
        if (line.back() != '\r') return "a line without its CR";
        // Seven is five number columns, the blank and the CR. Testing the size first keeps line[5]
        // inside the string.
        if (line.size() < 7 || line[5] != ' ') return "a line without its number: " + line;
        const std::string number = line.substr(0, 5);
        // For "   10" this is 3, and only digits may follow. An all-blank field gives npos and is
        // refused before std::stoul, which throws when it finds no number.
        const auto digits = number.find_first_not_of(' ');
        if (digits == std::string::npos || number.find_first_not_of("0123456789", digits) != std::string::npos)
            return "a line number that is not right-aligned digits: " + line;
        if (std::stoul(number) > 65535) return "a line number above 65535: " + line;
    }
    return "";
}

std::string WordWisePreview(std::span<const std::uint8_t> data) {
    Recorder sink;
    viewer::ViewSubject subject = SubjectOf(data);
    subject.load = subject.exec = 0xFFFFFFFFu;
    viewer::ShowWordwise(subject, sink);
    // Only the state after the last call counts; the preview may switch both styles on and off as
    // it goes.
    if (sink.underline || sink.bold) return "the preview left underline or bold on";
    return "";
}

std::string TextView(std::span<const std::uint8_t> data) {
    Recorder sink;
    viewer::ShowText(SubjectOf(data), sink);
    std::string expected;
    for (const std::uint8_t b : data)
        if (b != '\n') expected.push_back(static_cast<char>(b));
    if (sink.All() != expected) return "the text view does not show the file without its LFs";
    // The last chunk is exempt, as the file may end without a CR. Writing i + 1 < size() avoids
    // size() - 1, which would wrap to a huge number for no chunks.
    for (std::size_t i = 0; i + 1 < sink.chunks.size(); ++i) {
        const std::string& chunk = sink.chunks[i];
        if (chunk.empty() || chunk.back() != '\r' || std::count(chunk.begin(), chunk.end(), '\r') != 1)
            return "a chunk that is not one line ended by CR";
    }
    return "";
}

std::string HexView(std::span<const std::uint8_t> data) {
    Recorder sink;
    viewer::ShowHex(SubjectOf(data), sink);
    const auto lines = sink.Lines();
    // Rounds up: 0, 16 and 17 bytes need 0, 1 and 2 lines.
    if (lines.size() != (data.size() + 15) / 16) return "not one line per 16 bytes";
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const std::string& line = lines[l];
        // The offset has six digits, so it wraps after 16 MiB. HexAt refuses a line shorter than
        // that first, which keeps compare from throwing on a start beyond the end.
        if (HexAt(line, 0, 6) != static_cast<long>((l * 16) & 0xFFFFFF) || line.compare(6, 3, " : ") != 0)
            return "a line's offset is wrong: " + line;
        // Pairs start at column 9, three apart. The second condition handles a short last line: a
        // 17-byte file checks only k = 0 on its second.
        for (std::size_t k = 0; k < 16 && l * 16 + k < data.size(); ++k) {
            if (HexAt(line, 9 + 3 * k, 2) != data[l * 16 + k]) return "a hex pair is not the file's byte: " + line;
        }
        if (line.back() != '\r') return "a line without its CR";
    }
    return "";
}

std::string Disassembly(std::span<const std::uint8_t> data) {
    if (data.size() < 3) return "";
    disasm::FileToList file;
    file.name = "FUZZ";
    file.load = static_cast<std::uint32_t>(data[0] | data[1] << 8);
    file.bytes = data.subspan(2);
    file.length = static_cast<std::int64_t>(file.bytes.size());
    Recorder sink;
    disasm::ShowDis(file, sink);
    const auto bytes = file.bytes;
    if (sink.All() == disasm::kBasicRefusal) return "";
    std::size_t at = 0;
    std::uint32_t address = file.load & 0xFFFF;
    for (const std::string& line : sink.Lines()) {
        if (line == "\r") continue;  // the blank line after RTS and RTI
        if (line.size() < 37 || line.back() != '\r') return "a short line: " + line;
        if (HexAt(line, 0, 4) != static_cast<long>(address)) return "an address out of step: " + line;
        std::size_t n = 0;
        // Up to three pairs stand at columns 6, 9 and 12, and the first blank one ends the count.
        // The size test above keeps these columns inside the line.
        while (n < 3 && line[6 + 3 * n] != ' ') {
            const long value = HexAt(line, 6 + 3 * n, 2);
            if (value < 0) return "a byte field that is not hex: " + line;
            // The last instruction may need more bytes than the file has; those beyond the end
            // must still be hex but have nothing to be compared with.
            if (at + n < bytes.size() && value != bytes[at + n]) return "a byte field that is not the file's: " + line;
            ++n;
        }
        if (n == 0) return "a line showing no byte: " + line;
        at += n;
        // Addresses wrap at 64 KiB: two bytes shown at FFFF lead to 0001.
        address = (address + static_cast<std::uint32_t>(n)) & 0xFFFF;
    }
    // Every byte must be covered, and a three-byte instruction starting on the last byte
    // overshoots by two at most. As there is at least one byte, an empty listing fails here too.
    if (at < bytes.size() || at >= bytes.size() + 3) return "the lines do not show the file's bytes once";
    return "";
}

std::string ScreenDump(std::span<const std::uint8_t> data) {
    if (data.empty()) return "";
    static constexpr std::array<int, 5> kModes{0, 1, 2, 4, 5};
    const screens::ModeLayout* layout = screens::LayoutOf(kModes[data[0] % kModes.size()]);
    const auto bytes = data.subspan(1);
    std::array<screens::Rgb, 16> cols{};
    // Each entry gets its own first component, 0 to 240 in steps of 16, so a wrong logical colour
    // cannot pass by sharing the right one's colour.
    for (std::size_t c = 0; c < cols.size(); ++c) cols[c] = screens::MakeRgb(static_cast<int>(c) * 16, 1, 2);
    screens::IndexedPicture picture(screens::kScreenWidth, screens::kScreenHeight);
    const int rows = screens::RenderScreen(*layout, bytes, cols, picture);
    const std::size_t used = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(layout->limit));
    // The division drops a row that is only partly present, and bytes past the layout's limit do
    // not count. Holding rows to this also keeps the index into bytes below in range.
    if (rows != static_cast<int>(used / static_cast<std::size_t>(layout->bytesPerRow))) return "not every complete row drawn";
    const int ppb = layout->pixelsPerByte;
    for (int y = 0; y < screens::kScreenHeight; ++y) {
        const int row = y / 16, scan = (y % 16) / 2;
        for (int x = 0; x < screens::kScreenWidth; ++x) {
            if (row >= rows) {
                if (picture.At(x, y) != screens::IndexedPicture::kBlank) return "a pixel below the drawn rows";
                continue;
            }
            // Undoes the horizontal stretch, then splits the pixel into its cell and its place in
            // the byte. With xScale 2 and 4 pixels per byte, x = 21 is pixel 10: cell 2, p 2.
            const int pixel = x / layout->xScale, cell = pixel / ppb, p = pixel % ppb;
            const std::uint8_t byte = bytes[static_cast<std::size_t>(row * layout->bytesPerRow + cell * 8 + scan)];
            const int logical = screens::LogicalColour(layout->mode, byte, p);
            if (logical < 0 || logical >= layout->colours) return "a logical colour outside the mode's";
            if (picture.ColourAt(x, y) != cols[static_cast<std::size_t>(logical)])
                return "a pixel of another colour than its screen pixel";
        }
    }
    return "";
}

std::string TeletextPage(std::span<const std::uint8_t> data) {
    if (data.empty()) return "";
    screens::TeletextState state;
    state.Mode7FlashOn = data[0] & 1;
    state.CurrentLineBottom = (data[0] >> 1) & 1;
    state.NextLineBottom = (data[0] >> 2) & 1;
    screens::IndexedPicture picture(screens::kTeletextWidth, screens::kTeletextHeight);
    screens::RenderPage(data.subspan(1), Font(), state, 24, picture);
    for (const std::int64_t v : {state.Mode7FlashOn, state.CurrentLineBottom, state.NextLineBottom}) {
        if (v != 0 && v != 1) return "the teletext state left 0 and 1";
    }
    if (picture.Pixels().size() != static_cast<std::size_t>(screens::kTeletextWidth) * screens::kTeletextHeight)
        return "the picture changed size";
    const std::size_t colours = picture.Colours().size();
    for (const std::uint8_t index : picture.Pixels())
        if (index >= colours) return "a pixel without a colour";
    return "";
}

std::string LinkBlock(std::span<const std::uint8_t> data) {
    if (data.size() < 2) return "";
    // The mask keeps the length to 13 bits, so FF FF asks for 8191 bytes and the buffers stay
    // small.
    const std::size_t expected = static_cast<std::size_t>(data[0] | (data[1] & 0x1F) << 8);
    const auto coded = data.subspan(2);
    std::vector<std::uint8_t> out(expected);
    const int result = serial::DecodeBlock(coded, out);
    if (result != serial::kBlockOk && result != serial::kBlockTimeout && result != serial::kBlockReadError &&
        result != serial::kBlockBadEscape && result != serial::kBlockBadLength)
        return "an unknown result code " + std::to_string(result);

    // The byte-by-byte decoder agrees with the whole-block one.
    std::vector<std::uint8_t> fed(expected);
    serial::BlockDecoder decoder(fed);
    // This stands if the input runs out while the decoder still wants more, so a truncated block
    // must be a timeout for DecodeBlock as well.
    int stepResult = serial::kBlockTimeout;
    for (const std::uint8_t b : coded) {
        const auto step = decoder.Feed(b);
        if (step != serial::BlockDecoder::Step::More) {
            stepResult = serial::ResultOf(step);
            break;
        }
    }
    if (stepResult != result) return "the byte-by-byte decoder gives another result";
    // The buffers are compared only on success; after a failure just the result codes have to
    // agree.
    if (result == serial::kBlockOk && fed != out) return "the byte-by-byte decoder gives other bytes";

    const auto roundTrip = [](const std::vector<std::uint8_t>& plain) -> std::string {
        const auto again = serial::EncodeBlock(plain);
        if (again.size() > serial::MaxCodedSize(plain.size())) return "a coded block larger than its bound";
        std::vector<std::uint8_t> back(plain.size());
        if (serial::DecodeBlock(again, back) != serial::kBlockOk) return "an encoded block does not decode";
        if (back != plain) return "an encoded block decodes to other bytes";
        return "";
    };
    if (result == serial::kBlockOk) {
        if (auto problem = roundTrip(out); !problem.empty()) return problem;
    }
    // The same bytes now serve as plain data, whatever the decoding above gave, so the encoder is
    // also tried on input that is no valid block, including none at all.
    if (auto problem = roundTrip({coded.begin(), coded.end()}); !problem.empty()) return problem;
    return "";
}

}  // namespace fuzz
