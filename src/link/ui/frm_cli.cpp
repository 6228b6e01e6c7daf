/*
 * Builds the console window and carries text between its command line, a session and the
 * transcript. Return in the command line is caught by an event filter and handed to mSession;
 * output arrives through AppendOutput, which keeps the raw bytes in mTranscript for saving and a
 * filtered form in rtbCLI for showing, printing and searching. Find and Find Next share the
 * position fp and the global search text. Closing, by Quit as well, goes through closeEvent, which
 * stops the session and stores the window's place before the dialog ends.
 */
#include "link/ui/frm_cli.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QScreen>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/ui/window_placement.h"
#include "disc/atomic_file.h"
#include "disc/host_services.h"
#include "disc/module1.h"
#include "viewer/view_placement.h"
#include "viewer/ui/frm_find.h"
#include "viewer/ui/page_setup_text.h"
#include "viewer/ui/text_area_tools.h"
#include "viewer/ui/view_dialogs.h"

namespace {

constexpr int kCommandLineHeight = 30;

// The menu owns the new action, so the returned pointer is only for wiring it up. Without a
// shortcut argument none is set, as for Clear.
QAction* AddItem(QMenu* menu, const char* name, const QString& text, const QKeySequence& shortcut = {}) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    return action;
}

}  // namespace

frmCLI::frmCLI(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCLI"));
    setWindowTitle(QStringLiteral("* Commands"));
    // With CustomizeWindowHint only the hints listed here apply, so there is a minimize and a
    // close button but no maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(viewer::kViewMinSize, viewer::kViewMinSize);
    setMaximumSize(viewer::kViewMaxSize, viewer::kViewMaxSize);
    setSizeGripEnabled(false);

    rtbCLI = new QPlainTextEdit(this);
    rtbCLI->setObjectName(QStringLiteral("rtbCLI"));
    rtbCLI->setReadOnly(true);
    rtbCLI->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rtbCLI->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    rtbCLI->setFrameShape(QFrame::StyledPanel);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(QGuiApplication::font().pointSizeF());
    rtbCLI->setFont(font);
    // The selection is not shown while the transcript lacks the focus.
    QPalette palette = rtbCLI->palette();
    // Selected text takes the ordinary background and text colours in the inactive group. The
    // selection itself stays and shows again once the focus returns.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Active, QPalette::Text));
    rtbCLI->setPalette(palette);

    txtCmd = new QLineEdit(this);
    txtCmd->setObjectName(QStringLiteral("txtCmd"));
    txtCmd->setFixedHeight(kCommandLineHeight);
    // The filter sees Return before the line edit and the dialog's own key handling do.
    txtCmd->installEventFilter(this);
    setTabOrder(rtbCLI, txtCmd);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 1 against 0: extra height goes to the transcript alone.
    layout->addWidget(rtbCLI, 1);
    layout->addWidget(txtCmd, 0);
    BuildMenuBar();
    layout->setMenuBar(frmCLIMenu);
    // Here this-> is needed, since the local font hides the method. It measures the window's font,
    // not the transcript's Courier New.
    mTextHeight = QFontMetricsF(this->font()).height();

    // Opening: the stored place and size, or 611 x 359 centred on the main screen.
    // The default is centred on the screen of the window it is opened from.
    const QRect area = app::ui::OpeningScreen().isEmpty() ? QRect(0, 0, 1024, 768) : app::ui::OpeningScreen();
    // "CLI" is the key closeEvent stores under. Without an opening screen the area falls back to
    // 1024 x 768 at 0,0.
    const viewer::ViewPlacement p =
        viewer::StoredPlacementUnder("CLI", area.width(), area.height(), area.left(), area.top());
    // Stored at another scale or on another screen, it is brought wholly onto
    // the screen it opens on.
    app::ui::RestorePlace(*this, {p.left, p.top, p.width, p.height}, app::ui::Corner::Content);
    Form_Resize();
    txtCmd->setFocus();
}

frmCLI::~frmCLI() = default;

// Must run before the constructor passes frmCLIMenu to the layout, as the pointer is null until
// then. The actions call the same public methods that other code can call directly.
void frmCLI::BuildMenuBar() {
    frmCLIMenu = new QMenuBar(this);
    frmCLIMenu->setObjectName(QStringLiteral("frmCLIMenu"));
    // Keeps the bar inside this window on macOS too, instead of at the top of the screen.
    frmCLIMenu->setNativeMenuBar(false);

    QMenu* file = frmCLIMenu->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    connect(AddItem(file, "FileSaveFile", QStringLiteral("Save File..."), QKeySequence(QStringLiteral("Ctrl+Shift+S"))),
            &QAction::triggered, this, [this] { FileSaveFile_Action(); });
    connect(AddItem(file, "FilePageSetup", QStringLiteral("Page Setup..."),
                    QKeySequence(QStringLiteral("Ctrl+Shift+P"))),
            &QAction::triggered, this, [this] { FilePageSetup_Action(); });
    connect(AddItem(file, "FilePrint", QStringLiteral("Print"), QKeySequence(QStringLiteral("Ctrl+P"))),
            &QAction::triggered, this, [this] { FilePrint_Action(); });
    QAction* quit = AddItem(file, "FileQuit", QStringLiteral("Quit"), QKeySequence(QStringLiteral("Ctrl+Q")));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, [this] { FileQuit_Action(); });

    QMenu* edit = frmCLIMenu->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    connect(AddItem(edit, "EditFind", QStringLiteral("Find..."), QKeySequence(QStringLiteral("Ctrl+F"))),
            &QAction::triggered, this, [this] { EditFind_Action(); });
    connect(AddItem(edit, "EditFindNext", QStringLiteral("Find Next"), QKeySequence(QStringLiteral("Ctrl+G"))),
            &QAction::triggered, this, [this] { EditFindNext_Action(); });
    edit->addSeparator()->setObjectName(QStringLiteral("UntitledSeparator"));
    QAction* cut = AddItem(edit, "EditCut", QStringLiteral("Cu&t"), QKeySequence(QStringLiteral("Ctrl+X")));
    QAction* copy = AddItem(edit, "EditCopy", QStringLiteral("&Copy"), QKeySequence(QStringLiteral("Ctrl+C")));
    QAction* paste = AddItem(edit, "EditPaste", QStringLiteral("&Paste"), QKeySequence(QStringLiteral("Ctrl+V")));
    QAction* clear = AddItem(edit, "EditClear", QStringLiteral("Clear"));
    edit->addSeparator()->setObjectName(QStringLiteral("UntitledSeparator0"));
    QAction* selectAll = AddItem(edit, "EditSelectAll", QStringLiteral("Select &All"), QKeySequence(QStringLiteral("Ctrl+A")));

    // The standard editing acts on the control with the focus: the command
    // line, or the read-only transcript, where only Copy and Select All act.
    auto focused = [this]() -> QWidget* { return focusWidget(); };
    // The focus is looked up when the item is triggered, not when the menu is built. With the
    // focus in the transcript, Cut does nothing.
    connect(cut, &QAction::triggered, this, [this, focused] {
        if (focused() == txtCmd) txtCmd->cut();
    });
    connect(copy, &QAction::triggered, this, [this, focused] {
        if (focused() == txtCmd) txtCmd->copy();
        else if (focused() == rtbCLI) rtbCLI->copy();
    });
    connect(paste, &QAction::triggered, this, [this, focused] {
        if (focused() == txtCmd) txtCmd->paste();
    });
    connect(clear, &QAction::triggered, this, [this, focused] {
        // Without a selection del() would remove the character after the cursor, hence the check.
        if (focused() == txtCmd && txtCmd->hasSelectedText()) txtCmd->del();
    });
    connect(selectAll, &QAction::triggered, this, [this, focused] {
        if (focused() == txtCmd) txtCmd->selectAll();
        else if (focused() == rtbCLI) rtbCLI->selectAll();
    });
}

void frmCLI::Form_Resize() {
    // The layout keeps the command line (30 high) along the bottom and the
    // transcript above it, across the whole width.
    if (layout()) layout()->activate();
}

// --- the command line -------------------------------------------------------------------

bool frmCLI::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtCmd && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Main and keypad Enter both count as "\r". A true result ends the event here; false lets
        // the line edit have the key.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return txtCmd_KeyDown(QStringLiteral("\r"));
    }
    return QDialog::eventFilter(watched, event);
}

bool frmCLI::txtCmd_KeyDown(const QString& key) {
    if (key != QStringLiteral("\r")) return false;
    // The line goes out one character a byte; what ISO 8859-1 lacks becomes "?".
    const QByteArray line = txtCmd->text().toLatin1();
    // The view points into the local line and is valid only during this call. An empty command
    // line is passed on as a view of length 0. The text stays in txtCmd until CommandDone clears
    // it.
    return mSession.SendCommand(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
}

void frmCLI::AppendOutput(std::string_view bytes) {
    mTranscript.append(bytes);
    // What a BBC's screen would show: line ends as breaks, no control codes.
    const std::string shown = mDisplay.Feed(bytes);
    // A cursor of its own puts the text at the end wherever the user's cursor stands. Read-only
    // blocks typing, not this insertion.
    QTextCursor cursor(rtbCLI->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromLatin1(shown.data(), static_cast<qsizetype>(shown.size())));
    // Scrolls to the newest output and drops any selection in the transcript.
    rtbCLI->moveCursor(QTextCursor::End);
}

void frmCLI::CommandDone() {
    txtCmd->clear();
    rtbCLI->moveCursor(QTextCursor::End);
}

// --- window events ----------------------------------------------------------------------

void frmCLI::keyPressEvent(QKeyEvent* event) {
    // Returns before QDialog sees Escape, which would otherwise close the window.
    if (event->key() == Qt::Key_Escape) {
        // Stops a command that is collecting its output; the console stays.
        mSession.Stop();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmCLI::closeEvent(QCloseEvent* event) {
    mSession.Stop();
    // Measured by Corner::Content, as the constructor restores it; the two must agree for the
    // window to reopen where it was.
    const app::WindowPlace g = app::ui::ChosenPlace(*this, app::ui::Corner::Content);
    viewer::StorePlacementUnder("CLI", {g.left, g.top, g.width, g.height});
    QDialog::closeEvent(event);
}

void frmCLI::paintEvent(QPaintEvent* event) {
    // Follows a change of the window's font, so that ShowMatch works with the current height.
    mTextHeight = QFontMetricsF(font()).height();
    QDialog::paintEvent(event);
}

// --- File -------------------------------------------------------------------------------

bool frmCLI::FileSaveFile_Action() {
    const auto file = viewer::ui::CurrentViewDialogs().AskSaveFile(this, QString());
    // No file chosen: nothing is written. The menu commands return false on every path, so the
    // result does not tell whether they succeeded.
    if (!file) return false;
    // The BBC's bytes as they came (one character a byte), then one line end.
    std::string bytes = mTranscript + "\n";
    // An empty transcript still gives a one-byte file, the added line end.
    if (!atomic_file::WriteFileAtomically(*file, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())))
        host::ShowMessage("Cannot Write File : " + file->string());
    return false;
}

bool frmCLI::FilePageSetup_Action() {
    viewer::ui::AskPageSetup(this, PageSetup);
    return false;
}

bool frmCLI::FilePrint_Action() {
    QPrinter printer(QPrinter::HighResolution);
    if (!viewer::ui::ChoosePrinterFor(this, PageSetup, printer)) return false;
    // Prints what the text area shows, not the raw bytes that Save File writes.
    viewer::ui::PrintTextArea(*rtbCLI, PageSetup, printer);
    return false;
}

// Leaves mQuit false, so the opener does not go on to close the program.
bool frmCLI::FileClose_Action() {
    close();
    return false;
}

bool frmCLI::FileQuit_Action() {
    // The program's close runs in the main window, once the console is gone.
    mQuit = true;
    // Still passes through closeEvent, so the session is stopped and the place stored on Quit too.
    close();
    return false;
}

// --- Edit -------------------------------------------------------------------------------

bool frmCLI::EditFind_Action() {
    // Declining the find window sets fp to -1, which turns Find Next off until the next Find.
    if (!frmFind::Ask(this)) {
        fp = -1;
        return false;
    }
    // Positions count from 1, so this searches from the first character. A miss leaves fp at 0,
    // and Find Next then starts at 0 + 1 = 1 again.
    fp = viewer::ui::FindInTextArea(*rtbCLI, 1);
    if (fp == 0) {
        host::ShowMessage("Text Not Found");
        return false;
    }
    ShowMatch();
    return false;
}

bool frmCLI::EditFindNext_Action() {
    if (fp == -1) return false;
    // After a match at 12 the search goes on from 13, so overlapping matches are found as well.
    // Past the last match fp becomes -1: no message, no wrapping round.
    fp = viewer::ui::FindInTextArea(*rtbCLI, fp + 1);
    if (fp == 0) {
        fp = -1;
        return false;
    }
    ShowMatch();
    return false;
}

// Needs fp at 1 or above; both callers return earlier otherwise. The length is counted in QString
// units, not UTF-8 bytes: "é" is two bytes but counts 1. Module1::gStr is global and must still
// hold the text that was searched for.
void frmCLI::ShowMatch() {
    viewer::ui::ShowFoundText(*rtbCLI, fp, QString::fromStdString(Module1::gStr).size(), mTextHeight);
}
