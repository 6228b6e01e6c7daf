// Recording fakes of the host services, for tests of the core.
//
//   FakeHost host;            // installs itself, resets the globals, Init()s the disc
//   host.answerYes = true;    // what AskYesNo answers
//   ... run the code ...
//   EXPECT_EQ(host.messages, std::vector<std::string>{"Directory Full"});
#pragma once

#include <map>
#include <string>
#include <vector>

#include "disc/host_services.h"
#include "disc/module1.h"
#include "support/temp_dir.h"

// The save-progress window: records what it is shown.
class FakeProgress final : public host::ProgressWindow {
public:
    void Show() override;  // sets Module1::gCFPick, as the real window's open does
    void SetTitle(const std::string& t) override { title = t; }
    void SetLabel(const std::string& text) override { labels.push_back(text); }
    void SetValue(double percent) override { values.push_back(percent); }
    void Close() override { open = false; ++closes; }

    bool open = false;
    int shows = 0;
    int closes = 0;
    std::string title;
    std::vector<std::string> labels;
    std::vector<double> values;
};

class FakeHost final : public host::MessageBoxes,
                       public host::StatusLine,
                       public host::Options,
                       public host::EventPump,
                       public host::Cursor {
public:
    FakeHost();
    ~FakeHost() override;

    // --- MessageBoxes ---
    void Show(const std::string& text, const std::string& title) override;
    bool AskYesNo(const std::string& text, const std::string& title) override;
    host::Answer AskYesNoOrCancel(const std::string& text, const std::string& title) override;
    // --- StatusLine ---
    void SetStatusText(const std::string& text) override { status = text; }
    void SetTitle(const std::string& t) override { title = t; }
    std::string Title() const override { return title; }
    // --- Options ---
    bool IsChecked(const std::string& item) const override;
    void SetChecked(const std::string& item, bool checked) override { options[item] = checked; }
    // --- EventPump ---
    void ProcessEvents() override;
    // --- Cursor ---
    void SetWait(bool wait) override { waitCursor = wait; cursorChanges.push_back(wait); }

    std::vector<std::string> messages;       // texts of every message shown
    std::vector<std::string> messageTitles;  // their titles
    std::vector<std::string> questions;      // texts of every Yes/No question
    bool answerYes = false;
    bool answerCancel = false;               // Escape or the close box, where a question allows it
    std::string status, title;
    std::map<std::string, bool> options;     // overrides of the default check marks
    int eventsProcessed = 0;
    int abortAtEvent = -1;                   // clears Module1::gCFPick when this many events were processed
    bool waitCursor = false;
    std::vector<bool> cursorChanges;
    FakeProgress progress;
    // The user's state folder ($XDG_STATE_HOME) while the fake is installed:
    // journals of cards and devices go here, never into the real one.
    TempDir stateHome;

private:
    std::string mSavedStateHome;
    bool mHadStateHome = false;
};
