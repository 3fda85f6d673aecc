/*
 * Draws lines, boxes, ellipses, bevels and block copies straight into the 32-bit pixels of an
 * image that the canvas does not own. Solid areas and outlines go through FillBox, which takes
 * inclusive edges and clamps them to a limit; only one-pixel slanted lines write pixels
 * themselves. That limit comes from Limit(), which joins the clip rectangle with the image bounds,
 * and it keeps the writes inside the buffer. Copies run through Transfer, apart from BrushCopy
 * with its own loop, and both obtain their pixels from ReadableSource. A verb that gets as far as
 * drawing ends with Changed().
 */
#include "platform/canvas.h"

#include "platform/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// ORed into a colour, this makes the pixel opaque whatever its top byte held: 0x00123456 becomes
// 0xFF123456.
constexpr QRgb Opaque = 0xFF000000u;

// The rows of a 32-bit image, found once per verb: scanLine() checks for sharing on every call.
class Rows
{
public:
    // bits() first gives the image its own pixels if they are shared, so the pointer is good only
    // while the image is neither shared again nor replaced. Make a new object in each verb.
    explicit Rows(QImage &image)
        : m_bits(image.bits())
        , m_stride(image.bytesPerLine())
    { }

    QRgb *operator[](int y) const { return reinterpret_cast<QRgb *>(m_bits + y * m_stride); }

private:
    uchar *m_bits;
    qsizetype m_stride;
};

// The source column of each destination column of a scaled copy (nearest pixel), and the run of
// destination columns whose source column lies inside the source image. The mapping never
// decreases, so the columns that read inside the image are one run.
struct ColumnMap
{
    std::vector<int> Columns; // indexed from the first destination column of the area
    int First = 0;
    int Last = -1;
};

// dest needs a positive width, being the divisor, and area must lie within dest so that the
// truncating division rounds down. Two source pixels stretched over four columns give 0, 0, 1, 1.
// The product is 64-bit because two int widths can overflow int.
ColumnMap MapColumns(const QRect &area, const QRect &dest, const QRect &sourceRect, int sourceWidth)
{
    ColumnMap map;
    map.Columns.resize(area.width());
    // First starts past the end and Last before the beginning, so if no column reads inside the
    // image, Last - First + 1 is not positive and the loops over the run do nothing.
    map.First = area.width();
    for (int i = 0; i < area.width(); ++i) {
        const int sx = sourceRect.left()
            + static_cast<int>(static_cast<int64_t>(area.left() + i - dest.left())
                * sourceRect.width() / dest.width());
        map.Columns[i] = sx;
        if (sx >= 0 && sx < sourceWidth) {
            map.First = std::min(map.First, i);
            map.Last = i;
        }
    }
    return map;
}

} // namespace

// A rectangle with no area (also one given with its edges swapped) gives an empty result, where
// QRect's own intersection would normalise it first.
QRect TCanvas::Clipped(const QRect &rect, const QRect &limit)
{
    if (rect.width() <= 0 || rect.height() <= 0) {
        return QRect();
    }
    return rect & limit;
}

TCanvas::TCanvas(QImage *image)
    : m_image(image)
{ }

void TCanvas::SetImage(QImage *image)
{
    m_image = image;
}

QRect TCanvas::ClipRect() const
{
    return m_clip;
}

void TCanvas::SetClipRect(const QRect &clip)
{
    m_clip = clip;
}

// An empty result means that nothing may be written. It covers a missing or null image, which is
// why FillBox does not test for one, and also a clip rectangle that lies wholly outside the image.
QRect TCanvas::Limit() const
{
    if (!m_image || m_image->isNull()) {
        return QRect();
    }
    if (m_clip.isEmpty()) {
        return m_image->rect();
    }
    return m_clip & m_image->rect();
}

void TCanvas::Changed()
{
    if (OnChange) {
        OnChange();
    }
}

// limit must be Limit() or a part of it, as nothing else keeps the writes inside the image. All
// edges are inclusive, so equal left and right make a box one pixel wide.
void TCanvas::FillBox(int left, int top, int right, int bottom, QRgb rgb, const QRect &limit)
{
    if (limit.isEmpty()) {
        return;
    }
    left = std::max(left, limit.left());
    right = std::min(right, limit.right());
    top = std::max(top, limit.top());
    bottom = std::min(bottom, limit.bottom());
    if (left > right || top > bottom) {
        return;
    }
    const Rows rows(*m_image);
    const QRgb value = Opaque | rgb;
    for (int y = top; y <= bottom; ++y) {
        std::fill_n(rows[y] + left, right - left + 1, value);
    }
}

void TCanvas::MoveTo(int x, int y)
{
    m_penPos = QPoint(x, y);
}

void TCanvas::LineTo(int x, int y)
{
    const QPoint from = m_penPos;
    // The position moves before the early returns, so a clear pen or a missing image still moves
    // it.
    m_penPos = QPoint(x, y);
    if (Pen.Style == psClear || !m_image) {
        return;
    }
    const QRgb rgb = ColorToRGB(Pen.Color);
    const int thickness = std::max(Pen.Width, 1);
    // The pen square reaches this far left of and above the point, and the rest goes right and
    // below: width 3 covers -1..1, width 4 covers -1..2.
    const int before = (thickness - 1) / 2;
    const QRect limit = Limit();
    const int sx = from.x() < x ? 1 : -1;
    const int sy = from.y() < y ? 1 : -1;
    if (from.x() == x || from.y() == y) {
        // A straight line plots the points from the start up to the one before the end; pen
        // squares along it make one box.
        if (from != QPoint(x, y)) {
            // One step back from the end in the direction of travel: going from x = 2 to 6 fills
            // 2..5, going from 6 to 2 fills 3..6. The axis that does not change keeps its value.
            const int lastX = from.x() == x ? x : x - sx;
            const int lastY = from.y() == y ? y : y - sy;
            const int left = std::min(from.x(), lastX) - before;
            const int top = std::min(from.y(), lastY) - before;
            const int right = std::max(from.x(), lastX) - before + thickness - 1;
            const int bottom = std::max(from.y(), lastY) - before + thickness - 1;
            FillBox(left, top, right, bottom, rgb, limit);
        }
        Changed();
        return;
    }
    const bool thin = thickness == 1;
    const Rows rows(*m_image);
    const QRgb value = Opaque | rgb;
    // Bresenham's walk from the start point; the end point itself is not drawn.
    int cx = from.x();
    int cy = from.y();
    const int dx = std::abs(x - cx);
    const int dy = -std::abs(y - cy);
    // From (0, 0) to (3, 1), dx is 3, dy is -1 and error starts at 2. The loop plots (0, 0), (1,
    // 0) and (2, 1), then stops on reaching the end point.
    int error = dx + dy;
    while (cx != x || cy != y) {
        // FillBox clamps each pen square, but a thin line writes its pixel directly and must test
        // it here. An empty limit has its right edge below its left, so no point passes.
        if (!thin) {
            FillBox(cx - before, cy - before, cx - before + thickness - 1,
                cy - before + thickness - 1, rgb, limit);
        } else if (cx >= limit.left() && cx <= limit.right() && cy >= limit.top()
            && cy <= limit.bottom()) {
            rows[cy][cx] = value;
        }
        // Both tests use the error from before either step, so x and y can advance in the same
        // pass, which gives the diagonal moves.
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            cx += sx;
        }
        if (twice <= dx) {
            error += dx;
            cy += sy;
        }
    }
    Changed();
}

// FillBox includes its edges while right and bottom here are excluded, hence the -1 and -2 terms.
// Rectangle(0, 0, 10, 10) outlines pixels 0 and 9 and fills 1..8; with a clear pen the brush fills
// 0..8.
void TCanvas::Rectangle(int left, int top, int right, int bottom)
{
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    if (!m_image) {
        return;
    }
    const QRect limit = Limit();
    if (Pen.Style == psClear) {
        if (Brush.Style != bsClear) {
            const QRect area = Clipped(Rect(left, top, right - 1, bottom - 1), limit);
            if (!area.isEmpty()) {
                FillBox(area.left(), area.top(), area.right(), area.bottom(),
                    ColorToRGB(Brush.Color), limit);
            }
        }
        Changed();
        return;
    }
    if (right - left <= 0 || bottom - top <= 0) {
        return;
    }
    if (Brush.Style != bsClear) {
        // A box one or two pixels wide has no inside: left + 1 is then greater than right - 2, and
        // FillBox drops it.
        FillBox(left + 1, top + 1, right - 2, bottom - 2, ColorToRGB(Brush.Color), limit);
    }
    const QRgb pen = ColorToRGB(Pen.Color);
    FillBox(left, top, right - 1, top, pen, limit);
    FillBox(left, bottom - 1, right - 1, bottom - 1, pen, limit);
    FillBox(left, top, left, bottom - 1, pen, limit);
    FillBox(right - 1, top, right - 1, bottom - 1, pen, limit);
    Changed();
}

void TCanvas::FillRect(const QRect &rect)
{
    if (Brush.Style == bsClear || !m_image) {
        return;
    }
    const QRect limit = Limit();
    const QRect area = Clipped(rect, limit);
    if (area.isEmpty()) {
        return;
    }
    FillBox(area.left(), area.top(), area.right(), area.bottom(), ColorToRGB(Brush.Color), limit);
    Changed();
}

// The brush style is not consulted, so a clear brush still draws the frame.
void TCanvas::FrameRect(const QRect &rect)
{
    if (!m_image || rect.width() <= 0 || rect.height() <= 0) {
        return;
    }
    const QRgb color = ColorToRGB(Brush.Color);
    const QRect limit = Limit();
    FillBox(rect.left(), rect.top(), rect.right(), rect.top(), color, limit);
    FillBox(rect.left(), rect.bottom(), rect.right(), rect.bottom(), color, limit);
    FillBox(rect.left(), rect.top(), rect.left(), rect.bottom(), color, limit);
    FillBox(rect.right(), rect.top(), rect.right(), rect.bottom(), color, limit);
    Changed();
}

// Works in two passes, because the outline of a row depends on the pixel runs of the rows above
// and below it. All runs must be known before the first row is painted.
void TCanvas::Ellipse(int left, int top, int right, int bottom)
{
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    const int width = right - left;
    const int height = bottom - top;
    if (!m_image || width <= 0 || height <= 0) {
        return;
    }
    // A pixel belongs to the ellipse when its centre lies inside the ellipse inscribed in the
    // box; the outline is every such pixel with a horizontal or vertical neighbour outside.
    const double cx = (left + right) / 2.0;
    const double cy = (top + bottom) / 2.0;
    const double a = width / 2.0;
    const double b = height / 2.0;
    struct Span
    {
        int Left;
        int Right; // Right < Left: no pixel in this row
    };
    std::vector<Span> spans(height);
    for (int row = 0; row < height; ++row) {
        const double v = (top + row + 0.5 - cy) / b;
        const double q = 1.0 - v * v;
        if (q < 0) {
            spans[row] = {0, -1};
            continue;
        }
        const double half = a * std::sqrt(q);
        // Pixel p has its centre at p + 0.5, which gives the 0.5 terms. In a 4 by 4 box at (0, 0),
        // row 0 has v = -0.75 and half = 1.32, so the run is ceil(0.18) = 1 to floor(2.82) = 2.
        spans[row] = {static_cast<int>(std::ceil(cx - half - 0.5)),
            static_cast<int>(std::floor(cx + half - 0.5))};
    }
    const bool drawPen = Pen.Style != psClear;
    const bool drawBrush = Brush.Style != bsClear;
    const QRgb pen = ColorToRGB(Pen.Color);
    const QRgb brush = ColorToRGB(Brush.Color);
    const QRect limit = Limit();
    for (int row = 0; row < height; ++row) {
        const Span span = spans[row];
        if (span.Right < span.Left) {
            continue;
        }
        const int y = top + row;
        if (!drawPen) {
            if (drawBrush) {
                FillBox(span.Left, y, span.Right, y, brush, limit);
            }
            continue;
        }
        // The inside is what is neither at the row's ends nor beside a pixel outside, above or
        // below; rows beyond the box have no pixels.
        int innerLeft = span.Left + 1;
        int innerRight = span.Right - 1;
        // Row 1 of the same 4 by 4 box spans 0..3, so its inside starts as 1..2; the neighbours
        // span 1..2 and 0..3 and leave it so, and the pen gets 0 and 3. The top and bottom rows
        // have a neighbour beyond the box and are all outline.
        for (const int neighbour : {row - 1, row + 1}) {
            if (neighbour < 0 || neighbour >= height) {
                innerRight = innerLeft - 1;
                break;
            }
            innerLeft = std::max(innerLeft, spans[neighbour].Left);
            innerRight = std::min(innerRight, spans[neighbour].Right);
        }
        if (innerLeft > innerRight) {
            FillBox(span.Left, y, span.Right, y, pen, limit);
            continue;
        }
        FillBox(span.Left, y, innerLeft - 1, y, pen, limit);
        FillBox(innerRight + 1, y, span.Right, y, pen, limit);
        if (drawBrush) {
            FillBox(innerLeft, y, innerRight, y, brush, limit);
        }
    }
    Changed();
}

void TCanvas::Frame3D(
    QRect &rect, TColor topLeft, TColor bottomRight, int width, TEdgeCorners corners)
{
    if (!m_image) {
        rect.adjust(width, width, -width, -width);
        return;
    }
    const QRgb light = ColorToRGB(topLeft);
    const QRgb dark = ColorToRGB(bottomRight);
    const QRect limit = Limit();
    // The light sides first, then the dark ones over the corners they own.
    const int lightTopEnd = corners == TEdgeCorners::SplitDiagonally ? 0 : 1;
    for (int ring = 0; ring < width; ++ring) {
        if (rect.width() <= 0 || rect.height() <= 0) {
            // Makes up for the rings not drawn. With width 3, a 3 by 3 rect takes two rings and is
            // left with a width of -1; this last step of 1 brings the total to 3 on each side.
            rect.adjust(width - ring, width - ring, ring - width, ring - width);
            break;
        }
        const int left = rect.left();
        const int top = rect.top();
        const int right = rect.right();
        const int bottom = rect.bottom();
        FillBox(left, top, right - lightTopEnd, top, light, limit);
        FillBox(left, top, left, bottom - 1, light, limit);
        FillBox(right, top + 1 - lightTopEnd, right, bottom, dark, limit);
        FillBox(left, bottom, right, bottom, dark, limit);
        rect.adjust(1, 1, -1, -1);
    }
    Changed();
}

// Only the image bounds count here; the clip rectangle limits writing, not reading.
TColor TCanvas::Pixel(int x, int y) const
{
    if (!m_image || !m_image->rect().contains(x, y)) {
        return -1;
    }
    return RGBToColor(reinterpret_cast<const QRgb *>(m_image->constScanLine(y))[x]);
}

void TCanvas::SetPixel(int x, int y, TColor color)
{
    if (!m_image) {
        return;
    }
    FillBox(x, y, x, y, ColorToRGB(color), Limit());
    Changed();
}

// The copies read their source as 32-bit pixels. Reading and writing the same image works from
// a copy, so that overlapping areas read the pixels as they were before the copy; a source in
// another format (indexed, 16-bit, ...) is converted first instead of being read past its rows.
const QImage &TCanvas::ReadableSource(const QImage &source, QImage &holder) const
{
    if (&source == m_image) {
        holder = source.copy();
        return holder;
    }
    switch (source.format()) {
    case QImage::Format_Invalid:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return source;
    default:
        holder = source.convertToFormat(QImage::Format_ARGB32);
        return holder;
    }
}

void TCanvas::Transfer(
    const QRect &dest, const QImage &source, const QRect &sourceRect, RasterOp op)
{
    if (!m_image || dest.width() <= 0 || dest.height() <= 0 || sourceRect.width() <= 0
        || sourceRect.height() <= 0) {
        return;
    }
    QImage holder;
    const QImage &from = ReadableSource(source, holder);
    // An operation that takes no source pixels never reads the image, which lets PatBlt pass a
    // null one.
    const bool useSource = RopUsesSource(op);
    if (useSource && from.isNull()) {
        return;
    }
    const QRect area = Clipped(dest, Limit());
    if (area.isEmpty()) {
        return;
    }
    const QRgb pattern = ColorToRGB(Brush.Color);
    const Rows rows(*m_image);
    if (!useSource) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            ApplyRasterOp(op, pattern, nullptr, rows[y] + area.left(), area.width());
        }
        Changed();
        return;
    }

    // Columns whose source lies outside the source image are left as they are; so are rows.
    const bool identity = dest.size() == sourceRect.size();
    ColumnMap map;
    if (identity) {
        // Source column = destination column + offset. With dest.left() 10, sourceRect.left() -3
        // and a source 5 wide, offset is -13: First is 13 - 10 = 3, and Last is at most 17 - 10 =
        // 7, so columns 13..17 read source columns 0..4.
        const int64_t offset = int64_t(sourceRect.left()) - dest.left();
        map.First = static_cast<int>(std::max<int64_t>(area.left(), -offset)) - area.left();
        map.Last = static_cast<int>(std::min<int64_t>(area.right(), from.width() - 1 - offset))
            - area.left();
    } else {
        map = MapColumns(area, dest, sourceRect, from.width());
    }
    const int count = map.Last - map.First + 1;
    if (count > 0) {
        // A stretched row is gathered once into a run of its own, then combined like a plain one.
        std::vector<QRgb> gathered(identity ? 0 : count);
        // No source row is -1, so the first row is always gathered. Two source rows stretched over
        // six destination rows are gathered twice, not six times.
        int gatheredRow = -1;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const int sy = sourceRect.top()
                + (identity ? y - dest.top()
                            : static_cast<int>(static_cast<int64_t>(y - dest.top())
                                * sourceRect.height() / dest.height()));
            if (sy < 0 || sy >= from.height()) {
                continue;
            }
            const QRgb *sourceLine = reinterpret_cast<const QRgb *>(from.constScanLine(sy));
            const QRgb *run;
            if (identity) {
                run = sourceLine + (area.left() + map.First + (sourceRect.left() - dest.left()));
            } else {
                if (sy != gatheredRow) {
                    for (int i = 0; i < count; ++i) {
                        gathered[i] = sourceLine[map.Columns[map.First + i]];
                    }
                    gatheredRow = sy;
                }
                run = gathered.data();
            }
            ApplyRasterOp(op, pattern, run, rows[y] + area.left() + map.First, count);
        }
    }
    Changed();
}

// Copying within one image works because ReadableSource compares addresses and both canvases hand
// over the same QImage. The clip rectangle of the source canvas plays no part.
void TCanvas::CopyRect(const QRect &dest, const TCanvas &source, const QRect &sourceRect)
{
    if (source.m_image) {
        Transfer(dest, *source.m_image, sourceRect, CopyMode);
    }
}

void TCanvas::CopyRect(const QRect &dest, const QImage &source, const QRect &sourceRect)
{
    Transfer(dest, source, sourceRect, CopyMode);
}

void TCanvas::Draw(int x, int y, const TBitmap &bitmap)
{
    Draw(x, y, bitmap.Image());
}

void TCanvas::Draw(int x, int y, const QImage &image)
{
    Transfer(QRect(x, y, image.width(), image.height()), image, image.rect(), CopyMode);
}

void TCanvas::StretchDraw(const QRect &rect, const TBitmap &bitmap)
{
    StretchDraw(rect, bitmap.Image());
}

void TCanvas::StretchDraw(const QRect &rect, const QImage &image)
{
    Transfer(rect, image, image.rect(), CopyMode);
}

void TCanvas::BitBlt(int x, int y, int width, int height, const QImage &source, int sourceX,
    int sourceY, RasterOp op)
{
    Transfer(QRect(x, y, width, height), source, QRect(sourceX, sourceY, width, height), op);
}

void TCanvas::PatBlt(int x, int y, int width, int height, RasterOp op)
{
    // A negative extent reaches back from the given point: x = 10 with width -4 becomes x = 6 with
    // width 4, pixels 6..9.
    if (width < 0) {
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    const QRect area(x, y, width, height);
    // The area doubles as source rectangle because Transfer turns away an empty one even when no
    // source is read.
    Transfer(area, QImage(), area, op);
}

void TCanvas::BrushCopy(
    const QRect &dest, const TBitmap &bitmap, const QRect &sourceRect, TColor transparentColor)
{
    BrushCopy(dest, bitmap.Image(), sourceRect, transparentColor);
}

// Chooses between brush and source for each pixel, so it does not go through Transfer; CopyMode
// and the brush style have no effect.
void TCanvas::BrushCopy(
    const QRect &dest, const QImage &image, const QRect &sourceRect, TColor transparentColor)
{
    if (!m_image || image.isNull() || dest.width() <= 0 || dest.height() <= 0
        || sourceRect.width() <= 0 || sourceRect.height() <= 0) {
        return;
    }
    QImage holder;
    const QImage &from = ReadableSource(image, holder);
    const QRect area = Clipped(dest, Limit());
    if (!area.isEmpty()) {
        // The top byte is masked off here and in the comparison, so a source pixel matches
        // whatever its alpha: 0x80FF0000 equals a key of 0xFF0000.
        const QRgb key = ColorToRGB(transparentColor) & 0xFFFFFF;
        const QRgb brush = Opaque | ColorToRGB(Brush.Color);
        const ColumnMap map = MapColumns(area, dest, sourceRect, from.width());
        const Rows rows(*m_image);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const int sy = sourceRect.top()
                + static_cast<int>(
                    static_cast<int64_t>(y - dest.top()) * sourceRect.height() / dest.height());
            if (sy < 0 || sy >= from.height()) {
                continue;
            }
            QRgb *line = rows[y] + area.left();
            const QRgb *sourceLine = reinterpret_cast<const QRgb *>(from.constScanLine(sy));
            for (int i = map.First; i <= map.Last; ++i) {
                const QRgb s = sourceLine[map.Columns[i]];
                line[i] = (s & 0xFFFFFF) == key ? brush : (Opaque | s);
            }
        }
    }
    Changed();
}
