#include "platform/tfont.h"

#include "platform/fontinstall.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>

#include <cmath>

namespace {

const QString SansFamily = QStringLiteral("Liberation Sans");
const QString SerifFamily = QStringLiteral("Liberation Serif");
const QString MonoFamily = QStringLiteral("Liberation Mono");
const QString SymbolFamily = QStringLiteral("DejaVu Sans");

struct FaceMapping
{
    const char *Face;
    const QString *Family;
    bool AlwaysBold; // the face has only a bold design
    bool Symbol;
    // Width of the stand-in's glyphs in percent at display sizes (LargeFontPixels and up): there
    // the bitmap sans faces that forms were laid out in run about six percent narrower than Arial,
    // whose metrics the stand-in has, so titles would overflow their labels. At dialog sizes the
    // hinted stand-in already fits, and a narrowed one loses its bold strokes.
    int LargeStretch = 100;
};

// The stand-ins are metric-compatible with the faces where such a family exists (Arial, Times
// New Roman, Courier New) and the nearest design otherwise.
const FaceMapping FaceTable[] = {
    {"ms sans serif", &SansFamily, false, false, 94},
    {"ms shell dlg", &SansFamily, false, false, 94},
    {"arial", &SansFamily, false, false},
    {"helv", &SansFamily, false, false},
    {"helvetica", &SansFamily, false, false},
    {"small fonts", &SansFamily, false, false},
    {"system", &SansFamily, true, false},
    {"ms serif", &SerifFamily, false, false},
    {"times new roman", &SerifFamily, false, false},
    {"timesnewroman", &SerifFamily, false, false},
    {"times", &SerifFamily, false, false},
    {"tms rmn", &SerifFamily, false, false},
    {"courier new", &MonoFamily, false, false},
    {"courier", &MonoFamily, false, false},
    {"fixedsys", &MonoFamily, true, false},
    {"terminal", &MonoFamily, false, false},
    {"wingdings", &SymbolFamily, false, true},
};

constexpr int LargeFontPixels = 16;

const FaceMapping *FindFace(const QString &face)
{
    const QString key = face.trimmed().toLower();
    for (const FaceMapping &mapping : FaceTable) {
        if (key == QLatin1String(mapping.Face)) {
            return &mapping;
        }
    }
    return nullptr;
}

QString InstalledFamily(const QString &face)
{
    const QStringList families = InstalledFontFamilies();
    for (const QString &family : families) {
        if (family.compare(face.trimmed(), Qt::CaseInsensitive) == 0) {
            return family;
        }
    }
    return QString();
}

struct SymbolCode
{
    ushort Code;
    char16_t Unicode;
};

// The symbol codes that the program's texts use, and their obvious neighbours.
const SymbolCode WingdingsTable[] = {
    {0x6C, u'\u25CF'}, // black circle
    {0x6E, u'\u25A0'}, // black square
    {0xDF, u'\u2190'}, // arrows
    {0xE0, u'\u2192'}, {0xE1, u'\u2191'}, {0xE2, u'\u2193'}, {0xEF, u'\u21E6'}, // white arrows
    {0xF0, u'\u21E8'}, {0xF1, u'\u21E7'}, {0xF2, u'\u21E9'}, {0xFB, u'\u2717'}, // ballot x
    {0xFC, u'\u2714'}, // check mark
};

// The largest pixel size whose cell (ascent plus descent) fits in cellHeight.
int PixelSizeForCell(const QFont &base, int cellHeight)
{
    static QHash<QString, int> cache;
    const QString key = base.key() + QLatin1Char('|') + QString::number(cellHeight);
    const auto hit = cache.constFind(key);
    if (hit != cache.constEnd()) {
        return hit.value();
    }
    auto cellOf = [&base](int pixelSize) {
        QFont font(base);
        font.setPixelSize(pixelSize);
        const QFontMetrics metrics(font);
        return metrics.ascent() + metrics.descent();
    };
    int size = std::max(1, cellHeight);
    while (size > 1 && cellOf(size) > cellHeight) {
        --size;
    }
    while (cellOf(size + 1) <= cellHeight) {
        ++size;
    }
    cache.insert(key, size);
    return size;
}

} // namespace

int TFont::Size() const
{
    if (Height >= 0) {
        return Height;
    }
    return static_cast<int>(std::lround(-Height * 72.0 / DesignPixelsPerInch));
}

void TFont::SetSize(int points)
{
    Height =
        -static_cast<int>(std::lround(points * static_cast<double>(DesignPixelsPerInch) / 72.0));
}

QString MapFaceName(const QString &face)
{
    const QString installed = InstalledFamily(face);
    if (!installed.isEmpty()) {
        return installed;
    }
    if (const FaceMapping *mapping = FindFace(face)) {
        return *mapping->Family;
    }
    if (!face.trimmed().isEmpty() && QFontDatabase::hasFamily(face.trimmed())) {
        return face.trimmed();
    }
    return SansFamily;
}

QFont ToQFont(const TFont &font)
{
    const QString family = MapFaceName(font.Name);
    const FaceMapping *mapping =
        InstalledFamily(font.Name).isEmpty() ? FindFace(font.Name) : nullptr;

    QFont result;
    result.setFamilies({family, SymbolFamily});
    result.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
    result.setKerning(false);
    // Without antialiasing every glyph is drawn at a whole pixel. Under the lighter hinting that
    // fontconfig prefers, the advances stay fractional design widths while the glyphs snap, so
    // words show gaps where the rounding adds up ("Capaci ty:"); full hinting gives whole-pixel
    // advances that match the hinted glyphs, and evenly spaced words.
    result.setHintingPreference(QFont::PreferFullHinting);
    result.setBold((font.Style & fsBold) || (mapping && mapping->AlwaysBold));
    result.setItalic(font.Style & fsItalic);
    result.setUnderline(font.Style & fsUnderline);
    result.setStrikeOut(font.Style & fsStrikeOut);
    if (font.Pitch == fpFixed) {
        result.setFixedPitch(true);
    }
    if (font.Height < 0) {
        result.setPixelSize(-font.Height);
    } else if (font.Height > 0) {
        result.setPixelSize(PixelSizeForCell(result, font.Height));
    } else {
        result.setPixelSize(13);
    }
    if (mapping && mapping->LargeStretch != 100 && result.pixelSize() >= LargeFontPixels) {
        result.setStretch(mapping->LargeStretch);
    }
    return result;
}

QString MapSymbolText(const TFont &font, const QString &text)
{
    const FaceMapping *mapping =
        InstalledFamily(font.Name).isEmpty() ? FindFace(font.Name) : nullptr;
    if (!mapping || !mapping->Symbol) {
        return text;
    }
    QString result = text;
    for (QChar &c : result) {
        for (const SymbolCode &symbol : WingdingsTable) {
            if (c.unicode() == symbol.Code) {
                c = QChar(symbol.Unicode);
                break;
            }
        }
    }
    return result;
}
