#include "controls/rzlabel.h"
#include "tests/support/checkerboard.h"

#include <QPainter>
#include <QtTest>

#include <functional>

namespace {

const TFont CaptionFont {QStringLiteral("MS Sans Serif"), -11, clNavy, fsBold};

class CountingRzLabel : public TRzLabel
{
public:
    using TRzLabel::TRzLabel;
    int Paints = 0;

protected:
    void Paint() override
    {
        ++Paints;
        TRzLabel::Paint();
    }
};

// Where the plain caption puts its ink, drawn into an image one pixel larger on every side than
// the label, with the label's rectangle at (1, 1): ink(x + 1, y + 1) is the caption's own pixel
// (x, y), ink(x, y) the down-right copy's and ink(x + 2, y + 2) the up-left copy's. Ink that
// falls outside the label's rectangle is cut, as the label's own drawing cuts it.
QImage Ink(const QString &caption, QSize size, unsigned flags)
{
    QImage image(size + QSize(2, 2), QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas canvas(&image);
    canvas.Font = CaptionFont;
    canvas.Font.Color = clBlack;
    canvas.Brush.Style = bsClear;
    QRect rect(1, 1, size.width(), size.height());
    canvas.DrawText(caption, rect, flags);
    return image;
}

bool Inked(const QImage &ink, int x, int y)
{
    return ink.pixel(x, y) == qRgb(0, 0, 0);
}

using Setup = std::function<void(TRzLabel &)>;

} // namespace

class TestRzLabel : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void paint_data();
    void paint();
    void noStyleLooksLikeThePlainLabel();
    void textStyleInvalidatesOnChange();
};

void TestRzLabel::defaults()
{
    TRzLabel label;
    QCOMPARE(label.TextStyle(), TRzLabel::tsRecessed);
    QCOMPARE(label.property("TextStyle").value<TRzLabel::TTextStyle>(), TRzLabel::tsRecessed);
    QVERIFY(label.setProperty("TextStyle", QVariant::fromValue(TRzLabel::tsRaised)));
    QCOMPARE(label.TextStyle(), TRzLabel::tsRaised);
    // The standard label's own settings.
    QCOMPARE(label.size(), QSize(65, 17));
    QVERIFY(label.AutoSize());
    QVERIFY(label.ShowAccelChar());
    QVERIFY(!label.Transparent());
    QVERIFY(!label.WordWrap());
    QCOMPARE(label.Alignment(), TLabel::taLeftJustify);
}

void TestRzLabel::paint_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("copies");
    QTest::addColumn<int>("upLeft"); // the colour of the copy one pixel up and left
    QTest::addColumn<int>("downRight"); // and of the copy one pixel down and right
    QTest::addColumn<int>("text");
    QTest::addColumn<bool>("pattern"); // the label is transparent over a checkerboard
    QTest::addColumn<unsigned>("flags");

    const QString author = QStringLiteral("Orrin Vale");
    const QString accelerated = QStringLiteral("R&D");
    const unsigned left = DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK;
    const unsigned right = DT_RIGHT | DT_EXPANDTABS | DT_WORDBREAK;
    struct Copies
    {
        bool Drawn;
        TColor UpLeft;
        TColor DownRight;
    };
    const Copies recessed {true, clBtnShadow, clBtnHighlight};
    const Copies raised {true, clBtnHighlight, clBtnShadow};
    const Copies none {false, clBlack, clBlack};
    auto row = [](const char *name, Setup setup, QSize size, const QString &caption, Copies copies,
                   TColor text, bool pattern, unsigned flags) {
        QTest::newRow(name) << setup << size << caption << copies.Drawn << int(copies.UpLeft)
                            << int(copies.DownRight) << int(text) << pattern << flags;
    };
    const Setup plain = [](TRzLabel &) {};

    // A right-aligned label as wide as its caption, as the main window's author line: the last
    // column of the down-right copy falls outside and is cut.
    QImage scratch(1, 1, QImage::Format_RGB32);
    TCanvas measure(&scratch);
    measure.Font = CaptionFont;
    row(
        "recessed by default, right-aligned, cut at the edge",
        [](TRzLabel &l) { l.setAlignment(TLabel::taRightJustify); },
        QSize(measure.TextWidth(author), 13), author, recessed, clNavy, false, right);
    row(
        "raised", [](TRzLabel &l) { l.setTextStyle(TRzLabel::tsRaised); }, QSize(80, 17), author,
        raised, clNavy, false, left);
    row(
        "no style", [](TRzLabel &l) { l.setTextStyle(TRzLabel::tsNone); }, QSize(80, 17), author,
        none, clNavy, false, left);
    row(
        "disabled: copies as enabled, the caption grey", [](TRzLabel &l) { l.setEnabled(false); },
        QSize(80, 17), author, recessed, clGrayText, false, left);
    row(
        "transparent over a pattern", [](TRzLabel &l) { l.setTransparent(true); }, QSize(80, 17),
        author, recessed, clNavy, true, left);
    row("wraps at words without WordWrap", plain, QSize(40, 30), author, recessed, clNavy, false,
        left);
    row("accelerator underlined", plain, QSize(60, 17), accelerated, recessed, clNavy, false, left);
    row(
        "accelerator shown as it is", [](TRzLabel &l) { l.setShowAccelChar(false); }, QSize(60, 17),
        accelerated, recessed, clNavy, false, left | DT_NOPREFIX);
    row("empty caption: background only", plain, QSize(30, 13), QString(), recessed, clNavy, false,
        left);
}

void TestRzLabel::paint()
{
    QFETCH(Setup, setup);
    QFETCH(QSize, size);
    QFETCH(QString, caption);
    QFETCH(bool, copies);
    QFETCH(int, upLeft);
    QFETCH(int, downRight);
    QFETCH(int, text);
    QFETCH(bool, pattern);
    QFETCH(unsigned, flags);

    Checkerboard form;
    form.resize(120, 60);
    const QPoint origin(7, 4);
    auto *label = new TRzLabel(&form);
    label->setAutoSize(false);
    label->setGeometry(QRect(origin, size));
    label->setFont(CaptionFont);
    label->setColor(clBtnFace);
    label->setCaption(caption);
    setup(*label);
    const QImage image = label->DrawToImage();
    const QImage ink = Ink(caption, size, flags);

    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            QRgb expected =
                pattern ? Checkerboard::At(origin.x() + x, origin.y() + y) : ColorToRGB(clBtnFace);
            if (Inked(ink, x + 1, y + 1)) {
                expected = ColorToRGB(text);
            } else if (copies && Inked(ink, x + 2, y + 2)) {
                expected = ColorToRGB(upLeft);
            } else if (copies && Inked(ink, x, y)) {
                expected = ColorToRGB(downRight);
            }
            QVERIFY2(image.pixel(x, y) == expected,
                qPrintable(QStringLiteral("(%1, %2): %3 instead of %4")
                               .arg(x)
                               .arg(y)
                               .arg(image.pixel(x, y), 8, 16)
                               .arg(expected, 8, 16)));
        }
    }
    if (!caption.isEmpty()) {
        // The reference really has ink, on two lines where the label is too narrow.
        int top = size.height(), bottom = -1;
        for (int y = 0; y < ink.height(); ++y) {
            for (int x = 0; x < ink.width(); ++x) {
                if (Inked(ink, x, y)) {
                    top = qMin(top, y);
                    bottom = qMax(bottom, y);
                }
            }
        }
        QVERIFY(bottom >= top);
        if (size.width() == 40)
            QVERIFY(bottom - top > 13);
        if (flags & DT_RIGHT) {
            // A label as wide as its caption keeps it on one line, although painting breaks at
            // words: the caption starts at the left edge.
            int left = ink.width();
            for (int y = 0; y < ink.height(); ++y)
                for (int x = 0; x < ink.width(); ++x)
                    if (Inked(ink, x, y))
                        left = qMin(left, x);
            QVERIFY2(left <= 2, qPrintable(QString::number(left)));
        }
    }
}

void TestRzLabel::noStyleLooksLikeThePlainLabel()
{
    for (const bool enabled : {true, false}) {
        TRzLabel embossed;
        TLabel plain;
        for (TLabel *label : {static_cast<TLabel *>(&embossed), &plain}) {
            label->setAutoSize(false);
            label->resize(90, 16);
            label->setFont(CaptionFont);
            label->setColor(clYellow);
            label->setAlignment(TLabel::taCenter);
            label->setEnabled(enabled);
            label->setCaption(QStringLiteral("&Scan Drive"));
        }
        embossed.setTextStyle(TRzLabel::tsNone);
        QCOMPARE(embossed.DrawToImage(), plain.DrawToImage());
    }
}

void TestRzLabel::textStyleInvalidatesOnChange()
{
    QWidget form;
    form.resize(100, 40);
    auto *label = new CountingRzLabel(&form);
    label->setCaption(QStringLiteral("Orrin Vale"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY(label->Paints > 0);
    QTest::qWait(20);
    const int paints = label->Paints;

    label->setTextStyle(TRzLabel::tsRecessed);
    QTest::qWait(20);
    QCOMPARE(label->Paints, paints);

    // Drawn later through the event loop, not before the write returns.
    label->setTextStyle(TRzLabel::tsRaised);
    QCOMPARE(label->Paints, paints);
    QTRY_COMPARE(label->Paints, paints + 1);
    QCOMPARE(label->TextStyle(), TRzLabel::tsRaised);
}

QTEST_MAIN(TestRzLabel)
#include "tst_rzlabel.moc"
