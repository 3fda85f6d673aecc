/*
 * Checks TNeatoMeter, a progress meter, by the pixels it draws, the values it stores and the
 * repaints it causes. Picture tests render a meter with DrawToImage and compare the result with
 * colours worked out from first principles: a bevel ring, a bar rectangle and a mask of text ink.
 * Value tests write Total, Completed or Percent and read the derived ones back. Repaint tests need
 * a meter on a visible form, where a paint counter is reset once the form has settled and read
 * right after the write under test. No state passes between tests.
 */
#include "controls/feedback.h"

#include <QtTest>

#include <functional>

namespace {

// The alpha byte is part of each constant, so a comparison with QImage::pixel also demands an
// opaque pixel.
constexpr QRgb Blue = 0xFF0000FF;
constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Gray = 0xFF808080;
constexpr QRgb Black = 0xFF000000;
constexpr QRgb Fuchsia = 0xFFFF00FF;

// Counts paints and still draws, so a counted meter behaves like a plain one.
class CountingMeter : public TNeatoMeter
{
public:
    using TNeatoMeter::TNeatoMeter;
    // Public because tests read it and Ready sets it back to 0.
    int Paints = 0;

protected:
    void Paint() override
    {
        ++Paints;
        TNeatoMeter::Paint();
    }
};

// A meter on a shown form, so that its repaints really paint.
struct ShownMeter
{
    // Must stand before Meter: members are initialised in declaration order and the meter's
    // constructor takes the form's address.
    QWidget Form;
    CountingMeter *Meter = new CountingMeter(&Form);

    // The meter already exists as a child when the form is shown, so it appears together with it.
    // A child added to a visible widget would stay hidden until shown itself.
    ShownMeter()
    {
        Form.resize(200, 40);
        Form.show();
    }
    // Call this after the setup and before the write to be measured. It returns false if the form
    // is not exposed in time, and the count is then not reset, so callers verify the result.
    bool Ready()
    {
        if (!QTest::qWaitForWindowExposed(&Form)) {
            return false;
        }
        // Runs the event loop so that paints still pending from showing and setup happen now,
        // before the count is cleared.
        QTest::qWait(10);
        Meter->Paints = 0;
        return true;
    }
};

// Checks one bevel ring with the outer edge `ring`: the top row and left column in topLeft, the
// bottom row and right column in bottomRight, the bottom-left corner belonging to the bottom edge
// and the top-right corner to the top edge, as the lines draw them.
bool RingIs(const QImage &image, const QRect &ring, QRgb topLeft, QRgb bottomRight)
{
    // QRect's right() and bottom() are the last column and row inside it, hence the inclusive
    // loop: a 180 x 25 ring at (0, 0) ends at x = 179, y = 24.
    for (int x = ring.left(); x <= ring.right(); ++x) {
        if (image.pixel(x, ring.top()) != topLeft || image.pixel(x, ring.bottom()) != bottomRight) {
            return false;
        }
    }
    // The corners were checked with the rows above, so the side columns skip them: rows 1 to 23
    // for a height of 25.
    for (int y = ring.top() + 1; y < ring.bottom(); ++y) {
        if (image.pixel(ring.left(), y) != topLeft || image.pixel(ring.right(), y) != bottomRight) {
            return false;
        }
    }
    return true;
}

// Where a text written with TA_CENTER | TA_TOP at (x, y) puts ink, drawn on its own.
QImage TextInk(const QSize &size, const TFont &font, int x, int y, const QString &text)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(White);
    TCanvas canvas(&image);
    canvas.Font = font;
    // Replaces the font's own colour, so callers can look for Black whatever colour the meter
    // writes in. They compare exactly, which relies on the text having no blended edge pixels.
    canvas.Font.Color = clBlack;
    // Leaves the background of the letters unfilled, so that the text adds ink and nothing else to
    // the white image.
    canvas.Brush.Style = bsClear;
    canvas.SetTextAlign(TA_CENTER | TA_TOP);
    canvas.TextOut(x, y, text);
    return image;
}

// The TA_TOP row that centres one line of text in the whole control, bevel included. The division
// truncates: a text height of 14 in a 25 pixel control would give row 5.
int TextTop(const TNeatoMeter &meter)
{
    TCanvas canvas;
    canvas.Font = meter.Font();
    return (meter.height() - canvas.TextHeight(QStringLiteral("X"))) / 2;
}

// Each of the 35 pixels has its own colour, so a shifted or wrongly scaled copy shows up. The size
// does not divide the meter's 178 x 23 interior (25 tiles and 3 columns, 4 tiles and 3 rows), so
// cut-off tiles are tested too.
QImage Picture()
{
    QImage picture(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            // The largest values are 40 * 6 = 240 and 50 * 4 = 200, within a colour byte.
            picture.setPixel(x, y, qRgb(40 * x, 50 * y, 200));
        }
    }
    return picture;
}

using MeterAction = std::function<void(TNeatoMeter &)>;

} // namespace

// Lets a QVariant, and so a test table column, hold a MeterAction. The macro specialises a Qt
// template and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(MeterAction)

class TestFeedback : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row that slot adds. A renamed test must take its _data slot along.
    void defaults();
    void newMeterPicture();
    void singleBorderWithDeepBevel();
    void raisedAndMissingBevels_data();
    void raisedAndMissingBevels();
    void directions_data();
    void directions();
    void completedIsClampedAndPercentRecomputed_data();
    void completedIsClampedAndPercentRecomputed();
    void totalZeroIsStoredAsOne();
    void totalReclampsCompleted();
    void percentWrites_data();
    void percentWrites();
    void fullMeterDrawsNoEmptyPart();
    void writesRepaintOnlyWhenShownValueChanges_data();
    void writesRepaintOnlyWhenShownValueChanges();
    void captionReplacesPercent();
    void useFontColor();
    void pictures_data();
    void pictures();
    void pictureTextIsInFontColour();
    void tileCount_data();
    void tileCount();
    void bitmapIsCopiedAndWatched();
    void negativeAmountStaysInsideTheBevel();
    void propertiesAsAFormSetsThem();
};

void TestFeedback::defaults()
{
    TNeatoMeter meter;
    QCOMPARE(meter.size(), QSize(180, 25));
    QCOMPARE(meter.Caption(), QString());
    QVERIFY(meter.Opaque());
    QVERIFY(meter.ParentFont());
    QVERIFY(meter.Bitmap() && meter.Bitmap()->Empty());
    // These are read by property name, so the test also fixes the names and that they are
    // readable. Enum values go through fromValue to keep their enum type in the variant.
    const QList<QPair<const char *, QVariant>> expected {
        {"BackColor", clWhite},
        {"BorderStyle", QVariant::fromValue(TGraphicControl::bsNone)},
        {"Completed", 50},
        {"ForeColor", clBlue},
        {"Percent", QVariant::fromValue(qint16(50))},
        {"ShowPercent", true},
        {"Total", 100},
        {"BevelDepth", 1},
        {"BevelType", QVariant::fromValue(TNeatoMeter::btInset)},
        {"BitmapDrawStyle", QVariant::fromValue(TNeatoMeter::dsStretch)},
        {"Direction", QVariant::fromValue(TNeatoMeter::mdLeftToRight)},
        {"Style", QVariant::fromValue(TNeatoMeter::msStandard)},
        {"UseFontColor", false},
    };
    for (const auto &[name, value] : expected) {
        // The name serves as the failure message, since the loop line alone would not tell which
        // default is wrong.
        QVERIFY2(meter.property(name) == value, name);
    }
}

void TestFeedback::newMeterPicture()
{
    TNeatoMeter meter;
    const QImage image = meter.DrawToImage();
    QVERIFY(RingIs(image, QRect(0, 0, 180, 25), Gray, White));

    // Inside the bevel: 178 x 23 pixels, the bar 178 * 50 / 100 = 89 wide. "50%" is centred on
    // x = 90, white over the bar and blue over the rest.
    const QRect inner(1, 1, 178, 23);
    const QRect bar(1, 1, 89, 23);
    // The mask has the size of the meter's image, so the same (x, y) means the same place in both.
    const QImage ink =
        TextInk(image.size(), meter.Font(), 90, TextTop(meter), QStringLiteral("50%"));
    int whiteText = 0;
    int blueText = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const bool text = ink.pixel(x, y) == Black;
            const bool onBar = bar.contains(x, y);
            // One comparison covers four cases: bar without text is blue, bar under text white,
            // text beside the bar blue, and the empty part without text white.
            const QRgb expected = onBar == text ? White : Blue;
            QVERIFY2(
                image.pixel(x, y) == expected, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            whiteText += text && onBar;
            blueText += text && !onBar;
        }
    }
    // The text crosses the bar's edge, so both colours of it show.
    QVERIFY(whiteText > 0);
    QVERIFY(blueText > 0);
}

void TestFeedback::singleBorderWithDeepBevel()
{
    TNeatoMeter meter;
    meter.setBorderStyle(TNeatoMeter::bsSingle);
    meter.setBevelDepth(3);
    const QImage image = meter.DrawToImage();
    QVERIFY(RingIs(image, QRect(0, 0, 180, 25), Black, Black));
    // Ring n is the control's rectangle shrunk by n on each side: ring 1 spans columns 1 to 178,
    // ring 3 columns 3 to 176 and rows 3 to 21.
    for (int ring = 1; ring <= 3; ++ring) {
        QVERIFY2(
            RingIs(image, QRect(0, 0, 180, 25).adjusted(ring, ring, -ring, -ring), Gray, White),
            qPrintable(QString::number(ring)));
    }
    // The bar starts 4 pixels in: inner 172 x 17, bar 86 wide, so its edge is again at x = 90.
    const int clearRow = 4; // above the text
    // The four samples below expect plain bar or background, so this row must be free of text.
    // With a taller font the test stops here and not at a puzzling colour.
    QVERIFY(TextTop(meter) > clearRow);
    QCOMPARE(image.pixel(4, clearRow), Blue);
    QCOMPARE(image.pixel(89, clearRow), Blue);
    QCOMPARE(image.pixel(90, clearRow), White);
    QCOMPARE(image.pixel(175, clearRow), White);

    // The text stays centred on the whole control: inside the common area the picture is the
    // one of the plain meter, text included.
    TNeatoMeter plain;
    const QImage reference = plain.DrawToImage();
    // Comparing with the plain meter works at 50% because both bars end at the same column: 1 + 89
    // and 4 + 86 are both 90. At 25% they would part, 1 + 44 = 45 against 4 + 43 = 47.
    for (int y = 4; y <= 20; ++y) {
        for (int x = 4; x <= 175; ++x) {
            QVERIFY2(image.pixel(x, y) == reference.pixel(x, y),
                qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
}

void TestFeedback::raisedAndMissingBevels_data()
{
    QTest::addColumn<MeterAction>("setup");
    // Decides how the two colours after it are read: with a bevel they are its edges, without one
    // topLeft is the bar's colour and bottomRight that of the empty part.
    QTest::addColumn<bool>("bevel");
    QTest::addColumn<QRgb>("topLeft");
    QTest::addColumn<QRgb>("bottomRight");
    QTest::newRow("raised") << MeterAction([](TNeatoMeter &m) {
        m.setBevelType(TNeatoMeter::btRaised);
    }) << true << White << Gray;
    QTest::newRow("btNone") << MeterAction([](TNeatoMeter &m) {
        m.setBevelType(TNeatoMeter::btNone);
    }) << false << Blue << White;
    QTest::newRow("depth 0") << MeterAction([](TNeatoMeter &m) { m.setBevelDepth(0); }) << false
                             << Blue << White;
}

void TestFeedback::raisedAndMissingBevels()
{
    QFETCH(MeterAction, setup);
    QFETCH(bool, bevel);
    QFETCH(QRgb, topLeft);
    QFETCH(QRgb, bottomRight);
    TNeatoMeter meter;
    // Without the text, the bar and the empty part are each one plain colour and need no ink mask.
    meter.setShowPercent(false);
    setup(meter);
    const QImage image = meter.DrawToImage();
    if (bevel) {
        QVERIFY(RingIs(image, QRect(0, 0, 180, 25), topLeft, bottomRight));
        // The bar expected below starts at column 0 and holds only where no bevel takes up space.
        return;
    }
    // No bevel: the bar covers the whole client, 90 of 180 columns.
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 180; ++x) {
            QCOMPARE(image.pixel(x, y), x < 90 ? topLeft : bottomRight);
        }
    }
}

void TestFeedback::directions_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("completed");
    QTest::addColumn<QRect>("filled");
    // The length is the inner extent times the percentage, truncated: 178 * 25 / 100 = 44.
    QTest::newRow("left to right")
        << int(TNeatoMeter::mdLeftToRight) << QSize(180, 25) << 25 << QRect(1, 1, 44, 23);
    // 178 * 33 / 100 is 58.74, so 58 columns are filled.
    QTest::newRow("left to right, truncated")
        << int(TNeatoMeter::mdLeftToRight) << QSize(180, 25) << 33 << QRect(1, 1, 58, 23);
    // The bar ends at the last inner column, 178, and so starts at 179 - 44 = 135.
    QTest::newRow("right to left")
        << int(TNeatoMeter::mdRightToLeft) << QSize(180, 25) << 25 << QRect(135, 1, 44, 23);
    // The vertical rows use a 40 x 22 control, whose inner height of 20 gives 20 * 25 / 100 = 5
    // filled rows.
    QTest::newRow("top to bottom")
        << int(TNeatoMeter::mdTopToBottom) << QSize(40, 22) << 25 << QRect(1, 1, 38, 5);
    // The lowest inner row is 20, so five rows start at 21 - 5 = 16.
    QTest::newRow("bottom to top: bottom 5 of 20 rows")
        << int(TNeatoMeter::mdBottomToTop) << QSize(40, 22) << 25 << QRect(1, 16, 38, 5);
    // A null QRect contains no point, so the whole interior is expected white.
    QTest::newRow("empty") << int(TNeatoMeter::mdBottomToTop) << QSize(40, 22) << 0 << QRect();
}

void TestFeedback::directions()
{
    QFETCH(int, direction);
    QFETCH(QSize, size);
    QFETCH(int, completed);
    QFETCH(QRect, filled);
    TNeatoMeter meter;
    meter.resize(size);
    meter.setShowPercent(false);
    meter.setDirection(static_cast<TNeatoMeter::TMeterDirection>(direction));
    meter.setCompleted(completed);
    const QImage image = meter.DrawToImage();
    // The default inset bevel is one pixel deep, and its ring is left out of the comparison.
    const QRect inner = QRect(QPoint(0, 0), size).adjusted(1, 1, -1, -1);
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            QVERIFY2(image.pixel(x, y) == (filled.contains(x, y) ? Blue : White),
                qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
}

void TestFeedback::completedIsClampedAndPercentRecomputed_data()
{
    QTest::addColumn<int>("total");
    // The value written; the two columns after it are what must be read back.
    QTest::addColumn<int>("write");
    QTest::addColumn<int>("completed");
    QTest::addColumn<int>("percent");
    // 504 * 100 / 1000 is 50.4, stored as 50.
    QTest::newRow("half") << 1000 << 504 << 504 << 50;
    QTest::newRow("next percent") << 1000 << 510 << 510 << 51;
    QTest::newRow("truncated") << 3 << 2 << 2 << 66;
    QTest::newRow("clamped") << 100 << 150 << 100 << 100;
    QTest::newRow("equal to total") << 7 << 7 << 7 << 100;
    // Only the upper end is limited. A negative amount is stored as written and gives a negative
    // percentage.
    QTest::newRow("negative kept") << 100 << -150 << -150 << -150;
    QTest::newRow("truncated toward zero") << 3 << -2 << -2 << -66;
    // The product completed * 100 is 32-bit: 3e9 wraps to -1294967296.
    QTest::newRow("32-bit product") << 40000000 << 30000000 << 30000000 << -32;
}

void TestFeedback::completedIsClampedAndPercentRecomputed()
{
    QFETCH(int, total);
    QFETCH(int, write);
    QFETCH(int, completed);
    QFETCH(int, percent);
    TNeatoMeter meter;
    // Total comes first because Completed is limited by the Total in force: against the default of
    // 100, writing 504 would leave 100.
    meter.setTotal(total);
    meter.setCompleted(write);
    QCOMPARE(meter.Completed(), completed);
    QCOMPARE(int(meter.Percent()), percent);
}

// The default amount of 50 is then clamped to the stored total of 1, which gives 1 * 100 / 1 = 100
// percent. A total of at least 1 here also keeps that division defined.
void TestFeedback::totalZeroIsStoredAsOne()
{
    TNeatoMeter meter;
    meter.setTotal(0);
    QCOMPARE(meter.Total(), 1);
    QCOMPARE(meter.Completed(), 1);
    QCOMPARE(int(meter.Percent()), 100);
}

void TestFeedback::totalReclampsCompleted()
{
    TNeatoMeter meter;
    // Lowering the total below the default 50 pulls Completed down to 40, which is all of it.
    meter.setTotal(40);
    QCOMPARE(meter.Completed(), 40);
    QCOMPARE(int(meter.Percent()), 100);
    // Raising the total again keeps the clamped amount.
    meter.setTotal(80);
    QCOMPARE(meter.Completed(), 40);
    QCOMPARE(int(meter.Percent()), 50);
}

void TestFeedback::percentWrites_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("write");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("completed");
    // The cap applies to the percentage before the amount is derived from it.
    QTest::newRow("capped") << 100 << 150 << 100 << 100;
    QTest::newRow("equal: nothing happens") << 100 << 50 << 50 << 50;
    QTest::newRow("negative kept") << 100 << -20 << -20 << -20;
    // Writing Percent derives Completed the other way round: 1000 * 33 / 100 = 330.
    QTest::newRow("of a larger total") << 1000 << 33 << 33 << 330;
    // 7 * 60 / 100 is 4.2, so Completed is 4. Percent stays at the written 60 and is not worked
    // out again from the amount, which would give 57.
    QTest::newRow("truncated") << 7 << 60 << 60 << 4;
}

void TestFeedback::percentWrites()
{
    QFETCH(int, total);
    QFETCH(int, write);
    QFETCH(int, percent);
    QFETCH(int, completed);
    TNeatoMeter meter;
    meter.setTotal(total);
    // Starts from half the total, so the row that writes 50 to a total of 100 meets an equal
    // value. A total of 7 starts at 3, which is 42 percent.
    meter.setCompleted(total / 2);
    meter.setPercent(static_cast<int16_t>(write));
    QCOMPARE(int(meter.Percent()), percent);
    QCOMPARE(meter.Completed(), completed);
}

void TestFeedback::fullMeterDrawsNoEmptyPart()
{
    TNeatoMeter meter;
    meter.setShowPercent(false);
    // Clamped to the total of 100, so the bar takes all 178 inner columns and no background may
    // remain.
    meter.setCompleted(150);
    const QImage image = meter.DrawToImage();
    for (int y = 1; y < 24; ++y) {
        for (int x = 1; x < 179; ++x) {
            QCOMPARE(image.pixel(x, y), Blue);
        }
    }
}

void TestFeedback::writesRepaintOnlyWhenShownValueChanges_data()
{
    // The setup runs before the paint count is cleared, the write after it; paints is what the
    // write alone may cause.
    QTest::addColumn<MeterAction>("setup");
    QTest::addColumn<MeterAction>("write");
    QTest::addColumn<int>("paints");
    const MeterAction none = [](TNeatoMeter &) {};
    // Total again goes first, or 500 would be clamped to 100. The meter then stands at 500 of
    // 1000, where one percent is ten units.
    const MeterAction thousand = [](TNeatoMeter &m) {
        m.setTotal(1000);
        m.setCompleted(500);
    };
    // The parameter types turn the lambdas into MeterAction. Streamed directly, a lambda would not
    // have the type of its column.
    auto row = [](const char *name, MeterAction setup, MeterAction write, int paints) {
        QTest::newRow(name) << setup << write << paints;
    };
    row(
        "same BackColor", none, [](TNeatoMeter &m) { m.setBackColor(clWhite); }, 0);
    row(
        "new BackColor", none, [](TNeatoMeter &m) { m.setBackColor(clYellow); }, 1);
    row(
        "same ForeColor", none, [](TNeatoMeter &m) { m.setForeColor(clBlue); }, 0);
    row(
        "new ForeColor", none, [](TNeatoMeter &m) { m.setForeColor(clRed); }, 1);
    row(
        "same BorderStyle", none, [](TNeatoMeter &m) { m.setBorderStyle(TNeatoMeter::bsNone); }, 0);
    row(
        "new BorderStyle", none, [](TNeatoMeter &m) { m.setBorderStyle(TNeatoMeter::bsSingle); },
        1);
    row(
        "same ShowPercent", none, [](TNeatoMeter &m) { m.setShowPercent(true); }, 0);
    row(
        "new ShowPercent", none, [](TNeatoMeter &m) { m.setShowPercent(false); }, 1);
    row(
        "same BevelDepth", none, [](TNeatoMeter &m) { m.setBevelDepth(1); }, 0);
    // The highest depth these rows show to be accepted; the two after it check that values outside
    // are dropped without a repaint.
    row(
        "new BevelDepth", none, [](TNeatoMeter &m) { m.setBevelDepth(10); }, 1);
    row(
        "BevelDepth 11 ignored", none, [](TNeatoMeter &m) { m.setBevelDepth(11); }, 0);
    row(
        "BevelDepth -1 ignored", none, [](TNeatoMeter &m) { m.setBevelDepth(-1); }, 0);
    row(
        "new BevelType", none, [](TNeatoMeter &m) { m.setBevelType(TNeatoMeter::btRaised); }, 1);
    row(
        "same Direction", none, [](TNeatoMeter &m) { m.setDirection(TNeatoMeter::mdLeftToRight); },
        0);
    row(
        "new Direction", none, [](TNeatoMeter &m) { m.setDirection(TNeatoMeter::mdTopToBottom); },
        1);
    row(
        "same Style", none, [](TNeatoMeter &m) { m.setStyle(TNeatoMeter::msStandard); }, 0);
    row(
        "new UseFontColor", none, [](TNeatoMeter &m) { m.setUseFontColor(true); }, 1);
    row(
        "new BitmapDrawStyle", none,
        [](TNeatoMeter &m) { m.setBitmapDrawStyle(TNeatoMeter::dsTile); }, 1);
    row(
        "same Completed", none, [](TNeatoMeter &m) { m.setCompleted(50); }, 0);
    row(
        "Completed 504 of 1000: still 50%", thousand, [](TNeatoMeter &m) { m.setCompleted(504); },
        0);
    row(
        "Completed 510 of 1000: 51%", thousand, [](TNeatoMeter &m) { m.setCompleted(510); }, 1);
    // 500 * 100 / 999 is 50.05, which still shows as 50, so a new total alone causes no paint.
    row(
        "Total 999: still 50%", thousand, [](TNeatoMeter &m) { m.setTotal(999); }, 0);
    row(
        "Total 2000: 25%", thousand, [](TNeatoMeter &m) { m.setTotal(2000); }, 1);
    // Capped to 100, which differs from the current 50. Completed changes along with it, yet the
    // meter paints once.
    row(
        "Percent 150", none, [](TNeatoMeter &m) { m.setPercent(150); }, 1);
    row(
        "same Percent", none, [](TNeatoMeter &m) { m.setPercent(50); }, 0);
    row(
        "new Caption", none, [](TNeatoMeter &m) { m.setCaption(QStringLiteral("1,024")); }, 1);
    // The setup writes the caption first, so that the measured write repeats it.
    row(
        "same Caption", [](TNeatoMeter &m) { m.setCaption(QStringLiteral("x")); },
        [](TNeatoMeter &m) { m.setCaption(QStringLiteral("x")); }, 0);
}

void TestFeedback::writesRepaintOnlyWhenShownValueChanges()
{
    QFETCH(MeterAction, setup);
    QFETCH(MeterAction, write);
    QFETCH(int, paints);
    ShownMeter shown;
    // Must precede Ready, which discards the paints the setup causes.
    setup(*shown.Meter);
    QVERIFY(shown.Ready());
    write(*shown.Meter);
    // The repaint happens before the write returns; nothing more follows later.
    QCOMPARE(shown.Meter->Paints, paints);
    QTest::qWait(20);
    QCOMPARE(shown.Meter->Paints, paints);
}

void TestFeedback::captionReplacesPercent()
{
    TNeatoMeter withPercent;
    TNeatoMeter withCaption;
    // With the percentage switched off, the text can come from the caption alone. Equal images
    // then show that both are placed and coloured alike.
    withCaption.setShowPercent(false);
    withCaption.setCaption(QStringLiteral("50%"));
    QCOMPARE(withCaption.DrawToImage(), withPercent.DrawToImage());

    // A caption wins over ShowPercent; without both nothing is written.
    TNeatoMeter captioned;
    captioned.setCaption(QStringLiteral("Scanning"));
    TNeatoMeter silent;
    silent.setShowPercent(false);
    // Both comparisons are needed: this one rules out that the percentage is still written, the
    // next that nothing is written at all.
    QVERIFY(captioned.DrawToImage() != withPercent.DrawToImage());
    QVERIFY(captioned.DrawToImage() != silent.DrawToImage());
}

void TestFeedback::useFontColor()
{
    TNeatoMeter meter;
    meter.setUseFontColor(true);
    // Has to happen before the mask is made, because TextTop and TextInk take the meter's current
    // font.
    meter.setFont(TFont {QStringLiteral("MS Sans Serif"), -12, clFuchsia, fsBold});
    const QImage image = meter.DrawToImage();
    const QRect bar(1, 1, 89, 23);
    const QImage ink =
        TextInk(image.size(), meter.Font(), 90, TextTop(meter), QStringLiteral("50%"));
    bool fuchsiaOnBar = false;
    bool fuchsiaOffBar = false;
    for (int y = 1; y < 24; ++y) {
        for (int x = 1; x < 179; ++x) {
            const bool onBar = bar.contains(x, y);
            // Ink is tested first because the text lies over both parts in one colour. Only where
            // there is none does the bar decide.
            const QRgb expected = ink.pixel(x, y) == Black ? Fuchsia : onBar ? Blue : White;
            QCOMPARE(image.pixel(x, y), expected);
            fuchsiaOnBar |= onBar && expected == Fuchsia;
            fuchsiaOffBar |= !onBar && expected == Fuchsia;
        }
    }
    // Guards against an empty pass: the text must really lie on both sides of the bar's edge.
    QVERIFY(fuchsiaOnBar && fuchsiaOffBar);
}

void TestFeedback::pictures_data()
{
    QTest::addColumn<int>("style");
    QTest::newRow("stretch") << int(TNeatoMeter::dsStretch);
    QTest::newRow("tile") << int(TNeatoMeter::dsTile);
    QTest::newRow("tile invert") << int(TNeatoMeter::dsTileInvert);
}

void TestFeedback::pictures()
{
    QFETCH(int, style);
    const QImage picture = Picture();
    TNeatoMeter meter;
    meter.setShowPercent(false);
    meter.setBitmap(QPixmap::fromImage(picture));
    meter.setBitmapDrawStyle(static_cast<TNeatoMeter::TBitmapDrawStyle>(style));
    const QImage image = meter.DrawToImage();
    QVERIFY(RingIs(image, QRect(0, 0, 180, 25), Gray, White));
    // Inner 178 x 23 from (1, 1); the bar is 89 wide. Tiles start at the inner corner.
    for (int y = 1; y < 24; ++y) {
        for (int x = 1; x < 179; ++x) {
            const bool onBar = x < 90;
            // Counted from the inner corner and not from the control's: x = 8 is picture column 0
            // again.
            const QRgb tile = picture.pixel((x - 1) % 7, (y - 1) % 5);
            QRgb expected = White;
            if (style == TNeatoMeter::dsStretch) {
                if (onBar) {
                    // The whole picture is scaled to the bar by truncation: x = 13 gives 12 * 7 /
                    // 89 = 0, x = 14 gives 91 / 89 = 1, and the last bar column gives 616 / 89 =
                    // 6.
                    expected = picture.pixel((x - 1) * 7 / 89, (y - 1) * 5 / 23);
                }
            } else if (onBar) {
                expected = tile;
            } else if (style == TNeatoMeter::dsTileInvert) {
                // Inverts the three colour bytes and keeps the pixel opaque: 0xFF0000C8 becomes
                // 0xFFFFFF37. Plain dsTile leaves this part white.
                expected = 0xFF000000u | (~tile & 0xFFFFFF);
            }
            QVERIFY2(
                image.pixel(x, y) == expected, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
}

void TestFeedback::pictureTextIsInFontColour()
{
    const QImage picture = Picture();
    TNeatoMeter meter;
    meter.setBitmap(QPixmap::fromImage(picture));
    meter.setBitmapDrawStyle(TNeatoMeter::dsTile);
    meter.setFont(TFont {QStringLiteral("MS Sans Serif"), -12, clLime, 0});
    // Set explicitly because it is the point of the test: with a picture, the text takes the
    // font's colour even though the flag is off, and it does so on both sides of the bar's edge.
    meter.setUseFontColor(false);
    const QImage image = meter.DrawToImage();
    const QImage ink =
        TextInk(image.size(), meter.Font(), 90, TextTop(meter), QStringLiteral("50%"));
    for (int y = 1; y < 24; ++y) {
        for (int x = 1; x < 179; ++x) {
            if (ink.pixel(x, y) == Black) {
                QCOMPARE(image.pixel(x, y), 0xFF00FF00u);
            } else {
                QCOMPARE(
                    image.pixel(x, y), x < 90 ? picture.pixel((x - 1) % 7, (y - 1) % 5) : White);
            }
        }
    }
}

void TestFeedback::tileCount_data()
{
    QTest::addColumn<int>("extent");
    QTest::addColumn<int>("tile");
    QTest::addColumn<int>("count");
    QTest::newRow("exact") << 10 << 5 << 2;
    // The count rounds up so that a partly visible last tile is included: two tiles of 5 cover 10,
    // and the eleventh pixel needs a third.
    QTest::newRow("remainder") << 11 << 5 << 3;
    QTest::newRow("tile larger than extent") << 3 << 5 << 1;
    // The count does not fall below 1, even for an extent of 0.
    QTest::newRow("nothing to cover") << 0 << 5 << 1;
    QTest::newRow("one tile") << 5 << 5 << 1;
}

void TestFeedback::tileCount()
{
    QFETCH(int, extent);
    QFETCH(int, tile);
    QFETCH(int, count);
    QCOMPARE(MeterGeometry::TileCount(extent, tile), count);
}

void TestFeedback::bitmapIsCopiedAndWatched()
{
    ShownMeter shown;
    QVERIFY(shown.Ready());
    TNeatoMeter &meter = *shown.Meter;
    TBitmap other(4, 3);
    other.Canvas().SetPixel(1, 1, clRed);
    meter.setBitmap(&other);
    // The count is not reset again, so the numbers below are running totals: 1 after the
    // assignment, 2 after a change to the meter's own picture, 3 after clearing it.
    QCOMPARE(shown.Meter->Paints, 1);
    QVERIFY(meter.Bitmap() != &other);
    QCOMPARE(meter.Bitmap()->Canvas().Pixel(1, 1), clRed);
    // Later changes of the source do not reach the meter; changes of its own picture repaint it.
    other.Canvas().SetPixel(2, 2, clRed);
    QCOMPARE(meter.Bitmap()->Canvas().Pixel(2, 2), clWhite);
    QCOMPARE(shown.Meter->Paints, 1);
    meter.Bitmap()->Canvas().SetPixel(0, 0, clBlue);
    QCOMPARE(shown.Meter->Paints, 2);
    // The size it already has, so nothing changes and nothing is painted.
    meter.Bitmap()->SetSize(4, 3);
    QCOMPARE(shown.Meter->Paints, 2);
    // Assigning the meter its own picture must count as no change.
    meter.setBitmap(meter.Bitmap());
    QCOMPARE(shown.Meter->Paints, 2);
    // The cast selects the overload that takes a TBitmap pointer. Null empties the picture, but
    // Bitmap() still returns an object.
    meter.setBitmap(static_cast<const TBitmap *>(nullptr));
    QVERIFY(meter.Bitmap()->Empty());
    QCOMPARE(shown.Meter->Paints, 3);
}

void TestFeedback::negativeAmountStaysInsideTheBevel()
{
    for (const int direction : {TNeatoMeter::mdLeftToRight, TNeatoMeter::mdRightToLeft,
             TNeatoMeter::mdTopToBottom, TNeatoMeter::mdBottomToTop}) {
        TNeatoMeter meter;
        meter.setShowPercent(false);
        meter.setDirection(static_cast<TNeatoMeter::TMeterDirection>(direction));
        // Negative amounts are stored as they are, so the length formula gives 178 * -30 / 100 =
        // -53 columns. No such bar may show, neither inside nor over the bevel.
        meter.setCompleted(-30);
        const QImage image = meter.DrawToImage();
        QVERIFY(RingIs(image, QRect(0, 0, 180, 25), Gray, White));
        for (int y = 1; y < 24; ++y) {
            for (int x = 1; x < 179; ++x) {
                QCOMPARE(image.pixel(x, y), White);
            }
        }
    }
}

void TestFeedback::propertiesAsAFormSetsThem()
{
    TNeatoMeter meter;
    // setProperty returns false for a name the class does not declare, so each check also catches
    // a misspelt or missing property.
    QVERIFY(meter.setProperty("Direction", QVariant::fromValue(TNeatoMeter::mdBottomToTop)));
    // The enum is given by the name of its value, as text, and has to be converted on the way in.
    QVERIFY(meter.setProperty("BorderStyle", QStringLiteral("bsSingle")));
    QVERIFY(meter.setProperty("BevelDepth", 3));
    QVERIFY(meter.setProperty("Completed", 0));
    // Writing Completed has already brought the percentage to 0, so this write meets an equal
    // value and must leave both at 0.
    QVERIFY(meter.setProperty("Percent", 0));
    QVERIFY(meter.setProperty("UseFontColor", true));
    QVERIFY(meter.setProperty("ForeColor", clRed));
    QCOMPARE(meter.Direction(), TNeatoMeter::mdBottomToTop);
    QCOMPARE(meter.BorderStyle(), TNeatoMeter::bsSingle);
    QCOMPARE(meter.BevelDepth(), 3);
    QCOMPARE(meter.Completed(), 0);
    QCOMPARE(int(meter.Percent()), 0);
    QVERIFY(meter.UseFontColor());
    QCOMPARE(meter.ForeColor(), clRed);
}

// Supplies main with the application object that widgets need before the first one is created.
QTEST_MAIN(TestFeedback)
#include "tst_feedback.moc"
