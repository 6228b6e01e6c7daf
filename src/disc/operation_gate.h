// One long operation at a time, application-wide.
//
// A long operation (save with progress, transfer, card format, backup or
// restore, the *EXALL scan, typing a program into the BBC, a link exchange)
// processes events while it runs, so menu commands can arrive in its middle.
// It holds the gate for as long as it runs; while the gate is held, commands
// that would re-target the disc image, change the catalogue or start a second
// link exchange are refused or disabled (they ask ops::Busy()).
//
// Closing the main window during an operation asks "Abort Operation In
// Progress : " + the operation's window title. On Yes the window asks the
// operation to stop (AbortRequested() turns true, which every job's keep-going
// test reads) and closes only once the operation has released the gate: the
// gate then runs the deferred close it was handed.
//
//   auto hold = ops::TryAcquire("Save Image");
//   if (!hold) return Outcome::Refused("");        // something else runs
//   while (...) { if (!runner.Step(percent)) break; }
//   // the hold releases the gate when it goes out of scope
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ops {

class Hold {
public:
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold();

    // Releases the gate now (the destructor does it otherwise).
    void Release();
    // The operation's window took a new title (a view names itself once its
    // producer runs); the abort question then names it. Nothing once released.
    void Retitle(const std::string& title);

private:
    friend std::optional<Hold> TryAcquire(const std::string& title);
    explicit Hold(unsigned long long generation) : mGeneration(generation) {}
    unsigned long long mGeneration = 0;  // 0: released
};

// Takes the gate for an operation shown in a window of that title; nothing
// when another operation holds it.
std::optional<Hold> TryAcquire(const std::string& title);

// An operation holds the gate.
bool Busy();
// The window title of the operation holding the gate; empty when none does.
std::string Title();

// The user asked the running operation to stop (a close of the main window
// answered Yes). Cleared when the gate is released.
bool AbortRequested();
void RequestAbort();

// The message asked when the main window is closed during an operation.
std::string AbortQuestion();

// Runs `then` once the gate is free: at once when it is free now, else when
// the operation holding it releases it. A later call replaces an earlier
// pending one. The main window's close uses it to finish closing after an
// aborted operation has unwound.
void WhenFree(std::function<void()> then);

// Back to a free gate with nothing pending (tests, ResetAll).
void Reset();

}  // namespace ops
