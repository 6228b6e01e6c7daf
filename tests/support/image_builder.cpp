/*
 * Builds an ADFS old-map disc in memory, in logical sector order, and can then damage it in chosen
 * places. The constructor lays out a map with one free run and an empty root. AddFile and
 * AddDirectory resolve the parent path, pick the sorted slot, take sectors from the map and write
 * the entry and contents. Allocations reach the map through WriteRuns, which renews the checksums,
 * while the Poke and SetEntry calls change only the bytes they name. The functions at the end
 * convert between this order and that of image files, and read or write host files.
 */
#include "support/image_builder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/adfs_bytes.h"

namespace testsupport {

namespace {

constexpr std::uint8_t kHugo[4] = {'H', 'u', 'g', 'o'};
constexpr int kMaxMapRuns = 83;  // runs 0-82 fit between the map's fixed fields
constexpr std::int64_t kTrackBytes = 4096;
constexpr int kAdlTracks = 160;

// Attribute letters to a mask: bit n for name byte n.
unsigned AttributeMask(const std::string& letters) {
    unsigned mask = 0;
    for (char c : letters) {
        switch (c) {
            case 'R': mask |= 1u << kAttrByteR; break;
            case 'W': mask |= 1u << kAttrByteW; break;
            case 'L': mask |= 1u << kAttrByteL; break;
            case 'D': mask |= 1u << kAttrByteD; break;
            case 'E': mask |= 1u << kAttrByteE; break;
            default: throw std::invalid_argument("unknown attribute letter in \"" + letters + "\"");
        }
    }
    return mask;
}

// "$.GAMES.ELITE" gives "$", "GAMES" and "ELITE". The last part has no dot after it and is added
// after the loop. An empty path gives one empty part and throws.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '.') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    if (parts.front() != "$") throw std::logic_error("path does not start at \"$\": " + path);
    return parts;
}

// Where a path's object sits: the directory holding its entry and the entry's name.
std::pair<std::string, std::string> SplitLast(const std::string& path) {
    // Splits at the last dot: "$.GAMES.ELITE" gives "$.GAMES" and "ELITE". "$" alone throws, as
    // the root has no entry.
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) throw std::logic_error("no entry named in path: " + path);
    return {path.substr(0, dot), path.substr(dot + 1)};
}

}  // namespace

ImageBuilder::ImageBuilder(std::uint32_t totalSectors) {
    mBytes.assign(static_cast<std::size_t>(totalSectors) * kSectorBytes, 0);
    // Run 0 covers everything after the map and root: for 2560 sectors it starts at 7 with length
    // 2553. Only the low start byte needs writing in a zeroed buffer.
    Put(0, 7);
    PutLE(kMapTotal, totalSectors, 3);
    PutLE(kMapLengths, totalSectors - 7, 3);
    Put(kMapRunCount, 3);
    const std::int64_t root = kRootSector * kSectorBytes;
    Put(root + kDirSequence, 1);
    Put(root + kDirSequenceCopy, 1);
    for (int i = 0; i < 4; ++i) {
        Put(root + kDirHugo1 + i, kHugo[i]);
        Put(root + kDirHugo2 + i, kHugo[i]);
    }
    Put(root + kDirOwnName, '$');
    Put(root + kDirOwnName + 1, '\r');
    Put(root + kDirTitle, '$');
    Put(root + kDirTitle + 1, '\r');
    FixMapChecksums();
}

// Takes the bytes as they are, without checking the map or renewing checksums, so a damaged disc
// stays as it was.
ImageBuilder ImageBuilder::Adopt(std::vector<std::uint8_t> discBytes) {
    ImageBuilder b;
    b.mBytes = std::move(discBytes);
    return b;
}

// Taken from the map field, not the buffer; SetTotalSectors and ResizeBuffer each change one
// without the other.
std::uint32_t ImageBuilder::TotalSectors() const {
    return Get(kMapTotal) | Get(kMapTotal + 1) << 8 | Get(kMapTotal + 2) << 16;
}

void ImageBuilder::ResizeBuffer(std::size_t bytes, std::uint8_t fill) { mBytes.resize(bytes, fill); }

// --- private byte access ---

void ImageBuilder::Put(std::int64_t offset, std::uint8_t value) {
    // Writes outside the buffer are dropped and Get reads 0 there, so objects can be placed partly
    // or wholly beyond the end of the image. The Poke and Peek calls throw instead.
    if (offset >= 0 && offset < static_cast<std::int64_t>(mBytes.size())) mBytes[offset] = value;
}

void ImageBuilder::PutLE(std::int64_t offset, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) Put(offset + i, static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint8_t ImageBuilder::Get(std::int64_t offset) const {
    return offset >= 0 && offset < static_cast<std::int64_t>(mBytes.size()) ? mBytes[offset] : 0;
}

void ImageBuilder::CheckOffset(std::int64_t offset, std::int64_t width) const {
    if (offset < 0 || offset + width > static_cast<std::int64_t>(mBytes.size()))
        throw std::out_of_range("poke/peek outside the image at offset " + std::to_string(offset));
}

// --- map ---

std::vector<FreeRun> ImageBuilder::FreeRuns() const {
    std::vector<FreeRun> runs;
    const int count = Get(kMapRunCount) / 3;
    for (int i = 0; i < count; ++i) {
        FreeRun r;
        for (int b = 2; b >= 0; --b) {
            r.start = r.start << 8 | Get(3 * i + b);
            r.length = r.length << 8 | Get(kMapLengths + 3 * i + b);
        }
        runs.push_back(r);
    }
    return runs;
}

void ImageBuilder::WriteRuns(const std::vector<FreeRun>& runs) {
    if (runs.size() > kMaxMapRuns) throw std::logic_error("more free runs than the map holds");
    Put(kMapRunCount, static_cast<std::uint8_t>(runs.size() * 3));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        PutLE(3 * i, runs[i].start, 3);
        PutLE(kMapLengths + 3 * i, runs[i].length, 3);
    }
    FixMapChecksums();
}

void ImageBuilder::FixMapChecksum(int sector) {
    std::uint8_t bytes[256];
    for (int i = 0; i < 256; ++i) bytes[i] = Get(sector * kSectorBytes + i);
    Put(sector * kSectorBytes + 255, MapChecksum(bytes));
}

void ImageBuilder::FixMapChecksums() {
    FixMapChecksum(0);
    FixMapChecksum(1);
}

void ImageBuilder::SetFreeRuns(const std::vector<FreeRun>& runs) { WriteRuns(runs); }

// Takes the byte as given, multiple of 3 or not. Without `fixChecksum` the checksum keeps its old
// value, which gives a map whose checksum may no longer match.
void ImageBuilder::SetRunCountByte(std::uint8_t value, bool fixChecksum) {
    Put(kMapRunCount, value);
    if (fixChecksum) FixMapChecksum(1);
}

// Changes the field alone; the buffer size and the free runs stay as they are.
void ImageBuilder::SetTotalSectors(std::uint32_t total, bool fixChecksum) {
    PutLE(kMapTotal, total, 3);
    if (fixChecksum) FixMapChecksum(0);
}

void ImageBuilder::SetBootOption(std::uint8_t option) {
    Put(kMapBootOption, option);
    FixMapChecksum(1);
}

// With `start` the sectors are taken there whether they are free or not, so overlapping objects
// can be built. Without it the first run that is long enough serves. Either way the chosen start
// sector is returned.
std::uint32_t ImageBuilder::Allocate(std::int64_t sectors, std::optional<std::uint32_t> start) {
    std::vector<FreeRun> runs = FreeRuns();
    if (start) {
        // Take [first, end) out of every run that holds part of it; a run may split in two.
        const std::int64_t first = *start, end = first + sectors;
        std::vector<FreeRun> kept;
        for (const FreeRun& r : runs) {
            const std::int64_t rs = r.start, re = rs + r.length;
            if (re <= first || rs >= end) {
                kept.push_back(r);
                continue;
            }
            // What remains before and after the range is kept: taking 5 sectors at 100 from the
            // run 7-2559 leaves 93 sectors at 7 and 2455 at 105.
            if (rs < first) kept.push_back({r.start, static_cast<std::uint32_t>(first - rs)});
            if (re > end) kept.push_back({static_cast<std::uint32_t>(end), static_cast<std::uint32_t>(re - end)});
        }
        // A map that loses nothing is not rewritten, so damage done to its checksums earlier
        // survives.
        if (kept != runs) WriteRuns(kept);
        return *start;
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].length < sectors) continue;
        const std::uint32_t at = runs[i].start;
        // The run is shortened from its front, 2553 sectors at 7 becoming 2548 at 12 after taking
        // 5. An exact fit removes the run, so no empty one is left.
        if (runs[i].length > sectors) {
            runs[i].start += static_cast<std::uint32_t>(sectors);
            runs[i].length -= static_cast<std::uint32_t>(sectors);
        } else {
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i));
        }
        WriteRuns(runs);
        return at;
    }
    throw std::runtime_error("no free run of " + std::to_string(sectors) + " sectors");
}

// --- directories ---

std::uint32_t ImageBuilder::DirectorySector(const std::string& dirPath) const {
    const std::vector<std::string> parts = SplitPath(dirPath);
    std::uint32_t sector = kRootSector;
    std::string walked = "$";
    // Follows start sectors down from the root, one entry per part; "$" alone skips the loop and
    // gives the root. The markers are not looked at, so a directory stripped by RemoveHugo can
    // still be reached.
    for (std::size_t p = 1; p < parts.size(); ++p) {
        const std::int64_t e = EntryOffsetIn(sector, parts[p], walked);
        if (!(Get(e + kAttrByteD) & 0x80)) throw std::logic_error(walked + "." + parts[p] + " is not a directory");
        sector = Peek24(e + kEntStart);
        walked += "." + parts[p];
    }
    return sector;
}

std::int64_t ImageBuilder::EntryOffset(const std::string& dirPath, const std::string& name) const {
    return EntryOffsetIn(DirectorySector(dirPath), name, dirPath);
}

// Ignores case and stops at the first empty slot, so an entry behind a gap is not found. `name` is
// not cut to ten characters as in InsertSlot, so ask for the stored form.
std::int64_t ImageBuilder::EntryOffsetIn(std::uint32_t dirSector, const std::string& name,
                                         const std::string& dirPath) const {
    const std::int64_t d = static_cast<std::int64_t>(dirSector) * kSectorBytes;
    for (int slot = 0; slot < kMaxEntries; ++slot) {
        const std::int64_t e = d + kDirFirstEntry + slot * kEntryBytes;
        std::uint8_t raw[10];
        for (int i = 0; i < 10; ++i) raw[i] = Get(e + i);
        const std::string n = ReadName(raw, 10);
        if (n.empty()) break;
        if (UpperName(n) == UpperName(name)) return e;
    }
    throw std::logic_error("no entry " + name + " in " + dirPath);
}

std::uint32_t ImageBuilder::StartSector(const std::string& path) const {
    const auto [dir, name] = SplitLast(path);
    return Peek24(EntryOffset(dir, name) + kEntStart);
}

int ImageBuilder::InsertSlot(std::uint32_t dirSector, const std::string& name) const {
    const std::int64_t d = static_cast<std::int64_t>(dirSector) * kSectorBytes;
    // The last slot, 46, tells whether the directory is full. The mask drops the attribute bit,
    // which says nothing about the name.
    if (Get(d + kDirFirstEntry + 46 * kEntryBytes) & 0x7F) throw std::runtime_error("directory full");
    const std::string key = UpperName(name.substr(0, 10));
    for (int slot = 0; slot < kMaxEntries; ++slot) {
        std::uint8_t raw[10];
        for (int i = 0; i < 10; ++i) raw[i] = Get(d + kDirFirstEntry + slot * kEntryBytes + i);
        const std::string n = UpperName(ReadName(raw, 10));
        if (n == key) throw std::logic_error("name exists already: " + name);
        // Stops at the first larger name or the first free slot, which keeps the list sorted: BETA
        // goes to slot 1 between ALPHA and GAMMA. The duplicate test above relies on that order
        // too.
        if (n.empty() || key < n) return slot;
    }
    throw std::runtime_error("directory full");
}

void ImageBuilder::InsertEntry(std::uint32_t dirSector, int slot, const std::vector<std::uint8_t>& entry) {
    const std::int64_t first = static_cast<std::int64_t>(dirSector) * kSectorBytes + kDirFirstEntry;
    // Goes from the end downwards so each entry is copied before it is overwritten. The last
    // slot's old content is lost, which is why InsertSlot refuses a full directory.
    for (int j = kMaxEntries - 2; j >= slot; --j)
        for (int b = 0; b < kEntryBytes; ++b)
            Put(first + (j + 1) * kEntryBytes + b, Get(first + j * kEntryBytes + b));
    for (int b = 0; b < kEntryBytes; ++b) Put(first + slot * kEntryBytes + b, entry[b]);
}

std::vector<std::uint8_t> ImageBuilder::MakeEntry(const std::string& name, const std::string& attrs,
                                                  std::uint32_t load, std::uint32_t exec,
                                                  std::uint32_t length, std::uint32_t start,
                                                  std::uint8_t sequence) const {
    std::vector<std::uint8_t> e(kEntryBytes, 0);
    const std::size_t n = std::min<std::size_t>(name.size(), 10);
    // The top bit is cleared because it carries attributes in the first five bytes.
    for (std::size_t i = 0; i < n; ++i) e[i] = static_cast<std::uint8_t>(name[i]) & 0x7F;
    if (n < 10) e[n] = '\r';
    const unsigned mask = AttributeMask(attrs);
    // Done after the name, and may mark the terminator too: with a name of two letters, an
    // attribute of byte 2 turns 0D into 8D.
    for (int b = 0; b < 5; ++b)
        if (mask & (1u << b)) e[b] |= 0x80;
    for (int i = 0; i < 4; ++i) {
        e[kEntLoad + i] = static_cast<std::uint8_t>(load >> (8 * i));
        e[kEntExec + i] = static_cast<std::uint8_t>(exec >> (8 * i));
        e[kEntLength + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    for (int i = 0; i < 3; ++i) e[kEntStart + i] = static_cast<std::uint8_t>(start >> (8 * i));
    e[kEntSequence] = sequence;
    return e;
}

std::uint32_t ImageBuilder::AddFile(const std::string& dirPath, const FileSpec& spec) {
    if (AttributeMask(spec.attrs) & (1u << kAttrByteD))
        throw std::invalid_argument("AddFile with attribute D: use AddDirectory");
    const std::uint32_t dir = DirectorySector(dirPath);
    // Found before Allocate, so a duplicate name or a full directory throws while the map is still
    // untouched.
    const int slot = InsertSlot(dir, spec.name);
    // A given length may differ from the content. It sets the entry and the sectors taken, and the
    // copy below stops at the end of those sectors; shorter content leaves the rest as it was.
    const std::uint32_t length = spec.length.value_or(static_cast<std::uint32_t>(spec.bytes.size()));
    const std::int64_t sectors = FileSectors(length);
    const std::uint32_t start = Allocate(sectors, spec.start);
    InsertEntry(dir, slot, MakeEntry(spec.name, spec.attrs, spec.load, spec.exec, length, start, spec.sequence));
    const std::int64_t at = static_cast<std::int64_t>(start) * kSectorBytes;
    const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(spec.bytes.size()), sectors * kSectorBytes);
    for (std::int64_t i = 0; i < n; ++i) Put(at + i, spec.bytes[i]);
    return start;
}

std::uint32_t ImageBuilder::AddDirectory(const std::string& parentPath, const char* name) {
    return AddDirectory(parentPath, DirSpec{.name = name});
}

std::uint32_t ImageBuilder::AddDirectory(const std::string& parentPath, const DirSpec& spec) {
    const std::string attrs = spec.attrs.find('D') == std::string::npos ? spec.attrs + "D" : spec.attrs;
    const std::uint32_t parent = DirectorySector(parentPath);
    const int slot = InsertSlot(parent, spec.name);
    const std::uint32_t start = Allocate(kDirectorySectors, spec.start);
    const std::vector<std::uint8_t> entry = MakeEntry(spec.name, attrs, 0, 0, spec.length, start, spec.sequence);
    InsertEntry(parent, slot, entry);

    const std::int64_t d = static_cast<std::int64_t>(start) * kSectorBytes;
    // The sectors may hold old bytes, and a leftover name byte would read as an entry.
    for (std::int64_t i = 0; i < kDirectorySectors * kSectorBytes; ++i) Put(d + i, 0);
    Put(d + kDirSequence, spec.ownSequence);
    Put(d + kDirSequenceCopy, spec.ownSequence);
    for (int i = 0; i < 4; ++i) {
        Put(d + kDirHugo1 + i, kHugo[i]);
        Put(d + kDirHugo2 + i, kHugo[i]);
    }
    // The own name mirrors the entry with its attribute bits, as the checker compares raw bytes;
    // the title gets the characters alone.
    for (int i = 0; i < 10; ++i) {
        Put(d + kDirOwnName + i, entry[i]);
        Put(d + kDirTitle + i, entry[i] & 0x7F);
    }
    PutLE(d + kDirParent, parent, 3);
    if (spec.title) WriteTitle(d, *spec.title);
    return start;
}

void ImageBuilder::SetDirectorySequence(const std::string& dirPath, std::uint8_t value) {
    const std::int64_t d = static_cast<std::int64_t>(DirectorySector(dirPath)) * kSectorBytes;
    Put(d + kDirSequence, value);
    Put(d + kDirSequenceCopy, value);
}

void ImageBuilder::SetTitle(const std::string& dirPath, const std::string& title) {
    WriteTitle(static_cast<std::int64_t>(DirectorySector(dirPath)) * kSectorBytes, title);
}

void ImageBuilder::WriteTitle(std::int64_t d, const std::string& title) {
    const std::size_t n = std::min<std::size_t>(title.size(), 19);
    // Fills all 19 bytes so no old text remains: "GAMES" becomes five letters, a return and 13
    // zeros. A title of 19 characters has no return.
    for (std::size_t i = 0; i < 19; ++i)
        Put(d + kDirTitle + i, i < n ? static_cast<std::uint8_t>(title[i]) & 0x7F : i == n ? '\r' : 0);
}

// --- corrupt variants ---

void ImageBuilder::Poke8(std::int64_t offset, std::uint8_t value) {
    CheckOffset(offset, 1);
    Put(offset, value);
}

void ImageBuilder::Poke24(std::int64_t offset, std::uint32_t value) {
    CheckOffset(offset, 3);
    PutLE(offset, value, 3);
}

void ImageBuilder::Poke32(std::int64_t offset, std::uint32_t value) {
    CheckOffset(offset, 4);
    PutLE(offset, value, 4);
}

void ImageBuilder::PokeBytes(std::int64_t offset, const std::vector<std::uint8_t>& bytes) {
    CheckOffset(offset, static_cast<std::int64_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), mBytes.begin() + offset);
}

std::uint8_t ImageBuilder::Peek8(std::int64_t offset) const {
    CheckOffset(offset, 1);
    return Get(offset);
}

std::uint32_t ImageBuilder::Peek24(std::int64_t offset) const {
    CheckOffset(offset, 3);
    // Reads the buffer directly, without the bounds test of Get, so CheckOffset must come first.
    return GetLE(mBytes.data() + offset, 3);
}

std::uint32_t ImageBuilder::Peek32(std::int64_t offset) const {
    CheckOffset(offset, 4);
    return GetLE(mBytes.data() + offset, 4);
}

void ImageBuilder::SetEntryStart(const std::string& dirPath, const std::string& name, std::uint32_t sector) {
    Poke24(EntryOffset(dirPath, name) + kEntStart, sector);
}

void ImageBuilder::SetEntryLength(const std::string& dirPath, const std::string& name, std::uint32_t length) {
    Poke32(EntryOffset(dirPath, name) + kEntLength, length);
}

// Writes the slot without sorting, duplicate tests or allocation, so it can make gaps, repeated
// names and entries over sectors in use. File contents are not written, and a missing start
// becomes 0.
void ImageBuilder::SetEntryRaw(const std::string& dirPath, int slot, const FileSpec& spec) {
    if (slot < 0 || slot >= kMaxEntries) throw std::out_of_range("slot outside 0-46");
    const std::int64_t e = static_cast<std::int64_t>(DirectorySector(dirPath)) * kSectorBytes +
                           kDirFirstEntry + slot * kEntryBytes;
    const std::uint32_t length = spec.length.value_or(static_cast<std::uint32_t>(spec.bytes.size()));
    PokeBytes(e, MakeEntry(spec.name, spec.attrs, spec.load, spec.exec, length, spec.start.value_or(0),
                           spec.sequence));
}

void ImageBuilder::SetParentField(const std::string& dirPath, std::uint32_t sector) {
    Poke24(static_cast<std::int64_t>(DirectorySector(dirPath)) * kSectorBytes + kDirParent, sector);
}

void ImageBuilder::RemoveHugo(const std::string& dirPath, bool first, bool second) {
    const std::int64_t d = static_cast<std::int64_t>(DirectorySector(dirPath)) * kSectorBytes;
    if (first) Poke32(d + kDirHugo1, 0);
    if (second) Poke32(d + kDirHugo2, 0);
}

// --- image files ---

namespace {

// Moves whole 4096-byte tracks between the logical disc and the .adl file order; bytes the
// source lacks stay 0.
std::vector<std::uint8_t> ReorderAdlTracks(const std::vector<std::uint8_t>& from, bool interleaved, bool toFile) {
    // The result is 655360 bytes whatever the source's size; a longer source is cut.
    std::vector<std::uint8_t> to(kAdlTracks * kTrackBytes, 0);
    for (std::int64_t f = 0; f < kAdlTracks; ++f) {
        // `f` is the track's place in the file. Interleaved files alternate between the two halves
        // of the disc: file tracks 0, 1, 2, 3 are logical tracks 0, 80, 1, 81.
        const std::int64_t logical = interleaved ? f / 2 + (f % 2) * 80 : f;
        const std::int64_t src = (toFile ? logical : f) * kTrackBytes;
        const std::int64_t dst = (toFile ? f : logical) * kTrackBytes;
        // With a source of 10000 bytes, the track at 8192 copies 1808 bytes; the one at 12288
        // starts past the end, and its negative rest is clamped to 0.
        const std::int64_t n = std::clamp<std::int64_t>(static_cast<std::int64_t>(from.size()) - src, 0, kTrackBytes);
        if (n > 0) std::copy_n(from.begin() + src, n, to.begin() + dst);
    }
    return to;
}

}  // namespace

std::vector<std::uint8_t> ToFileBytes(const std::vector<std::uint8_t>& disc, ImageFileKind kind) {
    // These two kinds are stored in logical order and keep their size; the others become full 640K
    // track files.
    if (kind == ImageFileKind::Adf || kind == ImageFileKind::Dat) return disc;
    return ReorderAdlTracks(disc, kind == ImageFileKind::AdlInterleaved, true);
}

std::vector<std::uint8_t> FromAdlBytes(const std::vector<std::uint8_t>& file, bool interleaved) {
    return ReorderAdlTracks(file, interleaved, false);
}

void WriteImageFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& disc,
                    ImageFileKind kind) {
    const std::vector<std::uint8_t> bytes = ToFileBytes(disc, kind);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream, so a late write error shows in the test that follows.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> ReadHostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testsupport
