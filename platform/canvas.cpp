#include "canvas.h"

#include "bitmap.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>
#include <vector>

namespace {

// A rectangle limited to another; a rectangle with no area (also one given with its edges
// swapped) gives an empty result, where QRect's own intersection would normalise it first.
QRect Clipped(const QRect &rect, const QRect &limit)
{
    if (rect.width() <= 0 || rect.height() <= 0) {
        return QRect();
    }
    return rect & limit;
}

int CellHeight(const QFontMetrics &metrics)
{
    return metrics.ascent() + metrics.descent();
}

// One line of DrawText: the characters shown and the positions of those that "&" underlines.
struct TextLine
{
    QString Text;
    std::vector<int> Underlined;
};

} // namespace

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

void TCanvas::PutPixel(int x, int y, QRgb rgb)
{
    if (!Limit().contains(x, y)) {
        return;
    }
    reinterpret_cast<QRgb *>(m_image->scanLine(y))[x] = 0xFF000000u | rgb;
}

void TCanvas::FillSpan(int left, int right, int y, QRgb rgb)
{
    const QRect limit = Limit();
    if (y < limit.top() || y > limit.bottom()) {
        return;
    }
    left = std::max(left, limit.left());
    right = std::min(right, limit.right());
    QRgb *line = reinterpret_cast<QRgb *>(m_image->scanLine(y));
    for (int x = left; x <= right; ++x) {
        line[x] = 0xFF000000u | rgb;
    }
}

void TCanvas::MoveTo(int x, int y)
{
    m_penPos = QPoint(x, y);
}

void TCanvas::LineTo(int x, int y)
{
    const QPoint from = m_penPos;
    m_penPos = QPoint(x, y);
    if (Pen.Style == psClear || !m_image) {
        return;
    }
    const QRgb rgb = ColorToRGB(Pen.Color);
    const int thickness = std::max(Pen.Width, 1);
    const int before = (thickness - 1) / 2;
    auto plot = [&](int px, int py) {
        for (int dy = 0; dy < thickness; ++dy) {
            for (int dx = 0; dx < thickness; ++dx) {
                PutPixel(px - before + dx, py - before + dy, rgb);
            }
        }
    };
    // Bresenham's walk from the start point; the end point itself is not drawn.
    int cx = from.x();
    int cy = from.y();
    const int dx = std::abs(x - cx);
    const int dy = -std::abs(y - cy);
    const int sx = cx < x ? 1 : -1;
    const int sy = cy < y ? 1 : -1;
    int error = dx + dy;
    while (cx != x || cy != y) {
        plot(cx, cy);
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
    if (Pen.Style == psClear) {
        if (Brush.Style != bsClear) {
            const QRect area = Clipped(Rect(left, top, right - 1, bottom - 1), Limit());
            for (int y = area.top(); y <= area.bottom() && !area.isEmpty(); ++y) {
                FillSpan(area.left(), area.right(), y, ColorToRGB(Brush.Color));
            }
        }
        Changed();
        return;
    }
    if (right - left <= 0 || bottom - top <= 0) {
        return;
    }
    if (Brush.Style != bsClear) {
        const QRgb fill = ColorToRGB(Brush.Color);
        for (int y = top + 1; y < bottom - 1; ++y) {
            FillSpan(left + 1, right - 2, y, fill);
        }
    }
    const QRgb pen = ColorToRGB(Pen.Color);
    FillSpan(left, right - 1, top, pen);
    FillSpan(left, right - 1, bottom - 1, pen);
    for (int y = top; y < bottom; ++y) {
        PutPixel(left, y, pen);
        PutPixel(right - 1, y, pen);
    }
    Changed();
}

void TCanvas::FillRect(const QRect &rect)
{
    if (Brush.Style == bsClear || !m_image) {
        return;
    }
    const QRect area = Clipped(rect, Limit());
    if (area.isEmpty()) {
        return;
    }
    const QRgb fill = ColorToRGB(Brush.Color);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        FillSpan(area.left(), area.right(), y, fill);
    }
    Changed();
}

void TCanvas::FrameRect(const QRect &rect)
{
    if (!m_image || rect.width() <= 0 || rect.height() <= 0) {
        return;
    }
    const QRgb color = ColorToRGB(Brush.Color);
    FillSpan(rect.left(), rect.right(), rect.top(), color);
    FillSpan(rect.left(), rect.right(), rect.bottom(), color);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        PutPixel(rect.left(), y, color);
        PutPixel(rect.right(), y, color);
    }
    Changed();
}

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
        spans[row] = {static_cast<int>(std::ceil(cx - half - 0.5)),
            static_cast<int>(std::floor(cx + half - 0.5))};
    }
    auto inside = [&](int row, int x) {
        return row >= 0 && row < height && x >= spans[row].Left && x <= spans[row].Right;
    };
    const bool drawPen = Pen.Style != psClear;
    const bool drawBrush = Brush.Style != bsClear;
    const QRgb pen = ColorToRGB(Pen.Color);
    const QRgb brush = ColorToRGB(Brush.Color);
    for (int row = 0; row < height; ++row) {
        for (int x = spans[row].Left; x <= spans[row].Right; ++x) {
            const bool edge = x == spans[row].Left || x == spans[row].Right || !inside(row - 1, x)
                || !inside(row + 1, x);
            if (edge && drawPen) {
                PutPixel(x, top + row, pen);
            } else if (drawBrush) {
                PutPixel(x, top + row, brush);
            }
        }
    }
    Changed();
}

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
    PutPixel(x, y, ColorToRGB(color));
    Changed();
}

unsigned TCanvas::SetTextAlign(unsigned flags)
{
    const unsigned previous = m_textAlign;
    m_textAlign = flags;
    return previous;
}

int TCanvas::TextWidth(const QString &text) const
{
    const QFontMetrics metrics(ToQFont(Font));
    return metrics.horizontalAdvance(MapSymbolText(Font, text));
}

int TCanvas::TextHeight(const QString &) const
{
    return CellHeight(QFontMetrics(ToQFont(Font)));
}

void TCanvas::DrawTextLine(
    int x, int baselineY, const QString &text, const QRect &clip, int underlineIndex)
{
    if (!m_image || clip.isEmpty() || text.isEmpty()) {
        return;
    }
    const QFont font = ToQFont(Font);
    {
        QPainter painter(m_image);
        painter.setClipRect(clip);
        painter.setFont(font);
        painter.setPen(ToQColor(Font.Color));
        painter.drawText(QPoint(x, baselineY), text);
    }
    if (underlineIndex >= 0 && underlineIndex < text.size()) {
        const QFontMetrics metrics(font);
        const int start = x + metrics.horizontalAdvance(text.left(underlineIndex));
        const int end = start + metrics.horizontalAdvance(text.mid(underlineIndex, 1));
        const int y = baselineY + std::max(1, metrics.underlinePos());
        const int thickness = std::max(1, metrics.lineWidth());
        const QRgb color = ColorToRGB(Font.Color);
        for (int row = y; row < y + thickness; ++row) {
            for (int column = start; column < end; ++column) {
                if (clip.contains(column, row)) {
                    reinterpret_cast<QRgb *>(m_image->scanLine(row))[column] = 0xFF000000u | color;
                }
            }
        }
    }
}

void TCanvas::TextOut(int x, int y, const QString &text)
{
    TextAt(nullptr, x, y, text);
    m_penPos = QPoint(x + TextWidth(text), y);
}

void TCanvas::TextRect(const QRect &rect, int x, int y, const QString &text)
{
    TextAt(&rect, x, y, text);
}

void TCanvas::TextAt(const QRect *rect, int x, int y, const QString &text)
{
    if (!m_image) {
        return;
    }
    const QRect clip = rect ? Clipped(*rect, Limit()) : Limit();
    if (rect && Brush.Style != bsClear) {
        FillRect(*rect);
    }
    const QString shown = MapSymbolText(Font, text);
    const QFontMetrics metrics(ToQFont(Font));
    const int width = metrics.horizontalAdvance(shown);
    const int height = CellHeight(metrics);
    int left = x;
    if ((m_textAlign & TA_CENTER) == TA_CENTER) {
        left = x - width / 2;
    } else if ((m_textAlign & TA_CENTER) == TA_RIGHT) {
        left = x - width;
    }
    int top = y;
    if ((m_textAlign & TA_BASELINE) == TA_BASELINE) {
        top = y - metrics.ascent();
    } else if ((m_textAlign & TA_BASELINE) == TA_BOTTOM) {
        top = y - height;
    }
    if (Brush.Style != bsClear && !shown.isEmpty()) {
        const QRect cell = Clipped(QRect(left, top, width, height), clip);
        const QRgb fill = ColorToRGB(Brush.Color);
        for (int row = cell.top(); row <= cell.bottom() && !cell.isEmpty(); ++row) {
            FillSpan(cell.left(), cell.right(), row, fill);
        }
    }
    DrawTextLine(left, top + metrics.ascent(), shown, clip, -1);
    Changed();
}

int TCanvas::DrawText(const QString &text, QRect &rect, unsigned flags)
{
    const QString source = MapSymbolText(Font, text);
    const QFontMetrics metrics(ToQFont(Font));
    const int lineHeight = CellHeight(metrics);
    const int tabWidth = 8 * std::max(1, metrics.averageCharWidth());
    const bool expandTabs = flags & DT_EXPANDTABS;

    // The width of a piece of text, with tabs expanded to the next stop when asked.
    auto measure = [&](const QString &piece) {
        if (!expandTabs || !piece.contains(QLatin1Char('\t'))) {
            return metrics.horizontalAdvance(piece);
        }
        int width = 0;
        const QStringList parts = piece.split(QLatin1Char('\t'));
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0) {
                width = (width / tabWidth + 1) * tabWidth;
            }
            width += metrics.horizontalAdvance(parts[i]);
        }
        return width;
    };

    // Paragraphs at line breaks, with the "&" prefixes resolved.
    std::vector<TextLine> paragraphs(1);
    for (int i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (!(flags & DT_SINGLELINE) && (c == QLatin1Char('\r') || c == QLatin1Char('\n'))) {
            if (c == QLatin1Char('\r') && i + 1 < source.size()
                && source[i + 1] == QLatin1Char('\n')) {
                ++i;
            }
            paragraphs.emplace_back();
            continue;
        }
        if (!(flags & DT_NOPREFIX) && c == QLatin1Char('&')) {
            if (i + 1 >= source.size()) {
                continue;
            }
            ++i;
            if (source[i] != QLatin1Char('&')) {
                paragraphs.back().Underlined.push_back(
                    static_cast<int>(paragraphs.back().Text.size()));
            }
        }
        paragraphs.back().Text += source[i];
    }

    // Word breaking: greedy, at spaces; a word wider than the rectangle keeps a line of its own.
    std::vector<TextLine> lines;
    const int available = rect.width();
    for (const TextLine &paragraph : paragraphs) {
        if (!(flags & DT_WORDBREAK) || measure(paragraph.Text) <= available) {
            lines.push_back(paragraph);
            continue;
        }
        int start = 0;
        const QString &t = paragraph.Text;
        while (start < t.size()) {
            int end = start;
            int lastFit = -1;
            while (end < t.size()) {
                int wordEnd = end;
                while (wordEnd < t.size() && t[wordEnd] == QLatin1Char(' ')) {
                    ++wordEnd;
                }
                while (wordEnd < t.size() && t[wordEnd] != QLatin1Char(' ')) {
                    ++wordEnd;
                }
                if (measure(t.mid(start, wordEnd - start)) > available && lastFit >= 0) {
                    break;
                }
                lastFit = wordEnd;
                end = wordEnd;
            }
            TextLine line;
            line.Text = t.mid(start, lastFit - start);
            for (int index : paragraph.Underlined) {
                if (index >= start && index < lastFit) {
                    line.Underlined.push_back(index - start);
                }
            }
            lines.push_back(line);
            start = lastFit;
            while (start < t.size() && t[start] == QLatin1Char(' ')) {
                ++start;
            }
        }
    }

    int widest = 0;
    for (const TextLine &line : lines) {
        widest = std::max(widest, measure(line.Text));
    }
    const int totalHeight = static_cast<int>(lines.size()) * lineHeight;
    if (flags & DT_CALCRECT) {
        rect.setWidth(widest);
        rect.setHeight(totalHeight);
        return totalHeight;
    }
    if (!m_image) {
        return totalHeight;
    }

    int top = rect.top();
    if (flags & DT_SINGLELINE) {
        if (flags & DT_BOTTOM) {
            top = rect.top() + rect.height() - lineHeight;
        } else if (flags & DT_VCENTER) {
            top = rect.top() + (rect.height() - lineHeight) / 2;
        }
    }
    const QRect clip = (flags & DT_NOCLIP) ? Limit() : Clipped(rect, Limit());
    const QRgb background = ColorToRGB(Brush.Color);
    for (const TextLine &line : lines) {
        const int width = measure(line.Text);
        int left = rect.left();
        if (flags & DT_CENTER) {
            left = rect.left() + (rect.width() - width) / 2;
        } else if (flags & DT_RIGHT) {
            left = rect.left() + rect.width() - width;
        }
        if (Brush.Style != bsClear && width > 0) {
            const QRect cell = Clipped(QRect(left, top, width, lineHeight), clip);
            for (int row = cell.top(); row <= cell.bottom() && !cell.isEmpty(); ++row) {
                FillSpan(cell.left(), cell.right(), row, background);
            }
        }
        // Tabs split a line into pieces drawn at their stops; the underline positions follow
        // the piece that holds them.
        const QStringList pieces =
            expandTabs ? line.Text.split(QLatin1Char('\t')) : QStringList {line.Text};
        int x = 0;
        int offset = 0;
        for (int p = 0; p < pieces.size(); ++p) {
            if (p > 0) {
                x = (x / tabWidth + 1) * tabWidth;
            }
            int underline = -1;
            for (int index : line.Underlined) {
                if (index >= offset && index < offset + pieces[p].size()) {
                    underline = index - offset;
                }
            }
            DrawTextLine(left + x, top + metrics.ascent(), pieces[p], clip, underline);
            x += metrics.horizontalAdvance(pieces[p]);
            offset += static_cast<int>(pieces[p].size()) + 1;
        }
        top += lineHeight;
    }
    Changed();
    return totalHeight;
}

void TCanvas::Transfer(
    const QRect &dest, const QImage &source, const QRect &sourceRect, RasterOp op)
{
    if (!m_image || dest.width() <= 0 || dest.height() <= 0 || sourceRect.width() <= 0
        || sourceRect.height() <= 0) {
        return;
    }
    // Reading and writing the same image: work from a copy so that overlapping areas read the
    // pixels as they were before the copy.
    const QImage copy = (&source == m_image) ? source.copy() : QImage();
    const QImage &from = copy.isNull() ? source : copy;
    const bool useSource = RopUsesSource(op);
    if (useSource && from.isNull()) {
        return;
    }
    const QRect area = Clipped(dest, Limit());
    if (area.isEmpty()) {
        return;
    }
    const QRgb pattern = ColorToRGB(Brush.Color);
    const bool identity = dest.size() == sourceRect.size();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const int sy = sourceRect.top()
            + (identity ? y - dest.top()
                        : static_cast<int>(static_cast<int64_t>(y - dest.top())
                            * sourceRect.height() / dest.height()));
        if (useSource && (sy < 0 || sy >= from.height())) {
            continue;
        }
        QRgb *line = reinterpret_cast<QRgb *>(m_image->scanLine(y));
        const QRgb *sourceLine =
            useSource ? reinterpret_cast<const QRgb *>(from.constScanLine(sy)) : nullptr;
        for (int x = area.left(); x <= area.right(); ++x) {
            QRgb s = 0;
            if (useSource) {
                const int sx = sourceRect.left()
                    + (identity ? x - dest.left()
                                : static_cast<int>(static_cast<int64_t>(x - dest.left())
                                    * sourceRect.width() / dest.width()));
                if (sx < 0 || sx >= from.width()) {
                    continue;
                }
                s = sourceLine[sx];
            }
            line[x] = ApplyRasterOp(op, pattern, s, line[x]);
        }
    }
    Changed();
}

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
    if (width < 0) {
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    const QRect area(x, y, width, height);
    Transfer(area, QImage(), area, op);
}

void TCanvas::BrushCopy(
    const QRect &dest, const TBitmap &bitmap, const QRect &sourceRect, TColor transparentColor)
{
    BrushCopy(dest, bitmap.Image(), sourceRect, transparentColor);
}

void TCanvas::BrushCopy(
    const QRect &dest, const QImage &image, const QRect &sourceRect, TColor transparentColor)
{
    if (!m_image || image.isNull() || dest.width() <= 0 || dest.height() <= 0
        || sourceRect.width() <= 0 || sourceRect.height() <= 0) {
        return;
    }
    const QImage copy = (&image == m_image) ? image.copy() : QImage();
    const QImage &from = copy.isNull() ? image : copy;
    const QRect area = Clipped(dest, Limit());
    const QRgb key = ColorToRGB(transparentColor) & 0xFFFFFF;
    const QRgb brush = 0xFF000000u | ColorToRGB(Brush.Color);
    for (int y = area.top(); y <= area.bottom() && !area.isEmpty(); ++y) {
        const int sy = sourceRect.top()
            + static_cast<int>(
                static_cast<int64_t>(y - dest.top()) * sourceRect.height() / dest.height());
        if (sy < 0 || sy >= from.height()) {
            continue;
        }
        QRgb *line = reinterpret_cast<QRgb *>(m_image->scanLine(y));
        const QRgb *sourceLine = reinterpret_cast<const QRgb *>(from.constScanLine(sy));
        for (int x = area.left(); x <= area.right(); ++x) {
            const int sx = sourceRect.left()
                + static_cast<int>(
                    static_cast<int64_t>(x - dest.left()) * sourceRect.width() / dest.width());
            if (sx < 0 || sx >= from.width()) {
                continue;
            }
            const QRgb s = sourceLine[sx];
            line[x] = (s & 0xFFFFFF) == key ? brush : (0xFF000000u | s);
        }
    }
    Changed();
}
