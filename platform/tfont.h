#pragma once

#include "platform/tcolor.h"

#include <QFont>
#include <QMetaType>
#include <QString>

#include <cstdint>

// Font styles as a set of bits, so a form can store them as one number.
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };

// The pixel density the forms were designed for; Size in points converts through it.
inline constexpr int DesignPixelsPerInch = 96;

// A font as the forms describe it. Height follows the Windows convention: a negative value is the
// character height in pixels without the internal leading (the em size), a positive value is the
// whole cell height including it, and 0 picks the face's default size.
struct TFont
{
    QString Name = QStringLiteral("MS Sans Serif");
    int Height = -11;
    TColor Color = clWindowText;
    TFontStyles Style = 0;
    TFontPitch Pitch = fpDefault;

    // The size in points at the design density, as a form shows it (-11 px is 8 pt).
    int Size() const;
    void SetSize(int points);

    bool operator==(const TFont &other) const = default;
};

Q_DECLARE_METATYPE(TFont)

// The installed family that stands in for a face name ("MS Sans Serif", "TimesNewRoman", "System",
// "MS Serif", "Wingdings", ...), ignoring case. Families added by AddFontResource answer to their
// own names first; an unknown face falls back to the default sans-serif family.
QString MapFaceName(const QString &face);

// The QFont that draws a TFont: mapped family, pixel size from the height convention, weight and
// styles, and antialiasing off so that every text pixel is an exact colour.
QFont ToQFont(const TFont &font);

// Text in a symbol face ("Wingdings") uses character codes that mean pictures; this turns the codes
// the program uses into the Unicode characters of the stand-in family. Other faces pass unchanged.
QString MapSymbolText(const TFont &font, const QString &text);
