// Message boxes wide enough for their whole title. A message box sizes itself
// to its text and buttons when it is shown, with only a little room for the
// title, so a short question under a longer title has its title cut
// ("Chang…e lost"). An invisible strut across its layout keeps it as wide as
// the title needs, measured as for every other window. A box given no title
// shows the program's name there, and is made as wide as that needs.
#pragma once

class QMessageBox;

namespace app::ui {

// Call once the box has its title, before it is shown.
void FitMessageBoxTitle(QMessageBox& box);

}  // namespace app::ui
