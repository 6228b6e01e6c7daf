// Saving a view's picture as a PNG file and printing it, with the dialogs that
// ask where: shared by the screen and teletext views.
#pragma once

#include <QString>
#include <optional>

class QImage;
class QPrinter;
class QWidget;

namespace screens::ui {

// The dialogs of Save File... and Print File; tests answer them.
class PictureDialogs {
public:
    virtual ~PictureDialogs() = default;
    // A save dialog with no file-type filter proposing `suggestedName`; nothing
    // when cancelled.
    virtual std::optional<QString> ChooseSaveFile(QWidget* window, const QString& suggestedName) = 0;
    // The printer dialog with no parent; false when cancelled.
    virtual bool ChoosePrinter(QPrinter& printer) = 0;
};

// The desktop's dialogs.
PictureDialogs& QtPictureDialogs();

// The proposed file name of a picture: the view's name made safe as a host
// file name, followed by ".png".
QString PictureFileName(const std::string& name);

// Asks for a file and writes the image there as PNG, whatever its suffix. A
// file that cannot be written is reported: "Cannot Save Picture : " + path.
// False when cancelled or failed.
bool SavePicture(const QImage& image, const QString& suggestedName, PictureDialogs& dialogs, QWidget* window);

// Asks for a printer and prints the image once, unscaled, at the page's origin.
// A print that cannot start or finish is reported: "Cannot Print Picture".
bool PrintPicture(const QImage& image, PictureDialogs& dialogs);

}  // namespace screens::ui
