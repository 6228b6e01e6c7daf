/*
 * Turns link traffic into trace lines and puts each one in the trace window and then, while a
 * trace file is open, in that file. DumpHex cuts raw bytes into rows of 16 and hands each to
 * ShowData, which stamps it, trims the window's text and writes. The window pointer, the file and
 * their flags are globals in Module1, so gTraceFileOpen has to change together with gTraceFile
 * whenever the file is opened or closed.
 */
#include "link/link_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "disc/host_services.h"

namespace serial {

namespace {

// Held inside a function so that it is built on first use, whatever the order in which static
// objects are initialised.
TraceStamp& Stamp() {
    static TraceStamp stamp;
    return stamp;
}

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

// --- the trace file -----------------------------------------------------------------

bool TraceFile::Open(const std::string& path) {
    // Closing first means that a failed open leaves no file open; the path of the earlier file
    // stays in mPath.
    Close();
    // Non-blocking so that a FIFO cannot hold the open; it is refused below.
    posix_io::UniqueFd fd = posix_io::OpenFd(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    ::fcntl(fd.Get(), F_SETFL, O_WRONLY | O_APPEND);
    mFd = std::move(fd);
    mPath = path;
    return true;
}

void TraceFile::Close() {
    mFd.Reset();
}

bool TraceFile::Write(std::string_view bytes) {
    if (!mFd) return false;
    // write may take only part of the bytes, so the loop carries on with the rest, and a call
    // interrupted by a signal is repeated.
    while (!bytes.empty()) {
        const ssize_t n = ::write(mFd.Get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// --- texts ---------------------------------------------------------------------------

void SetTraceStamp(TraceStamp stamp) { Stamp() = std::move(stamp); }

void ResetTrace() {
    SetTraceStamp(nullptr);
    Module1::frmTr = nullptr;
    Module1::gTraceFile.Close();
}

std::string DumpHexRow(std::string_view rowBytes, std::int64_t offset, bool transmit) {
    std::string row(transmit ? "TX: " : "RX: ");
    // Offset 65552 (hex 10010) shows as 0010.
    const auto shown = static_cast<unsigned>(offset & 0xFFFF);
    for (int shift = 12; shift >= 0; shift -= 4) row.push_back(kHex[(shown >> shift) & 0xF]);
    row += " : ";
    for (std::size_t i = 0; i < 16; ++i) {
        if (i < rowBytes.size()) {
            const auto b = static_cast<std::uint8_t>(rowBytes[i]);
            row.push_back(kHex[b >> 4]);
            row.push_back(kHex[b & 0xF]);
            row.push_back(' ');
        } else {
            // Blank cells keep the character column aligned when the last row is short.
            row += "   ";
        }
    }
    row.push_back(' ');
    for (std::size_t i = 0; i < rowBytes.size() && i < 16; ++i) {
        // Byte C1 loses its top bit and shows as "A"; 8D becomes 13 and shows as a dot.
        const int c = static_cast<std::uint8_t>(rowBytes[i]) & 127;
        row.push_back(c < 32 || c == 127 ? '.' : static_cast<char>(c));
    }
    return row;
}

std::string TraceLine(std::string_view stamp, std::string_view text) {
    std::string line;
    line.reserve(stamp.size() + 1 + text.size() + 4);
    auto add = [&line](std::string_view part) {
        for (char c : part) {
            line.push_back(c);
            if (c == '\r') line.push_back('\n');
        }
    };
    add(stamp);
    line.push_back(' ');
    add(text);
    return line;
}

std::string TraceRecord(std::string_view line) {
    const std::string_view kept = line.substr(0, kMaxRecordLine);
    // The cut comes before the cast, so the length always fits one byte: a line of 300 bytes is
    // stored as 255 and its first 255 bytes.
    std::string record(1, static_cast<char>(kept.size()));
    record.append(kept);
    return record;
}

bool OpenTraceFile(const std::string& path) {
    if (Module1::gTraceFileOpen) {
        Module1::gTraceFile.Close();
        Module1::gTraceFileOpen = false;
    }
    if (!Module1::gTraceFile.Open(path)) {
        host::ShowMessage("Cannot Open Trace File : " + path);
        return false;
    }
    Module1::gTraceFileOpen = true;
    return true;
}

void TraceWindowClosed() {
    Module1::gTraceWindow = false;
    if (Module1::gTraceFileOpen) {
        Module1::gTraceFile.Close();
        Module1::gTraceFileOpen = false;
    }
}

}  // namespace serial

namespace Module7 {

void ShowData(const std::string& text) {
    if (!Module1::gTraceWindow || !Module1::frmTr) return;
    const serial::TraceStamp& stamp = serial::Stamp();
    // Calling an empty std::function throws, so the stamp is tested first.
    const std::string line = serial::TraceLine(stamp ? stamp() : std::string(), text);
    // Trimming happens before the append, so the text may exceed the limit by the newest line
    // until the next call.
    if (Module1::frmTr->TextLength() > serial::kTraceKeep) Module1::frmTr->RemoveFront(serial::kTraceCut);
    host::ProcessEvents();
    // The window may have closed while events ran; the line then has nowhere to go.
    if (!Module1::gTraceWindow || !Module1::frmTr) return;
    Module1::frmTr->Append(line);
    if (Module1::gTraceFileOpen && !Module1::gTraceFile.Write(serial::TraceRecord(line))) {
        // The file is given up after one failed write, so later lines go to the window alone and
        // the message is not repeated for each.
        const std::string path = Module1::gTraceFile.Path();
        Module1::gTraceFile.Close();
        Module1::gTraceFileOpen = false;
        host::ShowMessage("Cannot Write Trace File : " + path);
    }
}

void DumpHex(std::string_view data, bool transmit) {
    for (std::size_t offset = 0; offset < data.size(); offset += 16) {
        const std::string row = serial::DumpHexRow(data.substr(offset, 16), static_cast<std::int64_t>(offset), transmit);
        // Tested for every row, because ShowData processes events and the window may close in the
        // middle of a dump.
        if (Module1::gTraceWindow) ShowData(row + '\r');
    }
}

}  // namespace Module7
