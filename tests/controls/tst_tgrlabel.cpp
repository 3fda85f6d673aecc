/*
 * Checks by pixel comparison how TGraphicLabel draws its shadow and its gradient, and counts
 * paints to check when its setters redraw. The drawing tests build a Title, take an image with the
 * effect off, switch the effect on and take a second image. The expected pixels are then worked
 * out from the first image, so it has to be taken before the effect is enabled. For shadows, a
 * separately drawn mask of the caption says where shadow belongs; for gradients, the font colour
 * in the first image marks the letters. The repaint tests use a shown window instead and read a
 * counter around a single write.
 */
#include "controls/tgrlabel.h"
#include "tests/support/checkerboard.h"

#include <QPainter>
#include <QtTest>

#include <functional>

namespace {

// The height of -20 gives the 20 gradient rows that the tests below expect, and navy is the colour
// by which they recognise letter pixels. Changing either means changing the row counts and the
// expected ramps too.
const TFont TitleFont {QStringLiteral("MS Sans Serif"), -20, clNavy, fsBold};

// Counts each Paint call and then lets the base class draw as usual, so a test can compare the
// count before and after a write.
class CountingGraphicLabel : public TGraphicLabel
{
public:
    using TGraphicLabel::TGraphicLabel;
    int Paints = 0;

protected:
    void Paint() override
    {
        ++Paints;
        TGraphicLabel::Paint();
    }
};

using Setup = std::function<void(TGraphicLabel &)>;

// A title label on a checkerboard form, with neither shadow nor gradient until a test turns them
// on; the form lives as long as the label.
struct Title
{
    // Has to stay declared before Label: members are initialised in declaration order, and Label's
    // initialiser passes this form as the parent.
    Checkerboard Form;
    // Owned by Form through Qt's parent link, so it is not deleted here.
    TGraphicLabel *Label = new TGraphicLabel(&Form);
    // Not (0, 0), so that label and form coordinates differ and a pattern drawn from the wrong
    // origin can be noticed.
    static constexpr QPoint Origin {5, 3};

    explicit Title(const QString &caption = QStringLiteral("Windows"), QSize size = QSize(90, 24))
    {
        Form.resize(120, 40);
        Label->setAutoSize(false);
        Label->setGeometry(QRect(Origin, size));
        Label->setFont(TitleFont);
        Label->setColor(clBtnFace);
        Label->setCaption(caption);
        // The shadow is on by default, so it is turned off here to let the first image of a test
        // show the bare label.
        Label->setShadow(false);
    }
    // Takes label coordinates and adds Origin, because the pattern is laid out in the form's
    // coordinates: (0, 0) in the label is (5, 3) on the form.
    QRgb Beneath(int x, int y) const { return Checkerboard::At(Origin.x() + x, Origin.y() + y); }
};

// The one-line, left-aligned caption at (0, 0) in the label's font, on white: what casts the
// shadow.
QImage Mask(const TGraphicLabel &label)
{
    // The same size as the label, so a position in the mask is the same position in the label's
    // image.
    QImage image(label.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas canvas(&image);
    // The font brings its colour along. With a white font the mask stays white all over, which is
    // why that row of the shadow test expects no shadow.
    canvas.Font = label.Font();
    canvas.Brush.Color = clWhite;
    canvas.TextOut(0, 0, label.Caption());
    return image;
}

// A position outside the mask counts as empty. Callers rely on this, since x - distance and y -
// distance leave the image near its edges. Anything not pure white counts as ink.
bool CastsShadow(const QImage &mask, int x, int y)
{
    return mask.rect().contains(x, y) && mask.pixel(x, y) != qRgb(255, 255, 255);
}

QString Where(int x, int y, QRgb actual, QRgb expected)
{
    return QStringLiteral("(%1, %2): %3 instead of %4")
        .arg(x)
        .arg(y)
        .arg(actual, 8, 16)
        .arg(expected, 8, 16);
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestGraphicLabel : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void shadow_data();
    void shadow();
    void gradientRedToBlack();
    void gradient_data();
    void gradient();
    void settersStoreAndRepaint_data();
    void settersStoreAndRepaint();
};

void TestGraphicLabel::defaults()
{
    TGraphicLabel label;
    QVERIFY(label.Shadow());
    QCOMPARE(label.ShadowDistance(), qint16(2));
    QCOMPARE(label.ShadowColor(), clBtnShadow);
    QVERIFY(!label.Gradation());
    QVERIFY(!label.RealShadow());
    QCOMPARE(label.GFromColor(), clBlue);
    QCOMPARE(label.GToColor(), clBlack);
    QVERIFY(label.AutoSize());
    QVERIFY(label.ShowAccelChar());
    QVERIFY(!label.Transparent());
    QVERIFY(!label.WordWrap());
    QCOMPARE(label.size(), QSize(65, 17));
    // What a form can set: the label's own settings, not its alignment or accelerator handling.
    const QMetaObject *meta = label.metaObject();
    for (const char *name : {"Shadow", "ShadowDistance", "ShadowColor", "RealShadow", "GFromColor",
             "GToColor", "Gradation", "AutoSize", "Transparent", "WordWrap", "Caption", "Color"}) {
        QVERIFY2(meta->indexOfProperty(name) >= 0, name);
    }
    // indexOfProperty returns -1 for a name that is not a property, so these two must stay
    // unpublished even though the class has setters for them.
    QCOMPARE(meta->indexOfProperty("Alignment"), -1);
    QCOMPARE(meta->indexOfProperty("ShowAccelChar"), -1);
    // Writes through the property system with a plain int, and the sign has to survive the
    // conversion to qint16.
    QVERIFY(label.setProperty("ShadowDistance", -3));
    QCOMPARE(label.ShadowDistance(), qint16(-3));
}

void TestGraphicLabel::shadow_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("real"); // halve what lies beneath instead of ShadowColor
    QTest::addColumn<bool>("casts"); // whether any shadow pixel is expected at all
    const Setup none = [](TGraphicLabel &) {};
    QTest::newRow("distance 2") << none << 2 << false << true;
    QTest::newRow("distance 0 casts nothing") << none << 0 << false << false;
    QTest::newRow("negative distance: up and left") << none << -2 << false << true;
    QTest::newRow("real shadow on silver") << none << 2 << true << true;
    // The lambda is wrapped in Setup because the streamed type has to match the column's type
    // exactly; a bare lambda has a type of its own.
    QTest::newRow("real shadow, transparent over a pattern")
        << Setup([](TGraphicLabel &l) { l.setTransparent(true); }) << 3 << true << true;
    // Centring moves the letters but not the mask, which stays at (0, 0). Shadow is therefore
    // expected at the mask's offset and may even replace pixels of the drawn letters.
    QTest::newRow("centred caption: shadow of the left-aligned mask")
        << Setup([](TGraphicLabel &l) { l.setAlignment(TCustomLabel::taCenter); }) << 2 << false
        << true;
    QTest::newRow("white font casts nothing")
        << Setup([](TGraphicLabel &l) { l.setFontColor(clWhite); }) << 2 << false << false;
}

// Each position is either left as the plain label drew it or, where the mask is white and the
// mask pixel `distance` up and left is not, holds the shadow.
void TestGraphicLabel::shadow()
{
    QFETCH(Setup, setup);
    QFETCH(int, distance);
    QFETCH(bool, real);
    QFETCH(bool, casts);
    Title title;
    TGraphicLabel &label = *title.Label;
    // Runs before both images, so that they differ by the shadow alone. Colour, distance and kind
    // of shadow are also set while the shadow is still off.
    setup(label);
    label.setShadowColor(clFuchsia);
    label.setShadowDistance(qint16(distance));
    label.setRealShadow(real);
    const QImage plain = label.DrawToImage();
    label.setShadow(true);
    const QImage shadowed = label.DrawToImage();
    const QImage mask = Mask(label);

    int shadowPixels = 0;
    for (int y = 0; y < label.height(); ++y) {
        for (int x = 0; x < label.width(); ++x) {
            QRgb expected = plain.pixel(x, y);
            // With distance 2, (10, 8) is shadow if the mask is white there and has ink at (8, 6).
            // With distance 0 both conditions ask about the same pixel and cannot both hold. With
            // -2 the ink is looked up at (12, 10), so the shadow lies up and left.
            if (!CastsShadow(mask, x, y) && CastsShadow(mask, x - distance, y - distance)) {
                // Halves all three channels at once. The shift moves the lowest bit of one channel
                // into the next, the mask 0x7F7F7F removes it, and the alpha byte is restored:
                // 0xC0C0C0 becomes 0x606060.
                expected =
                    real ? (0xFF000000 | ((expected >> 1) & 0x7F7F7F)) : ColorToRGB(clFuchsia);
                ++shadowPixels;
            }
            QVERIFY2(shadowed.pixel(x, y) == expected,
                qPrintable(Where(x, y, shadowed.pixel(x, y), expected)));
        }
    }
    // Works in both directions: a row that casts must have at least one shadow pixel, so an empty
    // mask cannot pass unnoticed, and the other rows must have none.
    QCOMPARE(shadowPixels > 0, casts);
    if (real && !label.Transparent()) {
        // The button face, silver, halves to (96, 96, 96).
        bool seen = false;
        // The expected values above are derived from the label's own first image; this looks for a
        // fixed colour, so a wrong background in both images would still fail.
        for (int y = 0; y < label.height() && !seen; ++y)
            for (int x = 0; x < label.width() && !seen; ++x)
                seen = shadowed.pixel(x, y) == qRgb(96, 96, 96);
        QVERIFY(seen);
    }
    if (label.Transparent()) {
        // The halved pixels are the pattern's, not black's.
        bool seen = false;
        // A channel of 0xFF halves to 0x7F, so this finds a pattern square of (0, 255, 255)
        // showing through the shadow.
        for (int y = 0; y < label.height() && !seen; ++y)
            for (int x = 0; x < label.width() && !seen; ++x)
                seen = shadowed.pixel(x, y) == qRgb(0, 0x7F, 0x7F);
        QVERIFY(seen);
    }
}

void TestGraphicLabel::gradientRedToBlack()
{
    // A caption with descenders: its rows from 20 on keep the font colour.
    Title title(QStringLiteral("Jpgy Wq"));
    TGraphicLabel &label = *title.Label;
    label.setShadow(true); // the window's titles have both, and the gradient spares the shadow
    const QImage plain = label.DrawToImage();
    label.setGFromColor(clRed);
    label.setGToColor(clBlack);
    label.setGradation(true);
    const QImage image = label.DrawToImage();

    // Row i has 255 - (i + 1) * 255 / 20, so row 0 is already one step of 12.75 below full red and
    // row 19 reaches black. Exact halves go to the even number: 229.5 gives 230 in row 1, but
    // 178.5 gives 178 in row 5.
    const int reds[20] = {
        242, 230, 217, 204, 191, 178, 166, 153, 140, 128, 115, 102, 89, 76, 64, 51, 38, 26, 13, 0};
    const QRgb font = ColorToRGB(clNavy);
    QList<int> rowsWithText;
    bool belowKept = false;
    for (int y = 0; y < label.height(); ++y) {
        for (int x = 0; x < label.width(); ++x) {
            const QRgb before = plain.pixel(x, y);
            QRgb expected = before;
            // Letters are recognised by exact font colour. Shadow pixels have another colour, so
            // they fall through and must stay as they were.
            if (before == font && y < 20) {
                expected = qRgb(reds[y], 0, 0);
                if (!rowsWithText.contains(y))
                    rowsWithText.append(y);
            } else if (before == font) {
                belowKept = true;
            }
            QVERIFY2(image.pixel(x, y) == expected,
                qPrintable(Where(x, y, image.pixel(x, y), expected)));
        }
    }
    // Guards against a loop that compared hardly any letters: at least 12 of the 20 rows must have
    // held some, and the descenders must have reached below row 19.
    QVERIFY(rowsWithText.size() >= 12);
    QVERIFY(belowKept);
}

void TestGraphicLabel::gradient_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("rows"); // rows the gradient covers
    QTest::addColumn<bool>("wholeRows"); // background pixels are the font colour too
    QTest::addColumn<QList<int>>("firstLast"); // colour of row 0 and of the last row
    const Setup none = [](TGraphicLabel &) {};
    QTest::newRow("equal colours: every row the one colour")
        << none << int(clGreen) << int(clGreen) << 20 << false
        << QList<int> {int(clGreen), int(clGreen)};
    // The first row is one step away from the start colour: red and green rise from 0 by 12.75 to
    // 13, while blue stays at 255. The last row is the end colour itself.
    QTest::newRow("blue to white") << none << int(clBlue) << int(clWhite) << 20 << false
                                   << QList<int> {int(RGB(13, 13, 255)), int(clWhite)};
    QTest::newRow("colour equals font colour: whole rows")
        << Setup([](TGraphicLabel &l) { l.setColor(clNavy); }) << int(clRed) << int(clBlack) << 20
        << true << QList<int> {int(RGB(242, 0, 0)), int(clBlack)};
    QTest::newRow("transparent over a pattern: only the letters")
        << Setup([](TGraphicLabel &l) { l.setTransparent(true); }) << int(clRed) << int(clBlack)
        << 20 << false << QList<int> {int(RGB(242, 0, 0)), int(clBlack)};
    // Height 0 is drawn 13 pixels high: the gradient spans those 13 rows, 255 / 13 a step.
    QTest::newRow("font height 0")
        << Setup([](TGraphicLabel &l) { l.setFontHeight(0); }) << int(clRed) << int(clBlack) << 13
        << false << QList<int> {int(RGB(235, 0, 0)), int(clBlack)};
}

// Font-coloured pixels of row i < rows take row i's colour; every other pixel keeps what the plain
// label drew, and row 0 and the last row have the expected colours.
void TestGraphicLabel::gradient()
{
    QFETCH(Setup, setup);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, rows);
    QFETCH(bool, wholeRows);
    QFETCH(QList<int>, firstLast);
    Title title(QStringLiteral("Windows"));
    TGraphicLabel &label = *title.Label;
    setup(label);
    // Asked after setup, because setup may change the font height on which the number of rows
    // depends.
    QCOMPARE(TGraphicLabel::GradientRows(label.Font()), rows);
    const QImage plain = label.DrawToImage();
    label.setGFromColor(from);
    label.setGToColor(to);
    label.setGradation(true);
    const QImage image = label.DrawToImage();

    // Holds for all the rows because their setups change background, transparency or font height,
    // but not the font colour.
    const QRgb font = ColorToRGB(clNavy);
    // One entry per gradient row, with 0 meaning that no letter pixel has been met yet. Opaque
    // black is 0xFF000000, so a black row is not mistaken for an empty one.
    QList<QRgb> rowColour(rows, 0);
    for (int y = 0; y < label.height(); ++y) {
        for (int x = 0; x < label.width(); ++x) {
            const QRgb before = plain.pixel(x, y);
            const QRgb after = image.pixel(x, y);
            // Also keeps the index in range: the label is 24 pixels high, while rowColour has only
            // 20 or 13 entries.
            if (before != font || y >= rows) {
                QVERIFY2(after == before, qPrintable(Where(x, y, after, before)));
                continue;
            }
            // The first letter pixel sets the row's colour and the others in that row must match
            // it. Whether the colour is the right one is checked against the ramp further down.
            if (rowColour[y] == 0)
                rowColour[y] = after;
            QVERIFY2(after == rowColour[y], qPrintable(Where(x, y, after, rowColour[y])));
        }
    }
    if (wholeRows) {
        for (int x = 0; x < label.width(); ++x)
            QCOMPARE(image.pixel(x, 0), ColorToRGB(firstLast[0]));
    }
    if (label.Transparent()) {
        // Beneath the first rows the pattern shows, untouched by the gradient.
        QCOMPARE(image.pixel(label.width() - 1, 0), title.Beneath(label.width() - 1, 0));
    }
    // Row 0 has no letters of "Windows" at this size; the first and last rows that do are checked
    // against the ramp's ends through a label whose background is the font colour.
    Title solid(QStringLiteral("Windows"));
    // Setup goes first so that a changed font height carries over. The two calls after it then
    // override whatever it did to background and transparency, leaving each pixel in the font
    // colour.
    setup(*solid.Label);
    solid.Label->setColor(clNavy);
    solid.Label->setTransparent(false);
    solid.Label->setGFromColor(from);
    solid.Label->setGToColor(to);
    solid.Label->setGradation(true);
    const QImage ramp = solid.Label->DrawToImage();
    QCOMPARE(ramp.pixel(0, 0), ColorToRGB(firstLast[0]));
    QCOMPARE(ramp.pixel(0, rows - 1), ColorToRGB(firstLast[1]));
    // Ties the letters of the first label to the ramp of the second, skipping rows in which no
    // letter pixel was found.
    for (int y = 0; y < rows; ++y) {
        if (rowColour[y] != 0)
            QCOMPARE(rowColour[y], ramp.pixel(0, y));
    }
}

// Each row gives a setup, one write, a check of the stored value and the number of paints the
// write must cause. Shadow settings repaint only while the shadow is on and gradient colours only
// while the gradation is on, and writing an unchanged value counts like any other write.
void TestGraphicLabel::settersStoreAndRepaint_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Setup>("write");
    QTest::addColumn<std::function<bool(const TGraphicLabel &)>>("stored");
    QTest::addColumn<int>("paints");
    using Check = std::function<bool(const TGraphicLabel &)>;
    const Setup shadowOff = [](TGraphicLabel &l) { l.setShadow(false); };
    const Setup gradationOn = [](TGraphicLabel &l) { l.setGradation(true); };
    const Setup none = [](TGraphicLabel &) {};
    // The typed parameters turn the lambdas into the std::function types of the columns before
    // they are streamed.
    auto row = [](const char *name, Setup setup, Setup write, Check stored, int paints) {
        QTest::newRow(name) << setup << write << stored << paints;
    };
    // No setup is needed for the rows with a shadow, since the label is created directly, not
    // through Title, and starts with its shadow on.
    row(
        "Shadow unchanged still repaints", none, [](TGraphicLabel &l) { l.setShadow(true); },
        [](const TGraphicLabel &l) { return l.Shadow(); }, 1);
    row(
        "Shadow off repaints", none, [](TGraphicLabel &l) { l.setShadow(false); },
        [](const TGraphicLabel &l) { return !l.Shadow(); }, 1);
    row(
        "ShadowDistance with shadow", none, [](TGraphicLabel &l) { l.setShadowDistance(-4); },
        [](const TGraphicLabel &l) { return l.ShadowDistance() == -4; }, 1);
    row(
        "ShadowDistance without shadow: stored only", shadowOff,
        [](TGraphicLabel &l) { l.setShadowDistance(7); },
        [](const TGraphicLabel &l) { return l.ShadowDistance() == 7; }, 0);
    row(
        "ShadowColor unchanged with shadow", none,
        [](TGraphicLabel &l) { l.setShadowColor(clBtnShadow); },
        [](const TGraphicLabel &l) { return l.ShadowColor() == clBtnShadow; }, 1);
    row(
        "ShadowColor without shadow", shadowOff, [](TGraphicLabel &l) { l.setShadowColor(clRed); },
        [](const TGraphicLabel &l) { return l.ShadowColor() == clRed; }, 0);
    row(
        "RealShadow with shadow", none, [](TGraphicLabel &l) { l.setRealShadow(true); },
        [](const TGraphicLabel &l) { return l.RealShadow(); }, 1);
    row(
        "RealShadow without shadow", shadowOff, [](TGraphicLabel &l) { l.setRealShadow(true); },
        [](const TGraphicLabel &l) { return l.RealShadow(); }, 0);
    row(
        "GFromColor without gradation", none, [](TGraphicLabel &l) { l.setGFromColor(clRed); },
        [](const TGraphicLabel &l) { return l.GFromColor() == clRed; }, 0);
    row(
        "GFromColor with gradation", gradationOn, [](TGraphicLabel &l) { l.setGFromColor(clRed); },
        [](const TGraphicLabel &l) { return l.GFromColor() == clRed; }, 1);
    row(
        "GToColor unchanged with gradation", gradationOn,
        [](TGraphicLabel &l) { l.setGToColor(clBlack); },
        [](const TGraphicLabel &l) { return l.GToColor() == clBlack; }, 1);
    row(
        "GToColor without gradation", none, [](TGraphicLabel &l) { l.setGToColor(clAqua); },
        [](const TGraphicLabel &l) { return l.GToColor() == clAqua; }, 0);
    row(
        "Gradation on", none, [](TGraphicLabel &l) { l.setGradation(true); },
        [](const TGraphicLabel &l) { return l.Gradation(); }, 1);
    row(
        "Gradation on again", gradationOn, [](TGraphicLabel &l) { l.setGradation(true); },
        [](const TGraphicLabel &l) { return l.Gradation(); }, 1);
    row(
        "Gradation off does not repaint", gradationOn,
        [](TGraphicLabel &l) { l.setGradation(false); },
        [](const TGraphicLabel &l) { return !l.Gradation(); }, 0);
}

// Repainting at once: the paint has happened before the write returns.
void TestGraphicLabel::settersStoreAndRepaint()
{
    QFETCH(Setup, setup);
    QFETCH(Setup, write);
    using Check = std::function<bool(const TGraphicLabel &)>;
    QFETCH(Check, stored);
    QFETCH(int, paints);
    QWidget form;
    form.resize(120, 40);
    auto *label = new CountingGraphicLabel(&form);
    label->setCaption(QStringLiteral("Windows"));
    // Done before the form is shown, so paints caused by the setup itself are not part of the
    // count.
    setup(*label);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY(label->Paints > 0);
    // Lets paints still queued from showing the window run, so that they are included in the
    // starting count.
    QTest::qWait(20);
    const int before = label->Paints;
    // No events are processed between this write and the final comparison, so only paints made
    // inside the setter are counted; one queued for later would leave the rows that expect 1
    // failing.
    write(*label);
    QVERIFY(stored(*label));
    QCOMPARE(label->Paints - before, paints);
}

// Supplies main with an application object and runs the class. The moc file has to be included
// because a class with Q_OBJECT is defined in this source file, not in a header.
QTEST_MAIN(TestGraphicLabel)
#include "tst_tgrlabel.moc"
