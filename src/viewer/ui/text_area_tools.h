// Find, Find Next and Print over a read-only text area, shared by the file
// view window and the * command console.
#pragma once

#include <QString>
#include <cstdint>

class QPlainTextEdit;
class QPrinter;
class QWidget;

namespace viewer::ui {

// The 1-based position of Module1::gStr in the area's text at or after the
// 1-based position start, ignoring letter case; 0 when there is none.
std::int64_t FindInTextArea(const QPlainTextEdit& area, std::int64_t start);
// Selects length characters from the 1-based position and scrolls only when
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
