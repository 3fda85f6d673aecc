#pragma once

#include "platform/palette.h"
#include "platform/rasterop.h"
#include "platform/tcolor.h"
#include "platform/tfont.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TBitmap;

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TBrushStyle { bsSolid, bsClear };

struct TPen
{
    TColor Color = clBlack;
    TPenStyle Style = psSolid;
    int Width = 1;
};

struct TBrush
{
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

// SetTextAlign flags. Horizontal and vertical choices are combined with "|".
inline constexpr unsigned TA_NOUPDATECP = 0;
inline constexpr unsigned TA_UPDATECP = 1;
inline constexpr unsigned TA_LEFT = 0;
inline constexpr unsigned TA_RIGHT = 2;
inline constexpr unsigned TA_CENTER = 6;
inline constexpr unsigned TA_TOP = 0;
inline constexpr unsigned TA_BOTTOM = 8;
inline constexpr unsigned TA_BASELINE = 24;

// DrawText flags.
inline constexpr unsigned DT_TOP = 0x0000;
inline constexpr unsigned DT_LEFT = 0x0000;
inline constexpr unsigned DT_CENTER = 0x0001;
inline constexpr unsigned DT_RIGHT = 0x0002;
inline constexpr unsigned DT_VCENTER = 0x0004;
inline constexpr unsigned DT_BOTTOM = 0x0008;
inline constexpr unsigned DT_WORDBREAK = 0x0010;
inline constexpr unsigned DT_SINGLELINE = 0x0020;
inline constexpr unsigned DT_EXPANDTABS = 0x0040;
inline constexpr unsigned DT_NOCLIP = 0x0100;
inline constexpr unsigned DT_CALCRECT = 0x0400;
inline constexpr unsigned DT_NOPREFIX = 0x0800;

// How a raised or lowered edge shares the two corners where its light and dark sides meet: both
// to the bottom-right colour (a bevel's or a panel's frame), or the top-right one to the top-left
// colour and the bottom-left one to the bottom-right colour (a ring drawn as two polylines, the
// bottom and right edges first).
enum class TEdgeCorners { BottomRightOwnsBoth, SplitDiagonally };

// A drawing surface with the semantics of a Windows device context over a 32-bit image (RGB32 or
// premultiplied ARGB32): pen, brush, font, current position, copy mode and clip rectangle are
// state, and every verb writes exact colours with no antialiasing. Rectangles are (left, top,
// right, bottom) with the right and bottom edges excluded, as QRect(QPoint, QPoint) is not: use
// Rect(). Pixels written are always opaque, so an image that starts transparent keeps its untouched
// pixels transparent (a control canvas relies on that to show what lies beneath).
class TCanvas
{
public:
    explicit TCanvas(QImage *image = nullptr);

    // The image drawn on; it is not owned and must outlive the canvas or be replaced first.
    QImage *Image() const { return m_image; }
    void SetImage(QImage *image);

    TPen Pen;
    TBrush Brush;
    TFont Font;
    RasterOp CopyMode = RasterOp::SrcCopy;
    // The palette that copies of palette-index pictures look their indexes up in (palette.h).
    HPALETTE Palette = DefaultPalette;

    // Called after every verb that may have changed pixels (a bitmap forwards it to its OnChange).
    std::function<void()> OnChange;

    QPoint PenPos() const { return m_penPos; }
    void SetPenPos(QPoint position) { m_penPos = position; }

    // Drawing is limited to the clip rectangle; an empty QRect lifts the limit.
    QRect ClipRect() const;
    void SetClipRect(const QRect &clip);

    void MoveTo(int x, int y);
    // Draws from the current position to (x, y), leaving out (x, y) itself, and moves there.
    void LineTo(int x, int y);

    // Outline in the pen over the pixels left..right-1 and top..bottom-1, inside in the brush.
    // With a clear pen the brush covers one pixel less on the right and bottom, as GDI does.
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const QRect &rect)
    {
        Rectangle(rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1);
    }
    // Fills with the brush colour; a clear brush fills nothing.
    void FillRect(const QRect &rect);
    // A one-pixel frame in the brush colour.
    void FrameRect(const QRect &rect);
    // The ellipse inscribed in the box left..right-1, top..bottom-1: pen outline, brush inside.
    void Ellipse(int left, int top, int right, int bottom);
    void Ellipse(const QRect &rect)
    {
        Ellipse(rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1);
    }

    // A raised or lowered edge of `width` rings just inside rect, topLeft on the top and left sides
    // and bottomRight on the bottom and right ones, each ring one pixel further in. Rings stop once
    // rect has no pixels left, but rect always shrinks by width on every side, so what lies inside
    // the edge is the same whether or not every ring fitted. Pen and brush are not used.
    void Frame3D(QRect &rect, TColor topLeft, TColor bottomRight, int width = 1,
        TEdgeCorners corners = TEdgeCorners::BottomRightOwnsBoth);

    // Reading outside the image gives -1 (CLR_INVALID); writing there does nothing.
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    // Text alignment for TextOut and TextRect; returns the previous flags.
    unsigned SetTextAlign(unsigned flags);
    unsigned TextAlign() const { return m_textAlign; }

    // One line of text at (x, y) as the alignment places it, in the font colour, on the brush
    // colour when the brush is solid; the current position moves to the right end of the text.
    void TextOut(int x, int y, const QString &text);
    // Like TextOut, but clipped to rect; a solid brush first fills the whole of rect.
    void TextRect(const QRect &rect, int x, int y, const QString &text);
    int TextWidth(const QString &text) const;
    // The cell height of the font (ascent plus descent), whatever the text.
    int TextHeight(const QString &text) const;

    // Formats text into rect as the DT_ flags say; returns the height of the text drawn. With
    // DT_CALCRECT nothing is drawn and rect's right and bottom edges are set to fit the text.
    // Unless DT_NOPREFIX, "&" underlines the next character and "&&" stands for one "&".
    int DrawText(const QString &text, QRect &rect, unsigned flags);

    // Copies source rectangle of an image onto dest, scaled to it (nearest pixel) with CopyMode.
    void CopyRect(const QRect &dest, const TCanvas &source, const QRect &sourceRect);
    void CopyRect(const QRect &dest, const QImage &source, const QRect &sourceRect);
    // Unscaled copy of a whole bitmap with its top-left corner at (x, y), in CopyMode.
    void Draw(int x, int y, const TBitmap &bitmap);
    void Draw(int x, int y, const QImage &image);
    // A whole bitmap scaled into rect, in CopyMode.
    void StretchDraw(const QRect &rect, const TBitmap &bitmap);
    void StretchDraw(const QRect &rect, const QImage &image);
    // A block transfer with an explicit operation; the pattern is the brush colour.
    void BitBlt(int x, int y, int width, int height, const QImage &source, int sourceX, int sourceY,
        RasterOp op);
    void PatBlt(int x, int y, int width, int height, RasterOp op);
    // Copies sourceRect of bitmap onto dest; source pixels of transparentColor become the brush
    // colour, all others are copied unchanged.
    void BrushCopy(
        const QRect &dest, const TBitmap &bitmap, const QRect &sourceRect, TColor transparentColor);
    void BrushCopy(
        const QRect &dest, const QImage &image, const QRect &sourceRect, TColor transparentColor);

private:
    // The Qt font of Font with its metrics and the texts measured in it, built once for each
    // font and shared by every canvas that draws in it: building a QFont and measuring a caption
    // cost more than drawing it, and a control's off-screen picture often has a new canvas for
    // every paint.
    struct FontData;
    struct MeasuredText
    {
        QString Shown; // symbol faces mapped
        int Width = 0;
    };

    // A rectangle limited to another, with nothing of one that has no area.
    static QRect Clipped(const QRect &rect, const QRect &limit);
    void Changed();
    QRect Limit() const;
    // Writes rgb, opaque, over the pixels left..right, top..bottom (edges included) that lie
    // inside limit.
    void FillBox(int left, int top, int right, int bottom, QRgb rgb, const QRect &limit);
    const FontData &Fonts() const;
    MeasuredText Measured(const QString &text) const;
    // One line of text as TextOut places it; clipped to *rect, which a solid brush fills first.
    void TextAt(const QRect *rect, int x, int y, const QString &text);
    // The width of a line of DrawText, with tabs expanded to the next stop when asked.
    static int TabbedWidth(const FontData &fonts, const QString &text, bool expandTabs);
    // The distance of DrawText's tab stops: eight average characters.
    static int TabStop(const FontData &fonts);
    // One line of DrawText with its top-left corner at (left, top): the brush behind it when
    // solid, the pieces between tabs at their stops, the accelerator underlines.
    void DrawFormattedLine(QPainter &painter, const QString &text,
        const std::vector<int> &underlined, int left, int top, bool expandTabs, const QRect &clip);
    // Draws through painter, which the first call begins on the image.
    void DrawTextLine(QPainter &painter, int x, int baselineY, const QString &text,
        const QRect &clip, int underlineIndex);
    const QImage &ReadableSource(const QImage &source, QImage &holder) const;
    void Transfer(const QRect &dest, const QImage &source, const QRect &sourceRect, RasterOp op);

    QImage *m_image = nullptr;
    QPoint m_penPos;
    QRect m_clip;
    unsigned m_textAlign = TA_LEFT | TA_TOP;
    mutable std::shared_ptr<const FontData> m_fonts;
};

// Keeps the pen, brush, font, copy mode and text alignment of a canvas and puts them back when it
// goes out of scope, so that a drawing step that changes, say, the font colour cannot leak it into
// the next one.
class CanvasStateSaver
{
public:
    explicit CanvasStateSaver(TCanvas &canvas)
        : m_canvas(canvas)
        , m_pen(canvas.Pen)
        , m_brush(canvas.Brush)
        , m_font(canvas.Font)
        , m_copyMode(canvas.CopyMode)
        , m_textAlign(canvas.TextAlign())
    { }
    ~CanvasStateSaver()
    {
        m_canvas.Pen = m_pen;
        m_canvas.Brush = m_brush;
        m_canvas.Font = m_font;
        m_canvas.CopyMode = m_copyMode;
        m_canvas.SetTextAlign(m_textAlign);
    }
    CanvasStateSaver(const CanvasStateSaver &) = delete;
    CanvasStateSaver &operator=(const CanvasStateSaver &) = delete;

private:
    TCanvas &m_canvas;
    TPen m_pen;
    TBrush m_brush;
    TFont m_font;
    RasterOp m_copyMode;
    unsigned m_textAlign;
};

// A rectangle given as Windows gives it, from its left, top, right and bottom edges (the right and
// bottom edges excluded).
inline QRect Rect(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}
