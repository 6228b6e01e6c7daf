#include "listings/catalogue_listing.h"

#include <array>
#include <unordered_set>
#include <vector>

#include "disc/adfs_fields.h"
#include "disc/adfs_layout.h"
#include "disc/catalogue_readers.h"
#include "disc/directory_walk.h"
#include "disc/disc_text.h"
#include "disc/module1.h"
#include "viewer/text_views.h"
#include "viewer/view_sink.h"

namespace listings {
namespace {

constexpr char kCR = '\r';
constexpr int kCellsPerLine = 4;
const std::string kStars(40, '*');

// A name, title or path from the catalogue as the listing shows it: a damaged
// disc may hold control codes there, which are shown as the views show other
// unprintable bytes rather than breaking the listing's lines.
std::string Shown(const std::string& text) { return viewer::ShownText(text); }

std::string PadTo(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// Writes one piece; false once the sink takes nothing more.
bool Put(viewer::ViewSink& sink, const std::string& text) {
    if (!sink.Open()) return false;
    sink.ShowData(text);
    return sink.Open();
}

// The 26 bytes of a directory entry, read at once.
using EntryBytes = std::array<std::uint8_t, adfs::kEntryBytes>;
EntryBytes ReadEntry(std::int64_t entry) {
    EntryBytes e{};
    if (entry >= 0) Module1::DiscImg->ReadBytes(entry, e);
    return e;
}

// A little-endian field of `width` bytes as upper-case hex, most significant first.
void AppendHex(std::string& text, const EntryBytes& e, std::int64_t at, int width) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int i = width - 1; i >= 0; --i) {
        const std::uint8_t b = e[static_cast<std::size_t>(at + i)];
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
}

bool IsSubdirectorySlot(std::int64_t entry) {
    return Module1::GetByte(entry + adfs::kEntryName, 127) != 0 &&
           Module1::GetByte(entry + adfs::kAttrDirectory, 255) > 127;
}

// The entries of a listed directory: *CAT cells four to a line, or *EX lines,
// up to the first empty name. *CAT (and *EXALL) end with an empty line.
bool WriteEntries(std::int64_t sector, bool ex, bool emptyLineAfter, viewer::ViewSink& sink) {
    std::string line;
    int cells = 0;
    for (int slot = 0; slot < adfs::kMaxEntries; ++slot) {
        if (Module2::GetName(sector, slot).empty()) break;
        const std::int64_t entry = adfs::EntryOffset(sector, slot);
        if (ex) {
            if (!Put(sink, ExLine(entry))) return false;
            continue;
        }
        line += EntryCell(entry);
        if (++cells % kCellsPerLine == 0) {
            line += kCR;
            if (!Put(sink, line)) return false;
            line.clear();
        }
    }
    if (!ex && (cells % kCellsPerLine != 0 || cells == 0)) line += kCR;
    if (emptyLineAfter) line += kCR;
    return line.empty() || Put(sink, line);
}

// One directory of a recursive listing: banner, header, entries.
bool WriteLevel(std::int64_t sector, const std::string& path, bool ex, viewer::ViewSink& sink) {
    return Put(sink, Banner(path)) && Put(sink, HeaderText(sector)) && WriteEntries(sector, ex, true, sink);
}

// The recursive listing, depth first, each directory before what lies below
// it, subdirectories in slot order. The walk keeps its own stack so that a
// deep catalogue cannot exhaust the native one.
void WriteAll(std::int64_t start, const std::string& startPath, bool ex, viewer::ViewSink& sink) {
    if (!IsDirectory(start)) {
        Put(sink, kRefusalLine);
        return;
    }
    struct Level {
        std::int64_t sector;
        std::string path;
        int nextSlot;
    };
    std::unordered_set<std::int64_t> listed{start};
    std::vector<Level> stack;
    if (!WriteLevel(start, startPath, ex, sink)) return;
    stack.push_back({start, startPath, 0});
    while (!stack.empty()) {
        Level& top = stack.back();
        int slot = top.nextSlot;
        while (slot < adfs::kMaxEntries && !IsSubdirectorySlot(adfs::EntryOffset(top.sector, slot))) ++slot;
        if (slot >= adfs::kMaxEntries) {
            stack.pop_back();
            continue;
        }
        top.nextSlot = slot + 1;
        const std::int64_t sub = Module2::Read24(adfs::EntryOffset(top.sector, slot) + adfs::kEntryStart);
        const std::string path = top.path + "." + Module2::GetDirName(sub);
        std::string stopped;
        if (listed.count(sub) != 0)
            stopped = "Directory Already Listed : " + Shown(path) + kCR;
        else if (static_cast<int>(stack.size()) > adfs::kMaxWalkDepth)
            stopped = "Directory Too Deep : " + Shown(path) + kCR;
        else if (!IsDirectory(sub) || !Module2::IsWalkableDirectory(sub))
            stopped = kRefusalLine;
        if (!stopped.empty()) {
            if (!Put(sink, stopped)) return;
            continue;
        }
        listed.insert(sub);
        if (!WriteLevel(sub, path, ex, sink)) return;
        stack.push_back({sub, path, 0});
    }
}

void ShowOne(std::int64_t sector, bool ex, viewer::ViewSink& sink) {
    sink.SetTitle(ex ? "*EX" : "*CAT");
    if (!IsDirectory(sector)) {
        Put(sink, kRefusalLine);
        return;
    }
    if (!Put(sink, HeaderText(sector))) return;
    WriteEntries(sector, ex, !ex, sink);
}

}  // namespace

bool IsDirectory(std::int64_t sector) { return sector >= 0 && Module2::HasHugo(sector); }

std::string BootOptionWord(int option) {
    static constexpr std::array<const char*, 4> kWords{"Off ", "Load", "Run ", "Exec"};
    return option >= 0 && option < static_cast<int>(kWords.size()) ? kWords[static_cast<std::size_t>(option)] : "";
}

std::string HeaderText(std::int64_t sector) {
    const std::int64_t dir = adfs::DirOffset(sector);
    std::string text = PadTo(Shown(Module2::GetTitle(sector)), 19) + " (" + Module3::Get1Hex(dir + adfs::kDirSequence) + ")" + kCR;
    text += PadTo("Drive:0", 19) + " Option " + Module3::Get1Hex(adfs::kMapBootOption) + " (" +
            BootOptionWord(static_cast<int>(Module1::GetByte(adfs::kMapBootOption, 255))) + ")" + kCR;
    text += PadTo("Dir. " + Shown(Module2::GetDirName(sector)), 19) + " Lib. \"Unset\"" + kCR + kCR;
    return text;
}

std::string EntryCell(std::int64_t entry) {
    const EntryBytes e = ReadEntry(entry);
    // Attribute letters in the order E, D, L, W, R; the listing shows three.
    static constexpr std::array<int, 5> kOrder{4, 3, 2, 1, 0};
    static constexpr char kLetters[] = "RWLDE";
    std::string attrs;
    for (int bit : kOrder)
        if (e[static_cast<std::size_t>(bit)] & 0x80) attrs += kLetters[bit];
    std::string cell = PadTo(Shown(adfs::FieldText(e.data(), adfs::kNameBytes)), 10) + " " + PadTo(attrs.substr(0, 3), 3) + "(";
    AppendHex(cell, e, adfs::kEntrySequence, 1);
    cell += ")  ";
    return cell;
}

std::string ExLine(std::int64_t entry) {
    const EntryBytes e = ReadEntry(entry);
    std::string line = EntryCell(entry);
    if (e[adfs::kAttrDirectory] & 0x80) {
        AppendHex(line, e, adfs::kEntryStart, 3);
    } else {
        AppendHex(line, e, adfs::kEntryLoad, 4);
        line += "  ";
        AppendHex(line, e, adfs::kEntryExec, 4);
        line += "  ";
        AppendHex(line, e, adfs::kEntryLength, 4);
        line += "  ";
        AppendHex(line, e, adfs::kEntryStart, 3);
    }
    return line + kCR;
}

std::string Banner(const std::string& path) { return kStars + kCR + Shown(path) + kCR + kStars + kCR; }

void ShowHeader(std::int64_t sector, viewer::ViewSink& sink) { Put(sink, HeaderText(sector)); }

void ShowCat(std::int64_t sector, viewer::ViewSink& sink) { ShowOne(sector, false, sink); }

void ShowEX(std::int64_t sector, viewer::ViewSink& sink) { ShowOne(sector, true, sink); }

void ShowCatAll(std::int64_t sector, const std::string& path, viewer::ViewSink& sink) {
    sink.SetTitle("*CATALL");
    WriteAll(sector, path, false, sink);
    sink.SetName(Module2::GetDirName(sector));
}

void ShowExAll(std::int64_t sector, const std::string& path, viewer::ViewSink& sink) {
    sink.SetTitle("*EXALL");
    WriteAll(sector, path, true, sink);
    sink.SetName(Module2::GetDirName(sector));
}

void WriteExAll(std::int64_t sector, const std::string& path, viewer::ViewSink& sink) {
    WriteAll(sector, path, true, sink);
}

}  // namespace listings
