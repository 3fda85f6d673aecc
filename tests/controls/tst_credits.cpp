#include "controls/credits.h"
#include "platform/random.h"
#include "platform/tcolor.h"

#include <QAbstractEventDispatcher>
#include <QImage>
#include <QTest>

Q_DECLARE_METATYPE(TBall)

namespace {

constexpr QRgb Black = qRgb(0, 0, 0);
constexpr QRgb Red = qRgb(255, 0, 0);
constexpr QRgb Navy = qRgb(0, 0, 128);

// The dialog's box: 335 x 97, red 12-pixel text over black, rising 2 pixels a frame.
void SetUpAsTheDialog(TCreditsBox &box, const QStringList &lines)
{
    box.resize(335, 97);
    box.setProperty("NumberBalls", 0);
    box.setProperty("Credits", lines);
    box.setProperty("Background", clBlack);
    box.setProperty("FontName", QStringLiteral("MS Sans Serif"));
    box.setProperty("FontHeight", -12);
    box.setProperty("FontColor", clRed);
    box.setProperty("FontStyle", 0);
    box.setProperty("Ballcolor", clRed);
    box.setProperty("Started", false);
    box.setProperty("Increment", 2);
}

QStringList Lines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines << QStringLiteral("Line %1 of the credits").arg(i + 1);
    }
    return lines;
}

// The frame last drawn, as the control shows it until its next paint.
QImage Frame(const TCreditsBox &box)
{
    return box.Buffer().Image();
}

// The bounding box of the pixels of one colour.
QRect PixelsOf(const QImage &image, QRgb color)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) | 0xFF000000u) == color) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

bool AllOf(const QImage &image, QRgb color)
{
    return PixelsOf(image, color) == image.rect();
}

// Records the identifiers of the window timers that reach the box.
class TimerIdBox : public TCreditsBox
{
public:
    QList<int> Ids;

protected:
    void WMTimer(int id) override
    {
        Ids << id;
        TCreditsBox::WMTimer(id);
    }
};

class CountingBox : public TCreditsBox
{
public:
    int Paints = 0;

protected:
    void Paint() override
    {
        ++Paints;
        TCreditsBox::Paint();
    }
};

} // namespace

class TestCredits : public QObject
{
    Q_OBJECT

private slots:
    void newBox();
    void ignoredWrites();
    void firstFrameIsBelowTheBox();
    void wrapsWhenTheTextHasLeft_data();
    void wrapsWhenTheTextHasLeft();
    void linesAreCentredAndPitched();
    void linesCutAtTheEdges();
    void lineLeft_data();
    void lineLeft();
    void bounce_data();
    void bounce();
    void hiddenBallsStayStill();
    void textLiesOverTheBalls();
    void paintShowsTheBackgroundOnly();
    void backgroundRepaintsOnlyWhenItChanges();
    void timerRunsOnlyWhileStarted();
    void windowTimerOneAtFiftyMilliseconds();
};

void TestCredits::newBox()
{
    TCreditsBox box;
    QCOMPARE(box.size(), QSize(100, 100));
    QCOMPARE(box.Started(), false);
    QCOMPARE(box.Increment(), 1);
    QCOMPARE(box.NumberBalls(), 0);
    QCOMPARE(box.Background(), clBlack);
    QCOMPARE(box.Ballcolor(), clRed);
    QCOMPARE(box.Font().Color, clWhite);
    QCOMPARE(box.TimerId(), 1);
    QCOMPARE(box.Motion().ScrollY(), int16_t(0));
    QVERIFY(box.Credits().isEmpty());
    // The balls lie over the 100 x 100 area of the construction, moving 1 to 3 on both axes.
    for (const TBall &ball : box.Motion().Balls()) {
        QVERIFY(ball.X >= 1 && ball.X <= 100);
        QVERIFY(ball.Y >= 1 && ball.Y <= 100);
        QVERIFY(std::abs(ball.DX) >= 1 && std::abs(ball.DX) <= 3);
        QVERIFY(std::abs(ball.DY) >= 1 && std::abs(ball.DY) <= 3);
    }
    QVERIFY(AllOf(box.DrawToImage(), Black));
}

void TestCredits::ignoredWrites()
{
    TCreditsBox box;
    for (const int ignored : {0, 6, -1}) {
        box.setIncrement(ignored);
        QCOMPARE(box.Increment(), 1);
    }
    box.setIncrement(5);
    QCOMPARE(box.Increment(), 5);

    for (const int ignored : {11, -1}) {
        box.setNumberBalls(ignored);
        QCOMPARE(box.NumberBalls(), 0);
    }
    box.setNumberBalls(10);
    QCOMPARE(box.NumberBalls(), 10);
    box.setStarted(true);
    box.setNumberBalls(3);
    QCOMPARE(box.NumberBalls(), 10);
    box.setStarted(false);
    box.setNumberBalls(3);
    QCOMPARE(box.NumberBalls(), 3);

    // The list is copied.
    QStringList lines = Lines(2);
    box.setCredits(lines);
    lines[0] = QStringLiteral("changed");
    QCOMPARE(box.Credits(), Lines(2));
}

void TestCredits::firstFrameIsBelowTheBox()
{
    TCreditsBox box;
    SetUpAsTheDialog(box, Lines(43));
    box.resize(335, 97);
    box.setStarted(true);
    QCOMPARE(box.Motion().ScrollY(), int16_t(98));
    box.Tick();
    QCOMPARE(box.Motion().ScrollY(), int16_t(96));
    // The first line's top is at 99, below the visible rows 0 to 96.
    QCOMPARE(box.Motion().LineTop(0, box.LinePitch()), 99);
    QVERIFY(AllOf(Frame(box), Black));
    // Starting again, also while running, puts the text back below the box.
    for (int i = 0; i < 20; ++i) {
        box.Tick();
    }
    QVERIFY(!PixelsOf(Frame(box), Red).isEmpty());
    box.setStarted(true);
    QCOMPARE(box.Motion().ScrollY(), int16_t(98));
}

void TestCredits::wrapsWhenTheTextHasLeft_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("increment");
    QTest::addColumn<int>("ticks"); // until the text starts again
    // 98 - 2k < -(12 x 43 + 10) = -526 first at k = 313.
    QTest::newRow("the dialog's 43 lines") << 43 << 97 << 2 << 313;
    // 21 - 5k < -10 first at k = 7.
    QTest::newRow("no lines") << 0 << 20 << 5 << 7;
}

void TestCredits::wrapsWhenTheTextHasLeft()
{
    QFETCH(int, lines);
    QFETCH(int, height);
    QFETCH(int, increment);
    QFETCH(int, ticks);
    TCreditsBox box;
    SetUpAsTheDialog(box, Lines(lines));
    box.resize(335, height);
    box.setIncrement(increment);
    box.setStarted(true);
    for (int i = 1; i < ticks; ++i) {
        box.Tick();
    }
    QCOMPARE(box.Motion().ScrollY(), int16_t(height + 1 - (ticks - 1) * increment));
    QVERIFY(box.Motion().ScrollY() >= -(12 * lines + 10));
    // The last line has left the top; only the background shows.
    QVERIFY(AllOf(Frame(box), Black));
    box.Tick();
    QCOMPARE(box.Motion().ScrollY(), int16_t(height + 1));
}

// Each line is drawn in the font's colour on the background, centred on its own width, exactly
// a pitch below the line before, never wrapped; an empty line takes its pitch and draws nothing.
void TestCredits::linesAreCentredAndPitched()
{
    TCreditsBox box;
    const QString wide = QStringLiteral("A wide line of the credits, wider than most of them");
    const QString narrow = QStringLiteral("ii");
    SetUpAsTheDialog(box, {wide, QString(), narrow, QString(), narrow});
    box.setStarted(true);
    box.Motion().SetScrollY(2);
    box.Tick(); // ScrollY 0: line j has its top at 3 + 12j
    const QImage frame = Frame(box);
    const int pitch = box.LinePitch();
    QCOMPARE(pitch, 12);
    auto top = [pitch](int line) { return 3 + pitch * line; };

    // The same line two pitches further down looks the same, and nothing lies between.
    const QImage second = frame.copy(0, top(2), 335, 2 * pitch);
    QCOMPARE(frame.copy(0, top(4), 335, 2 * pitch), second);
    QVERIFY(!PixelsOf(second, Red).isEmpty());

    TCanvas measure;
    measure.Font = box.Font();
    for (const int line : {0, 2}) {
        const QString &text = line == 0 ? wide : narrow;
        const QRect ink = PixelsOf(frame.copy(0, top(line), 335, pitch), Red);
        QVERIFY(!ink.isEmpty());
        const int width = measure.TextWidth(text);
        const int left = CreditsMotion::LineLeft(335, width);
        // Within the text's cell, with the same margin on both sides to within the glyphs'
        // side bearings.
        QVERIFY2(ink.left() >= left && ink.right() < left + width,
            qPrintable(QStringLiteral("line %1: ink %2..%3, cell %4..%5")
                           .arg(line)
                           .arg(ink.left())
                           .arg(ink.right())
                           .arg(left)
                           .arg(left + width - 1)));
        QVERIFY(std::abs(ink.left() - (334 - ink.right())) <= 3);
    }
    QCOMPARE((frame.pixel(0, 0) | 0xFF000000u), Black);
    QCOMPARE((frame.pixel(334, 96) | 0xFF000000u), Black);
}

// A line half out of the box at the top or the bottom shows the part that lies inside, row for row
// as the whole line shows it further in.
void TestCredits::linesCutAtTheEdges()
{
    TCreditsBox box;
    SetUpAsTheDialog(box, {QStringLiteral("Bygone jumps, quietly glowing")});
    box.setStarted(true);
    box.setStarted(false);
    auto frameWithTop = [&box](int top) {
        box.Motion().SetScrollY(int16_t(top - 3 + box.Increment()));
        box.Tick();
        return Frame(box).copy();
    };
    const int pitch = box.LinePitch();
    const QImage whole = frameWithTop(20);
    QVERIFY(!PixelsOf(whole.copy(0, 20, 335, pitch), Red).isEmpty());
    for (const int cut : {1, pitch / 2, pitch - 1}) {
        const QImage top = frameWithTop(cut - pitch);
        QCOMPARE(top.copy(0, 0, 335, cut), whole.copy(0, 20 + pitch - cut, 335, cut));
        const QImage bottom = frameWithTop(97 - cut);
        QCOMPARE(bottom.copy(0, 97 - cut, 335, cut), whole.copy(0, 20, 335, cut));
    }
}

void TestCredits::lineLeft_data()
{
    QTest::addColumn<int>("boxWidth");
    QTest::addColumn<int>("textWidth");
    QTest::addColumn<int>("left");
    QTest::newRow("167.5 - 100.5 = 67") << 335 << 201 << 67;
    QTest::newRow("67.5 goes to the even 68") << 335 << 200 << 68;
    QTest::newRow("68.5 goes to the even 68") << 335 << 198 << 68;
    QTest::newRow("-15.5 goes to the even -16") << 100 << 131 << -16;
    QTest::newRow("-14.5 goes to the even -14") << 100 << 129 << -14;
}

void TestCredits::lineLeft()
{
    QFETCH(int, boxWidth);
    QFETCH(int, textWidth);
    QFETCH(int, left);
    QCOMPARE(CreditsMotion::LineLeft(boxWidth, textWidth), left);
}

void TestCredits::bounce_data()
{
    QTest::addColumn<TBall>("start");
    QTest::addColumn<TBall>("expected"); // a speed of 9 stands for "new, 1 to 3" of that sign
    // A 50 x 40 box.
    QTest::newRow("past the left edge") << TBall {1, 20, -3, 1} << TBall {1, 21, 9, 1};
    QTest::newRow("onto the left edge") << TBall {2, 20, -2, 1} << TBall {0, 21, -2, 1};
    QTest::newRow("exactly on the right edge: no bounce yet")
        << TBall {48, 20, 2, 1} << TBall {50, 21, 2, 1};
    QTest::newRow("past the right edge") << TBall {49, 20, 3, 1} << TBall {49, 21, -9, 1};
    QTest::newRow("past the top") << TBall {10, 1, 1, -2} << TBall {11, 1, 1, 9};
    QTest::newRow("past the bottom") << TBall {10, 39, 1, 2} << TBall {11, 39, 1, -9};
    QTest::newRow("past a corner") << TBall {49, 39, 3, 3} << TBall {49, 39, -9, -9};
}

// A ball moves, then bounces; its 2 x 2 dot is drawn where it ends, as far as it lies inside.
void TestCredits::bounce()
{
    QFETCH(TBall, start);
    QFETCH(TBall, expected);
    TCreditsBox box;
    box.resize(50, 40);
    box.setBackground(clNavy);
    box.setNumberBalls(1);
    box.Motion().Balls()[0] = start;
    SetRandSeed(5u);
    box.Tick();
    const TBall ball = box.Motion().Balls()[0];
    QCOMPARE(ball.X, expected.X);
    QCOMPARE(ball.Y, expected.Y);
    for (const auto &[speed, want] : {std::pair {ball.DX, expected.DX}, {ball.DY, expected.DY}}) {
        if (std::abs(want) == 9) {
            QVERIFY(speed * want > 0 && std::abs(speed) <= 3);
        } else {
            QCOMPARE(speed, want);
        }
    }
    const QImage frame = Frame(box);
    const QRect dot = QRect(ball.X, ball.Y, 2, 2).intersected(frame.rect());
    const QRect red = PixelsOf(frame, Red);
    QCOMPARE(red.isEmpty(), dot.isEmpty());
    if (!dot.isEmpty()) {
        QCOMPARE(red, dot);
    }
    QCOMPARE(PixelsOf(frame, Navy).size(), frame.size());
}

void TestCredits::hiddenBallsStayStill()
{
    TCreditsBox box;
    box.setNumberBalls(3);
    const auto before = box.Motion().Balls();
    box.Tick();
    const auto after = box.Motion().Balls();
    for (int i = 0; i < CreditsMotion::MaxBalls; ++i) {
        QCOMPARE(after[i] == before[i], i >= 3);
    }
    // Only the three moved balls show.
    QImage frame = Frame(box);
    int dots = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            dots += (frame.pixel(x, y) | 0xFF000000u) == Red;
        }
    }
    QVERIFY(dots > 0 && dots <= 3 * 4);
}

// The balls are drawn first and the lines over them: where a dot and a letter meet, the letter
// shows.
void TestCredits::textLiesOverTheBalls()
{
    TCreditsBox box;
    SetUpAsTheDialog(box, {QStringLiteral("HHHHHHHH")});
    box.setBallcolor(clAqua);
    box.setStarted(true);
    box.setStarted(false);
    box.Motion().SetScrollY(22);
    box.Tick(); // ScrollY 20: the line's top at 23
    const QImage text = Frame(box).copy();
    // A letter pixel whose right neighbour is background: the dot there shows both.
    QPoint ink(-1, -1);
    for (int y = 0; y < text.height() && ink.x() < 0; ++y) {
        for (int x = 0; x + 1 < text.width(); ++x) {
            if ((text.pixel(x, y) | 0xFF000000u) == Red
                && (text.pixel(x + 1, y) | 0xFF000000u) == Black) {
                ink = QPoint(x, y);
                break;
            }
        }
    }
    QVERIFY(ink.x() >= 0);

    box.setNumberBalls(1);
    box.Motion().Balls()[0] = TBall {int16_t(ink.x() - 1), int16_t(ink.y() - 1), 1, 1};
    box.Motion().SetScrollY(22);
    box.Tick();
    const QImage frame = Frame(box);
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            QRgb expected = text.pixel(x, y) | 0xFF000000u;
            if (QRect(ink, QSize(2, 2)).contains(x, y) && expected == Black)
                expected = qRgb(0, 255, 255);
            QCOMPARE(frame.pixel(x, y) | 0xFF000000u, expected);
        }
    }
    QCOMPARE(frame.pixel(ink) | 0xFF000000u, Red);
}

// A repaint of a started box shows its background alone until the next frame.
void TestCredits::paintShowsTheBackgroundOnly()
{
    TCreditsBox box;
    SetUpAsTheDialog(box, Lines(43));
    box.setNumberBalls(10);
    box.setStarted(true);
    for (int i = 0; i < 30; ++i) {
        box.Tick();
    }
    QVERIFY(!PixelsOf(Frame(box), Red).isEmpty());
    box.setBackground(clNavy);
    QCOMPARE(box.Background(), clNavy);
    QVERIFY(AllOf(box.DrawToImage(), Navy));
    box.Tick();
    QVERIFY(!PixelsOf(Frame(box), Red).isEmpty());
}

void TestCredits::backgroundRepaintsOnlyWhenItChanges()
{
    CountingBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTRY_VERIFY(box.Paints > 0);
    QTest::qWait(20);
    const int paints = box.Paints;
    box.setBackground(clBlack);
    QTest::qWait(20);
    QCOMPARE(box.Paints, paints);
    box.setBackground(clNavy);
    QTRY_COMPARE(box.Paints, paints + 1);
    QVERIFY(AllOf(*box.Canvas().Image(), Navy));
}

void TestCredits::timerRunsOnlyWhileStarted()
{
    TCreditsBox box;
    SetUpAsTheDialog(box, Lines(43));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTest::qWait(120);
    QCOMPARE(box.Motion().ScrollY(), int16_t(0));
    box.setStarted(true);
    QTRY_VERIFY(box.Motion().ScrollY() <= 98 - 2 * 3);
    // The ticks reach the screen: the control's face holds the latest frame.
    QTRY_VERIFY(!PixelsOf(*box.Canvas().Image(), Red).isEmpty());
    box.setStarted(false);
    const int16_t stopped = box.Motion().ScrollY();
    QTest::qWait(150);
    QCOMPARE(box.Motion().ScrollY(), stopped);
    box.setStarted(false);
    QCOMPARE(box.Started(), false);
}

// Started asks for one timer of 50 ms on the box, identifier 1; stopping kills it.
void TestCredits::windowTimerOneAtFiftyMilliseconds()
{
    TimerIdBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto timers = [&box] { return QAbstractEventDispatcher::instance()->registeredTimers(&box); };
    QVERIFY(timers().isEmpty());
    box.setStarted(true);
    QCOMPARE(timers().size(), 1);
    QCOMPARE(timers().first().interval, TCreditsBox::TickMilliseconds);
    QCOMPARE(TCreditsBox::TickMilliseconds, 50);
    // Starting again replaces the timer rather than adding one.
    box.setStarted(true);
    QCOMPARE(timers().size(), 1);
    QTRY_VERIFY(box.Ids.size() >= 2);
    QVERIFY(std::all_of(box.Ids.begin(), box.Ids.end(), [](int id) { return id == 1; }));
    box.setStarted(false);
    QVERIFY(timers().isEmpty());
}

QTEST_MAIN(TestCredits)
#include "tst_credits.moc"
