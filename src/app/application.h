// The application object's own work, without a GUI: keeping the File menu's view
// items and the Trace items enabled to match the program's state, and handing the
// documents the desktop asks to open to the main window once it stands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace app {

class MainMenu;
class MenuBar;

// What menu enabling reads of the main window's file list.
struct FileListAccess {
    std::function<std::int64_t()> rowCount;                              // rows in the list
    std::function<std::string(std::int64_t row, int column)> cellText;  // a cell's text
};

// Sets the enabled state of the eleven File view items from the selected row and
// of the two Trace items from the trace flags. selectedItem is the selected row
// (-1 for none); column 1 of a row holds its attribute letters, and a "D" among
// them makes it a directory row. With no valid selected row the File items are
// left as they are.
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
