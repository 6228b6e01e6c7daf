// "*EXALL Drive": the *EXALL listing of every floppy image (.adf, .adl) under a
// host folder, into one text file the user names.
//
// Each image is loaded in turn as the current disc (its geometry by its name)
// and listed from its root. The run is a long operation: it holds the
// operation gate as "*EXALL Progress" while a progress window counts the images
// found, moves its bar as they are listed and offers Cancel. At its end the
// main window opens the current image file again (the last image listed), or
// makes a blank "NewDisc.adl" when there is no file.
//
// An image that cannot be read gets a line saying so under its path, and the
// run goes on; a listing file that cannot be created or written is reported.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {
class MainMenu;
}
namespace browser {
class CatalogueDisplay;
class DiscCommands;
}  // namespace browser
namespace host {
class ProgressWindow;
}

namespace listings {

inline constexpr char kExAllTitle[] = "*EXALL Progress";

// The two dialogs of the command; each returns nothing when cancelled.
class ExAllDialogs {
public:
    virtual ~ExAllDialogs() = default;
    // The host folder to scan.
    virtual std::optional<std::filesystem::path> ChooseFolder() = 0;
    // The listing file, any type, proposing `proposedName`.
    virtual std::optional<std::filesystem::path> ChooseListingFile(const std::string& proposedName) = 0;
};

class ExAllDrive {
public:
    // `progress` is the *EXALL progress window: its Cancel sets Module1::gCancel.
    ExAllDrive(ExAllDialogs& dialogs, host::ProgressWindow& progress, browser::DiscCommands& commands,
               browser::CatalogueDisplay& display);

    // The menu command; true when the folder chooser was cancelled, else false.
    // Refused (false, nothing done) while another long operation runs.
    bool DiscEXALLDrive_Action();

    // The images the last run found, in the order listed.
    const std::vector<std::filesystem::path>& FileList() const { return mFileList; }

    void Register(app::MainMenu& menu);
    void Unregister(app::MainMenu& menu);

private:
    void ListImage(const std::filesystem::path& image, class ListingFile& out);
    void Reopen();

    ExAllDialogs& mDialogs;
    host::ProgressWindow& mProgress;
    browser::DiscCommands& mCommands;
    browser::CatalogueDisplay& mDisplay;
    std::vector<std::filesystem::path> mFileList;
};

}  // namespace listings
