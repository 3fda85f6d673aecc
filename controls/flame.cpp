#include "controls/flame.h"

#include "platform/random.h"

namespace {

// The first and last columns SeedRow heats: the fire's base is narrower than the picture.
constexpr int FirstSeededColumn = 10;
constexpr int LastSeededColumn = 149;
// The rows the cooling rules compute; the rows below only feed them.
constexpr int LastCooledRow = 97;
constexpr int LastSmoothedRow = 98;

} // namespace

FlameField::FlameField()
    : m_heat(static_cast<size_t>(Columns) * Rows, 0)
    , m_picture(PictureWidth, PictureHeight, true)
{ }

void FlameField::Draw(int row, int column, uint16_t heat)
{
    // Picture rows 2r + 2 and 2r + 3 are memory rows 197 - 2r and 196 - 2r; picture columns
    // 318 - 2c and 319 - 2c hold the mirrored cell.
    const auto index = static_cast<uint8_t>(heat);
    const int x = PictureWidth - 2 - 2 * column;
    uint8_t *upper = m_picture.ScanLine(PictureHeight - 3 - 2 * row) + x;
    uint8_t *lower = m_picture.ScanLine(PictureHeight - 4 - 2 * row) + x;
    upper[0] = upper[1] = index;
    lower[0] = lower[1] = index;
}

void FlameField::StepCooling(int lowerOffset)
{
    uint16_t *const heat = m_heat.data();
    for (int row = 0; row <= LastCooledRow; ++row) {
        // Two pictures rows of this heat row, each written right to left as the columns rise.
        uint8_t *upper = m_picture.ScanLine(PictureHeight - 3 - 2 * row) + PictureWidth - 2;
        uint8_t *lower = m_picture.ScanLine(PictureHeight - 4 - 2 * row) + PictureWidth - 2;
        uint16_t *cell = heat + Cell(row, 0);
        for (int column = 0; column < Columns; ++column, ++cell, upper -= 2, lower -= 2) {
            const auto sum = static_cast<uint16_t>(
                cell[Columns - 1] + cell[Columns] + cell[Columns + 1] + cell[lowerOffset]);
            uint16_t value = sum >> 2;
            if (value != 0) {
                --value;
            }
            *cell = value;
            const auto index = static_cast<uint8_t>(value);
            upper[0] = upper[1] = index;
            lower[0] = lower[1] = index;
        }
    }
}

void FlameField::StepUp()
{
    StepCooling(2 * Columns);
}

void FlameField::StepLeft()
{
    StepCooling(2 * Columns - 1);
}

void FlameField::StepRight()
{
    StepCooling(2 * Columns + 1);
}

void FlameField::StepOnMoon()
{
    uint16_t *const heat = m_heat.data();
    for (int row = 1; row <= LastSmoothedRow; ++row) {
        uint16_t *cell = heat + Cell(row, 0);
        for (int column = 0; column < Columns; ++column, ++cell) {
            const auto sum =
                static_cast<uint16_t>(cell[-Columns] + cell[-1] + cell[1] + cell[Columns]);
            const auto value = static_cast<uint16_t>(sum >> 2);
            *cell = value;
            Draw(row, column, value);
        }
    }
}

void FlameField::SeedRow(int row)
{
    // A row beyond the field would write past its end.
    if (row < 0 || row >= Rows) {
        return;
    }
    for (int column = FirstSeededColumn; column <= LastSeededColumn; ++column) {
        m_heat[Cell(row, column)] = static_cast<uint16_t>(Random(2) * Hot);
    }
}

void FlameField::HotSpot(int x, int y)
{
    if (x >= 0 && x < Columns && y >= 0 && y < Rows) {
        m_heat[Cell(y, x)] = Hot;
    }
}

TFlame::TFlame(QWidget *parent)
    : TGraphicControl(parent)
{
    CreateFlamePalette();
    resize(FlameField::PictureWidth, FlameField::PictureHeight);
}

TFlame::~TFlame()
{
    DeleteFlamePalette();
}

TPaletteEntry TFlame::PaletteEntry(int k)
{
    const auto level = static_cast<uint8_t>(4 * (k % 64));
    constexpr uint8_t Full = 252;
    switch (k / 64) {
    case 0:
        return {level, 0, 0, 0};
    case 1:
        return {Full, level, 0, 0};
    case 2:
        return {Full, Full, level, 0};
    default:
        return {Full, Full, Full, 0};
    }
}

void TFlame::CreateFlamePalette()
{
    TLogPalette description;
    description.Entries.resize(TLogPalette::MaxEntries);
    for (int k = 0; k < TLogPalette::MaxEntries; ++k) {
        description.Entries[k] = PaletteEntry(k);
    }
    m_palette = CreatePalette(description);
}

void TFlame::DeleteFlamePalette()
{
    DeleteObject(m_palette);
    m_palette = {};
}

void TFlame::Step()
{
    switch (m_flameType) {
    case FlameUp:
        StepUp();
        break;
    case FlameLeft:
        StepLeft();
        break;
    case FlameRight:
        StepRight();
        break;
    case FlameOnMoon:
        StepOnMoon();
        break;
    }
    Repaint();
}

void TFlame::Paint()
{
    // The picture's colour table holds palette indexes, entry k holding k, so that index k shows
    // as entry k of the fire's palette.
    TCanvas &canvas = Canvas();
    const HPALETTE previous = SelectPalette(canvas, m_palette, false);
    SetDIBitsToDevice(canvas, 0, 0, width(), height(), 0, 0, m_field.Picture(), DIB_PAL_COLORS);
    SelectPalette(canvas, previous, false);
}
