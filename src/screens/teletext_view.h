// The teletext view's own work, without a window: its font, flash phase,
// double-height state and picture, rendered from the selected file at opening
// and at every flash tick.
//
//   TeletextView view(window, SelectedRowOf(list));
//   if (!view.BuildMode7Font(Module1::GetResourceFolder())) close the window;
//   view.Event_Open();        // phase 0, first page
//   view.Timer1_Action();     // every 500 ms
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "screens/indexed_picture.h"
#include "screens/selected_file.h"
#include "screens/teletext_font.h"
#include "screens/teletext_page.h"

namespace screens {

// What the view asks of the window that shows it.
class TeletextWindow {
public:
    virtual ~TeletextWindow() = default;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void RefreshCanvas() = 0;
};

class TeletextView {
public:
    TeletextView(TeletextWindow& window, SelectedFileSource source);

    TeletextState state;  // Mode7FlashOn, CurrentLineBottom, NextLineBottom
    std::string gName;    // the name of the file last rendered
    IndexedPicture srcPic{kTeletextWidth, kTeletextHeight};
    const TeletextFont& Font() const { return *mFont; }

    // Builds the glyph sets from "Teletext.fnt" in the folder. When the font
    // cannot be found or read, shows why and returns false; no page can be drawn.
    bool BuildMode7Font(const std::optional<std::filesystem::path>& resourceFolder);
    // Phase 0 and the first page.
    void Event_Open();
    // Renders rows 0 to lastRow of the selected file's page and retitles the
    // window. With no valid selected row the page and title stay as they are.
    void ShowMode7(int lastRow);
    // A flash tick: flips the phase, clears the double-height state, renders.
    void Timer1_Action();

private:
    TeletextWindow& mWindow;
    SelectedFileSource mSource;
    std::unique_ptr<TeletextFont> mFont;
};

}  // namespace screens
