/*
 * Counts nested waits so that the outermost one alone sets the cursor and status line and puts
 * them back, and joins two stop requests into one test.
 */
#include "link/bbc_wait.h"

#include "disc/disc_text.h"
#include "disc/host_services.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "link/serial_link.h"

namespace serial {

namespace {
int& Depth() {
    static int depth = 0;
    return depth;
}
}  // namespace

std::string WaitingText(const std::string& port) {
    return "Waiting for the BBC on " + (port.empty() ? std::string("the serial port") : port) + " - Escape stops";
}

std::string NotRespondingText(const std::string& port) {
    return port.empty() ? std::string("Beeb Not Responding") : "Beeb Not Responding : " + port;
}

std::string LinkPortName() {
    SerialLink* link = Installed();
    return link ? link->Port().Port() : std::string();
}

// The count before the increment decides: the first wait sees 0 and is the outer one; a wait
// inside it sees 1 and leaves cursor and text alone, even for another port.
BbcWait::BbcWait(const std::string& port) : mOuter(Depth()++ == 0) {
    if (!mOuter) return;
    host::SetWaitCursor(true);
    if (host::StatusLine* status = host::Current().status) status->SetStatusText(WaitingText(port));
}

BbcWait::~BbcWait() {
    // Comes before the early return because nested waits were counted too; otherwise Active()
    // would stay true.
    --Depth();
    if (!mOuter) return;
    host::SetWaitCursor(false);
    // The status line's resting text: the open disc's free space.
    if (Module1::DiscImg) Module3::ShowFree();
    else if (host::StatusLine* status = host::Current().status) status->SetStatusText("");
}

bool BbcWait::Active() { return Depth() > 0; }

bool WaitStopped() { return ops::AbortRequested() || Module1::TXAbort; }

}  // namespace serial
