#include "platform/panel.h"

#include <QPaintEvent>
#include <QPainter>

TPanel::TPanel(QWidget *parent)
    : QWidget(parent)
{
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
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.fillRect(event->rect(), ToQColor(m_color));
    QRect rect = this->rect();
    for (TPanelBevel bevel : {m_bevelOuter, m_bevelInner}) {
        if (bevel == bvNone)
            continue;
        const bool raised = bevel == bvRaised;
        Frame3D(painter, rect, raised ? clBtnHighlight : clBtnShadow,
            raised ? clBtnShadow : clBtnHighlight, m_bevelWidth);
    }
}

void Frame3D(QPainter &painter, QRect &rect, TColor topLeft, TColor bottomRight, int width)
{
    const QColor light = ToQColor(topLeft);
    const QColor dark = ToQColor(bottomRight);
    for (int ring = 0; ring < width && rect.width() > 0 && rect.height() > 0; ++ring) {
        painter.fillRect(rect.left(), rect.top(), rect.width() - 1, 1, light);
        painter.fillRect(rect.left(), rect.top(), 1, rect.height() - 1, light);
        painter.fillRect(rect.right(), rect.top(), 1, rect.height(), dark);
        painter.fillRect(rect.left(), rect.bottom(), rect.width(), 1, dark);
        rect.adjust(1, 1, -1, -1);
    }
}
