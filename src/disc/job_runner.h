// Drives a long loop that shows its progress in a window with an Abort (or
// Cancel) button and processes events at every step.
//
// The window's button clears Module1::gCFPick (the keep-going flag the
// progress windows share); a close of the main window answered Yes sets
// ops::AbortRequested(). Step() reports the progress, processes pending events
// once and answers whether the loop should go on.
//
//   JobRunner job(window, "Save Image");       // shows the window, sets gCFPick
//   for (...) { ...; if (!job.Step(100.0 * done / total)) break; }
//   job.Finish();                              // closes the window (also on destruction)
#pragma once

#include <string>

#include "disc/host_services.h"

class JobRunner {
public:
    // Shows `window` titled `title`; the keep-going flag is set.
    JobRunner(host::ProgressWindow& window, const std::string& title);
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Shows the label text (e.g. "Sector 256 of 4096").
    void SetLabel(const std::string& text);
    // Shows the percentage, processes events once; false once the user pressed
    // Abort or an abort was requested through the operation gate.
    bool Step(double percent);
    // The loop may go on: neither Abort nor an abort request has come.
    bool KeepGoing() const;
    // Closes the window; later calls do nothing.
    void Finish();

private:
    host::ProgressWindow& mWindow;
    bool mOpen = true;
};
