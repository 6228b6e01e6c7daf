/*
 * Keeps a teletext page on show for the currently selected file. The font has to be built before
 * the first render; after that Event_Open and each timer tick set the flash phase and go through
 * ShowMode7, which fetches the file anew, draws the page and asks the window to repaint.
 */
#include "screens/teletext_view.h"

#include <algorithm>

#include "disc/host_services.h"

namespace screens {

TeletextView::TeletextView(TeletextWindow& window, SelectedFileSource source)
    : mWindow(window), mSource(std::move(source)), mFont(std::make_unique<TeletextFont>()) {}

bool TeletextView::BuildMode7Font(const std::optional<std::filesystem::path>& resourceFolder) {
    const std::string failure = LoadTeletextFont(resourceFolder, *mFont);
    if (failure.empty()) return true;
    host::ShowMessage(failure);
    return false;
}

void TeletextView::Event_Open() {
    state.Mode7FlashOn = 0;
    ShowMode7(24);
}

void TeletextView::ShowMode7(int lastRow) {
    const std::optional<SelectedFile> file = mSource ? mSource() : std::nullopt;
    if (!file) return;
    gName = file->name;
    mWindow.SetTitle("View Teletext File - " + gName);
    // The page is what the file holds: cells past its end are zero bytes
    // (blank), never the disc bytes that follow it.
    const std::int64_t start = PageStart(file->length);
    // A file of 500 bytes starts at 104 and supplies 396; one shorter than its start clamps to 0
    // and gives a blank page.
    std::vector<std::uint8_t> page =
        DiscBytes(file->startSector, start, std::clamp<std::int64_t>(file->length - start, 0, kPageBytes));
    page.resize(kPageBytes, 0);
    RenderPage(page, *mFont, state, lastRow, srcPic);
    mWindow.RefreshCanvas();
}

void TeletextView::Timer1_Action() {
    state.Mode7FlashOn ^= 1;
    // A double-height code in the last row leaves CurrentLineBottom at 1, which would make row 0
    // of the next render a lower half.
    state.CurrentLineBottom = 0;
    state.NextLineBottom = 0;
    ShowMode7(24);
}

}  // namespace screens
