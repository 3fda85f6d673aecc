/*
 * Tests logical palettes and the copying of indexed pictures through them. Palettes are made from
 * a ramp whose colours reveal the entry number, selected into a canvas, and read back as pixels of
 * a one-row image. A palette handle is valid from CreatePalette to DeleteObject, and the canvas
 * keeps only the handle, so the tests also cover what is drawn after the palette behind it is
 * gone.
 */
#include "platform/canvas.h"
#include "platform/indexedimage.h"
#include "platform/palette.h"

#include <QtTest>

namespace {

// Differs from every colour the tests expect, so a pixel that was never drawn cannot pass.
constexpr QRgb Background = 0xFF102030;

// A palette of `count` entries, entry k = (k, 255 - k, 7).
TLogPalette Ramp(int count)
{
    TLogPalette description;
    for (int k = 0; k < count; ++k) {
        // The casts wrap for k = 256, giving (0, 255, 7) like entry 0. That matters only for the
        // 257-entry row, where the count alone must cause the refusal.
        description.Entries.push_back(
            {static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k), 7, 0});
    }
    return description;
}

// A one-row picture whose pixel x holds value x.
TIndexedImage Strip(int width)
{
    TIndexedImage picture(width, 1);
    for (int x = 0; x < width; ++x) {
        picture.SetIndex(x, 0, static_cast<uint8_t>(x));
    }
    return picture;
}

// Draws the picture on a fresh image and returns it. The canvas holds a pointer to the local
// image, so it is cleared before the function returns.
QImage Copied(TCanvas &canvas, const TIndexedImage &picture, TColorUse use)
{
    QImage image(picture.Width(), 1, QImage::Format_RGB32);
    image.fill(Background);
    canvas.SetImage(&image);
    SetDIBitsToDevice(canvas, 0, 0, picture.Width(), 1, 0, 0, picture, use);
    canvas.SetImage(nullptr);
    return image;
}

} // namespace

class TestPalette : public QObject
{
    Q_OBJECT

private slots:
    void createChecksTheDescription_data();
    void createChecksTheDescription();
    void deleteOnlyOnce();
    void selectReturnsThePrevious();
    void indexedCopyThroughTheSelectedPalette();
    void deletedPaletteShowsTheStockPalette();
};

// A description is accepted with version 0x300 and 1 to 256 entries; the rows sit on both edges of
// that range.
void TestPalette::createChecksTheDescription_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("created");
    QTest::newRow("256 entries") << 0x300 << 256 << true;
    QTest::newRow("one entry") << 0x300 << 1 << true;
    QTest::newRow("no entries") << 0x300 << 0 << false;
    QTest::newRow("257 entries") << 0x300 << 257 << false;
    QTest::newRow("other version") << 0x200 << 16 << false;
}

void TestPalette::createChecksTheDescription()
{
    QFETCH(int, version);
    QFETCH(int, count);
    QFETCH(bool, created);
    TLogPalette description = Ramp(count);
    description.Version = static_cast<uint16_t>(version);
    const HPALETTE palette = CreatePalette(description);
    QCOMPARE(bool(palette), created);
    QCOMPARE(IsPalette(palette), created);
    // There is nothing more to ask of a refused description; its null handle was checked above.
    if (!created) {
        return;
    }
    QCOMPARE(PaletteEntryCount(palette), count);
    std::vector<TPaletteEntry> entries(count + 5);
    // Asks for five more entries than exist. The return value is the number copied, so for 256
    // entries a request for 261 gives 256.
    QCOMPARE(GetPaletteEntries(palette, 0, count + 5, entries.data()), count);
    // Cuts off the five spare elements, as the comparison of vectors includes their length.
    entries.resize(count);
    QVERIFY(entries == description.Entries);
    // Starting right after the last entry is allowed and copies nothing.
    QCOMPARE(GetPaletteEntries(palette, count, 1, entries.data()), 0);
    QVERIFY(DeleteObject(palette));
}

// A deleted handle fails on every later use without harm to other palettes. The stock palette
// cannot be deleted and keeps its 20 entries.
void TestPalette::deleteOnlyOnce()
{
    const HPALETTE palette = CreatePalette(Ramp(4));
    QVERIFY(DeleteObject(palette));
    QVERIFY(!DeleteObject(palette));
    QVERIFY(!IsPalette(palette));
    QCOMPARE(PaletteEntryCount(palette), 0);
    // A later palette never takes the deleted one's handle.
    const HPALETTE later = CreatePalette(Ramp(4));
    QVERIFY(later != palette);
    QVERIFY(DeleteObject(later));
    QVERIFY(!DeleteObject(DefaultPalette));
    QVERIFY(!DeleteObject(HPALETTE {}));
    QCOMPARE(PaletteEntryCount(DefaultPalette), 20);
}

// SelectPalette returns the palette it replaces, which lets a caller put it back. A null result
// means the call was refused.
void TestPalette::selectReturnsThePrevious()
{
    TCanvas canvas;
    QCOMPARE(canvas.Palette, DefaultPalette);
    const HPALETTE palette = CreatePalette(Ramp(8));
    QCOMPARE(SelectPalette(canvas, palette, false), DefaultPalette);
    QCOMPARE(canvas.Palette, palette);
    // A handle that names no palette changes nothing.
    QCOMPARE(SelectPalette(canvas, HPALETTE {}, false), HPALETTE {});
    QCOMPARE(canvas.Palette, palette);
    QCOMPARE(SelectPalette(canvas, DefaultPalette, true), palette);
    QCOMPARE(canvas.Palette, DefaultPalette);
    QVERIFY(DeleteObject(palette));
}

// The palette has 200 entries and the picture 256 values, so three cases meet: value 150 draws
// (150, 105, 7), value 3 is redirected to the same entry, and values from 200 up fall back to
// entry 0, which is (0, 255, 7).
void TestPalette::indexedCopyThroughTheSelectedPalette()
{
    TCanvas canvas;
    const HPALETTE palette = CreatePalette(Ramp(200));
    SelectPalette(canvas, palette, false);
    TIndexedImage picture = Strip(256);
    // One plain colour that the ramp does not contain, so mixing up the two colour modes shows at
    // once.
    for (int k = 0; k < 256; ++k) {
        picture.Palette()[k] = qRgb(9, 9, 9);
    }
    // Through the table of indexes: value k names entry k, except value 3, which names entry 150,
    // and value 4, which names an entry beyond the palette.
    picture.PaletteIndexes()[3] = 150;
    picture.PaletteIndexes()[4] = 300;
    const QImage indexed = Copied(canvas, picture, DIB_PAL_COLORS);
    for (int x = 0; x < 256; ++x) {
        int entry = x;
        if (x == 3) {
            entry = 150;
        } else if (x == 4 || x >= 200) {
            entry = 0; // beyond the palette: its entry 0
        }
        QCOMPARE(indexed.pixel(x, 0), qRgb(entry, 255 - entry, 7));
    }
    // The picture's own colours, whatever palette the canvas holds.
    const QImage colored = Copied(canvas, picture, DIB_RGB_COLORS);
    for (int x = 0; x < 256; ++x) {
        QCOMPARE(colored.pixel(x, 0), qRgb(9, 9, 9));
    }
    // Selects the stock palette first, so the canvas does not hold a deleted handle.
    SelectPalette(canvas, DefaultPalette, false);
    QVERIFY(DeleteObject(palette));
}

// The palette is deleted while still selected. Value 1 would be (1, 254, 7) in the ramp but must
// show as the stock dark red. Value 20 lies just past the 20 stock entries and falls back to entry
// 0, black.
void TestPalette::deletedPaletteShowsTheStockPalette()
{
    TCanvas canvas;
    const HPALETTE palette = CreatePalette(Ramp(256));
    SelectPalette(canvas, palette, false);
    QVERIFY(DeleteObject(palette));
    const QImage image = Copied(canvas, Strip(21), DIB_PAL_COLORS);
    QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(1, 0), qRgb(0x80, 0, 0));
    QCOMPARE(image.pixel(7, 0), qRgb(0xC0, 0xC0, 0xC0));
    QCOMPARE(image.pixel(13, 0), qRgb(0xFF, 0, 0));
    QCOMPARE(image.pixel(19, 0), qRgb(0xFF, 0xFF, 0xFF));
    QCOMPARE(image.pixel(20, 0), qRgb(0, 0, 0));
}

QTEST_MAIN(TestPalette)
#include "tst_palette.moc"
