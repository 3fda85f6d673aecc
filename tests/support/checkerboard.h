#pragma once

#include "platform/tcolor.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

// A parent that paints a one-pixel checkerboard of aqua and fuchsia, by the parity of x + y:
// whatever a transparent control shows of it can be told from what it painted itself.
class Checkerboard : public QWidget
{
public:
    using QWidget::QWidget;
    static QRgb At(int x, int y) { return ColorToRGB((x + y) % 2 ? clFuchsia : clAqua); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QImage image(size(), QImage::Format_RGB32);
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) {
                image.setPixel(x, y, At(x, y));
            }
        }
        QPainter(this).drawImage(0, 0, image);
    }
};
