#include "indexedimage.h"

#include "canvas.h"

TIndexedImage::TIndexedImage(int width, int height, bool bottomUp)
    : m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
    , m_bottomUp(bottomUp)
    , m_bits(static_cast<size_t>(m_width) * m_height, 0)
{
    m_palette.fill(qRgb(0, 0, 0));
}

uint8_t TIndexedImage::Index(int x, int y) const
{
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
            line[x] = 0xFF000000u | m_palette[source[x]];
        }
    }
    return image;
}

int SetDIBitsToDevice(TCanvas &canvas, int destX, int destY, int width, int height, int sourceX,
    int sourceY, const TIndexedImage &image)
{
    QImage *target = canvas.Image();
    if (!target || target->isNull() || width <= 0 || height <= 0) {
        return 0;
    }
    const QRect limit = canvas.ClipRect().isEmpty() ? target->rect()
                                                    : canvas.ClipRect().intersected(target->rect());
    // Picture row (from the top) of the first destination row.
    const int firstRow = image.BottomUp() ? image.Height() - sourceY - height : sourceY;
    int lines = 0;
    for (int j = 0; j < height; ++j) {
        const int pictureRow = firstRow + j;
        const int y = destY + j;
        if (pictureRow < 0 || pictureRow >= image.Height()) {
            continue;
        }
        ++lines;
        if (y < limit.top() || y > limit.bottom()) {
            continue;
        }
        QRgb *line = reinterpret_cast<QRgb *>(target->scanLine(y));
        for (int i = 0; i < width; ++i) {
            const int pictureColumn = sourceX + i;
            const int x = destX + i;
            if (pictureColumn < 0 || pictureColumn >= image.Width() || x < limit.left()
                || x > limit.right()) {
                continue;
            }
            line[x] = 0xFF000000u | image.Palette()[image.Index(pictureColumn, pictureRow)];
        }
    }
    if (canvas.OnChange) {
        canvas.OnChange();
    }
    return lines;
}
