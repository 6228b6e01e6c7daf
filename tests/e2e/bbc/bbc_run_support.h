// What the application-side runs against the emulated BBC share: checks
// printed as they hold or fail, a host that prints and records the messages
// the user would see, a progress window that shows nothing, and reading
// files and arguments. Each run is one program, so the state here is its own.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "disc/host_services.h"
#include "disc/module1.h"
#include "link/link_port.h"
#include "transfer/disc_transfer.h"

namespace bbcrun {

inline int gFailures = 0;
inline void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++gFailures;
}

// The bytes as printable text, line ends shown.
inline std::string Visible(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (u < 32 || u > 126) out += "?";
        else out.push_back(c);
    }
    return out;
}

// Messages printed and recorded; events run through Qt.
class PrintingHost final : public host::MessageBoxes, public host::EventPump {
public:
    void Show(const std::string& text, const std::string& title) override {
        std::printf("message [%s]: %s\n", title.c_str(), Visible(text).c_str());
        messages.push_back(text);
    }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    void ProcessEvents() override { QCoreApplication::processEvents(); }
    std::vector<std::string> messages;
};

// The run's host services: `host` shows the messages and runs the events.
inline void InstallHost(PrintingHost& host) {
    host::Services services;
    services.messages = &host;
    services.events = &host;
    host::Install(services);
    Module1::Init();
}

// The transfer's progress window, showing nothing.
class QuietProgress final : public transfer::ProgressWindow {
public:
    void Open() override { Module1::TXAbort = false; }
    void SetTitle(const std::string&) override {}
    void SetBlockText(const std::string&) override {}
    void SetTotalText(const std::string&) override {}
    void SetRetries(std::int64_t) override {}
    void SetBadCrcs(std::int64_t) override {}
    void SetBadSectors(std::int64_t) override {}
    void SetProgress(double) override {}
    void Finish() override {}
    void Close() override {}
};

// The port behind pty_bridge.py, with the wire a pseudo-terminal lacks. The
// bridge hands bytes on with the speed it sees when it reads them, and on a
// loaded machine it may read them late: bytes written at 1200 baud would then
// reach the BBC at the speed set after them. So a drain returns only once the
// bridge has taken every byte written (its PORT.taken file), as a real drain
// returns once the last byte has left; and a change of speed on the open port
// returns once the bridge has seen it, so that the BBC's answer is heard at
// the new speed. A bridge that has not done so within `giveUp` fails the
// run's checks. Without the file (another bridge, a real port) it is the
// port as it is.
class BridgedPort final : public serial::SerialPort {
public:
    explicit BridgedPort(serial::SerialPort& inner, std::chrono::milliseconds giveUp = std::chrono::minutes(1))
        : mInner(inner), mGiveUp(giveUp) {
        mInner.SetDataAvailable([this] { DataAvailable(); });
        mInner.SetPortLost([this] { PortLost(); });
    }
    void SetPort(const std::string& location) override {
        mInner.SetPort(location);
        mTakenFile = location + ".taken";
        const Taken now = ReadTaken();
        mWritten = now.bytes > 0 ? now.bytes : 0;
    }
    std::string Port() const override { return mInner.Port(); }
    bool Open() override {
        const bool opened = mInner.Open();
        if (opened) WaitForSpeed(mInner.BaudRate());
        return opened;
    }
    void Close() override { mInner.Close(); }
    bool IsOpen() const override { return mInner.IsOpen(); }
    void SetBaudRate(int baud) override {
        mInner.SetBaudRate(baud);
        if (mInner.IsOpen()) WaitForSpeed(baud);
    }
    int BaudRate() const override { return mInner.BaudRate(); }
    void SetFraming8N1() override { mInner.SetFraming8N1(); }
    void Write(std::string_view bytes) override {
        if (mInner.IsOpen()) mWritten += static_cast<std::int64_t>(bytes.size());
        mInner.Write(bytes);
    }
    void Drain() override {
        mInner.Drain();
        if (mInner.IsOpen())
            WaitFor([&](const Taken& t) { return t.bytes >= mWritten; },
                    "every byte written (" + std::to_string(mWritten) + " bytes)");
    }
    std::string ReadAll() override { return mInner.ReadAll(); }
    void Poll() override { mInner.Poll(); }

private:
    struct Taken {
        std::int64_t bytes = -1;
        int speed = 0;
    };
    Taken ReadTaken() const {
        Taken t;
        std::ifstream in(mTakenFile);
        if (!(in >> t.bytes >> t.speed)) t.bytes = -1;
        return t;
    }
    void WaitForSpeed(int baud) {
        WaitFor([baud](const Taken& t) { return t.speed == baud; }, "the port's speed (" + std::to_string(baud) + " baud)");
    }
    // Waits until the bridge's file says `done`, saying so when it has to
    // (a check that holds the bridge back knows from it that the run waits).
    // A bridge that is running takes far less than the limit (a minute by
    // default); past it the run's checks fail, naming what was waited for
    // and what the bridge had taken, and the run goes on.
    template <class Done>
    void WaitFor(Done done, const std::string& what) {
        Taken now = ReadTaken();
        if (now.bytes < 0 || done(now)) return;
        std::printf("waiting for the bridge to take %s\n", what.c_str());
        std::fflush(stdout);
        const auto giveUp = std::chrono::steady_clock::now() + mGiveUp;
        while (!done(now = ReadTaken())) {
            if (std::chrono::steady_clock::now() > giveUp) {
                const std::string seen = now.bytes < 0 ? "its file could not be read"
                                                       : "it had taken " + std::to_string(now.bytes) + " bytes and " +
                                                             std::to_string(now.speed) + " baud";
                Check(false, "the bridge took " + what + " in time: " + seen);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    serial::SerialPort& mInner;
    std::chrono::milliseconds mGiveUp;
    std::string mTakenFile;
    std::int64_t mWritten = 0;
};

inline std::vector<std::uint8_t> ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The value after --name on the command line, or `fallback`.
inline std::string Arg(int argc, char** argv, const std::string& name, const std::string& fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == "--" + name) return argv[i + 1];
    return fallback;
}

}  // namespace bbcrun
