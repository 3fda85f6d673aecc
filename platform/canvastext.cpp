/*
 * Measures, lays out and draws text in the canvas's current font. Fonts() finds or builds the
 * FontData for that font, which holds the Qt font, its metrics and tables of texts already
 * measured or shaped. TextOut and TextRect place one line through TextAt, while DrawText splits
 * and wraps its text and passes each line to DrawFormattedLine; both routes end in DrawTextLine.
 * Glyphs are drawn by a QPainter on the image, but backgrounds and accelerator underlines are
 * written into the pixels by FillBox, so a line's background has to be filled before its glyphs.
 */
#include "platform/canvas.h"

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
#include <vector>

// The text verbs of TCanvas: fonts, measuring, TextOut and TextRect, and DrawText's layout.

namespace {

// Leading is left out, so the lines of DrawText follow one another without a gap.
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
    // The run's glyphs and positions again, kept here so that DrawTextLine can point into the
    // middle of them to draw a part of the run.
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
    // The test sees UTF-16 units: a tab or line break lies below 0x20, and a character beyond the
    // 16-bit range arrives as surrogates from 0xD800 up, so texts with either go to drawText.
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
    // Must stay declared before Metrics, which is built from it, as members are initialised in
    // order of declaration.
    QFont Font;
    QFontMetrics Metrics;
    // Mutable because the object is shared as const. Texts is keyed by the text as given, Shaped
    // and Advances by the text as shown.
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
        // The family list is compared too, so that a font built before the installed families
        // changed is not used afterwards.
        return Key == WithoutColor(font) && Families == families;
    }

    // The width of a text as shown.
    int Advance(const QString &shown) const
    {
        const auto hit = Advances.constFind(shown);
        if (hit != Advances.constEnd()) {
            return hit.value();
        }
        // The whole table is dropped at 256 entries, which bounds it without tracking which entry
        // is oldest.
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
        // Wrapping is off and the width is huge, so the one line created takes the whole text.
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

// The canvas's own m_fonts is tried first, then the list shared by all canvases, and only then is
// a font built. The reference holds until a later call finds that Font or the families have
// changed.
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
        // Take the pointer before rotating: afterwards hit points at a different entry. A match on
        // C turns A, B, C into C, A, B.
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
        // This drops only the list's hold on the data; a canvas still using it keeps it alive
        // through m_fonts.
        FontCache.pop_back();
    }
    return *m_fonts;
}

// Returns a copy, not a reference, so the result outlasts a clearing of the table.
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
    // The first call with something to draw opens the painter and sets font and colour once, so
    // Font must not change between calls that share a painter. The clip is set anew each time.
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
            // Trimming from both ends works because the text runs left to right, so positions grow
            // along the run.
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
            // setRawData() does not copy the arrays; they stay in the Shaped table while the part
            // is drawn.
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
    // TextAt has already measured the text if there is an image, so the width normally comes from
    // the table.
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
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so the flags are masked and compared whole;
    // testing single bits would take centred text for right-aligned. Centring a width of 7 on x =
    // 20 gives left = 17.
    if ((m_textAlign & TA_CENTER) == TA_CENTER) {
        left = x - width / 2;
    } else if ((m_textAlign & TA_CENTER) == TA_RIGHT) {
        left = x - width;
    }
    int top = y;
    // TA_BASELINE (24) likewise contains TA_BOTTOM (8), so it is tested first and whole. Top
    // alignment needs no branch.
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
    // Starting with one paragraph makes an empty text one empty line, and a final line break adds
    // another.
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
            // The position is noted before the character is appended, so it is that character's
            // own index: "&&x&y" becomes "&xy" with 2 underlined.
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
            // -1 means that no word has been taken yet, so the first word is accepted even when
            // too wide and each line makes progress. With one unit per character and 6 available,
            // "aa bbb c" breaks into "aa bbb" and "c".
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
                // Positions are counted anew from the start of the line; one that falls on a
                // dropped space disappears.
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
            // A tab always advances, even from a stop: with stops every 40, a width of 25 moves to
            // 40 and a width of 40 to 80. DrawFormattedLine uses the same sum, and the two must
            // agree or text will not fit its measured width.
            width = (width / tabWidth + 1) * tabWidth;
        }
        width += fonts.Advance(parts[i]);
    }
    return width;
}

int TCanvas::TabStop(const FontData &fonts)
{
    // At least 1 per character, because the result is used as a divisor.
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
        // The extra 1 counts the tab itself. In "ab\tc" the second piece starts at offset 3, so an
        // underline at 3 becomes index 0 of that piece.
        offset += static_cast<int>(pieces[p].size()) + 1;
    }
}

int TCanvas::DrawText(const QString &text, QRect &rect, unsigned flags)
{
    const bool expandTabs = flags & DT_EXPANDTABS;
    const FontData &fonts = Fonts();
    auto measure = [&](const QString &piece) { return TabbedWidth(fonts, piece, expandTabs); };
    // Symbol mapping comes before the "&" prefixes are resolved, and the width of rect as passed
    // in is the width for wrapping, also with DT_CALCRECT.
    const std::vector<TextLine> lines =
        BreakLines(SplitParagraphs(Measured(text).Shown, flags), rect.width(), flags, measure);

    const int lineHeight = CellHeight(fonts.Metrics);
    const int totalHeight = static_cast<int>(lines.size()) * lineHeight;
    if (flags & DT_CALCRECT) {
        int widest = 0;
        for (const TextLine &line : lines) {
            widest = std::max(widest, measure(line.Text));
        }
        // Left and top stay put. This branch comes before the image test, so measuring works
        // without an image.
        rect.setWidth(widest);
        rect.setHeight(totalHeight);
        return totalHeight;
    }
    if (!m_image) {
        return totalHeight;
    }

    int top = rect.top();
    // Vertical placement applies to a single line only; otherwise the text starts at the top. With
    // DT_VCENTER a 16-pixel line in a height of 40 starts 12 down.
    if (flags & DT_SINGLELINE) {
        if (flags & DT_BOTTOM) {
            top = rect.top() + rect.height() - lineHeight;
        } else if (flags & DT_VCENTER) {
            top = rect.top() + (rect.height() - lineHeight) / 2;
        }
    }
    // DT_NOCLIP lifts only the limit of rect; the clip rectangle and the image bounds still hold.
    const QRect clip = (flags & DT_NOCLIP) ? Limit() : Clipped(rect, Limit());
    // One painter serves all the lines, so it is opened on the image at most once.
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
