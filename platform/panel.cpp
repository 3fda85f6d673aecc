/*
 * Paints a panel's colour and bevels into an off-screen picture no larger than the area to be
 * repainted, then copies it to the window. The setters store a changed value and schedule that
 * repaint with update().
 */
#include "platform/panel.h"

#include "platform/canvas.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

TPanel::TPanel(QWidget *parent)
    : QWidget(parent)
{
    // Qt no longer clears the background first, so paintEvent has to cover every pixel it is asked
    // for.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(185, 41);
}

void TPanel::setColor(int color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TPanel::setBevelOuter(TPanelBevel bevel)
{
    if (bevel == m_bevelOuter)
        return;
    m_bevelOuter = bevel;
    update();
}

void TPanel::setBevelInner(TPanelBevel bevel)
{
    if (bevel == m_bevelInner)
        return;
    m_bevelInner = bevel;
    update();
}

void TPanel::setBevelWidth(int width)
{
    if (width < 1 || width == m_bevelWidth)
        return;
    m_bevelWidth = width;
    update();
}

void TPanel::paintEvent(QPaintEvent *event)
{
    // Only the part that needs it is drawn, into a picture of that part's size: the canvas
    // draws from the panel's own origin, moved by the part's top-left corner.
    const QRect area = event->rect() & rect();
    if (area.isEmpty())
        return;
    QImage part(area.size(), QImage::Format_RGB32);
    TCanvas canvas(&part);
    canvas.Brush.Color = m_color;
    canvas.FillRect(part.rect());
    // For a part starting at (100, 20) the panel's frame begins at (-100, -20), so only bevel
    // edges that cross the part show up in it.
    QRect edge = rect().translated(-area.topLeft());
    for (TPanelBevel bevel : {m_bevelOuter, m_bevelInner}) {
        if (bevel == bvNone)
            continue;
        const bool raised = bevel == bvRaised;
        canvas.Frame3D(edge, raised ? clBtnHighlight : clBtnShadow,
            raised ? clBtnShadow : clBtnHighlight, m_bevelWidth);
    }
    QPainter painter(this);
    // The picture covers the region's bounding rectangle; the clip limits the copy to the region
    // itself.
    painter.setClipRegion(event->region());
    painter.drawImage(area.topLeft(), part);
}
