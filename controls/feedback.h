#pragma once

#include "platform/bitmap.h"
#include "platform/control.h"

#include <QPixmap>

#include <memory>

// The value model of a meter: an amount completed against a total, the whole-number percentage,
// the two bar colours, the caption and the border. It draws nothing itself.
//
// The total is never 0 (a 0 written is stored as 1). After a write of Completed or Total, completed
// is at most total and percent = completed * 100 div total, in 32-bit arithmetic truncated toward
// zero and kept in 16 bits; after a write of Percent, completed = percent * total div 100 instead.
// Negative amounts are stored as given. Every write that changes what shows repaints at once; a
// write of Completed or Total repaints only when the whole-number percentage changes.
class TMeterBase : public TGraphicControl
{
    Q_OBJECT
    Q_PROPERTY(int BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(TGraphicControl::TBorderStyle BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(int Completed READ Completed WRITE setCompleted)
    Q_PROPERTY(int ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(qint16 Percent READ Percent WRITE setPercent)
    Q_PROPERTY(bool ShowPercent READ ShowPercent WRITE setShowPercent)
    Q_PROPERTY(int Total READ Total WRITE setTotal)

public:
    explicit TMeterBase(QWidget *parent = nullptr);

    TColor BackColor() const { return m_backColor; }
    void setBackColor(TColor color);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(TBorderStyle style);
    // Clamped to the total; repaints when the percentage changes.
    int32_t Completed() const { return m_completed; }
    void setCompleted(int32_t completed);
    TColor ForeColor() const { return m_foreColor; }
    void setForeColor(TColor color);
    // Capped at 100 (the equality test is made before the cap); always repaints on a change.
    int16_t Percent() const { return m_percent; }
    void setPercent(int16_t percent);
    bool ShowPercent() const { return m_showPercent; }
    void setShowPercent(bool show);
    // 0 is stored as 1; the completed amount is clamped to the new total.
    int32_t Total() const { return m_total; }
    void setTotal(int32_t total);

protected:
    void TextChanged() override;

private:
    void ApplyCompleted(int32_t completed);

    TColor m_backColor = clWhite;
    TBorderStyle m_borderStyle = bsNone;
    int32_t m_completed = 50;
    TColor m_foreColor = clBlue;
    int16_t m_percent = 50;
    bool m_showPercent = true;
    int32_t m_total = 100;
};

// The meter's look: a single-line frame, a bevel of adjustable depth, the bar in one of four
// directions or a picture in its place, and the caption (or the percentage) across it in two
// colours. A new meter is 180 x 25 pixels, opaque, with an empty caption. Each paint composes the
// whole control off-screen and shows it in one copy.
class TNeatoMeter : public TMeterBase
{
    Q_OBJECT
    Q_PROPERTY(int BevelDepth READ BevelDepth WRITE setBevelDepth)
    Q_PROPERTY(TBevelType BevelType READ BevelType WRITE setBevelType)
    Q_PROPERTY(QPixmap Bitmap READ BitmapPixmap WRITE setBitmap)
    Q_PROPERTY(TBitmapDrawStyle BitmapDrawStyle READ BitmapDrawStyle WRITE setBitmapDrawStyle)
    Q_PROPERTY(TMeterDirection Direction READ Direction WRITE setDirection)
    Q_PROPERTY(TMeterStyle Style READ Style WRITE setStyle)
    Q_PROPERTY(bool UseFontColor READ UseFontColor WRITE setUseFontColor)

public:
    enum TMeterDirection { mdLeftToRight, mdRightToLeft, mdTopToBottom, mdBottomToTop };
    Q_ENUM(TMeterDirection)
    enum TMeterStyle { msStandard };
    Q_ENUM(TMeterStyle)
    enum TBevelType { btNone, btInset, btRaised };
    Q_ENUM(TBevelType)
    enum TBitmapDrawStyle { dsStretch, dsTile, dsTileInvert };
    Q_ENUM(TBitmapDrawStyle)

    static constexpr int MaxBevelDepth = 10;

    explicit TNeatoMeter(QWidget *parent = nullptr);
    ~TNeatoMeter() override;

    // 0 to 10; other values are ignored.
    int BevelDepth() const { return m_bevelDepth; }
    void setBevelDepth(int depth);
    TBevelType BevelType() const { return m_bevelType; }
    void setBevelType(TBevelType type);
    // The meter's own picture. Changing its content or size through this pointer repaints the
    // meter.
    TBitmap *Bitmap() const { return m_bitmap.get(); }
    // Copies the content of another picture into the own one (nullptr empties it) and repaints.
    void setBitmap(const TBitmap *bitmap);
    void setBitmap(const QPixmap &pixmap);
    QPixmap BitmapPixmap() const;
    TBitmapDrawStyle BitmapDrawStyle() const { return m_bitmapDrawStyle; }
    void setBitmapDrawStyle(TBitmapDrawStyle style);
    TMeterDirection Direction() const { return m_direction; }
    void setDirection(TMeterDirection direction);
    TMeterStyle Style() const { return m_style; }
    void setStyle(TMeterStyle style);
    // Write the text in the font colour on both sides of the bar's edge instead of the bar colours.
    bool UseFontColor() const { return m_useFontColor; }
    void setUseFontColor(bool use);

protected:
    void Paint() override;

private:
    void PaintBarAndText(TCanvas &canvas, const QRect &inner);

    int m_bevelDepth = 1;
    TBevelType m_bevelType = btInset;
    std::unique_ptr<TBitmap> m_bitmap;
    TBitmapDrawStyle m_bitmapDrawStyle = dsStretch;
    TMeterDirection m_direction = mdLeftToRight;
    TMeterStyle m_style = msStandard;
    bool m_useFontColor = false;
};

// The pieces of the meter's picture, exposed so that each can be checked on its own.
namespace MeterGeometry {
// Columns or rows of tiles that cover `extent` pixels with tiles of `tile` pixels (at least one).
int TileCount(int extent, int tile);
// The filled and empty parts of the inner rectangle for a direction and an amount.
struct Parts
{
    QRect Filled;
    QRect Empty;
};
Parts SplitInner(
    const QRect &inner, TNeatoMeter::TMeterDirection direction, int32_t completed, int32_t total);
} // namespace MeterGeometry
