#include "browser/ui/qt_disc_dialogs.h"

// Qt
#include <QFile>
#include <QFileDialog>
// Std
#include <system_error>

#include "app/ui/save_file_dialog.h"
#include "browser/disc_commands.h"
#include "disc/adfs_layout.h"
#include "disc/catalogue_readers.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"

namespace browser::ui {
namespace {

std::optional<std::filesystem::path> ToPath(const QString& chosen) {
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}

QString HostPath(const std::filesystem::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }

// The folder of the current image's file; none for a disc without a file (or
// a card partition, whose folder is the device folder).
QString CurrentImageFolder() {
    if (Module1::gsFile.empty() || (Module1::DiscImg && Module1::DiscImg->disctype() == MyDiscImg::kCF)) return {};
    const auto folder = Module1::gsFile.parent_path();
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return {};
    return HostPath(folder);
}

const QString kFilters =
    QStringLiteral("Disc Images (*.adf *.adl *.dat *.ADF *.ADL *.DAT);;All Files (*)");

}  // namespace

std::optional<std::filesystem::path> QtDiscDialogs::ChooseImageToOpen() {
    return ToPath(QFileDialog::getOpenFileName(mParent, QStringLiteral("Open Disc Image"), CurrentImageFolder(), kFilters));
}

std::optional<std::filesystem::path> QtDiscDialogs::ChooseSaveFile(const std::string& proposedName) {
    QString start = QFile::decodeName(QByteArray::fromStdString(proposedName));
    if (const QString folder = CurrentImageFolder(); !folder.isEmpty()) start = folder + QLatin1Char('/') + start;
    // A name typed without an extension gets the one of the disc's layout, so
    // that the open dialog's disc image filter finds the file again.
    const QString extension =
        QString::fromStdString(SaveExtensionFor(Module2::Read24(adfs::kMapTotal), proposedName));
    const QList<app::ui::SaveFileType> types{
        {kFilters.section(QStringLiteral(";;"), 0, 0), extension},
        {kFilters.section(QStringLiteral(";;"), 1, 1), QString()},
    };
    const auto chosen = app::ui::AskSaveFileName(mParent, QStringLiteral("Save Disc Image"), start, types);
    return chosen ? ToPath(*chosen) : std::nullopt;
}

}  // namespace browser::ui
