// What the browser's commands ask of the window that shows the catalogue.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace browser {

// The tree and the list of the main window.
class CatalogueDisplay {
public:
    virtual ~CatalogueDisplay() = default;
    // Rebuilds the whole tree from "$", selects the root and lists it; brings the
    // status line and the title up to date.
    virtual void RebuildTree() = 0;
    // Refills the list from Module1::mSelectedNode; brings the status line and the
    // title up to date.
    virtual void RefillList() = 0;
};

// The file dialogs of the disc commands. Both return nothing when cancelled.
class DiscDialogs {
public:
    virtual ~DiscDialogs() = default;
    // An open dialog offering disc images (.adf, .adl, .dat in either case).
    virtual std::optional<std::filesystem::path> ChooseImageToOpen() = 0;
    // A save dialog for any file, proposing `proposedName`.
    virtual std::optional<std::filesystem::path> ChooseSaveFile(const std::string& proposedName) = 0;
};

// Puts Module1::WindowTitle() on the window through host::StatusLine.
void ShowWindowTitle();

}  // namespace browser
