// The * command console's exchange with the transfer program: a line typed
// in the console goes to the BBC as a * command, and what the BBC answers is
// appended to the console's transcript, or its error text shown.
//
//   serial::ConsoleSession session(window);          // window: a ConsoleWindow
//   bool handled = session.SendCommand("CAT");       // Return in the command line
//   session.Stop();                                  // Escape, or the window closing
//
// On the wire: "*" alone, then "*" + the line + CR (the transfer program takes
// the first "*" as the command letter and hands the rest to the BBC's command
// line). The reply is read in pieces of at most 1024 bytes; each piece is
// appended as it comes, with an LF after every CR, until a piece holds the
// whole ready marker (cut there) or no piece starts within 10 s. A first reply
// that is exactly the error marker with a line end is an error: the marker is
// echoed and the BBC's error text, which follows, is shown in a message titled
// "* Command Error". Text from the BBC is one character a byte (ISO 8859-1).
// A BBC that sends nothing (no answer to the connect or to the command) gives
// "Beeb Not Responding : " and the port, as every link command does. A line
// longer than the BBC takes (kMaxConsoleLine) is refused with a message and
// nothing is sent.
//
// While the command waits for its answer the wait cursor shows and the status
// line says what it waits for (serial::BbcWait).
//
// One exchange at a time: a command takes the operation gate for its whole
// exchange, and Return pressed while it runs (or while another operation
// holds the gate) sends nothing. Stop() ends the wait at once; a command
// whose answer had not ended is then escaped on the BBC (ESC, which the
// transfer program takes as the Escape key during a * command): the BBC ends
// it and answers with its error, which is exchanged as any error and appended
// to the transcript, so that the BBC is not left in the command and the rest
// of its answer does not end up in front of the next command's. A command
// that gets no answer within 10 s is escaped in the same way before "Beeb Not
// Responding" is shown.
#pragma once

#include <string>
#include <string_view>

namespace serial {

// What an exchange does to the console window.
class ConsoleWindow {
public:
    virtual ~ConsoleWindow() = default;
    // Appends text at the end of the transcript: raw bytes from the BBC, one
    // character each (ISO 8859-1), LFs already inserted.
    virtual void AppendOutput(std::string_view bytes) = 0;
    // The command has run: the command line is emptied and the transcript's
    // insertion point put at its end.
    virtual void CommandDone() = 0;
};

// The bytes of a piece as the transcript gets them: cut before the first
// whole ready marker (found tells whether there was one), then an LF after
// every CR.
std::string ConsoleOutputPiece(std::string_view piece, bool& found);

// ISO 8859-1 text (one character a byte) as UTF-8, for the message boxes.
std::string Latin1ToUtf8(std::string_view bytes);

class ConsoleSession {
public:
    explicit ConsoleSession(ConsoleWindow& window) : mWindow(window) {}

    // Return in the command line: runs the command's exchange. The result is
    // the key handler's: false only when the connect found no transfer program
    // ("Beeb Not Responding : " + port), so the key goes on to the field.
    bool SendCommand(std::string_view commandLine);
    // Stops the exchange in progress (Escape, or the console closing).
    void Stop();
    // An exchange is in progress.
    bool Running() const { return mRunning; }

private:
    // Appends the output; true when it ended with the ready marker.
    bool Collect(std::string reply);
    // Escapes the * command the BBC is running and takes its answer, which
    // must begin within firstByteMs.
    void Escape(int firstByteMs);
    // Ends the transcript's last command with the error text the BBC
    // answered an Escape with (nothing when empty).
    void ShowEscaped(const std::string& text);
    // Appends to the transcript, noting whether it now ends a line.
    void Append(std::string_view text);

    ConsoleWindow& mWindow;
    bool mRunning = false;
    bool mStopRequested = false;
    bool mAtLineStart = true;  // the transcript ends with a line end (or is empty)
};

}  // namespace serial
