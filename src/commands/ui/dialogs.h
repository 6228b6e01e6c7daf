// The catalogue commands' modal dialogs: the directory title, the boot option,
// a file's load and execution addresses, and the R, W and L attributes.
//
// The title and boot dialogs do their work themselves; the address and
// attribute dialogs hand their values back through Module1::a_load, a_exec,
// a_read, a_write, a_locked and a_change, which the command reads once the
// dialog has closed. The close box counts as Cancel.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace commands::ui {

// Text typed by the user as disc text: characters above 127 stay above 127, so
// the editors' character rules refuse them.
std::string DiscText(const QString& text);

class frmTitle final : public QDialog {
    Q_OBJECT
public:
    explicit frmTitle(std::int64_t sector, QWidget* parent = nullptr);
    QLineEdit* txtTitle = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;
    void cmdOK_Action();

private:
    std::int64_t mSector;
};

class frmBoot final : public QDialog {
    Q_OBJECT
public:
    explicit frmBoot(QWidget* parent = nullptr);
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;
    QRadioButton* optOff = nullptr;
    QRadioButton* optLoad = nullptr;
    QRadioButton* optRun = nullptr;
    QRadioButton* optExec = nullptr;
    void cmdOK_Action();
};

// The address and attribute dialogs name the rows they will change in
// `lblRows` (shown when `rows` is not empty).
class frmAddr final : public QDialog {
    Q_OBJECT
public:
    explicit frmAddr(QWidget* parent = nullptr, const QString& rows = QString());
    QLabel* lblRows = nullptr;
    QLabel* StaticText1 = nullptr;
    QLineEdit* txtLoad = nullptr;
    QLabel* StaticText2 = nullptr;
    QLineEdit* txtExec = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;
    void cmdOK_Action();
    void reject() override;  // Cancel, Escape and the close box
};

class frmAttr final : public QDialog {
    Q_OBJECT
public:
    explicit frmAttr(QWidget* parent = nullptr, const QString& rows = QString());
    QLabel* lblRows = nullptr;
    QCheckBox* chkRead = nullptr;
    QCheckBox* chkWrite = nullptr;
    QCheckBox* chkLocked = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;
    void cmdOK_Action();
    void reject() override;
};

}  // namespace commands::ui
