// Find, Find Next and Print over a read-only text area, shared by the file
// view window and the * command console.
#pragma once

#include <QString>
#include <cstdint>

class QPlainTextEdit;
class QTextCharFormat;
class QPrinter;
class QWidget;

namespace viewer::ui {

// A line far longer than a window's width is shown in blocks of at most this
// many characters: Qt lays a block out whole each time it is touched, which
// grows faster than the block, and lays out only the blocks in view. A block
// that continues the line of the block before it carries kContinuedLine as its
// user state; Find, Print and TextAreaText() join such blocks again.
inline constexpr int kDisplayBlock = 8192;
inline constexpr int kContinuedLine = 1;

// Appends text at the end of the area's document in `format`, starting a new
// continued block wherever a line would grow past kDisplayBlock. `tail` holds
// the length of the document's last line and is kept up to date.
void AppendShownText(QPlainTextEdit& area, const QString& text, const QTextCharFormat& format, std::int64_t& tail);

// The area's text as toPlainText() gives it, without the breaks between
// continued blocks: the text of the lines it shows.
QString TextAreaText(const QPlainTextEdit& area);

// The 1-based position of Module1::gStr in the area's text (TextAreaText) at or
// after the 1-based position start, ignoring letter case; 0 when there is none.
std::int64_t FindInTextArea(const QPlainTextEdit& area, std::int64_t start);
// Selects length characters from the 1-based position of the area's text
// (TextAreaText) and scrolls only when
// the match's line is out of view: then to half a window above it (never
// above the first line).
void ShowFoundText(QPlainTextEdit& area, std::int64_t position, std::int64_t length, double textHeight);
// Prints the area's text in its font, laid out for the page set-up string
// (empty: none chosen) in blocks drawn at (36, 36).
void PrintTextArea(const QPlainTextEdit& area, const QString& pageSetup, QPrinter& printer);
// The window's Page Setup command: shows the dialog over the window's stored
// set-up and keeps what the user chose.
void AskPageSetup(QWidget* window, QString& pageSetup);
// The window's Print command up to the printer dialog: true when the user
// chose a printer, which then carries the window's page set-up.
bool ChoosePrinterFor(QWidget* window, const QString& pageSetup, QPrinter& printer);

}  // namespace viewer::ui
