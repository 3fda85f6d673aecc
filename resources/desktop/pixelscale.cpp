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

// True for an opaque pixel with a transparent pixel beside it: a pixel of the shape's outline.
bool OnOutline(const QImage &image, int x, int y)
{
    const auto transparentAt = [&image](int px, int py) {
        return px >= 0 && py >= 0 && px < image.width() && py < image.height()
            && qAlpha(image.pixel(px, py)) == 0;
    };
    return !transparentAt(x, y)
        && (transparentAt(x - 1, y) || transparentAt(x + 1, y) || transparentAt(x, y - 1)
            || transparentAt(x, y + 1));
}

// The commonest colour wins inside the shape, but on its edge a block's outline pixels are the
// fewer where the outline runs along the block's far side (the right and the bottom edge):
// every pixel on the result's outline takes the commonest colour of the source's outline pixels
// in its block, so that the outline stays closed on every side.
void CloseOutline(const QImage &source, QImage &result)
{
    const int sourceSize = source.width();
    const int size = result.width();
    const QImage shrunk = result.copy();
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (!OnOutline(shrunk, x, y)) {
                continue;
            }
            QHash<QRgb, int> counts;
            QRgb best = 0;
            int bestCount = 0;
            for (int sy = y * sourceSize / size; sy < (y + 1) * sourceSize / size; ++sy) {
                for (int sx = x * sourceSize / size; sx < (x + 1) * sourceSize / size; ++sx) {
                    if (!OnOutline(source, sx, sy)) {
                        continue;
                    }
                    const QRgb colour = source.pixel(sx, sy);
                    if (++counts[colour] > bestCount) {
                        bestCount = counts[colour];
                        best = colour;
                    }
                }
            }
            if (bestCount > 0) {
                result.setPixel(x, y, best);
            }
        }
    }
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
    CloseOutline(source, result);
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

QByteArray PixelsAsSvg(const QImage &source)
{
    if (source.isNull())
        return QByteArray();
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QByteArray svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                                    "height=\"%2\" viewBox=\"0 0 %1 %2\" "
                                    "shape-rendering=\"crispEdges\">\n")
                         .arg(image.width())
                         .arg(image.height())
                         .toUtf8();
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width();) {
            int end = x + 1;
            while (end < image.width() && row[end] == row[x])
                ++end;
            const QRgb pixel = row[x];
            if (qAlpha(pixel) != 0) {
                svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"1\" "
                                      "fill=\"#%4\"")
                           .arg(x)
                           .arg(y)
                           .arg(end - x)
                           .arg(pixel & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                           .toUtf8();
                if (qAlpha(pixel) != 255)
                    svg += QStringLiteral(" fill-opacity=\"%1\"")
                               .arg(qAlpha(pixel) / 255.0, 0, 'g', 4)
                               .toUtf8();
                svg += "/>\n";
            }
            x = end;
        }
    }
    svg += "</svg>\n";
    return svg;
}
