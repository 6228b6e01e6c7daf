// The WordWise preview (view kind 14): a WordWise document shown formatted,
// page by page, through the view's sink.
#pragma once

#include <string>

#include "viewer/view_sink.h"
#include "viewer/wordwise_formatter.h"

namespace viewer {

// Hands the formatter's characters to a view sink, a run of one style per
// chunk, so the sink is called once per run instead of once per character;
// the text that reaches the sink is the same either way.
class WordWiseRunSink final : public WordWise::CharSink {
public:
    // Runs longer than this go out in several chunks, so a long preview shows
    // as it grows and notices a closed window soon.
    static constexpr std::size_t kChunk = 4096;

    explicit WordWiseRunSink(ViewSink& out);
    void PutChar(char32_t code) override;
    void SetUnderline(bool on) override;
    void SetBold(bool on) override;
    [[nodiscard]] bool Open() const override { return mOpen; }
    void BeforeMessage() override { Flush(); }
    // Sends what is pending and leaves the sink plain: underline and bold end
    // with the preview.
    void Finish();

private:
    void Flush();

    ViewSink& mOut;
    std::string mPending;
    bool mUnderline = false, mBold = false;          // style of the pending run
    bool mSentUnderline = false, mSentBold = false;  // style the sink was last given
    bool mOpen = true;
};

// The producer of view kind 14. A file whose load and execution addresses are
// not both FFFFFFFF is refused with a message as the whole view.
void ShowWordwise(const ViewSubject& subject, ViewSink& sink);

// Registers ShowWordwise for view kind 14; called once at start-up.
void RegisterWordWise();

}  // namespace viewer
