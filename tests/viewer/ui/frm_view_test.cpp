/*
 * Drives real view windows from producer to screen, file and search. A test registers a producer
 * for a kind, then opens a window whose Tag names that kind; Show_File runs the producer with the
 * window as its sink. Producers, options and dialog answers therefore have to be set before the
 * window is filled. The fixture's clock jumps 100 ms per reading and its pump only counts and
 * calls onPump, which lets a test act as the user in the middle of a view. Producers, preferences,
 * the find runner, Module1::gStr and the operation gate are shared by the whole process.
 */
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>

#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "support/ui/qtest_main.h"
#include "view_fixture.h"
#include "viewer/ui/frm_find.h"
#include "viewer/ui/text_area_tools.h"
#include "viewer/sink_text.h"
#include "viewer/text_views.h"

class FrmViewTest : public QObject {
    Q_OBJECT
private slots:
    void init() { f = std::make_unique<ViewFixture>(); }
    // Windows are closed and deleted while the fixture still lives: a close stores the geometry in
    // the preferences, and those have to point at the private folder until the last window is
    // gone.
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        ViewFixture::DeleteClosed();
        frmFind::SetRunner(nullptr);
        f.reset();
    }

    void sinkAppendsLinesWithLineFeeds() {
        viewer::RegisterProducer(viewer::kViewText, Writes({"AB\rCD\r", "", "\r\n", "\n\n", "E"}));
        QPointer<frmView> w = ViewFixture::Open(viewer::kViewText);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("View File - T"));
        QCOMPARE(w->gName, std::string("T"));
        // SinkText keeps the chunks as written, and only the text area gets a line feed after each
        // CR. Five breaks follow CD there: two CR LF pairs and the three bare line feeds.
        QCOMPARE(w->SinkText(), std::string("AB\rCD\r\r\n\n\nE"));
        // CR LF is one line break; the CR LF LF of "\r\n" a blank line more.
        QCOMPARE(w->rtbView->toPlainText(), QString("AB\nCD\n\n\n\n\nE"));
        QVERIFY(w->rtbView->isReadOnly());
        QCOMPARE(f->host.cursorChanges, (std::vector<bool>{true, false}));  // wait cursor while produced
    }

    void eventsRunOnlyForChunksLongerThanOneCharacter() {
        // Of the five chunks, DE is longer than one character as written, and the lone CR becomes
        // two characters once its line feed is added. Together they account for the two pumps.
        viewer::RegisterProducer(viewer::kViewText, Writes({"A", "B", "\r", "C", "DE"}));
        ViewFixture::Open(viewer::kViewText);
        // The clock moves 100 ms per reading, so every chunk that asks gets them.
        QCOMPARE(f->pumps, 2);
    }

    void viewToDiscWritesTheFileAndCloses() {
        f->host.options["OptionsViewAsToDisc"] = true;
        f->dialogs.outputFile = f->dir / "output.txt";
        viewer::RegisterProducer(viewer::kViewText, Writes({"A\xA3\r", "B\r\n", "C"}));
        QPointer<frmView> w = ViewFixture::Open(viewer::kViewText);
        // The window closes itself once the file is written, but its deletion is only posted.
        // Running it here turns the QPointer null, which proves the close.
        ViewFixture::DeleteClosed();
        QVERIFY(!w);
        QCOMPARE(f->pumps, 0);  // no events while a view goes to disc
        // A3 becomes C2 A3, each CR gains a line feed, and the LF that B already had stays as a
        // second one.
        QCOMPARE(ViewFixture::ReadFile(f->dir / "output.txt"), std::string("A\xC2\xA3\r\nB\r\n\nC"));
        QVERIFY(XMLPreferences::GetPrefInteger("ViewWidth", -1) > 0);  // the close stored the geometry
    }

    void cancelledOutputDialogLeavesAnEmptyWindow() {
        f->host.options["OptionsViewAsToDisc"] = true;
        viewer::RegisterProducer(viewer::kViewText, Writes({"TEXT\r"}));
        // outputFile was left unset, which the scripted dialog returns as a cancel.
        QPointer<frmView> w = ViewFixture::Open(viewer::kViewText);
        ViewFixture::DeleteClosed();
        QVERIFY(w);
        QCOMPARE(f->dialogs.outputAsks, 1);
        // The producer would have changed the title to "View File - T", so the plain title shows
        // that it never ran.
        QCOMPARE(w->windowTitle(), QString("View File"));
        QVERIFY(w->rtbView->toPlainText().isEmpty());
        QVERIFY(!std::filesystem::exists(f->dir / "output.txt"));
        QVERIFY(f->host.cursorChanges.empty());  // the cursor is not touched
    }

    void outputFileThatCannotBeCreatedIsReportedAndShownInTheWindow() {
        f->host.options["OptionsViewAsToDisc"] = true;
        // The parent folder does not exist, so creating the file fails. The view then falls back
        // to the window instead of losing its text.
        f->dialogs.outputFile = f->dir / "no such folder" / "output.txt";
        viewer::RegisterProducer(viewer::kViewText, Writes({"KEPT\r"}));
        QPointer<frmView> w = ViewFixture::Open(viewer::kViewText);
        ViewFixture::DeleteClosed();
        QVERIFY(w);
        QCOMPARE(f->host.messages.size(), std::size_t(1));
        QVERIFY(f->host.messages[0].starts_with("Cannot Create File : "));
        QCOMPARE(w->rtbView->toPlainText(), QString("KEPT\n"));
    }

    void kindWithoutProducerGivesAnEmptyWindowOrFile() {
        // The fixture empties the producer registry and nothing is registered here, so kinds 13
        // and 15 have no producer.
        QPointer<frmView> w = ViewFixture::Open(13);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("View File"));
        QVERIFY(w->rtbView->toPlainText().isEmpty());

        f->host.options["OptionsViewAsToDisc"] = true;
        f->dialogs.outputFile = f->dir / "empty.txt";
        QPointer<frmView> d = ViewFixture::Open(15);
        ViewFixture::DeleteClosed();
        QVERIFY(!d);
        QVERIFY(std::filesystem::exists(f->dir / "empty.txt"));
        // The file is created even though nothing is written to it, and the window closes as it
        // does after a normal view to disc.
        QCOMPARE(std::filesystem::file_size(f->dir / "empty.txt"), std::uintmax_t(0));
    }

    void opensCentredThenWhereTheLastOneClosed() {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QPointer<frmView> w = new frmView;
        // With no stored geometry the constructor centres a 611 by 359 window, before any show.
        QCOMPARE(w->geometry(), QRect((screen.width() - 611) / 2, (screen.height() - 359) / 2, 611, 359));
        QCOMPARE(viewer::ui::gViewForm.data(), w.data());
        w->setGeometry(20, 30, 400, 300);
        w->close();
        ViewFixture::DeleteClosed();
        QVERIFY(!w);
        // gViewForm follows the window's lifetime: it turns null on deletion, so it does not
        // dangle.
        QVERIFY(!viewer::ui::gViewForm);
        XMLPreferences::ResetAll();  // read back from the file the close wrote
        const auto folder = f->dir.path();
        // Repeats the fixture's own set-up with the same folder. The provider has to be in place
        // before InitPrefFile, which needs it to find the file.
        XMLPreferences::SetPreferencesFolderProvider([folder] { return std::optional<std::filesystem::path>(folder); });
        XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
        QPointer<frmView> next = new frmView;
        QCOMPARE(next->geometry(), QRect(20, 30, 400, 300));
    }

    void underlineAndBoldOnlyDuringAWordWisePreview() {
        // Each attribute applies from the next chunk on and stays until changed, so "a" is plain,
        // "u" underlined, and "b" both underlined and bold.
        viewer::RegisterProducer(viewer::kViewWordWise, [](const viewer::ViewSubject&, viewer::ViewSink& sink) {
            sink.ShowData("a");
            sink.SetUnderline(true);
            sink.ShowData("u");
            sink.SetBold(true);
            sink.ShowData("b");  // left on at the end
        });
        viewer::RegisterProducer(viewer::kViewHex, [](const viewer::ViewSubject&, viewer::ViewSink& sink) {
            sink.SetUnderline(true);  // not a preview: ignored
            sink.ShowData("h");
        });
        QPointer<frmView> ww = ViewFixture::Open(viewer::kViewWordWise);
        auto formatAt = [](frmView* w, int position) {
            QTextCursor c(w->rtbView->document());
            c.setPosition(position + 1);  // the format of the character before the cursor
            return c.charFormat();
        };
        QCOMPARE(ww->rtbView->toPlainText(), QString("aub"));
        QVERIFY(!formatAt(ww, 0).fontUnderline());
        QVERIFY(formatAt(ww, 1).fontUnderline());
        QVERIFY(formatAt(ww, 1).fontWeight() != QFont::Bold);
        QVERIFY(formatAt(ww, 2).fontUnderline());
        QCOMPARE(formatAt(ww, 2).fontWeight(), int(QFont::Bold));

        // Checks two things at once: the hex view's own SetUnderline has no effect, and the
        // attributes the first window left on do not carry over.
        QPointer<frmView> hex = ViewFixture::Open(viewer::kViewHex);
        QVERIFY(!formatAt(hex, 0).fontUnderline());
        QVERIFY(formatAt(hex, 0).fontWeight() != QFont::Bold);
    }

    void closingWhileProducedStopsTheProducer() {
        int written = 0;
        viewer::RegisterProducer(viewer::kViewHex, [&written](const viewer::ViewSubject&, viewer::ViewSink& sink) {
            for (int i = 0; i < 100000 && sink.Open(); ++i, ++written) sink.ShowData("LINE\r");
        });
        // ViewFixture::Open would return the pointer only after Show_File had ended. The hook
        // needs it during the view, so w is declared first and filled by hand below.
        QPointer<frmView> w;
        f->onPump = [&] {
            if (f->pumps == 3 && w) w->close();  // the user closes it meanwhile
        };
        w = new frmView;
        w->Tag = viewer::kViewHex;
        w->show();
        w->Show_File();
        // Pumps 1 and 2 pass, and pump 3 closes the window inside the third ShowData. The loop
        // still counts that call, then Open returns false and ends it at 3.
        QCOMPARE(written, 3);  // the chunk that saw the close was dropped
        // The close only posts the deletion, so the window is still there for Show_File to return
        // through.
        ViewFixture::DeleteClosed();
        QVERIFY(!w);
        QVERIFY(XMLPreferences::GetPrefInteger("ViewHeight", -1) > 0);
    }

    void catalogueListingsHoldTheOperationGateOtherViewsReadASnapshot() {
        // Both flags start at the opposite of the expected value, so a producer that never ran
        // would fail the test.
        bool busyInListing = false, busyInHex = true;
        int listed = 0;
        std::string question;
        viewer::RegisterProducer(viewer::kViewCatOfTree, [&](const viewer::ViewSubject&, viewer::ViewSink& sink) {
            sink.SetTitle("*CAT");
            // The question quotes the title, so SetTitle has to come first for *CAT to appear in
            // it.
            question = ops::AbortQuestion();
            busyInListing = ops::Busy();
            for (int i = 0; i < 1000 && sink.Open(); ++i, ++listed) sink.ShowData("ENTRY\r");
        });
        viewer::RegisterProducer(viewer::kViewHex, [&](const viewer::ViewSubject&, viewer::ViewSink& sink) {
            busyInHex = ops::Busy();
            sink.ShowData("X\r");
        });
        // The main window's close answered Yes meanwhile: the listing stops.
        f->onPump = [] {
            // Asks for an abort only while the gate is held, so the hook does nothing during the
            // hex view that follows.
            if (ops::Busy()) ops::RequestAbort();
        };
        QPointer<frmView> listing = ViewFixture::Open(viewer::kViewCatOfTree);
        QVERIFY(busyInListing);
        QCOMPARE(question, std::string("Abort Operation In Progress : *CAT"));
        // The first ShowData pumps events, the hook requests the abort, and Open returns false
        // before a second entry.
        QCOMPARE(listed, 1);
        QVERIFY(!ops::Busy());  // released when the listing ended
        ViewFixture::Open(viewer::kViewHex);
        QVERIFY(!busyInHex);
        // The gate is global, so the abort request must not reach later tests.
        ops::Reset();
    }

    void chunksGoToTheEndWhereverTheCursorIs() {
        QPointer<frmView> w;
        // Runs between chunks, so the next chunk arrives while the cursor stands at position 0.
        // Inserting at the visible cursor would put TWO before ONE.
        f->onPump = [&] {
            QTextCursor c(w->rtbView->document());
            c.setPosition(0);
            w->rtbView->setTextCursor(c);  // the user clicks into the text
        };
        viewer::RegisterProducer(viewer::kViewText, Writes({"ONE\r", "TWO\r", "THREE\r"}));
        w = new frmView;
        w->Tag = viewer::kViewText;
        w->Show_File();
        QCOMPARE(w->rtbView->toPlainText(), QString("ONE\nTWO\nTHREE\n"));
    }

    void findAndFindNext() {
        viewer::RegisterProducer(viewer::kViewText, Writes({"10 PRINT A\r", "20 print b\r", "AAA\r"}));
        QPointer<frmView> w = ViewFixture::Open(viewer::kViewText);
        // The runner is called later, after answer has returned, so text and ok are captured by
        // value. The pointer stays valid because callers pass string literals.
        auto answer = [](const char* text, bool ok) {
            frmFind::SetRunner([text, ok](frmFind& d) {
                d.txtFind->setText(text);
                (ok ? d.cmdOK : d.cmdCancel)->click();
            });
        };
        auto selection = [&] {
            const QTextCursor c = w->rtbView->textCursor();
            return std::pair<int, int>(c.selectionStart(), c.selectionEnd() - c.selectionStart());
        };
        // A new window: Find Next searches from the start.
        Module1::gStr = "print";
        QVERIFY(!w->EditFindNext_Action());
        // fp counts from 1 while cursor positions count from 0: PRINT starts at index 3, so fp is
        // 4.
        QCOMPARE(w->fp, std::int64_t(4));
        answer("Print", true);
        // Find starts again from the top, which is why it lands on the same match and not on the
        // next.
        w->EditFind_Action();
        QCOMPARE(w->fp, std::int64_t(4));  // letter case ignored
        QCOMPARE(selection(), std::make_pair(3, 5));
        w->EditFindNext_Action();
        // The first line takes 11 positions with its line break, so the second starts at 11 and
        // its print at 14, giving fp 15.
        QCOMPARE(w->fp, std::int64_t(15));
        QCOMPARE(selection(), std::make_pair(14, 5));
        w->EditFindNext_Action();  // no more: the last stays selected
        QCOMPARE(w->fp, std::int64_t(-1));
        QCOMPARE(selection(), std::make_pair(14, 5));
        // Once fp is -1, Find Next stays there: it neither wraps round to the top nor shows a
        // message.
        w->EditFindNext_Action();
        QCOMPARE(w->fp, std::int64_t(-1));
        QVERIFY(f->host.messages.empty());

        answer("AA", true);  // overlapping occurrences, one after the other
        w->EditFind_Action();
        QCOMPARE(selection(), std::make_pair(22, 2));
        // The next search starts one character after the start of the last match, not after its
        // end. AAA starts at 22, so AA is found at 22 and again at 23.
        w->EditFindNext_Action();
        QCOMPARE(selection(), std::make_pair(23, 2));

        answer("zz", true);
        w->EditFind_Action();
        // Find reports a miss, unlike Find Next, and leaves the old selection alone.
        QCOMPARE(f->host.messages, std::vector<std::string>{"Text Not Found"});
        QCOMPARE(selection(), std::make_pair(23, 2));
        answer("", true);  // an empty search text is found nowhere
        w->EditFind_Action();
        QCOMPARE(f->host.messages.size(), std::size_t(2));

        answer("A", false);  // Cancel clears the position
        w->EditFind_Action();
        QCOMPARE(w->fp, std::int64_t(-1));
        // Still empty from the OK before; the cancelled "A" was not stored.
        QCOMPARE(Module1::gStr, std::string(""));
        w->EditFindNext_Action();
        QCOMPARE(w->fp, std::int64_t(-1));
    }

    void findScrollsHalfAWindowAboveAnUnseenLine() {
        std::vector<std::string> lines;
        for (int i = 0; i < 300; ++i) lines.push_back(i == 100 ? "TARGET\r" : i == 3 ? "EARLY\r" : "line\r");
        viewer::RegisterProducer(viewer::kViewText, Writes(lines));
        QPointer<frmView> w = ViewFixture::Open(viewer::kViewText);
        w->resize(611, 359);
        // Lets the resize take effect before the viewport height is read for the visible line
        // count.
        QCoreApplication::processEvents();
        // A QPlainTextEdit's vertical bar counts lines, not pixels, so its value can be compared
        // with line numbers.
        QScrollBar* bar = w->rtbView->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        const int visible = int(w->rtbView->viewport()->height() / w->mTextHeight());
        QVERIFY(visible > 2 && visible < 100);
        frmFind::SetRunner([](frmFind& d) {
            d.txtFind->setText("target");
            d.cmdOK->click();
        });
        w->EditFind_Action();
        // The found line ends up half a window below the top, cut to a whole line: with 21 visible
        // lines, 100 - 10.5 = 89.5 gives 89.
        QCOMPARE(bar->value(), int(100 - visible / 2.0));
        // Line 3 lies above the visible part: scroll to 0, not below.
        frmFind::SetRunner([](frmFind& d) {
            d.txtFind->setText("early");
            d.cmdOK->click();
        });
        w->EditFind_Action();
        QCOMPARE(bar->value(), 0);
        // A visible line does not scroll.
        bar->setValue(1);
        frmFind::SetRunner([](frmFind& d) {
            d.txtFind->setText("EARLY");
            d.cmdOK->click();
        });
        w->EditFind_Action();
        QCOMPARE(bar->value(), 1);
    }

    void saveFileWritesTheSinkTextAndOneLineEnd() {
        viewer::RegisterProducer(viewer::kViewText, Writes({"ONE\r", "T\xE9O\r"}));
        QPointer<frmView> w = ViewFixture::Open(viewer::kViewText);
        f->dialogs.saveFile = f->dir / "saved.txt";
        w->FileSaveFile_Action();
        QCOMPARE(f->dialogs.proposedNames, std::vector<std::string>{"T"});
        // The saved file gets the line feeds and UTF-8, E9 becoming C3 A9, plus one more LF at the
        // very end.
        QCOMPARE(ViewFixture::ReadFile(f->dir / "saved.txt"), std::string("ONE\r\nT\xC3\xA9O\r\n\n"));
        f->dialogs.saveFile.reset();  // cancelled: nothing written
        std::filesystem::remove(f->dir / "saved.txt");
        w->FileSaveFile_Action();
        QVERIFY(!std::filesystem::exists(f->dir / "saved.txt"));
    }

    // A line far longer than a display block is shown in several blocks, yet
    // the window's text, Find and Save give the one line the view wrote.
    void aVeryLongLineIsShownWholeAndFoundAcrossItsBlocks() {
        const int block = viewer::ui::kDisplayBlock;
        std::string file;
        // The filler holds only the lower case letters a to w in order, so the search, which
        // ignores case, can match only the word put in below.
        for (int i = 0; file.size() < static_cast<std::size_t>(3 * block + 500); ++i)
            file += static_cast<char>('a' + i % 23);
        // Three letters fall on each side of position block. Both replacements are as long as what
        // they replace, so the size and later positions stay the same.
        file.replace(static_cast<std::size_t>(block - 3), 6, "NEEDLE");     // across the first break
        file.replace(static_cast<std::size_t>(2 * block + 50), 7, "SHORT\r\n");  // a line of its own; the LF goes
        viewer::ViewSubject subject;
        subject.name = "LONG";
        subject.bytes.assign(file.begin(), file.end());
        viewer::RegisterProducer(viewer::kViewText, viewer::ShowText);
        QPointer<frmView> w = new frmView;
        w->Tag = viewer::kViewText;
        // The source has to be set before Show_File, which is why the window is built by hand here
        // and not through Open.
        w->SetSubjectSource([subject] { return subject; });
        w->show();
        w->Show_File();

        // What the producer wrote, put into a plain text area in one call.
        CaptureText written;
        viewer::ShowText(subject, written);
        QPlainTextEdit plain;
        plain.setPlainText(QString::fromLatin1(viewer::InsertLineFeeds(written.text)));
        // TextAreaText leaves out the breaks made only for display, so it has to equal the text of
        // an area that was never split.
        QCOMPARE(viewer::ui::TextAreaText(*w->rtbView), plain.toPlainText());
        QVERIFY2(w->rtbView->blockCount() > plain.blockCount() + 1, "the long line is shown in several blocks");
        // QTextBlock::length counts the block's separator too, hence the one extra.
        for (QTextBlock b = w->rtbView->document()->begin(); b.isValid(); b = b.next()) QVERIFY(b.length() <= block + 1);

        frmFind::SetRunner([](frmFind& d) {
            d.txtFind->setText("needle");
            d.cmdOK->click();
        });
        w->EditFind_Action();
        QVERIFY(f->host.messages.empty());
        const qsizetype at = plain.toPlainText().indexOf("NEEDLE");
        // fp is a position in the text without display breaks; the break inside the match must not
        // shift it.
        QCOMPARE(w->fp, std::int64_t(at + 1));
        // The selection crosses a block boundary, which Qt returns as a paragraph separator; it is
        // removed before comparing.
        QCOMPARE(w->rtbView->textCursor().selectedText().remove(QChar::ParagraphSeparator), QString("NEEDLE"));

        f->dialogs.saveFile = f->dir / "saved.txt";
        w->FileSaveFile_Action();
        QCOMPARE(ViewFixture::ReadFile(f->dir / "saved.txt"),
                 viewer::InsertLineFeeds(written.text) + "\n");
    }

private:
    // A sink that keeps what a producer wrote, as written.
    struct CaptureText final : viewer::ViewSink {
        std::string text;
        void ShowData(std::string_view c) override { text += c; }
        // Stays open so that ShowText writes the whole subject for the comparison.
        bool Open() const override { return true; }
        void SetTitle(const std::string&) override {}
        void SetName(const std::string&) override {}
    };

    std::unique_ptr<ViewFixture> f;
};

SECTROVE_QTEST_MAIN(FrmViewTest)
#include "frm_view_test.moc"
