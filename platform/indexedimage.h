#pragma once

#include <QImage>
#include <QRgb>

#include <array>
#include <cstdint>
#include <vector>

class TCanvas;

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

    std::array<QRgb, 256> &Palette() { return m_palette; }
    const std::array<QRgb, 256> &Palette() const { return m_palette; }

    // The picture as 32-bit colours through the table, top row first.
    QImage ToImage() const;

private:
    int m_width = 0;
    int m_height = 0;
    bool m_bottomUp = false;
    std::vector<uint8_t> m_bits;
    std::array<QRgb, 256> m_palette {};
};

// Copies a width x height block of the picture to the canvas at (destX, destY), each index shown
// as its palette entry. The source origin is the picture's lower-left corner for a bottom-up image
// and its upper-left corner otherwise, as the device-independent copy counts it; source pixels
// outside the picture leave the canvas unchanged. Returns the number of scan lines copied.
int SetDIBitsToDevice(TCanvas &canvas, int destX, int destY, int width, int height, int sourceX,
    int sourceY, const TIndexedImage &image);
