#include "disc/host_services.h"

#include <map>

namespace host {
namespace {

// Questions are answered No. The inherited AskYesNoOrCancel() therefore gives Answer::No, not
// Cancel.
class QuietMessages final : public MessageBoxes {
public:
    void Show(const std::string&, const std::string&) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
};

class QuietStatus final : public StatusLine {
public:
    void SetStatusText(const std::string&) override {}
    void SetTitle(const std::string& title) override { title_ = title; }
    std::string Title() const override { return title_; }
private:
    std::string title_;
};

class DefaultOptions final : public Options {
public:
    // A mark set earlier wins over the default. Looking up with find() adds no entry, so an item
    // never set keeps following OptionDefault().
    bool IsChecked(const std::string& item) const override {
        auto it = set_.find(item);
        return it != set_.end() ? it->second : OptionDefault(item);
    }
    void SetChecked(const std::string& item, bool checked) override { set_[item] = checked; }
private:
    std::map<std::string, bool> set_;
};

class QuietPump final : public EventPump {
public:
    void ProcessEvents() override {}
};

class QuietCursor final : public Cursor {
public:
    void SetWait(bool) override {}
};

class QuietProgress final : public ProgressWindow {
public:
    void Show() override;
    void SetTitle(const std::string&) override {}
    void SetLabel(const std::string&) override {}
    void SetValue(double) override {}
    void Close() override {}
};

QuietMessages gQuietMessages;
QuietStatus gQuietStatus;
DefaultOptions gDefaultOptions;
QuietPump gQuietPump;
QuietCursor gQuietCursor;
QuietProgress gQuietProgress;

// Works from the given set, not the current one: a second Install() with a null cursor gets the
// quiet cursor, not the one installed before.
Services Fill(const Services& s) {
    Services r = s;
    if (!r.messages) r.messages = &gQuietMessages;
    if (!r.status) r.status = &gQuietStatus;
    if (!r.options) r.options = &gDefaultOptions;
    if (!r.events) r.events = &gQuietPump;
    if (!r.cursor) r.cursor = &gQuietCursor;
    if (!r.saveProgress) r.saveProgress = &gQuietProgress;
    return r;
}

Services gServices = Fill({});

}  // namespace
}  // namespace host

#include "disc/module1.h"

namespace host {

void QuietProgress::Show() { Module1::gCFPick = true; }

void Install(const Services& services) { gServices = Fill(services); }
void Reset() { gServices = Fill({}); }
const Services& Current() { return gServices; }

void ShowMessage(const std::string& text, const std::string& title) { gServices.messages->Show(text, title); }
bool AskYesNo(const std::string& text, const std::string& title) { return gServices.messages->AskYesNo(text, title); }
Answer AskYesNoOrCancel(const std::string& text, const std::string& title) {
    return gServices.messages->AskYesNoOrCancel(text, title);
}
bool OptionChecked(const std::string& item) { return gServices.options->IsChecked(item); }
// Calls are not counted: when a nested WaitCursorScope ends, the wait cursor goes off for the
// outer one too.
void SetWaitCursor(bool wait) { gServices.cursor->SetWait(wait); }
void ProcessEvents() { gServices.events->ProcessEvents(); }

// Names must match exactly, case included; an item not in the list reads as unchecked.
bool OptionDefault(const std::string& item) {
    // Every option starts checked but "View As ... To Disc"; of the speed
    // items only 19200.
    static const char* const kChecked[] = {
        "OptionsDeleteLockedFiles", "OptionsOverwriteLockedFiles", "OptionsDeleteNonEmptyDirectories",
        "OptionsPadDiscImages",     "OptionsPlayWave",             "OptionsAutoLoad",
        "OptionsInterleavedDisc",   "ZARADovoCheckBeforeTransfer", "SerialPort19200",
    };
    for (const char* name : kChecked) {
        if (item == name) return true;
    }
    return false;
}

}  // namespace host
