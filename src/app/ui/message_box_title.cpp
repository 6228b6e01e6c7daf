#include "app/ui/message_box_title.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSpacerItem>

#include "disc/ui/title_width.h"

namespace app::ui {

void FitMessageBoxTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    // A box without a title of its own is titled with the program's name, as
    // the window manager would title it: that is the title it must fit.
    if (box.windowTitle().isEmpty()) box.setWindowTitle(QGuiApplication::applicationDisplayName());
    const QMargins margins = grid->contentsMargins();
    const int width = host::ui::TitleBarWidth(box.windowTitle()) - margins.left() - margins.right();
    if (width <= 0) return;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

}  // namespace app::ui
