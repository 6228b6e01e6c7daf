#include "screens/ui/picture_output.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "app/ui/save_file_dialog.h"
#include "disc/atomic_file.h"
#include "disc/disc_text.h"
#include "disc/host_services.h"

namespace screens::ui {

namespace {

class DesktopDialogs final : public PictureDialogs {
public:
    std::optional<QString> ChooseSaveFile(QWidget* window, const QString& suggestedName) override {
        // Pictures are written as PNG: a name typed without an extension gets ".png".
        return app::ui::AskSaveFileName(window, QString(), suggestedName,
                                        {{QStringLiteral("PNG Images (*.png *.PNG)"), QStringLiteral(".png")},
                                         {QStringLiteral("All Files (*)"), QString()}});
    }
    bool ChoosePrinter(QPrinter& printer) override {
        QPrintDialog dialog(&printer, nullptr);
        return dialog.exec() == QDialog::Accepted;
    }
};

}  // namespace

PictureDialogs& QtPictureDialogs() {
    static DesktopDialogs dialogs;
    return dialogs;
}

QString PictureFileName(const std::string& name) {
    return QString::fromStdString(Module2::ADFS_TO_MAC(name)) + QStringLiteral(".png");
}

bool SavePicture(const QImage& image, const QString& suggestedName, PictureDialogs& dialogs, QWidget* window) {
    const std::optional<QString> file = dialogs.ChooseSaveFile(window, suggestedName);
    if (!file) return false;
    // Encoded in memory, then written as every saved file is: whole or not at all.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG") &&
        atomic_file::WriteFileAtomically(QFile::encodeName(*file).toStdString(),
                            std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()))))
        return true;
    host::ShowMessage("Cannot Save Picture : " + file->toStdString());
    return false;
}

bool PrintPicture(const QImage& image, PictureDialogs& dialogs) {
    // At screen resolution one picture pixel is one unit of the page, so a
    // whole screen fits an A4 or Letter page.
    QPrinter printer(QPrinter::ScreenResolution);
    if (!dialogs.ChoosePrinter(printer)) return false;
    QPainter painter;
    if (!painter.begin(&printer)) {
        host::ShowMessage("Cannot Print Picture");
        return false;
    }
    painter.drawImage(QPoint(0, 0), image);
    if (!painter.end()) {
        host::ShowMessage("Cannot Print Picture");
        return false;
    }
    return true;
}

}  // namespace screens::ui
