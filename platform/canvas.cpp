#include "platform/canvas.h"

#include "platform/bitmap.h"
#include "platform/fontinstall.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr QRgb Opaque = 0xFF000000u;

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

// The rows of a 32-bit image, found once per verb: scanLine() checks for sharing on every call.
class Rows
{
public:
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

ColumnMap MapColumns(const QRect &area, const QRect &dest, const QRect &sourceRect, int sourceWidth)
{
    ColumnMap map;
    map.Columns.resize(area.width());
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
    m_penPos = QPoint(x, y);
    if (Pen.Style == psClear || !m_image) {
        return;
    }
    const QRgb rgb = ColorToRGB(Pen.Color);
    const int thickness = std::max(Pen.Width, 1);
    const int before = (thickness - 1) / 2;
    const QRect limit = Limit();
    const int sx = from.x() < x ? 1 : -1;
    const int sy = from.y() < y ? 1 : -1;
    if (from.x() == x || from.y() == y) {
        // A straight line plots the points from the start up to the one before the end; pen
        // squares along it make one box.
        if (from != QPoint(x, y)) {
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
    int error = dx + dy;
    while (cx != x || cy != y) {
        if (!thin) {
            FillBox(cx - before, cy - before, cx - before + thickness - 1,
                cy - before + thickness - 1, rgb, limit);
        } else if (cx >= limit.left() && cx <= limit.right() && cy >= limit.top()
            && cy <= limit.bottom()) {
            rows[cy][cx] = value;
        }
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

unsigned TCanvas::SetTextAlign(unsigned flags)
{
    const unsigned previous = m_textAlign;
    m_textAlign = flags;
    return previous;
}

namespace {

// A line of text laid out once and kept as positioned glyphs: shaping costs as much as drawing.
struct ShapedRun
{
    QGlyphRun Glyphs;
    QList<quint32> Indexes;
    QList<QPointF> Positions;
};

struct ShapedText
{
    QList<ShapedRun> Runs;
    qreal Baseline = 0; // of the runs' positions
};

// Text that is drawn exactly the same from its glyphs as by QPainter::drawText: one run of
// printable characters of scripts written left to right, and no line drawn through or under it
// (drawText measures those lines from the text, the glyphs from their own advances).
bool DrawsFromGlyphs(const QFont &font, const QString &text)
{
    if (font.underline() || font.strikeOut() || font.overline()) {
        return false;
    }
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u < 0x0590) || (u >= 0x2000 && u < 0x2C00);
    });
}

} // namespace

struct TCanvas::FontData
{
    TFont Key; // colour left out: it does not change the font
    QStringList Families;
    QFont Font;
    QFontMetrics Metrics;
    mutable QHash<QString, MeasuredText> Texts;
    mutable QHash<QString, ShapedText> Shaped;
    mutable QHash<QString, int> Advances;

    FontData(const TFont &font, const QStringList &families)
        : Key(WithoutColor(font))
        , Families(families)
        , Font(ToQFont(font))
        , Metrics(Font)
    { }

    bool Fits(const TFont &font, const QStringList &families) const
    {
        return Key == WithoutColor(font) && Families == families;
    }

    // The width of a text as shown.
    int Advance(const QString &shown) const
    {
        const auto hit = Advances.constFind(shown);
        if (hit != Advances.constEnd()) {
            return hit.value();
        }
        if (Advances.size() >= 256) {
            Advances.clear();
        }
        const int width = Metrics.horizontalAdvance(shown);
        Advances.insert(shown, width);
        return width;
    }

    // The glyphs of a text as shown, or null where it has to be drawn as text.
    const ShapedText *Shape(const QString &text) const
    {
        const auto hit = Shaped.constFind(text);
        if (hit != Shaped.constEnd()) {
            return &hit.value();
        }
        if (!DrawsFromGlyphs(Font, text)) {
            return nullptr;
        }
        if (Shaped.size() >= 256) {
            Shaped.clear();
        }
        QTextLayout layout(text, Font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        ShapedText shaped;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            shaped.Runs.append({run, run.glyphIndexes(), run.positions()});
        }
        shaped.Baseline = line.ascent();
        return &Shaped.insert(text, shaped).value();
    }

    static TFont WithoutColor(TFont font)
    {
        font.Color = clBlack;
        return font;
    }
};

const TCanvas::FontData &TCanvas::Fonts() const
{
    const QStringList families = InstalledFontFamilies();
    if (m_fonts && m_fonts->Fits(Font, families)) {
        return *m_fonts;
    }
    // Fonts in use, the most recent first. A program uses a handful; the list is emptied when
    // the application object goes, before the font system does.
    static std::vector<std::shared_ptr<const FontData>> FontCache;
    constexpr std::size_t FontCacheSize = 16;
    const auto hit = std::find_if(FontCache.begin(), FontCache.end(),
        [&](const std::shared_ptr<const FontData> &data) { return data->Fits(Font, families); });
    if (hit != FontCache.end()) {
        m_fonts = *hit;
        std::rotate(FontCache.begin(), hit, hit + 1);
        return *m_fonts;
    }
    if (FontCache.empty()) {
        qAddPostRoutine([] { FontCache.clear(); });
    }
    m_fonts = std::make_shared<const FontData>(Font, families);
    FontCache.insert(FontCache.begin(), m_fonts);
    if (FontCache.size() > FontCacheSize) {
        FontCache.pop_back();
    }
    return *m_fonts;
}

TCanvas::MeasuredText TCanvas::Measured(const QString &text) const
{
    const FontData &fonts = Fonts();
    const auto hit = fonts.Texts.constFind(text);
    if (hit != fonts.Texts.constEnd()) {
        return hit.value();
    }
    // Captions that count up would otherwise grow the table without end.
    if (fonts.Texts.size() >= 256) {
        fonts.Texts.clear();
    }
    MeasuredText measured;
    measured.Shown = MapSymbolText(Font, text);
    measured.Width = fonts.Advance(measured.Shown);
    fonts.Texts.insert(text, measured);
    return measured;
}

int TCanvas::TextWidth(const QString &text) const
{
    return Measured(text).Width;
}

int TCanvas::TextHeight(const QString &) const
{
    return CellHeight(Fonts().Metrics);
}

void TCanvas::DrawTextLine(QPainter &painter, int x, int baselineY, const QString &text,
    const QRect &clip, int underlineIndex)
{
    if (!m_image || clip.isEmpty() || text.isEmpty()) {
        return;
    }
    const FontData &fonts = Fonts();
    if (!painter.isActive()) {
        painter.begin(m_image);
        painter.setFont(fonts.Font);
        painter.setPen(ToQColor(Font.Color));
    }
    painter.setClipRect(clip);
    if (const ShapedText *shaped = fonts.Shape(text)) {
        const QPointF origin(x, baselineY - shaped->Baseline);
        // A glyph is drawn within a few ems of its pen position; glyphs whose pen position lies
        // further outside the clip than that draw nothing, and a long caption scrolled mostly
        // out of sight need not be drawn whole.
        const qreal reach = 4.0 * std::max(1, fonts.Font.pixelSize()) + 4;
        const qreal from = clip.left() - x - reach;
        const qreal to = clip.right() + 1 - x + reach;
        for (const ShapedRun &run : shaped->Runs) {
            const qsizetype count = run.Positions.size();
            qsizetype first = 0;
            while (first < count && run.Positions[first].x() < from) {
                ++first;
            }
            qsizetype last = count - 1;
            while (last >= first && run.Positions[last].x() > to) {
                --last;
            }
            if (last < first) {
                continue;
            }
            if (first == 0 && last == count - 1) {
                painter.drawGlyphRun(origin, run.Glyphs);
                continue;
            }
            QGlyphRun part = run.Glyphs;
            part.setRawData(run.Indexes.constData() + first, run.Positions.constData() + first,
                static_cast<int>(last - first + 1));
            painter.drawGlyphRun(origin, part);
        }
    } else {
        painter.drawText(QPoint(x, baselineY), text);
    }
    if (underlineIndex >= 0 && underlineIndex < text.size()) {
        const QFontMetrics &metrics = fonts.Metrics;
        const int start = x + metrics.horizontalAdvance(text.left(underlineIndex));
        const int end = start + metrics.horizontalAdvance(text.mid(underlineIndex, 1));
        const int y = baselineY + std::max(1, metrics.underlinePos());
        const int thickness = std::max(1, metrics.lineWidth());
        FillBox(start, y, end - 1, y + thickness - 1, ColorToRGB(Font.Color), clip);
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
    const QRect limit = Limit();
    const QRect clip = rect ? Clipped(*rect, limit) : limit;
    if (rect && Brush.Style != bsClear) {
        FillRect(*rect);
    }
    const MeasuredText measured = Measured(text);
    const QString &shown = measured.Shown;
    const QFontMetrics &metrics = Fonts().Metrics;
    const int width = measured.Width;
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
        if (!cell.isEmpty()) {
            FillBox(cell.left(), cell.top(), cell.right(), cell.bottom(), ColorToRGB(Brush.Color),
                limit);
        }
    }
    QPainter painter;
    DrawTextLine(painter, left, top + metrics.ascent(), shown, clip, -1);
    Changed();
}

namespace {

// Paragraphs at line breaks (none with DT_SINGLELINE), with the "&" prefixes resolved unless
// DT_NOPREFIX: "&" underlines the next character, "&&" stands for one "&", a final "&" is dropped.
std::vector<TextLine> SplitParagraphs(const QString &source, unsigned flags)
{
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
    return paragraphs;
}

// Word breaking: greedy, at spaces; a word wider than the available width keeps a line of its own,
// and the spaces at a break are dropped. Without DT_WORDBREAK every paragraph is one line.
template<typename Measure>
std::vector<TextLine> BreakLines(
    const std::vector<TextLine> &paragraphs, int available, unsigned flags, const Measure &measure)
{
    std::vector<TextLine> lines;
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
    return lines;
}

} // namespace

int TCanvas::TabbedWidth(const FontData &fonts, const QString &text, bool expandTabs)
{
    if (!expandTabs || !text.contains(QLatin1Char('\t'))) {
        return fonts.Advance(text);
    }
    const int tabWidth = TabStop(fonts);
    int width = 0;
    const QStringList parts = text.split(QLatin1Char('\t'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            width = (width / tabWidth + 1) * tabWidth;
        }
        width += fonts.Advance(parts[i]);
    }
    return width;
}

int TCanvas::TabStop(const FontData &fonts)
{
    return 8 * std::max(1, fonts.Metrics.averageCharWidth());
}

void TCanvas::DrawFormattedLine(QPainter &painter, const QString &text,
    const std::vector<int> &underlined, int left, int top, bool expandTabs, const QRect &clip)
{
    const FontData &fonts = Fonts();
    const int width = TabbedWidth(fonts, text, expandTabs);
    if (Brush.Style != bsClear && width > 0) {
        const QRect cell = Clipped(QRect(left, top, width, CellHeight(fonts.Metrics)), clip);
        if (!cell.isEmpty()) {
            FillBox(cell.left(), cell.top(), cell.right(), cell.bottom(), ColorToRGB(Brush.Color),
                clip);
        }
    }
    // Tabs split a line into pieces drawn at their stops; the underline positions follow the
    // piece that holds them.
    const QStringList pieces = expandTabs ? text.split(QLatin1Char('\t')) : QStringList {text};
    const int tabWidth = TabStop(fonts);
    const int baseline = top + fonts.Metrics.ascent();
    int x = 0;
    int offset = 0;
    for (int p = 0; p < pieces.size(); ++p) {
        if (p > 0) {
            x = (x / tabWidth + 1) * tabWidth;
        }
        int underline = -1;
        for (int index : underlined) {
            if (index >= offset && index < offset + pieces[p].size()) {
                underline = index - offset;
            }
        }
        DrawTextLine(painter, left + x, baseline, pieces[p], clip, underline);
        x += fonts.Advance(pieces[p]);
        offset += static_cast<int>(pieces[p].size()) + 1;
    }
}

int TCanvas::DrawText(const QString &text, QRect &rect, unsigned flags)
{
    const bool expandTabs = flags & DT_EXPANDTABS;
    const FontData &fonts = Fonts();
    auto measure = [&](const QString &piece) { return TabbedWidth(fonts, piece, expandTabs); };
    const std::vector<TextLine> lines =
        BreakLines(SplitParagraphs(Measured(text).Shown, flags), rect.width(), flags, measure);

    const int lineHeight = CellHeight(fonts.Metrics);
    const int totalHeight = static_cast<int>(lines.size()) * lineHeight;
    if (flags & DT_CALCRECT) {
        int widest = 0;
        for (const TextLine &line : lines) {
            widest = std::max(widest, measure(line.Text));
        }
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
    QPainter painter;
    for (const TextLine &line : lines) {
        const int width = measure(line.Text);
        int left = rect.left();
        if (flags & DT_CENTER) {
            left = rect.left() + (rect.width() - width) / 2;
        } else if (flags & DT_RIGHT) {
            left = rect.left() + rect.width() - width;
        }
        DrawFormattedLine(painter, line.Text, line.Underlined, left, top, expandTabs, clip);
        top += lineHeight;
    }
    Changed();
    return totalHeight;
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
    QImage holder;
    const QImage &from = ReadableSource(image, holder);
    const QRect area = Clipped(dest, Limit());
    if (!area.isEmpty()) {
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
