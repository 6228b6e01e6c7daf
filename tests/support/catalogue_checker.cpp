/*
 * Reads an ADFS old-map disc byte by byte and lists what is inconsistent in its map, directories
 * and sector use. The public functions give a fresh Walker a ByteReader, run it and return its
 * results. Walker reads the map first, since the total and free runs are needed later, then walks
 * the tree from the root, gathering items and sector claims, and last sweeps claims and runs
 * together. A problem adds a line of text and checking goes on where it can, so one damaged field
 * can lead to several messages.
 */
#include "support/catalogue_checker.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "support/adfs_bytes.h"

namespace testsupport {

namespace {

constexpr int kMaxRuns = 82;
constexpr std::uint8_t kHugo[4] = {'H', 'u', 'g', 'o'};

std::string Hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "&%02X", v & 0xFF);
    return buf;
}

std::string Hex8(std::uint32_t v) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// `end` is exclusive, while the text is inclusive: 7 and 12 give "sectors 7-11".
std::string Sectors(std::int64_t first, std::int64_t end) {
    return "sectors " + std::to_string(first) + "-" + std::to_string(end - 1);
}

bool IsBcd(std::uint8_t v) { return (v >> 4) <= 9 && (v & 15) <= 9; }

// A stretch of sectors claimed by an object or a free run.
struct Claim {
    // Half-open: `first` belongs to the claim and `end` does not, so the length is end - first and
    // claims that merely touch do not overlap.
    std::int64_t first, end;
    std::string label;
};

// One directory being walked: its place and how far its entry list has been read.
struct Frame {
    std::uint32_t sector;
    std::string path;
    // Next slot to read. It is advanced before a child is entered, so the walk resumes after the
    // child's entry.
    int slot = 0;
    std::string previous{};  // upper-cased name of the slot before
};

class Walker {
public:
    // Keeps a reference to the reader, which has to outlive the walker.
    explicit Walker(const ByteReader& read) : mRead(read) {}

    // The order matters: AddClaim compares with the total that CheckMap reads, and CheckClaims
    // needs both the runs and the finished walk's claims.
    void Run() {
        CheckMap();
        WalkTree();
        CheckClaims();
    }

    std::vector<std::string> problems;
    std::vector<TreeItem> items;
    std::int64_t total = 0;
    std::vector<Claim> runs;

private:
    std::uint8_t B(std::int64_t offset) const { return mRead(offset); }

    std::uint32_t LE(std::int64_t offset, int width) const {
        std::uint8_t bytes[4] = {};
        for (int i = 0; i < width; ++i) bytes[i] = B(offset + i);
        return GetLE(bytes, width);
    }

    std::string Name(std::int64_t offset, int width) const {
        std::uint8_t bytes[19] = {};
        for (int i = 0; i < width; ++i) bytes[i] = B(offset + i);
        return ReadName(bytes, width);
    }

    void Problem(std::string text) { problems.push_back(std::move(text)); }

    // --- the free-space map ---
    void CheckMap() {
        total = LE(kMapTotal, 3);
        if (total < kFirstDataSector)
            Problem("map: total of " + std::to_string(total) + " sectors is below 7");
        for (int s = 0; s < 2; ++s) {
            std::uint8_t bytes[256];
            for (int i = 0; i < 256; ++i) bytes[i] = B(s * kSectorBytes + i);
            if (bytes[255] != MapChecksum(bytes))
                Problem("map: checksum of sector " + std::to_string(s) + " is " + Hex2(bytes[255]) +
                        ", should be " + Hex2(MapChecksum(bytes)));
        }
        if (B(kMapBootOption) > 3) Problem("map: boot option byte " + std::to_string(B(kMapBootOption)) + " is above 3");

        const int countByte = B(kMapRunCount);
        if (countByte % 3 != 0)
            Problem("map: run count byte " + std::to_string(countByte) + " is not a multiple of 3");
        if (countByte > 3 * kMaxRuns)
            Problem("map: run count byte " + std::to_string(countByte) + " is above 246 (more than 82 runs)");
        // The count is rounded down and cut to 82, so a damaged byte still gives a bounded loop: 7
        // gives 2 runs, 255 gives 82.
        const int count = std::min(countByte / 3, kMaxRuns);
        for (int i = 0; i < count; ++i) {
            const std::int64_t start = LE(3 * i, 3), length = LE(kMapLengths + 3 * i, 3);
            const std::string label = "free run " + std::to_string(i);
            // An empty run is accepted only as the last one and only when it starts exactly at the
            // total.
            if (length == 0 && !(i == count - 1 && start == total))
                Problem("map: " + label + " at sector " + std::to_string(start) + " has length 0");
            if (start < kFirstDataSector || start + length > total)
                Problem("map: " + label + " (" + Sectors(start, start + length) + ") lies outside sectors 7 to " +
                        std::to_string(total));
            // Compares starts only. Runs that ascend but run into each other are found later by
            // CheckClaims.
            if (i > 0 && start <= runs.back().first)
                Problem("map: " + label + " starts at " + std::to_string(start) + ", not after run " +
                        std::to_string(i - 1) + " at " + std::to_string(runs.back().first) +
                        " (runs not in ascending order)");
            runs.push_back({start, start + length, label});
        }
    }

    // --- the directory tree ---
    // Checks a directory's own bytes; false when it is no directory to enter.
    bool CheckDirectory(std::uint32_t sector, const std::string& label, std::int64_t entry,
                        std::uint32_t holder) {
        const std::int64_t d = static_cast<std::int64_t>(sector) * kSectorBytes;
        bool marked = true, marked2 = true;
        for (int i = 0; i < 4; ++i) {
            marked = marked && B(d + kDirHugo1 + i) == kHugo[i];
            marked2 = marked2 && B(d + kDirHugo2 + i) == kHugo[i];
        }
        // Without the first marker the bytes are not treated as entries, so the walk stays out. A
        // missing second marker is reported and the directory is still read.
        if (!marked) {
            Problem(label + ": no \"Hugo\" at directory bytes 1-4");
            return false;
        }
        if (!marked2) Problem(label + ": no \"Hugo\" at directory bytes 1275-1278");
        const std::uint8_t seq = B(d + kDirSequence), copy = B(d + kDirSequenceCopy);
        if (!IsBcd(seq)) Problem(label + ": sequence number " + Hex2(seq) + " is not BCD");
        if (copy != seq) Problem(label + ": sequence copy " + Hex2(copy) + " differs from " + Hex2(seq));
        // The root passes -1, as no entry describes it, and skips the parent and name checks.
        // Otherwise `holder` is the sector of the directory that contains the entry at `entry`.
        if (entry >= 0) {
            const std::uint32_t parent = LE(d + kDirParent, 3);
            if (parent != holder)
                Problem(label + ": parent field " + std::to_string(parent) + " should be " + std::to_string(holder));
            // Raw bytes are compared, so the attribute bits on top of the name must match too.
            // Only the first difference is reported.
            for (int i = 0; i < 10; ++i)
                if (B(d + kDirOwnName + i) != B(entry + i)) {
                    Problem(label + ": own name field differs from its entry's name bytes at byte " +
                            std::to_string(i));
                    break;
                }
        }
        return true;
    }

    void WalkTree() {
        // Claimed under the label "$", by which CheckClaims leaves the root out of its used count.
        // Paths of other objects contain a dot, so none can have this label.
        mClaims.push_back({kRootSector, kFirstDataSector, "$"});
        if (!CheckDirectory(kRootSector, "$ (sector 2)", -1, 0)) return;
        std::set<std::uint32_t> entered = {static_cast<std::uint32_t>(kRootSector)};
        std::vector<Frame> stack = {{static_cast<std::uint32_t>(kRootSector), "$"}};
        while (!stack.empty()) {
            // An index rather than a reference, because pushing a child may move the stack's
            // elements.
            const std::size_t top = stack.size() - 1;
            if (stack[top].slot >= kMaxEntries) {
                stack.pop_back();
                continue;
            }
            const std::uint32_t dir = stack[top].sector;
            const std::string dirPath = stack[top].path;
            const int slot = stack[top].slot++;
            const std::int64_t e = static_cast<std::int64_t>(dir) * kSectorBytes + kDirFirstEntry + slot * kEntryBytes;
            const std::string name = Name(e, 10);
            if (name.empty()) {
                // An empty name ends the list. Entries behind it are looked at only to report a
                // gap; they are neither listed nor claimed.
                CheckNoGap(dir, dirPath, slot);
                stack.pop_back();
                continue;
            }
            const std::string path = dirPath + "." + name;
            const std::string key = UpperName(name);
            if (slot > 0 && key == stack[top].previous)
                Problem(dirPath + ": slot " + std::to_string(slot) + " \"" + name + "\" duplicates the slot before");
            else if (slot > 0 && key < stack[top].previous)
                Problem(dirPath + ": slot " + std::to_string(slot) + " \"" + name +
                        "\" sorts before the slot before (entries out of order)");
            // Updated even after an order problem, so an entry is judged against its neighbour
            // only: in A, Z, B, C just B is reported.
            stack[top].previous = key;
            for (char c : name)
                if (c < 32 || c == 127) {
                    Problem(path + ": name holds character code " + std::to_string(c));
                    break;
                }

            TreeItem item = ReadItem(e, path);
            // Added before the start and type are judged, so an entry with a bad start or a
            // repeated directory is still listed.
            items.push_back(item);
            if (!IsBcd(item.sequence)) Problem(path + ": entry sequence number " + Hex2(item.sequence) + " is not BCD");
            const std::int64_t first = item.start;
            const std::int64_t end = first + (item.isDirectory ? kDirectorySectors : FileSectors(item.length));
            if (!item.isDirectory) {
                // An empty file takes no sector: it lies nowhere, whatever its start.
                if (end > first) AddClaim(first, end, path);
                continue;
            }
            const std::string label = path + " (sector " + std::to_string(item.start) + ")";
            // The stack holds the directories from the root down to the current one, so a match
            // means an entry that points back to an ancestor or to its own directory. This is
            // tested before `entered`, which would match as well and give the less exact message.
            const auto open = std::find_if(stack.begin(), stack.end(),
                                           [&](const Frame& f) { return f.sector == item.start; });
            if (open != stack.end()) {
                Problem(label + ": directory cycle, sector " + std::to_string(item.start) + " is already open as " +
                        open->path);
                continue;
            }
            if (!entered.insert(item.start).second) {
                Problem(label + ": directory reached twice");
                // Claiming the sectors again would count them twice and report the directory as
                // overlapping itself.
                continue;
            }
            AddClaim(first, end, path);
            if (CheckDirectory(item.start, label, e, dir)) stack.push_back({item.start, path});
        }
    }

    void CheckNoGap(std::uint32_t dir, const std::string& dirPath, int emptySlot) {
        for (int slot = emptySlot + 1; slot < kMaxEntries; ++slot) {
            const std::string name =
                Name(static_cast<std::int64_t>(dir) * kSectorBytes + kDirFirstEntry + slot * kEntryBytes, 10);
            if (!name.empty()) {
                Problem(dirPath + ": slot " + std::to_string(slot) + " \"" + name + "\" follows the empty slot " +
                        std::to_string(emptySlot) + " (gap in the entry list)");
                return;
            }
        }
    }

    TreeItem ReadItem(std::int64_t e, const std::string& path) const {
        TreeItem item;
        item.path = path;
        static constexpr struct { int byte; char letter; } kOrder[] = {
            {kAttrByteE, 'E'}, {kAttrByteD, 'D'}, {kAttrByteL, 'L'}, {kAttrByteW, 'W'}, {kAttrByteR, 'R'}};
        // Attributes sit in the top bits of the first name bytes. They are collected in table
        // order, not byte order, so D and R set give "DR".
        for (const auto& a : kOrder)
            if (B(e + a.byte) & 0x80) item.attrs += a.letter;
        item.isDirectory = (B(e + kAttrByteD) & 0x80) != 0;
        item.load = LE(e + kEntLoad, 4);
        item.exec = LE(e + kEntExec, 4);
        item.length = LE(e + kEntLength, 4);
        item.start = LE(e + kEntStart, 3);
        item.sequence = B(e + kEntSequence);
        return item;
    }

    // An object's sectors must lie in 7 to total; they are kept for the overlap sweep.
    void AddClaim(std::int64_t first, std::int64_t end, const std::string& path) {
        if (first < kFirstDataSector)
            Problem(path + ": " + Sectors(first, end) + " overlap the map and root (sectors 0-6)");
        else if (end > total)
            Problem(path + ": " + Sectors(first, end) + " run past the end of the disc (total " +
                    std::to_string(total) + ")");
        mClaims.push_back({first, end, path});
    }

    // --- overlaps and the space sum ---
    void CheckClaims() {
        // Sectors 0-6, the map and root, count as used from the start, which is why the "$" claim
        // is skipped below.
        std::int64_t used = kFirstDataSector, free = 0;
        std::vector<Claim> all;
        for (const Claim& c : mClaims) {
            if (c.label != "$") used += c.end - c.first;
            // Claims that start below 7 are left out of the sweep: the root is expected there and
            // the rest were reported by AddClaim.
            if (c.first >= kFirstDataSector) all.push_back(c);
        }
        for (const Claim& r : runs) {
            free += r.end - r.first;
            if (r.first >= kFirstDataSector) all.push_back(r);
        }
        std::stable_sort(all.begin(), all.end(), [](const Claim& a, const Claim& b) { return a.first < b.first; });
        const Claim* reach = nullptr;  // the claim reaching furthest so far
        std::int64_t covered = kFirstDataSector;
        for (const Claim& c : all) {
            if (c.end <= c.first) continue;
            if (reach && c.first < reach->end)
                Problem(reach->label + " (" + Sectors(reach->first, reach->end) + ") overlaps " + c.label + " (" +
                        Sectors(c.first, c.end) + ")");
            // `covered` is the first sector not yet accounted for. If it is 20 and the next claim
            // starts at 25, sectors 20-24 are lost.
            if (c.first > covered) Problem(Sectors(covered, std::min(c.first, total)) + " belong to nothing (lost)");
            // Comparing with the furthest reach, not the previous claim, finds overlaps behind a
            // short one: with 10-29, 12-13 and 20-21, the last is checked against 10-29.
            if (!reach || c.end > reach->end) reach = &c;
            covered = std::max(covered, c.end);
        }
        if (covered < total) Problem(Sectors(covered, total) + " belong to nothing (lost)");
        // The sum is a separate check on the map's figures. A gap and an overlap of equal size
        // would cancel out here, while the sweep shows both.
        if (used + free != total)
            Problem("space: " + std::to_string(used) + " used + " + std::to_string(free) + " free sectors make " +
                    std::to_string(used + free) + ", not the total " + std::to_string(total));
    }

    const ByteReader& mRead;
    std::vector<Claim> mClaims;
};

ByteReader VectorReader(const std::vector<std::uint8_t>& bytes) {
    // Captures the vector by reference, so the vector must outlive the reader; the callers here
    // use it within one call.
    return [&bytes](std::int64_t o) -> std::uint8_t {
        return o >= 0 && o < static_cast<std::int64_t>(bytes.size()) ? bytes[o] : 0;
    };
}

}  // namespace

std::vector<std::string> CheckCatalogue(const ByteReader& read) {
    Walker w(read);
    w.Run();
    return w.problems;
}

std::vector<std::string> CheckCatalogue(const std::vector<std::uint8_t>& discBytes) {
    return CheckCatalogue(VectorReader(discBytes));
}

std::vector<TreeItem> ListTree(const ByteReader& read) {
    Walker w(read);
    w.Run();
    return w.items;
}

std::vector<TreeItem> ListTree(const std::vector<std::uint8_t>& discBytes) { return ListTree(VectorReader(discBytes)); }

std::string DescribeCatalogue(const ByteReader& read) {
    Walker w(read);
    w.Run();
    std::string out = "total " + std::to_string(w.total) + " sectors, boot option " + std::to_string(read(kMapBootOption)) +
                      ", run count byte " + std::to_string(read(kMapRunCount)) + ", checksums " +
                      Hex2(read(kMapChecksum0)) + " " + Hex2(read(kMapChecksum1)) + "\n";
    for (const Claim& r : w.runs) out += "  " + r.label + ": " + Sectors(r.first, r.end) + "\n";
    for (const TreeItem& i : w.items) {
        char line[160];
        std::snprintf(line, sizeof line, "  %-5s load %s exec %s len %s start %u seq %02X  ", i.attrs.c_str(),
                      Hex8(i.load).c_str(), Hex8(i.exec).c_str(), Hex8(i.length).c_str(), i.start, i.sequence);
        out += line + i.path + "\n";
    }
    if (w.problems.empty()) out += "no problems\n";
    for (const std::string& p : w.problems) out += "problem: " + p + "\n";
    return out;
}

std::string DescribeCatalogue(const std::vector<std::uint8_t>& discBytes) {
    return DescribeCatalogue(VectorReader(discBytes));
}

}  // namespace testsupport
