#include "controls/marque.h"

#include "platform/bitmap.h"
#include "platform/label.h"
#include "platform/random.h"

#include <QRect>

#include <array>
#include <memory>

namespace {

// The working state exists once for the program; every marquee reads and moves the same caption
// position and balls, which is why the program shows only one.
struct WorkingState
{
    int16_t TextX = 0;
    std::unique_ptr<TBitmap> BallImage;
    std::unique_ptr<TBitmap> TextImage;
    // Never given a parent, so it is never shown; as an auto-sized label its width is the
    // caption's.
    std::unique_ptr<TLabel> TextHolder;
    std::array<QCMarque::Ball, QCMarque::MaxBalls> Balls {};
};

WorkingState State;
QCMarque::Seeder StartSeeder;

void CreateWorkingObjects()
{
    State.TextImage = std::make_unique<TBitmap>();
    State.BallImage = std::make_unique<TBitmap>();
    State.TextHolder = std::make_unique<TLabel>();
    // A label fits itself to its text only once it has been polished, which a label that is never
    // shown would otherwise never be.
    State.TextHolder->ensurePolished();
}

void EnsureWorkingObjects()
{
    if (!QCMarque::HasWorkingObjects())
        CreateWorkingObjects();
}

void FreeWorkingObjects()
{
    State.TextImage.reset();
    State.BallImage.reset();
    State.TextHolder.reset();
}

RasterOp MergeOperation(QCMarque::tballstyle style)
{
    switch (style) {
    case QCMarque::Translucent:
        return SRCINVERT;
    case QCMarque::Spotlight:
        return SRCAND;
    case QCMarque::Transparent:
    case QCMarque::Opaque:
        break;
    }
    return SRCPAINT;
}

bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

} // namespace

QCMarque::QCMarque(QWidget *parent)
    : TGraphicControl(parent)
{
    resize(75, 25);
    TFont font = Font();
    font.Name = QStringLiteral("TimesNewRoman");
    font.Color = clWhite;
    setFont(font);
    // Every paint covers the whole strip.
    SetOpaque(true);
    CreateWorkingObjects();
    Invalidate();
}

QCMarque::~QCMarque()
{
    m_running = false;
    KillTimer(m_timerId);
    m_timerId = 0;
    FreeWorkingObjects();
}

void QCMarque::Animate(bool start)
{
    if (!start) {
        KillTimer(m_timerId);
        m_running = false;
        return;
    }
    // A timer the system refuses leaves the marquee running but still; nothing reports it.
    SetTimer(m_timerId, TickMilliseconds);
    m_running = true;
    State.TextX = static_cast<int16_t>(width());
    if (StartSeeder)
        StartSeeder();
    else
        Randomize();
    // Random gives 0 for an empty range, so a strip narrower or lower than 4 pixels starts its
    // balls at 1 on that axis.
    for (int i = 0; i < m_ballCount; ++i) {
        Ball &ball = State.Balls[i];
        ball.X = static_cast<int16_t>(Random(width() - 3) + 1);
        ball.Y = static_cast<int16_t>(Random(height() - 3) + 1);
        ball.DX = static_cast<int16_t>(Random(2) * 2 - 1);
        ball.DY = static_cast<int16_t>(Random(2) * 2 - 1);
    }
}

void QCMarque::Tick()
{
    EnsureWorkingObjects();
    // The edge tests use the position before the move, so a centre may pass an edge by up to
    // BallSpeed pixels for one tick before it turns back.
    for (int i = 0; i < m_ballCount; ++i) {
        Ball &ball = State.Balls[i];
        if (ball.X < 0 || ball.X > width())
            ball.DX = static_cast<int16_t>(-ball.DX);
        if (ball.Y < 0 || ball.Y > height())
            ball.DY = static_cast<int16_t>(-ball.DY);
        ball.X = static_cast<int16_t>(ball.X + ball.DX * m_ballSpeed);
        ball.Y = static_cast<int16_t>(ball.Y + ball.DY * m_ballSpeed);
    }
    State.TextX = static_cast<int16_t>(State.TextX - m_textSpeed);
    if (State.TextX < -State.TextHolder->width())
        State.TextX = static_cast<int16_t>(width());
    Repaint();
}

void QCMarque::setBackColor(int color)
{
    m_backColor = color;
    Invalidate();
}

void QCMarque::setBallColor(int color)
{
    m_ballColor = color;
    Invalidate();
}

void QCMarque::setBallSize(int size)
{
    if (InRange(size, 0, MaxBallSize))
        m_ballSize = static_cast<int16_t>(size);
    Invalidate();
}

void QCMarque::setBallType(tballstyle type)
{
    m_ballType = type;
    Invalidate();
}

void QCMarque::setBallCount(int count)
{
    if (InRange(count, 0, MaxBalls))
        m_ballCount = static_cast<int16_t>(count);
    Invalidate();
}

void QCMarque::setBallSpeed(int speed)
{
    if (InRange(speed, 0, MaxBallSpeed))
        m_ballSpeed = static_cast<int16_t>(speed);
}

void QCMarque::setTextSpeed(int speed)
{
    if (InRange(speed, 0, MaxTextSpeed))
        m_textSpeed = static_cast<int16_t>(speed);
}

int16_t QCMarque::TextX()
{
    return State.TextX;
}

QCMarque::Ball QCMarque::BallAt(int index)
{
    if (!InRange(index, 1, MaxBalls))
        return {};
    return State.Balls[index - 1];
}

int QCMarque::CaptionWidth()
{
    return State.TextHolder ? State.TextHolder->width() : 0;
}

bool QCMarque::HasWorkingObjects()
{
    return State.TextImage && State.BallImage && State.TextHolder;
}

QCMarque::Seeder QCMarque::SetSeeder(Seeder seeder)
{
    Seeder previous = std::move(StartSeeder);
    StartSeeder = std::move(seeder);
    return previous;
}

void QCMarque::Paint()
{
    EnsureWorkingObjects();
    const int w = width();
    const int h = height();
    const QRect whole(0, 0, w, h);

    // A positive height asks for a character cell exactly as tall as the strip.
    TFont font = Font();
    font.Height = h;
    State.TextHolder->setFont(font);
    State.TextHolder->setCaption(Caption());

    State.TextImage->SetSize(w, h);
    TCanvas &text = State.TextImage->Canvas();
    text.Font = State.TextHolder->Font();
    text.Brush.Color = m_backColor;
    text.Brush.Style = bsSolid;
    text.FillRect(whole);
    text.TextOut(State.TextX, 0, State.TextHolder->Caption());

    State.BallImage->SetSize(w, h);
    TCanvas &balls = State.BallImage->Canvas();
    balls.Brush.Color = m_backColor;
    balls.Brush.Style = bsSolid;
    balls.FillRect(whole);
    balls.Brush.Color = m_ballColor;
    DrawBalls(balls);

    balls.CopyMode = MergeOperation(m_ballType);
    balls.CopyRect(whole, text, whole);
    if (m_ballType == Opaque)
        DrawBalls(balls);

    TCanvas &face = Canvas();
    face.CopyMode = SRCCOPY;
    face.CopyRect(whole, balls, whole);
}

void QCMarque::DrawBalls(TCanvas &canvas) const
{
    const int s = m_ballSize;
    if (!m_running) {
        canvas.Ellipse(-s, -s, s, s);
        return;
    }
    for (int i = 0; i < m_ballCount; ++i) {
        const Ball &ball = State.Balls[i];
        canvas.Ellipse(ball.X - s, ball.Y - s, ball.X + s, ball.Y + s);
    }
}

void QCMarque::WMTimer(int)
{
    Tick();
}
