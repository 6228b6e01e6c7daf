#include "app/ui/about_box.h"

#include "disc/ui/title_width.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <algorithm>

#include "app/about_links.h"
#include "app/main_menu.h"
#include "app/ui/link_opener.h"

namespace {

// The designed content area; it grows only where the desktop's fonts need more
// room, and the controls keep their designed margins to its edges.
constexpr int kBoxWidth = 366;
constexpr int kBoxHeight = 252;
constexpr int kRightMargin = 20;   // right of the OK button
constexpr int kBottomMargin = 21;  // below the OK button
constexpr int kTextMargin = 4;     // at least, right of a label

QLabel* PlainLabel(QLabel* label, const QString& text) {
    label->setText(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

// The designed rectangle, grown to what the text needs.
QRect Grown(const QWidget* w, QRect designed) {
    const QSize need = w->sizeHint();
    designed.setWidth(std::max(designed.width(), need.width()));
    designed.setHeight(std::max(designed.height(), need.height()));
    return designed;
}

// Moves `r` down so that its top lies `gap` pixels below `above`, when it is higher.
QRect Below(QRect r, const QRect& above, int gap) {
    r.moveTop(std::max(r.top(), above.bottom() + 1 + gap));
    return r;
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
    StaticText3 = PlainLabel(new QLabel(this), QStringLiteral("Sectrove"));
    StaticText3->setObjectName(QStringLiteral("StaticText3"));
    lblVersion = PlainLabel(new QLabel(this), QStringLiteral("Version"));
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
    PlainLabel(StaticText11, QString::fromUtf8(app::kMailAddress));
    PlainLabel(StaticText12, QString::fromUtf8(app::kWebAddress));

    connect(StaticText11, &LinkLabel::pressed, this,
            [] { app::ui::OpenLink(QString::fromStdString(app::MailLinkTarget())); });
    connect(StaticText12, &LinkLabel::pressed, this,
            [] { app::ui::OpenLink(QString::fromStdString(app::WebLinkTarget())); });

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    LayOut();
    Event_Open();
}

void frmAbout::Event_Open() { lblVersion->setText(QString::fromUtf8(app::kVersion)); }

void frmAbout::LayOut() {
    // The designed places, each control grown to its text; what grew pushes the
    // controls below and the web link beside the mail link along, and the box
    // grows to hold them all.
    const QRect name = Grown(StaticText3, {25, 14, 277, 17});
    const QRect version = Below(Grown(lblVersion, {25, 33, 277, 16}), name, 2);
    const QRect mail = Below(Grown(StaticText11, {25, 76, 97, 18}), version, 8);
    QRect web = Grown(StaticText12, {140, mail.top(), 144, 18});
    web.moveLeft(std::max(web.left(), mail.right() + 1 + 18));
    int width = kBoxWidth;
    for (const QRect& r : {name, version, mail, web}) width = std::max(width, r.right() + 1 + kTextMargin);
    QRect ok = Below(Grown(cmdOK, {256, 201, 90, 30}), web, 20);
    ok.moveRight(width - 1 - kRightMargin);
    const int height = std::max(kBoxHeight, ok.bottom() + 1 + kBottomMargin);

    StaticText3->setGeometry(name);
    lblVersion->setGeometry(version);
    StaticText11->setGeometry(mail);
    StaticText12->setGeometry(web);
    cmdOK->setGeometry(ok);
    setFixedSize(width, height);
    host::ui::FitTitle(this);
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
