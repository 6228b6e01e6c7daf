// Opening a window where it was stored, wholly on the screen it opens on. The
// window manager's frame is known only once it has framed the window, so the
// window is fitted once as it is created and again, frame and all, when the
// frame first shows.
#pragma once

#include <vector>

#include "app/window_fit.h"

class QWidget;

namespace app::ui {

// The areas of the host's screens that windows may take (without the
// desktop's panels), the main screen first.
std::vector<ScreenArea> ScreenAreas();

// Whether a stored left and top are the corner of the frame (as move() and
// pos() take it) or of the content (as setGeometry() and geometry() do).
enum class Corner { Frame, Content };

// Places `window` at the stored place and size (the content's), fitted to the
// screens, and fits it again once its frame is known.
void PlaceOnScreens(QWidget& window, const WindowPlace& stored, Corner corner, const SizeLimits& limits);

}  // namespace app::ui
