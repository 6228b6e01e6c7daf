#include "link/console_session.h"

#include <algorithm>
#include <optional>

#include "disc/host_services.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "link/bbc_wait.h"
#include "link/link_protocol.h"
#include "link/running_flag.h"
#include "link/serial_link.h"
#include "viewer/sink_text.h"

namespace serial {

namespace {
constexpr const char* kConsoleTitle = "* Commands";
constexpr const char* kErrorTitle = "* Command Error";
constexpr const char* kProblem = "Problem sending * Command";
}  // namespace

std::string ConsoleOutputPiece(std::string_view piece, bool& found) {
    const std::size_t at = piece.find(kReadyMarker);
    found = at != std::string_view::npos;
    if (found) piece = piece.substr(0, at);
    return viewer::InsertLineFeeds(piece);
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool ConsoleSession::SendCommand(std::string_view commandLine) {
    // A second Return while a command runs, or a link exchange of another
    // operation in progress: nothing is sent (the two would mix on the line).
    if (mRunning) return true;
    // The BBC program reads at most kMaxStarText characters after the command
    // letter and refuses a longer line; nothing of it goes out.
    if (commandLine.size() > kMaxConsoleLine) {
        host::ShowMessage("* Command too long : " + std::to_string(commandLine.size()) + " characters, the BBC takes " +
                              std::to_string(kMaxConsoleLine),
                          kErrorTitle);
        return true;
    }
    // A line end in the line (text pasted from several lines) would end the
    // command there and have the BBC obey the rest as commands of its own,
    // and an Escape would be taken as the Escape key: a line holding any
    // control character is refused whole too.
    const auto control = std::find_if(commandLine.begin(), commandLine.end(),
                                      [](char c) { return static_cast<unsigned char>(c) < 32; });
    if (control != commandLine.end()) {
        host::ShowMessage("* Command holds a control character at character " +
                              std::to_string(control - commandLine.begin() + 1) + ": the BBC takes one line of text",
                          kErrorTitle);
        return true;
    }
    std::optional<ops::Hold> hold = ops::TryAcquire(kConsoleTitle);
    if (!hold) return true;
    RunningFlag running(mRunning);
    mStopRequested = false;

    SerialLink& link = Current();
    const std::string port = LinkPortName();
    Module1::TXAbort = false;
    // The wait shows until the command has its answer; a message is only
    // shown once it has ended.
    std::optional<BbcWait> wait;
    wait.emplace(port);
    auto fail = [&](const std::string& text, const std::string& title) {
        wait.reset();
        if (!mStopRequested && !WaitStopped()) host::ShowMessage(text, title);
    };
    // The late answer of a command given up on earlier (its wait ran out or
    // was stopped) is not this command's output, and a BBC that stayed silent
    // through a drain may still be busy with that command (a read waiting for
    // its disc) and answer it before this one: nothing is sent until it has
    // said all it owes. One that is still busy after a reply's wait is
    // reported as not responding, and its answer is settled before the next
    // command.
    // A BBC still in an earlier * command (its Escape lost on the line) is
    // escaped again here rather than in the settling, so that its error ends
    // that command in the transcript.
    if (link.AnswerOwed()) link.DiscardLateBytes();
    if (link.StuckInStarCommand()) Escape(kDrainSilenceMs);
    if (link.AnswerOwed() && !link.SettleOwed(kFirstByteMs)) {
        fail(NotRespondingText(port), "Sectrove");
        return true;
    }
    if (!Module1::gSerialPortOpen) {
        // The port was closed on a BBC still in such a command (a change of
        // speed, a line given up as babbling): the connect escapes it, and
        // its error ends that command in the transcript just the same.
        std::string escaped;
        const std::string reply = link.ConnectBeeb(kFirstByteMs, &escaped);
        ShowEscaped(escaped);
        if (!IsConsoleReadyReply(reply)) {
            fail(NotRespondingText(port), "Sectrove");
            return false;
        }
    }
    link.Send_Cmd("*");
    link.Send_Cmd(StarCommand(commandLine));

    std::string reply;
    (void)link.Get_Response(reply, kConsolePiece);
    bool ended = true;  // the BBC has said all it had to say to the command
    if (IsConsoleErrorReply(reply)) {
        link.Send_Cmd(kErrorMarker);
        std::string text;
        if (link.Get_Response(text, kConsolePiece)) {
            wait.reset();
            host::ShowMessage(Latin1ToUtf8(text), kErrorTitle);
        } else {
            fail(kProblem, kErrorTitle);
        }
    } else if (reply.empty()) {
        ended = false;
        if (!mStopRequested && !WaitStopped()) {
            // Not a byte in 10 s: the BBC may be stuck in the command (a
            // drive with no disc). It is escaped so that it is not left
            // there; a BBC in a command takes Escape at once, so its answer
            // is given a short wait (one that comes later is owed and
            // drained before the next command).
            Escape(kDrainSilenceMs);
            // Not a byte came to the command itself: the same as a connect
            // that found no BBC.
            fail(NotRespondingText(port), "Sectrove");
            return true;
        }
    } else {
        ended = Collect(std::move(reply));
    }
    wait.reset();

    if (mStopRequested && !ended) {
        // Stopped before the BBC finished: it may be stuck in the command
        // or still sending. Once the stop has been taken (releasing the gate
        // clears it), the command is escaped under the gate again and its
        // answer taken, so that the BBC is back at its command loop and
        // nothing of it is read as the next command's answer. A second stop
        // ends that wait too.
        hold.reset();
        mStopRequested = false;
        hold = ops::TryAcquire(kConsoleTitle);
        if (hold && Module1::gSerialPortOpen) {
            // The user asked to stop waiting: a BBC in a command answers
            // Escape at once, and one that says nothing is not waited for
            // long (its late answer is drained before the next command).
            wait.emplace(port);
            Escape(kDrainSilenceMs);
        }
    }
    return true;
}

bool ConsoleSession::Collect(std::string reply) {
    SerialLink& link = Current();
    bool found = false;
    for (;;) {
        const std::string text = ConsoleOutputPiece(reply, found);
        // Lets the window paint what came so far before it grows again.
        if (text.size() > 1) link.PauseFor(1);
        Append(text);
        if (found || mStopRequested || ops::AbortRequested()) break;
        if (!link.Get_Response(reply, kConsolePiece) || reply.empty()) break;
    }
    mWindow.CommandDone();
    return found;
}

void ConsoleSession::Append(std::string_view text) {
    mWindow.AppendOutput(text);
    if (!text.empty()) mAtLineStart = text.back() == '\r' || text.back() == '\n';
}

void ConsoleSession::Escape(int firstByteMs) { ShowEscaped(Current().EscapeStarCommand(firstByteMs)); }

void ConsoleSession::ShowEscaped(const std::string& text) {
    if (text.empty()) return;
    // The user asked for the stop: its error ("Escape") is the command's last
    // line in the transcript, where the BBC's own screen would show it, rather
    // than a message to dismiss.
    std::string line = mAtLineStart ? std::string() : std::string("\r");
    line.append(text).push_back('\r');
    Append(viewer::InsertLineFeeds(line));
    mWindow.CommandDone();
}

void ConsoleSession::Stop() {
    if (!mRunning || mStopRequested) return;
    mStopRequested = true;
    // The link's waits end at once on the gate's abort request.
    ops::RequestAbort();
}

}  // namespace serial
