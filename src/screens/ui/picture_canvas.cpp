/*
 * Wraps an indexed picture's pixels as a QImage, either to paint them directly or to convert them
 * into an independent copy for output.
 */
#include "screens/ui/picture_canvas.h"

#include <QPainter>
#include <QVector>

namespace screens::ui {

namespace {

// The picture's own pixels seen as an indexed image, without a copy.
QImage IndexedView(const IndexedPicture& picture) {
    // Rows are packed at Width() bytes each, so that stride is passed explicitly; QImage would
    // otherwise assume 32-bit aligned rows. The image borrows the pixels and must not outlive
    // them.
    QImage image(picture.Pixels().data(), picture.Width(), picture.Height(), picture.Width(),
                 QImage::Format_Indexed8);
    QVector<QRgb> table;
    table.reserve(static_cast<int>(picture.Colours().size()));
    for (Rgb c : picture.Colours()) table.push_back(qRgb(c >> 16 & 255, c >> 8 & 255, c & 255));
    image.setColorTable(table);
    return image;
}

}  // namespace

QImage ToImage(const IndexedPicture& picture) {
    return IndexedView(picture).convertToFormat(QImage::Format_RGB888);
}

PictureCanvas::PictureCanvas(const IndexedPicture& picture, QWidget* parent) : QWidget(parent), mPicture(picture) {
    setFocusPolicy(Qt::NoFocus);
}

void PictureCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage image = IndexedView(mPicture);
    painter.drawImage(QPoint(0, 0), image, image.rect());
}

}  // namespace screens::ui
