/*
 * Animates a box of scrolling, centred text lines over bouncing balls. CreditsMotion holds the
 * positions and does the arithmetic, while TCreditsBox owns the timer and an off-screen bitmap.
 * Each timer message runs Tick, which advances the motion, draws the frame into the bitmap and
 * copies it to the control. The setters only change the fields that the next Tick reads, apart
 * from those that start the timer or request a repaint.
 */
#include "controls/credits.h"

#include "platform/random.h"
#include "platform/rounding.h"

#include <cstdlib>

namespace {

constexpr int MaxIncrement = 5;
// How far the text block's bottom edge may rise above the top before the text starts again.
constexpr int WrapMargin = 10;
// The pixel size a font of height 0 is drawn in.
constexpr int DefaultFontPixels = 13;

int16_t Speed()
{
    // Adding 1 keeps a ball from standing still when Random returns 0.
    return static_cast<int16_t>(Random(3) + 1);
}

} // namespace

void CreditsMotion::Scatter(int width, int height)
{
    // All balls are placed, not just those in use, so raising the count later shows balls that
    // already have a position and speed.
    for (TBall &ball : m_balls) {
        ball.X = static_cast<int16_t>(Random(width) + 1);
        ball.Y = static_cast<int16_t>(Random(height) + 1);
        const int direction = Random(4);
        ball.DX = Speed();
        ball.DY = Speed();
        // Directions 1 and 3 turn the ball left, 2 and 3 turn it up, and 0 leaves it moving right
        // and down.
        if (direction == 1 || direction == 3) {
            ball.DX = static_cast<int16_t>(-ball.DX);
        }
        if (direction == 2 || direction == 3) {
            ball.DY = static_cast<int16_t>(-ball.DY);
        }
    }
}

void CreditsMotion::Advance(int width, int height, int ballCount, int increment, int textHeight)
{
    for (int i = 0; i < ballCount; ++i) {
        TBall &ball = m_balls[i];
        ball.X = static_cast<int16_t>(ball.X + ball.DX);
        ball.Y = static_cast<int16_t>(ball.Y + ball.DY);
        // A ball past an edge is set one pixel inside it with a new speed pointing inwards: X 2
        // with DX -3 reaches -1, so X becomes 1 and DX positive.
        if (ball.X < 0) {
            ball.X = 1;
            ball.DX = Speed();
        }
        if (ball.X > width) {
            ball.X = static_cast<int16_t>(width - 1);
            ball.DX = static_cast<int16_t>(-Speed());
        }
        if (ball.Y < 0) {
            ball.Y = 1;
            ball.DY = Speed();
        }
        if (ball.Y > height) {
            ball.Y = static_cast<int16_t>(height - 1);
            ball.DY = static_cast<int16_t>(-Speed());
        }
    }
    m_scrollY = static_cast<int16_t>(m_scrollY - increment);
    // Four lines at a pitch of 13 are 52 high, so the text starts again once its offset falls
    // below -62.
    if (m_scrollY < -(textHeight + WrapMargin)) {
        Restart(height);
    }
}

int CreditsMotion::LineLeft(int boxWidth, int textWidth)
{
    // The halves are taken in floating point: a box of 100 and a text of 35 give 32.5 before
    // rounding. Text wider than the box gets a negative left and is cut at both sides.
    return RoundHalfEven(boxWidth / 2.0 - textWidth / 2.0);
}

TCreditsBox::TCreditsBox(QWidget *parent)
    : TGraphicControl(parent)
    , m_buffer(std::make_unique<TBitmap>())
{
    TFont font = Font();
    font.Color = clWhite;
    setFont(font);
    setIncrement(1);
    resize(100, 100);
    // Every paint covers the whole box.
    SetOpaque(true);
    // The generator is seeded before Scatter draws from it, and the resize above must come first,
    // as Scatter uses the box's size.
    Randomize();
    m_motion.Scatter(width(), height());
}

TCreditsBox::~TCreditsBox()
{
    m_started = false;
    KillTimer(m_timerId);
    m_timerId = 0;
}

void TCreditsBox::setNumberBalls(int count)
{
    // A count out of range, or one set while running, is ignored silently. The limit matters
    // because Advance and Tick index the balls by it.
    if (!m_started && count >= 0 && count <= CreditsMotion::MaxBalls) {
        m_numberBalls = static_cast<int16_t>(count);
    }
}

void TCreditsBox::setCredits(const QStringList &lines)
{
    m_credits = lines;
}

void TCreditsBox::setBackground(int color)
{
    if (color == m_background) {
        return;
    }
    m_background = color;
    Invalidate();
}

void TCreditsBox::setStarted(bool started)
{
    if (!started) {
        KillTimer(m_timerId);
        m_started = false;
        return;
    }
    // A timer the system refuses leaves the box started but still; nothing reports it.
    SetTimer(m_timerId, TickMilliseconds);
    m_motion.Restart(height());
    m_started = true;
}

void TCreditsBox::setIncrement(int increment)
{
    if (increment != m_increment && increment >= 1 && increment <= MaxIncrement) {
        m_increment = static_cast<int16_t>(increment);
    }
}

int TCreditsBox::LinePitch() const
{
    const int height = Font().Height;
    // Font heights may be negative, so the size is used without its sign: -16 gives a pitch of 16.
    return height == 0 ? DefaultFontPixels : std::abs(height);
}

void TCreditsBox::SizeBuffer()
{
    m_buffer->SetHeight(height());
    m_buffer->SetWidth(width());
}

void TCreditsBox::FillBackground()
{
    TCanvas &canvas = m_buffer->Canvas();
    canvas.Brush = TBrush {m_background, bsSolid};
    canvas.FillRect(QRect(0, 0, width(), height()));
}

void TCreditsBox::Tick()
{
    const int w = width();
    const int h = height();
    SizeBuffer();
    FillBackground();

    const int pitch = LinePitch();
    const int lineCount = static_cast<int>(m_credits.size());
    m_motion.Advance(w, h, m_numberBalls, m_increment, pitch * lineCount);

    TCanvas &canvas = m_buffer->Canvas();
    for (int i = 0; i < m_numberBalls; ++i) {
        const TBall &ball = m_motion.Balls()[i];
        canvas.SetPixel(ball.X, ball.Y, m_ballColor);
        canvas.SetPixel(ball.X + 1, ball.Y, m_ballColor);
        canvas.SetPixel(ball.X, ball.Y + 1, m_ballColor);
        canvas.SetPixel(ball.X + 1, ball.Y + 1, m_ballColor);
    }

    canvas.Font = Font();
    // The clear brush lets the balls show between the letters. It is set on every Tick because
    // FillBackground makes the brush solid again.
    canvas.Brush.Style = bsClear;
    // Lines whose cell lies wholly above or below the box would leave no pixel; they are neither
    // measured nor drawn.
    const int cellHeight = canvas.TextHeight(QString());
    for (int line = 0; line < lineCount; ++line) {
        const int top = m_motion.LineTop(line, pitch);
        // With a height of 100 and cells of 13, tops of 100 and -13 are skipped, while -12 still
        // shows one pixel row.
        if (top >= h || top + cellHeight <= 0) {
            continue;
        }
        const QString &text = m_credits.at(line);
        // A blank line draws nothing but keeps its place, since tops are computed from the line's
        // index.
        if (text.isEmpty()) {
            continue;
        }
        canvas.TextOut(CreditsMotion::LineLeft(w, canvas.TextWidth(text)), top, text);
    }

    TCanvas &face = Canvas();
    face.CopyMode = RasterOp::SrcCopy;
    face.Draw(0, 0, *m_buffer);
}

void TCreditsBox::Paint()
{
    // Only the background is painted here; the balls and text come back with the next Tick.
    SizeBuffer();
    FillBackground();
    TCanvas &face = Canvas();
    face.CopyMode = RasterOp::SrcCopy;
    face.Draw(0, 0, *m_buffer);
}

void TCreditsBox::WMTimer(int)
{
    Tick();
}
