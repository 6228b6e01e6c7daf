/*
 * Feeds arbitrary bytes to the disc, side-file, listing, preferences and journal code, and reports
 * the first rule found broken as a message; an empty string means that nothing was wrong or that
 * the input was refused. The disc checks write the bytes to a file in the scratch folder, load it,
 * and then work on the one live image, Module1::DiscImg, so each load replaces what the next steps
 * see. A FakeHost is set up before any disc is opened, because it supplies the options and
 * collects the messages. The journal check opens its input beside a fixed image, and MendJournal
 * can first repair the journal's bytes against that same image so that more inputs get past the
 * checksums.
 */
#include "fuzz/fuzz_entries.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fcntl.h>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_editors.h"
#include "catalogue/inf_side_file.h"
#include "disc/catalogue_readers.h"
#include "disc/directory_walk.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/save_journal.h"
#include "listings/catalogue_listing.h"
#include "catalogue/import.h"
#include "viewer/view_sink.h"
#include "support/image_builder.h"
#include "prefs/xml_dictionary.h"
#include "support/catalogue_checker.h"
#include "support/fake_host.h"

namespace fuzz {
namespace {

// A padded save of a damaged hard-disc map may claim up to 64 MB: larger saves
// are skipped so that one input stays quick.
constexpr std::int64_t kMaxSavedSectors = 16384;

// The type picks the loader and saver, and the extension names the scratch files, so the two must
// stay in step.
struct Kind {
    std::int64_t type;
    const char* extension;
};

// Only the low two bits count, and both 0 and 3 give .adf. The bits above are free for options:
// selector 14 (binary 1110) is a .dat, with bits 2 and 3 set for ImageRoundTrip.
Kind KindOf(std::uint8_t selector) {
    switch (selector & 3) {
        case 1: return {MyDiscImg::kADL, ".adl"};
        case 2: return {MyDiscImg::kDAT, ".dat"};
        default: return {MyDiscImg::kADF, ".adf"};
    }
}

// Truncates, so that no tail of a longer earlier input stays behind when a scratch folder is used
// again.
bool WriteFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A file that cannot be opened reads as empty, so a comparison with expected non-empty bytes fails
// instead of throwing.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// False means that the image was refused. Callers treat that as an ordinary end for fuzzed input,
// but as a failure for an image the program saved itself.
bool Load(const Kind& kind, const std::filesystem::path& file) {
    switch (kind.type) {
        case MyDiscImg::kADL: return Module2::LoadDisc_ADL(file, 80, 2, 16);
        case MyDiscImg::kDAT: return Module2::LoadDisc_DAT(file);
        default: return Module2::LoadDisc_ADF(file, 80, 1, 16);
    }
}

// Must be given the kind the disc was loaded as, since the round trip reloads the result with that
// same kind's loader.
bool Save(const Kind& kind, const std::filesystem::path& file) {
    switch (kind.type) {
        case MyDiscImg::kADL: return Module2::SaveDisc_ADL(file);
        case MyDiscImg::kDAT: return Module2::SaveDisc_DAT(file, false);
        default: return Module2::SaveDisc_ADF(file);
    }
}

// The reader looks up DiscImg at each call instead of holding on to an image, so it follows a
// reload. Use it only while a disc is loaded.
testsupport::ByteReader LiveDisc() {
    return [](std::int64_t offset) { return Module1::DiscImg->Data(offset); };
}

// Everything a window or listing reads: the map, then every entry the guarded
// walk meets, with its fields.
void ReadThrough() {
    Module2::GetFreeSpaceMap();
    (void)Module2::GetTitle(2);
    // The results are thrown away: this pass only has to get through the reads, however damaged
    // the catalogue is.
    adfs::WalkTree(2, "$", [](const adfs::WalkItem& item) {
        (void)Module2::GetTitle(item.holder);
        (void)Module2::GetPos(item.holder, item.name);
        return adfs::WalkStep::kContinue;
    });
}

// The edits a user makes most, aimed at whatever the root holds first.
void Edit() {
    (void)Module2::NewDirectory(2, "FUZZ");
    Module2::SetTitle(2, "Fuzzed");
    // Read after the new directory is made, so in a root that was empty the first entry can be
    // FUZZ itself. An empty name means there is nothing to edit.
    const std::string first = Module2::GetName(2, 0);
    if (first.empty()) return;
    // The root starts at byte 512 (sector 2) and its first entry 5 bytes in; the top bit of the
    // fourth name byte, at 520, marks a directory. It is read before the rename, while the first
    // entry is still the one named above, because the choice of delete depends on it.
    const bool isDirectory = Module1::GetByte(2 * 256 + 5 + 3, 128) != 0;
    Module2::SetFileAttr(2, first, true, true, false);
    Module2::SetFileAddr(2, first, "1900", "8023");
    // A different name is needed even when the entry is already called ZZ, or the rename would
    // change nothing.
    const std::string renamed = first == "ZZ" ? "YY" : "ZZ";
    // False is the successful result here: only then does the entry exist under its new name and
    // get deleted. After a refused rename it stays.
    if (!Module2::RenameFile(renamed, first, 2, true)) {
        if (isDirectory) (void)Module2::DeleteDirectory(2, 0, renamed, true, true);
        else (void)Module2::DeleteFile(2, renamed, false, true);
    }
}

// The separator follows the last line too: "a" and "b" give "a; b; ".
std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "; ";
    return text;
}

// Empty text passes, so callers check the length first. The characters are taken as unsigned char
// because isxdigit is undefined for negative values.
bool IsHexDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}


// Everything a listing writes, chunks joined.
class JoinedSink final : public viewer::ViewSink {
public:
    void ShowData(std::string_view chunk) override { text += chunk; }
    bool Open() const override { return true; }
    void SetTitle(const std::string&) override {}
    void SetName(const std::string&) override {}
    std::string text;
};

// Each call has a sink of its own, so the text returned belongs to one listing alone.
template <class Listing>
std::string Listed(Listing listing) {
    JoinedSink sink;
    listing(sink);
    return sink.text;
}

// A host file's bytes, recognisable wherever the import puts them.
std::vector<std::uint8_t> HostBytes() {
    // 300 bytes take more than one 256-byte sector, so a stored file has to be right across a
    // sector boundary. The values run 3, 10, 17 and wrap after byte 36 (255) to 6.
    std::vector<std::uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

// A stored name: 1 to 10 characters of codes 33 to 126.
bool StorableName(const std::string& name) {
    return !name.empty() && name.size() <= 10 &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return c > 32 && c < 127; });
}

// The side file's text beside a host file imported into "$", and beside a host
// folder (holding one file without a side file) imported into "$.F", on a blank
// disc; then what the disc holds.
std::string ImportWithSideFile(std::span<const std::uint8_t> sideText, const std::filesystem::path& scratch) {
    // This host's message list starts empty, so whatever it holds later came from this load and
    // these imports.
    FakeHost host;
    testsupport::ImageBuilder blank(640);
    blank.AddDirectory("$", "F");
    const auto disc = scratch / "disc.adf";
    const auto host1 = scratch / "host";
    std::filesystem::create_directories(host1 / "FOLDER");
    // The folder's file is 5 bytes against the host file's 300, which is how the two are told
    // apart on the disc.
    if (!WriteFile(disc, blank.Bytes()) || !WriteFile(host1 / "FILE", HostBytes()) ||
        !WriteFile(host1 / "FILE.inf", sideText) || !WriteFile(host1 / "FOLDER.inf", sideText) ||
        !WriteFile(host1 / "FOLDER" / "X", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}))
        return "cannot write the host files";
    if (!Module2::LoadDisc_ADF(disc, 80, 1, 16)) return "the blank disc does not load";
    const std::int64_t fSector = Module2::GetSector(2, "F");
    if (fSector < 0) return "the blank disc has no $.F";
    // A side file may name what the disc cannot take from it: the fixture's
    // own directory $.F, or a path through a file. The import refuses those
    // with its message and the rest of the checks still hold.
    const auto allowed = [](const std::string& message) {
        // The second message goes on with details of its own, so only its start is compared.
        return message == "Cannot Yet Overwrite A Directory" || message.starts_with("Cannot Import Into A File : ");
    };
    // ImportFile returns true when it refuses, so the result is kept as a refusal.
    const bool fileRefused = Module2::ImportFile(2, host1 / "FILE");
    // Marks where the first import's messages end, so that a refusal of the folder can be matched
    // to a message of its own.
    const std::size_t fileMessages = host.messages.size();
    const bool folderRefused = Module2::ImportFile(fSector, host1 / "FOLDER");
    for (const std::string& message : host.messages)
        if (!allowed(message)) return "the import was refused: " + message;
    // If the file left 1 message and the folder was refused with the total still at 1, the second
    // refusal was silent.
    if ((fileRefused && fileMessages == 0) || (folderRefused && host.messages.size() == fileMessages))
        return "the import was refused without a message";
    if (Module1::DiscImg->DroppedWrites() != 0) return "the import wrote outside the image";
    if (const auto problems = testsupport::CheckCatalogue(LiveDisc()); !problems.empty())
        return "the import left an unsound catalogue: " + Join(problems);

    const auto items = testsupport::ListTree(LiveDisc());
    // Grows as the tree is read, which relies on ListTree giving a directory before its contents.
    std::vector<std::string> directories{"$"};
    int files = 0, folderFiles = 0;
    for (const auto& item : items) {
        // Splits at the last dot: "$.F.X" gives parent "$.F" and name "X". A name "A.B" in the
        // root would give the parent "$.A".
        const auto dot = item.path.rfind('.');
        const std::string parent = item.path.substr(0, dot), name = item.path.substr(dot + 1);
        if (!StorableName(name)) return "a stored name is not 1 to 10 characters of codes 33 to 126: " + item.path;
        // A name holding "." reads as a path whose parent is no directory.
        if (std::find(directories.begin(), directories.end(), parent) == directories.end())
            return "a stored name holds a \".\": " + item.path;
        if (item.isDirectory) {
            directories.push_back(item.path);
            continue;
        }
        // The entry's start is a sector number, and the image is read by byte offset, hence the
        // 256.
        std::vector<std::uint8_t> stored(item.length);
        Module1::DiscImg->ReadBytes(static_cast<std::int64_t>(item.start) * 256, stored);
        // The host file is known by its bytes and not by its name, since the side file may have
        // given it another name or place.
        if (stored == HostBytes()) ++files;
        else if (item.path.starts_with("$.F.") && item.length == 5) ++folderFiles;
    }
    // An accepted import must store its file exactly once, and a refused one must leave none
    // behind.
    if (files != (fileRefused ? 0 : 1)) return "the host file is not stored once with its bytes";
    if (folderFiles != (folderRefused ? 0 : 1)) return "the folder's file is not stored once";
    return "";
}
}  // namespace

// The first byte chooses the kind of image and the options, and the rest is the image itself. The
// disc is read, edited, saved, reloaded and saved again; the reload must hold the same bytes and
// the second save must write the same file.
std::string ImageRoundTrip(std::span<const std::uint8_t> data, const std::filesystem::path& scratch) {
    if (data.empty()) return "";
    FakeHost host;
    host.answerYes = true;
    // The options are set before the load and left alone until the end, so both saves run under
    // the same settings.
    host.options["OptionsPadDiscImages"] = (data[0] & 4) != 0;
    host.options["OptionsInterleavedDisc"] = (data[0] & 8) != 0;
    const Kind kind = KindOf(data[0]);
    const auto input = scratch / (std::string("in") + kind.extension);
    const auto first = scratch / (std::string("first") + kind.extension);
    const auto second = scratch / (std::string("second") + kind.extension);
    if (!WriteFile(input, data.subspan(1))) return "cannot write the input file";

    if (!Load(kind, input)) return "";
    ReadThrough();
    // Taken before the edits, because a catalogue that arrives damaged cannot be blamed on them.
    const bool soundBefore = testsupport::CheckCatalogue(LiveDisc()).empty();
    Edit();
    ReadThrough();
    if (soundBefore) {
        if (const auto problems = testsupport::CheckCatalogue(LiveDisc()); !problems.empty())
            return "a sound catalogue was damaged by an edit: " + Join(problems);
    }
    // Unlike the catalogue check, this holds for damaged input too: whatever the map claims, an
    // edit has to stay inside the image.
    if (Module1::DiscImg->DroppedWrites() != 0) return "an edit wrote outside the image";

    // The limit is 16384 sectors of 256 bytes, or 4 MB.
    if (Module2::SectorsToSave(true) > kMaxSavedSectors) return "";
    if (!Save(kind, first)) return "the first save failed";
    // Copied now because the reload replaces the live disc. The cap keeps the copy to 4 MB however
    // large a hard disc the image claims to be.
    std::vector<std::uint8_t> before(static_cast<std::size_t>(std::min(Module1::DiscImg->Limit(), kMaxSavedSectors * 256)));
    Module1::DiscImg->ReadBytes(0, before);

    if (!Load(kind, first)) return "the saved image does not load";
    const auto saved = ReadFile(first);
    // A floppy image file in logical order and a hard-disc image hold the disc's
    // bytes at their own offsets.
    if (kind.type != MyDiscImg::kADL) {
        // The saved file and the copy may differ in length, so only the part they share is
        // compared.
        const std::size_t n = std::min(saved.size(), before.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (Module1::DiscImg->Data(static_cast<std::int64_t>(i)) != before[i])
                return "the reloaded disc differs at byte " + std::to_string(i);
        }
    }
    if (!Save(kind, second)) return "the second save failed";
    // Saving must settle after one pass: reloading and saving again may not alter a single byte of
    // the file.
    if (ReadFile(second) != saved) return "saving the reloaded image wrote another file";
    Module1::DiscImg->CloseFile();
    return "";
}

// Checks the parsers on the text by itself first, then imports host files with the same text
// beside them.
std::string SideFile(std::span<const std::uint8_t> data, const std::filesystem::path& scratch) {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    const std::string line = catalogue::FirstLine(text);
    if (line.find_first_of("\r\n") != std::string::npos) return "the first line holds a line end";
    // Together with the check above, this makes the line a true prefix of the text, cut at or
    // before its first line end. An empty line passes.
    if (!text.starts_with(line)) return "the first line is not where the text starts";

    const catalogue::FileInf inf = catalogue::ParseFileInf(line);
    // The field rules bind only an accepted line; a refused one promises nothing about its fields.
    if (inf.accepted) {
        if (inf.load.size() != 8 || inf.exec.size() != 8) return "an address is not 8 characters: " + line;
        for (const std::string* field : {&inf.load, &inf.exec}) {
            // The digits are checked first because stoul throws on text it cannot read. "00001900"
            // must come out as 6400 both ways.
            if (IsHexDigits(*field) && catalogue::HexFieldValue(*field) != std::stoul(*field, nullptr, 16))
                return "hex field " + *field + " reads as another value";
        }
    }
    (void)catalogue::AttributesIn(inf.attributes);
    (void)catalogue::ParseFolderInf(line);
    // The raw bytes are passed on, not the parsed line, so the import does its own reading of the
    // whole side file.
    return ImportWithSideFile(data, scratch);
}

std::string Listings(std::span<const std::uint8_t> data, const std::filesystem::path& scratch) {
    if (data.empty()) return "";
    FakeHost host;
    const Kind kind = KindOf(data[0]);
    const auto input = scratch / (std::string("in") + kind.extension);
    if (!WriteFile(input, data.subspan(1))) return "cannot write the input file";
    if (!Load(kind, input)) return "";
    const bool sound = testsupport::CheckCatalogue(LiveDisc()).empty();
    std::string problem;
    // Keeps the first problem and ignores later listings. Output must be non-empty, end in CR and
    // hold no LF or code above 127. The two catalogue messages count as faults only on a sound
    // disc, since a damaged one can really hold bad or looping directories.
    const auto check = [&](const char* name, const std::string& out) {
        if (!problem.empty()) return;
        if (out.empty()) problem = std::string(name) + " wrote nothing";
        else if (out.back() != '\r') problem = std::string(name) + " does not end its last line";
        else if (out.find('\n') != std::string::npos) problem = std::string(name) + " wrote an LF";
        else if (std::any_of(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) > 127; }))
            problem = std::string(name) + " wrote a character above 127";
        else if (sound && out.find("does not appear to be a Directory") != std::string::npos)
            problem = std::string(name) + " refused a directory of a sound catalogue";
        else if (sound && out.find("Already Listed") != std::string::npos)
            problem = std::string(name) + " met a directory twice in a sound catalogue";
    };
    check("*CAT", Listed([](viewer::ViewSink& sink) { listings::ShowCat(2, sink); }));
    check("*EX", Listed([](viewer::ViewSink& sink) { listings::ShowEX(2, sink); }));
    check("*CATALL", Listed([](viewer::ViewSink& sink) { listings::ShowCatAll(2, "$", sink); }));
    check("*EXALL", Listed([](viewer::ViewSink& sink) { listings::ShowExAll(2, "$", sink); }));
    Module1::DiscImg->CloseFile();
    return problem;
}

std::string Preferences(std::span<const std::uint8_t> data) {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    typed::Dictionary target;
    // Gives the target something to lose, so that a refused document which cleared or half filled
    // it shows in the export.
    target.Set("marker", typed::Value::FromString("kept"));
    const std::string before = XMLDictionary::ExportXMLString(target, false);
    if (!XMLDictionary::LoadXML(target, text)) {
        if (XMLDictionary::ExportXMLString(target, false) != before) return "a refused document changed the target";
        return "";
    }
    const std::string written = XMLDictionary::ExportXMLString(target, false);
    // A fresh dictionary, so that everything it exports has to come from the written document.
    typed::Dictionary again;
    if (!XMLDictionary::LoadXML(again, std::string_view(written))) return "the written document does not read";
    // Compares two exports and not the input, which may be laid out differently and still mean the
    // same.
    if (XMLDictionary::ExportXMLString(again, false) != written) return "the document read back differs";
    return "";
}

namespace {

// The hard-disc image every journal input is opened beside.
const std::vector<std::uint8_t>& JournalImage() {
    // Built once and then shared by reference, so the journal repair and the check work on the
    // same bytes. Adding i / 256 shifts the pattern by one in each sector: byte 0 is 0 and byte
    // 256 is 1, so no two sectors are alike and a misplaced write shows.
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> bytes(65536);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((7 * i + i / 256) & 255);
        return bytes;
    }();
    return image;
}

// The bounds an open of the journal image gives its journal's records: from
// 0 to the longer of the file and the disc its map describes (the 24-bit
// total of sectors at byte &FC), each to a whole number of 1024-byte blocks,
// and no further than 4 GiB.
std::int64_t JournalHigh() {
    const auto& image = JournalImage();
    // For this image the three bytes are &E4, &EB and &F2, giving 15,920,100 sectors or
    // 4,075,545,600 bytes. That is already a whole number of blocks, larger than the 65,536-byte
    // file and below 4 GiB, so it is the bound returned. It does not fit a signed 32-bit number,
    // hence the 64-bit total.
    const std::int64_t total = image[0xFC] | image[0xFD] << 8 | std::int64_t(image[0xFE]) << 16;
    auto blocks = [](std::int64_t n) { return (n + 1023) / 1024 * 1024; };
    return std::min(std::max(blocks(static_cast<std::int64_t>(image.size())), blocks(total * 256)), std::int64_t(1) << 32);
}

// The journal's layout, from its description: a 96-byte header (magic, state,
// record count, lengths before and after, bounds at 40 and 48, bytes of
// records at 56, their checksum at 64, the image's identity, the header's
// checksum at 88), then records of offset (8), length (8), the SHA-256 of the old bytes of
// each 512-byte unit, and the new bytes. A checksum is the first eight bytes of
// a SHA-256, read little-endian.
std::uint64_t Le64(const std::uint8_t* at) {
    // Starts from the highest byte, so 01 02 followed by six zeros gives 513. Going byte by byte,
    // it needs no alignment, but eight bytes must be readable.
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | at[i];
    return v;
}

// The reverse of Le64; eight bytes must be writable.
void PutLe64(std::uint8_t* at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::array<std::uint8_t, 32> Sha256Of(const std::uint8_t* p, std::size_t n) { return journal::Sha256({p, n}); }

}  // namespace

// Repairs a journal in place without changing its length. One choice in eight leaves it as it
// came, as does data shorter than a header. Otherwise each of four pairs of bits turns on one
// repair unless both are zero, and the two checksums are always redone. Choice 9 mends the hashes
// of the old bytes but leaves the count, body length and bounds alone.
void MendJournal(std::span<std::uint8_t> data, unsigned choice) {
    constexpr std::size_t kHeader = 96, kUnit = 512, kHash = 32;
    if (data.size() < kHeader || choice % 8 == 0) return;
    const bool mendHashes = (choice >> 3) % 4 != 0, mendCount = (choice >> 5) % 4 != 0, mendBody = (choice >> 7) % 4 != 0,
               mendBounds = (choice >> 9) % 4 != 0;
    std::uint8_t* header = data.data();
    // The bounds the open finds, without which the journal is set aside
    // before its records are read.
    if (mendBounds) {
        PutLe64(header + 40, 0);
        PutLe64(header + 48, static_cast<std::uint64_t>(JournalHigh()));
    }
    // The records as far as they are whole in the file.
    const auto& image = JournalImage();
    std::size_t at = kHeader;
    std::uint64_t count = 0;
    // The position never passes the end of the data, so this subtraction cannot wrap.
    while (data.size() - at >= 16) {
        const std::uint64_t offset = Le64(&data[at]), n = Le64(&data[at + 8]);
        // Stops at an empty record or one above 1 MB, which also keeps the sums below small
        // whatever length the input claims.
        if (n < 1 || n > (1u << 20)) break;
        const std::size_t units = (n + kUnit - 1) / kUnit;
        // The hashes are tested first, by division; only when they fit is it possible to subtract
        // them without wrapping and test the new bytes. A record of 600 bytes has 2 units and
        // takes 16 + 64 + 600 = 680 bytes.
        if ((data.size() - at - 16) / kHash < units || data.size() - at - 16 - units * kHash < n) break;
        if (mendHashes) {
            for (std::size_t u = 0; u < units; ++u) {
                // Zero-filled, so places past the end of the image are hashed as zeros.
                std::array<std::uint8_t, kUnit> old{};
                // The last unit may be short and is hashed at its own size: 600 bytes make units
                // of 512 and 88.
                const std::size_t size = std::min<std::uint64_t>(kUnit, n - u * kUnit);
                for (std::size_t i = 0; i < size; ++i) {
                    const std::uint64_t where = offset + u * kUnit + i;
                    // The first test catches an offset so large that the sum wrapped round to a
                    // small number, which would otherwise pick up bytes from the start of the
                    // image.
                    if (where >= offset && where < image.size()) old[i] = image[where];
                }
                const auto hash = Sha256Of(old.data(), size);
                std::copy(hash.begin(), hash.end(), &data[at + 16 + u * kHash]);
            }
        }
        at += 16 + units * kHash + n;
        ++count;
    }
    // Counts only the whole records passed over, so trailing bytes are left outside both the count
    // and the body length.
    if (mendCount) PutLe64(header + 16, count);
    if (mendBody) PutLe64(header + 56, at - kHeader);
    // When the body length was not mended it is still the input's own number, so it is held to
    // what the file contains.
    const std::size_t body = std::min<std::uint64_t>(Le64(header + 56), data.size() - kHeader);
    PutLe64(header + 64, Le64(Sha256Of(header + kHeader, body).data()));
    // Has to come last: it covers the first 88 bytes, which include the bounds, the count, the
    // body length and the checksum just written.
    PutLe64(header + 88, Le64(Sha256Of(header, 88).data()));
}

// Examines the journal first to learn the expected outcome, then opens the image for real and
// checks that the outcome agrees and that the files left behind fit it.
std::string SaveJournal(std::span<const std::uint8_t> data, const std::filesystem::path& scratch) {
    FakeHost host;
    namespace fs = std::filesystem;
    const std::vector<std::uint8_t>& image = JournalImage();
    const auto path = scratch / "img.dat";
    const auto journalPath = scratch / ".img.dat.sectrove-journal";
    const auto aside = scratch / ".img.dat.sectrove-journal.aside";
    if (!WriteFile(path, image) || !WriteFile(journalPath, data)) return "cannot write the input files";
    journal::Found expected;
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return "cannot open the image";
        // Uses the bounds an open would use and a read-only handle on the image, so the prediction
        // cannot write through it before the real open.
        expected = journal::Examine(journalPath, {0, JournalHigh()}, fd);
        ::close(fd);
    }
    MyDiscImg disc;
    disc.OpenFile(path, MyDiscImg::kDAT, 2, 4, 33);
    if (!disc.IsOpen()) return "the image did not open";
    // Kept before the disc is closed, since the checks on the files run only afterwards.
    const journal::Found found = disc.Recovery();
    disc.CloseFile();
    if (found != expected) return "the open did other than examining the journal said";
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > static_cast<std::uintmax_t>(MyDiscImg::kMaxHardDiscBytes)) return "the image grew past 4 GiB";
    // Looks at the name itself without following a link, so a dangling link also counts as still
    // there. This holds for each outcome: applied, set aside or thrown away.
    if (fs::exists(fs::symlink_status(journalPath, ec))) return "the journal is still where it was";
    // The size is compared first, so an image that has grown is not read into memory.
    const bool unchanged = size == image.size() && ReadFile(path) == image;
    switch (found) {
        // Nothing here makes a read or write fail, so a report of failure is itself an error.
        case journal::Found::kFailed: return "a journal could not be applied with nothing failing";
        case journal::Found::kSetAside:
            if (!unchanged) return "a journal set aside changed the image";
            // The bytes set aside must equal the input exactly, so nothing of an unusable journal
            // is lost.
            if (ReadFile(aside) != std::vector<std::uint8_t>(data.begin(), data.end())) return "the journal set aside is not kept whole";
            break;
        case journal::Found::kNone:
            if (!unchanged) return "a journal thrown away changed the image";
            break;
        case journal::Found::kApplied: {
            // A second open must find nothing left to recover, which shows that the applied
            // journal was used up.
            MyDiscImg again;
            again.OpenFile(path, MyDiscImg::kDAT, 2, 4, 33);
            if (again.Recovery() != journal::Found::kNone) return "an applied journal was found again";
            again.CloseFile();
            break;
        }
    }
    return "";
}

}  // namespace fuzz
