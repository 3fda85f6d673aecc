/*
 * Keeps the program's palettes in one table and hands out numbered handles to them. SelectPalette
 * stores only the handle in the canvas, so the entries are looked up when they are needed.
 * PaletteColors therefore finds out about a palette deleted while still selected, and uses the
 * stock palette in its place.
 */
#include "platform/palette.h"

#include "platform/canvas.h"

#include <algorithm>
#include <unordered_map>

namespace {

// The palettes in existence, by handle. Palette handles are valid across canvases, as the
// system's objects are, so the table belongs to the program rather than to one canvas; it is only
// ever touched from the user-interface thread.
struct PaletteTable
{
    std::unordered_map<uint32_t, std::vector<TPaletteEntry>> Palettes;
    // Id 0 is the null handle and 1 the stock palette, so created palettes are numbered from 2.
    uint32_t NextId = DefaultPalette.Id + 1;

    PaletteTable()
    {
        Palettes.emplace(DefaultPalette.Id,
            std::vector<TPaletteEntry> {{0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00},
                {0x80, 0x80, 0x00}, {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80},
                {0xC0, 0xC0, 0xC0}, {0xC0, 0xDC, 0xC0}, {0xA6, 0xCA, 0xF0}, {0xFF, 0xFB, 0xF0},
                {0xA0, 0xA0, 0xA4}, {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00},
                {0xFF, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF},
                {0xFF, 0xFF, 0xFF}});
    }

    // The pointer leads into the map's own storage. It survives the adding of other palettes but
    // not the erasing of this one.
    const std::vector<TPaletteEntry> *Find(HPALETTE palette) const
    {
        const auto it = Palettes.find(palette.Id);
        return it == Palettes.end() ? nullptr : &it->second;
    }
};

PaletteTable &Table()
{
    // Built on the first call, so the stock palette is present before any lookup.
    static PaletteTable table;
    return table;
}

} // namespace

HPALETTE CreatePalette(const TLogPalette &description)
{
    const auto count = description.Entries.size();
    if (description.Version != TLogPalette::CurrentVersion || count == 0
        || count > TLogPalette::MaxEntries) {
        return {};
    }
    PaletteTable &table = Table();
    // Identifiers are not reused, so a handle kept after its palette was deleted never names a
    // later palette.
    const HPALETTE palette {table.NextId++};
    table.Palettes.emplace(palette.Id, description.Entries);
    return palette;
}

bool DeleteObject(HPALETTE palette)
{
    // The stock palette has to stay, since PaletteColors dereferences it as its fallback without a
    // further check.
    if (palette == DefaultPalette) {
        return false;
    }
    return Table().Palettes.erase(palette.Id) > 0;
}

HPALETTE SelectPalette(TCanvas &canvas, HPALETTE palette, bool)
{
    if (!IsPalette(palette)) {
        return {};
    }
    const HPALETTE previous = canvas.Palette;
    canvas.Palette = palette;
    return previous;
}

bool IsPalette(HPALETTE palette)
{
    return Table().Find(palette) != nullptr;
}

int PaletteEntryCount(HPALETTE palette)
{
    const std::vector<TPaletteEntry> *entries = Table().Find(palette);
    return entries ? static_cast<int>(entries->size()) : 0;
}

int GetPaletteEntries(HPALETTE palette, int first, int count, TPaletteEntry *entries)
{
    const std::vector<TPaletteEntry> *source = Table().Find(palette);
    if (!source || first < 0 || count <= 0 || first >= static_cast<int>(source->size())) {
        return 0;
    }
    // The check above leaves at least one entry from first on. With 20 entries, first 18 and count
    // 5, min(5, 20 - 18) copies 2.
    const int copied = std::min(count, static_cast<int>(source->size()) - first);
    std::copy_n(source->begin() + first, copied, entries);
    return copied;
}

std::array<QRgb, 256> PaletteColors(HPALETTE palette)
{
    const PaletteTable &table = Table();
    const std::vector<TPaletteEntry> *entries = table.Find(palette);
    if (!entries) {
        entries = table.Find(DefaultPalette);
    }
    std::array<QRgb, 256> colors {};
    for (size_t k = 0; k < colors.size(); ++k) {
        // front() needs a palette with entries, which CreatePalette ensures by refusing an empty
        // one. In the 20-entry stock palette, index 19 is white and index 20 shows as entry 0,
        // black.
        const TPaletteEntry &entry = k < entries->size() ? (*entries)[k] : entries->front();
        colors[k] = qRgb(entry.Red, entry.Green, entry.Blue);
    }
    return colors;
}
