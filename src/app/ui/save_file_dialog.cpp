#include "app/ui/save_file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>


namespace app::ui {

QString WithExtension(const QString& name, const QString& extension, const QString& filter) {
    if (extension.isEmpty()) return name;
    const QString file = QFileInfo(name).fileName();
    // A name typed with a "." and nothing after it ("trail.") asks for the
    // type's extension in its place: "trail.adl".
    qsizetype dots = 0;
    while (dots < file.size() && file[file.size() - 1 - dots] == QLatin1Char('.')) ++dots;
    if (dots > 0 && dots < file.size()) {
        // "trail.adl." already has the type's extension before its dot, and
        // "game.adf." another of the extensions the type lists.
        const QString kept = name.chopped(dots);
        QStringList own{extension};
        const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
        const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
        if (open >= 0 && close > open) {
            for (const QString& pattern : filter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (pattern.startsWith(QLatin1String("*.")) && pattern.size() > 2) own << pattern.mid(1);
        }
        for (const QString& ext : own)
            if (kept.endsWith(ext, Qt::CaseInsensitive) && file.size() - dots > ext.size()) return kept;
        return kept + extension;
    }
    // A leading "." names a hidden file; it is no extension.
    if (file.lastIndexOf(QLatin1Char('.')) > 0) return name;
    return name + extension;
}

std::optional<QString> AskSaveFileName(QWidget* parent, const QString& caption, const QString& start,
                                       const QList<SaveFileType>& types) {
    QStringList filters;
    for (const SaveFileType& t : types) filters << t.filter;
    QString proposed = start;
    for (;;) {
        QFileDialog dialog(parent, caption);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(filters);
        if (!filters.isEmpty()) dialog.selectNameFilter(filters.first());
        if (!proposed.isEmpty()) dialog.selectFile(proposed);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        const QString typed = dialog.selectedFiles().first();
        if (typed.isEmpty()) return std::nullopt;
        QString extension;
        const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
        if (chosen >= 0) extension = types[chosen].extension;
        const QString file = WithExtension(typed, extension, chosen >= 0 ? types[chosen].filter : QString());
        // The dialog asked about the name as typed; the name saved to is another.
        if (file == typed || !QFileInfo::exists(file)) return file;
        const QString question = QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(file).fileName());
        QMessageBox box(QMessageBox::Warning, caption.isEmpty() ? QStringLiteral("Save") : caption, question,
                        QMessageBox::Yes | QMessageBox::No, parent);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() == QMessageBox::Yes) return file;
        proposed = file;
    }
}

QList<SaveFileType> TextFileTypes() {
    return {{QStringLiteral("Text Files (*.txt *.TXT)"), QStringLiteral(".txt")}, {QStringLiteral("All Files (*)"), QString()}};
}

}  // namespace app::ui
