/*
 * Keeps a progress window in step with a long loop; the destructor goes through Finish too, so
 * leaving early still closes it.
 */
#include "disc/job_runner.h"

#include "disc/module1.h"
#include "disc/operation_gate.h"

JobRunner::JobRunner(host::ProgressWindow& window, const std::string& title) : mWindow(window) {
    Module1::gCFPick = true;
    mWindow.Show();
    mWindow.SetTitle(title);
}

JobRunner::~JobRunner() { Finish(); }

void JobRunner::SetLabel(const std::string& text) { mWindow.SetLabel(text); }

bool JobRunner::Step(double percent) {
    mWindow.SetValue(percent);
    // Comes before the check, so a button press handled here already counts.
    host::ProcessEvents();
    return KeepGoing();
}

bool JobRunner::KeepGoing() const { return Module1::gCFPick && !ops::AbortRequested(); }

void JobRunner::Finish() {
    if (!mOpen) return;
    mOpen = false;
    mWindow.Close();
}
