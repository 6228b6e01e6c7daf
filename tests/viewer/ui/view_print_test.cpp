// Printing goes to PDF files here; their text and page count are read back
// with poppler's pdftotext and pdfinfo.
#include <QPageSize>
#include "support/cannot_run.h"
#include <QPlainTextEdit>
#include <QProcess>
#include <QtTest>

#include "support/ui/qtest_main.h"
#include "view_fixture.h"
#include "viewer/ui/page_setup_text.h"

namespace {
// Returns what the program wrote to standard output, or an empty string when it can't be started,
// takes longer than 20 seconds or exits with a code other than 0. Callers see no error, so a
// failed tool shows up as missing text or as -1 pages.
QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}
bool HavePoppler() { return !QStandardPaths::findExecutable("pdftotext").isEmpty(); }
// Reads the number from pdfinfo's "Pages:" line; mid(6) drops that six-character label. The -1 for
// a missing line can't be mistaken for a real page count.
int Pages(const std::filesystem::path& pdf) {
    const QString info = Run("pdfinfo", {QString::fromStdString(pdf.string())});
    for (const QString& line : info.split('\n'))
        if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return -1;
}
// The final "-" sends the text to standard output, where Run collects it, instead of to a file
// beside the PDF.
QString Text(const std::filesystem::path& pdf) {
    return Run("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
}
// Counting from 1000 gives up to 9000 lines a four-digit number, so no line's text is the
// beginning of another's. With LINE1 and LINE10, a substring count of the first would also find
// the second.
std::vector<std::string> Lines(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back("LINE" + std::to_string(1000 + i) + "\r");
    return v;
}
}  // namespace

class ViewPrintTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        if (!HavePoppler()) SECTROVE_QT_CANNOT_RUN("pdftotext (poppler-utils) is not installed");
        f = std::make_unique<ViewFixture>();
    }
    // Windows are closed and deleted while the fixture still exists; the fixture goes last.
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        ViewFixture::DeleteClosed();
        f.reset();
    }

    void shortTextPrintsOnePage() {
        viewer::RegisterProducer(viewer::kViewText, Writes({"HELLO WORLD\r", "SECOND LINE\r"}));
        QPointer<frmView> w = ViewFixture::Open(viewer::kViewText);
        f->dialogs.pdfFile = f->dir / "short.pdf";
        w->FilePrint_Action();
        QCOMPARE(Pages(f->dir / "short.pdf"), 1);
        const QString text = Text(f->dir / "short.pdf");
        QVERIFY2(text.contains("HELLO WORLD") && text.contains("SECOND LINE"), qPrintable(text));
    }

    // Prints LINE1000 to LINE1199, enough to need a second page, and looks for faults at the page
    // breaks: a line lost there would be counted 0 times, a line printed on both pages twice.
    void longTextRunsOverPagesWithEveryLineOnce() {
        viewer::RegisterProducer(viewer::kViewText, Writes(Lines(200)));
        QPointer<frmView> w = ViewFixture::Open(viewer::kViewText);
        f->dialogs.pdfFile = f->dir / "long.pdf";
        w->FilePrint_Action();
        const int pages = Pages(f->dir / "long.pdf");
        QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
        const QString text = Text(f->dir / "long.pdf");
        for (int i = 0; i < 200; ++i) QCOMPARE(text.count(QString("LINE%1").arg(1000 + i)), 1);
        // In order: each line after the one before.
        QVERIFY(text.indexOf("LINE1000") < text.indexOf("LINE1100"));
        QVERIFY(text.indexOf("LINE1100") < text.indexOf("LINE1199"));
    }

    // Takes one window through a cancelled and a confirmed page setup, then prints the same 200
    // lines from it and from a second window. As the text is the same, a difference in page count
    // comes from the layout.
    void pageSetupIsKeptPerWindowAndUsedByPrint() {
        viewer::RegisterProducer(viewer::kViewText, Writes(Lines(200)));
        QPointer<frmView> w = ViewFixture::Open(viewer::kViewText);
        QVERIFY(w->PageSetup.isEmpty());
        // Cancelled: nothing kept.
        w->FilePageSetup_Action();
        QVERIFY(w->PageSetup.isEmpty());
        // A small landscape page: far fewer lines fit on each.
        f->dialogs.pageSetup = [](QPrinter& p) {
            // The margins are in points, QPageLayout's default unit.
            p.setPageLayout(QPageLayout(QPageSize(QPageSize::A6), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10)));
        };
        f->dialogs.confirmPageSetup = true;
        w->FilePageSetup_Action();
        QVERIFY(!w->PageSetup.isEmpty());
        // The kept setup is a string, so it is parsed back before its size and orientation are
        // compared.
        const auto layout = viewer::ui::PageLayoutFromString(w->PageSetup);
        QVERIFY(layout);
        QCOMPARE(layout->pageSize().id(), QPageSize::A6);
        QCOMPARE(layout->orientation(), QPageLayout::Landscape);

        f->dialogs.pdfFile = f->dir / "a6.pdf";
        w->FilePrint_Action();
        f->dialogs.pdfFile = f->dir / "plain.pdf";
        QPointer<frmView> other = ViewFixture::Open(viewer::kViewText);
        QVERIFY(other->PageSetup.isEmpty());  // a new window starts without one
        other->FilePrint_Action();
        QVERIFY(Pages(f->dir / "a6.pdf") > Pages(f->dir / "plain.pdf"));
        // Every number from 1000 to 1199 starts with 1, so "LINE1" occurs once in each line and
        // 200 times in all, however many pages there are.
        QCOMPARE(Text(f->dir / "a6.pdf").count("LINE1"), 200);
    }

    // Unlike the other print tests this one sets no pdfFile. It checks that the printer dialog was
    // asked for exactly once.
    void cancelledPrinterDialogPrintsNothing() {
        QPointer<frmView> w = ViewFixture::Open(viewer::kViewText);
        w->FilePrint_Action();
        QCOMPARE(f->dialogs.printerAsks, 1);
    }

    void pageSetupTextRoundTripsAndRefusesJunk() {
        // Four different margins and a size that isn't square make swapped sides or a swapped
        // width and height show up after the round trip.
        const QPageLayout custom(QPageSize(QSizeF(300, 400), QPageSize::Point), QPageLayout::Portrait,
                                 QMarginsF(1, 2, 3, 4), QPageLayout::Point);
        const auto back = viewer::ui::PageLayoutFromString(viewer::ui::PageSetupString(custom));
        QVERIFY(back);
        QCOMPARE(back->pageSize().size(QPageSize::Point), QSizeF(300, 400));
        QCOMPARE(back->margins(QPageLayout::Point), QMarginsF(1, 2, 3, 4));
        // The strings break the format in different places: missing parts, a page size number out
        // of range, an unknown orientation, a negative margin and a wrong leading word.
        for (const char* junk : {"", "pagesetup 1", "pagesetup 1;999999;portrait;0,0,0,0 pt",
                                 "pagesetup 1;0;sideways;0,0,0,0 pt", "pagesetup 1;0;portrait;-1,0,0,0 pt",
                                 "other;0;portrait;0,0,0,0 pt"})
            QVERIFY2(!viewer::ui::PageLayoutFromString(junk), junk);
    }

private:
    std::unique_ptr<ViewFixture> f;
};

SECTROVE_QTEST_MAIN(ViewPrintTest)
#include "view_print_test.moc"
