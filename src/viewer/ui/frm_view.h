// The file view window: one text view per window, produced through the
// window's own sink, either into its text area or, with "View As ... To Disc"
// checked, into a text file chosen by the user (the window then closes itself).
//
//   auto* w = new frmView;               // opens at the stored place and size
//   w->Tag = viewer::kViewHex;
//   w->SetSubjectSource([] { return commands::SelectedSubject(...); });
//   w->show();
//   w->Show_File();                      // returns when the view is complete
//
// The window deletes itself when it closes. While a view is produced the sink
// lets the event loop run now and then, so the window paints as it grows and
// the rest of the program stays usable; closing the window meanwhile hides it
// at once, stops the producer at its next chunk, and finishes the close when
// the producer has returned.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "disc/operation_gate.h"
#include "viewer/sink_text.h"
#include "viewer/view_sink.h"

class QPlainTextEdit;
class QPrinter;

namespace viewer {
class FileSink;
}

class frmView final : public QMainWindow, public viewer::ViewSink {
    Q_OBJECT
public:
    explicit frmView(QWidget* parent = nullptr);
    ~frmView() override;

    // --- fields ---
    int Tag = 0;            // the view kind
    std::string gName;      // the view's name, Save File's default name
    std::int64_t fp = 0;    // 1-based position of the text found last; -1 none
    QString PageSetup;      // this window's page set-up (empty: none)
    bool ToDisc = false;    // the view goes to the output file
    QPlainTextEdit* rtbView = nullptr;

    bool gViewFileOpen() const { return mFile != nullptr; }
    // Height of one line of the text area's font.
    double mTextHeight() const;

    // Where Show_File takes the view's subject from; read after the output
    // file dialog, when the view starts.
    void SetSubjectSource(std::function<viewer::ViewSubject()> source) { mSubjectSource = std::move(source); }

    // Produces the view of kind Tag. Returns when it is complete; a view
    // written to disc has then closed the window.
    void Show_File();
    // Fits the text area to the window.
    void Form_Resize();

    // --- the sink ---
    void ShowData(std::string_view chunk) override;
    bool Open() const override;
    void SetTitle(const std::string& title) override;
    void SetName(const std::string& name) override { gName = name; }
    void SetUnderline(bool on) override;
    void SetBold(bool on) override;
    void GrowWidth(int pixels) override;

    // --- menu commands ---
    bool FileSaveFile_Action();
    bool FilePageSetup_Action();
    bool FilePrint_Action();
    bool FileClose_Action();
    bool EditFind_Action();
    bool EditFindNext_Action();

    // The text as the sink was given it (one character a byte), before the LFs.
    const std::string& SinkText() const { return mSinkText; }
    // A view is being produced.
    bool Producing() const { return mProducing; }
    // Prints the text to a printer that has been set up (what Print does after
    // its dialog), laid out for this window's page set-up.
    void PrintTo(QPrinter& printer);

    // How the sink tells the time for its event throttle (milliseconds) and how
    // it lets events run; tests drive both. Null restores the defaults (a
    // steady clock; host::ProcessEvents).
    static void SetClock(std::function<std::int64_t()> clock);
    static void SetEventPump(std::function<void()> pump);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenuBar();
    void FlushPending();
    void ClearStyles();
    void SelectFound(std::int64_t position, std::int64_t length);
    std::int64_t FindFrom(std::int64_t start) const;
    bool StylesHonoured() const;

    std::function<viewer::ViewSubject()> mSubjectSource;
    std::unique_ptr<viewer::FileSink> mFile;
    std::string mSinkText;          // every chunk as given
    std::string mPending;           // converted text not yet in the text area
    std::int64_t mShownTail = 0;    // length of the text area's last line
    bool mUnderline = false, mBold = false;
    bool mProducing = false;
    bool mCancelled = false;        // closed while producing: drop the rest
    bool mCloseWhenDone = false;
    std::optional<ops::Hold> mGate;
    std::unique_ptr<viewer::EventThrottle> mThrottle;
};

namespace viewer::ui {
// The view window opened last; the WordWise formatter writes to its sink.
// Never cleared when the window closes: it then reads as null.
extern QPointer<frmView> gViewForm;
}  // namespace viewer::ui
