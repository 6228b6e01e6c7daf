// The desktop services the core reaches through host::*, made with Qt: modal
// message boxes, the application's wait cursor and the event pump. The status
// line and the title are the main window's own (frmMain).
#pragma once

#include "disc/host_services.h"

class QWidget;

namespace browser::ui {

// Message boxes over the active window: a plain box with an OK button, or a
// question with Yes and No. A plain question takes Escape as No; one that may
// be dismissed takes Escape and its close box as Cancel.
class QtMessageBoxes final : public host::MessageBoxes {
public:
    void Show(const std::string& text, const std::string& title) override;
    bool AskYesNo(const std::string& text, const std::string& title) override;
    host::Answer AskYesNoOrCancel(const std::string& text, const std::string& title) override;
};

// One setting that holds until set again: asking for the wait cursor twice
// needs only one restore.
class QtCursor final : public host::Cursor {
public:
    ~QtCursor() override;
    void SetWait(bool wait) override;

private:
    bool mWaiting = false;
};

class QtEventPump final : public host::EventPump {
public:
    void ProcessEvents() override;
};

}  // namespace browser::ui
