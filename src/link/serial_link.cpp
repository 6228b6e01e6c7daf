#include "link/serial_link.h"

#include <algorithm>

#include "app/options.h"
#include "disc/host_services.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "link/bbc_wait.h"
#include "link/link_trace.h"

namespace serial {

namespace {

constexpr std::int64_t kRingSize = 32768;
// What a * command sends after an Escape at most: the error marker, its line
// end and the error text.
constexpr std::int64_t kEscapeAnswerBytes = static_cast<std::int64_t>(kErrorMarker.size()) + 2 + 256;

SerialLink*& InstalledLink() {
    static SerialLink* current = nullptr;
    return current;
}

void Trace(const std::string& text) {
    if (Module1::gTraceWindow) Module7::ShowData(text + '\r');
}

}  // namespace

SerialLink::SerialLink(SerialPort& port, Clock& clock, Pump& pump) : mPort(port), mClock(&clock), mPump(&pump) {
    mPort.SetDataAvailable([this] { Serial1_DataAvailable(); });
    mPort.SetPortLost([this] { PortLost(); });
}

SerialLink::~SerialLink() {
    mPort.SetDataAvailable(nullptr);
    mPort.SetPortLost(nullptr);
    if (InstalledLink() == this) InstalledLink() = nullptr;
}

// --- the port's events -----------------------------------------------------------------

void SerialLink::Serial1_DataAvailable() {
    const std::string bytes = mPort.ReadAll();
    if (!bytes.empty()) Note(Step::Heard);
    for (char c : bytes) {
        if (Module1::RXLen >= kRingSize) {
            ++mDropped;
            continue;
        }
        Module1::RXBuff[static_cast<std::size_t>(Module1::RXTail)] = static_cast<std::uint8_t>(c);
        Module1::RXTail = (Module1::RXTail + 1) % kRingSize;
        ++Module1::RXLen;
    }
}

void SerialLink::PortLost() { ClosePort(); }

// --- bytes and replies -------------------------------------------------------------------

bool SerialLink::TimedOut(std::int64_t deadline) { return mClock->NowMs() >= deadline; }

void SerialLink::SetTiming(Clock& clock, Pump& pump) {
    mClock = &clock;
    mPump = &pump;
}

bool SerialLink::StopRequested(bool abortAtStart, bool pause) {
    // A pause stops for the operation's stop only while it waits for the BBC
    // (a program being typed goes on to its closing lines).
    if (ops::AbortRequested() && (!pause || BbcWait::Active())) {
        // The operation is told to stop (Escape, or the program closing): the
        // exchange ends here and writes nothing more.
        Module1::TXAbort = true;
        return true;
    }
    // Abort pressed during this wait; a wait begun with TXAbort already set
    // (the drain after an abort) runs its course.
    return !abortAtStart && Module1::TXAbort;
}

void SerialLink::PauseFor(int ms) {
    const bool abortAtStart = Module1::TXAbort;
    const std::int64_t deadline = mClock->NowMs() + ms;
    for (;;) {
        if (StopRequested(abortAtStart, true)) return;
        const std::int64_t left = deadline - mClock->NowMs();
        if (left <= 0) return;
        mPump->ProcessEventsFor(static_cast<int>(left));
    }
}

int SerialLink::get_char(int timeoutMs) {
    const bool abortAtStart = Module1::TXAbort;
    const std::int64_t deadline = mClock->NowMs() + timeoutMs;
    Module1::RXTimeout = false;
    for (;;) {
        if (Module1::RXLen > 0) {
            const auto v = static_cast<int>(Module1::RXBuff[static_cast<std::size_t>(Module1::RXHead)] & 0xFF);
            Module1::RXHead = (Module1::RXHead + 1) % kRingSize;
            --Module1::RXLen;
            Module1::RXTimeout = false;
            return v;
        }
        mPort.Poll();
        if (Module1::RXLen > 0) continue;  // the poll delivered: hand it out at once
        mPump->ProcessEventsFor(1);
        if (StopRequested(abortAtStart, false)) {
            Module1::RXTimeout = true;
            return -1;
        }
        if (TimedOut(deadline)) {
            Module1::RXTimeout = true;
            return -1;
        }
    }
}

void SerialLink::Send_Char(std::string_view bytes) {
    if (Module1::TXAbort) return;
    if (!Module1::gSerialPortOpen) Module1::gSerialPortOpen = mPort.Open();
    mPort.Write(bytes);
}

void SerialLink::Send_Cmd(std::string_view text) {
    const bool unsent = Module1::TXAbort;  // nothing goes out: nothing is owed for it
    if (mPort.BaudRate() == kFullSpeed) {
        Send_Char(text);
    } else {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (Module1::TXAbort) return;
            Send_Char(text.substr(i, 1));
            if (mPort.BaudRate() != kFullSpeed) PauseFor(kCharPaceMs);
        }
    }
    if (!unsent) Note(Step::Sent, text);
    if (Module1::gTraceWindow) Module7::DumpHex(text, true);
}

bool SerialLink::Get_Response(std::string& reply, int maxLength, int firstByteMs, std::int64_t deadlineMs,
                              std::int64_t* firstByteAt) {
    reply.clear();
    auto until = [&](std::int64_t deadline, std::int64_t ms) {
        return static_cast<int>(std::clamp<std::int64_t>(deadline - mClock->NowMs(), 0, ms));
    };
    int c = get_char(deadlineMs < 0 ? firstByteMs : until(deadlineMs, firstByteMs));
    if (c == -1) {
        Trace("Timeout waiting for response");
        Note(Step::GaveUp);
        return false;
    }
    reply.push_back(static_cast<char>(c));
    if (firstByteAt) *firstByteAt = mClock->NowMs();
    const std::int64_t end = deadlineMs < 0 ? mClock->NowMs() + kReplyLimitMs : deadlineMs;
    bool cut = false;
    while (static_cast<std::int64_t>(reply.size()) < maxLength) {
        if (mClock->NowMs() >= end) {
            cut = true;
            break;
        }
        c = get_char(until(end, kReplyGapMs));
        if (c == -1) {
            // Silence, unless the wait was only cut short by the deadline.
            cut = mClock->NowMs() >= end && Module1::RXTimeout && !Module1::TXAbort;
            break;
        }
        reply.push_back(static_cast<char>(c));
    }
    Note(Step::Got);
    // A reply ended by the clock while bytes kept coming: the rest may follow.
    if (cut) Note(Step::Cut);
    if (Module1::gTraceWindow) Module7::DumpHex(reply, false);
    return true;
}

void SerialLink::SendEscape() {
    Module1::TXAbort = false;
    constexpr char kEscape = static_cast<char>(kEsc);
    Send_Cmd(std::string_view(&kEscape, 1));
    Note(Step::Escaped);
}

std::string SerialLink::EscapeStarCommand(int firstByteMs) {
    // Nothing to escape on a port that has gone (and no port is opened for it).
    if (!Module1::gSerialPortOpen || !mPort.IsOpen()) return {};
    SendEscape();
    // The marker may straddle two pieces, so the search runs over the tail
    // of the last piece too.
    // The wait is bounded as a drain is, in bytes and in time: a line that
    // trickles a byte now and then would otherwise hold it for hours.
    // Every piece, and every wait for one, ends by the bound: the clock is
    // looked at between bytes, not only between pieces. A * command has no
    // block to send: what it owes after an Escape is its error, which fits
    // in a drain's least limits at every speed.
    const DrainLimits limits = DrainLimitsAt(mPort.BaudRate(), kEscapeAnswerBytes);
    const std::int64_t deadline = mClock->NowMs() + limits.ms;
    auto drain = [&] {
        std::int64_t drained = 0;
        (void)Drain(drained, -1, 0, limits);
    };
    // No error came for the Escape, nor a ready marker: the Escape may have
    // been lost (in a trickle that looked like its answer, or on a silent
    // line) and the BBC still be in the command, where it passes over a
    // speed command. However the line is settled now, the next connect
    // escapes it first, at the speed it is at.
    auto unanswered = [&] {
        mStarCommandSpeed = mPort.BaudRate();
        return std::string{};
    };
    std::string heard;
    std::int64_t total = 0;
    for (;;) {
        std::string piece;
        if (!Get_Response(piece, kConsolePiece, firstByteMs, deadline)) {
            // Cut short by the bound on a line that has been trickling: drained.
            if (total > 0 && mClock->NowMs() >= deadline) drain();
            return unanswered();
        }
        total += static_cast<std::int64_t>(piece.size());
        heard += piece;
        if (IsErrorMarkerIn(heard)) break;
        if (heard.find(kReadyMarker) != std::string::npos) return {};
        if (total > limits.bytes || mClock->NowMs() >= deadline) {
            drain();
            return unanswered();
        }
        heard.erase(0, heard.size() > kErrorMarker.size() ? heard.size() - kErrorMarker.size() : 0);
    }
    Send_Cmd(kErrorMarker);
    std::string text;
    (void)Get_Response(text, kConsolePiece);
    return text;
}

void SerialLink::Note(Step step, std::string_view command) {
    Exchange& x = mExchange;
    const bool late = x.owed == Owed::Late || x.owed == Owed::LateQuiet;
    switch (step) {
    case Step::Opened:
        x = Exchange{};
        break;
    case Step::Sent:
        x.sent = command;
        // A late answer still owed comes before this command's: it stays owed.
        if (!late && x.owed != Owed::Rest) x.owed = Owed::Answer;
        break;
    case Step::Escaped:
        // The command being escaped answers with its error and nothing else:
        // the answer given up on, or the rest of one cut short, is that error.
        x.owed = Owed::Answer;
        x.lateFor.clear();
        break;
    case Step::Heard:
        x.heard = true;
        if (late) x.owed = Owed::Rest;
        break;
    case Step::GaveUp:
        // A BBC that never spoke on this port is not waited for; one that has
        // may still be busy with the command and answer it late.
        if (!x.heard) {
            x.owed = Owed::Nothing;
        } else if (!late && x.owed != Owed::Rest) {
            x.owed = Owed::Late;
            x.lateFor = x.sent;
        }
        break;
    case Step::Got:
        if (x.owed == Owed::Answer) x.owed = Owed::Nothing;
        break;
    case Step::Cut:
        if (x.owed == Owed::Answer || x.owed == Owed::Nothing) x.owed = Owed::Rest;
        break;
    case Step::DrainedSilent:
        // Silence after the BBC spoke again: it has said all it had to say.
        // Silence all along: a BBC stuck in a command keeps its answer owed.
        if (x.owed == Owed::Late) x.owed = Owed::LateQuiet;
        else if (x.owed != Owed::LateQuiet) x.owed = Owed::Nothing;
        if (x.owed == Owed::Nothing) x.lateFor.clear();
        break;
    case Step::DrainedBytes:
        x.owed = Owed::Nothing;
        x.lateFor.clear();
        break;
    }
}

std::optional<std::string> SerialLink::StuckMountDrive() const {
    constexpr std::string_view kMount = "*MOUNT";
    const std::string& c = mExchange.lateFor;
    if (!StuckInStarCommand() || c.size() <= kMount.size() + 1 || !c.starts_with(kMount) || !c.ends_with('\r'))
        return std::nullopt;
    return c.substr(kMount.size(), c.size() - kMount.size() - 1);
}

bool SerialLink::StuckInStarCommand() const { return mExchange.owed == Owed::LateQuiet && MayBeInStarCommand(); }

bool SerialLink::MayBeInStarCommand() const {
    // The command whose answer is still to come: the one given up on, else
    // the one sent last.
    const std::string& c = mExchange.lateFor.empty() ? mExchange.sent : mExchange.lateFor;
    return mExchange.owed != Owed::Nothing && (c.starts_with('*') || (c.size() == 1 && c[0] == static_cast<char>(kEsc)));
}

bool SerialLink::Swallow_Rubbish() {
    std::int64_t discarded = 0;
    return Drain(discarded);
}

DrainLimits SerialLink::Limits() const { return DrainLimitsAt(mPort.BaudRate()); }

bool SerialLink::Drain(std::int64_t& discarded, std::int64_t startMs, std::int64_t counted,
                       std::optional<DrainLimits> bounds) {
    const DrainLimits limits = bounds ? *bounds : Limits();
    const std::int64_t start = startMs < 0 ? mClock->NowMs() : startMs;
    const std::int64_t before = discarded - counted;
    for (;;) {
        const std::int64_t left = start + limits.ms - mClock->NowMs();
        const int wait = static_cast<int>(std::min<std::int64_t>(kDrainSilenceMs, left));
        if (wait > 0) {
            if (get_char(wait) == -1) {
                if (wait == kDrainSilenceMs) {
                    Note(discarded > before ? Step::DrainedBytes : Step::DrainedSilent);
                    return true;
                }
            } else if (++discarded - before < limits.bytes) {
                continue;
            }
        }
        // The line babbles on: an adapter at the wrong speed or a peer gone
        // mad. Close it, so that the next command starts with a fresh connect.
        Trace("Line never fell silent - port closed");
        ClosePort();
        return false;
    }
}

// --- connecting ----------------------------------------------------------------------------

int SerialLink::CheckedSpeed() {
    int speed = kFullSpeed;
    for (const app::SpeedItem& item : app::kSpeedItems)
        if (host::OptionChecked(item.item)) speed = item.baud;
    return speed;
}

std::int64_t SerialLink::DiscardLateBytes() {
    if (!Module1::gSerialPortOpen) return 0;
    mPort.Poll();
    std::int64_t discarded = Module1::RXLen;
    Module1::RXHead = Module1::RXTail;
    Module1::RXLen = 0;
    if (discarded > 0 && AnswerOwed()) Note(Step::Heard);
    if (AnswerOwed() && mExchange.owed != Owed::LateQuiet && !Drain(discarded)) {
        // Given up on a line that never fell silent (the port is closed now):
        // what it left in the ring goes too, or the next connect would read it.
        discarded += Module1::RXLen;
        Module1::RXHead = Module1::RXTail;
        Module1::RXLen = 0;
    }
    if (discarded > 0) Trace("Discarded " + std::to_string(discarded) + " late bytes");
    return discarded;
}

bool SerialLink::SettleOwed(std::int64_t limitMs) {
    const std::int64_t deadline = mClock->NowMs() + limitMs;
    (void)DiscardLateBytes();
    if (StuckInStarCommand()) (void)EscapeStarCommand(kDrainSilenceMs);
    if (!AnswerOwed()) return true;
    if (!Module1::gSerialPortOpen) {
        Note(Step::Opened);
        return true;
    }
    std::int64_t discarded = 0;
    constexpr int kAskEveryMs = 30000;
    while (AnswerOwed()) {
        const std::int64_t left = deadline - mClock->NowMs();
        if (left <= 0 || Module1::TXAbort || ops::AbortRequested()) return false;
        // A question with a short answer of its own: a BBC at its command
        // loop answers it at once, so a command lost on the line is not
        // waited for; a busy one answers it after what it owes.
        Send_Cmd(BufferSizeCommand());
        if (get_char(static_cast<int>(std::min<std::int64_t>(left, kAskEveryMs))) == -1) {
            if (Module1::RXTimeout && !Module1::TXAbort) continue;
            return false;
        }
        ++discarded;
        Note(Step::Heard);
        if (!Drain(discarded)) break;
        Note(Step::DrainedBytes);
    }
    if (discarded > 0) Trace("Discarded " + std::to_string(discarded) + " late bytes");
    return !AnswerOwed();
}

void SerialLink::ClosePort() {
    // Closing the port ends nothing on the BBC: one that may still be in a
    // * command (its answer, or its Escape's, never came) stays there, at
    // the speed it was agreed at, for the next connect.
    if (MayBeInStarCommand()) mStarCommandSpeed = mPort.BaudRate();
    if (Module1::gSerialPortOpen || mPort.IsOpen()) mPort.Close();
    Module1::gSerialPortOpen = false;
    Note(Step::Opened);
}

std::string SerialLink::ConnectOnce(std::int64_t* replyFrom, int firstByteMs, std::string* escapedError) {
    const int speed = CheckedSpeed();
    if (Module1::gSerialPortOpen) ClosePort();
    const bool opened = mPort.Open();
    Module1::gSerialPortOpen = opened;
    // A BBC left in a * command passes over the speed command when it hears
    // it cleanly (left at 1200): it takes nothing but Escape. It is escaped
    // first, at the speed it is at, as the console escapes it.
    if (opened && mStarCommandSpeed > 0) {
        mPort.SetBaudRate(mStarCommandSpeed);
        Note(Step::Opened);
        if (std::string error = EscapeStarCommand(kDrainSilenceMs); !error.empty()) {
            mStarCommandSpeed = 0;
            if (escapedError) *escapedError = std::move(error);
        }
    }
    mPort.SetBaudRate(kTypingSpeed);
    // A fresh start: nothing the BBC said or owed before counts.
    Note(Step::Opened);
    Send_Cmd(SpeedCommand(speed));
    // The command's last bytes must leave at 1200 baud, before the switch.
    mPort.Drain();
    mPort.SetBaudRate(speed);
    PauseFor(kSpeedSettleMs);
    std::string reply;
    // A ready marker is short; more is what a BBC in the middle of something
    // (or at the wrong speed) sends, and the drain's bounds see to the rest.
    (void)Get_Response(reply, kConnectReplyMax, firstByteMs, -1, replyFrom);
    return reply;
}

std::string SerialLink::ConnectBeeb(int firstByteMs, std::string* escapedError) {
    if (escapedError) escapedError->clear();
    // The speed the BBC was spoken to at before (the port keeps it until the
    // connect sets another): it may still be sending an answer at it.
    const int before = mPort.BaudRate();
    std::int64_t replyFrom = -1;
    std::string reply = ConnectOnce(&replyFrom, firstByteMs, escapedError);
    // More than the marker came: the BBC was in the middle of something (the
    // rest of an answer, a block it was reading, noise), which it has now
    // given up. Once the line is silent the speed command is said again. The
    // reply is the drain's first bytes: a BBC babbling at the wrong speed is
    // given up within one drain's limits in all. A BBC still sending an
    // answer at the speed it was agreed at before takes the speed command
    // only once that answer has gone, so the drain lets all of it go by at
    // that speed, however the port, now at another, reads it.
    if (!reply.empty() && !IsReadyReply(reply) && !IsConsoleReadyReply(reply) && Module1::gSerialPortOpen &&
        !Module1::TXAbort && !ops::AbortRequested()) {
        Trace("No ready marker - connecting again");
        std::int64_t discarded = 0;
        if (Drain(discarded, replyFrom, static_cast<std::int64_t>(reply.size()), DrainLimitsAt(before, mPort.BaudRate())))
            reply = ConnectOnce(nullptr, kFirstByteMs, escapedError);
    }
    // At its command loop: nothing is left to escape.
    if (IsReadyReply(reply) || IsConsoleReadyReply(reply)) {
        mStarCommandSpeed = 0;
    } else if (mStarCommandSpeed > 0 && Module1::gSerialPortOpen) {
        // The Escape sent first got no error and the speed command no ready
        // marker: the BBC may still be in its * command, at its own speed.
        // Left open at the chosen one, the port would carry the next command
        // to it unescaped, where it is passed over; closed, the next
        // command's connect escapes it again first.
        ClosePort();
    }
    return reply;
}

void SerialLink::Quit() {
    mPort.Write(kQuitCommand);
    mPort.Drain();
    mPort.Close();
    Module1::gSerialPortOpen = false;
}

// --- coded sector blocks -------------------------------------------------------------------

int SerialLink::Get_Sectors(std::span<std::uint8_t> buffer, int& crc, int count) {
    const std::int64_t n = std::int64_t{count} * 256;
    BlockDecoder decoder(buffer, n);
    bool started = false;
    for (;;) {
        const bool escape = decoder.InsideEscape();
        if (!escape && Module1::TXAbort) {
            Trace("Transfer Aborted");
            if (started) Note(Step::Cut);
            return kBlockTimeout;
        }
        const int c = get_char(escape ? kEscapeOperandMs : kBlockByteMs);
        if (c == -1) {
            Trace("Timeout waiting for response");
            Note(started ? Step::Cut : Step::GaveUp);
            return kBlockTimeout;
        }
        started = true;
        ADFSCalcCrc(crc, c);
        switch (decoder.Feed(static_cast<std::uint8_t>(c))) {
        case BlockDecoder::Step::More: break;
        case BlockDecoder::Step::Complete: return kBlockOk;
        case BlockDecoder::Step::ReadError: Trace("Read Error from BBC"); Note(Step::Cut); return kBlockReadError;
        case BlockDecoder::Step::BadEscape: Trace("Unknown ESCAPE sequence"); Note(Step::Cut); return kBlockBadEscape;
        case BlockDecoder::Step::BadLength:
            Trace("Data Decompression Failed - Data Length = " + std::to_string(decoder.Decoded()));
            Note(Step::Cut);
            return kBlockBadLength;
        }
    }
}

void SerialLink::SendFence() { Send_Cmd(BufferSizeCommand()); }

bool SerialLink::UnaskedBytesWaiting() {
    if (!Module1::gSerialPortOpen) return false;
    mPort.Poll();
    return Module1::RXLen > 0;
}

int SerialLink::ReadFencedAnswer(std::string& answer, std::string_view fence) {
    answer.clear();
    std::string reply;
    if (!Get_Response(reply, kMaxReply)) return kBlockTimeout;
    // The answer: ESC 2, or everything up to the first CR.
    std::size_t length = reply.size();
    if (IsEsc2Reply(reply)) length = 2;
    else if (const std::size_t cr = reply.find(kCr); cr != std::string::npos) length = cr + 1;
    answer = reply.substr(0, length);
    std::string rest = reply.substr(length);
    // The fence's reply may follow after a pause of its own.
    if (rest.empty() && Module1::gSerialPortOpen && !Module1::TXAbort) (void)Get_Response(rest, kMaxReply);
    if (rest == fence) return kBlockOk;
    Trace(rest.empty() ? "No answer to the fence - answer in doubt" : "More than the answer came - answer in doubt");
    answer.clear();
    // Whatever else the BBC owes comes and goes before the command is sent again.
    if (!Module1::TXAbort) Swallow_Rubbish();
    return kBlockInDoubt;
}

int SerialLink::ConfirmReadError(std::string_view fence) {
    // The program answers a read it cannot make with ESC 2 in place of the
    // block and nothing more. One bit flipped on the line turns a run's code
    // (ESC 0) into the same two bytes, and the rest of that block follows
    // them: only the fence's reply, alone, makes it a read error.
    SendFence();
    std::string reply;
    const bool alone = Get_Response(reply, kMaxReply) && reply == fence;
    if (!alone) Trace("More than the read error came - answer in doubt");
    Swallow_Rubbish();
    return alone ? kBlockReadError : kBlockInDoubt;
}

int SerialLink::ReceiveSectors(std::span<std::uint8_t> buffer, std::int64_t drive, std::int64_t first, int count,
                               std::string_view fence) {
    Send_Cmd(ReadCommand(drive, first, count));
    int crc = 0;
    const int rc = Get_Sectors(buffer, crc, count);
    if (rc == kBlockReadError && !fence.empty()) return ConfirmReadError(fence);
    if (rc != kBlockOk) {
        Swallow_Rubbish();
        return rc;
    }
    Trace("Waiting for CRC");
    std::string reply;
    if (!fence.empty()) {
        // The block has come whole: the BBC is past the command's quiet.
        SendFence();
        const int fenced = ReadFencedAnswer(reply, fence);
        if (fenced == kBlockTimeout) Swallow_Rubbish();
        if (fenced != kBlockOk) return fenced;
    } else if (!Get_Response(reply, kMaxReply)) {
        Swallow_Rubbish();
        return kBlockTimeout;
    }
    const std::int64_t theirs = LeadingNumber(reply);
    Trace("Received CRC of " + std::to_string(theirs));
    Trace("My CRC = " + std::to_string(crc));
    if (theirs != crc) {
        Trace("Mismatch in CRC");
        Swallow_Rubbish();
        return kBlockCrcMismatch;
    }
    return kBlockOk;
}

bool SerialLink::Send_Sectors(std::span<const std::uint8_t> data, int& crc, int count) {
    const auto n = static_cast<std::size_t>(std::max(0, count)) * 256;
    std::vector<std::uint8_t> coded;
    if (data.size() >= n) {
        coded = EncodeBlock(data.first(n));
    } else {
        // Missing bytes are sent as zeros rather than read from beyond the data.
        std::vector<std::uint8_t> padded(data.begin(), data.end());
        padded.resize(n, 0);
        coded = EncodeBlock(padded);
    }
    Trace("Compressed Packet Size " + std::to_string(coded.size() - 2));
    if (!Module1::TXAbort) Note(Step::Sent, "<block>");
    crc = 0;
    std::int64_t lastWrite = mClock->NowMs();
    for (std::size_t i = 0; i < coded.size(); ++i) {
        if (i > 0 && mClock->NowMs() - lastWrite > kBlockStallMs) {
            Trace("Block stalled after " + std::to_string(i) + " bytes - not continued");
            return false;
        }
        lastWrite = mClock->NowMs();
        ADFSCalcCrc(crc, coded[i]);
        const char c = static_cast<char>(coded[i]);
        Send_Char(std::string_view(&c, 1));
        // The pause runs from the write to an absolute deadline 1 ms later,
        // so that it is 1 ms and not a timer's 1 ms plus its lateness.
        mPump->ProcessEventsUntil(*mClock, mClock->NowUs() + std::int64_t{kBlockBytePauseMs} * 1000);
        if (Module1::TXAbort) return false;
    }
    return true;
}

// --- the installed link ----------------------------------------------------------------------

void Install(SerialLink* serialLink) { InstalledLink() = serialLink; }
SerialLink* Installed() { return InstalledLink(); }
SerialLink& Current() { return *InstalledLink(); }

}  // namespace serial

namespace Module7 {
int get_char(int timeoutMs) { return serial::Current().get_char(timeoutMs); }
void Send_Char(std::string_view bytes) { serial::Current().Send_Char(bytes); }
void Send_Cmd(std::string_view text) { serial::Current().Send_Cmd(text); }
bool Get_Response(std::string& reply, int maxLength) { return serial::Current().Get_Response(reply, maxLength); }
void Swallow_Rubbish() { serial::Current().Swallow_Rubbish(); }
std::string ConnectBeeb() { return serial::Current().ConnectBeeb(); }
int ReceiveSectors(std::span<std::uint8_t> buffer, std::int64_t drive, std::int64_t first, int count,
                   std::string_view fence) {
    return serial::Current().ReceiveSectors(buffer, drive, first, count, fence);
}
int Get_Sectors(std::span<std::uint8_t> buffer, int& crc, int count) {
    return serial::Current().Get_Sectors(buffer, crc, count);
}
bool Send_Sectors(std::span<const std::uint8_t> data, int& crc, int count) {
    return serial::Current().Send_Sectors(data, crc, count);
}
}  // namespace Module7
