// The trace window: a read-only text area that shows the link's trace lines.
// A new one opens for each Trace > Window; closing it stops the trace and
// closes the trace file. Its place and size are kept in the preferences
// (TraceLeft, TraceTop, TraceWidth, TraceHeight), centred by default.
#pragma once

#include <QString>
#include <QWidget>

#include "link/link_trace.h"

class QPlainTextEdit;

class frmTrace final : public QWidget, public serial::TraceWindow {
    Q_OBJECT

public:
    explicit frmTrace(QWidget* parent = nullptr);
    ~frmTrace() override;

    QPlainTextEdit* rtbTrace = nullptr;

    // --- serial::TraceWindow: counts the characters as appended, CRs included ---
    std::int64_t TextLength() const override { return mText.size(); }
    void RemoveFront(std::int64_t count) override;
    void Append(const std::string& line) override;

    // The text as appended (CR LF line ends).
    const QString& Text() const { return mText; }
    void Form_Resize();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString mText;
};
