// A view sink for tests: records every chunk, the title and the name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/view_sink.h"

class CaptureSink final : public viewer::ViewSink {
public:
    void ShowData(std::string_view chunk) override {
        chunks.emplace_back(chunk);
        if (closeAfter >= 0 && static_cast<int>(chunks.size()) >= closeAfter) open = false;
    }
    bool Open() const override { return open; }
    void SetTitle(const std::string& t) override { title = t; }
    void SetName(const std::string& n) override { name = n; }

    std::string All() const {
        std::string all;
        for (const auto& c : chunks) all += c;
        return all;
    }

    std::vector<std::string> chunks;
    std::string title, name;
    bool open = true;
    int closeAfter = -1;  // the sink closes once this many chunks arrived
};

inline viewer::ViewSubject SubjectOf(std::string name, std::vector<std::uint8_t> bytes,
                                     std::vector<std::uint8_t> after = {}) {
    viewer::ViewSubject s;
    s.name = std::move(name);
    s.length = static_cast<std::int64_t>(bytes.size());
    s.bytes = std::move(bytes);
    s.after = std::move(after);
    return s;
}

inline std::vector<std::uint8_t> BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// One line of a tokenised BASIC program: number high, number low, length, text, CR.
inline std::vector<std::uint8_t> BasicLine(unsigned number, const std::vector<std::uint8_t>& text) {
    std::vector<std::uint8_t> b{static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number & 0xFF),
                                static_cast<std::uint8_t>(text.size() + 4)};
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0x0D);
    return b;
}

// A tokenised program: CR, the lines, and the end marker &FF unless left out.
inline std::vector<std::uint8_t> BasicProgram(const std::vector<std::vector<std::uint8_t>>& lines,
                                              bool endMarker = true) {
    std::vector<std::uint8_t> p{0x0D};
    for (const auto& l : lines) p.insert(p.end(), l.begin(), l.end());
    if (endMarker) p.push_back(0xFF);
    return p;
}
