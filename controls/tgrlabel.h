#pragma once

#include "platform/label.h"

#include <QtGlobal>

// A label that can cast a drop shadow behind its caption and colour the caption's letters with a
// vertical gradient, row by row. It paints as the platform's label does, then runs two passes
// over what that left on its face:
//
// - The shadow (while Shadow is on): the caption is written once more into a white mask, as one
//   line at (0, 0) with neither alignment, wrapping nor accelerators, and every mask pixel that is
//   not white casts a shadow ShadowDistance pixels right and down (up and left when negative) onto
//   a position whose mask pixel is white. The shadow is ShadowColor, or with RealShadow the colour
//   beneath with its red, green and blue halved (rounding down). A distance of 0 casts nothing; so
//   does a white font. Shadow pixels past the label's bounds are cut.
// - The gradient (while Gradation is on): over the top H rows, H being the absolute font height,
//   every pixel of the font colour takes the row's colour and every other pixel keeps its own.
//   The colour runs from GFromColor to GToColor by (from - to) / H per component, taken before
//   each row, so that row 0 is one step from the start and row H - 1 is the end colour; each
//   component is rounded half to even. The colours are split into bytes as stored, so a system
//   colour gives no meaningful gradient. A font of height 0 is drawn 13 pixels high, and so the
//   gradient covers 13 rows.
//
// Every setter stores its value, also an unchanged one, and repaints at once: Shadow always, the
// shadow's settings while Shadow is on, the gradient's colours while Gradation is on, and
// Gradation when it is turned on (turned off, the gradient stays until the next paint). A new
// label is 65 x 17 pixels, auto-sized, opaque, and shows accelerator characters.
class TGraphicLabel : public TCustomLabel
{
    Q_OBJECT
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)
    Q_PROPERTY(bool Transparent READ Transparent WRITE setTransparent)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE setWordWrap)
    Q_PROPERTY(bool Shadow READ Shadow WRITE setShadow)
    Q_PROPERTY(qint16 ShadowDistance READ ShadowDistance WRITE setShadowDistance)
    Q_PROPERTY(int ShadowColor READ ShadowColor WRITE setShadowColor)
    Q_PROPERTY(bool RealShadow READ RealShadow WRITE setRealShadow)
    Q_PROPERTY(int GFromColor READ GFromColor WRITE setGFromColor)
    Q_PROPERTY(int GToColor READ GToColor WRITE setGToColor)
    Q_PROPERTY(bool Gradation READ Gradation WRITE setGradation)

public:
    explicit TGraphicLabel(QWidget *parent = nullptr);

    bool Shadow() const { return m_shadow; }
    void setShadow(bool shadow);
    qint16 ShadowDistance() const { return m_shadowDistance; }
    void setShadowDistance(qint16 distance);
    TColor ShadowColor() const { return m_shadowColor; }
    void setShadowColor(TColor color);
    bool RealShadow() const { return m_realShadow; }
    void setRealShadow(bool realShadow);
    TColor GFromColor() const { return m_gFromColor; }
    void setGFromColor(TColor color);
    TColor GToColor() const { return m_gToColor; }
    void setGToColor(TColor color);
    bool Gradation() const { return m_gradation; }
    void setGradation(bool gradation);

    // The rows the gradient covers for a font: its absolute height, or the 13 pixels that a
    // font of height 0 is drawn at.
    static int GradientRows(const TFont &font);

protected:
    void Paint() override;

private:
    void DrawShadow();
    void DrawGradient();

    bool m_shadow = true;
    qint16 m_shadowDistance = 2;
    TColor m_shadowColor = clBtnShadow;
    bool m_gradation = false;
    bool m_realShadow = false;
    TColor m_gFromColor = clBlue;
    TColor m_gToColor = clBlack;
};
