/*
 * Holds a picture of one byte per pixel and turns it into 32-bit colour, either whole with ToImage
 * or as a clipped rectangle with SetDIBitsToDevice. Pixels are stored row by row, from the bottom
 * up if asked, and each method that takes or walks picture coordinates converts them to the stored
 * row.
 */
#include "platform/indexedimage.h"

#include "platform/canvas.h"
#include "platform/palette.h"

#include <algorithm>
#include <numeric>

TIndexedImage::TIndexedImage(int width, int height, bool bottomUp)
    : m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
    , m_bottomUp(bottomUp)
    , m_bits(static_cast<size_t>(m_width) * m_height, 0)
{
    m_palette.fill(qRgb(0, 0, 0));
    // Each pixel value starts out naming the palette entry of the same number.
    std::iota(m_paletteIndexes.begin(), m_paletteIndexes.end(), uint16_t(0));
}

uint8_t TIndexedImage::Index(int x, int y) const
{
    // In a bottom-up picture 10 rows high, y = 0 is stored row 9. Both x and y must lie within the
    // picture.
    const int row = m_bottomUp ? m_height - 1 - y : y;
    return ScanLine(row)[x];
}

void TIndexedImage::SetIndex(int x, int y, uint8_t index)
{
    const int row = m_bottomUp ? m_height - 1 - y : y;
    ScanLine(row)[x] = index;
}

void TIndexedImage::Fill(uint8_t index)
{
    std::fill(m_bits.begin(), m_bits.end(), index);
}

QImage TIndexedImage::ToImage() const
{
    QImage image(m_width, m_height, QImage::Format_RGB32);
    for (int y = 0; y < m_height; ++y) {
        const uint8_t *source = ScanLine(m_bottomUp ? m_height - 1 - y : y);
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < m_width; ++x) {
            // Palette entries may carry any alpha; the result is forced opaque.
            line[x] = 0xFF000000u | m_palette[source[x]];
        }
    }
    return image;
}

namespace {

// The colour each pixel value shows as, opaque, for one copy.
std::array<QRgb, 256> CopyColors(
    const TCanvas &canvas, const TIndexedImage &image, TColorUse colorUse)
{
    std::array<QRgb, 256> colors {};
    if (colorUse == DIB_PAL_COLORS) {
        const std::array<QRgb, 256> palette = PaletteColors(canvas.Palette);
        for (size_t k = 0; k < colors.size(); ++k) {
            const uint16_t index = image.PaletteIndexes()[k];
            // An index past the end of the canvas palette takes the colour of entry 0.
            colors[k] = 0xFF000000u | palette[index < palette.size() ? index : 0];
        }
    } else {
        for (size_t k = 0; k < colors.size(); ++k) {
            colors[k] = 0xFF000000u | image.Palette()[k];
        }
    }
    return colors;
}

} // namespace

int SetDIBitsToDevice(TCanvas &canvas, int destX, int destY, int width, int height, int sourceX,
    int sourceY, const TIndexedImage &image, TColorUse colorUse)
{
    QImage *target = canvas.Image();
    if (!target || target->isNull() || width <= 0 || height <= 0) {
        return 0;
    }
    // An empty clip rectangle means no clipping, not that nothing may be drawn.
    const QRect limit = canvas.ClipRect().isEmpty() ? target->rect()
                                                    : canvas.ClipRect().intersected(target->rect());
    // Picture row (from the top) of the first destination row.
    const int firstRow = image.BottomUp() ? image.Height() - sourceY - height : sourceY;
    // The destination columns that both lie inside the limit and take a pixel of the picture;
    // the same for every row.
    const int left = std::max({destX, limit.left(), destX - sourceX});
    // With destX 0, sourceX 4, width 20 and a picture 10 wide, the last column is 0 - 4 + 10 - 1 =
    // 5, which takes picture column 9.
    const int right =
        std::min({destX + width - 1, limit.right(), destX - sourceX + image.Width() - 1});
    const std::array<QRgb, 256> colors = CopyColors(canvas, image, colorUse);
    int lines = 0;
    for (int j = 0; j < height; ++j) {
        // Counted from the top in either storage order. For a bottom-up picture 100 high, sourceY
        // 10 and height 20 give firstRow 70, so rows 70 to 89 are copied.
        const int pictureRow = firstRow + j;
        const int y = destY + j;
        if (pictureRow < 0 || pictureRow >= image.Height()) {
            continue;
        }
        // Counted before clipping: the result is the number of requested rows that the picture
        // has, drawn or not.
        ++lines;
        if (y < limit.top() || y > limit.bottom() || left > right) {
            continue;
        }
        const uint8_t *source =
            image.ScanLine(image.BottomUp() ? image.Height() - 1 - pictureRow : pictureRow)
            + (left - destX + sourceX);
        // Writes whole QRgb values, so the target must have 32 bits per pixel.
        QRgb *line = reinterpret_cast<QRgb *>(target->scanLine(y)) + left;
        for (int i = 0, count = right - left + 1; i < count; ++i) {
            line[i] = colors[source[i]];
        }
    }
    // Called even when clipping left nothing to draw.
    if (canvas.OnChange) {
        canvas.OnChange();
    }
    return lines;
}
