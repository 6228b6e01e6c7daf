// The save dialog every "save to a file" command shows: the file types it
// offers, and the extension of the chosen type added to a name typed without
// one, so that what is saved is found again under the type it was saved as.
#pragma once

#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace app::ui {

struct SaveFileType {
    QString filter;     // as the dialog lists it, e.g. "PNG Images (*.png *.PNG)"
    QString extension;  // added to a name without one, e.g. ".png"; empty: nothing added
};

// `name` with `extension` added when its file name has no extension of its own
// (no "." after its first character), or in place of the "." or dots it ends
// with (only taken off where the name has before them the extension, or any
// other "*.ext" the type's `filter` lists, "Disc Images (*.adf *.adl)"); as it
// is when `extension` is empty.
QString WithExtension(const QString& name, const QString& extension, const QString& filter = QString());

// Shows a save dialog starting at `start` (a name, or a path), offering
// `types` with the first one chosen. The chosen type's extension is added to
// a name typed without one; when that makes the name of an existing file
// other than the one typed, the user is asked before it is replaced, and No
// shows the dialog again. None when the user cancels.
std::optional<QString> AskSaveFileName(QWidget* parent, const QString& caption, const QString& start,
                                       const QList<SaveFileType>& types);

// The file types of text written to a file: text files first, then any file.
QList<SaveFileType> TextFileTypes();

}  // namespace app::ui
