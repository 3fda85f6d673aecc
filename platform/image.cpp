/*
 * Loads a picture when its path is set, draws it from memory at each paint, and turns a left press
 * and release into OnClick. The setters ask for a repaint only when their value changes.
 */
#include "platform/image.h"

#include <QMouseEvent>

TImage::TImage(QWidget *parent)
    : TGraphicControl(parent)
{
    resize(105, 105);
}

void TImage::setPicture(const QString &path)
{
    // Setting the same path again does not read the file again, even if its contents have changed.
    if (path == m_picturePath)
        return;
    m_picturePath = path;
    // Converted once here rather than at every paint: a monochrome or indexed file would otherwise
    // be expanded each time the control is drawn.
    const QImage loaded(path);
    m_picture = loaded.isNull()    ? QImage()
        : loaded.hasAlphaChannel() ? loaded.convertToFormat(QImage::Format_ARGB32)
                                   : loaded.convertToFormat(QImage::Format_RGB32);
    Invalidate();
}

void TImage::setStretch(bool stretch)
{
    if (stretch == m_stretch)
        return;
    m_stretch = stretch;
    Invalidate();
}

void TImage::Paint()
{
    if (m_picture.isNull())
        return;
    TCanvas &canvas = Canvas();
    if (m_stretch)
        canvas.StretchDraw(rect(), m_picture);
    else
        canvas.Draw(0, 0, m_picture);
}

void TImage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    TGraphicControl::mousePressEvent(event);
}

void TImage::mouseReleaseEvent(QMouseEvent *event)
{
    // Decided before m_pressed is cleared below. A press here that is released outside the bounds
    // is no click.
    const bool click = event->button() == Qt::LeftButton && m_pressed
        && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    TGraphicControl::mouseReleaseEvent(event);
    // Emitted last, after the state is reset and the base class has handled the release.
    if (click)
        emit OnClick();
}
