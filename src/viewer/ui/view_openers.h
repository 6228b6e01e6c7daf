// Opening text view windows. The view commands (commands/ui/view_wiring.h)
// call this with the subject of the selected row.
#pragma once

#include <QPointer>
#include <functional>

#include "viewer/view_sink.h"

class frmView;

namespace viewer::ui {

// A new view window of that kind: created, Tag set, shown, filled (Show_File).
// The result is null once the window has closed (a view written to disc).
QPointer<frmView> OpenTextView(int kind, std::function<viewer::ViewSubject()> subject);

}  // namespace viewer::ui
