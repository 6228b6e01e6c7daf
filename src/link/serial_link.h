// The serial link to the transfer program on the BBC Micro: the receive ring
// that the port fills, reading bytes and replies with time-outs, writing
// commands paced for the link speed, draining the line, connecting with the
// speed command, and moving coded sector blocks.
//
// One SerialLink exists per run (the windows install it; tests make their
// own). It works on the port, clock and pump it is given, and on the link's
// shared state in Module1: the receive ring (RXBuff, RXHead, RXTail, RXLen),
// RXTimeout, TXAbort (while set nothing is written) and gSerialPortOpen.
// Everything runs on one thread: every wait processes events through the
// pump, so the port's data, the windows and Abort buttons are served nested
// inside a link call. Each wait has its own deadline on the clock, so a
// nested wait cannot disturb an outer one.
//
// A link exchange is one operation: the command that starts it holds the
// operation gate (ops::TryAcquire) for its whole length, so no second
// exchange can start inside it. The functions here do not take the gate.
//
// Building blocks for the disc transfers and the * command console:
//
//   serial::SerialLink& l = serial::Current();
//   Module1::TXAbort = false;
//   if (!Module1::gSerialPortOpen && !serial::IsReadyReply(l.ConnectBeeb())) { ... "Beeb Not Responding" }
//   l.Send_Cmd(serial::BufferSizeCommand());
//   std::string reply;
//   if (!l.Get_Response(reply, serial::kMaxReply)) { ... no reply within 10 s }
//   std::int64_t bytes = serial::LeadingNumber(reply);
//
//   std::vector<std::uint8_t> buffer(count * 256);
//   int rc = l.ReceiveSectors(buffer, drive, first, count);     // -1 or 0, 1, 3, 4, 5
//
//   l.Send_Cmd(serial::WriteCommand(drive, first, count));        // then the ready marker
//   int crc = 0;
//   l.Send_Sectors(buffer, crc, count);                         // crc of the bytes sent
//   l.Get_Response(reply, serial::kMaxReply);                      // the BBC's CRC or ESC 2
//
//   Module1::TXAbort = false; l.Send_Cmd(serial::kAbortSequence); l.Swallow_Rubbish();
//
// The Module7 functions below reach the installed link under the names the
// rest of the program uses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "disc/module1.h"
#include "link/link_port.h"
#include "link/link_protocol.h"

namespace serial {

class SerialLink {
public:
    // The link takes the port's data-available and port-lost events.
    SerialLink(SerialPort& port, Clock& clock, Pump& pump);
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    SerialPort& Port() { return mPort; }
    Clock& GetClock() { return *mClock; }
    // Runs the link's waits on another clock and event pump (tests drive a
    // real window's link in virtual time).
    void SetTiming(Clock& clock, Pump& pump);

    // --- the port's events -------------------------------------------------------
    // Data available: appends every pending byte to the receive ring. A full
    // ring (32768 unread bytes) drops what does not fit and counts it.
    void Serial1_DataAvailable();
    // The port failed under the link: it is closed and gSerialPortOpen cleared,
    // so the next command connects afresh.
    void PortLost();
    // Bytes dropped because the ring was full, since the link was made.
    std::int64_t DroppedBytes() const { return mDropped; }

    // --- bytes and replies ----------------------------------------------------------
    // The next received byte (0 to 255), or -1 when none came within timeout
    // ms (RXTimeout is then set). A byte already waiting comes at once. A wait
    // also ends with -1 at once when the running operation is asked to stop
    // (ops::AbortRequested(): Escape, the main window closing; TXAbort is then
    // set), and when Abort sets TXAbort during it (a wait begun with TXAbort
    // set, such as the drain after an abort, runs its course).
    int get_char(int timeoutMs);
    // Writes bytes to the port unless TXAbort is set; a closed port is opened
    // first (gSerialPortOpen then follows the open's result). Not traced.
    void Send_Char(std::string_view bytes);
    // Sends a command unchanged: whole at 19200 baud, below that one byte at a
    // time with 10 ms of events after each (stopping when TXAbort becomes
    // set). Traced as "TX: " rows while the trace window is open.
    void Send_Cmd(std::string_view text);
    // Reads one reply: up to firstByteMs (10 s) for its first byte, then
    // bytes until 200 ms pass without one, maxLength bytes are held or the
    // clock reaches deadlineMs - by default kReplyLimitMs (30 s) after the
    // first byte, so that a line trickling a byte now and then cannot hold a
    // reply open
    // (the rest stays in the ring, and is owed). No wait runs past the
    // deadline, the first byte's neither. True when a byte came; reply is
    // empty otherwise. Traced as "RX: " rows, or "Timeout waiting for
    // response". firstByteAt, when given, is set to when the first byte came.
    bool Get_Response(std::string& reply, int maxLength, int firstByteMs = kFirstByteMs, std::int64_t deadlineMs = -1,
                      std::int64_t* firstByteAt = nullptr);
    // Presses Escape on the BBC for the * command it is running: writes ESC,
    // which the transfer program takes as the Escape key while a * command
    // runs (the command ends and its error is answered: the error marker,
    // then, after the echo, the error text). It goes out even when the wait
    // for the command was stopped (TXAbort is cleared first). Whatever was
    // owed for the command is now the answer to this Escape.
    void SendEscape();
    // Ends the * command the BBC is running: SendEscape, then its answer,
    // which must begin within firstByteMs: the output already on its way
    // (discarded), the error marker, which is echoed, and the error text,
    // returned. Empty when no error came: no answer (it stays owed), a ready
    // marker (the command had ended by itself and the BBC took the Escape at
    // its command loop), or a line that neither answers nor falls silent
    // within a drain's least limits (30 s or 65,536 bytes: a * command sends
    // no block), however it trickles (drained within those limits too).
    // Without an error or a ready marker the BBC may still be in the
    // command, and the next connect escapes it first.
    std::string EscapeStarCommand(int firstByteMs);
    // Drains the line: discards received bytes until 2 s pass without one. A
    // line that never falls silent is given up at the drain's limits at the
    // port's speed (Limits(): 30 s or 65,536 bytes, longer where the longest
    // answer takes longer to go by): the port is then closed and
    // gSerialPortOpen cleared. True when the line fell silent.
    bool Swallow_Rubbish();
    // The limits of every drain of a line that may be sending any answer, at
    // the port's speed now.
    DrainLimits Limits() const;
    // --- keeping the line in step -----------------------------------------------------
    // What the link sent last and what it still expects of the BBC: one value,
    // changed only by the link's own steps (sending, hearing, giving up a
    // wait, refusing an answer, draining, opening and closing the port).
    //
    // The BBC may still send the answer to an exchange the link gave up on: a
    // reply that had not begun when its wait ended (time-out, Abort, Escape)
    // although the BBC had spoken on this port since it was opened. A BBC
    // busy in a slow command (a *MOUNT of an empty drive waits for a disc, a
    // sector read waits for a disc taken out) answers long after the link
    // stopped listening, and then answers every command it was sent meanwhile.
    enum class Owed : std::uint8_t {
        Nothing,    // the line is in step
        Answer,     // the answer to `sent` is being waited for now
        Late,       // the wait for `lateFor`'s answer ended before a byte came
        LateQuiet,  // ... and a drain since found the line silent, nothing heard after it
        Rest,       // an answer was cut short, or a late one began: the rest may be coming
    };
    struct Exchange {
        std::string sent;     // the command sent last, as sent ("<block>" for a coded block)
        Owed owed = Owed::Nothing;
        std::string lateFor;  // the command whose late answer is owed (Late, LateQuiet, Rest)
        bool heard = false;   // the BBC has spoken since the port was opened
    };
    const Exchange& State() const { return mExchange; }
    // An answer the link gave up on or cut short may still come.
    bool AnswerOwed() const { return mExchange.owed != Owed::Nothing && mExchange.owed != Owed::Answer; }
    // A * command, or the Escape sent to end one, whose answer has not come
    // and that the BBC has been silent on since a drain: a BBC still in the
    // command (an empty drive, the Escape lost on the line), which takes
    // nothing but Escape.
    bool StuckInStarCommand() const;
    // The drive of a "*MOUNT" the BBC is stuck in: a BBC waiting for a disc
    // in that drive.
    std::optional<std::string> StuckMountDrive() const;
    // Discards what an earlier exchange left behind, before a new one starts
    // on an open port: the bytes waiting now, and, when an answer is owed,
    // whatever comes until the line falls silent (the drain of
    // Swallow_Rubbish, with its bounds) - unless a drain has already found
    // the line silent since, with nothing heard after it. Returns the bytes
    // discarded. An answer stops being owed when a drain discards bytes, or
    // finds the line silent after the BBC has spoken again; a drain of a BBC
    // that stays silent keeps it owed.
    std::int64_t DiscardLateBytes();
    // Settles an owed answer before the next command of an exchange is sent,
    // so that the late answer is never taken for that command's: first what
    // DiscardLateBytes discards; a BBC still in a * command is escaped
    // (EscapeStarCommand, a drain's wait for its answer), for it would
    // answer nothing else; then, if the BBC has stayed silent, asks it
    // for its buffer size (an answer no data is taken for) and waits up to
    // limitMs for it to speak, asking again each 30 s without a word, then
    // drains everything it says. A BBC busy with the owed command answers
    // that first, then the questions. The wait ends early on Abort or
    // Escape. True when nothing is owed any more (at once when nothing was,
    // or the port is closed: the next connect starts afresh).
    bool SettleOwed(std::int64_t limitMs);

    // Processes events for ms milliseconds of the clock; ends early when Abort
    // is pressed during it, and, while the link waits for the BBC
    // (serial::BbcWait), when the operation is asked to stop.
    void PauseFor(int ms);

    // --- connecting --------------------------------------------------------------------
    // The checked speed: the last checked of the items SerialPort19200 ...
    // SerialPort1200, in that order; 19200 when none is checked.
    static int CheckedSpeed();
    // Closes an open port and clears gSerialPortOpen.
    void ClosePort();
    // Reopens the port at 1200 baud (a BBC the port was closed on while it
    // was still in a * command is first escaped at its own speed), sends the
    // speed command for the checked speed, switches to that speed once the
    // command has left, waits 500 ms and returns the BBC's reply (empty when
    // none came within 10 s). A reply that is not a ready marker (a BBC left
    // in the middle of an exchange answers with the rest of it) is drained to
    // silence and the speed command said once more. The caller judges the reply (IsReadyReply,
    // IsConsoleReadyReply). firstByteMs: how long the reply may take to
    // begin - longer for a BBC known to be busy, which takes the speed
    // command only once its slow command has ended. escapedError, when
    // given, receives the error text the BBC answered when it was escaped
    // out of a * command first (empty when it was not). A connect that
    // leaves the BBC maybe still in that command (no error for the Escape,
    // no ready marker) closes the port, so the next connect escapes it again.
    std::string ConnectBeeb(int firstByteMs = kFirstByteMs, std::string* escapedError = nullptr);
    // What the program's close does with an open link: "Q" straight to the
    // port (neither paced nor traced), drained, then the port closed.
    void Quit();

    // --- coded sector blocks -----------------------------------------------------------
    // Reads sectors first .. first + count - 1 of the drive into buffer
    // (count * 256 bytes): the read command, the coded block, then the BBC's
    // CRC reply compared with the CRC of every byte received. Returns
    // kBlockOk (-1), kBlockTimeout (0), kBlockReadError (1), kBlockBadEscape
    // (3), kBlockBadLength (4), kBlockCrcMismatch (5) or, with a fence,
    // kBlockInDoubt (6); every failure leaves the line drained. With a fence
    // (the program's reply to the buffer size command) the fence follows the
    // block, and the CRC is taken only when the fence's reply follows it;
    // a read error only when the fence's reply alone follows its ESC 2.
    int ReceiveSectors(std::span<std::uint8_t> buffer, std::int64_t drive, std::int64_t first, int count,
                       std::string_view fence = {});
    // --- answers told apart ----------------------------------------------------------------
    // A command repeated on the line (or a late answer) makes the BBC answer
    // one command twice, and a second answer looks just like the answer to
    // the command after it. The fence tells them apart: the buffer size
    // command, sent after a command (kFenceAfterCommandMs later, or once a
    // block has come whole), is answered only after everything the BBC owed
    // before it, with a reply (`fence`, the program's buffer size as it came
    // at the opening) no sector answer can be taken for. An answer is the
    // command's only when exactly the answer and then the fence's reply
    // arrive.
    void SendFence();
    // Reads the answer to the command sent before the fence - a number and
    // CR, or ESC 2 - and then the fence's reply. kBlockOk with the answer
    // (without the fence); kBlockTimeout when nothing came; kBlockInDoubt
    // when anything else came (a second answer, more bytes, no fence), the
    // line then drained.
    int ReadFencedAnswer(std::string& answer, std::string_view fence);
    // Bytes have come that nothing sent since asked for (read before a
    // command goes out: what came after the last exchange's fence).
    bool UnaskedBytesWaiting();

    // Decodes one coded block from the line into buffer (at most count * 256
    // bytes stored), adding every byte received to crc. Returns -1, 0, 1, 3 or
    // 4. TXAbort is looked at before each data byte or ESC. Does not drain.
    int Get_Sectors(std::span<std::uint8_t> buffer, int& crc, int count);
    // Codes count * 256 bytes of data, then writes the block byte by byte with
    // 1 ms of events after each, stopping when TXAbort becomes set; crc ends
    // as the link CRC of the bytes written. Sends no command, reads nothing.
    // It also stops when its own writing stalls (more than kBlockStallMs from
    // one byte to the next: a write that blocked, events that held it up):
    // the BBC gives a block up after a pause of its own and is back at its
    // command loop, where the rest of the block would arrive as commands.
    // True when the whole block went out.
    bool Send_Sectors(std::span<const std::uint8_t> data, int& crc, int count);

private:
    bool TimedOut(std::int64_t deadline);
    // The answer to a * command, or to the Escape sent to end one, has not
    // all come (given up on, cut short, still awaited): the BBC may still be
    // in the command.
    bool MayBeInStarCommand() const;
    // After ESC 2 in place of a read's block: kBlockReadError when the
    // fence's reply alone follows it, else kBlockInDoubt; the line drained.
    int ConfirmReadError(std::string_view fence);
    bool StopRequested(bool abortAtStart, bool pause);
    // The drain; its time runs from startMs (now when -1) and `counted` bytes
    // already read off the same babble count against its bytes. Its limits
    // are Limits() unless others are given.
    bool Drain(std::int64_t& discarded, std::int64_t startMs = -1, std::int64_t counted = 0,
               std::optional<DrainLimits> bounds = std::nullopt);
    // replyFrom: when the reply's first byte came; escapedError as for ConnectBeeb.
    std::string ConnectOnce(std::int64_t* replyFrom = nullptr, int firstByteMs = kFirstByteMs,
                            std::string* escapedError = nullptr);
    enum class Step { Opened, Sent, Escaped, Heard, GaveUp, Got, Cut, DrainedSilent, DrainedBytes };
    // The one place the exchange state changes.
    void Note(Step step, std::string_view command = {});

    SerialPort& mPort;
    Clock* mClock;
    Pump* mPump;
    std::int64_t mDropped = 0;
    Exchange mExchange;
    // The speed of a BBC that may still be in a * command (0: none): the port
    // was closed on it there, or an Escape sent to it got no error back. The
    // next connect escapes it there first.
    int mStarCommandSpeed = 0;
};

// The link the windows installed; tests install their own. Current() must
// not be called while none is installed.
void Install(SerialLink* serialLink);
// Module1::ResetAll leaves no link installed.
inline const bool kLinkResetRegistered = Module1::AddResetter([] { Install(nullptr); });
SerialLink* Installed();
SerialLink& Current();

}  // namespace serial

// The link functions under the names the rest of the program uses; each
// forwards to serial::Current().
namespace Module7 {
int get_char(int timeoutMs);
void Send_Char(std::string_view bytes);
void Send_Cmd(std::string_view text);
bool Get_Response(std::string& reply, int maxLength);
void Swallow_Rubbish();
std::string ConnectBeeb();
int ReceiveSectors(std::span<std::uint8_t> buffer, std::int64_t drive, std::int64_t first, int count,
                   std::string_view fence = {});
int Get_Sectors(std::span<std::uint8_t> buffer, int& crc, int count);
bool Send_Sectors(std::span<const std::uint8_t> data, int& crc, int count);
inline void ADFSCalcCrc(int& crc, int value) { serial::ADFSCalcCrc(crc, value); }
}  // namespace Module7
