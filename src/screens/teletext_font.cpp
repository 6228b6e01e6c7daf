/*
 * Loads the teletext font file and expands it into three glyph tables. LoadTeletextFont locates
 * the file, has ReadFontFile fetch its bytes and checks their number before BuildMode7Font writes
 * anything, so a failed load leaves the font as it was. BuildMode7Font first copies the file's
 * glyphs into every set and then overwrites the block shapes in two of them, an order that must
 * stay.
 */
#include "screens/teletext_font.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "disc/posix_io.h"
#include "disc/unique_fd.h"

namespace screens {

namespace {

// Bits 11 to 6 are the left half of a glyph row and bits 5 to 0 the right half. The separated mask
// clears the two leftmost columns of each half.
constexpr std::uint32_t kLeft = 0xFC0, kRight = 0x03F, kSeparatedMask = 0x3CF;

// The first bytes of a regular file, never waiting on a FIFO or device; nothing
// when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> ReadFontFile(const std::filesystem::path& file) {
    const posix_io::UniqueFd fd = posix_io::OpenFd(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (!fd) return std::nullopt;
    struct stat st {};
    // The type is checked on the open descriptor, so the answer concerns the very file that is
    // read next.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::vector<std::uint8_t> bytes(kTeletextFontBytes);
    bool failed = false;
    const std::int64_t got =
        posix_io::PreadFull(fd.Get(), bytes.data(), static_cast<std::int64_t>(bytes.size()), 0, &failed);
    if (failed || got < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

}  // namespace

void BuildMode7Font(std::span<const std::uint8_t> fileBytes, TeletextFont& font) {
    std::size_t p = 0;
    for (std::size_t index = 0; index < 96; ++index) {
        for (std::size_t k = 0; k < 18; ++k, p += 2) {
            // Bytes 0x34 0x01 give 52 + 256 = 308, stored as 1232; the factor 4 moves bit 9 up to
            // bit 11.
            const std::uint32_t w = p + 1 < fileBytes.size() ? fileBytes[p] + 256u * fileBytes[p + 1] : 0u;
            for (std::size_t set = 0; set < 3; ++set) font.EM7Font[set][index][k + 2] = w * 4;
        }
        for (std::size_t set = 0; set < 3; ++set) font.EM7Font[set][index][0] = font.EM7Font[set][index][1] = 0;
    }
    auto band = [](int i, int leftBit, int rightBit) {
        return ((i >> leftBit) & 1 ? kLeft : 0u) + ((i >> rightBit) & 1 ? kRight : 0u);
    };
    for (int i = 0; i < 96; ++i) {
        if (i & 32) continue;  // codes 64 to 95 keep their font glyphs
        // Bit 5 takes no part in the shape, so the bottom band uses bits 4 and 6. Index 65 has
        // bits 0 and 6 set: top left and bottom right are filled.
        const std::uint32_t t = band(i, 0, 1), m = band(i, 2, 3), b = band(i, 4, 6);
        auto& contiguous = font.EM7Font[kContiguous][static_cast<std::size_t>(i)];
        auto& separated = font.EM7Font[kSeparated][static_cast<std::size_t>(i)];
        for (std::size_t y = 0; y < 20; ++y) {
            contiguous[y] = y < 6 ? t : y < 14 ? m : b;
            // The bands are 6, 8 and 6 rows high, and each gives up its last two rows as a gap.
            separated[y] = y < 4 ? t & kSeparatedMask
                         : y < 6 ? 0
                         : y < 12 ? m & kSeparatedMask
                         : y < 14 ? 0
                         : y < 18 ? b & kSeparatedMask
                                  : 0;
        }
    }
}

std::string LoadTeletextFont(const std::optional<std::filesystem::path>& resourceFolder, TeletextFont& font) {
    if (!resourceFolder) return "Cannot find Teletext font file teletext.fnt";
    std::error_code ec;
    std::filesystem::path file = std::filesystem::absolute(*resourceFolder / "Teletext.fnt", ec);
    if (ec) file = *resourceFolder / "Teletext.fnt";
    const std::optional<std::vector<std::uint8_t>> bytes = ReadFontFile(file);
    // A file too short to hold every glyph is as unusable as one that cannot be read.
    if (!bytes || bytes->size() < kTeletextFontBytes)
        return "Cannot open Teletext font file teletext.fnt" + file.string();
    BuildMode7Font(*bytes, font);
    return {};
}

}  // namespace screens
