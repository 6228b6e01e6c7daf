// The teletext view window: a file shown as a MODE 7 page, drawn again at every
// 500 ms tick so flashing characters flash, with a File menu to save the
// picture as PNG, print it or close.
//
//   auto* w = new frmTeletext(screens::SelectedRowOf(list));  // deletes itself on close
//   w->Event_Open();   // font, first page, timer; false: the font is missing,
//                      // the message was shown and the window is closing
#pragma once

#include <QMainWindow>
#include <filesystem>
#include <optional>

#include "screens/teletext_view.h"

class QTimer;

namespace screens::ui {
class PictureCanvas;
class PictureDialogs;
}  // namespace screens::ui

// What the window is given; the defaults are the desktop's.
struct frmTeletextServices {
    screens::ui::PictureDialogs* dialogs = nullptr;  // null: the desktop's
    // Where the font is looked for; unset: the application's resource folder.
    std::optional<std::optional<std::filesystem::path>> resourceFolder;
};

class frmTeletext final : public QMainWindow, private screens::TeletextWindow {
    Q_OBJECT
public:
    using Services = frmTeletextServices;

    explicit frmTeletext(screens::SelectedFileSource source, Services services = {}, QWidget* parent = nullptr);
    ~frmTeletext() override;

    screens::TeletextView& View() { return mView; }

    screens::ui::PictureCanvas* Picture1 = nullptr;
    QTimer* Timer1 = nullptr;

    // Builds the font, shows the window with its first page and starts the
    // timer. When the font cannot be found or read the message has been shown,
    // this window alone closes (without being shown) and the result is false.
    bool Event_Open();
    void Timer1_Action();
    bool mnuFileSave_Action();
    bool mnuFilePrint_Action();
    bool mnuFileClose_Action(int index = 0);

private:
    // screens::TeletextWindow
    void SetTitle(const std::string& title) override;
    void RefreshCanvas() override;

    screens::TeletextView mView;
    Services mServices;
};
