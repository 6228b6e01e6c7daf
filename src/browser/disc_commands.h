// The disc commands of the main window: open an image file by its kind, save
// to its file or a new one, make a blank image of one of ten sizes, compact,
// and offer to save a changed disc before it is replaced.
//
// Everything goes through the one disc image object (Module1::DiscImg) and the
// loaders, savers and formatter of the disc store. The window supplies the file
// dialogs and the catalogue display; messages go through host::MessageBoxes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "browser/catalogue_display.h"
#include "disc/operation_gate.h"

namespace app {
class MainMenu;
}

namespace browser {

// The name a blank floppy disc carries until it is saved.
inline constexpr char kNewDiscADL[] = "NewDisc.adl";
inline constexpr char kNewDiscADF[] = "NewDisc.adf";
inline constexpr char kNewDiscDAT[] = "NewDisc.dat";

// How an image file is loaded.
enum class LoadAs { Adl, Adf80, Adf40, HardDisc };
// How the current disc is saved.
enum class SaveAs { Adl, Adf, HardDisc };

// The total sector count of the map's bytes 252 to 254 (little-endian) in the
// first bytes of an image file; bytes the file lacks count as 0.
std::int64_t TotalSectorsOf(std::span<const std::uint8_t> firstBytes);
// The loader for a total and a file name: 2560 sectors or a name ending ".ADL"
// (any case) -> .adl; 1280 -> 80-track .adf; 640 -> 40-track .adf; anything
// else a hard-disc image.
LoadAs LoaderFor(std::int64_t total, const std::string& fileName);
// The saver for the disc's total and the target's name: 2560 or ".ADL" -> .adl;
// 1280, 640 or ".ADF" -> .adf; anything else a hard-disc image.
SaveAs SaverFor(std::int64_t total, const std::string& fileName);
// The extension a save dialog adds to a disc image's name typed without one:
// the proposed name's own (".adl", ".adf" or ".dat", in its letter case),
// else the one of the layout a disc of `total` sectors is saved in.
std::string SaveExtensionFor(std::int64_t total, const std::string& proposedName);

// One of the ten new-image commands.
struct NewImage {
    const char* item;       // menu item; its handler is item + "_Action"
    std::int64_t tracks;
    std::int64_t heads;
    std::int64_t sectors;
    std::int64_t kind;      // MyDiscImg kind: 0 .adf, 1 .adl, 2 hard-disc image file
};

inline constexpr std::array<NewImage, 10> kNewImages{{
    {"NewDiscImageTrackDSD640Kadl", 80, 2, 16, 1},
    {"NewDiscImageTrackSSD320Kadf", 80, 1, 16, 0},
    {"NewDiscImageTrackSSD160Kadf", 40, 1, 16, 0},
    {"NewDiscImage1MBHardDisc", 32, 4, 33, 2},
    {"NewDiscImage2MBHardDisc", 64, 4, 33, 2},
    {"NewDiscImage4MBHardDisc", 128, 4, 33, 2},
    {"NewDiscImage8MBHardDisc", 256, 4, 33, 2},
    {"NewDiscImage16MBHardDisc", 512, 4, 33, 2},
    {"NewDiscImage32MBHardDisc", 1024, 4, 33, 2},
    {"NewDiscImage64MBHardDisc", 2048, 4, 33, 2},
}};

class DiscCommands {
public:
    // `compact` compacts the current disc's free space into one run.
    DiscCommands(DiscDialogs& dialogs, CatalogueDisplay& display, std::function<void()> compact);

    // --- operations the rest of the program calls ---
    // Makes the file the current disc, recognising its kind from its first
    // sector and its name; asks nothing about the disc it replaces. A file that
    // cannot be read (or, for a hard-disc image, opened for writing) is reported
    // and the current disc stays as it was: false. Refused (false) while a long
    // operation holds the operation gate: one that ends by opening an image
    // releases the gate first.
    bool OpenDisc(const std::filesystem::path& file);
    // Saves the current disc to `file`, or with none to a file the user chooses
    // (proposing the current name). False when cancelled, refused or failed; a
    // failure is reported here, once. A save that shows its progress (the
    // hard-disc saver) holds the operation gate as "Save Image" while it runs,
    // so that nothing replaces the disc under it.
    bool DiscSave(const std::filesystem::path& file);
    // Offers to save a changed disc before a command replaces it, and answers
    // whether that command may go on: "Save your changes now ?", for every kind
    // of disc. No goes on without saving (the disc keeps its changed mark until
    // it is replaced; an image used in place then lets its changes go and its
    // file stays as it was opened); Yes saves (a hard-disc image or card
    // partition in place), and goes on only once the save has succeeded; Escape
    // or the close box of the question, a cancelled save dialog or a failed
    // save stop the command, with nothing discarded. Callers call it only while
    // the disc is changed.
    [[nodiscard]] bool QuerySaveChanges();
    // The start-up disc: a blank 640K .adl named "NewDisc.adl" with no file.
    void MakeBlankStartDisc();

    // --- menu commands; each returns false ---
    // While a long operation holds the operation gate they do nothing.
    bool OpenCommand();
    bool NewImageCommand(const NewImage& image);
    bool SaveCommand();
    bool SaveAsCommand();
    bool CompactCommand();

    // Registers the handlers of the Disc menu's commands and of Quit.
    void Register(app::MainMenu& menu);
    void Unregister(app::MainMenu& menu);

    // A long operation (a save with progress, a card format) holds the
    // operation gate: commands that would replace or change the disc are
    // refused meanwhile.
    static bool Busy();

private:
    // The current disc is a card partition used in place.
    static bool CardInPlace();
    // Saves the card partition's changes in place; reports a failure.
    bool SaveCard();
    bool Load(const std::filesystem::path& file);
    bool NewFloppy(const NewImage& image);
    bool NewHardDisc(const NewImage& image);

    DiscDialogs& mDialogs;
    CatalogueDisplay& mDisplay;
    std::function<void()> mCompact;
};

}  // namespace browser
