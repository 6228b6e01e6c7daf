// Builds small ADFS old-map disc images in memory for tests and benchmarks.
//
//   ImageBuilder img(640);                                  // blank disc: map + empty "$"
//   img.AddDirectory("$", "GAMES");
//   img.AddFile("$.GAMES", {.name = "ELITE", .load = 0x1900, .bytes = Bytes(300)});
//   img.SetBootOption(3);
//   std::vector<std::uint8_t> disc = img.Bytes();           // logical sector order
//
// The builder keeps the catalogue sound the way the application's editors do: first-fit
// allocation from the free list, entries sorted by name ignoring case, own-name mirrors,
// parent fields and both map checksums. The Set*/Poke*/Remove* members then make corrupt
// variants on purpose. The map and the directories live only in the bytes, so every call
// reads them afresh and sees earlier pokes. Programming mistakes in a test (an unknown path,
// a full directory, no space left, a poke outside the buffer) throw std::logic_error or
// std::runtime_error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// One free run of the map: `length` sectors from sector `start`.
struct FreeRun {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    bool operator==(const FreeRun&) const = default;
};

// A file to add. Attributes are letters in any order: R, W, L, E (D is refused here).
struct FileSpec {
    std::string name{};                     // stored as its first 10 characters, low 7 bits
    std::uint32_t load = 0;                 // load address
    std::uint32_t exec = 0;                 // execution address
    std::vector<std::uint8_t> bytes{};      // contents written from the start sector
    std::optional<std::uint32_t> length{};  // length field; default bytes.size()
    std::string attrs = "WR";               // attribute letters
    std::optional<std::uint32_t> start{};   // explicit start sector instead of first-fit
    std::uint8_t sequence = 0;              // entry byte 25
};

// A directory to add. It always takes 5 sectors and gets the D attribute.
struct DirSpec {
    std::string name{};                     // stored as its first 10 characters, low 7 bits
    std::string attrs = "DWR";              // attribute letters; D is added when missing
    std::optional<std::string> title{};     // default: the ten name bytes, as new directories get
    std::uint32_t length = 0x500;           // entry length field (&500, as the ROM and the application write it)
    std::optional<std::uint32_t> start{};   // explicit start sector instead of first-fit
    std::uint8_t sequence = 0;              // entry byte 25 in the parent
    std::uint8_t ownSequence = 1;           // the directory's own bytes 0 and 1274
};

class ImageBuilder {
public:
    // A blank disc of `totalSectors` sectors (any geometry) laid out as a freshly formatted
    // disc: one free run from sector 7, root "$" at sector 2. The buffer holds totalSectors
    // × 256 bytes; only the low 24 bits of the total and of the run length reach the map.
    explicit ImageBuilder(std::uint32_t totalSectors);

    // Takes existing disc bytes as they are (no layout written), to poke or extend them.
    static ImageBuilder Adopt(std::vector<std::uint8_t> discBytes);

    // --- The image ---
    const std::vector<std::uint8_t>& Bytes() const { return mBytes; }  // logical sector order
    std::vector<std::uint8_t>& MutableBytes() { return mBytes; }        // for tests that edit directly
    std::uint32_t TotalSectors() const;                                 // map bytes 252-254
    // Makes the buffer `bytes` long (cutting or padding with `fill`) without touching the
    // map: an image shorter or longer than its stated total.
    void ResizeBuffer(std::size_t bytes, std::uint8_t fill = 0);

    // --- Catalogue (keeps the image sound) ---
    // Adds a file to the directory at `dirPath` ("$", "$.GAMES", letter case ignored), in
    // sorted place; returns its start sector. Sectors come first-fit from the free list, or
    // from spec.start (those sectors are then taken out of whatever free runs hold them).
    std::uint32_t AddFile(const std::string& dirPath, const FileSpec& spec);
    // Adds an empty directory (5 sectors) to `parentPath`; returns its start sector.
    std::uint32_t AddDirectory(const std::string& parentPath, const DirSpec& spec);
    std::uint32_t AddDirectory(const std::string& parentPath, const char* name);  // default DirSpec
    // Sets the boot option byte 509 and sector 1's checksum.
    void SetBootOption(std::uint8_t option);
    // Sets a directory's master sequence number and its copy (bytes 0 and 1274).
    void SetDirectorySequence(const std::string& dirPath, std::uint8_t value);
    // Sets a directory's title (up to 19 characters, CR after a shorter one).
    void SetTitle(const std::string& dirPath, const std::string& title);

    // --- Look-ups (read the bytes as they now are) ---
    // Start sector of the directory at `dirPath`; throws when a step is missing or no directory.
    std::uint32_t DirectorySector(const std::string& dirPath) const;
    // Disc byte offset of the entry `name` in the directory at `dirPath`; throws when absent.
    std::int64_t EntryOffset(const std::string& dirPath, const std::string& name) const;
    // Start sector of the object at `path` ("$.GAMES.ELITE").
    std::uint32_t StartSector(const std::string& path) const;
    // The valid runs of the map (byte 510 div 3 of them).
    std::vector<FreeRun> FreeRuns() const;

    // --- Corrupt variants and raw access ---
    // Raw bytes at a disc byte offset, multi-byte values little-endian; no checksum is fixed.
    // An offset outside the buffer throws std::out_of_range.
    void Poke8(std::int64_t offset, std::uint8_t value);
    void Poke24(std::int64_t offset, std::uint32_t value);  // low 24 bits of value
    void Poke32(std::int64_t offset, std::uint32_t value);
    void PokeBytes(std::int64_t offset, const std::vector<std::uint8_t>& bytes);
    std::uint8_t Peek8(std::int64_t offset) const;
    std::uint32_t Peek24(std::int64_t offset) const;
    std::uint32_t Peek32(std::int64_t offset) const;
    // Recomputes both map checksums (bytes 255 and 511).
    void FixMapChecksums();
    // Writes the runs and byte 510 (3 × count, low 8 bits) verbatim, then both checksums:
    // for maps out of order, overlapping, or outside the disc.
    void SetFreeRuns(const std::vector<FreeRun>& runs);
    // Sets byte 510 alone; fixChecksum rewrites byte 511 to match.
    void SetRunCountByte(std::uint8_t value, bool fixChecksum = true);
    // Sets the total at bytes 252-254; fixChecksum rewrites byte 255 to match.
    void SetTotalSectors(std::uint32_t total, bool fixChecksum = true);
    // Points the entry `name` of `dirPath` at `sector` (bytes 22-24): with a directory's own
    // or an ancestor's sector this makes a cycle; past the total, an object off the disc.
    void SetEntryStart(const std::string& dirPath, const std::string& name, std::uint32_t sector);
    // Sets the length field (bytes 18-21) of the entry `name` of `dirPath`.
    void SetEntryLength(const std::string& dirPath, const std::string& name, std::uint32_t length);
    // Writes the 26 bytes of slot `slot` (0-46) of the directory at `dirPath` from `spec`
    // (start sector spec.start or 0; attribute D allowed): no sorting, no allocation and no
    // map change, for gaps, wrong order and duplicate names.
    void SetEntryRaw(const std::string& dirPath, int slot, const FileSpec& spec);
    // Sets the parent field (bytes 1238-1240) of the directory at `dirPath`.
    void SetParentField(const std::string& dirPath, std::uint32_t sector);
    // Zeroes the first (bytes 1-4) and/or second (1275-1278) "Hugo" of the directory at `dirPath`.
    void RemoveHugo(const std::string& dirPath, bool first = true, bool second = true);

private:
    ImageBuilder() = default;
    void Put(std::int64_t offset, std::uint8_t value);  // silently drops bytes past the buffer
    void PutLE(std::int64_t offset, std::uint32_t value, int width);
    std::uint8_t Get(std::int64_t offset) const;         // 0 past the buffer
    void CheckOffset(std::int64_t offset, std::int64_t width) const;
    // EntryOffset within the directory at `dirSector` (whose path is `dirPath`).
    std::int64_t EntryOffsetIn(std::uint32_t dirSector, const std::string& name, const std::string& dirPath) const;
    void WriteRuns(const std::vector<FreeRun>& runs);
    void FixMapChecksum(int sector);  // byte 255 of sector 0 or 1
    void WriteTitle(std::int64_t dirOffset, const std::string& title);
    std::uint32_t Allocate(std::int64_t sectors, std::optional<std::uint32_t> start);
    // The sorted slot for `name` in the directory at `dirSector`; throws when full or taken.
    int InsertSlot(std::uint32_t dirSector, const std::string& name) const;
    // Moves slots `slot`..45 up one place and writes `entry` into slot `slot`.
    void InsertEntry(std::uint32_t dirSector, int slot, const std::vector<std::uint8_t>& entry);
    std::vector<std::uint8_t> MakeEntry(const std::string& name, const std::string& attrs,
                                        std::uint32_t load, std::uint32_t exec, std::uint32_t length,
                                        std::uint32_t start, std::uint8_t sequence) const;

    std::vector<std::uint8_t> mBytes;
};


// --- Image files ---
// How the logical disc is laid out in a host file.
enum class ImageFileKind {
    Adf,             // logical sectors in order
    AdlInterleaved,  // 160 tracks of 4096 bytes; file track f holds logical track f/2 + (f%2)*80
    AdlSequential,   // 160 tracks of 4096 bytes in logical order
    Dat,             // logical sectors in order
};
// The file bytes of a logical disc. .adl files are always 655360 bytes: tracks the disc
// lacks are zero, disc bytes past 655360 are left out.
std::vector<std::uint8_t> ToFileBytes(const std::vector<std::uint8_t>& disc, ImageFileKind kind);
// The logical disc held by .adl file bytes (655360 bytes; missing file bytes read as 0).
std::vector<std::uint8_t> FromAdlBytes(const std::vector<std::uint8_t>& file, bool interleaved);
// Writes ToFileBytes(disc, kind) to `path`; throws std::runtime_error on failure.
void WriteImageFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& disc,
                    ImageFileKind kind);
// Reads a whole host file; throws std::runtime_error when it cannot be read.
std::vector<std::uint8_t> ReadHostFile(const std::filesystem::path& path);

}  // namespace testsupport
