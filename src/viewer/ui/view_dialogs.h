// The dialogs of the file view window, behind one interface so that tests can
// answer them: the output file of "View As ... To Disc", Save File's name, the
// page set-up and the printer.
#pragma once

#include <QString>
#include <filesystem>
#include <optional>

class QPrinter;
class QWidget;

namespace viewer::ui {

class ViewDialogs {
public:
    virtual ~ViewDialogs() = default;
    // A save dialog for the file type Any, proposing "output.txt".
    virtual std::optional<std::filesystem::path> AskOutputFile(QWidget* parent) = 0;
    // A save dialog without a file-type filter proposing `name`.
    virtual std::optional<std::filesystem::path> AskSaveFile(QWidget* parent, const QString& name) = 0;
    // The page set-up dialog for the printer's layout; true when confirmed.
    virtual bool PageSetup(QWidget* parent, QPrinter& printer) = 0;
    // The printer dialog; true when the user chose to print.
    virtual bool ChoosePrinter(QWidget* parent, QPrinter& printer) = 0;
};

// The dialogs in use: the Qt ones unless a test installed others (null restores).
ViewDialogs& CurrentViewDialogs();
void SetViewDialogs(ViewDialogs* dialogs);

}  // namespace viewer::ui
