// The screen view's own work, without a window: the mode shown, the palettes,
// the picture, and what each button, tick and render does to them.
//
//   ScreenView view(window, SelectedRowOf(list));   // window: the ScreenWindow
//   view.Event_Open();                               // picture, default palettes
//   view.Tag = 2; view.Show_File();                  // the opener's first render
//   view.Timer1_Action();                            // every 500 ms in MODE 2
#pragma once

#include <array>
#include <string>

#include "screens/indexed_picture.h"
#include "screens/screen_palettes.h"
#include "screens/selected_file.h"

namespace screens {

// What the view asks of the window that shows it.
class ScreenWindow {
public:
    virtual ~ScreenWindow() = default;
    virtual void SetTitle(const std::string& title) = 0;
    // The flash timer: 500 ms, repeating.
    virtual void SetTimerEnabled(bool enabled) = 0;
    // The eight swatches: the first n show cols[0..n-1] and are enabled, the
    // rest are grey and disabled.
    virtual void UpdatePalet(const std::array<Rgb, 16>& cols, int n) = 0;
    // Repaints the canvas from the picture.
    virtual void RefreshCanvas() = 0;
};

class ScreenView {
public:
    ScreenView(ScreenWindow& window, SelectedFileSource source);

    int Tag = 0;              // the mode shown: 0, 1, 2, 4 or 5
    ScreenPalettes palettes;  // colpal, cols, Mode2Flash
    std::string gName;        // the name of the file last rendered
    IndexedPicture srcPic{640, 512};

    // Timer off, a blank picture, the default palettes.
    void Event_Open();
    // Renders in the mode of Tag, starting the flash timer for MODE 2 and
    // stopping it for the others; any other Tag does nothing.
    void Show_File();
    // Renders the selected file in a mode, touching neither the timer nor Tag:
    // the whole screen, logical colour 0 past the file's end. With no valid
    // selected row nothing changes.
    void ShowMode(int mode);

    // A mode button: switches to the mode, clears the picture and renders;
    // MODE 2 restarts its flash phase and timer, the others stop the timer.
    void cmdMode_Action(int mode);
    // A flash tick: flips the phase and renders MODE 2.
    void Timer1_Action();
    // The palette dialog closed with `pick` for swatch `index`: grey means no
    // choice (false, nothing changes); otherwise the mode's entry takes the
    // colour and the file is rendered again.
    bool cmdPalet_Chosen(int index, Rgb pick);
    // Reset: the mode's default palette, then a render.
    void cmdReset_Action();

private:
    ScreenWindow& mWindow;
    SelectedFileSource mSource;
};

// "View Mode N File - " + name.
std::string ScreenTitle(int mode, const std::string& name);

}  // namespace screens
