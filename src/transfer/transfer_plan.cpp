/*
 * Turns raw replies and map bytes into the numbers a transfer works from. ReadFreeSpaceMap decodes
 * sectors 0 and 1 into free runs, PlanAreas inverts those runs into the sector ranges to move, and
 * SectorFilePosition says where each sector lies in the image file. The parsers answer nullopt or
 * false to input they refuse, so a caller must test the result before using it. No state is kept
 * between calls.
 */
#include "transfer/transfer_plan.h"

#include <algorithm>
#include <cctype>

#include "link/link_protocol.h"

namespace transfer {

namespace {

// Reads three bytes, lowest first: 00 05 00 gives 5 * 256 = 1280. A byte past the end of the span
// counts as zero, so a short buffer is not overrun.
std::int64_t Le24(std::span<const std::uint8_t> b, std::size_t at) {
    auto byte = [&](std::size_t i) -> std::int64_t { return i < b.size() ? b[i] : 0; };
    return byte(at) + 256 * byte(at + 1) + 65536 * byte(at + 2);
}

std::optional<std::int64_t> SixHex(std::string_view text) {
    // Text after the sixth character is ignored. Six digits reach at most FFFFFF, so the sum
    // cannot overflow.
    if (text.size() < 6) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text.substr(0, 6)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!std::isxdigit(u)) return std::nullopt;
        value = value * 16 + (std::isdigit(u) ? u - '0' : std::toupper(u) - 'A' + 10);
    }
    return value;
}

std::string SizeLine(const char* label, std::int64_t value) {
    return std::string(label) + Hex6(value) + ", " + std::to_string(value) + " sectors\r";
}

}  // namespace

std::optional<int> BufferSectors(std::string_view reply) {
    if (reply.empty()) return std::nullopt;
    const std::int64_t bytes = serial::LeadingNumber(reply);
    if (bytes < 256 || bytes > 65535) return std::nullopt;
    // The division drops a part sector: 1000 bytes give 3 sectors. The lower bound of 256 keeps
    // the result at 1 or more.
    return static_cast<int>(bytes / 256);
}

bool IsProgramBufferReply(std::string_view reply) {
    // Six characters leave room for five digits and the CR. A leading zero is refused although the
    // number behind it might pass.
    if (reply.size() < 2 || reply.size() > 6 || reply.back() != '\r' || reply.front() == '0') return false;
    for (char c : reply.substr(0, reply.size() - 1))
        if (c < '0' || c > '9') return false;
    const std::int64_t bytes = serial::LeadingNumber(reply);
    // Tries 256, 512, 1024 and so on: "1024\r" matches at the third step, while "1000\r" matches
    // none and is refused.
    for (std::int64_t size = 256; size <= serial::kLargestBlockBytes; size *= 2)
        if (bytes == size) return true;
    return false;
}

std::optional<std::int64_t> DriveSize(std::string_view reply) {
    const std::size_t cr = reply.find('\r');
    if (reply.empty() || cr == std::string_view::npos) return std::nullopt;
    const auto freeSectors = SixHex(reply);
    // When the CR is the last character, substr gives an empty view and SixHex refuses it. Fields
    // 000100 and 000180 add up to 256 + 384 = 640 sectors.
    const auto usedSectors = SixHex(reply.substr(cr + 1));
    if (!freeSectors || !usedSectors) return std::nullopt;
    return *freeSectors + *usedSectors;
}

std::optional<FreeSpaceMap> ReadFreeSpaceMap(std::span<const std::uint8_t> bytes) {
    FreeSpaceMap map;
    map.discSize = Le24(bytes, 252);
    // Byte 510 counts bytes of three per run, so 6 means two runs. 246 gives the 82 runs still
    // accepted and 249 is refused.
    const int count = (bytes.size() > 510 ? bytes[510] : 0) / 3;
    if (count > kMaxRuns || map.discSize < kMinDiscSectors) return std::nullopt;
    map.runsRead = count;
    for (int i = 0; i < count; ++i) {
        map.start.push_back(Le24(bytes, static_cast<std::size_t>(3 * i)));
        map.length.push_back(Le24(bytes, static_cast<std::size_t>(256 + 3 * i)));
        map.freeTotal += map.length.back();
    }
    // PlanAreas takes the used area before each free run, so the used tail after the last run
    // needs an empty run at the disc's end to be seen. A last run that already reaches the end
    // needs none. The count test comes first because back() on an empty vector is undefined.
    if (count == 0 || map.start.back() + map.length.back() != map.discSize) {
        map.start.push_back(map.discSize);
        map.length.push_back(0);
    }
    map.usedTotal = map.discSize - map.freeTotal;
    return map;
}

std::vector<std::string> MapTraceLines(const FreeSpaceMap& map) {
    std::vector<std::string> lines{"Address : Length\r"};
    for (int i = 0; i < map.runsRead; ++i)
        lines.push_back(Hex6(map.start[static_cast<std::size_t>(i)]) + "  : " + Hex6(map.length[static_cast<std::size_t>(i)]) + "\r");
    lines.push_back(SizeLine("Size : ", map.discSize));
    lines.push_back(SizeLine("Free : ", map.freeTotal));
    lines.push_back(SizeLine("Used : ", map.usedTotal));
    return lines;
}

std::vector<Area> PlanAreas(const FreeSpaceMap& map, std::int64_t mode) {
    std::vector<Area> raw;
    if (mode == kDiscImage) {
        raw.push_back({0, map.discSize});
    } else {
        for (std::size_t i = 0; i < map.start.size(); ++i) {
            // Each used area runs from the end of the previous free run to the start of this one.
            // With 640 sectors and one free run of 50 at 100, the sentinel at 640 makes the areas
            // [0, 100) and [150, 640), 590 sectors in all.
            const std::int64_t first = i == 0 ? 0 : map.start[i - 1] + map.length[i - 1];
            raw.push_back({first, map.start[i]});
        }
    }
    std::vector<Area> areas;
    for (Area a : raw) {
        a.first = std::clamp<std::int64_t>(a.first, 0, map.discSize);
        a.end = std::clamp<std::int64_t>(a.end, 0, map.discSize);
        // A free run at sector 0, or two runs that touch, gives an empty area, and runs out of
        // order can give a negative one.
        if (a.Length() > 0) areas.push_back(a);
    }
    return areas;
}

std::int64_t SectorsPlanned(const FreeSpaceMap& map, std::int64_t mode) {
    return mode == kDiscImage ? map.discSize : map.usedTotal;
}

ImageKind KindForDiscSize(std::int64_t discSize) {
    if (discSize == 640 || discSize == 1280) return ImageKind::Adf;
    if (discSize == 2560) return ImageKind::Adl;
    return ImageKind::Dat;
}

std::optional<ImageKind> KindForFileName(std::string_view fileName) {
    if (fileName.size() < 4) return std::nullopt;
    std::string last(fileName.substr(fileName.size() - 4));
    for (char& c : last) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (last == ".ADF") return ImageKind::Adf;
    if (last == ".ADL") return ImageKind::Adl;
    if (last == ".DAT") return ImageKind::Dat;
    return std::nullopt;
}

std::int64_t SectorFilePosition(ImageKind kind, std::int64_t sector) {
    if (kind != ImageKind::Adl) return sector * 256;
    const std::int64_t t = sector / 16, r = sector % 16;
    // The tracks of the two sides alternate in the file. Sector 1300 is track 81, sector 4, which
    // is side 1 track 1, so it lies at file track 3: (3 * 16 + 4) * 256 = 13312.
    return (((t % 80) * 2 + t / 80) * 16 + r) * 256;
}

std::string Hex6(std::int64_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // The unsigned copy makes the shift bring in zeros, so the loop ends for a negative value too.
    std::uint64_t v = static_cast<std::uint64_t>(value);
    do {
        hex.insert(hex.begin(), digits[v & 15]);
        v >>= 4;
    } while (v != 0);
    // Six zeros in front ensure that at least six characters remain to cut from: 1280 becomes
    // "500", then "000000500", then "000500".
    hex = "000000" + hex;
    return hex.substr(hex.size() - 6);
}

}  // namespace transfer
