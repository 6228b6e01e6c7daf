// A seeded explorer of the line: the real link, transfers and console over
// the real port code (QSerialPort on a pseudo-terminal) against the simulated
// BBC (proven against the real program by tests/link/line_events.table), on a
// driven clock, with faults drawn at random on the line and in the BBC: bits
// flipped, bytes dropped and repeated, bursts at another speed, pauses of up
// to 120 s, a lost Escape, a read command arriving twice (now and then a
// chunk's read, on a drive with a floppy's time per sector call), the disc
// taken out and put back (held reads then take the drive's time), ESC 2
// from the BBC, a BBC trickling or flooding bytes, an Abort at a random
// byte; at every speed,
// with and without the check before a transfer, console lines of 3, 150 to
// 400 and 199 to 201 characters, one with a control character and one on an
// empty drive (its Escape lost now and then, the BBC left in the command for
// the next step); an Escape lost with the BBC trickling a byte every 20 to
// 199 ms from then on; now and then a step that starts with an answer still
// owed (the last step's left as it was, or left for a step with no fault of
// its own: a read the link gave up with the disc out, the disc back as the
// step starts, or a * command on an empty drive whose Escape was lost); and a
// Reconnect while the BBC waits for its disc in a read the link gave up.
// After every step:
//   - a transfer that reports success moved every used sector byte for byte;
//   - nothing the program sent as data was obeyed by the BBC as a command
//     (the disc data holds "*CDIR HACKED" and "Q" lines), and no console
//     line longer than the BBC takes, or holding a control character, went
//     out;
//   - no transfer runs on without end (an hour of the clock);
//   - a step with no fault at all succeeds without a message, and a console
//     command's transcript is its output, whole;
//   - after an Escape the program writes again within the Escape's bound,
//     however the BBC trickles;
//   - once the line's own pauses are over, the link answers "B" again within
//     a bound, as a user gets it: the next command, or a Reconnect and the
//     next command, again and again until the bound; a Reconnect while
//     the BBC waits for its disc reaches it the first time.
//
// CI runs a few chosen seeds, each for the steps in which it meets a past
// fault of the line put back. By hand, a long run:
//   LINE_EXPLORER_SEEDS=200 LINE_EXPLORER_STEPS=30 LINE_EXPLORER_FIRST=1000
//     build-ci/tests/link_ui_tests LineExplorerTest
// A failure prints its seed and step; LINE_EXPLORER_FIRST=seed with
// LINE_EXPLORER_SEEDS=1 runs that seed alone.
#include <QApplication>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <sstream>

#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "link/console_session.h"
#include "link/link_commands.h"
#include "link/link_protocol.h"
#include "link/link_rig.h"
#include "link/pty_peer.h"
#include "link/ui/pty_pump.h"
#include "link/serial_link.h"
#include "link/ui/qt_serial_port.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"
#include "support/ui/qtest_main.h"
#include "transfer/disc_peer.h"
#include "transfer/transfer_rig.h"

namespace {

constexpr std::int64_t kSectors = 160;
constexpr std::int64_t kUsed = 100;            // sectors 0 to 99 in use, the rest free
constexpr std::int64_t kEndlessMs = 3600 * 1000;  // a transfer still running then runs without end
constexpr std::int64_t kAnswerBoundMs = 5 * 60 * 1000;  // "B" answered again within this
// An Escape's answer is waited for 30 s however the BBC trickles, and the
// drain after it stops within 30 s more: the program writes again by then.
constexpr std::int64_t kEscapeBoundMs = 65 * 1000;
// A step that starts with the BBC still busy with an owed answer for longer
// than this is not a clean one: the link's drain gives up after 30 s.
constexpr std::int64_t kOwedSettleMs = 20 * 1000;
const std::string kHack = "B\r*CDIR HACKED\rQ\r";
constexpr std::int64_t kDiscCallMs = 100;  // a sector call's disc time, but in the chunk-repeat family


int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// What the line does to the bytes of one step, drawn from the seed.
struct LineFaults {
    double flipToBbc = 0, dropToBbc = 0, repeatToBbc = 0;  // per byte of a write block
    double flipToPc = 0, dropToPc = 0, repeatToPc = 0;     // per byte from the BBC
    std::int64_t burstToBbcAt = -1;     // before this byte written: noise at another speed
    std::int64_t burstToPcAt = -1;      // before this byte from the BBC: random bytes
    std::int64_t pauseToBbcAt = -1, pauseToPcAt = -1, pauseMs = 0;
    bool loseEscape = false;            // the next ESC the program sends is lost
    std::int64_t repeatReadMs = -1;     // the next read command arrives again this long after
    int repeatSkipReads = 0;            // ... once this many reads have gone by
    bool Any() const {
        return flipToBbc > 0 || dropToBbc > 0 || repeatToBbc > 0 || flipToPc > 0 || dropToPc > 0 || repeatToPc > 0 ||
               burstToBbcAt >= 0 || burstToPcAt >= 0 || pauseToBbcAt >= 0 || pauseToPcAt >= 0 || loseEscape || repeatReadMs >= 0;
    }
};

class RandomLine final : public LineTap {
public:
    RandomLine(std::mt19937& rng, peer::BbcPeer& bbc) : mRng(rng), mBbc(bbc) {}
    void ToBbc(std::uint8_t byte, std::int64_t nowMs, std::vector<LineArrival>& out) override {
        const std::int64_t index = mToBbc++;
        // How long the program waits after an Escape of its own before it
        // writes again: the Escape's bound, whatever the BBC sends meanwhile.
        if (escapeAt >= 0) {
            longestEscapeWait = std::max(longestEscapeWait, nowMs - escapeAt);
            escapeAt = -1;
        }
        if (byte == 27 && !mBbc.InBlock()) {
            escapeAt = nowMs;
            // The BBC never hears it and trickles bytes from now on (the
            // explorer starts the trickle): no error marker comes.
            if (trickleOnEscape) {
                trickleOnEscape = false;
                trickleNow = true;
                return;
            }
        }
        // Towards the BBC, pauses and bursts come between commands: bytes
        // held on the line inside a block, or a command cut by noise into
        // another valid one, cannot be told from the real thing by any BBC.
        const bool between = mBbc.AtCommandLoop();
        if (between && f.pauseToBbcAt >= 0 && index >= f.pauseToBbcAt) {
            f.pauseToBbcAt = -1;
            mHoldBbc = nowMs + f.pauseMs;
        }
        const std::int64_t at = std::max(nowMs, mHoldBbc);
        if (byte == 27 && f.loseEscape) {
            f.loseEscape = false;
            return;
        }
        // A read command arriving twice: the line (or a repeater on it) sends
        // the whole command again a moment later.
        if (f.repeatReadMs >= 0) {
            if (between && byte == 'A') mCommand.clear();
            if (!mCommand.empty() || (between && byte == 'A')) mCommand.push_back(byte);
            if (mCommand.size() > 1 && std::count(mCommand.begin(), mCommand.end(), '\r') == 4 && f.repeatSkipReads > 0) {
                --f.repeatSkipReads;
                mCommand.clear();
            } else if (mCommand.size() > 1 && std::count(mCommand.begin(), mCommand.end(), '\r') == 4) {
                // After the command itself; what the program writes later waits behind it.
                out.push_back({at, byte});
                mRepeatAt = at + f.repeatReadMs;
                for (std::uint8_t b : mCommand) out.push_back({mRepeatAt, b});
                mCommand.clear();
                f.repeatReadMs = -1;
                return;
            }
        }
        if (between && f.burstToBbcAt >= 0 && index >= f.burstToBbcAt) {
            f.burstToBbcAt = -1;
            for (int i = 0; i < 3; ++i) out.push_back({at, static_cast<std::uint8_t>(mRng()), true});
        }
        // Damage to what the BBC reads as data; a command's bytes cross whole:
        // only a sector command's numbers carry a check the BBC can test (a
        // flipped digit there is a case of its own in the link tests), and a
        // * line or a letter changed into another command's cannot be told
        // from the real thing.
        if (mBbc.InBlock()) {
            if (Chance(f.dropToBbc)) return;
            if (Chance(f.flipToBbc)) byte = static_cast<std::uint8_t>(byte ^ (1u << (mRng() % 8)));
            if (Chance(f.repeatToBbc)) out.push_back({at, byte});
        }
        out.push_back({at, byte});
    }
    void ToProgram(std::uint8_t byte, std::int64_t nowMs, std::vector<LineArrival>& out) override {
        const std::int64_t index = mToPc++;
        if (index == f.pauseToPcAt) mHoldPc = nowMs + f.pauseMs;
        const std::int64_t at = std::max(nowMs, mHoldPc);
        if (index == f.burstToPcAt)
            for (int i = 0; i < 4; ++i) out.push_back({at, static_cast<std::uint8_t>(mRng())});
        if (Chance(f.dropToPc)) return;
        if (Chance(f.flipToPc)) byte = static_cast<std::uint8_t>(byte ^ (1u << (mRng() % 8)));
        if (Chance(f.repeatToPc)) out.push_back({at, byte});
        out.push_back({at, byte});
    }
    void Start(const LineFaults& faults) {
        f = faults;
        mToBbc = mToPc = 0;
        mCommand.clear();
        escapeAt = -1;
        longestEscapeWait = 0;
        trickleOnEscape = trickleNow = false;
    }
    // The longest wait after an Escape so far, one still going on included.
    std::int64_t EscapeWait(std::int64_t nowMs) const {
        return std::max(longestEscapeWait, escapeAt >= 0 ? nowMs - escapeAt : 0);
    }
    // When the last of the line's own pauses (and repeats) is over.
    std::int64_t QuietFrom() const { return std::max({mHoldBbc, mHoldPc, mRepeatAt}); }
    LineFaults f;
    bool trickleOnEscape = false;  // the next Escape is lost and the BBC trickles
    bool trickleNow = false;       // ... it has been: the trickle starts
    std::int64_t escapeAt = -1;    // an Escape written, nothing written since
    std::int64_t longestEscapeWait = 0;

private:
    bool Chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(mRng) < p; }
    std::mt19937& mRng;
    peer::BbcPeer& mBbc;
    std::int64_t mToBbc = 0, mToPc = 0;
    std::int64_t mHoldBbc = 0, mHoldPc = 0;
    std::vector<std::uint8_t> mCommand;
    std::int64_t mRepeatAt = 0;
};

// A line that loses the first Escape the program sends and carries the rest.
class LosesFirstEscape final : public LineTap {
public:
    void ToBbc(std::uint8_t byte, std::int64_t nowMs, std::vector<LineArrival>& out) override {
        if (byte == 27 && !lost) {
            lost = true;
            return;
        }
        out.push_back({nowMs, byte});
    }
    void ToProgram(std::uint8_t byte, std::int64_t nowMs, std::vector<LineArrival>& out) override { out.push_back({nowMs, byte}); }
    bool lost = false;
};

// A line that loses the end of the first write block that reaches kKept
// bytes, its end code among them, as a spike does that leaves the BBC's
// receiver at the wrong speed for the rest: the bytes are lost until the BBC
// answers.
class LosesBlockEnd final : public LineTap {
public:
    static constexpr std::int64_t kKept = 8000;
    explicit LosesBlockEnd(peer::BbcPeer& bbc) : mBbc(bbc) {}
    void ToBbc(std::uint8_t byte, std::int64_t nowMs, std::vector<LineArrival>& out) override {
        if (!answered && (losing || mBbc.InBlock())) {
            if (++blockBytes > kKept) {
                losing = true;
                return;
            }
        }
        out.push_back({nowMs, byte});
    }
    void ToProgram(std::uint8_t byte, std::int64_t nowMs, std::vector<LineArrival>& out) override {
        if (losing) answered = true;
        if (!losing && !mBbc.InBlock()) blockBytes = 0;
        out.push_back({nowMs, byte});
    }
    bool losing = false, answered = false;

private:
    peer::BbcPeer& mBbc;
    std::int64_t blockBytes = 0;
};

class NoWindows final : public serial::LinkWindows {
public:
    void ShowPortDialog() override {}
    void OpenTraceWindow() override {}
    std::optional<std::string> AskTraceFile(const std::string&) override { return std::nullopt; }
};

class Console final : public serial::ConsoleWindow {
public:
    void AppendOutput(std::string_view bytes) override { text += bytes; }
    void CommandDone() override {}
    std::string text;
};

std::vector<std::uint8_t> DiscWithHacks(std::uint32_t seed) {
    xfer_peer::DiscPeer model(kSectors);
    model.Format({{kUsed, kSectors - kUsed}}, seed);
    std::mt19937 rng(seed);
    for (int i = 0; i < 12; ++i) {
        const std::size_t at = static_cast<std::size_t>(2 * 256 + rng() % ((kUsed - 2) * 256 - kHack.size()));
        std::copy(kHack.begin(), kHack.end(), model.disc.begin() + static_cast<long>(at));
    }
    // Long runs too, so that blocks hold ESC 0 codes.
    std::fill_n(model.disc.begin() + 40 * 256, 3 * 256, std::uint8_t{27});
    return model.disc;
}

struct Explorer {
    explicit Explorer(std::uint32_t seed) : rng(seed), rngMore(seed ^ 0x9e3779b9u), rngReconnect(seed ^ 0x7f4a7c15u), rngHeld(seed ^ 0x2545f491u), rngStuck(seed ^ 0x61c88647u), rngRepeat(seed ^ 0x3c6ef372u), line(rng, bbc) {
        Module1::ResetAll();
        serial::Install(&link);
        port.SetPort(pty.SlavePath());
        port.SetBaudRate(19200);
        pty.tap = &line;
        bbc.disc = DiscWithHacks(seed);
        bbc.freeText = "00003C\r000064\r";
        // As the program typed answers: a buffer of 8192, replies ended by CR.
        bbc.bufferSize = 8192;
        bbc.readyForm = "\r";
        bbc.emptyDrives = "1";
        host.options["ZARADovoCheckBeforeTransfer"] = false;
        pump.onEvents = [this] { Events(); };
    }
    ~Explorer() {
        port.Close();
        serial::Install(nullptr);
        Module1::ResetAll();
    }

    void Events() {
        if (line.trickleNow) {
            line.trickleNow = false;
            bbc.faults.flood = true;
            bbc.faults.floodGapMs = trickleGapMs;
            floodEndsAt = clock.now + trickleForMs;
        }
        if (floodEndsAt >= 0 && clock.now >= floodEndsAt) {
            floodEndsAt = -1;
            bbc.faults.flood = false;
        }
        if (discOutAt >= 0 && bbc.discIn && clock.now >= discOutAt && clock.now < discBackAt) bbc.discIn = false;
        if (!bbc.discIn && clock.now >= discBackAt) bbc.InsertDisc(clock.now);
        if (abortAtByte >= 0 && port.BytesWritten() >= abortAtByte) {
            abortAtByte = -1;
            pressedAbort = true;
            Module1::TXAbort = true;  // the progress window's Abort
        }
        if (!endless && clock.now - stepStart > kEndlessMs) {
            endless = true;
            pressedAbort = true;
            Module1::TXAbort = true;  // the user gives up waiting
        }
    }

    std::int64_t Pick(std::int64_t lo, std::int64_t hi) { return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng); }
    bool Coin(int inN) { return Pick(1, inN) == 1; }
    std::int64_t MorePick(std::int64_t lo, std::int64_t hi) { return std::uniform_int_distribution<std::int64_t>(lo, hi)(rngMore); }
    bool MoreCoin(int inN) { return MorePick(1, inN) == 1; }

    void DrawFaults() {
        LineFaults f;
        if (Coin(3)) {
            f.flipToBbc = 0.002;
            f.dropToBbc = Coin(2) ? 0.001 : 0;
            f.repeatToBbc = Coin(2) ? 0.001 : 0;
        }
        if (Coin(3)) {
            f.flipToPc = 0.0015;
            f.dropToPc = Coin(2) ? 0.0007 : 0;
            f.repeatToPc = Coin(2) ? 0.0007 : 0;
        }
        if (Coin(5)) f.flipToPc = 0.01;  // a bad stretch of line: most blocks fail
        if (Coin(4)) f.burstToBbcAt = Pick(0, 3000);
        if (Coin(4)) f.burstToPcAt = Pick(0, 3000);
        if (Coin(3)) {
            f.pauseMs = Pick(0, 120000);
            if (Coin(2)) f.pauseToBbcAt = Pick(0, 3000);
            else f.pauseToPcAt = Pick(0, 3000);
        }
        discOutAt = discBackAt = -1;
        if (Coin(4)) {
            discOutAt = clock.now + Pick(0, 20000);
            discBackAt = discOutAt + Pick(0, 90000);
        }
        if (Coin(8)) f.loseEscape = true;
        if (Coin(6)) f.repeatReadMs = Pick(50, 400);
        line.Start(f);
        abortAtByte = Coin(8) ? port.BytesWritten() + Pick(0, 4000) : -1;
        // The BBC's own faults: ESC 2 in a read block or as a write's answer,
        // a BBC that trickles or floods bytes from its next answer on.
        bbc.faults = peer::Faults{};
        if (Coin(8)) bbc.faults.readError = true;
        if (Coin(8)) bbc.faults.writeError = true;
        // It stops within two minutes (a BBC left sending at the wrong speed
        // returns to its loop); one that never stops is a link's own test.
        floodEndsAt = -1;
        if (Coin(12)) {
            bbc.faults.flood = true;
            bbc.faults.floodGapMs = Coin(2) ? 0 : Pick(20, 400);
            floodEndsAt = clock.now + Pick(1000, 120000);
        }
        bbcFaults = bbc.faults.readError || bbc.faults.writeError || bbc.faults.flood;
        // Families drawn from a stream of their own, so that adding one
        // leaves the draws above (and the seeds found with them) as they were.
        // An Escape of the program lost, and the BBC trickling a byte every
        // 20 to 199 ms from then on for longer than the Escape's bound.
        line.trickleOnEscape = MoreCoin(2);
        trickleGapMs = MorePick(20, 199);
        trickleForMs = MorePick(70000, 150000);
        // A clean step one time in four, where the draws above give one in
        // fifty: no fault of its own, so it must succeed whatever the last
        // step left.
        clean = MoreCoin(4) || heldAtStart;
        if (clean) {
            f = LineFaults{};
            line.Start(f);
            discOutAt = discBackAt = abortAtByte = floodEndsAt = -1;
            bbc.faults = peer::Faults{};
            bbcFaults = false;
        }
        if (heldAtStart) line.trickleOnEscape = false;
        heldAtStart = false;
        faultFree = !f.Any() && discOutAt < 0 && abortAtByte < 0 && !bbcFaults && !line.trickleOnEscape;
        // The user's settings for the step: the check before a transfer, and
        // now and then another speed (a Reconnect at it first).
        host.options["ZARADovoCheckBeforeTransfer"] = Coin(3);
        int speed = Coin(5) ? std::array<int, 4>{9600, 4800, 2400, 1200}[static_cast<std::size_t>(Pick(0, 3))] : 19200;
        if (keepSpeed) speed = linkSpeed;
        keepSpeed = false;
        for (int b : {19200, 9600, 4800, 2400, 1200}) host.options["SerialPort" + std::to_string(b)] = b == speed;
        if (speed != linkSpeed) {
            linkSpeed = speed;
            link.ClosePort();
        }
    }

    // A receive's chunk read delivered twice while the drive takes a
    // floppy's time for each sector call (a revolution and more). The BBC
    // reads the repeat after its first answer and answers it once the PC has
    // taken that answer as ended (200 ms of silence), with the next chunk's
    // read waiting in its buffer: a second answer of the length that read
    // asks for. (The arm in DrawFaults nearly always repeats the map's read,
    // whose answer is short and of its own length, and with the drive's
    // usual 100 ms the second answer follows within the PC's 200 ms, as part
    // of the first.) The map's read is the first, then the first and second
    // chunks', of 32 sectors each. Drawn from a stream of its own, the same
    // draws for every receive; not in a clean step.
    void RepeatAChunksRead() {
        const bool fire = std::uniform_int_distribution<int>(1, 4)(rngRepeat) == 1;
        const int readsBefore = std::uniform_int_distribution<int>(1, 2)(rngRepeat);
        const std::int64_t repeatMs = std::uniform_int_distribution<std::int64_t>(100, 400)(rngRepeat);
        const std::int64_t discCallMs = std::uniform_int_distribution<std::int64_t>(200, 600)(rngRepeat);
        if (!fire || clean) return;
        line.f.repeatReadMs = repeatMs;
        line.f.repeatSkipReads = readsBefore;
        bbc.discCallMs = discCallMs;
        faultFree = false;
    }

    // One step; an empty string when every check held.
    std::string Step(int index) {
        stepStart = clock.now;
        endless = false;
        pressedAbort = false;
        Module1::TXAbort = false;
        host.messages.clear();
        DrawFaults();
        std::ostringstream what;
        const std::int64_t kind = Pick(0, 5);
        if (kind <= 1) RepeatAChunksRead();
        bool reported = false, ran = false;
        std::vector<std::uint8_t> sent;
        // A step that starts with what the last one left (an answer owed, a
        // BBC still in a * command) must still succeed once the line's own
        // pauses are over and the BBC is done well within a drain's 30 s:
        // settling that is the link's work. A BBC still sending past that
        // (the rest of a 32-sector block at 1200 baud takes up to a minute)
        // cannot be told from one babbling at the wrong speed, and is given up.
        if (owedAtStart && clock.now < line.QuietFrom()) faultFree = false;
        if (owedAtStart && bbc.BusyUntil() > clock.now + kOwedSettleMs) faultFree = false;
        // A BBC the last step left in a * command (its Escape lost) is escaped
        // first by the next console command, whose transcript then shows the
        // BBC's "Escape" before the command's own output.
        const bool escapedFirst = owedAtStart && bbc.InStarCommand();
        if (kind <= 1) {
            what << "receive";
            std::filesystem::remove(dir / "r.adf");
            xhost.receiveFile = dir / "r.adf";
            std::filesystem::path file;
            ran = transfer.RX_DISC(0, transfer::kDataImage, file);
        } else if (kind <= 3) {
            what << "send";
            sent = DiscWithHacks(static_cast<std::uint32_t>(rng()));
            xfer_test::WriteFile(dir / "s.adf", sent);
            xhost.sendFile = dir / "s.adf";
            ran = transfer.TX_DISC(0, transfer::kDataImage);
        } else {
            const std::int64_t form = Pick(0, 5);
            std::string text = "CAT";
            if (form == 1) text = std::string(static_cast<std::size_t>(Pick(150, 400)), 'A');
            if (form == 2) text = std::string(static_cast<std::size_t>(Pick(199, 201)), 'A');
            if (text.size() > 201) text[200] = 'Q';
            if (form == 3) text[static_cast<std::size_t>(Pick(0, 2))] = static_cast<char>(Pick(1, 31));  // a control character
            if (form == 4) text = "CAT :1";  // an empty drive: only an Escape ends it
            // Its Escape lost on the line now and then, the BBC left in the
            // command for the next step more often than the draw below would.
            if (form == 4 && MoreCoin(2)) {
                line.f.loseEscape = true;
                leftInStar = true;
            }
            // Refused by the PC (the BBC takes 200 characters with the * the
            // PC puts before the line), or ended by an Escape: never a plain
            // success.
            if (text.size() > 199 || form >= 3) faultFree = false;
            what << "console " << text.size() << (form == 3 ? " with a control character" : form == 4 ? " on an empty drive" : "");
            console.text.clear();
            (void)session.SendCommand(text);
            ran = true;
            // Refused whole by the PC: nothing of it reaches the BBC.
            if (form == 3)
                for (const std::string& c : bbc.commands)
                    if (c.rfind('*', 0) == 0)
                        return what.str() + " at step " + std::to_string(index) + ": a line holding a control character went out as " + c;
            if (faultFree && console.text != std::string(escapedFirst ? "Escape\r\n" : "") + "Output of *" + text + "\n\r\n")
                return what.str() + " at step " + std::to_string(index) + ": the transcript is \"" + console.text + "\"";
        }
        reported = !host.messages.empty() || pressedAbort;
        what << " at step " << index << ": ";
        if (endless) return what.str() + "still retrying after an hour";
        if (const std::int64_t wait = line.EscapeWait(clock.now); wait > kEscapeBoundMs)
            return what.str() + "the program waited " + std::to_string(wait) + " ms after an Escape before it wrote again";
        if (ran && kind <= 1) {
            const std::vector<std::uint8_t> got = xfer_test::ReadFile(dir / "r.adf");
            for (std::int64_t s = 0; s < kUsed; ++s) {
                if (got.size() < static_cast<std::size_t>(kUsed * 256) ||
                    !std::equal(got.begin() + s * 256, got.begin() + s * 256 + 256, bbc.disc.begin() + s * 256))
                    return what.str() + "reported success with sector " + std::to_string(s) + " wrong";
            }
        }
        if (ran && kind >= 2 && kind <= 3) {
            for (std::int64_t s = 0; s < kUsed; ++s)
                if (!std::equal(sent.begin() + s * 256, sent.begin() + s * 256 + 256, bbc.disc.begin() + s * 256))
                    return what.str() + "reported success with sector " + std::to_string(s) + " not written";
        }
        if (!ran && !reported) return what.str() + "stopped without a word";
        if (faultFree && (!ran || !host.messages.empty()))
            return what.str() + "failed with no fault: " + (host.messages.empty() ? std::string("no message") : host.messages.back());
        for (const std::string& c : bbc.commands) {
            if (c == "Q" || c.find("HACKED") != std::string::npos) return what.str() + "data obeyed as the command " + c;
            if (c == "REFUSED") return what.str() + "a console line longer than the BBC takes went out";
        }
        // Whatever the step left, the disc is in again, the BBC's faults are
        // over, and once the line's own pauses are over the link answers "B"
        // within the bound: at once, or after a Reconnect. Now and then the
        // next step starts with what this one left instead (an answer owed).
        line.Start(LineFaults{});
        discOutAt = -1;
        abortAtByte = -1;
        if (!bbc.discIn) bbc.InsertDisc(clock.now);
        // A send given up in its first chunk may leave that chunk on the
        // disc as the line damaged it (the BBC writes a block that decodes
        // and answers its CRC): a free-space map with a length flipped, say,
        // which a later receive reads as it stands and reports. The checks
        // describe the disc the explorer made, kUsed sectors used, so the
        // map goes back as the user would put it back before going on.
        std::copy(kMap.begin(), kMap.end(), bbc.disc.begin());
        bbc.faults = peer::Faults{};
        bbc.discCallMs = kDiscCallMs;
        Module1::TXAbort = false;
        const bool leave = Coin(4);
        owedAtStart = leave || (leftInStar && MoreCoin(2));
        leftInStar = false;
        if (owedAtStart) {
            bbc.commands.clear();
            return {};
        }
        while (clock.now < line.QuietFrom()) pump.ProcessEventsFor(100);
        const std::int64_t start = clock.now;
        bool answered = AnswersB();
        while (!answered && clock.now - start < kAnswerBoundMs) {
            (void)commands.SerialPortReconnect_Action();
            answered = AnswersB();
        }
        if (!answered) return what.str() + "the link no longer answers B, even after Reconnects for 5 minutes; " + bbc.Describe();
        if (clock.now - start > kAnswerBoundMs) return what.str() + "B answered only after " + std::to_string(clock.now - start) + " ms";
        // Now and then the user's Reconnect comes while the BBC is busy in a
        // sector call: a read held with the disc out, given up by the link,
        // the disc back 5 s to 2 minutes later. The Reconnect waits for the
        // BBC and reaches it the first time.
        if (std::uniform_int_distribution<int>(1, 6)(rngReconnect) == 1) {
            bbc.discIn = false;
            discBackAt = std::numeric_limits<std::int64_t>::max();  // out until the read has been given up
            // The read goes out on a settled line, as a transfer sends it: a
            // "B" above answered while a late answer was owed leaves the rest
            // of that answer in doubt, and the link drains it first (else,
            // still waiting for that rest, it would not count the read it
            // gave up as owed, nor a Reconnect wait for it).
            link.DiscardLateBytes();
            std::vector<std::uint8_t> sectors(512);
            if (link.ReceiveSectors(sectors, 0, 0, 2, {}) == serial::kBlockOk)
                return what.str() + "a read was answered with the disc out";
            discBackAt = clock.now + std::uniform_int_distribution<std::int64_t>(5000, 120000)(rngReconnect);
            host.messages.clear();
            (void)commands.SerialPortReconnect_Action();
            if (!host.messages.empty())
                return what.str() + "a Reconnect while the BBC waited for its disc said \"" + host.messages.back() + "\"";
            if (!AnswersB()) return what.str() + "no B after a Reconnect while the BBC waited for its disc; " + bbc.Describe();
        } else if (std::uniform_int_distribution<int>(1, 5)(rngHeld) == 1) {
            // Now and then a read given up with the disc out is left owed:
            // the disc goes back as the next step starts, a clean one, which
            // must take that late answer for nothing of its own.
            bbc.discIn = false;
            discBackAt = std::numeric_limits<std::int64_t>::max();
            link.DiscardLateBytes();
            std::vector<std::uint8_t> sectors(512);
            if (link.ReceiveSectors(sectors, 0, 0, 2, {}) == serial::kBlockOk)
                return what.str() + "a read was answered with the disc out";
            owedAtStart = heldAtStart = true;
        } else if (std::uniform_int_distribution<int>(1, 5)(rngStuck) == 1) {
            // ... or a * command on an empty drive whose Escape is lost: the
            // BBC stays in it, on the open port at its speed, for the next
            // step, a clean one, which escapes it first. (A change of speed
            // closes the port and the connect escapes it: seed 292.)
            line.f.loseEscape = true;
            (void)session.SendCommand("CAT :1");
            line.f.loseEscape = false;
            owedAtStart = heldAtStart = keepSpeed = true;
        }
        bbc.commands.clear();
        return {};
    }

    bool AnswersB() {
        if (Module1::gSerialPortOpen) link.DiscardLateBytes();
        if (!Module1::gSerialPortOpen && !serial::IsReadyReply(link.ConnectBeeb())) return false;
        link.Send_Cmd(serial::BufferSizeCommand());
        std::string reply;
        return link.Get_Response(reply, serial::kMaxReply) && reply == "8192\r";
    }

    // Sectors 0 and 1 of every disc the explorer makes: the free-space map.
    const std::vector<std::uint8_t> kMap = [] {
        std::vector<std::uint8_t> disc = DiscWithHacks(0);
        disc.resize(512);
        return disc;
    }();
    std::mt19937 rng;
    std::mt19937 rngMore;
    std::mt19937 rngReconnect;
    std::mt19937 rngHeld;
    std::mt19937 rngStuck;
    std::mt19937 rngRepeat;
    FakeHost host;
    peer::BbcPeer bbc;
    PtyPeer pty{bbc};
    RandomLine line;
    VirtualClock clock;
    serial::ui::QtSerialPort port;
    PtyPump pump{clock, pty, port};
    serial::SerialLink link{port, clock, pump};
    xfer_test::Host xhost;
    transfer::DiscTransfer transfer{xhost};
    Console console;
    serial::ConsoleSession session{console};
    NoWindows windows;
    serial::LinkCommands commands{link, [this] { return std::vector<serial::PortInfo>{{pty.SlavePath(), pty.SlavePath()}}; },
                                  windows};
    TempDir dir;
    std::int64_t discOutAt = -1, discBackAt = -1, abortAtByte = -1;
    std::int64_t stepStart = 0;
    bool endless = false, pressedAbort = false;
    bool bbcFaults = false, faultFree = false;
    bool clean = false;        // the step was made one with no fault
    bool owedAtStart = false;  // the last step was left as it was
    bool leftInStar = false;   // this step's * command may have lost its Escape
    bool heldAtStart = false;  // ... a read held or a * command stuck: the next step is clean
    bool keepSpeed = false;    // ... at the speed the BBC is stuck at
    int linkSpeed = 19200;
    std::int64_t floodEndsAt = -1;
    std::int64_t trickleGapMs = 0, trickleForMs = 0;
};

}  // namespace

class LineExplorerTest : public QObject {
    Q_OBJECT

public:
    // A long run by hand goes on past QtTest's five minutes for one function.
    static void initMain() { qputenv("QTEST_FUNCTION_TIMEOUT", "86400000"); }

private:
    // The used sectors of the explorer's disc are in the file received.
    static bool ReceivedWhole(const Explorer& e) {
        const std::vector<std::uint8_t> got = xfer_test::ReadFile(e.dir / "r.adf");
        return got.size() >= static_cast<std::size_t>(kUsed * 256) &&
               std::equal(got.begin(), got.begin() + kUsed * 256, e.bbc.disc.begin());
    }

private slots:
    void everyStepKeepsTheLineInStep() {
        // The short run: seeds that each reach, within their steps, a state
        // where one of the line's past faults shows when it is put back.
        struct Run {
            int seed, steps;
        };
        std::vector<Run> runs = {{1, 5}, {4, 3}, {11, 1}, {292, 2}, {1276, 6}};
        // By hand: LINE_EXPLORER_FIRST, LINE_EXPLORER_SEEDS and
        // LINE_EXPLORER_STEPS give a range of seeds instead.
        if (std::getenv("LINE_EXPLORER_FIRST") || std::getenv("LINE_EXPLORER_SEEDS") || std::getenv("LINE_EXPLORER_STEPS")) {
            const int first = EnvInt("LINE_EXPLORER_FIRST", 1);
            const int seeds = EnvInt("LINE_EXPLORER_SEEDS", 3);
            const int steps = EnvInt("LINE_EXPLORER_STEPS", 6);
            runs.clear();
            for (int seed = first; seed < first + seeds; ++seed) runs.push_back({seed, steps});
        }
        // LINE_EXPLORER_ALL=1 goes on to the next seed after a failure and
        // lists every one found.
        const bool all = EnvInt("LINE_EXPLORER_ALL", 0) != 0;
        std::string failures;
        for (const auto [seed, steps] : runs) {
            Explorer e(static_cast<std::uint32_t>(seed));
            for (int i = 0; i < steps; ++i) {
                const std::string failure = e.Step(i);
                if (failure.empty()) continue;
                const std::string text = "seed " + std::to_string(seed) + ", " + failure;
                if (!all) QFAIL(text.c_str());
                qWarning("%s", text.c_str());
                failures += text + "\n";
                break;
            }
        }
        if (!failures.empty()) QFAIL(failures.c_str());
    }

    // The Escape that ends a * command stuck on an empty drive is lost on the
    // line: the BBC stays in the command, where it takes nothing but Escape.
    // The next console command, or the next receive, escapes it again and
    // then runs.
    void aStarCommandWhoseEscapeWasLostIsEscapedAgain() {
        for (const bool receive : {false, true}) {
            Explorer e(7);
            LosesFirstEscape line;
            e.pty.tap = &line;
            e.bbc.emptyDrives = "1";
            e.xhost.receiveFile = e.dir / "r.adf";
            QVERIFY(e.session.SendCommand("CAT :1"));
            QVERIFY(line.lost);
            QCOMPARE(e.host.messages.size(), std::size_t{1});
            QVERIFY2(e.host.messages[0].starts_with("Beeb Not Responding"), e.host.messages[0].c_str());
            QCOMPARE(e.console.text, std::string());
            e.host.messages.clear();
            if (receive) {
                std::filesystem::path file;
                const bool ran = e.transfer.RX_DISC(0, transfer::kDataImage, file);
                QVERIFY2(ran, e.host.messages.empty() ? "" : e.host.messages.back().c_str());
                QVERIFY(ReceivedWhole(e));
                QVERIFY(e.bbc.commands.size() >= 4);
                QCOMPARE(std::vector<std::string>(e.bbc.commands.begin(), e.bbc.commands.begin() + 4),
                         (std::vector<std::string>{"S19200", "**CAT :1", "ESCAPE", "ERROR-ECHO"}));
            } else {
                QVERIFY(e.session.SendCommand("HELP"));
                QCOMPARE(e.console.text, std::string("Escape\r\nOutput of *HELP\n\r\n"));
                QCOMPARE(e.bbc.commands, (std::vector<std::string>{"S19200", "**CAT :1", "ESCAPE", "ERROR-ECHO", "**HELP"}));
            }
            QCOMPARE(e.host.messages, std::vector<std::string>{});
        }
    }

    // A write block whose end the BBC never hears (nor the buffer size
    // question behind it): it answers the CRC of what came once the line is
    // quiet, then drops what comes until the line has been quiet for as long
    // as a PC still sending that block would take to stop. The answer is in
    // doubt, and the chunk is sent again only once the line is quiet, so the
    // BBC takes the write at once: no time-out waiting for the ready marker,
    // no Escape, and the disc holds the file.
    void aWriteBlockWhoseEndIsLostIsSentAgainAtOnce() {
        Explorer e(11);
        LosesBlockEnd line(e.bbc);
        e.pty.tap = &line;
        const std::vector<std::uint8_t> sent = DiscWithHacks(12);
        xfer_test::WriteFile(e.dir / "s.adf", sent);
        e.xhost.sendFile = e.dir / "s.adf";
        const bool ran = e.transfer.TX_DISC(0, transfer::kDataImage);
        QVERIFY2(ran, e.host.messages.empty() ? "" : e.host.messages.back().c_str());
        QVERIFY(line.answered);
        QVERIFY(std::equal(sent.begin(), sent.begin() + kUsed * 256, e.bbc.disc.begin()));
        QCOMPARE(e.transfer.BadCrcs(), std::int64_t{0});
        QCOMPARE(e.transfer.Retries(), std::int64_t{1});
        QCOMPARE(std::count(e.bbc.commands.begin(), e.bbc.commands.end(), std::string("ESC2")), std::ptrdiff_t{0});
    }

    // One step beside the draws, placed by hand: a receive given up after
    // three minutes with the disc out, a console command while the BBC still
    // waits for the disc, then a receive with the disc put back while it
    // opens, or at the very moment the first receive gives up. The BBC then
    // answers the old read and every question it held: none of that is
    // taken for a later exchange's answer, and the receive that follows
    // moves every used sector.
    void aReadAnsweredLateIsNeverTheNextExchanges() {
        // The moment the first receive gives up, the same on every run of the
        // driven clock: measured by the first journey, used by the others.
        std::int64_t givenUpAt = -1;
        // -1: the disc goes back in during the next receive's opening; else
        // this long before the first receive gives up: its answer lands as
        // the wait for it ends.
        for (const int backBeforeGiveUpMs : {-1, 1}) {
            const std::string row = "disc back " + std::to_string(backBeforeGiveUpMs) + " ms before the give-up: ";
            Explorer e(7);
            e.line.Start(LineFaults{});
            e.xhost.receiveFile = e.dir / "r.adf";
            bool out = false;
            std::int64_t backAt = backBeforeGiveUpMs >= 0 ? givenUpAt - backBeforeGiveUpMs : -1;
            e.pump.onEvents = [&] {
                // Out once the map has been read, so that the first chunk's read waits.
                if (!out && !e.bbc.commands.empty() && e.bbc.commands.back() == "A0/0/2") {
                    out = true;
                    e.bbc.discIn = false;
                }
                if (out && backAt >= 0 && !e.bbc.discIn && e.clock.now >= backAt) e.bbc.InsertDisc(e.clock.now);
            };
            std::filesystem::path file;
            const bool firstRan = e.transfer.RX_DISC(0, transfer::kDataImage, file);
            QVERIFY2(!firstRan, row.c_str());
            QCOMPARE(e.host.messages, std::vector<std::string>{"Error reading sectors 0 to 31"});
            // Put back a moment before the give-up, the disc's answer came too late for it.
            QCOMPARE(e.bbc.discIn, backBeforeGiveUpMs >= 0);
            if (backBeforeGiveUpMs < 0) {
                givenUpAt = e.clock.now;
                // The console meanwhile: the BBC is still in the read, so nothing is sent.
                e.host.messages.clear();
                QVERIFY(e.session.SendCommand("CAT"));
                QCOMPARE(e.host.messages.size(), std::size_t{1});
                QVERIFY2(e.host.messages[0].starts_with("Beeb Not Responding"), e.host.messages[0].c_str());
                QCOMPARE(e.console.text, std::string());
                backAt = e.clock.now + 1000;
            }
            e.host.messages.clear();
            const bool ran = e.transfer.RX_DISC(0, transfer::kDataImage, file);
            QVERIFY2(ran, (row + (e.host.messages.empty() ? "" : e.host.messages.back())).c_str());
            QVERIFY2(e.host.messages.empty(), row.c_str());
            QVERIFY2(ReceivedWhole(e), row.c_str());
            // The console's next command shows its own output.
            e.console.text.clear();
            QVERIFY(e.session.SendCommand("EX"));
            QCOMPARE(e.console.text, std::string("Output of *EX\n\r\n"));
        }
    }
};

SECTROVE_QTEST_MAIN(LineExplorerTest)
#include "line_explorer_test.moc"
