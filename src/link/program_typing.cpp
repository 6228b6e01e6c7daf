/*
 * Types a program into the BBC over the serial line at 1200 baud and then puts the port back to
 * full speed. cmdOK_Action takes the operation gate, reopens the port at typing speed, runs one of
 * the two typing routines and finishes with EndRun. Cancelling works through the shared flag
 * Module1::TXAbort: the loops process events so that it can be set while they run, and test it
 * between lines or bytes.
 */
#include "link/program_typing.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "disc/host_services.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "link/link_protocol.h"
#include "link/running_flag.h"
#include "link/serial_link.h"

namespace serial {

namespace {

constexpr int kBytePauseMs = 10;
const std::string kStars = "REM ******************************";

// The closing lines after zaradovo.bas; the first is a lone CR, which also
// ends a line that a cancel cut short.
const std::vector<std::string> kCompletedRows = {
    "",
    kStars,
    "REM File Transfer Complete",
    "REM Type SAVE \"RIZEDIZ\" to save file",
    "REM Then RUN to start program",
    kStars,
    "*FX 2,0",
};
// "*FX 2,0" has to stay last, here and in the list above: it turns the BBC's input from the serial
// line back to the keyboard, so rows after it would not be taken as typing.
const std::vector<std::string> kCancelledRows = {
    "",
    kStars,
    "REM File Transfer Aborted",
    kStars,
    "*FX 2,0",
};

// An empty file gives an empty string, which callers can tell from the nullopt of a failed read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

// CR, LF and CR LF each end a line, and an end at the very end of the text adds no empty line. "A"
// CR LF "B" gives A with readTo 3 and B with readTo 4; readTo counts the line end too, so the last
// line brings the progress bar to 100.
std::vector<ProgramLine> ProgramLines(std::string_view text) {
    std::vector<ProgramLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back({std::string(text.substr(start)), static_cast<std::int64_t>(text.size())});
            break;
        }
        std::size_t next = end + 1;
        if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        lines.push_back({std::string(text.substr(start, end - start)), static_cast<std::int64_t>(next)});
        start = next;
    }
    return lines;
}

std::string_view ProgramTitle(BbcProgram program) {
    return program == BbcProgram::Transfer ? "Send Basic Program" : "Send Format Program";
}

std::string_view ProgramResource(BbcProgram program) {
    return program == BbcProgram::Transfer ? "zaradovo.bas" : "Aform";
}

// Although const, this writes the shared flag: a stop request stays recorded in TXAbort until
// something clears it.
bool ProgramTyping::Cancelled() const {
    // Closing the program asks the running operation to stop: taken as Cancel.
    if (ops::AbortRequested()) Module1::TXAbort = true;
    return Module1::TXAbort;
}

bool ProgramTyping::FindResource(std::filesystem::path& path) const {
    const std::string name(ProgramResource(mProgram));
    const std::optional<std::filesystem::path> folder = Module1::GetResourceFolder();
    path = (folder ? *folder : Module1::ResourceFolderPath()) / name;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return true;
    host::ShowMessage(name + " not found at " + path.string());
    return false;
}

void ProgramTyping::cmdOK_Action() {
    // Events are processed during a run, so "Go" can arrive again inside it; that second call ends
    // here.
    if (mRunning) return;
    // The hold lives until this function returns, and so covers EndRun as well.
    std::optional<ops::Hold> hold = ops::TryAcquire(std::string(ProgramTitle(mProgram)));
    if (!hold) return;
    RunningFlag running(mRunning);

    SerialLink& link = Current();
    SerialPort& port = link.Port();
    // A cancel left over from an earlier run must not stop this one.
    Module1::TXAbort = false;
    if (Module1::gSerialPortOpen) link.ClosePort();
    port.SetBaudRate(kTypingSpeed);
    port.SetFraming8N1();
    if (!port.Open()) {
        Module1::gSerialPortOpen = false;
        host::ShowMessage("Error Opening Serial Port");
        return;  // the window stays; "Go" may be pressed again
    }
    Module1::gSerialPortOpen = true;

    if (mProgram == BbcProgram::Transfer) TypeTransferProgram();
    else TypeFormatProgram();
    // Reached however the typing went, a missing file or a cancel included, so the port does not
    // stay at typing speed.
    EndRun();
}

void ProgramTyping::TypeTransferProgram() {
    SerialLink& link = Current();
    std::filesystem::path path;
    if (!FindResource(path)) return;
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) {
        host::ShowMessage("Cannot Open File : " + path.string());
        return;
    }
    const auto length = static_cast<double>(text->size());
    mWindow.SetBar(0);
    for (const ProgramLine& line : ProgramLines(*text)) {
        if (Cancelled()) break;
        link.Send_Cmd(line.text + kCr);
        // Tested again after sending, since a cancel closes the window and the bar is then left
        // alone. An empty file never gets here, so length is not zero in the division.
        if (!Cancelled()) mWindow.SetBar(100.0 * static_cast<double>(line.readTo) / length);
        host::ProcessEvents();
    }
    if (text->empty()) mWindow.SetBar(100);

    // Taken before the flag is cleared, because it chooses the closing rows; calling Cancelled()
    // after the clearing could set the flag again while the program is closing.
    const bool cancelled = Cancelled();
    // The closing lines go out after a cancel too: the BBC gets its keyboard back.
    Module1::TXAbort = false;
    for (const std::string& row : cancelled ? kCancelledRows : kCompletedRows) link.Send_Cmd(row + kCr);
}

void ProgramTyping::TypeFormatProgram() {
    SerialLink& link = Current();
    for (std::string_view line : kFormatLoader) link.Send_Cmd(std::string(line) + kCr);
    if (Cancelled()) return;

    std::filesystem::path path;
    if (!FindResource(path)) return;
    const std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) {
        host::ShowMessage("Cannot Open File : " + path.string());
        return;
    }
    const auto length = static_cast<double>(bytes->size());
    mWindow.SetBar(0);
    // The file goes out byte by byte as it is, with no line splitting and no CR added, unlike the
    // loader lines before it.
    for (std::size_t position = 0; position < bytes->size() && !Cancelled();) {
        link.Send_Char(std::string_view(*bytes).substr(position, 1));
        ++position;
        // A byte of ten bits takes about 8.3 ms at 1200 baud, so this pause is a little longer
        // than one byte's time.
        link.PauseFor(kBytePauseMs);
        if (!Cancelled()) mWindow.SetBar(100.0 * static_cast<double>(position) / length);
        host::ProcessEvents();
    }
    if (bytes->empty()) mWindow.SetBar(100);
}

void ProgramTyping::EndRun() {
    SerialLink& link = Current();
    SerialPort& port = link.Port();
    // The last characters must leave at 1200 baud, before the switch.
    port.Drain();
    port.SetBaudRate(kFullSpeed);
    port.SetFraming8N1();
    port.Poll();
    port.Close();
    // The flag follows the reopen's real result: a port that did not open is
    // connected afresh by the next link command.
    Module1::gSerialPortOpen = port.Open();
    // After a cancel CloseWindow has been called already, so it must bear a second call.
    mWindow.CloseWindow();
}

void ProgramTyping::cmdCancel_Action() {
    // Only the flag is set here; a run in progress sees it at its next test and restores the port
    // itself through EndRun.
    Module1::TXAbort = true;
    mWindow.CloseWindow();
}

}  // namespace serial
