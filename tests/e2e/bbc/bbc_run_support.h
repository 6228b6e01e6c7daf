// What the application-side runs against the emulated BBC share: checks
// printed as they hold or fail, a host that prints and records the messages
// the user would see, a progress window that shows nothing, and reading
// files and arguments. Each run is one program, so the state here is its own.
#pragma once

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "disc/host_services.h"
#include "disc/module1.h"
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
