// The few desktop services the core needs, as small interfaces.
//
// The core never includes a GUI header. At start-up the windows install Qt
// implementations of these interfaces; each test installs fakes. Until something
// is installed every service is a quiet stand-in (no message shown, every option
// at its default), so core code can always call through them.
#pragma once

#include <string>

namespace host {

// What a Yes/No question that may be dismissed was answered.
enum class Answer { Yes, No, Cancel };

// Modal message boxes.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows text with an optional title ("" = none) and an OK button.
    virtual void Show(const std::string& text, const std::string& title) = 0;
    // Shows text with Yes and No buttons; true for Yes.
    virtual bool AskYesNo(const std::string& text, const std::string& title) = 0;
    // Shows text with Yes and No buttons, where Escape and the close box give
    // Cancel: the command that asked stops and nothing is lost. A box that cannot
    // be dismissed answers as AskYesNo() does.
    virtual Answer AskYesNoOrCancel(const std::string& text, const std::string& title) {
        return AskYesNo(text, title) ? Answer::Yes : Answer::No;
    }
};

// The main window's status line and title.
class StatusLine {
public:
    virtual ~StatusLine() = default;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual std::string Title() const = 0;
};

// Check marks of menu items, looked up by item name ("OptionsPadDiscImages").
class Options {
public:
    virtual ~Options() = default;
    virtual bool IsChecked(const std::string& item) const = 0;
    virtual void SetChecked(const std::string& item, bool checked) = 0;
};

// Handles every pending event of the event loop once and returns.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void ProcessEvents() = 0;
};

// The application-wide mouse cursor; one setting that holds until set again.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual void SetWait(bool wait) = 0;
};

// A progress window with a label, a bar (0 to 100) and an Abort button.
// Show() creates the window when none is open and shows it; the window's Abort
// button clears the keep-going flag Module1::gCFPick, which Show() sets.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual void Show() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetLabel(const std::string& text) = 0;
    virtual void SetValue(double percent) = 0;
    virtual void Close() = 0;
};

struct Services {
    MessageBoxes* messages = nullptr;
    StatusLine* status = nullptr;
    Options* options = nullptr;
    EventPump* events = nullptr;
    Cursor* cursor = nullptr;
    ProgressWindow* saveProgress = nullptr;  // the "Save Image" window
};

// Installs the given services; null members fall back to the quiet stand-ins.
void Install(const Services& services);
// Back to the quiet stand-ins.
void Reset();
// The installed services; never null.
const Services& Current();

// Conveniences over Current().
void ShowMessage(const std::string& text, const std::string& title = "");
bool AskYesNo(const std::string& text, const std::string& title = "");
Answer AskYesNoOrCancel(const std::string& text, const std::string& title = "");
bool OptionChecked(const std::string& item);
void SetWaitCursor(bool wait);
// The wait cursor for as long as the scope lasts, however it is left.
class WaitCursorScope {
public:
    WaitCursorScope() { SetWaitCursor(true); }
    ~WaitCursorScope() { SetWaitCursor(false); }
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;
};
void ProcessEvents();

// The option items the core reads, with the check mark each has at start.
bool OptionDefault(const std::string& item);

}  // namespace host
