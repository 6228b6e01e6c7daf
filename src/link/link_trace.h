// The link trace: dated lines and hex dump rows of the link's traffic, written
// to the trace window and, while that window is open, to a trace file.
//
// Nothing is traced while the trace window is closed (Module1::gTraceWindow
// false); writers test that flag before they build any text. A trace call
// processes pending events once, so the window may close under it: the line
// is then dropped.
//
//   if (Module1::gTraceWindow) Module7::ShowData("Waiting for CRC\r");
//   Module7::DumpHex(command, true);            // "TX: 0000 : 41 30 0D ..." rows
//
// Trace file: one record per line, a byte holding the line's length and then
// the line's bytes (a line longer than 255 bytes is cut to 255).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "disc/module1.h"
#include "disc/unique_fd.h"

namespace serial {

// The trace window's text area, as the trace writes to it. Lengths count
// characters of the text as appended (CR and LF included).
class TraceWindow {
public:
    virtual ~TraceWindow() = default;
    virtual std::int64_t TextLength() const = 0;
    virtual void RemoveFront(std::int64_t count) = 0;
    virtual void Append(const std::string& line) = 0;
};

// The open trace file (append only).
class TraceFile {
public:
    TraceFile() = default;
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;
    ~TraceFile() { Close(); }

    // Opens or creates a regular file for appending. False (and closed) when it
    // cannot be opened or is not a regular file (a FIFO would block the link).
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return static_cast<bool>(mFd); }
    const std::string& Path() const { return mPath; }
    // Writes all bytes; false on a write error.
    bool Write(std::string_view bytes);

private:
    posix_io::UniqueFd mFd;
    std::string mPath;
};

// The date and time at the start of each trace line: the short date, a blank
// and the long time, read once per line. Installed by the windows; the
// default gives an empty stamp.
using TraceStamp = std::function<std::string()>;
void SetTraceStamp(TraceStamp stamp);

// Longest line a trace file record can hold.
inline constexpr std::size_t kMaxRecordLine = 255;
// The window's text is cut by kTraceCut characters once it holds more than kTraceKeep.
inline constexpr std::int64_t kTraceKeep = 32000;
inline constexpr std::int64_t kTraceCut = 4096;

// One hex dump row (without its CR) of up to 16 bytes found at offset of the
// dumped string: "TX: " or "RX: ", the offset in four upper-case hex digits
// (the last four for offsets of 65536 and more), " : ", 16 cells of three
// characters, a blank, then each byte's low seven bits as a character ("."
// below 32 and for 127).
std::string DumpHexRow(std::string_view rowBytes, std::int64_t offset, bool transmit);
// A trace line: stamp, a blank, the text, with an LF inserted after every CR.
std::string TraceLine(std::string_view stamp, std::string_view text);
// A trace file record: the line's length in one byte, then the line (cut to
// 255 bytes).
std::string TraceRecord(std::string_view line);

// Opens the trace file chosen by the user, closing one that is open. A file
// that cannot be opened is reported ("Cannot Open Trace File : " + path) and
// leaves no trace file open.
bool OpenTraceFile(const std::string& path);
// The trace window closes: nothing is traced any more and the trace file is closed.
void TraceWindowClosed();
// No trace window or file and no stamp, as at start-up; part of Module1::ResetAll.
void ResetTrace();

}  // namespace serial

namespace Module1 {
// The trace window opened last; null once it has gone. Used only while
// gTraceWindow is set.
inline serial::TraceWindow* frmTr = nullptr;
// The open trace file; gTraceFileOpen says whether it is open.
inline serial::TraceFile gTraceFile;
}  // namespace Module1

namespace serial {
inline const bool kTraceResetRegistered = Module1::AddResetter(&ResetTrace);
}  // namespace serial

namespace Module7 {
// Appends one trace line built from text to the window and, when a trace file
// is open, to the file. Does nothing while the trace window is closed.
void ShowData(const std::string& text);
// Writes data as hex dump rows ("TX: " when transmit, else "RX: "), each a
// trace line of its own.
void DumpHex(std::string_view data, bool transmit);
}  // namespace Module7
