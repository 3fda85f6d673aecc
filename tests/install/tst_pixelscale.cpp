/*
 * Checks ScalePixels on small pictures built in memory, then on the window icon from the source
 * directory, and last compares the icon files in MOVRA_ICON_DIR with that same window icon. QTest
 * runs a slot once for each row its _data companion adds. The three tests that go through the icon
 * sizes share one list, so a size added there must also exist as an installed PNG. The scalable
 * icon takes another path: its rectangles are read from the SVG, painted into a blank image and
 * compared with the window icon without any scaling.
 */
#include "resources/desktop/pixelscale.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// A 4 x 4 picture of four distinct colours, one pixel each in reading order, and transparent
// elsewhere, so that every result pixel shows which source pixel it came from.
QImage Numbered()
{
    // A QImage made from a size starts with undefined pixels, so the loops have to write all
    // sixteen.
    QImage image(4, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Red tells the column and green the row: pixel (2, 1) is qRgb(120, 60, 200), and no
            // two pixels are alike.
            image.setPixel(x, y, qRgb(x * 60, y * 60, 200));
        }
    }
    return image;
}

QImage WindowIcon()
{
    // The fixed format matters because whole images are compared later, and images of different
    // formats are not equal. A file that cannot be loaded stays a null image through the
    // conversion.
    return QImage(QStringLiteral(MOVRA_SOURCE_DIR "/resources/icons/movra.xpm"))
        .convertToFormat(QImage::Format_ARGB32);
}

// The widths of the runs of equal pixels along the first row.
QList<int> RunWidths(const QImage &image)
{
    QList<int> widths;
    for (int x = 0; x < image.width(); ++x) {
        // The test for x == 0 comes first, so pixel(-1, 0) is never read and last() never meets an
        // empty list. A row coloured a a b b b gives 2, 3. Equal neighbours in the source would
        // merge into one run.
        if (x == 0 || image.pixel(x, 0) != image.pixel(x - 1, 0)) {
            widths.append(0);
        }
        ++widths.last();
    }
    return widths;
}

} // namespace

class TestPixelScale : public QObject
{
    Q_OBJECT

private slots:
    void growingRepeatsWholePixels_data();
    void growingRepeatsWholePixels();
    void shrinkingTakesTheCommonestColour_data();
    void shrinkingTakesTheCommonestColour();
    void unusableInputGivesNothing();
    void iconKeepsItsColours_data();
    void iconKeepsItsColours();
    void iconOutlineStaysClosed_data();
    void iconOutlineStaysClosed();
    void installedIconsAreTheScaledWindowIcon_data();
    void installedIconsAreTheScaledWindowIcon();
    void scalableIconDrawsTheWindowIcon();
};

void TestPixelScale::growingRepeatsWholePixels_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("runs");
    QTest::newRow("same size") << 4 << QList<int> {1, 1, 1, 1};
    QTest::newRow("twice") << 8 << QList<int> {2, 2, 2, 2};
    QTest::newRow("four times") << 16 << QList<int> {4, 4, 4, 4};
    // 4 to 6 is the 32 to 48 of the theme: blocks of one and two pixels, alternating.
    QTest::newRow("one and a half") << 6 << QList<int> {1, 2, 1, 2};
}

void TestPixelScale::growingRepeatsWholePixels()
{
    QFETCH(int, size);
    QFETCH(QList<int>, runs);
    const QImage source = Numbered();
    const QImage scaled = ScalePixels(source, size);
    QCOMPARE(scaled.size(), QSize(size, size));
    QCOMPARE(RunWidths(scaled), runs);
    // Rows repeat as columns do, and every pixel is the source pixel under its centre.
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The centre of result pixel x lies at (2x + 1) / (2 * size) of the width; times 4 and
            // rounded down, that is the source column. For size 6 the columns are 0, 1, 1, 2, 3,
            // 3, which are the runs 1, 2, 1, 2.
            const QPoint from((2 * x + 1) * 4 / (2 * size), (2 * y + 1) * 4 / (2 * size));
            QCOMPARE(scaled.pixel(x, y), source.pixel(from));
        }
    }
}

void TestPixelScale::shrinkingTakesTheCommonestColour_data()
{
    QTest::addColumn<QStringList>("block"); // a 2 x 2 block, rows of one letter a pixel
    QTest::addColumn<QChar>("expected");
    QTest::newRow("fill") << QStringList {"bb", "bb"} << QChar('b');
    QTest::newRow("three against one") << QStringList {"kb", "bb"} << QChar('b');
    // Two against two: the colour met first, here b at the top left, has to win.
    QTest::newRow("tie, first in reading order") << QStringList {"bk", "kb"} << QChar('b');
    // Also two against two, but transparency comes first in reading order and must still lose.
    // With the next row this shows that the outline survives on either side.
    QTest::newRow("outline beside transparency") << QStringList {"  ", "kk"} << QChar('k');
    QTest::newRow("outline on the other side") << QStringList {"kk", "  "} << QChar('k');
    // Three clear pixels outnumber the single opaque one, so opaque pixels are preferred only in a
    // tie.
    QTest::newRow("mostly transparent") << QStringList {"  ", " k"} << QChar(' ');
    QTest::newRow("four colours") << QStringList {"rb", "kw"} << QChar('r');
}

void TestPixelScale::shrinkingTakesTheCommonestColour()
{
    QFETCH(QStringList, block);
    QFETCH(QChar, expected);
    // value() returns 0 for a letter that is not in the table, which is the same as a blank; a new
    // letter in the data needs an entry here.
    const QHash<QChar, QRgb> colours {{' ', 0x00000000}, {'k', 0xFF000000}, {'b', 0xFF0000FF},
        {'r', 0xFFFF0000}, {'w', 0xFFFFFFFF}};
    QImage source(2, 2, QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            source.setPixel(x, y, colours.value(block[y][x]));
        }
    }
    const QImage scaled = ScalePixels(source, 1);
    QCOMPARE(scaled.size(), QSize(1, 1));
    QCOMPARE(scaled.pixel(0, 0), colours.value(expected));
}

void TestPixelScale::unusableInputGivesNothing()
{
    QVERIFY(ScalePixels(QImage(), 16).isNull());
    // Not square, which is refused although the picture itself is valid.
    QImage wide(4, 2, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    QVERIFY(ScalePixels(wide, 16).isNull());
    QVERIFY(ScalePixels(Numbered(), 0).isNull());
}

void TestPixelScale::iconKeepsItsColours_data()
{
    QTest::addColumn<int>("size");
    // The two tests below call this function for their own rows. The list has sizes on both sides
    // of 32 and some, such as 22 and 48, that are no whole multiple or fraction of it.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QTest::addRow("%d", size) << size;
    }
}

void TestPixelScale::iconKeepsItsColours()
{
    QFETCH(int, size);
    const QImage source = WindowIcon();
    QVERIFY(!source.isNull());
    QSet<QRgb> palette;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            // A wholly transparent pixel may still carry colour bits, so each of them is entered
            // as 0 and looked up the same way below.
            palette.insert(qAlpha(source.pixel(x, y)) == 0 ? 0 : source.pixel(x, y));
        }
    }
    const QImage scaled = ScalePixels(source, size);
    QCOMPARE(scaled.size(), QSize(size, size));
    // No blend: every pixel is opaque in a colour of the source, or wholly transparent.
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = scaled.pixel(x, y);
            QVERIFY2(palette.contains(qAlpha(pixel) == 0 ? 0 : pixel),
                qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(pixel, 8, 16)));
        }
    }
}

// The colours of the opaque pixels that have transparency beside them: the outline.
QSet<QRgb> OutlineColours(const QImage &image)
{
    // A position outside the image does not count as transparent, so an opaque pixel at the
    // image's border is not outline for that reason alone. It also keeps pixel() from being called
    // out of range.
    const auto transparentAt = [&image](int x, int y) {
        return x >= 0 && y >= 0 && x < image.width() && y < image.height()
            && qAlpha(image.pixel(x, y)) == 0;
    };
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!transparentAt(x, y)
                && (transparentAt(x - 1, y) || transparentAt(x + 1, y) || transparentAt(x, y - 1)
                    || transparentAt(x, y + 1))) {
                colours.insert(image.pixel(x, y));
            }
        }
    }
    return colours;
}

void TestPixelScale::iconOutlineStaysClosed_data()
{
    iconKeepsItsColours_data();
}

// The window icon is outlined in black and, around the flag, dark red; at every size the pixels
// beside transparency are of those colours only, on the right and bottom edges as on the others.
void TestPixelScale::iconOutlineStaysClosed()
{
    QFETCH(int, size);
    const QSet<QRgb> outline = OutlineColours(WindowIcon());
    // Pins the outline of the source first, so that the comparison below cannot pass on two empty
    // sets. Both colours must also survive at each size.
    QCOMPARE(outline, (QSet<QRgb> {0xFF000000, 0xFF800000}));
    QCOMPARE(OutlineColours(ScalePixels(WindowIcon(), size)), outline);
}

void TestPixelScale::installedIconsAreTheScaledWindowIcon_data()
{
    iconKeepsItsColours_data();
}

void TestPixelScale::installedIconsAreTheScaledWindowIcon()
{
    QFETCH(int, size);
    // Both %1 take the size, so 48 looks in the directory 48x48.
    const QString path = QStringLiteral(MOVRA_ICON_DIR "/%1x%1/" MOVRA_APP_ID ".png").arg(size);
    const QImage icon(path);
    QVERIFY2(!icon.isNull(), qPrintable(path));
    QCOMPARE(icon.size(), QSize(size, size));
    // The match is exact: a change to the window icon or to ScalePixels requires the PNG files to
    // be made anew.
    QCOMPARE(icon.convertToFormat(QImage::Format_ARGB32), ScalePixels(WindowIcon(), size));
}

// The scalable icon, its rectangles filled one unit a pixel, is the window icon pixel for pixel,
// its transparency included.
void TestPixelScale::scalableIconDrawsTheWindowIcon()
{
    const QString path = QStringLiteral(MOVRA_ICON_DIR "/scalable/" MOVRA_APP_ID ".svg");
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QImage icon = WindowIcon().convertToFormat(QImage::Format_ARGB32);
    QImage drawn(icon.size(), QImage::Format_ARGB32);
    // Zero marks a pixel that no rectangle has painted yet; the overlap check below relies on it.
    drawn.fill(0);
    QXmlStreamReader svg(&file);
    QVERIFY(svg.readNextStartElement());
    QCOMPARE(svg.name(), QStringLiteral("svg"));
    QCOMPARE(svg.attributes().value(QStringLiteral("viewBox")), QStringLiteral("0 0 32 32"));
    // Ends at the closing svg tag, but also on malformed XML, which is why hasError() is asked
    // after the loop.
    while (svg.readNextStartElement()) {
        QCOMPARE(svg.name(), QStringLiteral("rect"));
        const QXmlStreamAttributes a = svg.attributes();
        QCOMPARE(a.value(QStringLiteral("height")), QStringLiteral("1"));
        QVERIFY(!a.hasAttribute(QStringLiteral("fill-opacity")));
        const int x = a.value(QStringLiteral("x")).toInt();
        const int y = a.value(QStringLiteral("y")).toInt();
        const int width = a.value(QStringLiteral("width")).toInt();
        // The fill is read as # and six hex digits: #800000 becomes 0xFF800000, opaque dark red.
        const QRgb colour = 0xFF000000 | a.value(QStringLiteral("fill")).mid(1).toUInt(nullptr, 16);
        for (int i = x; i < x + width; ++i) {
            QVERIFY(QRect(QPoint(), drawn.size()).contains(QPoint(i, y)));
            // Rectangles may not overlap, so each pixel is painted at most once.
            QCOMPARE(drawn.pixel(i, y), QRgb(0));
            drawn.setPixel(i, y, colour);
        }
        // Moves past the end of this rect; otherwise the next readNextStartElement() would stop at
        // that end tag and finish the loop early.
        svg.skipCurrentElement();
    }
    QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb expected = qAlpha(icon.pixel(x, y)) == 0 ? 0 : icon.pixel(x, y);
            QCOMPARE(drawn.pixel(x, y), expected);
        }
    }
}

// No application object is created; images, files and XML reading do without one.
QTEST_APPLESS_MAIN(TestPixelScale)
#include "tst_pixelscale.moc"
