// Hands a link to the desktop's "open" command (xdg-open).
#pragma once

#include <QString>

class QProcess;

namespace app::ui {

// Starts the open command with the link as its one argument, without a shell,
// and returns at once. When the command ends with a non-zero status, or cannot
// be started at all, the failure is shown as a message box without a title:
// "Error " + code + ", " + what the command printed. Returns the running process
// (it deletes itself when finished) so that a caller may wait for it.
QProcess* OpenLink(const QString& link);

}  // namespace app::ui
