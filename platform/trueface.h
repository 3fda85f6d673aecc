#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>

// Qt's raster engine draws glyphs without antialiasing wrongly onto a 16-bit surface (a screen
// of 65,536 colours): the upper half of each letter is lost and pieces land elsewhere in the
// window. The forms' fonts are drawn without antialiasing, so a standard control whose text Qt
// draws paints its face into a 32-bit image first and copies that to the screen; the controls
// then look the same at every colour depth.
template<class Draw>
void PaintThroughTrueColor(QWidget *widget, Draw draw)
{
    const qreal ratio = widget->devicePixelRatioF();
    QImage face((QSizeF(widget->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    face.setDevicePixelRatio(ratio);
    face.fill(Qt::transparent);
    draw(face);
    QPainter(widget).drawImage(QPointF(0, 0), face);
}
