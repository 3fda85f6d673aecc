/*
 * Paints the caption with one drawing routine that runs up to three times, so the offset copies
 * and the caption differ in nothing but place and colour.
 */
#include "controls/rzlabel.h"

TRzLabel::TRzLabel(QWidget *parent)
    : TLabel(parent)
{ }

void TRzLabel::setTextStyle(TTextStyle style)
{
    if (style == m_textStyle)
        return;
    m_textStyle = style;
    Invalidate();
}

void TRzLabel::Paint()
{
    TCanvas &canvas = Canvas();
    const QRect bounds(0, 0, width(), height());
    if (!Transparent()) {
        canvas.Brush.Color = Color();
        canvas.Brush.Style = bsSolid;
        canvas.FillRect(bounds);
    }
    canvas.Brush.Style = bsClear;

    // The table is indexed by the alignment's numeric value, so its order has to follow that
    // enumeration: left, right, centre.
    static constexpr unsigned AlignmentFlags[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    unsigned flags = AlignmentFlags[Alignment()] | DT_EXPANDTABS | DT_WORDBREAK;
    if (!ShowAccelChar())
        flags |= DT_NOPREFIX;
    const QString text = Caption();
    canvas.Font = Font();

    auto draw = [&](QPoint offset, TColor color) {
        const CanvasStateSaver saved(canvas);
        canvas.Font.Color = color;
        QRect rect = bounds.translated(offset);
        canvas.DrawText(text, rect, flags);
    };
    // The copies go first because the caption must lie on top; in the other order they would cover
    // parts of its letters.
    if (m_textStyle == tsRaised || m_textStyle == tsRecessed) {
        const bool raised = m_textStyle == tsRaised;
        draw(QPoint(1, 1), raised ? clBtnShadow : clBtnHighlight);
        draw(QPoint(-1, -1), raised ? clBtnHighlight : clBtnShadow);
    }
    draw(QPoint(0, 0), isEnabled() ? Font().Color : clGrayText);
}
