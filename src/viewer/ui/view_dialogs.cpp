/*
 * Supplies the file, page set-up and printer dialogs through one replaceable object. Callers ask
 * for the current object at each use and get the installed one, or the Qt version when none is
 * installed.
 */
#include "viewer/ui/view_dialogs.h"

#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "app/ui/save_file_dialog.h"

namespace viewer::ui {
namespace {

// An empty name stands for no choice, so a cancelled file dialog ends up as an empty optional.
std::optional<std::filesystem::path> PathOf(const QString& chosen) {
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
}

class QtViewDialogs final : public ViewDialogs {
public:
    std::optional<std::filesystem::path> AskOutputFile(QWidget* parent) override {
        return PathOf(app::ui::AskSaveFileName(parent, QString(), QStringLiteral("output.txt"), app::ui::TextFileTypes())
                          .value_or(QString()));
    }
    std::optional<std::filesystem::path> AskSaveFile(QWidget* parent, const QString& name) override {
        return PathOf(app::ui::AskSaveFileName(parent, QString(), name, app::ui::TextFileTypes()).value_or(QString()));
    }
    bool PageSetup(QWidget* parent, QPrinter& printer) override {
        // The dialog works on the caller's printer, which carries the accepted settings back.
        QPageSetupDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }
    bool ChoosePrinter(QWidget* parent, QPrinter& printer) override {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }
};

// Not owned: an installed object must outlive its use here, and installing null brings back the Qt
// dialogs.
ViewDialogs* gInstalled = nullptr;

}  // namespace

ViewDialogs& CurrentViewDialogs() {
    static QtViewDialogs qt;
    return gInstalled ? *gInstalled : qt;
}

void SetViewDialogs(ViewDialogs* dialogs) { gInstalled = dialogs; }

}  // namespace viewer::ui
