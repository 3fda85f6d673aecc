/*
 * Exercises the label, panel, bevel, button, image and drive box controls, by what they paint and
 * by how they answer events. The paint tests render a control into an image and look for exact
 * colours, either at chosen pixels or through the extent of all pixels of one colour. The
 * behaviour tests put controls on a form, send them events and count signals with QSignalSpy.
 * Those counts add up through a test, so its steps depend on their order. Tests that move the
 * focus wait until the window is active, while those that need only a shown control wait for
 * exposure.
 */
#include "platform/bevel.h"
#include "platform/bitbtn.h"
#include "platform/drivecombobox.h"
#include "platform/image.h"
#include "platform/label.h"
#include "platform/panel.h"
#include "resources/movraresources.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The columns and rows that hold a pixel of the given colour.
struct Extent
{
    // The start values are such that the first matching pixel replaces all four; Right stays -1
    // when nothing matches.
    int Left = INT_MAX, Right = -1, Top = INT_MAX, Bottom = -1;
    bool Empty() const { return Right < 0; }
    // Both ends are included, so columns 3 to 5 give 3. The result has a meaning only when Empty()
    // is false.
    int Width() const { return Right - Left + 1; }
};

Extent ExtentOf(const QImage &image, QRgb colour)
{
    Extent extent;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The match is exact, alpha included, so the blended pixels at the edge of smoothed
            // text do not count.
            if (image.pixel(x, y) == colour) {
                extent.Left = qMin(extent.Left, x);
                extent.Right = qMax(extent.Right, x);
                extent.Top = qMin(extent.Top, y);
                extent.Bottom = qMax(extent.Bottom, y);
            }
        }
    }
    return extent;
}

// Turns a colour constant into the value QImage::pixel() returns for an opaque pixel, so that
// painted and expected colours can be compared directly.
QRgb Screen(TColor colour)
{
    return ColorToRGB(colour);
}

} // namespace

class TestStandardControls : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this once, before the first test.
    void initTestCase() { InitMovraResources(); }

    void labelPaint_data();
    void labelPaint();
    void labelAccelerator();
    void labelAutoSize_data();
    void labelAutoSize();
    void labelKeepsFormBoundsUntilShown();
    void heldLabel();

    void panelBevels_data();
    void panelBevels();
    void panelLendsItsColour();
    void bevelShapes_data();
    void bevelShapes();

    void bitBtnKinds_data();
    void bitBtnKinds();
    void bitBtnDialogKeys();

    void imagePaint_data();
    void imagePaint();
    void imageClicks();

    void driveBoxSelection();
    void driveBoxExit();
    void driveBoxWheel();
    void driveBoxFocusFrame();
    void driveBoxListOpensOnSelection();
};

void TestStandardControls::labelPaint_data()
{
    // Enumerations are stored as int and cast back in the test. QFETCH must name the same type as
    // the column.
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("left, opaque") << int(TLabel::taLeftJustify) << false << true;
    QTest::newRow("right, transparent") << int(TLabel::taRightJustify) << true << true;
    QTest::newRow("centred, opaque") << int(TLabel::taCenter) << false << true;
    QTest::newRow("disabled") << int(TLabel::taLeftJustify) << false << false;
}

void TestStandardControls::labelPaint()
{
    QFETCH(int, alignment);
    QFETCH(bool, transparent);
    QFETCH(bool, enabled);
    TLabel label;
    // The label must stay 120 pixels wide, since the positions checked below count on it.
    label.setAutoSize(false);
    label.resize(120, 16);
    label.setFont(TFont {QStringLiteral("MS Sans Serif"), -11, clRed, fsBold});
    label.setColor(clYellow);
    label.setAlignment(TLabel::TAlignment(alignment));
    label.setTransparent(transparent);
    label.setEnabled(enabled);
    label.setCaption(QStringLiteral("MMMM"));
    const QImage image = label.DrawToImage();

    // A disabled label must use clGrayText instead of its own font colour: one of the two colours
    // has to be present and the other entirely absent.
    const Extent text = ExtentOf(image, Screen(enabled ? clRed : clGrayText));
    QVERIFY(!text.Empty());
    QVERIFY(ExtentOf(image, Screen(enabled ? clGrayText : clRed)).Empty());
    switch (alignment) {
    case TLabel::taLeftJustify:
        QVERIFY(text.Left <= 2);
        break;
    case TLabel::taRightJustify:
        // The last column is 119, so at most two columns may stay free at the right.
        QVERIFY(text.Right >= 117);
        break;
    case TLabel::taCenter:
        // The middle of the text may be up to two pixels away from the middle of the 120.
        QVERIFY(qAbs((text.Left + text.Right) / 2 - 60) <= 2);
        break;
    }
    // Away from the text the label is its colour, or nothing when transparent.
    const QRgb corner = image.pixel(alignment == TLabel::taRightJustify ? 0 : 119, 15);
    // The corner is taken on the side the text leaves free: column 0 for right alignment,
    // otherwise column 119.
    if (transparent)
        QCOMPARE(qAlpha(corner), 0);
    else
        QCOMPARE(corner, Screen(clYellow));
}

void TestStandardControls::labelAccelerator()
{
    // Each call builds a new label with the same size and font, so the extents differ only through
    // the caption and the accelerator setting.
    auto extent = [](const QString &caption, bool accelerator) {
        TLabel label;
        label.setAutoSize(false);
        label.resize(100, 16);
        label.setFont(TFont {QStringLiteral("MS Sans Serif"), -11, clBlack, 0});
        label.setShowAccelChar(accelerator);
        label.setCaption(caption);
        return ExtentOf(label.DrawToImage(), Screen(clBlack));
    };
    // "&" marks the next letter and is not shown itself; without accelerators it is.
    const Extent plain = extent(QStringLiteral("W"), true);
    const Extent marked = extent(QStringLiteral("&W"), true);
    const Extent literal = extent(QStringLiteral("&W"), false);
    QCOMPARE(marked.Left, plain.Left);
    // The underline may be slightly wider than the letter, hence the two pixels of tolerance.
    QVERIFY(marked.Width() <= plain.Width() + 2);
    // The underline reaches below the letter, which shows that the mark was really drawn.
    QVERIFY(marked.Bottom > plain.Bottom);
    QVERIFY(literal.Width() > plain.Width() + 3);
}

void TestStandardControls::labelAutoSize_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("wordWrap");
    QTest::newRow("left keeps left edge") << int(TLabel::taLeftJustify) << false;
    QTest::newRow("right keeps right edge") << int(TLabel::taRightJustify) << false;
    QTest::newRow("word wrap keeps width") << int(TLabel::taLeftJustify) << true;
}

void TestStandardControls::labelAutoSize()
{
    QFETCH(int, alignment);
    QFETCH(bool, wordWrap);
    QWidget form;
    form.resize(400, 200);
    auto *label = new TLabel(&form);
    // Covers columns 200 to 259; these are the edges that have to hold when the width changes.
    label->setGeometry(200, 50, 60, 13);
    label->setAlignment(TLabel::TAlignment(alignment));
    label->setWordWrap(wordWrap);
    form.show();
    // The label fits itself to its caption only once it is shown, so captions set before this
    // point would leave the bounds alone.
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    if (wordWrap) {
        // The text wraps at the label's width, and the height follows the lines.
        label->setCaption(QStringLiteral("one two three four five six"));
        QCOMPARE(label->x(), 200);
        QVERIFY(label->width() <= 60);
        // At least three lines of an 11-pixel font.
        QVERIFY(label->height() >= 3 * 11);
        // The checks that follow are for a single line, where the width changes and the height
        // does not.
        return;
    }
    // First a caption that is narrower than the 60 pixels, then one that is wider, so that the
    // kept edge is checked both when shrinking and when growing.
    label->setCaption(QStringLiteral("0"));
    const QRect small = label->geometry();
    label->setCaption(QStringLiteral("2,129,920,000 and some words more"));
    const QRect large = label->geometry();
    QVERIFY(large.width() > small.width());
    QCOMPARE(large.height(), small.height());
    if (alignment == TLabel::taRightJustify) {
        // QRect::right() is the last column inside: 200 + 60 - 1 = 259.
        QCOMPARE(small.right(), 259);
        QCOMPARE(large.right(), 259);
    } else {
        QCOMPARE(small.left(), 200);
        QCOMPARE(large.left(), 200);
    }
    // The whole text shows: its last pixel lies inside the label.
    const Extent text = ExtentOf(label->DrawToImage(), Screen(label->FontColor()));
    QVERIFY(text.Right < label->width());
    // At most two empty columns may follow the text. In a label 50 wide, its last pixel must lie
    // in column 47, 48 or 49.
    QVERIFY(text.Right >= label->width() - 3);
}

void TestStandardControls::labelKeepsFormBoundsUntilShown()
{
    QWidget form;
    auto *label = new TLabel(&form);
    label->setGeometry(112, 73, 576, 24);
    // Alignment, caption and font height would each be a reason to fit the label again, yet none
    // may do so before the form is shown.
    label->setAlignment(TLabel::taCenter);
    label->setCaption(QStringLiteral("Short"));
    label->setFontHeight(-20);
    QCOMPARE(label->geometry(), QRect(112, 73, 576, 24));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Showing the form must not resize the label either; only the next change of the caption does.
    QCOMPARE(label->geometry(), QRect(112, 73, 576, 24));
    label->setCaption(QStringLiteral("Shorter"));
    QVERIFY(label->width() < 576);
}

void TestStandardControls::heldLabel()
{
    QWidget form;
    form.resize(300, 100);
    auto *label = new TLabel(&form);
    label->setGeometry(100, 10, 8, 13);
    label->setAlignment(TLabel::taRightJustify);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Counts the paint events that reach the label. It is declared after the form and so is
    // destroyed before it; Qt drops an event filter when the filter object goes.
    struct PaintCounter : QObject
    {
        int Paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // The comparison adds 1 for a paint event and 0 for others. Returning false lets the
            // event go on to the label.
            Paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    // Installed after the window is exposed, so that paints delivered before that are not counted.
    label->installEventFilter(&counter);

    label->Hold(true);
    for (int i = 1; i <= 50; ++i)
        label->setCaption(QString::number(i * 1000));
    // Asks for a repaint and lets the event loop run, so a paint that was not held back would be
    // delivered and counted here.
    label->Update();
    QCoreApplication::processEvents();
    QCOMPARE(label->geometry(), QRect(100, 10, 8, 13));
    QCOMPARE(counter.Paints, 0);

    label->Hold(false);
    // The release takes effect on the geometry at once. The right edge stays at 100 + 8 - 1 = 107,
    // and the label grows to the left to fit the last caption.
    QCOMPARE(label->geometry().right(), 107);
    QVERIFY(label->width() > 8);
    // The paint itself arrives through the event loop, so this waits for it.
    QTRY_VERIFY(counter.Paints > 0);
}

void TestStandardControls::panelBevels_data()
{
    QTest::addColumn<int>("outer");
    QTest::addColumn<int>("inner");
    QTest::addColumn<int>("bevelWidth");
    QTest::addColumn<QList<int>>("ring"); // top-left and bottom-right colour of each ring
    QTest::newRow("raised") << int(TPanel::bvRaised) << int(TPanel::bvNone) << 1
                            << QList<int> {clBtnHighlight, clBtnShadow};
    QTest::newRow("lowered") << int(TPanel::bvLowered) << int(TPanel::bvNone) << 1
                             << QList<int> {clBtnShadow, clBtnHighlight};
    // The outer bevel is listed first, because ring 0 lies at the panel's edge.
    QTest::newRow("raised, lowered inside")
        << int(TPanel::bvRaised) << int(TPanel::bvLowered) << 1
        << QList<int> {clBtnHighlight, clBtnShadow, clBtnShadow, clBtnHighlight};
    // A width of two is expected as two rings of the same pair of colours.
    QTest::newRow("two pixels wide")
        << int(TPanel::bvRaised) << int(TPanel::bvNone) << 2
        << QList<int> {clBtnHighlight, clBtnShadow, clBtnHighlight, clBtnShadow};
    // With an empty list the ring loop does not run, and the corner pixel (0, 0) itself must be
    // clBtnFace.
    QTest::newRow("no bevel") << int(TPanel::bvNone) << int(TPanel::bvNone) << 1 << QList<int> {};
}

void TestStandardControls::panelBevels()
{
    QFETCH(int, outer);
    QFETCH(int, inner);
    QFETCH(int, bevelWidth);
    QFETCH(QList<int>, ring);
    TPanel panel;
    panel.resize(40, 30);
    panel.setBevelOuter(TPanel::TPanelBevel(outer));
    panel.setBevelInner(TPanel::TPanelBevel(inner));
    panel.setBevelWidth(bevelWidth);
    // RGB32 makes pixel() report full alpha, as the expected colours have.
    const QImage image = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int rings = int(ring.size()) / 2;
    // Ring i lies i pixels in from each edge of the 40 x 30 panel, so its right column is 39 - i
    // and its bottom row 29 - i.
    for (int i = 0; i < rings; ++i) {
        const QRgb light = Screen(ring.at(2 * i));
        const QRgb dark = Screen(ring.at(2 * i + 1));
        QCOMPARE(image.pixel(i, i), light);
        QCOMPARE(image.pixel(20, i), light);
        QCOMPARE(image.pixel(i, 15), light);
        QCOMPARE(image.pixel(39 - i, 15), dark);
        QCOMPARE(image.pixel(20, 29 - i), dark);
        QCOMPARE(image.pixel(39 - i, 29 - i), dark);
        // The corners top-right and bottom-left belong to the dark edges.
        QCOMPARE(image.pixel(39 - i, i), dark);
        QCOMPARE(image.pixel(i, 29 - i), dark);
    }
    // The first pixel inside the last ring: a ring too many would cover it.
    QCOMPARE(image.pixel(rings, rings), Screen(clBtnFace));
    QCOMPARE(image.pixel(20, 15), Screen(clBtnFace));
}

void TestStandardControls::panelLendsItsColour()
{
    // The label is never given a colour of its own, so Color() has to answer with that of the
    // panel it sits on.
    TPanel panel;
    panel.setColor(clAqua);
    auto *label = new TLabel(&panel);
    QCOMPARE(label->Color(), clAqua);
    const QImage image = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.pixel(20, 15), Screen(clAqua));
}

void TestStandardControls::bevelShapes_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("style");
    // Pixels (x, y, colour) of a 20 x 10 bevel; -1 stands for untouched.
    QTest::addColumn<QList<QList<int>>>("pixels");
    // Must stay equal to the -1 that bevelShapes() tests for, and must not be the value of a
    // colour used in these rows.
    const int untouched = -1;
    QTest::newRow("raised top line")
        << int(TBevel::bsTopLine) << int(TBevel::bsRaised)
        << QList<QList<int>> {{0, 0, clBtnHighlight}, {19, 0, clBtnHighlight}, {5, 1, clBtnShadow},
               {5, 2, untouched}};
    // The line is two pixels thick and takes the last rows, 8 and 9 of a height of 10; row 7 must
    // be left alone.
    QTest::newRow("lowered bottom line")
        << int(TBevel::bsBottomLine) << int(TBevel::bsLowered)
        << QList<QList<int>> {{5, 8, clBtnShadow}, {5, 9, clBtnHighlight}, {5, 7, untouched}};
    // A single ring, in which the corner at the top right takes the colour of the right and bottom
    // edges.
    QTest::newRow("lowered box") << int(TBevel::bsBox) << int(TBevel::bsLowered)
                                 << QList<QList<int>> {{0, 0, clBtnShadow}, {0, 5, clBtnShadow},
                                        {19, 5, clBtnHighlight}, {10, 9, clBtnHighlight},
                                        {19, 0, clBtnHighlight}, {5, 5, untouched}};
    QTest::newRow("raised left line")
        << int(TBevel::bsLeftLine) << int(TBevel::bsRaised)
        << QList<QList<int>> {{0, 9, clBtnHighlight}, {1, 0, clBtnShadow}, {2, 5, untouched}};
    // Two rings, one inside the other, with the colours exchanged: going in from the top left the
    // order is shadow, highlight, and from the bottom right it is highlight, shadow.
    QTest::newRow("lowered frame")
        << int(TBevel::bsFrame) << int(TBevel::bsLowered)
        << QList<QList<int>> {{0, 0, clBtnShadow}, {1, 1, clBtnHighlight}, {19, 9, clBtnHighlight},
               {18, 8, clBtnShadow}, {5, 5, untouched}};
}

void TestStandardControls::bevelShapes()
{
    QFETCH(int, shape);
    QFETCH(int, style);
    QFETCH(QList<QList<int>>, pixels);
    TBevel bevel;
    bevel.resize(20, 10);
    bevel.setShape(TBevel::TBevelShape(shape));
    bevel.setStyle(TBevel::TBevelStyle(style));
    // Pixels the bevel does not paint keep an alpha of 0 in this image, which is how the loop
    // recognises untouched ones.
    const QImage image = bevel.DrawToImage();
    for (const QList<int> &pixel : pixels) {
        const QRgb actual = image.pixel(pixel.at(0), pixel.at(1));
        // One data row checks several pixels, so the failure message has to name the position.
        const QString where = QStringLiteral("(%1, %2)").arg(pixel.at(0)).arg(pixel.at(1));
        if (pixel.at(2) == -1)
            QVERIFY2(qAlpha(actual) == 0, qPrintable(where));
        else
            QVERIFY2(actual == Screen(pixel.at(2)), qPrintable(where));
    }
}

void TestStandardControls::bitBtnKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("isCancel");
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<int>("modalResult");
    QTest::addColumn<bool>("glyph");
    QTest::newRow("cancel") << int(TBitBtn::bkCancel) << QStringLiteral("Cancel") << true << false
                            << 2 << true;
    QTest::newRow("help") << int(TBitBtn::bkHelp) << QStringLiteral("&Help") << false << false << 0
                          << true;
    QTest::newRow("ok") << int(TBitBtn::bkOK) << QStringLiteral("OK") << false << true << 1
                        << false;
    // The custom kind brings nothing along: no caption, no role, a modal result of 0 and no glyph.
    QTest::newRow("custom") << int(TBitBtn::bkCustom) << QString() << false << false << 0 << false;
}

void TestStandardControls::bitBtnKinds()
{
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(bool, isCancel);
    QFETCH(bool, isDefault);
    QFETCH(int, modalResult);
    QFETCH(bool, glyph);
    TBitBtn button;
    // This one call has to set the caption, both roles, the modal result and the icon.
    button.setKind(TBitBtn::TBitBtnKind(kind));
    QCOMPARE(button.Caption(), caption);
    QCOMPARE(button.Cancel(), isCancel);
    QCOMPARE(button.Default(), isDefault);
    QCOMPARE(button.ModalResult(), modalResult);
    QCOMPARE(!button.icon().isNull(), glyph);
    // A caption set after the kind replaces the standard one and keeps the role.
    button.setCaption(QStringLiteral("&Abort"));
    QCOMPARE(button.text(), QStringLiteral("&Abort"));
    QCOMPARE(button.Cancel(), isCancel);

    // Only the part before the bar becomes the tool tip, and the carriage return in it becomes a
    // line feed.
    button.setHint(QStringLiteral("Stop it\rnow|and say why"));
    QCOMPARE(button.toolTip(), QStringLiteral("Stop it\nnow"));
}

void TestStandardControls::bitBtnDialogKeys()
{
    QWidget form;
    auto *exit = new TBitBtn(&form);
    // Made the default button directly, without a kind, while the next button gets its cancel role
    // from its kind.
    exit->setDefaultButton(true);
    auto *cancel = new TBitBtn(&form);
    cancel->setKind(TBitBtn::bkCancel);
    auto *other = new TBitBtn(&form);
    form.show();
    QSignalSpy exits(exit, &QPushButton::clicked);
    QSignalSpy cancels(cancel, &QPushButton::clicked);
    QSignalSpy others(other, &QPushButton::clicked);

    // Hands the key straight to DialogKey() with the form, and returns whether it was used. No
    // focus is involved, so the test need not wait for an active window.
    auto key = [&](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, code, modifiers);
        return TBitBtn::DialogKey(&form, &event);
    };
    QVERIFY(key(Qt::Key_Return));
    QVERIFY(key(Qt::Key_Enter, Qt::KeypadModifier));
    QVERIFY(key(Qt::Key_Escape));
    // Enter counts with no modifier or from the keypad, but not together with Alt.
    QVERIFY(!key(Qt::Key_Return, Qt::AltModifier));
    QVERIFY(!key(Qt::Key_Space));
    // The two clicks come from Return and from the keypad's Enter.
    QCOMPARE(exits.size(), 2);
    QCOMPARE(cancels.size(), 1);
    exit->setEnabled(false);
    // With its default button disabled, the form must report the key as unused rather than swallow
    // it.
    QVERIFY(!key(Qt::Key_Return));
    QCOMPARE(exits.size(), 2);

    // A focused button takes Enter for itself.
    QTest::keyClick(other, Qt::Key_Return);
    QCOMPARE(others.size(), 1);
}

void TestStandardControls::imagePaint_data()
{
    QTest::addColumn<bool>("stretch");
    QTest::addColumn<QSize>("size");

    // Larger than the 3 x 2 picture in both directions, so columns 3 and 4 and rows 2 and 3 have
    // to stay transparent.
    QTest::newRow("own size, larger control") << false << QSize(5, 4);
    QTest::newRow("own size, smaller control") << false << QSize(2, 1);
    QTest::newRow("stretched wider and taller") << true << QSize(7, 5);
    QTest::newRow("stretched narrower and shorter") << true << QSize(2, 1);
}

void TestStandardControls::imagePaint()
{
    QFETCH(bool, stretch);
    QFETCH(QSize, size);

    // A 3 x 2 picture, one colour a pixel, loaded from a file as a form names it.
    const QRgb colours[2][3] = {
        {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}, {0xFF000000, 0xFFFFFFFF, 0xFF808080}};
    // Saved as PNG, which is lossless, so the colours can be compared exactly after loading.
    QImage picture(3, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            picture.setPixel(x, y, colours[y][x]);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    QVERIFY(picture.save(path));

    TImage image;
    image.setPicture(path);
    image.setStretch(stretch);
    image.resize(size);
    const QImage face = image.DrawToImage();

    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // A stretch takes whole source pixels, rounding down; unstretched, what the picture
            // does not cover stays transparent.
            const int sx = stretch ? x * 3 / size.width() : x;
            // For a width of 7 the source columns are 0, 0, 0, 1, 1, 2, 2, and for a height of 5
            // the rows are 0, 0, 0, 1, 1.
            const int sy = stretch ? y * 2 / size.height() : y;
            // The range check guards the table as well: without stretching, sx and sy run past its
            // three columns and two rows.
            const QRgb expected = sx < 3 && sy < 2 ? colours[sy][sx] : 0;
            QCOMPARE(face.pixel(x, y), expected);
        }
    }

    TImage missing;
    missing.setPicture(dir.filePath(QStringLiteral("none.png")));
    // The path is kept even though the file does not exist; only the image is null, and drawing it
    // paints nothing.
    QCOMPARE(missing.Picture(), dir.filePath(QStringLiteral("none.png")));
    QVERIFY(missing.PictureImage().isNull());
    QCOMPARE(missing.DrawToImage().pixel(0, 0), 0u);
}

void TestStandardControls::imageClicks()
{
    QWidget form;
    form.resize(100, 100);
    auto *image = new TImage(&form);
    image->setGeometry(10, 10, 40, 40);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QSignalSpy clicks(image, &TImage::OnClick);

    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(clicks.size(), 1);
    QTest::mouseClick(image, Qt::RightButton, {}, QPoint(20, 20));
    QCOMPARE(clicks.size(), 1);
    // Pressed on the picture but released beside it: no click.
    QTest::mousePress(image, Qt::LeftButton, {}, QPoint(20, 20));
    // Positions are relative to the control, which is 40 wide, so column 60 lies outside it.
    QTest::mouseRelease(image, Qt::LeftButton, {}, QPoint(60, 20));
    QCOMPARE(clicks.size(), 1);
    image->setEnabled(false);
    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(clicks.size(), 1);
}

void TestStandardControls::driveBoxSelection()
{
    TDriveComboBox box;
    QSignalSpy changes(&box, &TDriveComboBox::OnChange);
    QCOMPARE(box.VolumeRoot(), QByteArray());
    box.SetVolumes({{"/", "/  [ext4]"}, {"/home", "/home  [xfs]"}});
    QCOMPARE(box.VolumeRoot(), QByteArray("/"));
    QCOMPARE(box.currentText(), QStringLiteral("/  [ext4]"));
    // Filling the empty box selects the first volume and reports that as one change.
    QCOMPARE(changes.size(), 1);

    QVERIFY(box.SetVolumeRoot("/home"));
    QCOMPARE(changes.size(), 2);
    // An unknown root is refused, and the selection stays as it was.
    QVERIFY(!box.SetVolumeRoot("/nowhere"));
    QCOMPARE(box.VolumeRoot(), QByteArray("/home"));

    // A new list that still holds the selected root keeps it and changes nothing.
    box.SetVolumes({{"/boot", "/boot"}, {"/home", "/home"}});
    QCOMPARE(box.VolumeRoot(), QByteArray("/home"));
    QCOMPARE(changes.size(), 2);
    // The selected root is gone from the new list, so the first entry takes over, and that is one
    // change.
    box.SetVolumes({{"/boot", "/boot"}});
    QCOMPARE(box.VolumeRoot(), QByteArray("/boot"));
    QCOMPARE(changes.size(), 3);
    // Emptying the list is a change too, from /boot to no volume.
    box.SetVolumes({});
    QCOMPARE(box.VolumeRoot(), QByteArray());
    QCOMPARE(changes.size(), 4);

    box.setHint(QStringLiteral("Select Drive to Scan|long"));
    QCOMPARE(box.toolTip(), QStringLiteral("Select Drive to Scan"));
}

void TestStandardControls::driveBoxExit()
{
    QWidget form;
    auto *box = new TDriveComboBox(&form);
    box->SetVolumes({{"/", "/"}});
    auto *button = new TBitBtn(&form);
    form.show();
    form.activateWindow();
    // Focus events are delivered only in an active window; without this wait the exits could not
    // be counted.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QSignalSpy exits(box, &TDriveComboBox::OnExit);
    // Created after SetVolumes(), so the change from the first filling is not in the count.
    QSignalSpy changes(box, &TDriveComboBox::OnChange);

    box->setFocus(Qt::TabFocusReason);
    button->setFocus(Qt::TabFocusReason);
    QCOMPARE(exits.size(), 1);
    box->setFocus(Qt::MouseFocusReason);
    button->setFocus(Qt::MouseFocusReason);
    QCOMPARE(exits.size(), 2);
    // Its own list popping up is no leaving.
    box->setFocus(Qt::TabFocusReason);
    // Sent by hand to imitate the opening of a popup; the focus itself stays in the box.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(box, &popup);
    QCOMPARE(exits.size(), 2);
    QCOMPARE(changes.size(), 0);

    // Peeking at the list, which asks the source again, and closing it with Esc changes
    // nothing; a volume mounted meanwhile is offered.
    int asked = 0;
    // The source offers the current volume and a new one. It counts its calls, so that asking more
    // than once for a single opening would show.
    box->SetVolumeSource([&asked] {
        ++asked;
        return QList<TDriveComboBox::TVolumeEntry> {{"/", "/"}, {"/media/new", "/media/new"}};
    });
    box->setFocus(Qt::MouseFocusReason);
    box->showPopup();
    QVERIFY(box->view()->isVisible());
    QCOMPARE(asked, 1);
    QCOMPARE(box->count(), 2);
    QTest::keyClick(box->view(), Qt::Key_Escape);
    // The list may take a moment to close, so this polls instead of checking once.
    QTRY_VERIFY(!box->view()->isVisible());
    QCOMPARE(box->VolumeRoot(), QByteArray("/"));
    QCOMPARE(exits.size(), 2);
    // The list was replaced when it opened, but the selected root is still in it, so no change is
    // reported.
    QCOMPARE(changes.size(), 0);
    // A real move of the focus after the popup still counts, as the third exit.
    button->setFocus(Qt::MouseFocusReason);
    QCOMPARE(exits.size(), 3);
}

// The box that holds the focus when its window first shows draws it, as one that got it by Tab.
void TestStandardControls::driveBoxFocusFrame()
{
    QWidget form;
    auto *box = new TDriveComboBox(&form);
    box->SetVolumes({{"/", "/  [ext4]"}});
    auto *button = new TBitBtn(&form);
    button->move(0, 40);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The box must be without focus for the reference picture. OtherFocusReason is used in both
    // steps so that neither looks like a keyboard action.
    button->setFocus(Qt::OtherFocusReason);
    const QImage without = box->grab().toImage();
    box->setFocus(Qt::OtherFocusReason);
    QVERIFY(box->hasFocus());
    // Qt sets this attribute when the focus moves by keyboard. It must be off here, or the frame
    // could be put down to that.
    QVERIFY(!form.testAttribute(Qt::WA_KeyboardFocusChange));
    const QImage with = box->grab().toImage();
    QVERIFY(with != without);
}

// The list drops below the box and opens with the selected volume highlighted, also under a
// pointer that stands still where the list opens (the window system then reports a move); a real
// move highlights the row under the pointer.
void TestStandardControls::driveBoxListOpensOnSelection()
{
    QWidget form;
    auto *box = new TDriveComboBox(&form);
    box->SetVolumes({{"/a", "/a"}, {"/b", "/b"}, {"/c", "/c"}, {"/d", "/d"}});
    // Selects the third entry, row 2, so that an opening on the first row would be noticed.
    QVERIFY(box->SetVolumeRoot("/c"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    box->showPopup();
    QVERIFY(box->view()->isVisible());
    QCOMPARE(box->view()->currentIndex().row(), 2);
    // It drops below the box, though the selected entry is the third.
    const QRect list = box->view()->window()->geometry();
    QCOMPARE(list.top(), box->mapToGlobal(QPoint(0, box->height())).y());
    QCOMPARE(list.left(), box->mapToGlobal(QPoint(0, 0)).x());

    // An item view gets its mouse events through its viewport, so the moves are sent there.
    QWidget *viewport = box->view()->viewport();
    const QPoint overFirst = box->view()->visualRect(box->model()->index(0, 0)).center();
    // Each event claims to be over the first row and only the global position varies, so the box
    // has to tell a real move by that position. The actual pointer is not moved.
    const auto move = [viewport, overFirst](QPoint global) {
        QMouseEvent event(
            QEvent::MouseMove, overFirst, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    // The global position is where the pointer already stands, so the highlight must stay on row
    // 2.
    move(QCursor::pos());
    QCOMPARE(box->view()->currentIndex().row(), 2);
    // Three pixels away in both directions counts as a real move, and the row under the event
    // takes the highlight.
    move(QCursor::pos() + QPoint(3, 3));
    QCOMPARE(box->view()->currentIndex().row(), 0);
    box->hidePopup();
}

// The mouse wheel turned over the box while another control has the focus goes by: it neither
// picks another volume, which would clear the window's results, nor takes the focus. With the
// focus in the box, the wheel steps through the list.
void TestStandardControls::driveBoxWheel()
{
    QWidget form;
    auto *box = new TDriveComboBox(&form);
    box->SetVolumes({{"/", "/"}, {"/home", "/home"}, {"/boot", "/boot"}});
    auto *button = new TBitBtn(&form);
    button->move(0, 40);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    button->setFocus(Qt::TabFocusReason);
    // The spies start after the list is filled and the focus is on the button, so both counts
    // begin at 0.
    QSignalSpy changes(box, &TDriveComboBox::OnChange);
    QSignalSpy exits(box, &TDriveComboBox::OnExit);

    // Builds a wheel event at the middle of the box and sends it there directly, whichever control
    // has the focus. A delta of 120 is one notch, and a negative one turns towards the user.
    const auto turn = [box](int delta) {
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
    };
    turn(-120);
    QCOMPARE(box->VolumeRoot(), QByteArray("/"));
    QCOMPARE(changes.size(), 0);
    QVERIFY(button->hasFocus());

    box->setFocus(Qt::TabFocusReason);
    turn(-120);
    // One notch down moves one entry on, from / to /home, and is reported as a single change.
    QCOMPARE(box->VolumeRoot(), QByteArray("/home"));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(exits.size(), 0);
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestStandardControls)
#include "tst_stdctrls.moc"
