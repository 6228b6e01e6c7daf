#include "viewer/ui/text_area_tools.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "disc/module1.h"
#include "viewer/find_text.h"
#include "viewer/print_layout.h"
#include "viewer/ui/page_setup_text.h"
#include "viewer/ui/view_dialogs.h"

namespace viewer::ui {

std::int64_t FindInTextArea(const QPlainTextEdit& area, std::int64_t start) {
    const QString text = area.document()->toPlainText();
    const QString what = QString::fromStdString(Module1::gStr);
    return viewer::FindPosition(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()),
                                std::u16string_view(reinterpret_cast<const char16_t*>(what.utf16()), what.size()),
                                start);
}

void ShowFoundText(QPlainTextEdit& area, std::int64_t position, std::int64_t length, double textHeight) {
    QScrollBar* scroll = area.verticalScrollBar();
    const int top = scroll->value();
    QTextCursor cursor(area.document());
    cursor.setPosition(static_cast<int>(position - 1));
    cursor.setPosition(static_cast<int>(position - 1 + length), QTextCursor::KeepAnchor);
    area.setTextCursor(cursor);
    // The scroll follows the rule below, not the text area's own idea.
    scroll->setValue(top);

    QTextCursor at(area.document());
    at.setPosition(static_cast<int>(position - 1));
    const QTextBlock block = at.block();
    int line = block.firstLineNumber();
    if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0)
        line += layout->lineForTextPosition(at.positionInBlock()).lineNumber();
    const auto visible = static_cast<std::int64_t>(area.viewport()->height() / textHeight);
    if (const auto target = viewer::ScrollTarget(visible, line, top)) scroll->setValue(static_cast<int>(*target));
    area.viewport()->update();
}

void PrintTextArea(const QPlainTextEdit& area, const QString& pageSetup, QPrinter& printer) {
    std::optional<viewer::PrintArea> printable;
    if (const auto layout = PageLayoutFromString(pageSetup)) {
        const QRectF paint = layout->paintRect(QPageLayout::Point);
        printable = viewer::PrintArea{paint.width(), paint.height()};
    }
    const viewer::PrintArea pageArea = viewer::PrintAreaFor(printable);
    // Points to the printer's pixels.
    const double k = printer.resolution() / 72.0;

    std::unique_ptr<QTextDocument> doc(area.document()->clone());
    doc->documentLayout()->setPaintDevice(&printer);
    doc->setDefaultFont(area.font());
    doc->setDocumentMargin(0);
    doc->setTextWidth(viewer::ColumnWidth(pageArea) * k);

    std::vector<viewer::LineBox> lines;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QRectF box = doc->documentLayout()->blockBoundingRect(block);
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const double top = box.top() + line.y();
            lines.push_back({top, top + line.height()});
        }
    }
    const double blockHeight = viewer::BlockHeight(pageArea) * k;
    const std::vector<double> starts = viewer::PageStarts(lines, blockHeight);

    QPainter painter(&printer);
    for (std::size_t page = 0; page < starts.size(); ++page) {
        if (page > 0) printer.newPage();
        const double start = starts[page];
        const double height = page + 1 < starts.size() ? std::min(blockHeight, starts[page + 1] - start) : blockHeight;
        painter.save();
        painter.translate(viewer::kBlockLeft * k, viewer::kBlockTop * k - start);
        // The layout draws every line that touches the clip; pulling the clip
        // in by half a pixel at either end keeps the lines of the pages before
        // and after out of this one (a PDF keeps clipped text).
        doc->drawContents(&painter, QRectF(0, start + 0.5, viewer::ColumnWidth(pageArea) * k, height - 1));
        painter.restore();
    }
}

void AskPageSetup(QWidget* window, QString& pageSetup) {
    QPrinter printer;
    if (const auto layout = PageLayoutFromString(pageSetup)) printer.setPageLayout(*layout);
    if (CurrentViewDialogs().PageSetup(window, printer)) pageSetup = PageSetupString(printer.pageLayout());
}

bool ChoosePrinterFor(QWidget* window, const QString& pageSetup, QPrinter& printer) {
    if (const auto layout = PageLayoutFromString(pageSetup)) printer.setPageLayout(*layout);
    return CurrentViewDialogs().ChoosePrinter(window, printer);
}

}  // namespace viewer::ui
