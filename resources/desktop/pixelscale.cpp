#include "resources/desktop/pixelscale.h"

#include <QHash>

namespace {

QImage Grow(const QImage &source, int size)
{
    const int sourceSize = source.width();
    QImage result(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        const int sourceY = (2 * y + 1) * sourceSize / (2 * size);
        const auto *from = reinterpret_cast<const QRgb *>(source.constScanLine(sourceY));
        auto *to = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < size; ++x) {
            to[x] = from[(2 * x + 1) * sourceSize / (2 * size)];
        }
    }
    return result;
}

QImage Shrink(const QImage &source, int size)
{
    const int sourceSize = source.width();
    QImage result(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        const int top = y * sourceSize / size;
        const int bottom = (y + 1) * sourceSize / size;
        auto *to = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const int left = x * sourceSize / size;
            const int right = (x + 1) * sourceSize / size;
            // Every fully transparent pixel counts as the same colour.
            const auto colourAt = [&source](int sx, int sy) {
                const QRgb colour = reinterpret_cast<const QRgb *>(source.constScanLine(sy))[sx];
                return qAlpha(colour) == 0 ? QRgb(0) : colour;
            };
            QHash<QRgb, int> counts;
            int bestCount = 0;
            for (int sy = top; sy < bottom; ++sy) {
                for (int sx = left; sx < right; ++sx) {
                    bestCount = qMax(bestCount, ++counts[colourAt(sx, sy)]);
                }
            }
            // Of the colours that cover most, the first opaque one in reading order, so that an
            // outline one pixel wide holds on every side, not only where it meets the block first.
            QRgb best = 0;
            bool found = false;
            for (int sy = top; sy < bottom && !found; ++sy) {
                for (int sx = left; sx < right && !found; ++sx) {
                    const QRgb colour = colourAt(sx, sy);
                    found = colour != 0 && counts.value(colour) == bestCount;
                    if (found) {
                        best = colour;
                    }
                }
            }
            to[x] = best;
        }
    }
    return result;
}

} // namespace

QImage ScalePixels(const QImage &source, int size)
{
    if (source.isNull() || source.width() != source.height() || size < 1) {
        return QImage();
    }
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    return size >= argb.width() ? Grow(argb, size) : Shrink(argb, size);
}
