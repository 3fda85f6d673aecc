/*
 * Exercises TGraphicControl through a subclass that counts calls to its overridden hooks and
 * records the canvas settings each paint starts with. Every test builds its own widgets on the
 * stack, so no state passes from one to the next. Pixels are read from the off-screen image of
 * DrawToImage, from a grab of the shown window or back from a control's canvas. Tests that count
 * paints in a shown window first wait for exposure and a first paint, then let the event loop
 * settle before taking a baseline.
 */
#include "platform/bitmap.h"
#include "platform/control.h"
#include "tests/support/checkerboard.h"

#include <QPainter>
#include <QtTest>

namespace {

class Probe : public TGraphicControl
{
public:
    using TGraphicControl::TGraphicControl;
    int Paints = 0;
    int TextChanges = 0;
    int FontChanges = 0;
    // May stay empty: Paint tests it first, since calling an empty std::function throws. A lambda
    // that captures locals by reference needs them alive for as long as the probe can paint.
    std::function<void(TCanvas &)> Draw;
    TFont FontAtPaint;
    TColor BrushAtPaint = 0;

protected:
    void Paint() override
    {
        ++Paints;
        // Copied before Draw runs, because Draw may set its own brush; the copies hold what the
        // control itself put on the canvas.
        FontAtPaint = Canvas().Font;
        BrushAtPaint = Canvas().Brush.Color;
        if (Draw) {
            Draw(Canvas());
        }
    }
    void TextChanged() override { ++TextChanges; }
    void FontChanged() override { ++FontChanges; }
};

} // namespace

class TestControl : public QObject
{
    Q_OBJECT

private slots:
    void captionIsCutAndNotifiesOnChange();
    // Qt Test pairs this with hints() by the _data suffix and runs hints() once per row, so the
    // two names must change together.
    void hints_data();
    void hints();
    void fontIsInheritedWhileParentFont();
    void fontPropertiesTurnParentFontOff();
    void colourIsInheritedWhileParentColor();
    void showHintFollowsParent();
    void untouchedPixelsStayTransparent();
    void transparentControlSeesWhatLiesBeneath();
    void repaintPaintsAtOnceInvalidateLater();
    void drawingOutsidePaintShowsWithoutRepaint();
};

void TestControl::captionIsCutAndNotifiesOnChange()
{
    Probe probe;
    probe.setCaption(QStringLiteral("READY"));
    QCOMPARE(probe.TextChanges, 1);
    probe.setCaption(QStringLiteral("READY"));
    QCOMPARE(probe.TextChanges, 1);
    // The 300 characters are cut to 255, and the result differs from READY, so the count goes from
    // 1 to 2.
    probe.setCaption(QString(300, QLatin1Char('x')));
    QCOMPARE(probe.Caption().size(), 255);
    QCOMPARE(probe.TextChanges, 2);
    // The same long text again, cut the same way, is no change.
    probe.setCaption(QString(280, QLatin1Char('x')));
    QCOMPARE(probe.TextChanges, 2);
    QCOMPARE(probe.property("Caption").toString().size(), 255);
}

void TestControl::hints_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("shortHint");
    QTest::addColumn<QString>("longHint");
    // Without a bar the whole text serves as both the short and the long hint.
    QTest::newRow("no bar") << "the current drive"
                            << "the current drive"
                            << "the current drive";
    QTest::newRow("short and long") << "Isis, Moon Goddess|Isis, Moon Goddess"
                                    << "Isis, Moon Goddess"
                                    << "Isis, Moon Goddess";
    // A lone \r and the pair \r\n each give a single \n. The bar at the end makes the long hint
    // empty; it does not fall back to the short one.
    QTest::newRow("carriage returns become line breaks")
        << "Shows how full\rthe disk is.\r\n(not counting)|"
        << "Shows how full\nthe disk is.\n(not counting)"
        << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestControl::hints()
{
    QFETCH(QString, hint);
    QFETCH(QString, shortHint);
    QFETCH(QString, longHint);
    Probe probe;
    probe.setHint(hint);
    // The stored hint keeps its bar and carriage returns; splitting and conversion show only in
    // the tool tip and in LongHint.
    QCOMPARE(probe.Hint(), hint);
    QCOMPARE(probe.toolTip(), shortHint);
    QCOMPARE(TGraphicControl::LongHint(hint), longHint);
}

void TestControl::fontIsInheritedWhileParentFont()
{
    // Declared before its children, so they are destroyed first and detach themselves; in the
    // other order the form would delete objects that live on the stack.
    QWidget form;
    const TFont formFont {QStringLiteral("MS Sans Serif"), -11, clBlack, fsBold};
    SetFormFont(&form, formFont);
    Probe panel(&form);
    Probe label(&panel);
    QVERIFY(label.ParentFont());
    // The font reaches the label through the panel, which is itself still inheriting.
    QCOMPARE(label.Font(), formFont);

    const TFont panelFont {QStringLiteral("System"), -17, clGreen, fsBold};
    panel.setFont(panelFont);
    QVERIFY(!panel.ParentFont());
    QCOMPARE(label.Font(), panelFont);

    // The canvas starts each paint with the control's font and colour.
    label.DrawToImage();
    QCOMPARE(label.FontAtPaint, panelFont);

    // Turning ParentFont off keeps the font the control had.
    label.setParentFont(false);
    // The label is detached here, so the panel's change must pass it by until ParentFont is turned
    // on again, when it takes the panel's present font.
    panel.setFont(formFont);
    QCOMPARE(label.Font(), panelFont);
    label.setParentFont(true);
    QCOMPARE(label.Font(), formFont);

    QWidget bare;
    Probe orphan(&bare);
    QCOMPARE(orphan.Font(), TFont());
}

void TestControl::fontPropertiesTurnParentFontOff()
{
    QWidget form;
    SetFormFont(&form, TFont {QStringLiteral("MS Sans Serif"), -11, clBlack, fsBold});
    Probe gauge(&form);
    // As a form loader sets them, one property at a time.
    QVERIFY(gauge.setProperty("FontName", QStringLiteral("MS Sans Serif")));
    QVERIFY(gauge.setProperty("FontHeight", -12));
    QVERIFY(gauge.setProperty("FontColor", clFuchsia));
    QVERIFY(gauge.setProperty("FontStyle", int(fsBold)));
    QVERIFY(!gauge.ParentFont());
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(gauge.Font(), (TFont {QStringLiteral("MS Sans Serif"), -12, clFuchsia, fsBold}));
    // Only a lower bound: how many of the four settings notify is left open. The exact check
    // follows, where setting the same height again must add nothing.
    QVERIFY(gauge.FontChanges >= 1);
    const int changes = gauge.FontChanges;
    gauge.setFontHeight(-12);
    QCOMPARE(gauge.FontChanges, changes);
}

void TestControl::colourIsInheritedWhileParentColor()
{
    QWidget form;
    Probe panel(&form);
    Probe label(&panel);
    QCOMPARE(label.Color(), clBtnFace);
    SetFormColor(&form, clGray);
    QCOMPARE(label.Color(), clGray);
    panel.setColor(clBlack);
    QCOMPARE(label.Color(), clBlack);
    label.DrawToImage();
    QCOMPARE(label.BrushAtPaint, clBlack);
    label.setColor(clRed);
    QVERIFY(!label.ParentColor());
    QCOMPARE(label.Color(), clRed);
}

void TestControl::showHintFollowsParent()
{
    QWidget form;
    Probe label(&form);
    QVERIFY(label.ShowHint());
    // QWidget declares no such property, so this creates a dynamic one, which the label's ShowHint
    // then follows.
    form.setProperty("ShowHint", false);
    QVERIFY(!label.ShowHint());
    label.setShowHint(true);
    QVERIFY(!label.ParentShowHint());
    QVERIFY(label.ShowHint());
}

void TestControl::untouchedPixelsStayTransparent()
{
    Probe probe;
    probe.resize(10, 6);
    probe.Draw = [](TCanvas &canvas) {
        canvas.Brush.Color = clRed;
        // Right and bottom are exclusive here: columns 2 to 4 and rows 1 to 2 are filled, the same
        // area as QRect(2, 1, 3, 2) below.
        canvas.FillRect(Rect(2, 1, 5, 3));
    };
    const QImage face = probe.DrawToImage();
    QCOMPARE(face.size(), QSize(10, 6));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool drawn = QRect(2, 1, 3, 2).contains(x, y);
            QCOMPARE(face.pixel(x, y), drawn ? 0xFFFF0000u : 0x00000000u);
        }
    }
}

void TestControl::transparentControlSeesWhatLiesBeneath()
{
    // The face of a control that is not opaque holds the parent's pattern and the siblings below
    // it (a plain widget and a control), so a copy into a scratch bitmap and a BrushCopy back keyed
    // on aqua recolour exactly the aqua pixels beneath; the sibling created after the probe lies
    // above it and is not seen.
    Checkerboard form;
    form.resize(60, 40);
    QWidget below(&form);
    below.setGeometry(20, 10, 6, 4);
    below.setAutoFillBackground(true);
    below.setPalette(QPalette(QColor(ColorToRGB(clGreen))));
    Probe lower(&form);
    lower.setGeometry(12, 14, 5, 3);
    lower.Draw = [](TCanvas &canvas) {
        canvas.Brush.Color = clYellow;
        canvas.FillRect(QRect(0, 0, 5, 3));
    };
    Probe probe(&form);
    probe.setGeometry(10, 5, 30, 20);
    QWidget above(&form);
    above.setGeometry(30, 15, 6, 4);
    above.setAutoFillBackground(true);
    above.setPalette(QPalette(QColor(ColorToRGB(clBlue))));
    TColor seenAtOrigin = clBlack;
    probe.Draw = [&](TCanvas &canvas) {
        // Read before anything is drawn, so it holds the form's own pixel at (10, 5), where the
        // probe's corner lies.
        seenAtOrigin = canvas.Pixel(0, 0);
        TBitmap scratch(30, 20);
        scratch.Canvas().CopyRect(QRect(0, 0, 30, 20), canvas, QRect(0, 0, 30, 20));
        canvas.Brush.Color = clRed;
        canvas.BrushCopy(QRect(0, 0, 30, 20), scratch, QRect(0, 0, 30, 20), clAqua);
    };
    auto expected = [](int x, int y) {
        if (QRect(20, 10, 6, 4).contains(x, y)) {
            return ColorToRGB(clGreen);
        }
        if (QRect(12, 14, 5, 3).contains(x, y)) {
            return ColorToRGB(clYellow);
        }
        const QRgb pattern = Checkerboard::At(x, y);
        return pattern == ColorToRGB(clAqua) ? ColorToRGB(clRed) : pattern;
    };
    // Loops in the probe's coordinates; adding (10, 5) gives those of the form, which expected()
    // and covered use. The origin is where the probe starts within the image. Returns an empty
    // string on a full match, otherwise the first differing pixel with its colour in hex.
    auto check = [&](const QImage &image, QPoint origin, const QRect &covered = QRect()) {
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 30; ++x) {
                if (covered.contains(x + 10, y + 5)) {
                    continue;
                }
                const QRgb actual = image.pixel(origin.x() + x, origin.y() + y);
                if (actual != expected(x + 10, y + 5)) {
                    return QStringLiteral("(%1, %2): %3").arg(x).arg(y).arg(actual, 8, 16);
                }
            }
        }
        return QString();
    };

    const QImage face = probe.DrawToImage();
    QCOMPARE(seenAtOrigin, RGBToColor(Checkerboard::At(10, 5)));
    QCOMPARE(check(face, QPoint(0, 0)), QString());

    // Shown, the window draws the same, with the sibling above on top.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY(probe.Paints > 0);
    // RGB32 reads back with full alpha, so whole QRgb values can be compared.
    const QImage window = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(check(window, QPoint(10, 5), above.geometry()), QString());
    // This point lies inside the sibling above, the area the check has just skipped.
    QCOMPARE(window.pixel(31, 16), ColorToRGB(clBlue));

    // A control below is seen as it shows now, without being painted anew: what it drew outside
    // a paint stays beneath the transparent one.
    QTest::qWait(20);
    const int lowerPaints = lower.Paints;
    lower.Canvas().SetPixel(0, 0, clBlack);
    probe.Repaint();
    QCOMPARE(lower.Paints, lowerPaints);
    // The lower control's corner is at (12, 14) in the form, which is (2, 9) from the probe's
    // corner at (10, 5).
    QCOMPARE(probe.Canvas().Pixel(2, 9), clBlack);
    // Gives a deferred paint the chance to run, so the second count also rules out a late one.
    QTest::qWait(30);
    QCOMPARE(lower.Paints, lowerPaints);
    QCOMPARE(lower.Canvas().Pixel(0, 0), clBlack);
}

void TestControl::repaintPaintsAtOnceInvalidateLater()
{
    QWidget form;
    form.resize(100, 60);
    Probe probe(&form);
    probe.resize(40, 20);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY(probe.Paints > 0);
    QTest::qWait(20);
    const int before = probe.Paints;
    probe.Repaint();
    QCOMPARE(probe.Paints, before + 1);
    probe.Invalidate();
    // No events have been handled since Invalidate, so the count must not have moved; the next
    // line runs the event loop until the paint arrives.
    QCOMPARE(probe.Paints, before + 1);
    QTRY_COMPARE(probe.Paints, before + 2);

    // A hidden control does not paint.
    probe.hide();
    probe.Repaint();
    QCOMPARE(probe.Paints, before + 2);
}

void TestControl::drawingOutsidePaintShowsWithoutRepaint()
{
    QWidget form;
    form.resize(60, 40);
    Probe probe(&form);
    probe.resize(20, 10);
    probe.Draw = [](TCanvas &canvas) {
        canvas.Brush.Color = clWhite;
        canvas.FillRect(Rect(0, 0, 20, 10));
    };
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY(probe.Paints > 0);
    QTest::qWait(20);
    const int paints = probe.Paints;
    probe.Canvas().SetPixel(3, 4, clRed);
    // A paint caused by the pixel write would arrive during this wait and raise the count.
    QTest::qWait(30);
    QCOMPARE(probe.Paints, paints);
    QCOMPARE(probe.Canvas().Pixel(3, 4), clRed);
    QCOMPARE(probe.Canvas().Pixel(4, 4), clWhite);
    // The next full paint draws the control anew, as a paint message would.
    probe.Invalidate();
    QTRY_COMPARE(probe.Paints, paints + 1);
    // Draw fills the whole face white again, so the red pixel is gone.
    QCOMPARE(probe.Canvas().Pixel(3, 4), clWhite);
}

QTEST_MAIN(TestControl)
#include "tst_control.moc"
