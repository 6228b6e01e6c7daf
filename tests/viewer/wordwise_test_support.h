// Helpers for the WordWise preview's tests: documents written in a readable
// notation, a view sink that records text and style runs, and a preview run.
//
// Notation of Doc(): '{' is byte 2 (a command starts), '}' byte 7 (it ends),
// '\n' byte 13 (end of paragraph), '\t' byte 221 (tab); every other character
// is its own byte. Raw bytes are added with std::string concatenation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/view_sink.h"
#include "viewer/wordwise_preview.h"

namespace wwtest {

inline std::string Doc(std::string_view notation) {
    std::string bytes;
    for (char ch : notation) {
        switch (ch) {
        case '{': bytes += '\x02'; break;
        case '}': bytes += '\x07'; break;
        case '\n': bytes += '\x0D'; break;
        case '\t': bytes += static_cast<char>(221); break;
        default: bytes += ch; break;
        }
    }
    return bytes;
}

// A run of text in one style, as the view received it.
struct Run {
    std::string text;
    bool underline = false;
    bool bold = false;
    bool operator==(const Run&) const = default;
};

class RecordingSink final : public viewer::ViewSink {
public:
    void ShowData(std::string_view chunk) override {
        ++chunks;
        if (!open) {
            ++writesWhileClosed;
            return;
        }
        text += chunk;
        if (chunk.empty()) return;
        if (!runs.empty() && runs.back().underline == underline && runs.back().bold == bold)
            runs.back().text += chunk;
        else
            runs.push_back({std::string(chunk), underline, bold});
        if (closeAfterChunks > 0 && chunks >= closeAfterChunks) open = false;
    }
    bool Open() const override { return open; }
    void SetTitle(const std::string& t) override { title = t; }
    void SetName(const std::string& n) override { name = n; }
    void SetUnderline(bool on) override { underline = on; }
    void SetBold(bool on) override { bold = on; }

    std::string text;  // every chunk, as given (CR line ends)
    std::vector<Run> runs;
    std::string title, name;
    bool underline = false, bold = false;
    bool open = true;
    int chunks = 0;
    int closeAfterChunks = 0;  // the window closes after this many chunks (0: never)
    int writesWhileClosed = 0;
};

inline viewer::ViewSubject Subject(const std::string& bytes, std::uint32_t load = 0xFFFFFFFFu,
                                   std::uint32_t exec = 0xFFFFFFFFu) {
    viewer::ViewSubject s;
    s.name = "LETTER";
    s.load = load;
    s.exec = exec;
    s.length = static_cast<std::int64_t>(bytes.size());
    s.startSector = 7;
    s.bytes.assign(bytes.begin(), bytes.end());
    return s;
}

// The preview of a document (already in bytes) as the view receives it.
inline std::string Preview(const std::string& bytes, RecordingSink* into = nullptr) {
    RecordingSink local;
    RecordingSink& sink = into ? *into : local;
    viewer::ShowWordwise(Subject(bytes), sink);
    return sink.text;
}

// The preview split at its CRs: one string per printed line; the text after
// the last CR is the last element (empty when the output ends with a CR).
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char ch : text) {
        if (ch == '\r')
            lines.emplace_back();
        else
            lines.back() += ch;
    }
    return lines;
}

inline std::vector<std::string> PreviewLines(std::string_view notation) { return Lines(Preview(Doc(notation))); }

inline std::string Spaces(std::size_t n) { return std::string(n, ' '); }

}  // namespace wwtest
