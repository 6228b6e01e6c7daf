#include "viewer/ui/frm_view.h"

// Qt
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
// Std
#include <chrono>

#include "app/ui/window_placement.h"
#include "disc/host_services.h"
#include "disc/module1.h"
#include "viewer/file_sink.h"
#include "viewer/find_text.h"
#include "viewer/print_layout.h"
#include "viewer/view_kinds.h"
#include "viewer/view_placement.h"
#include "viewer/ui/frm_find.h"
#include "viewer/ui/page_setup_text.h"
#include "viewer/ui/text_area_tools.h"
#include "viewer/ui/view_dialogs.h"

namespace viewer::ui {
QPointer<frmView> gViewForm;
}

namespace {

std::function<std::int64_t()>& Clock() {
    static std::function<std::int64_t()> clock;
    return clock;
}
std::function<void()>& Pump() {
    static std::function<void()> pump;
    return pump;
}

std::int64_t Now() {
    if (Clock()) return Clock()();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void RunEvents() {
    if (Pump())
        Pump()();
    else
        host::ProcessEvents();
}

// The directory listings read the catalogue as they go, while the sink lets
// events run; they hold the operation gate so that nothing re-targets or
// changes the disc under them. The other views read a snapshot.
bool WalksCatalogue(int kind) { return kind >= viewer::kViewCatOfRow && kind <= viewer::kViewExAllOfTree; }

QAction* AddItem(QMenu* menu, const char* name, const QString& text, const QKeySequence& shortcut = {}) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    return action;
}

}  // namespace

frmView::frmView(QWidget* parent) : QMainWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("View File"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setMinimumSize(viewer::kViewMinSize, viewer::kViewMinSize);
    setMaximumSize(viewer::kViewMaxSize, viewer::kViewMaxSize);

    rtbView = new QPlainTextEdit(this);
    rtbView->setObjectName("rtbView");
    rtbView->setReadOnly(true);
    rtbView->setTabChangesFocus(true);
    rtbView->setFrameShape(QFrame::StyledPanel);
    rtbView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rtbView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rtbView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    rtbView->setUndoRedoEnabled(false);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(QGuiApplication::font().pointSizeF());
    rtbView->setFont(font);
    QPalette palette = rtbView->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    // The selection is not shown while the text area lacks the focus.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    rtbView->setPalette(palette);
    setCentralWidget(rtbView);

    BuildMenuBar();

    // Opening: the stored place and size, or 611 x 359 centred on the main screen.
    // The default is centred on the screen of the window it is opened from.
    const QRect area = app::ui::OpeningScreen().isEmpty() ? QRect(0, 0, 1024, 768) : app::ui::OpeningScreen();
    const viewer::ViewPlacement p = viewer::StoredViewPlacement(area.width(), area.height(), area.left(), area.top());
    // Stored at another scale or on another screen, it is brought wholly onto
    // the screen it opens on.
    app::ui::RestorePlace(*this, {p.left, p.top, p.width, p.height}, app::ui::Corner::Content);
    Form_Resize();
    viewer::ui::gViewForm = this;
}

frmView::~frmView() = default;

void frmView::BuildMenuBar() {
    // Every view window gets an identical bar of its own.
    QMenuBar* bar = menuBar();
    bar->setObjectName("frmViewMenu");
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName("FileMenu");
    connect(AddItem(file, "FileSaveFile", QStringLiteral("Save File..."), QKeySequence(QStringLiteral("Ctrl+Shift+S"))),
            &QAction::triggered, this, [this] { FileSaveFile_Action(); });
    connect(AddItem(file, "FilePageSetup", QStringLiteral("Page Setup..."),
                    QKeySequence(QStringLiteral("Ctrl+Shift+P"))),
            &QAction::triggered, this, [this] { FilePageSetup_Action(); });
    connect(AddItem(file, "FilePrint", QStringLiteral("Print"), QKeySequence(QStringLiteral("Ctrl+P"))),
            &QAction::triggered, this, [this] { FilePrint_Action(); });
    // Copy keeps Ctrl+C; Close takes the desktop's own close key.
    connect(AddItem(file, "FileClose", QStringLiteral("Close"), QKeySequence(QStringLiteral("Ctrl+W"))),
            &QAction::triggered, this, [this] { FileClose_Action(); });

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName("EditMenu");
    connect(AddItem(edit, "EditFind", QStringLiteral("Find..."), QKeySequence(QStringLiteral("Ctrl+F"))),
            &QAction::triggered, this, [this] { EditFind_Action(); });
    connect(AddItem(edit, "EditFindNext", QStringLiteral("Find Next"), QKeySequence(QStringLiteral("Ctrl+G"))),
            &QAction::triggered, this, [this] { EditFindNext_Action(); });
    edit->addSeparator()->setObjectName("UntitledSeparator");
    QAction* cut = AddItem(edit, "EditCut", QStringLiteral("Cu&t"), QKeySequence(QStringLiteral("Ctrl+X")));
    QAction* copy = AddItem(edit, "EditCopy", QStringLiteral("&Copy"), QKeySequence(QStringLiteral("Ctrl+C")));
    QAction* paste = AddItem(edit, "EditPaste", QStringLiteral("&Paste"), QKeySequence(QStringLiteral("Ctrl+V")));
    QAction* clear = AddItem(edit, "EditClear", QStringLiteral("Clear"));
    edit->addSeparator()->setObjectName("UntitledSeparator0");
    QAction* selectAll = AddItem(edit, "EditSelectAll", QStringLiteral("Select &All"), QKeySequence(QStringLiteral("Ctrl+A")));
    // The text area is read-only: only Copy (with a selection) and Select All act.
    cut->setEnabled(false);
    paste->setEnabled(false);
    clear->setEnabled(false);
    copy->setEnabled(false);
    connect(rtbView, &QPlainTextEdit::copyAvailable, copy, &QAction::setEnabled);
    connect(copy, &QAction::triggered, rtbView, &QPlainTextEdit::copy);
    connect(selectAll, &QAction::triggered, rtbView, &QPlainTextEdit::selectAll);
}

double frmView::mTextHeight() const { return QFontMetricsF(rtbView->font()).lineSpacing(); }

void frmView::Form_Resize() {
    // The text area is the central widget: it covers the content area and the
    // layout keeps it so on every resize.
    menuBar()->setVisible(true);
}

void frmView::SetTitle(const std::string& title) {
    setWindowTitle(QString::fromLatin1(title.data(), static_cast<int>(title.size())));
    if (mGate) mGate->Retitle(title);  // closing the main window asks about the listing by its name
}

bool frmView::StylesHonoured() const { return mProducing && Tag == viewer::kViewWordWise; }

void frmView::SetUnderline(bool on) {
    if (!StylesHonoured() || on == mUnderline) return;
    FlushPending();
    mUnderline = on;
}

void frmView::SetBold(bool on) {
    if (!StylesHonoured() || on == mBold) return;
    FlushPending();
    mBold = on;
}

void frmView::GrowWidth(int pixels) {
    if (ToDisc) return;  // a view written to a file has no page to widen
    // The placement keeps the window on its screen, and the width the view
    // stores the one the user chose.
    resize(width() + pixels, height());
}

void frmView::ClearStyles() {
    FlushPending();
    mUnderline = false;
    mBold = false;
}

bool frmView::Open() const {
    if (mCancelled) return false;
    if (mGate && ops::AbortRequested()) return false;
    if (ToDisc) return mFile && mFile->Open();
    return true;
}

void frmView::ShowData(std::string_view chunk) {
    if (chunk.empty()) return;
    if (ToDisc) {
        // No events while a view goes to disc.
        if (mFile) mFile->ShowData(chunk);
        return;
    }
    if (!Open()) return;
    std::string converted = viewer::InsertLineFeeds(chunk);
    if (converted.size() > 1 && mThrottle && mThrottle->Due()) {
        // What the view has so far goes into the text area before the events
        // run, so that they paint (and find, save, print) all of it.
        FlushPending();
        RunEvents();
        if (!Open()) return;
    }
    mPending += converted;
    mSinkText.append(chunk);
}

void frmView::FlushPending() {
    if (mPending.empty()) return;
    QTextCharFormat format;
    format.setFontUnderline(mUnderline);
    format.setFontWeight(mBold ? QFont::Bold : QFont::Normal);
    // Always at the end, wherever the user put the cursor meanwhile.
    viewer::ui::AppendShownText(*rtbView, QString::fromLatin1(mPending.data(), static_cast<qsizetype>(mPending.size())),
                                format, mShownTail);
    mPending.clear();
}

void frmView::Show_File() {
    Form_Resize();
    ToDisc = false;
    if (host::OptionChecked("OptionsViewAsToDisc")) {
        const auto file = viewer::ui::CurrentViewDialogs().AskOutputFile(this);
        if (!file) return;  // an empty window titled "View File" stays
        mFile.reset();
        mFile = viewer::FileSink::Create(*file);
        // A file that cannot be created has been reported; the view is then
        // shown in the window rather than lost.
        ToDisc = mFile != nullptr;
    }

    {
        host::WaitCursorScope wait;
        if (const viewer::Producer* producer = viewer::ProducerFor(Tag)) {
            const viewer::ViewSubject subject = mSubjectSource ? mSubjectSource() : viewer::ViewSubject{};
            if (!ToDisc && WalksCatalogue(Tag)) mGate = ops::TryAcquire(windowTitle().toStdString());
            mThrottle = std::make_unique<viewer::EventThrottle>(Now);
            mProducing = true;
            (*producer)(subject, *this);
            mProducing = false;
            mThrottle.reset();
            mGate.reset();
            // Underline and bold end with the view that set them.
            ClearStyles();
        }
        FlushPending();
        rtbView->moveCursor(QTextCursor::Start);
        rtbView->verticalScrollBar()->setValue(0);
        rtbView->viewport()->update();
    }
    if (ToDisc || mCancelled) close();
}

void frmView::closeEvent(QCloseEvent* event) {
    if (mProducing) {
        // The producer is still running on this window: hide now, stop it at
        // its next chunk, and close for real when Show_File has it back.
        mCancelled = true;
        hide();
        event->ignore();
        return;
    }
    const app::WindowPlace g = app::ui::ChosenPlace(*this, app::ui::Corner::Content);
    viewer::StoreViewPlacement({g.left, g.top, g.width, g.height});
    if (mFile) {
        (void)mFile->Close();
        mFile.reset();
    }
    event->accept();
}

// --- Save File, Page Setup, Print, Close ----------------------------------------------

bool frmView::FileSaveFile_Action() {
    const auto file = viewer::ui::CurrentViewDialogs().AskSaveFile(
        this, QString::fromLatin1(gName.data(), static_cast<qsizetype>(gName.size())));
    if (!file) return false;
    std::unique_ptr<viewer::FileSink> out = viewer::FileSink::Create(*file);
    if (!out) return false;
    // The text as the sink wrote it, then one line end of the host.
    out->ShowData(mSinkText);
    out->ShowData("\n");
    (void)out->Close();
    return false;
}

bool frmView::FilePageSetup_Action() {
    viewer::ui::AskPageSetup(this, PageSetup);
    return false;
}

bool frmView::FilePrint_Action() {
    QPrinter printer(QPrinter::HighResolution);
    if (!viewer::ui::ChoosePrinterFor(this, PageSetup, printer)) return false;
    PrintTo(printer);
    return false;
}

void frmView::PrintTo(QPrinter& printer) { viewer::ui::PrintTextArea(*rtbView, PageSetup, printer); }

bool frmView::FileClose_Action() {
    close();
    return false;
}

// --- Find and Find Next ---------------------------------------------------------------

std::int64_t frmView::FindFrom(std::int64_t start) const { return viewer::ui::FindInTextArea(*rtbView, start); }

bool frmView::EditFind_Action() {
    if (!frmFind::Ask(this)) {
        fp = -1;
        return false;
    }
    const std::int64_t found = FindFrom(1);
    if (found == 0) {
        host::ShowMessage("Text Not Found");
        fp = -1;
        return false;
    }
    fp = found;
    SelectFound(fp, QString::fromStdString(Module1::gStr).size());
    return false;
}

bool frmView::EditFindNext_Action() {
    if (fp == -1) return false;
    const std::int64_t found = FindFrom(fp + 1);
    if (found == 0) {
        fp = -1;
        return false;
    }
    fp = found;
    SelectFound(fp, QString::fromStdString(Module1::gStr).size());
    return false;
}

void frmView::SelectFound(std::int64_t position, std::int64_t length) {
    viewer::ui::ShowFoundText(*rtbView, position, length, mTextHeight());
}

void frmView::SetClock(std::function<std::int64_t()> clock) { Clock() = std::move(clock); }
void frmView::SetEventPump(std::function<void()> pump) { Pump() = std::move(pump); }
