// The page loop of the WordWise preview, and the preview as a view producer.
#include "viewer/wordwise_preview.h"

#include "viewer/view_kinds.h"

namespace WordWise {

void Formatter::Preview() {
    DoInit();
    // Every line reads at least one byte; a line engine that stops moving
    // (it cannot, but a preview must end whatever the document holds) ends the
    // preview instead of filling pages for ever.
    int stalled = 0;
    for (;;) {
        // Page start: a look-ahead builds the first line without showing it, so
        // that commands at its start (EP, DH ...) are in force for the header.
        const std::int64_t kept = InputPointer;
        PrepareLine();
        InputPointer = kept;
        LineNumber = 1;
        for (bool pageFull = false; !pageFull;) {
            if (!mSink.Open()) return;
            if (EnablePaging && LineNumber == 1) DisplayHeader();
            const std::int64_t before = InputPointer;
            PrepareLine();
            stalled = (InputPointer <= before && RegA != kEndOfDocument) ? stalled + 1 : 0;
            if (stalled > 2) return;
            bool lineEnds = true;  // the line is shown and followed by its line spacing
            if (CarryFlag && RegA == kVerticalSkip) {
                RegY = RegX;
                DisplayOutputBuffer();
                if (RegY != 0)
                    lineEnds = false;
                else
                    CarryFlag = true;
            }
            if (lineEnds) {
                FormatOutputBuffer();
                if (CarryFlag && RegA == kEndOfDocument) {
                    DisplayOutputBuffer();
                    return;
                }
                DisplayOutputBuffer();
                if (CentreMode) {
                    CentreValue -= 1;
                    if (CentreValue == 0) CentreMode = false;
                }
                RegY = LineSpacing;
            }
            for (;;) {
                DisplayCR();
                if (!CarryFlag) {
                    DisplayFooter();
                    PageNumber += 1;
                    pageFull = true;
                    break;
                }
                RegY -= 1;
                if (RegY == 0) break;
            }
        }
    }
}

}  // namespace WordWise

namespace viewer {

WordWiseRunSink::WordWiseRunSink(ViewSink& out) : mOut(out) {
    mOut.SetUnderline(false);
    mOut.SetBold(false);
    mPending.reserve(kChunk + 8);
}

void WordWiseRunSink::PutChar(char32_t code) {
    if (!mOpen) return;
    // The sink takes one byte per character (ISO 8859-1); a code beyond it
    // keeps its place in the line as "?".
    mPending += static_cast<char>(code <= 0xFF ? code : U'?');
    if (mPending.size() >= kChunk) Flush();
}

void WordWiseRunSink::SetUnderline(bool on) {
    if (on == mUnderline) return;
    Flush();
    mUnderline = on;
}

void WordWiseRunSink::SetBold(bool on) {
    if (on == mBold) return;
    Flush();
    mBold = on;
}

void WordWiseRunSink::Flush() {
    if (mPending.empty()) return;
    if (!mOpen || !mOut.Open()) {
        mOpen = false;
        mPending.clear();
        return;
    }
    if (mSentUnderline != mUnderline) mOut.SetUnderline(mSentUnderline = mUnderline);
    if (mSentBold != mBold) mOut.SetBold(mSentBold = mBold);
    mOut.ShowData(mPending);
    mPending.clear();
    if (!mOut.Open()) mOpen = false;
}

void WordWiseRunSink::Finish() {
    Flush();
    mUnderline = mBold = false;
    mOut.SetUnderline(false);
    mOut.SetBold(false);
    mSentUnderline = mSentBold = false;
}

void ShowWordwise(const ViewSubject& subject, ViewSink& sink) {
    sink.SetName(subject.name);
    sink.SetTitle("View File - " + subject.name);
    if (subject.isDirectory || subject.load != 0xFFFFFFFFu || subject.exec != 0xFFFFFFFFu) {
        sink.ShowData("This does not appear to be a WordWise Document");
        return;
    }
    sink.GrowWidth(50);
    WordWiseRunSink run(sink);
    WordWise::Formatter formatter(WordWise::DocumentReader(subject.bytes), run);
    formatter.Preview();
    run.Finish();
}

void RegisterWordWise() { RegisterProducer(kViewWordWise, ShowWordwise); }

}  // namespace viewer
