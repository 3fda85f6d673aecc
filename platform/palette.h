#pragma once

#include <QRgb>

#include <array>
#include <cstdint>
#include <vector>

class TCanvas;

// Logical palettes, as a 256-colour display knows them, for pictures that store palette indexes.
// The screen here is always true colour, so nothing is realized into hardware: a palette is a
// table of colours that an indexed copy looks its pixels up in (SetDIBitsToDevice with
// DIB_PAL_COLORS), and index k of such a copy shows as entry k of the palette selected into the
// canvas.

struct TPaletteEntry
{
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
    uint8_t Flags = 0;

    bool operator==(const TPaletteEntry &other) const = default;
};

// The description CreatePalette takes: a version and 1 to 256 entries.
struct TLogPalette
{
    static constexpr uint16_t CurrentVersion = 0x300;
    static constexpr int MaxEntries = 256;

    uint16_t Version = CurrentVersion;
    std::vector<TPaletteEntry> Entries;
};

// A palette handle. The null handle names no palette; a handle whose palette was deleted names
// none either, and every call given it fails as for the null handle.
struct HPALETTE
{
    uint32_t Id = 0;

    explicit operator bool() const { return Id != 0; }
    bool operator==(const HPALETTE &other) const = default;
};

// The stock palette that every canvas starts with: the twenty colours the system reserves
// (black, the eight dark colours and two pale ones, then two greys and the eight bright colours
// ending in white). It exists for the whole program and cannot be deleted.
inline constexpr HPALETTE DefaultPalette {1};

// A new palette with the entries of the description; the null handle for a version other than
// 0x300 or an entry count outside 1 to 256.
HPALETTE CreatePalette(const TLogPalette &description);

// Frees a palette. Returns false for the null handle, the stock palette and a palette already
// deleted. A canvas that still holds a deleted palette draws through the stock palette.
bool DeleteObject(HPALETTE palette);

// Selects a palette into the canvas for its indexed copies and returns the palette it held
// before; for a handle that names no palette, changes nothing and returns the null handle. The
// background flag is accepted for the callers' sake: with no hardware palette to realize there is
// no foreground or background to choose.
HPALETTE SelectPalette(TCanvas &canvas, HPALETTE palette, bool forceBackground);

// Whether the handle names a palette that exists.
bool IsPalette(HPALETTE palette);

// The number of entries, 0 for a handle that names no palette.
int PaletteEntryCount(HPALETTE palette);

// Copies up to count entries from first on into entries; returns how many were copied (0 for a
// handle that names no palette or a range outside it).
int GetPaletteEntries(HPALETTE palette, int first, int count, TPaletteEntry *entries);

// The 256 colours that the palette indexes 0 to 255 stand for, as an indexed copy shows them: an
// index beyond the palette's last entry shows as its entry 0, and a handle that names no palette
// shows as the stock palette.
std::array<QRgb, 256> PaletteColors(HPALETTE palette);
