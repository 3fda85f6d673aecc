/*
 * Paints a label in passes that each work on the pixels left by the one before: the platform's
 * label, then the shadow, then the gradient. The shadow is worked out from a separate mask of the
 * caption, whereas the gradient finds the letters by comparing the face with the font colour. The
 * setters store a value and ask for a repaint; nothing computed is kept between paints.
 */
#include "controls/tgrlabel.h"

#include "platform/bitmap.h"
#include "platform/rounding.h"

#include <cstdlib>

TGraphicLabel::TGraphicLabel(QWidget *parent)
    : TCustomLabel(parent)
{ }

void TGraphicLabel::setShadow(bool shadow)
{
    m_shadow = shadow;
    Repaint();
}

void TGraphicLabel::setShadowDistance(qint16 distance)
{
    m_shadowDistance = distance;
    if (m_shadow)
        Repaint();
}

void TGraphicLabel::setShadowColor(TColor color)
{
    m_shadowColor = color;
    if (m_shadow)
        Repaint();
}

void TGraphicLabel::setRealShadow(bool realShadow)
{
    m_realShadow = realShadow;
    if (m_shadow)
        Repaint();
}

void TGraphicLabel::setGFromColor(TColor color)
{
    m_gFromColor = color;
    if (m_gradation)
        Repaint();
}

void TGraphicLabel::setGToColor(TColor color)
{
    m_gToColor = color;
    if (m_gradation)
        Repaint();
}

void TGraphicLabel::setGradation(bool gradation)
{
    m_gradation = gradation;
    if (gradation)
        Repaint();
}

int TGraphicLabel::GradientRows(const TFont &font)
{
    if (font.Height == 0)
        return ToQFont(font).pixelSize();
    // A negative height is a valid font height on Windows, so the sign is dropped to get a row
    // count.
    return std::abs(font.Height);
}

void TGraphicLabel::Paint()
{
    TCustomLabel::Paint();
    if (m_shadow)
        DrawShadow();
    // Running after the shadow, the gradient also recolours shadow pixels that happen to have
    // exactly the font colour.
    if (m_gradation)
        DrawGradient();
}

void TGraphicLabel::DrawShadow()
{
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
        return;
    TBitmap captionMask(w, h);
    captionMask.Image().fill(ColorToRGB(clWhite));
    TCanvas &mask = captionMask.Canvas();
    mask.Font = Font();
    mask.Brush.Color = clWhite;
    mask.Brush.Style = bsSolid;
    mask.TextOut(0, 0, Caption());

    // The mask is only read, so a shadow never lands on a caption pixel and each position gets
    // at most one shadow pixel.
    const QImage &bits = captionMask.Image();
    // The top byte holds alpha, not colour, and is masked off. Anything short of pure white counts
    // as caption, smoothed edge pixels included.
    auto white = [&bits](int x, int y) {
        return (reinterpret_cast<const QRgb *>(bits.constScanLine(y))[x] & 0xFFFFFF) == 0xFFFFFF;
    };
    TCanvas &face = Canvas();
    const int d = m_shadowDistance;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (white(x, y))
                continue;
            const int sx = x + d;
            const int sy = y + d;
            if (sx < 0 || sx >= w || sy < 0 || sy >= h || !white(sx, sy))
                continue;
            if (m_realShadow) {
                // The shift pushes the lowest bit of one component into the top of the next, and
                // the mask clears it there: 0xFF8041 becomes 0x7FC020 and then 0x7F4020.
                face.SetPixel(sx, sy, (face.Pixel(sx, sy) >> 1) & 0x7F7F7F);
            } else {
                face.SetPixel(sx, sy, m_shadowColor);
            }
        }
    }
}

void TGraphicLabel::DrawGradient()
{
    const int rows = GradientRows(Font());
    const int w = width();
    if (rows <= 0 || w <= 0)
        return;
    struct Component
    {
        double Value;
        double Step;
    };
    // Running values carried from row to row, as the gradient is defined; recomputing them from
    // the row number could round a half the other way.
    Component components[3];
    for (int shift = 0, i = 0; i < 3; ++i, shift += 8) {
        const int from = (m_gFromColor >> shift) & 0xFF;
        const int to = (m_gToColor >> shift) & 0xFF;
        components[i] = {double(from), from == to ? 0.0 : double(from - to) / rows};
    }

    TCanvas &face = Canvas();
    // The rows are read from a copy of the face taken before any of them is recoloured.
    TBitmap captionStrip(w, rows);
    captionStrip.Canvas().CopyRect(QRect(0, 0, w, rows), face, QRect(0, 0, w, rows));
    const CanvasStateSaver saved(face);
    const TColor key = Font().Color;
    face.Brush.Style = bsSolid;
    for (int row = 0; row < rows; ++row) {
        // From 255 to 0 over 10 rows the step is 25.5: row 0 has 229.5, drawn as 230, and row 9
        // reaches 0. A rising component has a negative step.
        for (Component &component : components)
            component.Value -= component.Step;
        face.Brush.Color = RGB(RoundHalfEven(components[0].Value),
            RoundHalfEven(components[1].Value), RoundHalfEven(components[2].Value));
        const QRect line(0, row, w, 1);
        face.BrushCopy(line, captionStrip, line, key);
    }
}
