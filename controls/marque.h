#pragma once

#include "platform/control.h"

#include <cstdint>
#include <functional>

// A strip in BackColor across which the caption scrolls from right to left while up to ten balls
// bounce inside it. Caption and balls are drawn into two off-screen images, merged with the raster
// operation of the ball style and copied to the control in one step, so a frame never shows half
// drawn. A 50 ms window timer drives the animation; the owner switches it with Animate.
//
// The caption's position, the ball table and the off-screen images are held once for the whole
// program, not per control: the program shows a single marquee. Several marquees may exist (the
// gallery makes them one after another), but they share that state, and what one moves the others
// show at their next paint.
//
// The caption is always drawn in a font whose character cell is exactly as tall as the control:
// the height of Font is replaced at every paint, only its face, colour and style count.
class QCMarque : public TGraphicControl
{
    Q_OBJECT
    Q_PROPERTY(int BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(int BallColor READ BallColor WRITE setBallColor)
    Q_PROPERTY(int BallSize READ BallSize WRITE setBallSize)
    Q_PROPERTY(tballstyle BallType READ BallType WRITE setBallType)
    Q_PROPERTY(int BallCount READ BallCount WRITE setBallCount)
    Q_PROPERTY(int BallSpeed READ BallSpeed WRITE setBallSpeed)
    Q_PROPERTY(int TextSpeed READ TextSpeed WRITE setTextSpeed)

public:
    // How the ball image and the text image are merged: OR, XOR, OR with the balls drawn again on
    // top, and AND.
    enum tballstyle { Transparent, Translucent, Opaque, Spotlight };
    Q_ENUM(tballstyle)

    // One entry of the ball table: the centre in control pixels and the direction along each axis,
    // -1 or +1 once the entry has been started, 0 in an entry that never was.
    struct Ball
    {
        int16_t X = 0;
        int16_t Y = 0;
        int16_t DX = 0;
        int16_t DY = 0;

        bool operator==(const Ball &other) const = default;
    };

    static constexpr int MaxBalls = 10;
    static constexpr int MaxBallSize = 200;
    static constexpr int MaxBallSpeed = 10;
    static constexpr int MaxTextSpeed = 5;
    static constexpr int TickMilliseconds = 50;

    // A new marquee is 75 x 25 pixels, stopped, with one blue ball of radius 25 on black and the
    // caption in white "TimesNewRoman". It creates the shared off-screen images and the hidden
    // label that measures the caption, replacing those of any earlier marquee.
    explicit QCMarque(QWidget *parent = nullptr);
    // Stops the timer and releases the shared images and label. A marquee that still lives
    // afterwards creates them again at its next paint or tick.
    ~QCMarque() override;

    // True starts the animation from a fresh position: the caption goes back beyond the right
    // edge and balls 1 to BallCount get new random places and directions; a running animation is
    // restarted. False stops it where it stands. Does not paint.
    void Animate(bool start);

    // One animation step, as the timer runs it: bounce and move the live balls, scroll the caption
    // (back beyond the right edge once it has left the strip, by the width measured at the last
    // paint) and paint at once. Works in either state; only the timer makes it regular.
    void Tick();

    bool Running() const { return m_running; }
    // The identifier of the window timer; always 0.
    int TimerId() const { return m_timerId; }

    TColor BackColor() const { return m_backColor; }
    void setBackColor(int color);
    TColor BallColor() const { return m_ballColor; }
    void setBallColor(int color);
    // Radius of every ball, 0 to 200; other values are ignored but still invalidate.
    int BallSize() const { return m_ballSize; }
    void setBallSize(int size);
    tballstyle BallType() const { return m_ballType; }
    void setBallType(tballstyle type);
    // Live entries of the ball table, 0 to 10; other values are ignored but still invalidate.
    // Entries brought in while running keep their last values until the next start.
    int BallCount() const { return m_ballCount; }
    void setBallCount(int count);
    // Pixels per tick along each axis, 0 to 10; other values are ignored. Never repaints.
    int BallSpeed() const { return m_ballSpeed; }
    void setBallSpeed(int speed);
    // Pixels per tick the caption moves left, 0 to 5; other values are ignored. Never repaints.
    int TextSpeed() const { return m_textSpeed; }
    void setTextSpeed(int speed);

    // The shared state, for the window's tests and the gallery. TextX is the caption's left edge
    // in control pixels, 0 at program start. BallAt takes an index from 1 to MaxBalls.
    static int16_t TextX();
    static Ball BallAt(int index);
    // The caption's width in pixels as measured at the last paint; 0 while no hidden label exists.
    static int CaptionWidth();
    // Whether the shared images and label exist.
    static bool HasWorkingObjects();

    // Seeds the shared generator when the animation starts; by default from the time of day.
    // Tests and the gallery put a fixed seed here so that every run deals the same balls. An
    // empty seeder restores the clock. Returns the previous one.
    using Seeder = std::function<void()>;
    static Seeder SetSeeder(Seeder seeder);

protected:
    void Paint() override;
    void WMTimer(int id) override;

private:
    void DrawBalls(TCanvas &canvas) const;

    TColor m_ballColor = clBlue;
    tballstyle m_ballType = Transparent;
    int16_t m_ballCount = 1;
    int16_t m_ballSize = 25;
    TColor m_backColor = clBlack;
    uint16_t m_timerId = 0;
    bool m_running = false;
    int16_t m_textSpeed = 1;
    int16_t m_ballSpeed = 1;
};
