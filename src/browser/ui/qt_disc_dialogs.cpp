#include "browser/ui/qt_disc_dialogs.h"

// Qt
#include <QFile>
#include <QFileDialog>

namespace browser::ui {
namespace {

std::optional<std::filesystem::path> ToPath(const QString& chosen) {
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}

}  // namespace

std::optional<std::filesystem::path> QtDiscDialogs::ChooseImageToOpen() {
    return ToPath(QFileDialog::getOpenFileName(mParent, QStringLiteral("Open Disc Image"), QString(),
                                               QStringLiteral("Disc Images (*.adf *.adl *.dat *.ADF *.ADL *.DAT)")));
}

std::optional<std::filesystem::path> QtDiscDialogs::ChooseSaveFile(const std::string& proposedName) {
    return ToPath(QFileDialog::getSaveFileName(mParent, QStringLiteral("Save Disc Image"),
                                               QFile::decodeName(QByteArray::fromStdString(proposedName)),
                                               QStringLiteral("Any (*)")));
}

}  // namespace browser::ui
