// Showing that the link waits for the BBC, and what a BBC that never answers
// looks like to the user.
//
// While a command waits for the transfer program (a connect, a * command's
// answer, the opening steps of a transfer) the user sees that it waits: the
// wait cursor, and on the status line what it waits for and how to stop it.
// Escape stops the wait at once: the windows watch for it while a wait is
// shown (Active()) and ask the running operation to stop (ops::RequestAbort),
// which ends every link wait; the operation's own Abort (TXAbort) does too.
//
//   {
//       serial::BbcWait wait(port);            // wait cursor, "Waiting for the BBC on ..."
//       reply = link.ConnectBeeb();
//   }                                          // cursor and status line back
//   if (serial::WaitStopped()) return;         // Escape or Abort: no message
//   if (!IsReadyReply(reply)) host::ShowMessage(serial::NotRespondingText(port), "Sectrove");
//
// A BBC that sends nothing at all gives one message whichever command met it
// first: "Beeb Not Responding : " and the port. Replies that came but were
// wrong keep their own messages.
#pragma once

#include <string>

namespace serial {

// The status line's text while the link waits on that port.
std::string WaitingText(const std::string& port);
// What every command shows when the BBC sent nothing at all.
std::string NotRespondingText(const std::string& port);

// The port of the installed link ("" when none is installed).
std::string LinkPortName();

class BbcWait {
public:
    explicit BbcWait(const std::string& port);
    ~BbcWait();
    BbcWait(const BbcWait&) = delete;
    BbcWait& operator=(const BbcWait&) = delete;

    // A wait is shown now.
    static bool Active();

private:
    bool mOuter = false;
};

// The running exchange was stopped by the user (Escape, Abort, or the program
// closing): the command ends without a message.
bool WaitStopped();

}  // namespace serial
