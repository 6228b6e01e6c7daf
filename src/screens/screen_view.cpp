#include "screens/screen_view.h"

#include <algorithm>
#include <vector>

#include "screens/screen_modes.h"

namespace screens {

std::string ScreenTitle(int mode, const std::string& name) {
    return "View Mode " + std::to_string(mode) + " File - " + name;
}

ScreenView::ScreenView(ScreenWindow& window, SelectedFileSource source)
    : mWindow(window), mSource(std::move(source)) {}

void ScreenView::Event_Open() {
    mWindow.SetTimerEnabled(false);
    srcPic.Clear();
    palettes.WriteDefaults();
}

void ScreenView::Show_File() {
    if (!LayoutOf(Tag)) return;
    mWindow.SetTimerEnabled(Tag == 2);
    ShowMode(Tag);
}

void ScreenView::ShowMode(int mode) {
    const ModeLayout* layout = LayoutOf(mode);
    if (!layout) return;
    // The list may have lost its selection, or been refilled with fewer rows,
    // since the view opened: then there is no file to show and the view keeps
    // what it shows.
    const std::optional<SelectedFile> file = mSource ? mSource() : std::nullopt;
    if (!file) return;
    gName = file->name;
    mWindow.SetTitle(ScreenTitle(mode, gName));
    const std::int64_t length = std::min<std::int64_t>(file->length, layout->limit);
    const int n = palettes.LoadWorking(mode);
    mWindow.UpdatePalet(palettes.cols, n);
    // The whole screen is drawn. Past the file's end the screen memory holds
    // zeros (logical colour 0, as a BBC shows it), never the disc bytes that
    // follow the file.
    std::vector<std::uint8_t> screen = DiscBytes(file->startSector, 0, std::max<std::int64_t>(length, 0));
    screen.resize(static_cast<std::size_t>(layout->limit), 0);
    RenderScreen(*layout, screen, palettes.cols, srcPic);
    mWindow.RefreshCanvas();
}

void ScreenView::cmdMode_Action(int mode) {
    if (mode == 2) {
        palettes.Mode2Flash = false;
        Tag = 2;
        mWindow.SetTimerEnabled(true);
    } else {
        mWindow.SetTimerEnabled(false);
        Tag = mode;
    }
    srcPic.Clear();
    ShowMode(mode);
}

void ScreenView::Timer1_Action() {
    palettes.Mode2Flash = !palettes.Mode2Flash;
    ShowMode(2);
}

bool ScreenView::cmdPalet_Chosen(int index, Rgb pick) {
    if (pick == kGrey) return false;
    if (Tag < 0 || Tag >= static_cast<int>(palettes.colpal.size()) || index < 0 || index >= 16) return false;
    palettes.colpal[static_cast<std::size_t>(Tag)][static_cast<std::size_t>(index)] = pick;  // both checked above
    Show_File();
    return true;
}

void ScreenView::cmdReset_Action() {
    if (Tag >= 0 && Tag < static_cast<int>(palettes.colpal.size())) palettes.ResetRow(Tag);
    Show_File();
}

}  // namespace screens
