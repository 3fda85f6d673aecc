/*
 * Checks a drawing canvas modelled on the Windows GDI, and its bitmap and palette-image
 * companions, pixel by pixel. Most tests fill a small image with one known background, put a
 * TCanvas on it, set pen, brush or font, call one drawing verb and then read the image back.
 * Touched gives the extent of what was painted and PixelsOf the exact points of one colour.
 * Expected text sizes are measured with the canvas itself or with QFontMetrics, so the tests hold
 * for whatever font is installed. The canvas draws into the caller's image, which therefore has to
 * outlive it.
 */
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/indexedimage.h"

#include <QSet>
#include <QtTest>

namespace {

// Opaque, because QImage::pixel reports alpha 0xFF for the RGB32 images used here. It differs from
// the pen, brush and text colours of the tests, so painted pixels can be told from untouched ones.
constexpr QRgb Background = 0xFF102030;

// The fill is needed: a new QImage holds uninitialised memory.
QImage Filled(int width, int height, QRgb color = Background)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The bounding box of every pixel that differs from the background.
QRect Touched(const QImage &image, QRgb background = Background)
{
    // Starts as a null rectangle, and uniting a null rectangle with another gives the other. An
    // untouched image therefore returns QRect(), which the tests compare with to say that nothing
    // was drawn.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                // Grows the box by one pixel cell: painted pixels at (2, 3) and (7, 6) give
                // QRect(2, 3, 6, 4). A pixel painted in the background's own colour is not
                // noticed.
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// Matches the whole 32-bit value, alpha included, so a blended edge pixel does not count as the
// colour.
QSet<QPoint> PixelsOf(const QImage &image, QRgb color)
{
    QSet<QPoint> points;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == color) {
                points.insert(QPoint(x, y));
            }
        }
    }
    return points;
}

} // namespace

// A slot whose name ends in _data fills a table, and Qt Test runs the slot of the same name once
// for each row. QFETCH finds a column by its name and type, so both must agree with addColumn.
class TestCanvas : public QObject
{
    Q_OBJECT

private slots:
    void lineLeavesOutEndPoint_data();
    void lineLeavesOutEndPoint();
    void lineWithClearPenOnlyMoves();
    void rasterOps_data();
    void rasterOps();
    void rectangleBounds_data();
    void rectangleBounds();
    void ellipseBounds_data();
    void ellipseBounds();
    void ellipseOutlineAndFill();
    void fillRectWithClearBrushPaintsNothing();
    void invertedRectanglesFillNothing();
    void clipRectLimitsEveryVerb();
    void textRectFillsAndClips();
    void textRectWithClearBrushKeepsBackground();
    void textAlignment_data();
    void textAlignment();
    void drawTextAlignment_data();
    void drawTextAlignment();
    void drawTextWordBreak();
    void drawTextAcceleratorUnderline();
    void drawTextCalcRect();
    void drawTextExpandsTabs();
    void stretchDrawScalesByNearestPixel();
    void drawUsesCopyMode();
    void patBltInvertsWithBrush();
    void brushCopyReplacesOneColour();
    void frame3DRings_data();
    void frame3DRings();
    void stateSaverRestoresOnScopeExit();
    void copyWithinOneImageReadsTheOldPixels();
    void copiesReadSourcesOfAnyFormat_data();
    void copiesReadSourcesOfAnyFormat();
    void bitmapResizeToSameSizeDoesNothing();
    void bitmapHeightThenWidth();
    void bitmapAssignCopiesOrEmpties();
    void indexedCopyBottomUp_data();
    void indexedCopyBottomUp();
};

// The rows cover the eight main directions and two uneven slopes, because a line stepper treats
// signs and the major axis separately.
void TestCanvas::lineLeavesOutEndPoint_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("right") << QPoint(2, 5) << QPoint(9, 5);
    QTest::newRow("left") << QPoint(9, 5) << QPoint(2, 5);
    QTest::newRow("down") << QPoint(5, 1) << QPoint(5, 10);
    QTest::newRow("up") << QPoint(5, 10) << QPoint(5, 1);
    QTest::newRow("down-right") << QPoint(1, 1) << QPoint(8, 8);
    QTest::newRow("up-left") << QPoint(8, 8) << QPoint(1, 1);
    QTest::newRow("down-left") << QPoint(8, 1) << QPoint(1, 8);
    QTest::newRow("up-right") << QPoint(1, 8) << QPoint(8, 1);
    QTest::newRow("shallow") << QPoint(0, 2) << QPoint(11, 6);
    QTest::newRow("steep") << QPoint(3, 0) << QPoint(6, 11);
}

void TestCanvas::lineLeavesOutEndPoint()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QImage image = Filled(12, 12);
    TCanvas canvas(&image);
    canvas.Pen.Color = clRed;
    canvas.MoveTo(from.x(), from.y());
    canvas.LineTo(to.x(), to.y());

    const QSet<QPoint> drawn = PixelsOf(image, qRgb(255, 0, 0));
    // The start belongs to the line and the end does not, so a chain of LineTo calls paints each
    // joint once. That matters for raster operations that would undo themselves on a second pass.
    QVERIFY(drawn.contains(from));
    QVERIFY(!drawn.contains(to));
    // One pixel per step along the major axis, the end step left out.
    const int steps = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()));
    // From (2, 5) to (9, 5) there are 7 steps, so columns 2 to 8 are painted. The shallow line to
    // (11, 6) has max(11, 4) = 11 steps and 11 pixels.
    QCOMPARE(drawn.size(), steps);
    QCOMPARE(canvas.PenPos(), to);
    // Continuing from the end point draws the point the first line left out.
    canvas.LineTo(to.x(), to.y() == 0 ? 1 : to.y() - 1);
    // The second line runs one row up from the end point, or down if that lies in row 0, so it has
    // a single step. Its one pixel is its start, the point that was missing.
    QVERIFY(PixelsOf(image, qRgb(255, 0, 0)).contains(to));
}

// A clear pen still has to advance the pen position, or later LineTo calls would start from the
// wrong place.
void TestCanvas::lineWithClearPenOnlyMoves()
{
    QImage image = Filled(8, 8);
    TCanvas canvas(&image);
    canvas.Pen.Style = psClear;
    canvas.MoveTo(0, 0);
    canvas.LineTo(7, 7);
    QCOMPARE(Touched(image), QRect());
    QCOMPARE(canvas.PenPos(), QPoint(7, 7));
}

// Each row gives destination D, source S and pattern P with the colour that the operation must
// produce from them bit by bit. The alpha byte is 0xFF in every expected value, whatever the
// operation does to the colour bits.
void TestCanvas::rasterOps_data()
{
    QTest::addColumn<uint>("op");
    QTest::addColumn<QRgb>("destination");
    QTest::addColumn<QRgb>("source");
    QTest::addColumn<QRgb>("pattern");
    QTest::addColumn<QRgb>("expected");
    const QRgb d = 0xFF808080;
    const QRgb s = 0xFF0000FF;
    const QRgb p = 0xFFFFFFFF;
    // The code travels as a plain uint, a type QFETCH can return without further registration, and
    // is cast back in the test.
    auto row = [&](const char *name, RasterOp op, QRgb dst, QRgb src, QRgb pat, QRgb result) {
        QTest::newRow(name) << static_cast<uint>(op) << dst << src << pat << result;
    };
    row("SRCCOPY", SRCCOPY, d, s, p, 0xFF0000FF);
    row("SRCPAINT grey|blue", SRCPAINT, d, s, p, 0xFF8080FF);
    row("SRCPAINT black|white", SRCPAINT, 0xFF000000, 0xFFFFFFFF, p, 0xFFFFFFFF);
    row("SRCAND grey&blue", SRCAND, d, s, p, 0xFF000080);
    row("SRCAND silver&white", SRCAND, 0xFFC0C0C0, 0xFFFFFFFF, p, 0xFFC0C0C0);
    // 0x808080 xor 0x0000FF is 0x80807F: only the blue byte changes.
    row("SRCINVERT grey^blue", SRCINVERT, d, s, p, 0xFF80807F);
    row("SRCINVERT equal gives black", SRCINVERT, d, d, p, 0xFF000000);
    row("NOTSRCCOPY", NOTSRCCOPY, d, s, p, 0xFFFFFF00);
    // The inverted source or the destination: not 0x0000FF is 0xFFFF00, and with 0x808080 that
    // makes 0xFFFF80.
    row("MERGEPAINT", MERGEPAINT, d, s, p, 0xFFFFFF80);
    // The source and the inverted destination: 0x0000FF and 0x7F7F7F leave 0x00007F.
    row("SRCERASE", SRCERASE, d, s, p, 0xFF00007F);
    row("NOTSRCERASE", NOTSRCERASE, d, s, p, 0xFF7F7F00);
    // Source and pattern; blue and green share no bits, so the result is black.
    row("MERGECOPY", MERGECOPY, d, s, 0xFF00FF00, 0xFF000000);
    row("PATCOPY", PATCOPY, d, s, 0xFF123456, 0xFF123456);
    row("PATINVERT white", PATINVERT, d, s, p, 0xFF7F7F7F);
    // Pattern, or inverted source, or destination: a white source inverts to nothing, so 0x000001
    // or 0x808080 remains.
    row("PATPAINT", PATPAINT, d, 0xFFFFFFFF, 0xFF000001, 0xFF808081);
    row("DSTINVERT", DSTINVERT, 0xFF123456, s, p, 0xFFEDCBA9);
    row("BLACKNESS", BLACKNESS, d, s, p, 0xFF000000);
    row("WHITENESS", WHITENESS, d, s, p, 0xFFFFFFFF);
    // A code without a name of its own: (D xor P) and S, xor P.
    row("PSDPxax", static_cast<RasterOp>(0x00B8074A), 0xFF0F0F0F, 0xFF00FFFF, 0xFF333333,
        0xFF330F0F);
}

// Copies a single pixel with the operation under test. In the PSDPxax row 0x0F0F0F xor 0x333333 is
// 0x3C3C3C, and with 0x00FFFF leaves 0x003C3C, and xor 0x333333 gives 0x330F0F.
void TestCanvas::rasterOps()
{
    QFETCH(uint, op);
    QFETCH(QRgb, destination);
    QFETCH(QRgb, source);
    QFETCH(QRgb, pattern);
    QFETCH(QRgb, expected);
    QImage image = Filled(3, 2, destination);
    const QImage from = Filled(3, 2, source);
    TCanvas canvas(&image);
    // The pattern operand of a raster operation is the brush colour, so it has to be set before
    // the copy.
    canvas.Brush.Color = RGBToColor(pattern);
    canvas.BitBlt(1, 0, 1, 1, from, 0, 0, static_cast<RasterOp>(op));
    QCOMPARE(image.pixel(1, 0), expected);
    // Only the target pixel changes.
    QCOMPARE(image.pixel(0, 0), destination);
    QCOMPARE(image.pixel(2, 0), destination);
    QCOMPARE(image.pixel(1, 1), destination);
}

// The rectangle runs from (2, 3) to (8, 7) with the right and bottom edges left out, which is
// columns 2 to 7 and rows 3 to 6. With a clear pen the fill loses one more column and row and ends
// at column 6 and row 5.
void TestCanvas::rectangleBounds_data()
{
    QTest::addColumn<int>("penStyle");
    QTest::addColumn<int>("brushStyle");
    QTest::addColumn<QRect>("outline"); // pixels in the pen colour form this frame (empty: none)
    QTest::addColumn<QRect>("inside"); // pixels in the brush colour (empty: none)
    QTest::newRow("pen and brush")
        << int(psSolid) << int(bsSolid) << QRect(2, 3, 6, 4) << QRect(3, 4, 4, 2);
    QTest::newRow("clear brush") << int(psSolid) << int(bsClear) << QRect(2, 3, 6, 4) << QRect();
    QTest::newRow("clear pen: one less right and bottom")
        << int(psClear) << int(bsSolid) << QRect() << QRect(2, 3, 5, 3);
}

void TestCanvas::rectangleBounds()
{
    QFETCH(int, penStyle);
    QFETCH(int, brushStyle);
    QFETCH(QRect, outline);
    QFETCH(QRect, inside);
    // The second pass gives the opposite corners in reverse order and expects the same picture:
    // Rectangle sorts its corners, while FillRect, tested below, does not.
    for (const bool swapped : {false, true}) {
        QImage image = Filled(12, 10);
        TCanvas canvas(&image);
        canvas.Pen.Color = clRed;
        canvas.Pen.Style = static_cast<TPenStyle>(penStyle);
        canvas.Brush.Color = clBlue;
        canvas.Brush.Style = static_cast<TBrushStyle>(brushStyle);
        if (swapped) {
            canvas.Rectangle(8, 7, 2, 3);
        } else {
            canvas.Rectangle(2, 3, 8, 7);
        }
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QPoint at(x, y);
                // On the frame means inside the outline but not inside the outline shrunk by one
                // on every side. An empty outline contains no point, so the clear-pen row expects
                // no red at all.
                const bool onFrame =
                    outline.contains(at) && !outline.adjusted(1, 1, -1, -1).contains(at);
                QRgb expected = Background;
                if (onFrame) {
                    expected = qRgb(255, 0, 0);
                } else if (inside.contains(at)) {
                    expected = qRgb(0, 0, 255);
                }
                QVERIFY2(image.pixel(at) == expected,
                    qPrintable(
                        QStringLiteral("pixel %1,%2 swapped %3").arg(x).arg(y).arg(swapped)));
            }
        }
    }
}

void TestCanvas::ellipseBounds_data()
{
    // Rect takes left, top, right and bottom with the last two left out, so Rect(5, 5, 6, 6) is a
    // single pixel.
    QTest::addColumn<QRect>("box");
    QTest::newRow("even square") << Rect(2, 2, 12, 12);
    QTest::newRow("odd square") << Rect(1, 1, 12, 12);
    QTest::newRow("wide") << Rect(0, 3, 15, 9);
    QTest::newRow("tall") << Rect(4, 0, 9, 14);
    QTest::newRow("two by two") << Rect(5, 5, 7, 7);
    QTest::newRow("one pixel") << Rect(5, 5, 6, 6);
    // Only the lower right quarter lies on the image, so the painted area must be columns and rows
    // 0 to 4.
    QTest::newRow("ball of radius 5 at the corner") << Rect(-5, -5, 5, 5);
}

void TestCanvas::ellipseBounds()
{
    QFETCH(QRect, box);
    for (const bool clearPen : {false, true}) {
        QImage image = Filled(16, 16);
        TCanvas canvas(&image);
        canvas.Pen.Color = clRed;
        canvas.Pen.Style = clearPen ? psClear : psSolid;
        canvas.Brush.Color = clBlue;
        // QRect::right() is the last column inside, so the outer edges are rebuilt as left plus
        // width and top plus height.
        canvas.Ellipse(box.left(), box.top(), box.left() + box.width(), box.top() + box.height());
        // The extent is the same with and without a pen; unlike Rectangle, an ellipse does not
        // become smaller when its pen is clear.
        QCOMPARE(Touched(image), box & image.rect());
        // The shape is symmetric about both axes of its box.
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                // Turns the pixel half way round the centre: in the box from 2 to 11 the point (2,
                // 6) pairs with (13 - 2, 13 - 6) = (11, 7).
                const QPoint mirrored(box.left() + box.right() - x, box.top() + box.bottom() - y);
                // QImage::pixel needs coordinates on the image, so pairs with one half outside are
                // passed over.
                if (image.rect().contains(x, y) && image.rect().contains(mirrored)) {
                    QCOMPARE(image.pixel(x, y) == Background, image.pixel(mirrored) == Background);
                }
            }
        }
    }
}

void TestCanvas::ellipseOutlineAndFill()
{
    QImage image = Filled(20, 20);
    TCanvas canvas(&image);
    canvas.Pen.Color = clRed;
    canvas.Brush.Color = clBlue;
    canvas.Ellipse(0, 0, 20, 20);
    const QRgb red = qRgb(255, 0, 0);
    const QRgb blue = qRgb(0, 0, 255);
    // Extreme points of each axis carry the pen, the centre the brush.
    QCOMPARE(image.pixel(0, 9), red);
    QCOMPARE(image.pixel(19, 10), red);
    QCOMPARE(image.pixel(9, 0), red);
    QCOMPARE(image.pixel(10, 19), red);
    QCOMPARE(image.pixel(10, 10), blue);
    // One column in from the edge is already brush, so the outline here is a single pixel thick.
    QCOMPARE(image.pixel(1, 9), blue);
    QCOMPARE(image.pixel(0, 0), Background);
    // Every row is one run: outline, fill, outline, with nothing of the background inside.
    for (int y = 0; y < 20; ++y) {
        int first = -1;
        int last = -1;
        for (int x = 0; x < 20; ++x) {
            if (image.pixel(x, y) != Background) {
                last = x;
                if (first < 0) {
                    first = x;
                }
            }
        }
        // A row without paint leaves first at -1. Failing here also keeps that value from being
        // used as a column in the checks below.
        QVERIFY(first >= 0);
        QCOMPARE(image.pixel(first, y), red);
        QCOMPARE(image.pixel(last, y), red);
        for (int x = first; x <= last; ++x) {
            QVERIFY(image.pixel(x, y) != Background);
        }
    }
    // Nothing of the brush touches the background: the outline is closed.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            if (image.pixel(x, y) != blue) {
                continue;
            }
            // Only the four side neighbours count. Fill and background may still meet corner to
            // corner, as happens along the steps of a one-pixel outline.
            for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                QVERIFY(image.pixel(QPoint(x, y) + step) != Background);
            }
        }
    }
}

void TestCanvas::fillRectWithClearBrushPaintsNothing()
{
    QImage image = Filled(6, 6);
    TCanvas canvas(&image);
    canvas.Brush.Style = bsClear;
    // The clear style must win over the brush colour, so filling the whole image leaves it as it
    // was.
    canvas.FillRect(Rect(0, 0, 6, 6));
    QCOMPARE(Touched(image), QRect());
    canvas.Brush.Style = bsSolid;
    canvas.Brush.Color = clWhite;
    canvas.FillRect(Rect(1, 2, 4, 3));
    // Right and bottom are left out, so Rect(1, 2, 4, 3) covers columns 1 to 3 of row 2 alone.
    QCOMPARE(Touched(image), QRect(1, 2, 3, 1));
}

void TestCanvas::invertedRectanglesFillNothing()
{
    // A rectangle whose right edge lies left of its left edge has no pixels; it must not be
    // turned around into a visible one.
    QImage image = Filled(10, 6);
    TCanvas canvas(&image);
    canvas.Brush.Color = clWhite;
    // The width is 3 - 7 = -4. Sorted edges would paint columns 3 to 6, which is what the final
    // check would see.
    canvas.FillRect(Rect(7, 0, 3, 6));
    canvas.TextRect(Rect(7, 0, 3, 6), 0, 0, QStringLiteral("W"));
    canvas.StretchDraw(Rect(7, 0, 3, 6), Filled(2, 2, 0xFFFFFFFF));
    QCOMPARE(Touched(image), QRect());
}

// Runs several verbs that all reach beyond one clip rectangle and then looks at their combined
// extent. It must equal the clip exactly: larger means that a verb escaped, smaller that clipping
// cut off too much.
void TestCanvas::clipRectLimitsEveryVerb()
{
    QImage image = Filled(20, 20);
    TCanvas canvas(&image);
    const QRect clip(5, 5, 6, 6);
    canvas.SetClipRect(clip);
    canvas.Brush.Color = clWhite;
    canvas.Pen.Color = clRed;
    canvas.FillRect(image.rect());
    canvas.MoveTo(0, 7);
    canvas.LineTo(20, 7);
    canvas.Ellipse(0, 0, 20, 20);
    canvas.Font.Height = -16;
    canvas.TextOut(0, 0, QStringLiteral("WWWW"));
    // Inverting turns the white of the earlier fill black, which still differs from the
    // background, so the clip area stays fully painted.
    canvas.PatBlt(0, 0, 20, 20, DSTINVERT);
    canvas.SetPixel(1, 1, clRed);
    QCOMPARE(Touched(image), clip);
}

void TestCanvas::textRectFillsAndClips()
{
    QImage image = Filled(60, 30);
    TCanvas canvas(&image);
    canvas.Font.Height = -16;
    canvas.Font.Color = clRed;
    canvas.Brush.Color = clWhite;
    const QRect rect = Rect(10, 5, 30, 25);
    // The text starts at (0, 0), above and to the left of the rectangle, and is long enough to
    // pass its right edge, so it would spill on several sides without clipping.
    canvas.TextRect(rect, 0, 0, QStringLiteral("WWWWWWWW"));
    // The rectangle is filled, the text is in it and nowhere else.
    QCOMPARE(Touched(image), rect);
    const QSet<QPoint> text = PixelsOf(image, qRgb(255, 0, 0));
    QVERIFY(!text.isEmpty());
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Only pure text and brush colours may appear: the glyphs are drawn without smoothing.
            QVERIFY(pixel == qRgb(255, 0, 0) || pixel == qRgb(255, 255, 255));
        }
    }
}

void TestCanvas::textRectWithClearBrushKeepsBackground()
{
    QImage image = Filled(60, 30);
    TCanvas canvas(&image);
    canvas.Font.Height = -16;
    canvas.Font.Color = clRed;
    canvas.Brush.Style = bsClear;
    const QRect rect = Rect(10, 5, 30, 25);
    canvas.TextRect(rect, 0, 0, QStringLiteral("WWWWWWWW"));
    // Without a fill the glyphs need not reach the edges of the rectangle, so containment is
    // tested instead of equality.
    QVERIFY(rect.contains(Touched(image)));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            QVERIFY(pixel == Background || pixel == qRgb(255, 0, 0));
        }
    }
}

// The two expected columns are codes, not pixels, because the text size is known only once the
// font has been measured in the test.
void TestCanvas::textAlignment_data()
{
    QTest::addColumn<uint>("align");
    QTest::addColumn<int>("expectedLeftFromX"); // in units of the text width: 0, -1/2, -1
    QTest::addColumn<int>("expectedTopFromY"); // 0 top, 1 baseline, 2 bottom
    QTest::newRow("left top") << (TA_LEFT | TA_TOP) << 0 << 0;
    QTest::newRow("center top") << (TA_CENTER | TA_TOP) << 1 << 0;
    QTest::newRow("right top") << (TA_RIGHT | TA_TOP) << 2 << 0;
    QTest::newRow("left baseline") << (TA_LEFT | TA_BASELINE) << 0 << 1;
    QTest::newRow("left bottom") << (TA_LEFT | TA_BOTTOM) << 0 << 2;
}

void TestCanvas::textAlignment()
{
    QFETCH(uint, align);
    QFETCH(int, expectedLeftFromX);
    QFETCH(int, expectedTopFromY);
    QImage image = Filled(120, 80);
    TCanvas canvas(&image);
    canvas.Font.Height = -20;
    canvas.Brush.Color = clWhite; // the text's cell is filled: its box is the cell exactly
    const QString text = QStringLiteral("Hxg");
    const int width = canvas.TextWidth(text);
    const int height = canvas.TextHeight(text);
    // Built from the same font description as the canvas uses, so the baseline lies where the
    // canvas puts it.
    const int ascent = QFontMetrics(ToQFont(canvas.Font)).ascent();
    canvas.SetTextAlign(align);
    canvas.TextOut(60, 40, text);
    // For a text 31 pixels wide the left edge is 60, 60 - 15 = 45 or 60 - 31 = 29; half of an odd
    // width is rounded down.
    const int left = 60 - (expectedLeftFromX == 0 ? 0 : expectedLeftFromX == 1 ? width / 2 : width);
    // The reference row 40 is the top of the cell, its baseline or its bottom edge, so the cell
    // begins 0, one ascent or one full height above it.
    const int top = 40 - (expectedTopFromY == 0 ? 0 : expectedTopFromY == 1 ? ascent : height);
    QCOMPARE(Touched(image), QRect(left, top, width, height));
}

void TestCanvas::drawTextAlignment_data()
{
    QTest::addColumn<uint>("flags");
    QTest::addColumn<int>("expectedLeft");
    // The expected positions depend on the installed font, so the text is measured while the table
    // is built. A canvas without an image is enough for that.
    const int width = [] {
        TCanvas canvas;
        canvas.Font.Height = -14;
        return canvas.TextWidth(QStringLiteral("Wide"));
    }();
    QTest::newRow("left") << DT_LEFT << 10;
    // The rectangle spans columns 10 to 109. A text 31 pixels wide starts at 10 + 69 / 2 = 44 when
    // centred and at 110 - 31 = 79 when set to the right.
    QTest::newRow("center") << DT_CENTER << 10 + (100 - width) / 2;
    QTest::newRow("right") << DT_RIGHT << 110 - width;
}

void TestCanvas::drawTextAlignment()
{
    QFETCH(uint, flags);
    QFETCH(int, expectedLeft);
    QImage image = Filled(130, 40);
    TCanvas canvas(&image);
    canvas.Font.Height = -14;
    canvas.Brush.Color = clWhite;
    // A named variable, since DrawText can write a measured size back into the rectangle it is
    // given.
    QRect rect = Rect(10, 5, 110, 35);
    canvas.DrawText(QStringLiteral("Wide"), rect, flags);
    // The brush fills only the cell of the line, one text width by one line height, and not the
    // rest of the rectangle.
    QCOMPARE(Touched(image),
        QRect(expectedLeft, 5, canvas.TextWidth(QStringLiteral("Wide")),
            canvas.TextHeight(QStringLiteral("X"))));
}

void TestCanvas::drawTextWordBreak()
{
    QImage image = Filled(200, 100);
    TCanvas canvas(&image);
    canvas.Font.Height = -14;
    canvas.Brush.Color = clWhite;
    const int lineHeight = canvas.TextHeight(QStringLiteral("X"));
    // The width of the first two words together, which is the longest line the wrapped text should
    // have.
    const int oneWord = canvas.TextWidth(QStringLiteral("alpha beta"));
    // Room for "alpha beta" but not for a third word: three words make two lines.
    QRect rect(0, 0, oneWord + 4, 100);
    const int height =
        canvas.DrawText(QStringLiteral("alpha beta gamma"), rect, DT_LEFT | DT_WORDBREAK);
    // The result is the height of all the lines together, which callers can use to place what
    // follows.
    QCOMPARE(height, 2 * lineHeight);
    // The painted width ends with "beta": the space at which the line was broken is neither drawn
    // nor filled.
    QCOMPARE(Touched(image), QRect(0, 0, oneWord, 2 * lineHeight));
    // The second line holds "gamma" alone, starting at the left edge.
    QCOMPARE(image.pixel(0, lineHeight + 1), qRgb(255, 255, 255));
    // The first pixel after "gamma" is untouched, so the fill of the second line ends with its own
    // text and not with the longer line above.
    QCOMPARE(image.pixel(canvas.TextWidth(QStringLiteral("gamma")), lineHeight + 1), Background);

    // Without DT_WORDBREAK the text stays on one line, clipped to the rectangle.
    QImage single = Filled(200, 100);
    TCanvas other(&single);
    other.Font.Height = -14;
    other.Brush.Color = clWhite;
    QRect narrow(0, 0, oneWord + 4, 100);
    QCOMPARE(other.DrawText(QStringLiteral("alpha beta gamma"), narrow, DT_LEFT), lineHeight);
    // The fill reaches the full width of the rectangle and stops there, because the third word
    // begins inside and is cut off.
    QCOMPARE(Touched(single), QRect(0, 0, oneWord + 4, lineHeight));

    // A line break in the text always starts a new line.
    QImage broken = Filled(200, 100);
    TCanvas third(&broken);
    third.Font.Height = -14;
    QRect wide(0, 0, 200, 100);
    // A carriage return with a line feed is one break and a lone carriage return is one too.
    // Counting the pair twice would give four lines.
    QCOMPARE(third.DrawText(QStringLiteral("one\r\ntwo\rthree"), wide, DT_LEFT), 3 * lineHeight);
}

void TestCanvas::drawTextAcceleratorUnderline()
{
    const QString text = QStringLiteral("&Scan");
    auto draw = [&](unsigned flags) {
        QImage image = Filled(100, 30);
        TCanvas canvas(&image);
        canvas.Font.Height = -14;
        canvas.Font.Color = clBlack;
        // With a clear brush only the ink of the glyphs and the underline changes the image, so
        // Touched measures the drawn text itself.
        canvas.Brush.Style = bsClear;
        QRect rect(0, 0, 100, 30);
        canvas.DrawText(text, rect, flags);
        return image;
    };
    TCanvas measure;
    measure.Font.Height = -14;
    const QFontMetrics metrics(ToQFont(measure.Font));
    const int sWidth = measure.TextWidth(QStringLiteral("S"));
    // The row of the underline lies below the baseline by the font's own distance, but by at least
    // one pixel.
    const int underlineRow = metrics.ascent() + std::max(1, metrics.underlinePos());

    const QImage prefixed = draw(DT_LEFT);
    // The "&" is not shown: the text starts with the S, and the S is underlined across its width.
    for (int x = 0; x < sWidth; ++x) {
        QCOMPARE(prefixed.pixel(x, underlineRow), qRgb(0, 0, 0));
    }
    // These two bounds place the last ink within the cell of the "n": the whole word is there, and
    // no ampersand has pushed it to the right.
    QVERIFY(Touched(prefixed).right() < measure.TextWidth(QStringLiteral("Scan")));
    QVERIFY(Touched(prefixed).right() >= measure.TextWidth(QStringLiteral("Sca")));

    const QImage literal = draw(DT_LEFT | DT_NOPREFIX);
    QVERIFY(Touched(literal).right() > Touched(prefixed).right());
    // Counts instead of expecting none, since a glyph may have ink of its own in this row; only a
    // line across the full width would be an underline.
    int underlined = 0;
    for (int x = 0; x < sWidth; ++x) {
        underlined += literal.pixel(x, underlineRow) == qRgb(0, 0, 0);
    }
    QVERIFY(underlined < sWidth);

    // "&&" shows one ampersand and underlines nothing.
    TCanvas doubled;
    doubled.Font.Height = -14;
    QRect calc(0, 0, 100, 30);
    // The doubled ampersand is tested by its measured width: it must take the room of one
    // character.
    doubled.DrawText(QStringLiteral("A&&B"), calc, DT_CALCRECT);
    QCOMPARE(calc.width(), doubled.TextWidth(QStringLiteral("A&B")));
}

// With DT_CALCRECT the corner (5, 7) stays and the size is replaced: the width shrinks from 1000
// to the text and the height grows from 1 to a full line. The canvas has no image, so nothing
// could be drawn.
void TestCanvas::drawTextCalcRect()
{
    TCanvas canvas;
    canvas.Font.Height = -14;
    const int lineHeight = canvas.TextHeight(QStringLiteral("X"));
    QRect rect(5, 7, 1000, 1);
    const int height =
        canvas.DrawText(QStringLiteral("Disk is empty"), rect, DT_LEFT | DT_CALCRECT);
    QCOMPARE(height, lineHeight);
    QCOMPARE(rect, QRect(5, 7, canvas.TextWidth(QStringLiteral("Disk is empty")), lineHeight));
}

void TestCanvas::drawTextExpandsTabs()
{
    QImage image = Filled(300, 30);
    TCanvas canvas(&image);
    canvas.Font.Height = -14;
    canvas.Brush.Style = bsClear;
    canvas.Font.Color = clWhite;
    // A tab stop comes after eight average character widths, counted from the left edge of the
    // rectangle.
    const int stop = 8 * QFontMetrics(ToQFont(canvas.Font)).averageCharWidth();
    QRect rect(0, 0, 300, 30);
    canvas.DrawText(QStringLiteral("a\tI"), rect, DT_LEFT | DT_EXPANDTABS);
    // Nothing between the "a" and the tab stop; the "I" starts at the stop.
    const QRect inked = Touched(image);
    int firstAfterA = -1;
    // Looks for the first column with ink beyond the cell of the "a". The break leaves only the
    // loop over the rows; the outer loop ends because firstAfterA is no longer negative.
    for (int x = canvas.TextWidth(QStringLiteral("a")); x < 300 && firstAfterA < 0; ++x) {
        for (int y = 0; y < 30; ++y) {
            if (image.pixel(x, y) != Background) {
                firstAfterA = x;
                break;
            }
        }
    }
    // Also fails when no ink was found, as firstAfterA is then still -1.
    QVERIFY(firstAfterA >= stop);
    QVERIFY(firstAfterA < stop + canvas.TextWidth(QStringLiteral("I")));
    QVERIFY(inked.right() < stop + canvas.TextWidth(QStringLiteral("I")));
}

// Each source pixel becomes a block of 2 by 2: target columns 2 and 3 read source column 0,
// columns 4 and 5 read column 1. Four different colours make a blended or shifted pixel visible.
void TestCanvas::stretchDrawScalesByNearestPixel()
{
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.setPixel(0, 0, 0xFFFF0000);
    picture.setPixel(1, 0, 0xFF00FF00);
    picture.setPixel(0, 1, 0xFF0000FF);
    picture.setPixel(1, 1, 0xFFFFFFFF);
    QImage image = Filled(8, 8);
    TCanvas canvas(&image);
    canvas.StretchDraw(QRect(2, 2, 4, 4), picture);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const QRgb expected = QRect(2, 2, 4, 4).contains(x, y)
                ? picture.pixel((x - 2) / 2, (y - 2) / 2)
                : Background;
            QCOMPARE(image.pixel(x, y), expected);
        }
    }
}

void TestCanvas::drawUsesCopyMode()
{
    TBitmap source(3, 1);
    source.Image().fill(0xFF0000FF);
    QImage image = Filled(5, 1, 0xFF808080);
    TCanvas canvas(&image);
    // Draw combines through CopyMode instead of simply copying: grey 0x808080 or blue 0x0000FF is
    // 0x8080FF.
    canvas.CopyMode = SRCPAINT;
    canvas.Draw(1, 0, source);
    // The source is three pixels wide and is placed at column 1, so columns 0 and 4 on either side
    // must keep their grey.
    QCOMPARE(image.pixel(0, 0), 0xFF808080u);
    QCOMPARE(image.pixel(1, 0), 0xFF8080FFu);
    QCOMPARE(image.pixel(3, 0), 0xFF8080FFu);
    QCOMPARE(image.pixel(4, 0), 0xFF808080u);
}

void TestCanvas::patBltInvertsWithBrush()
{
    QImage image = Filled(6, 4, 0xFF204060);
    TCanvas canvas(&image);
    canvas.Brush.Color = clWhite;
    // Xor with a white brush flips every colour bit: 0x204060 becomes 0xDFBF9F. Doing it twice
    // would restore the image.
    canvas.PatBlt(1, 1, 3, 2, PATINVERT);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            QCOMPARE(
                image.pixel(x, y), QRect(1, 1, 3, 2).contains(x, y) ? 0xFFDFBF9Fu : 0xFF204060u);
        }
    }
}

void TestCanvas::brushCopyReplacesOneColour()
{
    QImage strip(4, 1, QImage::Format_RGB32);
    strip.setPixel(0, 0, 0xFF000000);
    strip.setPixel(1, 0, 0xFFC0C0C0);
    strip.setPixel(2, 0, 0xFF000000);
    strip.setPixel(3, 0, 0xFF808080);
    QImage image = Filled(4, 1);
    TCanvas canvas(&image);
    canvas.Brush.Color = clRed;
    // Pixels of the named colour, black here, take the brush colour, and the others are copied as
    // they are. Black appears twice in the strip, with grey between, so the test sees that every
    // match is replaced.
    canvas.BrushCopy(QRect(0, 0, 4, 1), strip, QRect(0, 0, 4, 1), clBlack);
    QCOMPARE(image.pixel(0, 0), 0xFFFF0000u);
    QCOMPARE(image.pixel(1, 0), 0xFFC0C0C0u);
    QCOMPARE(image.pixel(2, 0), 0xFFFF0000u);
    QCOMPARE(image.pixel(3, 0), 0xFF808080u);
}

void TestCanvas::frame3DRings_data()
{
    QTest::addColumn<int>("corners");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("picture"); // L light, D dark, . untouched
    QTest::addColumn<QRect>("inside");
    // The enumeration goes through the table as an int and is turned back before the call.
    const int bottomRight = int(TEdgeCorners::BottomRightOwnsBoth);
    const int split = int(TEdgeCorners::SplitDiagonally);
    QTest::newRow("one ring, dark corners")
        << bottomRight << 1
        << QStringList {"LLLLLLLD", "L......D", "L......D", "L......D", "L......D", "DDDDDDDD"}
        << QRect(1, 1, 6, 4);
    // In this style the top right corner of each ring is light and the bottom left one dark, while
    // the other style makes both dark.
    QTest::newRow("two rings, split corners")
        << split << 2
        << QStringList {"LLLLLLLL", "LLLLLLLD", "LL....DD", "LL....DD", "LDDDDDDD", "DDDDDDDD"}
        << QRect(2, 2, 4, 2);
    // The third ring fills the last two rows; the fourth has nothing left to draw on, yet the
    // rectangle still shrinks by four.
    QTest::newRow("more rings than fit")
        << bottomRight << 4
        << QStringList {"LLLLLLLD", "LLLLLLDD", "LLLLLDDD", "LLDDDDDD", "LDDDDDDD", "DDDDDDDD"}
        << QRect(4, 4, 0, -2);
}

void TestCanvas::frame3DRings()
{
    QFETCH(int, corners);
    QFETCH(int, width);
    QFETCH(QStringList, picture);
    QFETCH(QRect, inside);
    QImage image = Filled(8, 6);
    TCanvas canvas(&image);
    QRect rect(0, 0, 8, 6);
    // The first colour is used for the top and left edges and the second for the bottom and right.
    // The call also shrinks the rectangle it is given by one pixel on every side for each ring.
    canvas.Frame3D(rect, clBtnHighlight, clBtnShadow, width, TEdgeCorners(corners));
    // With four rings on 8 by 6 pixels the sides become 8 - 8 = 0 and 6 - 8 = -2. The size may go
    // negative and is not stopped at zero.
    QCOMPARE(rect, inside);
    for (int y = 0; y < 6; ++y) {
        QString row;
        for (int x = 0; x < 8; ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Turns each pixel into a letter, so a failure prints a whole row of the picture; a
            // question mark stands for a colour that belongs nowhere.
            row += pixel == ColorToRGB(clBtnHighlight) ? QLatin1Char('L')
                : pixel == ColorToRGB(clBtnShadow)     ? QLatin1Char('D')
                : pixel == Background                  ? QLatin1Char('.')
                                                       : QLatin1Char('?');
        }
        QCOMPARE(row, picture.at(y));
    }
}

void TestCanvas::stateSaverRestoresOnScopeExit()
{
    QImage image = Filled(4, 4);
    TCanvas canvas(&image);
    canvas.Pen = TPen {clRed, psDot, 2};
    canvas.Brush = TBrush {clGreen, bsClear};
    canvas.Font = TFont {QStringLiteral("Arial"), -20, clBlue, fsItalic};
    canvas.CopyMode = SRCAND;
    canvas.SetTextAlign(TA_RIGHT | TA_BASELINE);
    {
        // The saver needs a name. An unnamed temporary would be destroyed at the end of the
        // statement and restore the state before the changes below are made.
        const CanvasStateSaver saver(canvas);
        canvas.Pen = TPen();
        canvas.Brush = TBrush();
        canvas.Font.Color = clYellow;
        canvas.CopyMode = SRCCOPY;
        canvas.SetTextAlign(TA_LEFT | TA_TOP);
    }
    QCOMPARE(canvas.Pen.Color, clRed);
    QCOMPARE(canvas.Pen.Style, psDot);
    QCOMPARE(canvas.Pen.Width, 2);
    QCOMPARE(canvas.Brush.Color, clGreen);
    QCOMPARE(canvas.Brush.Style, bsClear);
    // Only the font's colour was changed inside the block, but the whole font is compared, so the
    // saver may not disturb the other fields either.
    QCOMPARE(canvas.Font, (TFont {QStringLiteral("Arial"), -20, clBlue, fsItalic}));
    QCOMPARE(canvas.CopyMode, SRCAND);
    QCOMPARE(canvas.TextAlign(), TA_RIGHT | TA_BASELINE);
}

void TestCanvas::copyWithinOneImageReadsTheOldPixels()
{
    QImage image(4, 1, QImage::Format_RGB32);
    for (int x = 0; x < 4; ++x) {
        image.setPixel(x, 0, qRgb(x, x, x));
    }
    TCanvas canvas(&image);
    // Source and target overlap, shifted by one: 0, 1, 2, 3 must become 0, 0, 1, 2. Copying from
    // left to right in place would spread the first pixel and give 0, 0, 0, 0.
    canvas.CopyRect(QRect(1, 0, 3, 1), canvas, QRect(0, 0, 3, 1));
    QCOMPARE(image.pixel(1, 0), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(2, 0), qRgb(1, 1, 1));
    QCOMPARE(image.pixel(3, 0), qRgb(2, 2, 2));
}

// The formats use one, two or three bytes a pixel, against four in the target. Black and white
// keep their exact values in all of them, so the comparisons need no tolerance.
void TestCanvas::copiesReadSourcesOfAnyFormat_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("indexed") << int(QImage::Format_Indexed8);
    QTest::newRow("16-bit") << int(QImage::Format_RGB16);
    QTest::newRow("24-bit") << int(QImage::Format_RGB888);
    QTest::newRow("grayscale") << int(QImage::Format_Grayscale8);
}

// Narrow images hold fewer bytes a row than 32-bit pixels need: every copy must see the source's
// colours, not bytes read past the end of its rows.
void TestCanvas::copiesReadSourcesOfAnyFormat()
{
    QFETCH(int, format);
    QImage wide(40, 3, QImage::Format_RGB32);
    wide.fill(0xFFFFFFFF);
    // The one black pixel is the last of the last row, the place where a wrong row length or pixel
    // size does the most harm.
    wide.setPixel(39, 2, 0xFF000000);
    const QImage source = wide.convertToFormat(QImage::Format(format));

    QImage target = Filled(40, 3);
    TCanvas canvas(&target);
    canvas.Draw(0, 0, source);
    QCOMPARE(target.pixel(0, 0), 0xFFFFFFFFu);
    QCOMPARE(target.pixel(38, 2), 0xFFFFFFFFu);
    QCOMPARE(target.pixel(39, 2), 0xFF000000u);

    target.fill(Background);
    // At twice the size only the upper left quarter fits the target. Its last pixel (39, 2) comes
    // from source pixel (19, 1), which is white.
    canvas.StretchDraw(QRect(0, 0, 80, 6), source);
    QCOMPARE(target.pixel(39, 2), 0xFFFFFFFFu);

    target.fill(Background);
    canvas.Brush.Color = clRed;
    canvas.BrushCopy(QRect(0, 0, 40, 3), source, source.rect(), clBlack);
    // The black pixel has turned red, so the colour comparison works on converted colours and not
    // on the raw bytes of the source.
    QCOMPARE(target.pixel(39, 2), 0xFFFF0000u);
    QCOMPARE(target.pixel(0, 0), 0xFFFFFFFFu);
}

void TestCanvas::bitmapResizeToSameSizeDoesNothing()
{
    TBitmap bitmap;
    QVERIFY(bitmap.Empty());
    int changes = 0;
    bitmap.OnChange = [&changes] { ++changes; };
    bitmap.SetSize(10, 4);
    // Setting both dimensions together is one change and one notification, not two.
    QCOMPARE(changes, 1);
    // The last pixel of the new area is white: a fresh bitmap is cleared, not left with random
    // content.
    QCOMPARE(bitmap.Image().pixel(9, 3), 0xFFFFFFFFu);
    // Drawing through the bitmap's own canvas is reported as a change as well.
    bitmap.Canvas().SetPixel(3, 2, clRed);
    QCOMPARE(changes, 2);
    bitmap.SetSize(10, 4);
    bitmap.SetWidth(10);
    bitmap.SetHeight(4);
    // Sizes equal to the present ones neither notify nor clear: the count stays at 2, and the red
    // pixel is still there.
    QCOMPARE(changes, 2);
    QCOMPARE(bitmap.Canvas().Pixel(3, 2), clRed);
    bitmap.SetHeight(5);
    QCOMPARE(changes, 3);
    QCOMPARE(bitmap.Height(), 5);
}

// A buffer sized height first, as the credits box sizes its own, gets both dimensions.
void TestCanvas::bitmapHeightThenWidth()
{
    TBitmap bitmap;
    bitmap.SetHeight(4);
    QVERIFY(bitmap.Empty());
    // A height without a width leaves the bitmap empty but is remembered, so that the width set
    // next completes the size.
    QCOMPARE(bitmap.Height(), 4);
    bitmap.SetWidth(10);
    QVERIFY(!bitmap.Empty());
    QCOMPARE(bitmap.Image().size(), QSize(10, 4));
    bitmap.SetWidth(0);
    QVERIFY(bitmap.Empty());
    // Emptying by width keeps the height, so a later width alone would bring back a bitmap four
    // rows high.
    QCOMPARE(bitmap.Height(), 4);
}

void TestCanvas::bitmapAssignCopiesOrEmpties()
{
    TBitmap source(3, 2);
    source.Canvas().SetPixel(2, 1, clGreen);
    TBitmap target;
    int changes = 0;
    target.OnChange = [&changes] { ++changes; };
    target.Assign(&source);
    QCOMPARE(changes, 1);
    QCOMPARE(target.Width(), 3);
    QCOMPARE(target.Canvas().Pixel(2, 1), clGreen);
    // The copy is a copy: drawing on it leaves the source alone.
    target.Canvas().SetPixel(0, 0, clRed);
    QCOMPARE(source.Canvas().Pixel(0, 0), clWhite);
    // A null source empties the target. The cast gives the null pointer the type of a bitmap.
    target.Assign(static_cast<const TBitmap *>(nullptr));
    QVERIFY(target.Empty());
    // Three changes: the first Assign, the pixel drawn on the copy, and the Assign that empties
    // it.
    QCOMPARE(changes, 3);
}

// The picture is aligned by its bottom edge, so the first row shown is 6 - height: 0, 2 and -2 for
// the three heights.
void TestCanvas::indexedCopyBottomUp_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("firstRow"); // picture row shown at the top of the device
    QTest::newRow("whole picture") << 6 << 0;
    QTest::newRow("bottom four rows") << 4 << 2;
    QTest::newRow("taller than the picture: it lies at the bottom") << 8 << -2;
}

void TestCanvas::indexedCopyBottomUp()
{
    QFETCH(int, height);
    QFETCH(int, firstRow);
    // Picture row y (from the top) holds index 10 + y; entry k of the table is grey k.
    TIndexedImage picture(5, 6, true);
    for (int k = 0; k < 256; ++k) {
        // Grey k for index k lets the test read the index straight from the colour of a target
        // pixel.
        picture.Palette()[k] = qRgb(k, k, k);
    }
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 5; ++x) {
            picture.SetIndex(x, y, static_cast<uint8_t>(10 + y));
        }
    }
    // Memory row 0 of a bottom-up picture is its bottom row.
    QCOMPARE(picture.ScanLine(0)[0], uint8_t(15));

    QImage image = Filled(6, 8);
    TCanvas canvas(&image);
    // Asks for six columns from a picture of five, so the last column of the target must stay as
    // it was.
    SetDIBitsToDevice(canvas, 0, 0, 6, height, 0, 0, picture);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 6; ++x) {
            // With height 4 the top target row shows picture row 2, which is grey 12. With height
            // 8 the top two rows would be picture rows -2 and -1 and keep the background, and
            // target row 2 shows picture row 0.
            const int row = firstRow + y;
            const bool shown = x < 5 && y < height && row >= 0 && row < 6;
            QCOMPARE(image.pixel(x, y), shown ? qRgb(10 + row, 10 + row, 10 + row) : Background);
        }
    }
}

// Starts a Qt application object first, which the fonts and their metrics need.
QTEST_MAIN(TestCanvas)
#include "tst_canvas.moc"
