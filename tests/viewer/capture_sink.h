// A view sink for tests: records every chunk, the title and the name.
#pragma once

#include <string>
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
