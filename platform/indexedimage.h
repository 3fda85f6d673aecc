#pragma once

#include <QImage>
#include <QRgb>

#include <array>
#include <cstdint>
#include <vector>

class TCanvas;

// How SetDIBitsToDevice reads a picture's colour table: as colours, or as indexes into the palette
// selected into the canvas (palette.h).
enum TColorUse { DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1 };

// A picture of one byte a pixel with a 256-entry colour table, for drawing that computes palette
// indexes (Qt cannot paint into an indexed QImage). Rows are held top row first unless the image
// was made bottom-up, as a device-independent bitmap stores them; ScanLine always counts in memory
// order, so code written for either layout keeps its own row arithmetic.
class TIndexedImage
{
public:
    TIndexedImage() = default;
    TIndexedImage(int width, int height, bool bottomUp = false);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool BottomUp() const { return m_bottomUp; }

    uint8_t *Bits() { return m_bits.data(); }
    const uint8_t *Bits() const { return m_bits.data(); }
    // Memory row number `row` (the bottom picture row for row 0 of a bottom-up image).
    uint8_t *ScanLine(int row) { return m_bits.data() + static_cast<size_t>(row) * m_width; }
    const uint8_t *ScanLine(int row) const
    {
        return m_bits.data() + static_cast<size_t>(row) * m_width;
    }

    // The index at picture coordinates (x from the left, y from the top), whatever the layout.
    uint8_t Index(int x, int y) const;
    void SetIndex(int x, int y, uint8_t index);
    void Fill(uint8_t index);

    // The colour table read by a DIB_RGB_COLORS copy; all black in a new picture.
    std::array<QRgb, 256> &Palette() { return m_palette; }
    const std::array<QRgb, 256> &Palette() const { return m_palette; }
    // The table read by a DIB_PAL_COLORS copy: pixel value k shows as entry PaletteIndexes()[k] of
    // the canvas's palette. A new picture holds k at k.
    std::array<uint16_t, 256> &PaletteIndexes() { return m_paletteIndexes; }
    const std::array<uint16_t, 256> &PaletteIndexes() const { return m_paletteIndexes; }

    // The picture as 32-bit colours through the table, top row first.
    QImage ToImage() const;

private:
    int m_width = 0;
    int m_height = 0;
    bool m_bottomUp = false;
    std::vector<uint8_t> m_bits;
    std::array<QRgb, 256> m_palette {};
    std::array<uint16_t, 256> m_paletteIndexes {};
};

// Copies a width x height block of the picture to the canvas at (destX, destY), each index shown
// as its palette entry. The source origin is the picture's lower-left corner for a bottom-up image
// and its upper-left corner otherwise, as the device-independent copy counts it; source pixels
// outside the picture leave the canvas unchanged, and so do pixels outside the canvas's clip
// rectangle. With DIB_PAL_COLORS the colours come from the palette selected into the canvas
// through the picture's PaletteIndexes. Returns the number of scan lines copied.
int SetDIBitsToDevice(TCanvas &canvas, int destX, int destY, int width, int height, int sourceX,
    int sourceY, const TIndexedImage &image, TColorUse colorUse = DIB_RGB_COLORS);
