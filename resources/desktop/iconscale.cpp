// Draws the hicolor theme's icons from the 32 x 32 window icon with whole-pixel scaling: every
// pixel of an icon is one pixel of the source, never a blend, so the pixel picture stays crisp
// at every size. An OUTPUT ending in .svg gets the scalable icon instead, the same pixels as
// squares of one unit (SIZE is then ignored).
//
// Usage: movra-iconscale SOURCE SIZE OUTPUT.png|OUTPUT.svg

#include "resources/desktop/pixelscale.h"

#include <QFile>
#include <QImage>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("Usage: movra-iconscale SOURCE SIZE OUTPUT.png\n", stderr);
        return 2;
    }
    const QImage source(QString::fromLocal8Bit(argv[1]));
    if (source.isNull()) {
        std::fprintf(stderr, "movra-iconscale: cannot read %s\n", argv[1]);
        return 1;
    }
    bool isNumber = false;
    const int size = QString::fromLocal8Bit(argv[2]).toInt(&isNumber);
    if (!isNumber || size < 1 || size > 1024) {
        std::fprintf(stderr, "movra-iconscale: bad size %s\n", argv[2]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[3]);
    if (output.endsWith(QLatin1String(".svg"))) {
        QFile file(output);
        if (!file.open(QIODevice::WriteOnly) || file.write(PixelsAsSvg(source)) < 0
            || !file.flush()) {
            std::fprintf(stderr, "movra-iconscale: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (!ScalePixels(source, size).save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "movra-iconscale: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
