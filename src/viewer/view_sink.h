// Where a text view's output goes, and what a view shows.
//
// Every text view (text, hex dump, BASIC, free-space map, WordWise preview,
// catalogue listings, disassembly) is a producer: plain C++ that writes its
// whole output through a ViewSink and never learns whether the sink fills a
// view window or an output file ("View As ... To Disc").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

class ViewSink {
public:
    virtual ~ViewSink() = default;

    // One chunk of output, any length. Producers end each line with CR (13);
    // the sink inserts an LF after every CR, in the window and the file alike.
    // Every byte of a chunk is one character, the byte's value being its code
    // point (ISO 8859-1): a view of disc bytes shows &A3 as "£". The output file
    // holds the characters as UTF-8.
    virtual void ShowData(std::string_view chunk) = 0;
    // False once the sink takes nothing more: its window was closed while the
    // view was produced, or its output file failed. A producer stops then.
    virtual bool Open() const = 0;

    // The view window's title and the view's name (the default name of Save File).
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetName(const std::string& name) = 0;

    // Underline and bold of the text appended from now on. Only the WordWise
    // preview sets them, and they are cleared when the preview ends.
    virtual void SetUnderline(bool on) { (void)on; }
    virtual void SetBold(bool on) { (void)on; }
    // Widens the view window by that many pixels (the WordWise preview's wider
    // page); a sink without a window ignores it.
    virtual void GrowWidth(int pixels) { (void)pixels; }
};

// What a view request is about: the selected file (or directory) row of the
// list, or the directory shown in the tree.
struct ViewSubject {
    std::string name;             // the entry's name as stored; for a listing the directory's own name (GetDirName)
    std::int64_t startSector = 0; // the entry's first sector; a directory's sector for listings
    std::int64_t length = 0;      // the catalogue's length
    std::uint32_t load = 0;
    std::uint32_t exec = 0;
    bool isDirectory = false;
    // The file's bytes, read once when the request was made (clipped to the
    // disc), so a disc changed while the view is produced cannot feed it stale
    // sectors. Empty for directory views, which read the catalogue themselves.
    std::vector<std::uint8_t> bytes;
    // The few disc bytes that follow the file (clipped to the disc), for views
    // that look a little past its end as the disc holds it (the BASIC listing).
    std::vector<std::uint8_t> after;
};

// A producer writes one view of the subject through the sink and returns when
// its whole output has passed through it (or the sink has closed).
using Producer = std::function<void(const ViewSubject& subject, ViewSink& sink)>;

}  // namespace viewer
