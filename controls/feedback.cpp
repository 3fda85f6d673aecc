/*
 * Keeps a meter's amount, total and percentage in step and paints them as a bar or picture with
 * text across it. Writes of the amount or total go through ApplyCompleted, which clamps, derives
 * the percentage and decides whether to repaint; a write of the percentage runs the formula the
 * other way. The colour, style and direction setters return early on an equal value, so setting
 * the same value again costs no repaint. Painting composes frame and bevel off-screen, then
 * SplitInner turns amount and total into the two rectangles that PaintBarAndText fills.
 */
#include "controls/feedback.h"

#include <QAccessible>
#include <QPixmap>

namespace {

// The meter's arithmetic is 32-bit signed with wrap-around, as its stored form defines it.
int32_t Mul32(int32_t a, int32_t b)
{
    // Signed overflow is undefined in C++, so the product is formed unsigned and converted back:
    // 21474837 * 100 wraps to -2147483596.
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// The divisor must not be 0. The meter's own calls keep to this because setTotal never stores 0.
int32_t Div32(int32_t a, int32_t b)
{
    // The lowest int32_t divided by -1 does not fit and can trap; negating it unsigned wraps back
    // to the same lowest value instead.
    if (b == -1) {
        return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    }
    return a / b;
}

} // namespace

TMeterBase::TMeterBase(QWidget *parent)
    : TGraphicControl(parent)
{ }

void TMeterBase::setBackColor(TColor color)
{
    if (color == m_backColor) {
        return;
    }
    m_backColor = color;
    Repaint();
}

void TMeterBase::setBorderStyle(TBorderStyle style)
{
    if (style == m_borderStyle) {
        return;
    }
    m_borderStyle = style;
    Repaint();
}

void TMeterBase::setCompleted(int32_t completed)
{
    // Compared before the clamp: with amount and total both 100, writing 150 gets past this test,
    // is clamped to 100 and leaves the percentage alone.
    if (completed == m_completed) {
        return;
    }
    ApplyCompleted(completed);
}

void TMeterBase::ApplyCompleted(int32_t completed)
{
    // The clamp comes first because the percentage is derived from the clamped amount. With a
    // total of 1000, going from 505 to 509 keeps 50 percent, so nothing is repainted.
    m_completed = completed < m_total ? completed : m_total;
    const int16_t old = m_percent;
    m_percent = static_cast<int16_t>(Div32(Mul32(m_completed, 100), m_total));
    if (m_percent != old) {
        Repaint();
    }
    // Sent even when the percentage stays the same, since assistive tools are given the amount
    // itself.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, m_completed);
        QAccessible::updateAccessibility(&event);
    }
}

void TMeterBase::setForeColor(TColor color)
{
    if (color == m_foreColor) {
        return;
    }
    m_foreColor = color;
    Repaint();
}

void TMeterBase::setPercent(int16_t percent)
{
    if (percent == m_percent) {
        return;
    }
    m_percent = percent > 100 ? int16_t(100) : percent;
    // Truncation can make the pair disagree: 50 percent of a total of 7 stores 3, although 3 of 7
    // is 42 percent. The 50 stands until the next change of amount or total derives it anew.
    m_completed = Div32(Mul32(m_percent, m_total), 100);
    Repaint();
}

void TMeterBase::setShowPercent(bool show)
{
    if (show == m_showPercent) {
        return;
    }
    m_showPercent = show;
    Repaint();
}

void TMeterBase::setTotal(int32_t total)
{
    if (total == m_total) {
        return;
    }
    m_total = total == 0 ? 1 : total;
    // Needs the new total in place. An amount of 50 under a total lowered from 100 to 40 becomes
    // 40, which is 100 percent.
    ApplyCompleted(m_completed);
}

void TMeterBase::TextChanged()
{
    Repaint();
}

TNeatoMeter::TNeatoMeter(QWidget *parent)
    : TMeterBase(parent)
    , m_bitmap(std::make_unique<TBitmap>())
{
    m_bitmap->OnChange = [this] { Repaint(); };
    resize(180, 25);
    SetOpaque(true);
}

TNeatoMeter::~TNeatoMeter()
{
    // The picture is destroyed after this body has run; without its callback it cannot ask a
    // half-destroyed meter to repaint.
    m_bitmap->OnChange = nullptr;
}

void TNeatoMeter::setBevelDepth(int depth)
{
    if (depth < 0 || depth > MaxBevelDepth || depth == m_bevelDepth) {
        return;
    }
    m_bevelDepth = depth;
    Repaint();
}

void TNeatoMeter::setBevelType(TBevelType type)
{
    if (type == m_bevelType) {
        return;
    }
    m_bevelType = type;
    Repaint();
}

void TNeatoMeter::setBitmap(const TBitmap *bitmap)
{
    if (bitmap == m_bitmap.get()) {
        return;
    }
    // The own picture's change notification repaints.
    m_bitmap->Assign(bitmap);
}

void TNeatoMeter::setBitmap(const QPixmap &pixmap)
{
    m_bitmap->Assign(pixmap.toImage());
}

QPixmap TNeatoMeter::BitmapPixmap() const
{
    return QPixmap::fromImage(m_bitmap->Image());
}

void TNeatoMeter::setBitmapDrawStyle(TBitmapDrawStyle style)
{
    if (style == m_bitmapDrawStyle) {
        return;
    }
    m_bitmapDrawStyle = style;
    if (m_bitmap) {
        Repaint();
    }
}

void TNeatoMeter::setDirection(TMeterDirection direction)
{
    if (direction == m_direction) {
        return;
    }
    m_direction = direction;
    Repaint();
}

void TNeatoMeter::setStyle(TMeterStyle style)
{
    if (style == m_style) {
        return;
    }
    m_style = style;
    Repaint();
}

void TNeatoMeter::setUseFontColor(bool use)
{
    if (use == m_useFontColor) {
        return;
    }
    m_useFontColor = use;
    Repaint();
}

void TNeatoMeter::Paint()
{
    QRect r = rect();
    TBitmap work(width(), height());
    TCanvas &canvas = work.Canvas();

    if (BorderStyle() == bsSingle) {
        // A clear brush leaves only the outline; the rectangle then shrinks by that one pixel so
        // that the bevel starts inside it.
        canvas.Brush.Style = bsClear;
        canvas.Pen.Color = clWindowFrame;
        canvas.Rectangle(r);
        r.adjust(1, 1, -1, -1);
    }

    if (m_bevelDepth > 0 && m_bevelType != btNone) {
        // An inset look has its shadow at the top left and its highlight at the bottom right; any
        // other bevel swaps them.
        const TColor bottomRight = m_bevelType == btInset ? clBtnHighlight : clBtnShadow;
        const TColor topLeft = m_bevelType == btInset ? clBtnShadow : clBtnHighlight;
        canvas.Frame3D(r, topLeft, bottomRight, m_bevelDepth, TEdgeCorners::SplitDiagonally);
    }

    PaintBarAndText(canvas, r);
    Canvas().Draw(0, 0, work);
}

void TNeatoMeter::PaintBarAndText(TCanvas &canvas, const QRect &inner)
{
    QString text;
    if (!Caption().isEmpty()) {
        text = Caption();
    } else if (ShowPercent()) {
        text = QString::number(Percent()) + QLatin1Char('%');
    }
    const MeterGeometry::Parts parts =
        MeterGeometry::SplitInner(inner, m_direction, Completed(), Total());

    canvas.Font = Font();
    canvas.Brush.Style = bsSolid;
    // The text is centred on the whole control, so frame and bevel do not shift it, and its top
    // comes from the height of a line, whatever the text.
    const int x = width() / 2;
    const int y = (height() - canvas.TextHeight(QStringLiteral("X"))) / 2;
    canvas.SetTextAlign(TA_CENTER | TA_TOP);

    if (m_bitmap->Empty()) {
        // Each part may write the text in the other's colour; the font keeps its own.
        const CanvasStateSaver saved(canvas);
        if (!m_useFontColor) {
            canvas.Font.Color = BackColor();
        }
        canvas.Brush.Color = ForeColor();
        // TextRect fills its rectangle and clips the text to it. Both calls use the same x and y,
        // so a letter crossing the bar's edge changes colour there without shifting.
        canvas.TextRect(parts.Filled, x, y, text);
        if (Percent() < 100) {
            if (!m_useFontColor) {
                canvas.Font.Color = ForeColor();
            }
            canvas.Brush.Color = BackColor();
            canvas.TextRect(parts.Empty, x, y, text);
        }
        return;
    }

    switch (m_bitmapDrawStyle) {
    case dsStretch:
        // The picture is scaled to the filled part, so it grows with the bar; the tiled styles
        // keep its size and uncover it instead.
        canvas.StretchDraw(parts.Filled, *m_bitmap);
        canvas.Brush.Color = BackColor();
        canvas.FillRect(parts.Empty);
        break;
    case dsTile:
    case dsTileInvert: {
        // Tiling into a bitmap of the inner size cuts off the last row and column, which would
        // otherwise run over the bevel and frame.
        TBitmap tiles(inner.width(), inner.height());
        const int tileWidth = m_bitmap->Width();
        const int tileHeight = m_bitmap->Height();
        const int columns = MeterGeometry::TileCount(tiles.Width(), tileWidth);
        const int rows = MeterGeometry::TileCount(tiles.Height(), tileHeight);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                tiles.Canvas().Draw(column * tileWidth, row * tileHeight, *m_bitmap);
            }
        }
        canvas.Draw(inner.left(), inner.top(), tiles);
        if (m_bitmapDrawStyle == dsTile) {
            canvas.Brush.Color = BackColor();
            canvas.FillRect(parts.Empty);
        } else {
            canvas.Brush.Color = clWhite;
            // PATINVERT combines brush and destination by exclusive or, so white turns the tiles
            // of the empty part into their negative.
            canvas.PatBlt(parts.Empty.x(), parts.Empty.y(), parts.Empty.width(),
                parts.Empty.height(), PATINVERT);
        }
        break;
    }
    }
    // The clear brush keeps the picture visible behind the text, which is written in the font's
    // colour whatever UseFontColor says.
    canvas.Brush.Style = bsClear;
    canvas.TextRect(inner, x, y, text);
}

namespace MeterGeometry {

int TileCount(int extent, int tile)
{
    if (tile <= 0) {
        return 0;
    }
    int count = extent / tile;
    // A partial tile counts as a whole one: 178 pixels with tiles of 50 give 3 and a remainder of
    // 28, hence 4.
    if (extent % tile > 0 || count == 0) {
        ++count;
    }
    return count;
}

Parts SplitInner(
    const QRect &inner, TNeatoMeter::TMeterDirection direction, int32_t completed, int32_t total)
{
    const int left = inner.left();
    const int top = inner.top();
    // QRect::right() is left + width - 1, so the exclusive edges are computed here; the two parts
    // then meet without gap or overlap.
    const int right = inner.left() + inner.width();
    const int bottom = inner.top() + inner.height();
    // An inner width of 178 at 50 of 100 gives 8900 / 100 = 89 filled pixels. The total must not
    // be 0.
    const int32_t fillWidth = Div32(Mul32(right - left, completed), total);
    const int32_t fillHeight = Div32(Mul32(bottom - top, completed), total);
    Parts parts;
    switch (direction) {
    case TNeatoMeter::mdLeftToRight:
        parts = {
            Rect(left, top, left + fillWidth, bottom), Rect(left + fillWidth, top, right, bottom)};
        break;
    case TNeatoMeter::mdRightToLeft:
        parts = {Rect(right - fillWidth, top, right, bottom),
            Rect(left, top, right - fillWidth, bottom)};
        break;
    case TNeatoMeter::mdTopToBottom:
        parts = {
            Rect(left, top, right, top + fillHeight), Rect(left, top + fillHeight, right, bottom)};
        break;
    case TNeatoMeter::mdBottomToTop:
        parts = {Rect(left, bottom - fillHeight, right, bottom),
            Rect(left, top, right, bottom - fillHeight)};
        break;
    }
    // A negative amount (or a negative total) would turn a part inside out or push it past the
    // inner rectangle onto the bevel; each part is kept within the inner rectangle.
    auto keepInside = [&inner](const QRect &part) {
        // At -10 of 100 over 100 pixels, the filled part is -10 wide and becomes empty, while the
        // other part starts 10 pixels too far left and is cut back to the inner rectangle.
        if (part.width() <= 0 || part.height() <= 0) {
            return QRect(part.topLeft(), QSize(0, 0));
        }
        return part & inner;
    };
    parts.Filled = keepInside(parts.Filled);
    parts.Empty = keepInside(parts.Empty);
    return parts;
}

} // namespace MeterGeometry
