/*
 * Lets one long line occupy several document blocks while finding and printing still treat it as
 * one line. Appending splits the line and marks the continued blocks; the other text functions
 * collect the positions of the separators in front of those blocks and either drop them or count
 * them in. A found position refers to the joined text, and the showing step maps it back to the
 * document. Printing rearranges a clone, so the document on screen keeps its blocks.
 */
#include "viewer/ui/text_area_tools.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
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

namespace {

// Document positions of the separators before continued blocks, in order.
std::vector<int> ContinuationBreaks(const QTextDocument& doc) {
    // A block's position less one is its separator, which is also that separator's index in
    // toPlainText(). The walk yields ascending positions, as DocumentPosition() and TextAreaText()
    // need.
    std::vector<int> breaks;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        if (block.userState() == kContinuedLine) breaks.push_back(block.position() - 1);
    return breaks;
}

// The document position of a 0-based position of TextAreaText().
int DocumentPosition(const std::vector<int>& breaks, std::int64_t position) {
    // Each separator at or before the running position moves it on by one, so it can be compared
    // with the next break in document terms. With breaks at 8192 and 16385, position 8191 stays,
    // 8192 becomes 8193 and 16384 becomes 16386.
    std::int64_t at = position;
    for (const int b : breaks) {
        if (b > at) break;
        ++at;
    }
    return static_cast<int>(at);
}

bool IsLineEnd(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

}  // namespace

void AppendShownText(QPlainTextEdit& area, const QString& text, const QTextCharFormat& format, std::int64_t& tail) {
    QTextCursor cursor(area.document());
    cursor.movePosition(QTextCursor::End);
    // One edit: the layout hears of one change over several blocks, and lays
    // out only the blocks it shows, instead of each block as it is filled.
    cursor.beginEditBlock();
    // Start of the text not yet inserted; characters are only counted in the loop and go in as
    // whole runs.
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (IsLineEnd(text[i])) {
            tail = 0;
            continue;
        }
        // The test comes before the character is counted, so a line of exactly 8192 characters
        // stays in one block. With a tail of 8190 and five more characters, two fill the current
        // block, three open the next, and the tail ends at 3. The caller must pass the same tail
        // on each call, or the equality test can miss the limit.
        if (tail == kDisplayBlock) {
            cursor.insertText(text.mid(from, i - from), format);
            cursor.insertBlock(QTextBlockFormat(), format);
            // Without this mark the separator would count as a real line end when the text is
            // joined.
            cursor.block().setUserState(kContinuedLine);
            from = i;
            tail = 0;
        }
        ++tail;
    }
    cursor.insertText(from == 0 ? text : text.mid(from), format);
    cursor.endEditBlock();
}

QString TextAreaText(const QPlainTextEdit& area) {
    const QString text = area.document()->toPlainText();
    const std::vector<int> breaks = ContinuationBreaks(*area.document());
    if (breaks.empty()) return text;
    QString joined;
    joined.reserve(text.size());
    qsizetype from = 0;
    for (const int b : breaks) {
        // The run stops just before the separator and the next starts just after it, so only the
        // breaks put in for display vanish; real line ends stay.
        joined.append(QStringView(text).mid(from, b - from));
        from = b + 1;
    }
    joined.append(QStringView(text).mid(from));
    return joined;
}

std::int64_t FindInTextArea(const QPlainTextEdit& area, std::int64_t start) {
    const QString text = TextAreaText(area);
    const QString what = QString::fromStdString(Module1::gStr);
    // The views point into the two local strings without copying, so both must live until the
    // search returns. The result is a position in the joined text and needs ShowFoundText() to
    // become a cursor position.
    return viewer::FindPosition(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()),
                                std::u16string_view(reinterpret_cast<const char16_t*>(what.utf16()), what.size()),
                                start);
}

void ShowFoundText(QPlainTextEdit& area, std::int64_t position, std::int64_t length, double textHeight) {
    QScrollBar* scroll = area.verticalScrollBar();
    // Taken before the cursor is set, because setTextCursor() may scroll the area.
    const int top = scroll->value();
    const std::vector<int> breaks = ContinuationBreaks(*area.document());
    const int first = DocumentPosition(breaks, position - 1);
    // The last matched character is mapped and one added, rather than mapping the position after
    // it, which would take in a separator at the match's end. With a break at 8192, position 8190
    // and length 3, the end is 8192, not 8193.
    const int end = length > 0 ? DocumentPosition(breaks, position - 2 + length) + 1 : first;
    QTextCursor cursor(area.document());
    cursor.setPosition(first);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    area.setTextCursor(cursor);
    // The scroll follows the rule below, not the text area's own idea.
    scroll->setValue(top);

    QTextCursor at(area.document());
    at.setPosition(first);
    const QTextBlock block = at.block();
    // A wrapped block spans several lines, so the match's line within the block is added to the
    // block's first line.
    int line = block.firstLineNumber();
    if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0)
        line += layout->lineForTextPosition(at.positionInBlock()).lineNumber();
    // Truncated to whole lines: a 205 pixel viewport with 20 pixel lines counts as 10.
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
    // Continued blocks are printed as the one line they are, from the last
    // back, so that the separators still to go keep their positions.
    const std::vector<int> breaks = ContinuationBreaks(*area.document());
    for (auto b = breaks.rbegin(); b != breaks.rend(); ++b) {
        QTextCursor join(doc.get());
        join.setPosition(*b);
        join.deleteChar();
    }
    // The printer must be the paint device before lines are measured, so that their heights are in
    // the same pixels as the scaled width and page height.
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
            // A line's y is relative to its block, so the block's top is added to get a position
            // in the whole document.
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
        // A page ends where the next one starts, even if room is left. With a block height of 700
        // and a next start of 690, only 690 is drawn, so the line at 690 isn't printed twice.
        const double height = page + 1 < starts.size() ? std::min(blockHeight, starts[page + 1] - start) : blockHeight;
        painter.save();
        // Shifts the document up by the page's start, so that its first line lands at the top of
        // the block.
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
    // The string is replaced only when the dialog is accepted; cancelling keeps the previous
    // set-up.
    if (CurrentViewDialogs().PageSetup(window, printer)) pageSetup = PageSetupString(printer.pageLayout());
}

bool ChoosePrinterFor(QWidget* window, const QString& pageSetup, QPrinter& printer) {
    // Applied before the dialog opens; an empty or unreadable string leaves the printer's own
    // layout.
    if (const auto layout = PageLayoutFromString(pageSetup)) printer.setPageLayout(*layout);
    return CurrentViewDialogs().ChoosePrinter(window, printer);
}

}  // namespace viewer::ui
