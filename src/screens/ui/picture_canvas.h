// The canvas of the screen and teletext views: draws the view's picture 1:1
// from its top-left corner at every paint.
#pragma once

#include <QImage>
#include <QWidget>

#include "screens/indexed_picture.h"

namespace screens::ui {

// The picture as a 24-bit image, for saving and printing.
QImage ToImage(const IndexedPicture& picture);

class PictureCanvas final : public QWidget {
    Q_OBJECT
public:
    explicit PictureCanvas(const IndexedPicture& picture, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const IndexedPicture& mPicture;
};

}  // namespace screens::ui
