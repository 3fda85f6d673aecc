/*
 * Drives a scrolling marquee by hand, calling Tick and reading the picture back with DrawToImage,
 * so positions and single pixels can be checked without waiting for its timer. Caption position,
 * caption width, ball table and working objects are read through static calls and are shared by
 * all marquees, so they carry over from one test to the next. Tests that need a known state
 * therefore set the properties first and then call Animate(true), which puts the caption at the
 * right edge and deals the balls. A fixed random seed makes those deals repeatable.
 */
#include "controls/marque.h"
#include "platform/random.h"
#include "platform/tcolor.h"

#include <QImage>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Several tests rest on this text: at a height of 25 it must be wider than the 305 pixel strip,
// its first letters must reach into a ball on the left corner, and its closing dots mark the
// measured end in the scaling test.
const QString WindowMessage =
    QStringLiteral("This is useful and worth $5! Click on Designer Info below...");

constexpr QRgb Black = qRgb(0, 0, 0);
constexpr QRgb Grey = qRgb(128, 128, 128);
constexpr QRgb White = qRgb(255, 255, 255);
constexpr QRgb Blue = qRgb(0, 0, 255);
constexpr QRgb LightBlue = qRgb(128, 128, 255);

// Forces the alpha byte to full, as qRgb does for the constants above, so comparisons depend on
// red, green and blue alone whatever alpha the image format reports.
QRgb rgbAt(const QImage &image, int x, int y)
{
    return image.pixel(x, y) | 0xFF000000u;
}

// Where a pixel lies against a ball whose bounding box runs from centre - size to centre + size
// (right and bottom edges excluded). Pixels near the outline are left out of every check, since
// the outline's exact course is the canvas's business.
enum class Region { Inside, Outline, Outside };

Region regionOf(int x, int y, int centreX, int centreY, int size)
{
    // Measures from the middle of the pixel, hence the half. For a centre of 0, pixels 0 and -1
    // are then equally far away, which fits a box with its right and bottom edges excluded.
    const double dx = x + 0.5 - centreX;
    const double dy = y + 0.5 - centreY;
    const double d = std::sqrt(dx * dx + dy * dy);
    // For size 20, distances below 18 count as inside and those above 21 as outside; the band from
    // 18 to 21 is left unjudged.
    if (d < size - 2)
        return Region::Inside;
    if (d > size + 1)
        return Region::Outside;
    return Region::Outline;
}

// The settings the main window gives its marquee, written by property name as a form does.
void applyWindowSettings(QCMarque &marque)
{
    // Height matters as much as width here, because the caption's font cell follows it. The names
    // below must match declared properties: Qt turns an undeclared name into a dynamic property,
    // and the marquee would keep its own value.
    marque.resize(305, 25);
    marque.setProperty("BackColor", clGray);
    marque.setProperty("BallColor", clBlue);
    marque.setProperty("BallSize", 20);
    marque.setProperty("BallType", QCMarque::Transparent);
    marque.setProperty("BallCount", 1);
    marque.setProperty("BallSpeed", 1);
    marque.setProperty("TextSpeed", 2);
    marque.setProperty("FontName", QStringLiteral("TimesNewRoman"));
    marque.setProperty("FontHeight", -17);
    marque.setProperty("FontColor", clWhite);
    marque.setProperty("FontStyle", 0);
}

// Builds a caption of exactly the wanted width from runs of two letters, measured by the marquee.
// Advances are fractional, so the widths of the runs do not simply add up.
std::optional<QString> captionOfWidth(QCMarque &marque, int wanted)
{
    // Reads the width only after drawing the new caption. Each call replaces the marquee's
    // caption, so after a successful search the marquee still holds the caption that is returned,
    // and the wrap test relies on that.
    auto measure = [&marque](const QString &caption) {
        marque.setCaption(caption);
        marque.DrawToImage();
        return QCMarque::CaptionWidth();
    };
    const QString letters = QStringLiteral("mil");
    for (const QChar a : letters) {
        for (const QChar b : letters) {
            // Lengthens the run of the first letter until it alone is too wide. For each length
            // the inner loop adds second letters one by one, stopping at the first width past the
            // target or at the text length limit.
            for (qsizetype na = 0; measure(QString(na, a)) <= wanted; ++na) {
                for (qsizetype nb = 0; na + nb <= TGraphicControl::MaxTextLength; ++nb) {
                    const QString caption = QString(na, a) + QString(nb, b);
                    const int width = measure(caption);
                    if (width == wanted)
                        return caption;
                    if (width > wanted)
                        break;
                }
            }
        }
    }
    // Depends on the installed font: some widths may be out of reach for these letter pairs, and
    // the caller then has to fail with a message of its own.
    return std::nullopt;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, between initTestCase and
// cleanupTestCase, and feeds each slot the rows of the one with the same name plus _data.
// Reordering the slots changes which shared state a test inherits.
class TestMarque : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Runs first: it sees the shared state as the program starts.
    void freshProgramState();

    void mainWindowPicture();
    void sameSeedSamePicture();
    void captionWrapsOnceItHasLeft_data();
    void captionWrapsOnceItHasLeft();
    void speedsMoveCaptionAndBalls_data();
    void speedsMoveCaptionAndBalls();
    void ballTurnsBackAfterPassingEdge_data();
    void ballTurnsBackAfterPassingEdge();
    void ballStylesMerge_data();
    void ballStylesMerge();
    void ballCountZero_data();
    void ballCountZero();
    void fontHeightHasNoEffect_data();
    void fontHeightHasNoEffect();
    void captionScalesWithControlHeight();
    void restartDealsEntriesUpToBallCount();
    void propertyWrites_data();
    void propertyWrites();
    void timerDrivesTicksUntilStopped();
    void destructionReleasesSharedState();

private:
    // Holds the seeder that was in place before the tests, so that cleanupTestCase can put it
    // back.
    QCMarque::Seeder m_previousSeeder;
};

// A marquee that counts its paints, to tell writes that redraw from writes that do not.
class CountingMarque : public QCMarque
{
public:
    // Set back to 0 by the test once the first exposure has been painted, so that only paints
    // caused by the write are counted.
    int Paints = 0;

protected:
    void Paint() override
    {
        // Counts first and then hands over to the base class, so the control still draws as usual.
        ++Paints;
        QCMarque::Paint();
    }
};

void TestMarque::initTestCase()
{
    // Every start must deal from the same seed, or the two rounds of sameSeedSamePicture would
    // differ. SetSeeder hands back the seeder it replaces.
    m_previousSeeder = QCMarque::SetSeeder([] { SetRandSeed(20240601u); });
}

void TestMarque::cleanupTestCase()
{
    QCMarque::SetSeeder(m_previousSeeder);
}

void TestMarque::freshProgramState()
{
    QCOMPARE(QCMarque::TextX(), int16_t(0));
    // Ball entries are numbered from 1 to MaxBalls, not from 0.
    for (int i = 1; i <= QCMarque::MaxBalls; ++i)
        QCOMPARE(QCMarque::BallAt(i), QCMarque::Ball {});

    QCMarque marque;
    QCOMPARE(marque.width(), 75);
    QCOMPARE(marque.height(), 25);
    QCOMPARE(marque.BallColor(), clBlue);
    QCOMPARE(marque.BackColor(), clBlack);
    QCOMPARE(marque.BallType(), QCMarque::Transparent);
    QCOMPARE(marque.BallCount(), 1);
    QCOMPARE(marque.BallSize(), 25);
    QCOMPARE(marque.BallSpeed(), 1);
    QCOMPARE(marque.TextSpeed(), 1);
    QCOMPARE(marque.FontName(), QStringLiteral("TimesNewRoman"));
    QCOMPARE(marque.FontColor(), clWhite);
    QVERIFY(!marque.Running());
    QCOMPARE(marque.TimerId(), 0);

    // Stopped with no caption: black strip, one blue ball centred on the top-left corner.
    const QImage stopped = marque.DrawToImage();
    QCOMPARE(stopped.size(), QSize(75, 25));
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 75; ++x) {
            // The default size of 25 is a radius, so on this 25 pixel high strip the corner ball
            // reaches down to the bottom row and shows only its lower right quarter.
            const Region region = regionOf(x, y, 0, 0, 25);
            if (region == Region::Inside)
                QCOMPARE(rgbAt(stopped, x, y), Blue);
            else if (region == Region::Outside)
                QCOMPARE(rgbAt(stopped, x, y), Black);
        }
    }

    // Entries that no start has dealt stay all zeros while running: motionless balls on the
    // corner, drawn with the live ones.
    marque.Animate(true);
    // The count is raised only after the start. The start saw a count of 1 and dealt just the
    // first entry; raising it earlier would have dealt the others too.
    marque.setBallCount(10);
    for (int tick = 0; tick < 5; ++tick)
        marque.Tick();
    for (int i = 2; i <= QCMarque::MaxBalls; ++i)
        QCOMPARE(QCMarque::BallAt(i), QCMarque::Ball {});
    const QImage running = marque.DrawToImage();
    // The live ball has moved on, but the undealt balls of radius 25 still cover the corner, so
    // both pixels must be blue.
    QCOMPARE(rgbAt(running, 3, 3), Blue);
    QCOMPARE(rgbAt(running, 0, 0), Blue);
}

void TestMarque::mainWindowPicture()
{
    QCMarque marque;
    applyWindowSettings(marque);
    marque.setCaption(WindowMessage);
    marque.Animate(true);
    QCOMPARE(QCMarque::TextX(), int16_t(305));

    // The caption waits beyond the right edge: a grey strip with one light blue ball.
    QImage image = marque.DrawToImage();
    const int captionWidth = QCMarque::CaptionWidth();
    // A caption wider than the strip leaves plenty of ticks in which it can lie across the whole
    // ball.
    QVERIFY(captionWidth > 305);
    QCMarque::Ball ball = QCMarque::BallAt(1);
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 305; ++x) {
            const QRgb rgb = rgbAt(image, x, y);
            switch (regionOf(x, y, ball.X, ball.Y, 20)) {
            case Region::Inside:
                // The transparent style ORs the colours: grey (128, 128, 128) with blue (0, 0,
                // 255) gives (128, 128, 255).
                QCOMPARE(rgb, LightBlue);
                break;
            case Region::Outside:
                QCOMPARE(rgb, Grey);
                break;
            case Region::Outline:
                QVERIFY(rgb == Grey || rgb == LightBlue);
                break;
            }
        }
    }

    // Scroll until the caption spans the whole ball horizontally.
    bool covered = false;
    // The limit keeps a marquee that never lines up from looping forever. At 2 pixels a tick, 400
    // ticks allow for 800 pixels of travel.
    for (int tick = 0; tick < 400 && !covered; ++tick) {
        marque.Tick();
        ball = QCMarque::BallAt(1);
        const int left = QCMarque::TextX();
        // The margin of 22 is the ball's radius of 20 plus room for the outline band, which ends
        // at 21. A ball at 100 thus needs the caption to run from 78 or less to 122 or more.
        covered = left <= ball.X - 22 && ball.X + 22 <= left + captionWidth;
    }
    QVERIFY(covered);

    image = marque.DrawToImage();
    const int left = QCMarque::TextX();
    int whiteInBall = 0;
    int blueInBall = 0;
    int whiteOnStrip = 0;
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 305; ++x) {
            const QRgb rgb = rgbAt(image, x, y);
            const bool inCaption = x >= left && x < left + captionWidth;
            // The measured width has to bound the drawn letters: outside it not a single white
            // pixel may appear.
            if (!inCaption)
                QVERIFY2(rgb != White, qPrintable(QStringLiteral("white at %1,%2").arg(x).arg(y)));
            switch (regionOf(x, y, ball.X, ball.Y, 20)) {
            case Region::Inside:
                // Only two shades are accepted, so letters with smoothed edges would fail here
                // just as a wrong colour would.
                QVERIFY(rgb == LightBlue || rgb == White);
                whiteInBall += rgb == White;
                blueInBall += rgb == LightBlue;
                break;
            case Region::Outside:
                QVERIFY(rgb == Grey || rgb == White);
                whiteOnStrip += rgb == White;
                break;
            case Region::Outline:
                QVERIFY(rgb == Grey || rgb == LightBlue || rgb == White);
                break;
            }
        }
    }
    // The pixel checks above would also pass with no caption or with one solid white block. These
    // counts prove that letters and ball are both visible within the ball, and that letters show
    // on the strip too.
    QVERIFY(whiteInBall > 0);
    QVERIFY(blueInBall > 0);
    QVERIFY(whiteOnStrip > 0);
}

void TestMarque::sameSeedSamePicture()
{
    QCMarque marque;
    applyWindowSettings(marque);
    marque.setBallCount(4);
    marque.setCaption(WindowMessage);

    // A restart while running goes back to the right edge and deals the balls again.
    QImage pictures[2];
    // The second round starts from wherever the first one left the caption and balls, so equal
    // pictures show that a start resets both completely.
    for (QImage &picture : pictures) {
        marque.Animate(true);
        for (int tick = 0; tick < 120; ++tick)
            marque.Tick();
        picture = marque.DrawToImage();
    }
    QCOMPARE(pictures[0], pictures[1]);
    // 305 - 240 = 65, which also shows that the caption did not wrap on the way.
    QCOMPARE(QCMarque::TextX(), int16_t(305 - 2 * 120));
}

void TestMarque::captionWrapsOnceItHasLeft_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("textSpeed");
    QTest::addColumn<int>("captionWidth");
    QTest::addColumn<int>("wrapTick");
    QTest::addColumn<int>("lastLeft");

    // The 353rd tick first moves the caption to -401, past its own width.
    QTest::newRow("window marquee") << 305 << 2 << 400 << 353 << -399;
    // Standing exactly its width to the left is not yet gone.
    QTest::newRow("left edge at -width") << 75 << 5 << 100 << 36 << -100;
    QTest::newRow("one pixel a tick") << 305 << 1 << 400 << 706 << -400;
}

void TestMarque::captionWrapsOnceItHasLeft()
{
    QFETCH(int, width);
    QFETCH(int, textSpeed);
    QFETCH(int, captionWidth);
    QFETCH(int, wrapTick);
    QFETCH(int, lastLeft);

    QCMarque marque;
    applyWindowSettings(marque);
    marque.resize(width, 25);
    marque.setTextSpeed(textSpeed);
    // The width is set before the search, and the caption found stays in the marquee, so it is not
    // set again below.
    const std::optional<QString> caption = captionOfWidth(marque, captionWidth);
    QVERIFY2(caption, "no caption of that width in this font");

    marque.Animate(true);
    QCOMPARE(QCMarque::TextX(), int16_t(width));
    // Runs one tick fewer than wrapTick, so that the last position before the wrap can be checked
    // separately from the wrap itself.
    for (int tick = 1; tick < wrapTick; ++tick)
        marque.Tick();
    QCOMPARE(QCMarque::TextX(), int16_t(lastLeft));
    marque.Tick();
    QCOMPARE(QCMarque::TextX(), int16_t(width));
}

void TestMarque::speedsMoveCaptionAndBalls_data()
{
    QTest::addColumn<int>("textSpeed");
    QTest::addColumn<int>("ballSpeed");

    QTest::newRow("window speeds") << 2 << 1;
    QTest::newRow("caption still, balls fast") << 0 << 10;
    QTest::newRow("balls still, caption fast") << 5 << 0;
    QTest::newRow("all still") << 0 << 0;
}

void TestMarque::speedsMoveCaptionAndBalls()
{
    QFETCH(int, textSpeed);
    QFETCH(int, ballSpeed);

    QCMarque marque;
    applyWindowSettings(marque);
    marque.setCaption(WindowMessage);
    marque.setTextSpeed(textSpeed);
    marque.setBallSpeed(ballSpeed);
    // Set before the start, so that all three balls are dealt and moving.
    marque.setBallCount(3);
    marque.Animate(true);

    // Thirty ticks at the highest caption speed used here, 5, take the caption from 305 to 155, so
    // no wrap can upset the difference checked below.
    for (int tick = 0; tick < 30; ++tick) {
        const int16_t left = QCMarque::TextX();
        QCMarque::Ball before[3];
        for (int i = 0; i < 3; ++i)
            before[i] = QCMarque::BallAt(i + 1);
        marque.Tick();
        QCOMPARE(QCMarque::TextX(), int16_t(left - textSpeed));
        for (int i = 0; i < 3; ++i) {
            const QCMarque::Ball after = QCMarque::BallAt(i + 1);
            // Compares distances without their sign, since the dealt direction is random and may
            // turn. A ball that turns still travels the full speed in that tick.
            QCOMPARE(std::abs(after.X - before[i].X), ballSpeed);
            QCOMPARE(std::abs(after.Y - before[i].Y), ballSpeed);
        }
    }
}

void TestMarque::ballTurnsBackAfterPassingEdge_data()
{
    QTest::addColumn<int>("ballSpeed");
    QTest::addColumn<QList<int>>("fromRising");
    QTest::addColumn<QList<int>>("fromFalling");

    // On a 4 x 4 strip every ball starts at (1, 1). A centre may stand up to the speed beyond an
    // edge for one tick, since the edge test looks at the position before the move.
    QTest::newRow("speed 1") << 1 << QList<int> {2, 3, 4, 5, 4, 3, 2, 1, 0, -1, 0, 1}
                             << QList<int> {0, -1, 0, 1, 2, 3, 4, 5, 4, 3, 2, 1};
    QTest::newRow("speed 3") << 3 << QList<int> {4, 7, 4, 1, -2, 1, 4, 7, 4, 1, -2, 1}
                             << QList<int> {-2, 1, 4, 7, 4, 1, -2, 1, 4, 7, 4, 1};
}

void TestMarque::ballTurnsBackAfterPassingEdge()
{
    QFETCH(int, ballSpeed);
    QFETCH(QList<int>, fromRising);
    QFETCH(QList<int>, fromFalling);

    QCMarque marque;
    marque.resize(4, 4);
    marque.setBallSpeed(ballSpeed);
    marque.Animate(true);
    const QCMarque::Ball start = QCMarque::BallAt(1);
    QCOMPARE(start.X, int16_t(1));
    QCOMPARE(start.Y, int16_t(1));
    // The dealt direction is a bare sign; the speed is applied to it at each tick.
    QVERIFY(std::abs(start.DX) == 1 && std::abs(start.DY) == 1);

    // Each axis turns on its own, so X and Y choose their expected path separately from their own
    // starting direction.
    const QList<int> &xs = start.DX > 0 ? fromRising : fromFalling;
    const QList<int> &ys = start.DY > 0 ? fromRising : fromFalling;
    for (qsizetype tick = 0; tick < xs.size(); ++tick) {
        marque.Tick();
        QCOMPARE(QCMarque::BallAt(1).X, int16_t(xs[tick]));
        QCOMPARE(QCMarque::BallAt(1).Y, int16_t(ys[tick]));
    }
}

void TestMarque::ballStylesMerge_data()
{
    QTest::addColumn<QCMarque::tballstyle>("style");
    QTest::addColumn<TColor>("back");
    QTest::addColumn<TColor>("ballColor");
    QTest::addColumn<QRgb>("strip");
    QTest::addColumn<QRgb>("ball");
    QTest::addColumn<QRgb>("text");
    QTest::addColumn<QRgb>("textInBall");

    // The expected colours follow from combining a caption layer, white on the background colour,
    // with a ball layer, the ball colour on the same background. Transparent ORs them, so white
    // wins everywhere.
    QTest::newRow("transparent") << QCMarque::Transparent << clGray << clBlue << Grey << LightBlue
                                 << White << White;
    // Translucent XORs the layers: the bare strip is grey with grey, hence black; the ball is 128
    // ^ 0 = 128 twice and 128 ^ 255 = 127; text in the ball is white with blue, hence yellow.
    QTest::newRow("translucent") << QCMarque::Translucent << clGray << clBlue << Black
                                 << qRgb(128, 128, 127) << qRgb(127, 127, 127) << qRgb(255, 255, 0);
    QTest::newRow("translucent on silver")
        << QCMarque::Translucent << clSilver << clRed << Black << qRgb(63, 192, 192)
        << qRgb(63, 63, 63) << qRgb(0, 255, 255);
    // Opaque lets the ball hide the letters beneath it, so text in the ball has the ball's own
    // colour.
    QTest::newRow("opaque") << QCMarque::Opaque << clGray << clBlue << Grey << Blue << White
                            << Blue;
    // Spotlight ANDs the layers: white text on grey sinks to grey and disappears, while inside the
    // ball white with blue stays blue, so letters show only where the ball lights them.
    QTest::newRow("spotlight") << QCMarque::Spotlight << clGray << clBlue << Grey << qRgb(0, 0, 128)
                               << Grey << Blue;
    QTest::newRow("spotlight on black")
        << QCMarque::Spotlight << clBlack << clBlue << Black << Black << Black << Blue;
}

void TestMarque::ballStylesMerge()
{
    QFETCH(QCMarque::tballstyle, style);
    QFETCH(TColor, back);
    QFETCH(TColor, ballColor);
    QFETCH(QRgb, strip);
    QFETCH(QRgb, ball);
    QFETCH(QRgb, text);
    QFETCH(QRgb, textInBall);

    // The stopped picture puts the ball on the corner; stopping with the caption's left edge at 0
    // lays its first letters across that ball.
    QCMarque marque;
    applyWindowSettings(marque);
    marque.setCaption(WindowMessage);
    marque.setBackColor(back);
    marque.setBallColor(ballColor);
    marque.setTextSpeed(5);
    marque.Animate(true);
    // 61 ticks of 5 pixels cover the full 305, which brings the left edge to 0.
    for (int tick = 0; tick < 61; ++tick)
        marque.Tick();
    marque.Animate(false);
    QCOMPARE(QCMarque::TextX(), int16_t(0));

    // White text ORed onto anything stays white, so a transparent picture shows which pixels the
    // caption covers.
    marque.setBallType(QCMarque::Transparent);
    // Both pictures are drawn while stopped, so nothing moves between them and a pixel of one can
    // be matched with the same pixel of the other.
    const QImage reference = marque.DrawToImage();
    marque.setBallType(style);
    const QImage image = marque.DrawToImage();

    // One count per case: 0 bare strip, 1 text on the strip, 2 bare ball, 3 text in the ball. All
    // must be hit, or an expected colour would have gone unchecked.
    int counts[4] = {};
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 305; ++x) {
            const Region region = regionOf(x, y, 0, 0, 20);
            if (region == Region::Outline)
                continue;
            const bool isText = rgbAt(reference, x, y) == White;
            const bool inBall = region == Region::Inside;
            const QRgb expected = inBall ? (isText ? textInBall : ball) : (isText ? text : strip);
            if (rgbAt(image, x, y) != expected) {
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(rgbAt(image, x, y), 0, 16)
                                     .arg(expected, 0, 16)));
            }
            ++counts[inBall * 2 + isText];
        }
    }
    for (const int count : counts)
        QVERIFY(count > 0);
}

void TestMarque::ballCountZero_data()
{
    QTest::addColumn<bool>("running");

    QTest::newRow("running: no ball") << true;
    QTest::newRow("stopped: the corner ball") << false;
}

void TestMarque::ballCountZero()
{
    QFETCH(bool, running);

    QCMarque marque;
    applyWindowSettings(marque);
    marque.setCaption(WindowMessage);
    marque.setBallCount(0);
    // The caption is placed at the right edge by the start, so even the stopped case needs one
    // first; otherwise the position left by an earlier test would be used.
    marque.Animate(true);
    if (!running)
        marque.Animate(false);

    // The caption still waits beyond the right edge.
    const QImage image = marque.DrawToImage();
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 305; ++x) {
            // Without a ball every pixel counts as outside and must be grey. When stopped, the
            // corner ball is drawn although the count is 0.
            const Region region = running ? Region::Outside : regionOf(x, y, 0, 0, 20);
            if (region == Region::Inside)
                QCOMPARE(rgbAt(image, x, y), LightBlue);
            else if (region == Region::Outside)
                QCOMPARE(rgbAt(image, x, y), Grey);
        }
    }
}

void TestMarque::fontHeightHasNoEffect_data()
{
    QTest::addColumn<int>("fontHeight");

    QTest::newRow("small character height") << -8;
    QTest::newRow("large character height") << -40;
    QTest::newRow("cell height") << 12;
    QTest::newRow("face default") << 0;
}

void TestMarque::fontHeightHasNoEffect()
{
    QFETCH(int, fontHeight);

    QCMarque marque;
    applyWindowSettings(marque);
    marque.setCaption(WindowMessage);
    marque.setTextSpeed(5);
    marque.Animate(true);
    // 40 ticks of 5 pixels bring the caption to 105, so its first 200 pixels are in view and a
    // change of font would show.
    for (int tick = 0; tick < 40; ++tick)
        marque.Tick();
    const QImage windowFont = marque.DrawToImage();
    const int windowWidth = QCMarque::CaptionWidth();

    marque.setFontHeight(fontHeight);
    QCOMPARE(marque.DrawToImage(), windowFont);
    QCOMPARE(QCMarque::CaptionWidth(), windowWidth);
}

void TestMarque::captionScalesWithControlHeight()
{
    // The caption's font cell follows the control's height; the measured width is the drawn one.
    struct Extent
    {
        // The starting values lie beyond any real row or column, so the first white pixel replaces
        // them. If there is none, Right stays -1 and the measurement is rejected below.
        int Width = 0;
        int Top = 1000;
        int Bottom = -1;
        int Right = -1;
    };
    // Qt Test's checks leave a function by a plain return, which does not fit a lambda with a
    // result, so failure comes back as an empty optional for the caller to report.
    auto measure = [](int height) {
        QCMarque marque;
        applyWindowSettings(marque);
        marque.resize(1400, height);
        marque.setCaption(WindowMessage);
        marque.setBallCount(0);
        marque.setTextSpeed(5);
        marque.Animate(true);
        // 1400 - 270 * 5 = 50, which leaves a margin on the left where stray letters would be
        // noticed and 1350 pixels for the caption.
        for (int tick = 0; tick < 270; ++tick)
            marque.Tick();
        const QImage image = marque.DrawToImage();
        Extent extent;
        extent.Width = QCMarque::CaptionWidth();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (rgbAt(image, x, y) != White)
                    continue;
                extent.Top = std::min(extent.Top, y);
                extent.Bottom = std::max(extent.Bottom, y);
                extent.Right = std::max(extent.Right, x);
                if (x < QCMarque::TextX() || x >= QCMarque::TextX() + extent.Width)
                    return std::optional<Extent>();
            }
        }
        // The last letters are dots, which end close to the caption's measured end.
        if (extent.Right < QCMarque::TextX() + extent.Width - 8)
            return std::optional<Extent>();
        return std::optional<Extent>(extent);
    };
    const std::optional<Extent> low = measure(25);
    const std::optional<Extent> high = measure(50);
    QVERIFY2(low && high, "caption drawn outside its measured width");
    // Doubling the height should roughly double the width, but font sizes round, so ratios between
    // 1.7 and 2.3 pass. A low width of 500 allows 851 to 1149.
    QVERIFY(high->Width > low->Width * 17 / 10 && high->Width < low->Width * 23 / 10);
    const int lowRows = low->Bottom - low->Top + 1;
    const int highRows = high->Bottom - high->Top + 1;
    QVERIFY(highRows > lowRows * 17 / 10 && highRows < lowRows * 23 / 10);
    QVERIFY(low->Bottom < 25);
}

void TestMarque::restartDealsEntriesUpToBallCount()
{
    QCMarque marque;
    applyWindowSettings(marque);
    marque.setBallCount(3);
    marque.Animate(true);
    // Copies taken before any tick, still holding the dealt position and direction to compare with
    // after the restart.
    const QCMarque::Ball second = QCMarque::BallAt(2);
    const QCMarque::Ball third = QCMarque::BallAt(3);

    // A restart with one ball leaves the other entries as they were; raising the count while
    // running brings them back from there.
    marque.setBallCount(1);
    marque.Animate(true);
    QCOMPARE(QCMarque::BallAt(2), second);
    QCOMPARE(QCMarque::BallAt(3), third);
    marque.setBallCount(3);
    // The ball speed is 1 here, so a single tick adds each direction exactly once.
    marque.Tick();
    QCOMPARE(QCMarque::BallAt(2).X, int16_t(second.X + second.DX));
    QCOMPARE(QCMarque::BallAt(3).Y, int16_t(third.Y + third.DY));
}

void TestMarque::propertyWrites_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("repaints");

    // A count outside 0 to 10 is not clamped to the limit: 11 must read back as 1, the value of a
    // fresh marquee, and not as 10. The control is still marked for repainting.
    QTest::newRow("BallCount 11") << QByteArray("BallCount") << 11 << 1 << true;
    QTest::newRow("BallCount -1") << QByteArray("BallCount") << -1 << 1 << true;
    QTest::newRow("BallCount 10") << QByteArray("BallCount") << 10 << 10 << true;
    QTest::newRow("BallCount 0") << QByteArray("BallCount") << 0 << 0 << true;
    // Sizes run from 0 to 200, and a value outside reads back as the default 25.
    QTest::newRow("BallSize 201") << QByteArray("BallSize") << 201 << 25 << true;
    QTest::newRow("BallSize -1") << QByteArray("BallSize") << -1 << 25 << true;
    QTest::newRow("BallSize 200") << QByteArray("BallSize") << 200 << 200 << true;
    QTest::newRow("BallSize 0") << QByteArray("BallSize") << 0 << 0 << true;
    // Speeds change only the next tick and nothing in the current picture, so these rows expect no
    // repaint, whether the value is accepted or not.
    QTest::newRow("BallSpeed 11") << QByteArray("BallSpeed") << 11 << 1 << false;
    QTest::newRow("BallSpeed -1") << QByteArray("BallSpeed") << -1 << 1 << false;
    QTest::newRow("BallSpeed 10") << QByteArray("BallSpeed") << 10 << 10 << false;
    QTest::newRow("TextSpeed 6") << QByteArray("TextSpeed") << 6 << 1 << false;
    QTest::newRow("TextSpeed -1") << QByteArray("TextSpeed") << -1 << 1 << false;
    QTest::newRow("TextSpeed 5") << QByteArray("TextSpeed") << 5 << 5 << false;
    QTest::newRow("TextSpeed 0") << QByteArray("TextSpeed") << 0 << 0 << false;
    QTest::newRow("BackColor") << QByteArray("BackColor") << clRed << clRed << true;
    QTest::newRow("BallColor") << QByteArray("BallColor") << clGray << clGray << true;
    QTest::newRow("BallType") << QByteArray("BallType") << int(QCMarque::Spotlight)
                              << int(QCMarque::Spotlight) << true;
}

void TestMarque::propertyWrites()
{
    QFETCH(QByteArray, property);
    QFETCH(int, value);
    QFETCH(int, expected);
    QFETCH(bool, repaints);

    CountingMarque marque;
    marque.show();
    // A widget gets no paint events until it is on screen. The events still waiting after that are
    // worked off before the count is cleared, so they cannot pass for the write's own paint.
    QVERIFY(QTest::qWaitForWindowExposed(&marque));
    QCoreApplication::processEvents();
    marque.Paints = 0;

    QVERIFY(marque.setProperty(property.constData(), value));
    QCOMPARE(marque.property(property.constData()).toInt(), expected);
    // A write only marks the control; the paint comes with the event loop.
    QCOMPARE(marque.Paints, 0);
    // The second pass picks up a paint that was only posted during the first. The marquee was
    // never started, so no tick can add paints of its own.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(marque.Paints > 0, repaints);
}

void TestMarque::timerDrivesTicksUntilStopped()
{
    QCMarque marque;
    applyWindowSettings(marque);
    marque.setCaption(WindowMessage);
    marque.Animate(true);
    QVERIFY(marque.Running());
    // Waits with the event loop running, so the timer can fire. From 305 at 2 pixels a tick, the
    // third tick reaches 299.
    QTRY_VERIFY_WITH_TIMEOUT(QCMarque::TextX() < 300, 2000);

    marque.Animate(false);
    QVERIFY(!marque.Running());
    const int16_t left = QCMarque::TextX();
    const QCMarque::Ball ball = QCMarque::BallAt(1);
    // Four tick lengths are enough for a timer that was still running to move the caption or the
    // ball.
    QTest::qWait(4 * QCMarque::TickMilliseconds);
    QCOMPARE(QCMarque::TextX(), left);
    QCOMPARE(QCMarque::BallAt(1), ball);
    // Stopping twice is harmless.
    marque.Animate(false);
    QVERIFY(!marque.Running());
}

void TestMarque::destructionReleasesSharedState()
{
    auto *doomed = new QCMarque;
    doomed->Animate(true);
    QVERIFY(QCMarque::HasWorkingObjects());
    delete doomed;
    QVERIFY(!QCMarque::HasWorkingObjects());
    // Gives a timer left over from the deleted marquee the chance to fire while the test is still
    // watching.
    QTest::qWait(2 * QCMarque::TickMilliseconds);

    // A marquee that outlives another one that is destroyed draws on, with the shared objects made
    // anew.
    QCMarque survivor;
    applyWindowSettings(survivor);
    // Creating and deleting a second marquee drops the shared objects while the survivor still
    // exists.
    delete new QCMarque;
    QVERIFY(!QCMarque::HasWorkingObjects());
    survivor.Animate(true);
    survivor.Tick();
    QVERIFY(QCMarque::HasWorkingObjects());
    survivor.Animate(false);
    const QImage image = survivor.DrawToImage();
    // Once stopped, the ball of radius 20 sits on the corner and covers (3, 3). No caption was
    // set, so the middle of the strip is plain background.
    QCOMPARE(rgbAt(image, 3, 3), LightBlue);
    QCOMPARE(rgbAt(image, 150, 12), Grey);
}

// Supplies main with the application object that widgets need. The .moc file is included after the
// class because Q_OBJECT is used in a source file, where its generated code needs the full class
// definition.
QTEST_MAIN(TestMarque)
#include "tst_marque.moc"
