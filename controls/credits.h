#pragma once

#include "platform/bitmap.h"
#include "platform/control.h"

#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

// One of the credits box's dots: its top-left pixel and its movement per frame, each speed 1 to 3
// or -3 to -1 once scattered.
struct TBall
{
    int16_t X = 0;
    int16_t Y = 0;
    int16_t DX = 0;
    int16_t DY = 0;

    bool operator==(const TBall &other) const = default;
};

// What moves in the credits box, apart from any drawing: the ten balls and the vertical position
// of the text, whose first line has its top edge at ScrollY + 3. The random choices come from the
// shared generator.
class CreditsMotion
{
public:
    static constexpr int MaxBalls = 10;

    // Places every ball at 1 to width and 1 to height with speeds of 1 to 3 in a random one of
    // the four diagonal directions.
    void Scatter(int width, int height);

    // Puts the text just below the bottom edge of a box of that height.
    void Restart(int height) { m_scrollY = static_cast<int16_t>(height + 1); }

    // One frame's movement in a box of width x height. The first ballCount balls move by their
    // speeds and then bounce, tested in this order: past the left edge (X < 0) to X = 1 with a new
    // speed to the right, past the right edge (X > width) to width - 1 with a new speed to the
    // left, and the same for Y against the top and bottom; a ball exactly on the right or bottom
    // edge does not bounce yet. The text then rises by increment and starts again below the box
    // once it is more than 10 pixels above where a block of textHeight pixels has left the top.
    void Advance(int width, int height, int ballCount, int increment, int textHeight);

    int16_t ScrollY() const { return m_scrollY; }
    void SetScrollY(int16_t scrollY) { m_scrollY = scrollY; }
    const std::array<TBall, MaxBalls> &Balls() const { return m_balls; }
    std::array<TBall, MaxBalls> &Balls() { return m_balls; }

    // The top edge of line `line` at a pitch of `pitch` pixels.
    int LineTop(int line, int pitch) const { return pitch * line + m_scrollY + 3; }
    // Where a line `textWidth` pixels wide starts when centred in a box `boxWidth` wide:
    // boxWidth / 2 - textWidth / 2 in floating point, a half going to the even neighbour.
    static int LineLeft(int boxWidth, int textWidth);

private:
    int16_t m_scrollY = 0;
    std::array<TBall, MaxBalls> m_balls {};
};

// A box that scrolls its lines of text upward, each centred on its own width, over a plain
// background on which up to ten 2 x 2 dots bounce. While started, a 50 ms window timer (identifier
// 1) draws a whole frame into an off-screen bitmap and copies it to the control in one step; the
// text starts just below the bottom edge and comes round again once it has left the top. The
// lines are a pitch apart that equals the font's height in pixels, and are never wrapped.
//
// A paint (any repaint, also of a started box) shows only the background: text and dots appear
// with the next frame. A new box is 100 x 100, stopped, with white text, red dots, Increment 1, no
// balls shown, a black background and the balls scattered over the 100 x 100 area from a clock
// seed.
class TCreditsBox : public TGraphicControl
{
    Q_OBJECT
    Q_PROPERTY(int NumberBalls READ NumberBalls WRITE setNumberBalls)
    Q_PROPERTY(QStringList Credits READ Credits WRITE setCredits)
    Q_PROPERTY(int Background READ Background WRITE setBackground)
    Q_PROPERTY(int Ballcolor READ Ballcolor WRITE setBallcolor)
    Q_PROPERTY(bool Started READ Started WRITE setStarted)
    Q_PROPERTY(int Increment READ Increment WRITE setIncrement)

public:
    static constexpr int TickMilliseconds = 50;

    explicit TCreditsBox(QWidget *parent = nullptr);
    ~TCreditsBox() override;

    // How many balls move and show, 0 to 10. Only taken while stopped; other writes are ignored.
    int NumberBalls() const { return m_numberBalls; }
    void setNumberBalls(int count);
    // The lines, copied from the list given; used from the next frame on.
    const QStringList &Credits() const { return m_credits; }
    void setCredits(const QStringList &lines);
    // A change invalidates the box, which then shows the new background alone.
    TColor Background() const { return m_background; }
    void setBackground(int color);
    // Used from the next frame on.
    TColor Ballcolor() const { return m_ballColor; }
    void setBallcolor(int color) { m_ballColor = color; }
    // True (re)starts the timer and puts the text just below the bottom edge, whatever the state;
    // false stops the timer, also when it does not run.
    bool Started() const { return m_started; }
    void setStarted(bool started);
    // Pixels the text rises per frame, 1 to 5; other values are ignored.
    int Increment() const { return m_increment; }
    void setIncrement(int increment);

    // The identifier of the window timer: 1, and 0 once the box is being destroyed.
    int TimerId() const { return m_timerId; }

    // One frame, as the timer draws it; works in either state.
    void Tick();

    // The distance of two lines: the font's height in pixels.
    int LinePitch() const;

    const CreditsMotion &Motion() const { return m_motion; }
    CreditsMotion &Motion() { return m_motion; }
    // The last frame or paint, composed off-screen.
    const TBitmap &Buffer() const { return *m_buffer; }

protected:
    void Paint() override;
    void WMTimer(int id) override;

private:
    void SizeBuffer();
    void FillBackground();

    int16_t m_numberBalls = 0;
    QStringList m_credits;
    TColor m_background = clBlack;
    TColor m_ballColor = clRed;
    uint16_t m_timerId = 1;
    bool m_started = false;
    int16_t m_increment = 0;
    std::unique_ptr<TBitmap> m_buffer;
    CreditsMotion m_motion;
};
