#include "resources/movraresources.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QSet>
#include <QTest>

namespace {

// The classic 16-colour VGA palette, in which the window's pictures are drawn.
const QSet<QRgb> VgaPalette {
    0xFF000000,
    0xFF800000,
    0xFF008000,
    0xFF808000,
    0xFF000080,
    0xFF800080,
    0xFF008080,
    0xFFC0C0C0,
    0xFF808080,
    0xFFFF0000,
    0xFF00FF00,
    0xFFFFFF00,
    0xFF0000FF,
    0xFFFF00FF,
    0xFF00FFFF,
    0xFFFFFFFF,
};
const QSet<QRgb> DisabledGreys {0xFF808080, 0xFFFFFFFF};

// How the window draws a row marker: the letter H at 23 pixels to the em, bold, red, with
// antialiasing off, right-aligned at the top of a 16 x 25 label that starts 5 pixels above its
// row's 22-pixel bar.
constexpr int MarkerPixelSize = 23;
constexpr int MarkerWidth = 16;
constexpr int MarkerHeight = 25;
constexpr int BarMiddleInMarker = 5 + 22 / 2;

QFont MarkerFont()
{
    QFont font(QStringLiteral("Zingbats"));
    font.setPixelSize(MarkerPixelSize);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void picturesHaveTheirSizeAndColours_data();
    void picturesHaveTheirSizeAndColours();
    void panelPictureIsMonochrome();
    void markerFontIsZingbats();
    void markerIsAnArrowPointingRight();
    void markerSitsBesideItsBar();
};

void TestResources::initTestCase()
{
    InitMovraResources();
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(MarkerFontResourcePath));
    QVERIFY(id >= 0);
    QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList {QStringLiteral("Zingbats")});
}

void TestResources::picturesHaveTheirSizeAndColours_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("greyOnly");

    QTest::newRow("window icon") << WindowIconPath << QSize(32, 32) << false;
    QTest::newRow("scan") << ScanGlyphPath << QSize(32, 32) << false;
    QTest::newRow("exit") << ExitGlyphPath << QSize(20, 20) << false;
    QTest::newRow("exit disabled") << ExitDisabledGlyphPath << QSize(20, 20) << true;
    QTest::newRow("cancel") << CancelGlyphPath << QSize(20, 20) << false;
    QTest::newRow("help") << HelpGlyphPath << QSize(20, 20) << false;
}

void TestResources::picturesHaveTheirSizeAndColours()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(bool, greyOnly);

    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);

    const QSet<QRgb> &allowed = greyOnly ? DisabledGreys : VgaPalette;
    QSet<QRgb> used;
    int transparent = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 0) {
                ++transparent;
                continue;
            }
            QVERIFY2(allowed.contains(pixel),
                qPrintable(QStringLiteral("%1,%2 is #%3").arg(x).arg(y).arg(pixel, 8, 16)));
            used.insert(pixel);
        }
    }
    // A glyph on a button needs a transparent background, and a picture more than one colour.
    QVERIFY(transparent > 0);
    QVERIFY(used.size() >= 2);
}

void TestResources::panelPictureIsMonochrome()
{
    const QImage image(QString::fromLatin1(PanelPicturePath));
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(240, 345));
    QCOMPARE(image.depth(), 1);

    // Black and white only, both well represented (a blank or inverted file fails here), and the
    // frame's outer rule black all round.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int black = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = rgb.pixel(x, y);
            QVERIFY2(pixel == 0xFF000000 || pixel == 0xFFFFFFFF,
                qPrintable(QStringLiteral("%1,%2 is #%3").arg(x).arg(y).arg(pixel, 8, 16)));
            black += pixel == 0xFF000000;
        }
    }
    const int all = rgb.width() * rgb.height();
    QVERIFY2(black > all / 5 && black < all * 4 / 5, qPrintable(QString::number(black)));
    for (int x = 0; x < rgb.width(); ++x) {
        QCOMPARE(rgb.pixel(x, 0), 0xFF000000);
        QCOMPARE(rgb.pixel(x, rgb.height() - 1), 0xFF000000);
    }
    for (int y = 0; y < rgb.height(); ++y) {
        QCOMPARE(rgb.pixel(0, y), 0xFF000000);
        QCOMPARE(rgb.pixel(rgb.width() - 1, y), 0xFF000000);
    }
}

void TestResources::markerFontIsZingbats()
{
    const QFont font = MarkerFont();
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Zingbats"));
    QVERIFY(QFontMetrics(font).inFont(QLatin1Char('H')));
    // No internal leading, so the Windows height -23 and the em of 23 pixels are the same cell.
    QCOMPARE(QFontMetrics(font).height(), MarkerPixelSize);
    QVERIFY(QFontMetrics(font).horizontalAdvance(QLatin1Char('H')) <= MarkerWidth);
}

void TestResources::markerIsAnArrowPointingRight()
{
    const QRawFont raw = QRawFont::fromFont(MarkerFont());
    QVERIFY(raw.isValid());
    QCOMPARE(raw.familyName(), QStringLiteral("Zingbats"));
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("H"));
    QCOMPARE(glyphs.size(), 1);
    QVERIFY(glyphs[0] != 0);
    const QPainterPath outline = raw.pathForGlyph(glyphs[0]);
    const QRectF box = outline.boundingRect();
    QVERIFY(box.left() >= 0);
    QVERIFY(box.right() <= MarkerWidth);

    // The tip lies at the right on the middle line: the outline's right end is a point there.
    const double middle = box.center().y();
    QVERIFY(outline.contains(QPointF(box.right() - 1.0, middle)));
    QVERIFY(!outline.contains(QPointF(box.right() - 1.0, box.top() + 1.0)));
    QVERIFY(!outline.contains(QPointF(box.right() - 1.0, box.bottom() - 1.0)));
    // The head is wide, the shaft behind it narrow.
    auto heightAt = [&outline, &box](double x) {
        int inside = 0;
        for (double y = box.top() + 0.25; y < box.bottom(); y += 0.5) {
            inside += outline.contains(QPointF(x, y)) ? 1 : 0;
        }
        return inside * 0.5;
    };
    const double shaft = heightAt(box.left() + 1.0);
    const double headBase = heightAt(box.left() + box.width() * 0.5);
    QVERIFY(shaft > 2.0);
    QVERIFY(headBase > 2.0 * shaft);
}

void TestResources::markerSitsBesideItsBar()
{
    QImage label(MarkerWidth, MarkerHeight, QImage::Format_RGB32);
    label.fill(QColor(0xC0, 0xC0, 0xC0));
    {
        QPainter painter(&label);
        painter.setFont(MarkerFont());
        painter.setPen(QColor(0xFF, 0, 0));
        painter.drawText(label.rect(), Qt::AlignRight | Qt::AlignTop, QStringLiteral("H"));
    }
    int top = MarkerHeight;
    int bottom = -1;
    int right = -1;
    for (int y = 0; y < MarkerHeight; ++y) {
        for (int x = 0; x < MarkerWidth; ++x) {
            const QRgb pixel = label.pixel(x, y);
            if (pixel == qRgb(0xFF, 0, 0)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                right = std::max(right, x);
            } else {
                QCOMPARE(pixel, qRgb(0xC0, 0xC0, 0xC0));
            }
        }
    }
    QVERIFY(bottom >= 0);
    // Whole within the label, not cut at its edges, and centred on the bar within a pixel.
    QVERIFY(top > 0);
    QVERIFY(bottom < MarkerHeight - 1);
    QVERIFY(right >= MarkerWidth - 3);
    QVERIFY(std::abs((top + bottom) / 2.0 - BarMiddleInMarker) <= 1.0);
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
