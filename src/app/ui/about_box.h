// The about box: product name, version and two links (mail and web site).
#pragma once

#include <QDialog>
#include <QLabel>

class QPushButton;

namespace app {
class MainMenu;
}

// A label that reacts the moment a mouse button goes down on it.
class LinkLabel final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class frmAbout final : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    // The "About Sectrove..." command: a new box, shown modally, gone once closed.
    static void ShowModal(QWidget* parent);

    QLabel* StaticText3 = nullptr;     // product name
    QLabel* lblVersion = nullptr;      // "2.1.3"
    LinkLabel* StaticText11 = nullptr; // mail link
    LinkLabel* StaticText12 = nullptr; // web link
    QPushButton* cmdOK = nullptr;

private:
    void Event_Open();
    // Places the controls as designed, grown where the desktop's fonts need
    // more room; the box grows with them.
    void LayOut();
};

namespace app::ui {
// Registers "HelpAboutSectrove_Action": the about box over the active window.
void RegisterAboutBox(MainMenu& menu);
}  // namespace app::ui
