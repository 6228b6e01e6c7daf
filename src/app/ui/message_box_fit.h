// Message boxes that show whole: their title, their text and their buttons.
//
// A message box sizes itself to its text and buttons when it is shown, with
// only a little room for the title, so a short question under a longer title
// has its title cut ("Chang…e lost"). An invisible strut across its layout
// keeps it as wide as the title needs, measured as for every other window. A
// box given no title shows the program's name there, and is made as wide as
// that needs, never wider than the screen (the window manager cuts a title
// wider than that whatever the box's width).
//
// A box also grows as tall as its text, and a text of many lines (a long path)
// would push the buttons past the bottom of the screen; a run that cannot be
// broken (a path without spaces) would be cut at the screen's side. Such a
// text is shown whole in a scrolling area that leaves the box on the screen.
#pragma once

class QMessageBox;

namespace app::ui {

// Done for every box as it shows, once it has its title, text and buttons,
// before it sizes itself (app/ui/window_placement.h).
void FitMessageBox(QMessageBox& box);

}  // namespace app::ui
