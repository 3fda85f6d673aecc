#pragma once

#include "platform/control.h"
#include "platform/indexedimage.h"
#include "platform/palette.h"

#include <cstdint>
#include <vector>

// The fire itself: a field of heat values, 160 columns by 101 rows of 16-bit cells, and the
// picture of palette indexes drawn from it, 320 x 200 with every cell a 2 x 2 block. It knows
// nothing of the screen; its owner seeds it, steps it with one of the four rules and shows the
// picture.
//
// The field is one flat sequence, row 0 first: the neighbour to the left of column 0 is the last
// cell of the row before and the neighbour to the right of column 159 the first cell of the row
// after. The picture is stored bottom row first (picture row y, counted from the top, is memory
// row 199 - y) and mirrored: heat cell (r, c) covers picture rows 2r + 2 and 2r + 3 and columns
// 318 - 2c and 319 - 2c, with its heat modulo 256 as the index. Picture rows 0 and 1 are never
// drawn. A new field and picture are all 0.
class FlameField
{
public:
    static constexpr int Columns = 160;
    static constexpr int Rows = 101;
    static constexpr int PictureWidth = 320;
    static constexpr int PictureHeight = 200;
    // The heat a seeded or hot cell gets; it shows as index 0 until averaging brings it below.
    static constexpr uint16_t Hot = 256;

    FlameField();

    uint16_t Heat(int row, int column) const { return m_heat[Cell(row, column)]; }
    void SetHeat(int row, int column, uint16_t heat) { m_heat[Cell(row, column)] = heat; }
    const TIndexedImage &Picture() const { return m_picture; }

    // The three cooling rules. Each visits rows 0 to 97 from the top down and every row from
    // column 0 on, and sets each cell to the quarter of the sum of the three cells below it and
    // one cell two rows down (straight below, one column to the left, one to the right in the
    // field; mirrored on the picture that leans the fire to the left or right of the screen),
    // less one unless it is 0. The sum is 16-bit. Every term lies below the cell, so a step
    // reads only the last step's values; rows 98 to 100 are never changed.
    void StepUp();
    void StepLeft();
    void StepRight();
    // Visits rows 1 to 98 and sets each cell to the quarter of the sum of its four neighbours
    // (above, left, right, below), with no cooling; the cells above and to the left already hold
    // this step's values. Rows 0 and 99 stay as they are.
    void StepOnMoon();

    // Sets each of the columns 10 to 149 of a row, from left to right, to 0 or Hot with equal
    // chance from the shared generator. A row outside the field (0 to 100) changes nothing.
    void SeedRow(int row);
    // Sets cell (y, x) to Hot when x is at most 159 and y at most 100; otherwise does nothing.
    void HotSpot(int x, int y);

private:
    static int Cell(int row, int column) { return Columns * row + column; }
    // One cooling rule: lowerOffset is where the fourth term lies from the cell (319, 320, 321).
    void StepCooling(int lowerOffset);
    void Draw(int row, int column, uint16_t heat);

    std::vector<uint16_t> m_heat;
    TIndexedImage m_picture;
};

// A fire in a 256-colour palette of four ramps (black to red, red to yellow, yellow to white,
// white), every component a 6-bit level times 4 so that the brightest is 252. The control has no
// timer: its owner seeds a row of the field (SeedRow) and calls Step at its own pace; Step
// advances the fire with the rule of FlameType and paints at once.
//
// The control shows the bottom Height rows of the 320 x 200 picture and its columns 0 to
// Width - 1; what lies beyond the picture is left to the parent. A new control is 320 x 200 and
// shows black.
class TFlame : public TGraphicControl
{
    Q_OBJECT
    Q_PROPERTY(TFlameType FlameType READ FlameType WRITE setFlameType)

public:
    enum TFlameType : uint8_t { FlameUp, FlameLeft, FlameRight, FlameOnMoon };
    Q_ENUM(TFlameType)

    explicit TFlame(QWidget *parent = nullptr);
    ~TFlame() override;

    // Takes effect at the next step; keeps the field and the picture and does not repaint. A
    // value outside the four rules makes Step run no rule.
    TFlameType FlameType() const { return m_flameType; }
    void setFlameType(TFlameType type) { m_flameType = type; }

    // One step with the current rule, then a paint at once (not through an invalidation).
    void Step();
    void StepUp() { m_field.StepUp(); }
    void StepLeft() { m_field.StepLeft(); }
    void StepRight() { m_field.StepRight(); }
    void StepOnMoon() { m_field.StepOnMoon(); }
    // See FlameField.
    void SeedRow(uint8_t row) { m_field.SeedRow(row); }
    void HotSpot(uint8_t x, uint8_t y) { m_field.HotSpot(x, y); }

    // The control's palette, which it selects for every copy of its picture: the answer to the
    // window's palette query.
    HPALETTE GetPalette() const { return m_palette; }

    const FlameField &Field() const { return m_field; }
    FlameField &Field() { return m_field; }

    // Entry k of the fire's palette.
    static TPaletteEntry PaletteEntry(int k);

protected:
    void Paint() override;

private:
    void CreateFlamePalette();
    void DeleteFlamePalette();

    HPALETTE m_palette;
    TFlameType m_flameType = FlameUp;
    FlameField m_field;
};
