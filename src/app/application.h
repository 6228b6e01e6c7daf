// The application object's own work, without a GUI: keeping the File menu's view
// items and the Trace items enabled to match the program's state, and handing the
// documents the desktop asks to open to the main window once it stands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "disc/directory.h"

namespace app {

class MainMenu;
class MenuBar;

// What menu enabling and the view commands read of the main window's file list.
// A list whose rows carry their entries (the main window's) is read through
// entryOf alone, never through its texts, which only show the entries; a plain
// table of texts leaves entryOf empty and is read from its cells.
struct FileListAccess {
    std::function<std::int64_t()> rowCount;                              // rows in the list
    std::function<std::string(std::int64_t row, int column)> cellText;  // a cell's text
    // The entry a row shows, as the disc holds it now; nothing when it has gone.
    std::function<std::optional<adfs::Entry>(std::int64_t row)> entryOf;
};

// Whether the row is a directory row: its entry's directory bit, or for a list
// of texts a "D" among the attribute letters of column 1. Nothing when the row
// names no entry (out of range, or its entry has gone).
std::optional<bool> IsDirectoryRow(const FileListAccess& list, std::int64_t row);

// Sets the enabled state of the eleven File view items from the selected row and
// of the two Trace items from the trace flags. selectedItem is the selected row
// (-1 for none); a directory row enables the listing items, a file row the file
// views. With no valid selected row the File items are left as they are.
void EnableMenuItems(MenuBar& bar, std::int64_t selectedItem, const FileListAccess& list, bool traceWindow,
                     bool traceFileOpen);

class App {
public:
    using OpenDocument = std::function<void(const std::filesystem::path&)>;

    // Becomes the menu's enabler: every update pass of the bar ends in
    // EventEnableMenuItems().
    explicit App(MainMenu& menu);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The main window tells how to read its file list. Unset: a list with no rows.
    void SetFileList(FileListAccess list) { mList = std::move(list); }

    // Menu enabling from Module1::mSelectedItem, Module1::gTraceWindow and
    // Module1::gTraceFileOpen.
    void EventEnableMenuItems();

    // A document the desktop asks the program to open. Before the main window
    // stands it waits; afterwards it goes straight to the main window's open.
    // Nothing is asked first: a changed disc is replaced without a question.
    void EventOpenDocument(const std::filesystem::path& file);

    // The main window calls this once it stands, with its open operation; the
    // documents that were waiting are opened at once, in the order they came.
    void SetOpenDocumentHandler(OpenDocument open);

    const std::vector<std::filesystem::path>& PendingDocuments() const { return mPending; }

private:
    MainMenu& mMenu;
    FileListAccess mList;
    OpenDocument mOpen;
    std::vector<std::filesystem::path> mPending;
};

}  // namespace app
