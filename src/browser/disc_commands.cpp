#include "browser/disc_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "app/handler_registry.h"
#include "app/main_menu.h"
#include "catalogue/host_items.h"
#include "disc/adfs_fields.h"
#include "disc/adfs_layout.h"
#include "disc/catalogue_readers.h"
#include "disc/disc_text.h"
#include "disc/host_services.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/sector_view.h"
#include "disc/operation_gate.h"

namespace browser {
namespace {

constexpr std::int64_t kFloppySectors = 2560;

std::filesystem::path Absolute(const std::filesystem::path& file) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(file, ec);
    return ec ? file : absolute;
}

// True when both paths name the same file (or are the same path).
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (a == b) return true;
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// The image object's kind and geometry for a loader.
struct ImageGeometry {
    std::int64_t type, tracks, heads, sectors;
};

ImageGeometry GeometryFor(LoadAs how, const std::filesystem::path& file) {
    switch (how) {
        case LoadAs::Adl: return {MyDiscImg::kADL, 80, 2, 16};
        case LoadAs::Adf80: return {MyDiscImg::kADF, 80, 1, 16};
        case LoadAs::Adf40: return {MyDiscImg::kADF, 40, 1, 16};
        case LoadAs::HardDisc: break;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return {MyDiscImg::kDAT, Module2::DatTracks(ec ? 0 : static_cast<std::int64_t>(size)), 4, 33};
}

// Makes the image read into `fresh` the current disc, with its geometry.
void Adopt(MyDiscImg& fresh, const ImageGeometry& g) {
    if (g.type == MyDiscImg::kDAT) {
        Module1::gHeads = g.heads;
        Module1::gTracks = g.tracks;
    }
    Module2::AdoptImage(fresh);
}

std::string UpperSuffix(const std::string& name) {
    return adfs::UpperName(name.size() >= 4 ? name.substr(name.size() - 4) : name);
}

void Report(const std::string& text, const std::filesystem::path& file) {
    host::SetWaitCursor(false);
    host::ShowMessage(text + file.string());
}

// True when the file exists as a regular file and can be opened for writing, or
// did not exist and has now been created empty.
bool CanWriteInPlace(const std::filesystem::path& file, bool create) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (std::filesystem::exists(status)) {
        if (!std::filesystem::is_regular_file(status)) return false;
    } else if (!create) {
        return false;
    }
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The first 256 bytes of a regular file (fewer when it is shorter), or nothing
// when it cannot be read. A FIFO or device is never waited on.
std::optional<std::vector<std::uint8_t>> ReadFirstSector(const std::filesystem::path& file) {
    catalogue::HostFile in;
    if (in.Open(file) != catalogue::HostFile::Opened::kOk) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::int64_t>(in.Size(), adfs::kSectorBytes)));
    if (!in.ReadAll(bytes)) return std::nullopt;
    return bytes;
}

}  // namespace

std::int64_t TotalSectorsOf(std::span<const std::uint8_t> firstBytes) {
    return adfs::SectorView(firstBytes).u24le(adfs::kMapTotal);
}

LoadAs LoaderFor(std::int64_t total, const std::string& fileName) {
    if (total == 2560 || UpperSuffix(fileName) == ".ADL") return LoadAs::Adl;
    if (total == 1280) return LoadAs::Adf80;
    if (total == 640) return LoadAs::Adf40;
    return LoadAs::HardDisc;
}

SaveAs SaverFor(std::int64_t total, const std::string& fileName) {
    const std::string suffix = UpperSuffix(fileName);
    if (total == 2560 || suffix == ".ADL") return SaveAs::Adl;
    if (total == 1280 || total == 640 || suffix == ".ADF") return SaveAs::Adf;
    return SaveAs::HardDisc;
}

std::string SaveExtensionFor(std::int64_t total, const std::string& proposedName) {
    const std::string suffix = UpperSuffix(proposedName);
    if (suffix == ".ADL" || suffix == ".ADF" || suffix == ".DAT") return proposedName.substr(proposedName.size() - 4);
    switch (SaverFor(total, "")) {
        case SaveAs::Adl: return ".adl";
        case SaveAs::Adf: return ".adf";
        case SaveAs::HardDisc: break;
    }
    return ".dat";
}

DiscCommands::DiscCommands(DiscDialogs& dialogs, CatalogueDisplay& display, std::function<void()> compact)
    : mDialogs(dialogs), mDisplay(display), mCompact(std::move(compact)) {}

bool DiscCommands::Busy() { return ops::Busy(); }

bool DiscCommands::OpenDisc(const std::filesystem::path& file) {
    if (Busy()) return false;
    return Load(file);
}

bool DiscCommands::Load(const std::filesystem::path& given) {
    // The disc keeps naming the same file whatever the working folder does later.
    const std::filesystem::path file = Absolute(given);
    // Everything that can fail is tried before the current disc is given up: the
    // image is read whole into an image object of its own, which replaces the
    // current disc only when it was read and holds an ADFS disc.
    const auto first = ReadFirstSector(file);
    if (!first) {
        Report("Cannot Open Disc Image : ", file);
        return false;
    }
    const std::string name = file.filename().string();
    const LoadAs how = LoaderFor(TotalSectorsOf(*first), name);
    const ImageGeometry g = GeometryFor(how, file);
    MyDiscImg fresh;
    switch (Module2::ReadImage(fresh, file, g.type, g.tracks, g.heads, g.sectors)) {
        case Module2::ImageRead::kCannotOpen: Report("Cannot Open Disc Image : ", file); return false;
        case Module2::ImageRead::kCannotRead: Report("Cannot Read Disc Image : ", file); return false;
        case Module2::ImageRead::kInUse: Report("Disc Image In Use : ", file); return false;
        case Module2::ImageRead::kRead: break;
    }
    if (!Module2::HoldsAdfsDisc(fresh)) {
        Report("Not An ADFS Disc Image : ", file);
        return false;
    }
    Adopt(fresh, g);
    Module1::gsRoot = name;
    Module1::gsFile = file;
    Module1::gDirty = false;
    mDisplay.RebuildTree();
    return true;
}

bool DiscCommands::DiscSave(const std::filesystem::path& fileIn) {
    if (Busy()) return false;
    std::filesystem::path file = fileIn;
    if (file.empty()) {
        // Only the name is proposed: a card partition's name is its device path
        // ("/dev/sdb,0"), and a save never belongs in the device folder.
        auto chosen = mDialogs.ChooseSaveFile(std::filesystem::path(Module1::gsRoot).filename().string());
        if (!chosen) return false;
        file = *chosen;
    }
    file = Absolute(file);
    const std::string name = file.filename().string();
    MyDiscImg& disc = *Module1::DiscImg;
    // The savers mark the disc changed when they fail; a save that does not
    // happen leaves the mark as it was, so a clean disc stays clean.
    const bool wasDirty = Module1::gDirty;
    const std::int64_t total = Module2::Read24(adfs::kMapTotal);
    SaveAs how = SaverFor(total, name);
    // A floppy image file holds 2,560 sectors: a larger disc saved as one would
    // lose the rest, so it is refused before anything is written.
    const std::int64_t discSectors = std::max(total, disc.IsFileBacked() ? disc.SourceSectors() : 0);
    if (how != SaveAs::HardDisc && discSectors > kFloppySectors) {
        Report("Disc Too Large For Floppy Image : ", file);
        ShowWindowTitle();
        return false;
    }
    // A floppy image whose file runs on past the image block keeps that tail;
    // the .adf saver writes it, in the same sector order as a hard-disc image.
    if (how == SaveAs::HardDisc && !disc.IsFileBacked() && disc.TailBytes() > 0) how = SaveAs::Adf;
    // An unfinished save whose journal could not be read is not in the disc
    // shown: a copy would be the disc without it, torn where that save had
    // begun. The user says whether that is what is wanted.
    if (disc.IsFileBacked() && disc.SavePending() && !disc.RecoveryDetails().readable &&
        !SameFile(disc.DiscFN(), file) &&
        !host::AskYesNo("Unfinished Save Not Completed : " + Module2::HeldBy(disc, disc.DiscFN().string()) +
                            "\nSave The Disc Without It As : " + file.string() + " ?",
                        "Save Disc Image As")) {
        ShowWindowTitle();
        return false;
    }
    bool saved = false;
    switch (how) {
        case SaveAs::Adl: saved = Module2::SaveDisc_ADL(file); break;
        case SaveAs::Adf: saved = Module2::SaveDisc_ADF(file); break;
        case SaveAs::HardDisc: saved = Module2::SaveDisc_DAT(file, false); break;
    }
    // The hard-disc saver reports its own failures; the floppy savers leave it to us.
    if (!saved && how != SaveAs::HardDisc) Report(Module2::SaveFailure(file), {});
    // A failed save leaves the disc where it was: it keeps its name and file.
    // A card partition stays the disc it is: the saved file is a copy of it.
    if (saved && disc.disctype() != MyDiscImg::kCF && !SameFile(disc.DiscFN(), file)) {
        if (disc.IsFileBacked()) {
            // An image used in place follows its copy: later changes reach the
            // file the title names rather than the one left behind.
            const ImageGeometry g = GeometryFor(how == SaveAs::Adl   ? LoadAs::Adl
                                                : how == SaveAs::Adf ? (total == 640 ? LoadAs::Adf40 : LoadAs::Adf80)
                                                                     : LoadAs::HardDisc,
                                                file);
            MyDiscImg fresh;
            if (Module2::ReadImage(fresh, file, g.type, g.tracks, g.heads, g.sectors) == Module2::ImageRead::kRead) {
                Adopt(fresh, g);
            } else {
                Report("Cannot Open Disc Image : ", file);
                saved = false;
            }
        } else {
            disc.SetFileName(file);
        }
    }
    if (saved && disc.disctype() != MyDiscImg::kCF) {
        Module1::gsRoot = name;
        Module1::gsFile = file;
    }
    // A card partition saved as a copy still holds its own changes unsaved.
    if (saved) Module1::gDirty = disc.disctype() == MyDiscImg::kCF && disc.HasChanges();
    else Module1::gDirty = wasDirty || (disc.IsFileBacked() && disc.HasChanges());
    ShowWindowTitle();
    return saved;
}

bool DiscCommands::CardInPlace() {
    const MyDiscImg& disc = *Module1::DiscImg;
    return disc.disctype() == MyDiscImg::kCF && disc.IsOpen();
}

bool DiscCommands::SaveCard() {
    MyDiscImg& disc = *Module1::DiscImg;
    host::WaitCursorScope cursor;
    const SaveResult result = disc.WriteBack();
    if (result) {
        Module1::gDirty = false;
        ShowWindowTitle();
        return true;
    }
    Module1::gDirty = true;
    Report(Module2::InPlaceSaveFailure(disc, result, Module1::gsRoot), {});
    ShowWindowTitle();
    return false;
}

bool DiscCommands::QuerySaveChanges() {
    // Every kind of disc is asked about: an image used in place holds its
    // changes until it is saved, so No leaves its file as it was opened.
    switch (host::AskYesNoOrCancel("Save your changes now ?", "Changes will be lost")) {
        case host::Answer::Cancel: return false;
        // The disc keeps its changed mark: should the command that asked be
        // cancelled after all, the disc is still the changed disc it was.
        case host::Answer::No: return true;
        case host::Answer::Yes: break;
    }
    // A cancelled save dialog or a failed save (reported by DiscSave) keeps the
    // changes, and the command that asked does not replace them.
    if (CardInPlace() ? SaveCard() : DiscSave(Module1::gsFile)) return true;
    Module1::gDirty = true;
    return false;
}

void DiscCommands::MakeBlankStartDisc() {
    Module1::gsRoot = kNewDiscADL;
    // The bare name is no file: the blank disc is made in memory, and nothing
    // of that name in the working directory is read or adopted.
    Module3::NewDisc({}, 80, 2, 16, MyDiscImg::kADL);
}

bool DiscCommands::OpenCommand() {
    if (Busy()) return false;
    if (Module1::gDirty && !QuerySaveChanges()) return false;
    auto chosen = mDialogs.ChooseImageToOpen();
    if (!chosen) return false;
    Load(*chosen);
    return false;
}

bool DiscCommands::NewImageCommand(const NewImage& image) {
    if (Busy()) return false;
    if (Module1::gDirty && !QuerySaveChanges()) return false;
    if (image.kind == MyDiscImg::kDAT) NewHardDisc(image);
    else NewFloppy(image);
    return false;
}

bool DiscCommands::NewFloppy(const NewImage& image) {
    Module1::gsRoot = image.kind == MyDiscImg::kADL ? kNewDiscADL : kNewDiscADF;
    Module1::gsFile.clear();
    Module3::NewDisc({}, image.tracks, image.heads, image.sectors, image.kind);
    mDisplay.RebuildTree();
    return true;
}

bool DiscCommands::NewHardDisc(const NewImage& image) {
    auto chosen = mDialogs.ChooseSaveFile(kNewDiscDAT);
    if (!chosen) return false;
    const std::filesystem::path file = *chosen;
    if (!CanWriteInPlace(file, true)) {
        Report("Cannot Create Disc Image : ", file);
        return false;
    }
    Module1::gsRoot = file.filename().string();
    Module1::gsFile = file;
    ShowWindowTitle();
    MyDiscImg& disc = *Module1::DiscImg;
    disc.ClearWriteFailed();
    const bool made = Module3::NewDisc(file, image.tracks, image.heads, image.sectors, image.kind);
    if (!made || !disc.IsOpen() || disc.WriteFailed()) Report("Cannot Create Disc Image : ", file);
    mDisplay.RebuildTree();
    return made;
}

bool DiscCommands::SaveCommand() {
    if (Busy()) return false;
    // A card partition is saved where it is; Save As copies it to a file.
    if (CardInPlace()) SaveCard();
    else DiscSave(Module1::gsFile);
    return false;
}

bool DiscCommands::SaveAsCommand() {
    if (Busy()) return false;
    DiscSave({});
    return false;
}

bool DiscCommands::CompactCommand() {
    if (Busy() || !mCompact) return false;
    mCompact();
    mDisplay.RebuildTree();
    return false;
}

void DiscCommands::Register(app::MainMenu& menu) {
    menu.Register(app::HandlerName("DiscOpenDiscImage"), [this] { return OpenCommand(); });
    for (const NewImage& image : kNewImages)
        menu.Register(app::HandlerName(image.item), [this, &image] { return NewImageCommand(image); });
    menu.Register(app::HandlerName("DiscSaveDiscImage"), [this] { return SaveCommand(); });
    menu.Register(app::HandlerName("DiscSaveDiscImageAs"), [this] { return SaveAsCommand(); });
    menu.Register(app::HandlerName("DiscCompactDisc"), [this] { return CompactCommand(); });
    // Quit is the platform's own: its action closes the main window, whose close
    // offers to save a changed disc.
    menu.Register(app::HandlerName("FileQuit"), [] { return false; });
}

void DiscCommands::Unregister(app::MainMenu& menu) {
    for (const char* item : {"DiscOpenDiscImage", "DiscSaveDiscImage", "DiscSaveDiscImageAs", "DiscCompactDisc", "FileQuit"})
        menu.Unregister(app::HandlerName(item));
    for (const NewImage& image : kNewImages) menu.Unregister(app::HandlerName(image.item));
}

}  // namespace browser
