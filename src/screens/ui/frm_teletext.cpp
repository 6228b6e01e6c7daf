/*
 * Hosts a teletext page: the view draws into its picture, the canvas paints that picture, and a
 * timer drives the redraws. The constructor only builds the parts; Event_Open must follow to load
 * the font, show the window and start the ticks. The view receives this window as its
 * TeletextWindow, through which the title and repaints are requested.
 */
#include "screens/ui/frm_teletext.h"

#include <QMenuBar>
#include <QTimer>

#include "disc/module1.h"
#include "screens/ui/picture_canvas.h"
#include "screens/ui/picture_output.h"
#include "screens/ui/viewer_menu.h"

frmTeletext::frmTeletext(screens::SelectedFileSource source, Services services, QWidget* parent)
    : QMainWindow(parent), mView(*this, std::move(source)), mServices(std::move(services)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("View Teletext"));
    screens::ui::BuildViewerMenu(
        this, screens::ui::TeletextMenuTexts(), [this] { return mnuFileSave_Action(); },
        [this] { return mnuFilePrint_Action(); }, [this] { return mnuFileClose_Action(); });

    auto* content = new QWidget(this);
    setCentralWidget(content);
    Picture1 = new screens::ui::PictureCanvas(mView.srcPic, content);
    Picture1->setObjectName(QStringLiteral("Picture1"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Action(); });
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
}

frmTeletext::~frmTeletext() = default;

bool frmTeletext::Event_Open() {
    Timer1->stop();
    // Two levels of optional: an unset outer one falls back to the application's folder, while a
    // set one holding nothing is passed on as no folder.
    const std::optional<std::filesystem::path> folder =
        mServices.resourceFolder ? *mServices.resourceFolder : Module1::GetResourceFolder();
    if (!mView.BuildMode7Font(folder)) {
        // Only this view ends; the program and its disc carry on.
        close();
        return false;
    }
    // The canvas has a 10-pixel margin on each side: 10 + 484 + 10 = 504 and 10 + 504 + 10 = 524.
    // The menu bar takes its height from the window, so it is added.
    resize(504, 524 + menuBar()->sizeHint().height());
    Picture1->setGeometry(10, 10, 484, 504);
    show();
    mView.Event_Open();
    Timer1->start();
    return true;
}

void frmTeletext::Timer1_Action() { mView.Timer1_Action(); }

bool frmTeletext::mnuFileSave_Action() {
    screens::ui::PictureDialogs& dialogs = mServices.dialogs ? *mServices.dialogs : screens::ui::QtPictureDialogs();
    // ToImage copies the pixels before the dialog opens, so ticks during the dialog do not change
    // what is saved. A failure is reported by SavePicture, and its result is dropped.
    screens::ui::SavePicture(screens::ui::ToImage(mView.srcPic), QStringLiteral("Page_0.png"), dialogs, this);
    return false;
}

bool frmTeletext::mnuFilePrint_Action() {
    screens::ui::PictureDialogs& dialogs = mServices.dialogs ? *mServices.dialogs : screens::ui::QtPictureDialogs();
    screens::ui::PrintPicture(screens::ui::ToImage(mView.srcPic), dialogs);
    return false;
}

bool frmTeletext::mnuFileClose_Action(int) {
    close();
    return false;
}

void frmTeletext::SetTitle(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

void frmTeletext::RefreshCanvas() { Picture1->update(); }
