// Typing the BBC-side programs into a BBC Micro whose keyboard input the user
// has switched to its serial port (*FX 2,1) at 1200 baud:
//
// - the transfer program: the lines of the resource "zaradovo.bas", each
//   followed by CR, then closing lines that stand on the BBC's screen (save it
//   as "RIZEDIZ", then RUN it) and "*FX 2,0", which gives the BBC its keyboard
//   back;
// - the format program: a five-line BASIC loader, typed and RUN, then the raw
//   bytes of the resource "Aform", which the loader stores at &2FB3, sums and
//   calls.
//
//   serial::ProgramTyping typing(serial::BbcProgram::Transfer, window);
//   typing.cmdOK_Action();      // "Go": returns when the run is over
//   typing.cmdCancel_Action();  // "Cancel" or the close box, also during a run
//
// Nothing is read back: the typing is blind, paced at one character or byte
// per 10 ms of the link's clock at least. A run opens the port at 1200 baud
// (closing it first when open) and ends with it open at 19200 baud, so the
// next link command goes straight to the transfer program. A run is a long
// operation: it holds the operation gate, so no link exchange starts inside
// it; closing the program during it stops the run as Cancel does.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace serial {

enum class BbcProgram {
    Transfer,  // "Send Basic Program": zaradovo.bas
    Format,    // "Send Format Program": the loader, then Aform
};

// What a run does to its window.
class TypingWindow {
public:
    virtual ~TypingWindow() = default;
    // The progress bar, 0 to 100.
    virtual void SetBar(double percent) = 0;
    // The run is over: the window closes.
    virtual void CloseWindow() = 0;
};

// The loader typed before Aform, one line each, without their CRs.
inline constexpr std::array<std::string_view, 6> kFormatLoader = {
    "10CLS:P.\"Please Wait ...\";:*DISC",
    "20T%=0:F.A%=0TO&1669:C%=GET:T%=(T%+C%)AND255:A%?&2FB3=C%",
    "30IF A% MOD 128 = 0 THEN VDU 46",
    "40N.:*FX2,0",
    "50IFT%=206 CALL &2FB3 ELSE PRINT\"TRANSFER CORRUPT - PLEASE TRY AGAIN\"",
    "RUN",
};

// One line of a program text, and the bytes of the text read once it and its
// line end have been read.
struct ProgramLine {
    std::string text;
    std::int64_t readTo = 0;
};
// The lines of a program text: line ends may be LF, CR LF or a lone CR; a
// final line without a line end counts. Each line as the text holds it.
std::vector<ProgramLine> ProgramLines(std::string_view text);

// The window title of a program's window, which names its operation.
std::string_view ProgramTitle(BbcProgram program);
// The resource file a program types.
std::string_view ProgramResource(BbcProgram program);

class ProgramTyping {
public:
    ProgramTyping(BbcProgram program, TypingWindow& window) : mProgram(program), mWindow(window) {}

    // "Go": the whole run. Does nothing while a run is in progress, or while
    // another operation holds the gate.
    void cmdOK_Action();
    // "Cancel" and the window's close box: the run in progress (if any) stops
    // at its next character or byte, and the window closes.
    void cmdCancel_Action();
    bool Running() const { return mRunning; }

private:
    // The resource's path (looked up in the resource folder, or where that
    // folder is expected when it is missing); false when there is no such file
    // (reported with the path).
    bool FindResource(std::filesystem::path& path) const;
    void TypeTransferProgram();
    void TypeFormatProgram();
    void EndRun();
    // The run is to stop: Cancel was pressed, or the program is closing.
    bool Cancelled() const;

    BbcProgram mProgram;
    TypingWindow& mWindow;
    bool mRunning = false;
};

}  // namespace serial
