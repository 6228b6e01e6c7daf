/*
 * Stands in for the host services while a test runs and records what the core asks of them. The
 * constructor points XDG_STATE_HOME at a temporary folder, clears the globals, installs the fakes
 * and runs Module1::Init. The destructor removes the fakes, clears the globals again and restores
 * the variable.
 */
#include "support/fake_host.h"

#include <cstdlib>

void FakeProgress::Show() {
    open = true;
    ++shows;
    Module1::gCFPick = true;
}

FakeHost::FakeHost() {
    if (const char* old = std::getenv("XDG_STATE_HOME")) {
        mHadStateHome = true;
        mSavedStateHome = old;
    }
    ::setenv("XDG_STATE_HOME", stateHome.path().c_str(), 1);
    Module1::ResetAll();
    host::Services s;
    s.messages = this;
    s.status = this;
    s.options = this;
    s.events = this;
    s.cursor = this;
    s.saveProgress = &progress;
    // Has to come before Init, so that Init already runs against the fakes.
    host::Install(s);
    Module1::Init();
}

FakeHost::~FakeHost() {
    host::Reset();
    Module1::ResetAll();
    if (mHadStateHome) ::setenv("XDG_STATE_HOME", mSavedStateHome.c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
}

void FakeHost::Show(const std::string& text, const std::string& t) {
    messages.push_back(text);
    messageTitles.push_back(t);
}

bool FakeHost::AskYesNo(const std::string& text, const std::string&) {
    questions.push_back(text);
    return answerYes;
}

host::Answer FakeHost::AskYesNoOrCancel(const std::string& text, const std::string&) {
    questions.push_back(text);
    if (answerCancel) return host::Answer::Cancel;
    return answerYes ? host::Answer::Yes : host::Answer::No;
}

bool FakeHost::IsChecked(const std::string& item) const {
    auto it = options.find(item);
    return it != options.end() ? it->second : host::OptionDefault(item);
}

void FakeHost::ProcessEvents() {
    ++eventsProcessed;
    // The counter is raised first, so 1 aborts at the first call and the default -1 does not
    // match.
    if (eventsProcessed == abortAtEvent) Module1::gCFPick = false;
}
