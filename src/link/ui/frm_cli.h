// The * command console: a read-only transcript of what the BBC answers above
// a command line. Return sends the line as a * command (see
// serial::ConsoleSession); Escape or closing the window stops a command that
// is still collecting its output. Its own menu bar saves, prints and searches
// the transcript.
//
//   frmCLI console(mainWindow);     // at CLILeft/CLITop/CLIWidth/CLIHeight, else 611 x 359 centred
//   console.exec();                 // modal; the place and size are stored as it closes
//   if (console.QuitRequested()) mainWindow->close();   // File > Quit
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>

#include "link/console_display.h"
#include "link/console_session.h"

class QLineEdit;
class QMenuBar;
class QPlainTextEdit;

class frmCLI final : public QDialog, public serial::ConsoleWindow {
    Q_OBJECT
public:
    explicit frmCLI(QWidget* parent = nullptr);
    ~frmCLI() override;

    // --- controls and fields ---
    QMenuBar* frmCLIMenu = nullptr;
    QPlainTextEdit* rtbCLI = nullptr;
    QLineEdit* txtCmd = nullptr;
    std::int64_t fp = 0;   // find position: -1 none, 0 from the start, else the last match (1-based)
    QString PageSetup;     // empty: none chosen
    double mTextHeight = 0;

    // The key-down handler of the command line: true when the key was handled.
    bool txtCmd_KeyDown(const QString& key);
    void Form_Resize();

    // --- menu commands ---
    bool FileSaveFile_Action();
    bool FilePageSetup_Action();
    bool FilePrint_Action();
    bool FileClose_Action();
    bool FileQuit_Action();
    bool EditFind_Action();
    bool EditFindNext_Action();

    // The transcript as the BBC sent it (one character a byte, LFs inserted);
    // the text area shows it as a BBC's screen would (serial::ConsoleDisplay).
    const std::string& Transcript() const { return mTranscript; }
    serial::ConsoleSession& Session() { return mSession; }
    // File > Quit closed the console: the program is to close next.
    bool QuitRequested() const { return mQuit; }

    // --- serial::ConsoleWindow ---
    void AppendOutput(std::string_view bytes) override;
    void CommandDone() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildMenuBar();
    void ShowMatch();

    serial::ConsoleSession mSession{*this};
    std::string mTranscript;
    bool mQuit = false;
    serial::ConsoleDisplay mDisplay;  // the transcript as the text area shows it
};
