/*
 * Paints a bevel from two colours whose order depends on the style. The setters store a new shape
 * or style and ask for a repaint, and do nothing when the value is unchanged. Paint then picks the
 * colour pair once and uses it for whichever shape is set, through Frame3D for closed shapes and
 * Line for single edges.
 */
#include "platform/bevel.h"

TBevel::TBevel(QWidget *parent)
    : TGraphicControl(parent)
{
    resize(50, 50);
}

void TBevel::setShape(TBevelShape shape)
{
    if (shape == m_shape)
        return;
    m_shape = shape;
    Invalidate();
}

void TBevel::setStyle(TBevelStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    Invalidate();
}

void TBevel::Line(TCanvas &canvas, TColor color, int x1, int y1, int x2, int y2)
{
    canvas.Pen.Color = color;
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y2);
}

void TBevel::Paint()
{
    TCanvas &canvas = Canvas();
    canvas.Pen.Style = psSolid;
    canvas.Pen.Width = 1;
    const TColor first = m_style == bsLowered ? clBtnShadow : clBtnHighlight;
    const TColor second = m_style == bsLowered ? clBtnHighlight : clBtnShadow;
    const int w = width();
    const int h = height();
    QRect box(0, 0, w, h);
    switch (m_shape) {
    case bsBox:
        canvas.Frame3D(box, first, second);
        break;
    case bsFrame:
        // An etched frame: a ring in the first colour one pixel up and left of one in the second.
        box = QRect(1, 1, w - 1, h - 1);
        // The second-colour ring goes first because the two cross near the top right and bottom
        // left corners, where the first colour must win. At 50 x 50 this ring spans 1 to 49 and
        // the other 0 to 48.
        canvas.Frame3D(box, second, second);
        box = QRect(0, 0, w - 1, h - 1);
        canvas.Frame3D(box, first, first);
        break;
    case bsTopLine:
        Line(canvas, first, 0, 0, w, 0);
        Line(canvas, second, 0, 1, w, 1);
        break;
    case bsBottomLine:
        // Lines leave out their end point, so passing w still stops at column w - 1. With a height
        // of 50 the pair fills rows 48 and 49, the last two.
        Line(canvas, first, 0, h - 2, w, h - 2);
        Line(canvas, second, 0, h - 1, w, h - 1);
        break;
    case bsLeftLine:
        Line(canvas, first, 0, 0, 0, h);
        Line(canvas, second, 1, 0, 1, h);
        break;
    case bsRightLine:
        Line(canvas, first, w - 2, 0, w - 2, h);
        Line(canvas, second, w - 1, 0, w - 1, h);
        break;
    }
}
