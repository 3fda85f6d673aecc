#pragma once

#include "platform/control.h"

// A decorative bevel drawn in the button shadow and highlight colours: a box, an etched frame, or
// a two-pixel line along one edge. Lowered puts the shadow first (top and left), raised the
// highlight. It draws nothing else: the rest of its bounds shows what lies beneath.
class TBevel : public TGraphicControl
{
    Q_OBJECT
    Q_PROPERTY(TBevelShape Shape READ Shape WRITE setShape)
    Q_PROPERTY(TBevelStyle Style READ Style WRITE setStyle)

public:
    enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine };
    Q_ENUM(TBevelShape)
    enum TBevelStyle { bsLowered, bsRaised };
    Q_ENUM(TBevelStyle)

    explicit TBevel(QWidget *parent = nullptr);

    TBevelShape Shape() const { return m_shape; }
    void setShape(TBevelShape shape);
    TBevelStyle Style() const { return m_style; }
    void setStyle(TBevelStyle style);

protected:
    void Paint() override;

private:
    // A line from (x1, y1) to (x2, y2), the end point left out.
    void Line(TCanvas &canvas, TColor color, int x1, int y1, int x2, int y2);

    TBevelShape m_shape = bsBox;
    TBevelStyle m_style = bsLowered;
};
