#include "app/application.h"

#include <array>
#include <string_view>

#include "app/main_menu.h"
#include "disc/module1.h"

namespace app {

namespace {

// Enabled for a directory row, disabled for a file row.
constexpr std::array<std::string_view, 4> kListingItems{
    "FileViewAsCAT", "FileViewAsCATALL", "FileViewAsEX", "FileViewAsEXALL"};
// Enabled for a file row, disabled for a directory row. Disabling the View As
// Mode submenu closes its five items with it.
constexpr std::array<std::string_view, 7> kFileViewItems{
    "FileViewAsText", "FileViewAsHex", "FileViewAsBasic", "FileViewAsWordwise",
    "FileDisassembleFile", "FileViewAsMode", "FileViewAsTeletext"};

}  // namespace

std::optional<bool> IsDirectoryRow(const FileListAccess& list, std::int64_t row) {
    const std::int64_t rows = list.rowCount ? list.rowCount() : 0;
    // A selection beyond the list's end names no row: nothing is read of it.
    if (row < 0 || row >= rows) return std::nullopt;
    if (list.entryOf) {
        const std::optional<adfs::Entry> entry = list.entryOf(row);
        if (!entry) return std::nullopt;
        return entry->IsDirectory();
    }
    if (!list.cellText) return std::nullopt;
    return list.cellText(row, 1).find('D') != std::string::npos;
}

void EnableMenuItems(MenuBar& bar, std::int64_t selectedItem, const FileListAccess& list, bool traceWindow,
                     bool traceFileOpen) {
    // With no row to go by, the items are left alone.
    if (const std::optional<bool> directory = IsDirectoryRow(list, selectedItem)) {
        if (MenuItem* fileMenu = bar.Find({"FileMenu"})) {
            for (std::string_view name : kListingItems)
                if (MenuItem* item = fileMenu->Child(name)) bar.SetEnabled(*item, *directory);
            for (std::string_view name : kFileViewItems)
                if (MenuItem* item = fileMenu->Child(name)) bar.SetEnabled(*item, !*directory);
        }
    }
    if (MenuItem* trace = bar.Find({"ZARADovoMenu", "ZARADovoTrace"})) {
        if (MenuItem* item = trace->Child("TraceWindow")) bar.SetEnabled(*item, !traceWindow);
        if (MenuItem* item = trace->Child("TraceToFile")) bar.SetEnabled(*item, !traceFileOpen);
    }
}

App::App(MainMenu& menu) : mMenu(menu) {
    mMenu.Bar().SetEnabler([this] { EventEnableMenuItems(); });
}

App::~App() { mMenu.Bar().SetEnabler(nullptr); }

void App::EventEnableMenuItems() {
    EnableMenuItems(mMenu.Bar(), Module1::mSelectedItem, mList, Module1::gTraceWindow, Module1::gTraceFileOpen);
}

void App::EventOpenDocument(const std::filesystem::path& file) {
    if (mOpen) {
        mOpen(file);
        return;
    }
    mPending.push_back(file);
}

void App::SetOpenDocumentHandler(OpenDocument open) {
    mOpen = std::move(open);
    if (!mOpen) return;
    std::vector<std::filesystem::path> waiting;
    waiting.swap(mPending);
    for (const auto& file : waiting) mOpen(file);
}

}  // namespace app
