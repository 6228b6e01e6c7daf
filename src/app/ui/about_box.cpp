#include "app/ui/about_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>
#include <algorithm>

#include "app/about_links.h"
#include "app/main_menu.h"
#include "app/ui/link_opener.h"

namespace {

QLabel* PlainLabel(QLabel* label, const QString& text, QRect geometry) {
    label->setText(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    // The designed size is a minimum: a desktop font may need more room.
    geometry.setWidth(std::max(geometry.width(), label->sizeHint().width()));
    label->setGeometry(geometry);
    return label;
}

}  // namespace

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    event->accept();
    emit pressed();
}

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinimizeButtonHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Sectrove"));
    setFixedSize(366, 252);

    StaticText3 = PlainLabel(new QLabel(this), QStringLiteral("Sectrove"), {25, 14, 277, 17});
    StaticText3->setObjectName(QStringLiteral("StaticText3"));
    lblVersion = PlainLabel(new QLabel(this), QStringLiteral("Version"), {25, 33, 277, 16});
    lblVersion->setObjectName(QStringLiteral("lblVersion"));

    StaticText11 = new LinkLabel(this);
    StaticText11->setObjectName(QStringLiteral("StaticText11"));
    StaticText12 = new LinkLabel(this);
    StaticText12->setObjectName(QStringLiteral("StaticText12"));
    for (LinkLabel* link : {StaticText11, StaticText12}) {
        QFont font = link->font();
        font.setUnderline(true);
        link->setFont(font);
        // The hand belongs to the label, so it goes when the pointer leaves it or
        // when the box closes under it.
        link->setCursor(Qt::PointingHandCursor);
    }
    PlainLabel(StaticText11, QString::fromUtf8(app::kMailAddress), {25, 76, 97, 18});
    // Keep the web link clear of a mail link that had to grow.
    const int webLeft = std::max(140, StaticText11->geometry().right() + 19);
    PlainLabel(StaticText12, QString::fromUtf8(app::kWebAddress), {webLeft, 76, 144, 18});

    connect(StaticText11, &LinkLabel::pressed, this,
            [] { app::ui::OpenLink(QString::fromStdString(app::MailLinkTarget())); });
    connect(StaticText12, &LinkLabel::pressed, this,
            [] { app::ui::OpenLink(QString::fromStdString(app::WebLinkTarget())); });

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(256, 201, 90, 30);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    Event_Open();
}

void frmAbout::Event_Open() { lblVersion->setText(QString::fromUtf8(app::kVersion)); }

void frmAbout::keyPressEvent(QKeyEvent* event) {
    // OK is the default button but not a cancel button: Escape does nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmAbout::ShowModal(QWidget* parent) {
    frmAbout box(parent);
    box.exec();
}

namespace app::ui {

void RegisterAboutBox(MainMenu& menu) {
    menu.Register("HelpAboutSectrove_Action", [] {
        frmAbout::ShowModal(QApplication::activeWindow());
        return false;
    });
}

}  // namespace app::ui
