#include "controls/flame.h"
#include "platform/palette.h"
#include "platform/random.h"

#include <QImage>
#include <QTest>

#include <algorithm>

namespace {

using Field = FlameField;

QRgb EntryColor(const TPaletteEntry &entry)
{
    return qRgb(entry.Red, entry.Green, entry.Blue);
}

// The four picture pixels of heat cell (row, column), as (x, y) from the picture's top left.
QByteArray Bits(const TIndexedImage &picture)
{
    return QByteArray(
        reinterpret_cast<const char *>(picture.Bits()), picture.Width() * picture.Height());
}

QList<QPoint> PixelsOf(int row, int column)
{
    const int x = 318 - 2 * column;
    const int y = 2 * row + 2;
    return {{x, y}, {x + 1, y}, {x, y + 1}, {x + 1, y + 1}};
}

// A fire seeded on row 98 and stepped with one rule, as the dialog runs it.
void Burn(TFlame &flame, int steps, uint32_t seed = 4711u)
{
    SetRandSeed(seed);
    for (int i = 0; i < steps; ++i) {
        flame.SeedRow(98);
        flame.Step();
    }
}

int MaxIndex(const TIndexedImage &picture)
{
    return *std::max_element(picture.Bits(), picture.Bits() + picture.Width() * picture.Height());
}

// The mean picture column of the heat in picture rows top to bottom, weighted by index.
double MeanColumn(const TIndexedImage &picture, int top, int bottom)
{
    double weight = 0;
    double sum = 0;
    for (int y = top; y <= bottom; ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            weight += picture.Index(x, y);
            sum += double(picture.Index(x, y)) * x;
        }
    }
    return weight == 0 ? -1 : sum / weight;
}

class CountingFlame : public TFlame
{
public:
    int Paints = 0;

protected:
    void Paint() override
    {
        ++Paints;
        TFlame::Paint();
    }
};

} // namespace

class TestFlame : public QObject
{
    Q_OBJECT

private slots:
    void newControl();
    void palette_data();
    void palette();
    void paletteLivesWithTheControl();
    void coolingRule_data();
    void coolingRule();
    void flatSequenceAtTheEdges_data();
    void flatSequenceAtTheEdges();
    void fourthTerm_data();
    void fourthTerm();
    void onMoonUpdatesInPlace();
    void seededHeatNeverWraps();
    void seedRowColumns();
    void hotSpotBounds_data();
    void hotSpotBounds();
    void dialogView();
    void stepPaintsAtOnce();
    void flameTypeChangeKeepsTheFire();
    void drift_data();
    void drift();
};

void TestFlame::newControl()
{
    TFlame flame;
    QCOMPARE(flame.size(), QSize(320, 200));
    QCOMPARE(flame.FlameType(), TFlame::FlameUp);
    const QImage image = flame.DrawToImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QCOMPARE(image.pixel(x, y), qRgb(0, 0, 0));
        }
    }
}

void TestFlame::palette_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QRgb>("color");
    QTest::newRow("black") << 0 << qRgb(0, 0, 0);
    QTest::newRow("first red") << 1 << qRgb(4, 0, 0);
    QTest::newRow("brightest red") << 63 << qRgb(252, 0, 0);
    QTest::newRow("red ramp ends, yellow begins") << 64 << qRgb(252, 0, 0);
    QTest::newRow("orange") << 96 << qRgb(252, 128, 0);
    QTest::newRow("yellow") << 127 << qRgb(252, 252, 0);
    QTest::newRow("white ramp begins") << 129 << qRgb(252, 252, 4);
    QTest::newRow("hottest a cooling rule shows") << 191 << qRgb(252, 252, 252);
    QTest::newRow("white") << 192 << qRgb(252, 252, 252);
    QTest::newRow("last") << 255 << qRgb(252, 252, 252);
}

// The palette object the control selects holds the table, and a picture index k reaches the
// screen as entry k.
void TestFlame::palette()
{
    QFETCH(int, index);
    QFETCH(QRgb, color);
    TFlame flame;
    TPaletteEntry entry;
    QCOMPARE(GetPaletteEntries(flame.GetPalette(), index, 1, &entry), 1);
    QCOMPARE(EntryColor(entry), color);
    QCOMPARE(entry.Flags, uint8_t(0));

    // Heat 4 (index + 1) in the four terms below cell (40, 30) cools to index.
    Field &field = flame.Field();
    const uint16_t terms = static_cast<uint16_t>(index + 1);
    field.SetHeat(41, 29, terms);
    field.SetHeat(41, 30, terms);
    field.SetHeat(41, 31, terms);
    field.SetHeat(42, 30, terms);
    flame.StepUp();
    QCOMPARE(field.Heat(40, 30), uint16_t(index));
    const QImage image = flame.DrawToImage();
    for (const QPoint &p : PixelsOf(40, 30)) {
        QCOMPARE(image.pixel(p), color);
    }
}

void TestFlame::paletteLivesWithTheControl()
{
    HPALETTE palette;
    {
        TFlame flame;
        palette = flame.GetPalette();
        QVERIFY(IsPalette(palette));
        QCOMPARE(PaletteEntryCount(palette), 256);
        TFlame other;
        QVERIFY(other.GetPalette() != palette);
        // The palette is selected only for the copy.
        flame.DrawToImage();
        QCOMPARE(flame.Canvas().Palette, DefaultPalette);
    }
    QVERIFY(!IsPalette(palette));
}

void TestFlame::coolingRule_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<uint16_t>("term"); // the heat of each of the four terms
    QTest::addColumn<uint16_t>("heat");
    QTest::newRow("all terms 1: quarter 1, cooled to 0") << 50 << 80 << uint16_t(1) << uint16_t(0);
    QTest::newRow("sum under 4: 0 without cooling") << 50 << 80 << uint16_t(0) << uint16_t(0);
    QTest::newRow("all 2: quarter 2, cooled to 1") << 50 << 80 << uint16_t(2) << uint16_t(1);
    QTest::newRow("all seeded: 255") << 97 << 10 << uint16_t(256) << uint16_t(255);
    QTest::newRow("257 each: 256, shown as entry 0") << 20 << 100 << uint16_t(257) << uint16_t(256);
    QTest::newRow("16-bit sum wraps to 0") << 3 << 7 << uint16_t(0x4000) << uint16_t(0);
    QTest::newRow("top row, first column") << 0 << 0 << uint16_t(100) << uint16_t(99);
    QTest::newRow("last cooled row, last column") << 97 << 159 << uint16_t(9) << uint16_t(8);
}

// The four terms of StepUp give the new heat; its low 8 bits go to the cell's four pixels,
// doubled and mirrored.
void TestFlame::coolingRule()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(uint16_t, term);
    QFETCH(uint16_t, heat);
    // The terms lie 159, 160, 161 and 320 cells on in the flat sequence, which for the edge
    // columns reaches into the neighbouring rows.
    Field field;
    auto setFlat = [&field](int flat, uint16_t value) {
        field.SetHeat(flat / Field::Columns, flat % Field::Columns, value);
    };
    const int cell = Field::Columns * row + column;
    for (const int offset : {159, 160, 161, 320}) {
        setFlat(cell + offset, term);
    }
    field.StepUp();
    QCOMPARE(field.Heat(row, column), heat);
    for (const QPoint &p : PixelsOf(row, column)) {
        QCOMPARE(field.Picture().Index(p.x(), p.y()), uint8_t(heat & 0xFF));
    }
}

void TestFlame::flatSequenceAtTheEdges_data()
{
    QTest::addColumn<int>("hotRow");
    QTest::addColumn<int>("hotColumn");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // Left of column 0 on the row below is the last cell of the cell's own row.
    QTest::newRow("column 0 reads the end of its own row") << 10 << 159 << 10 << 0;
    // Right of column 159 on the row below is the first cell two rows down.
    QTest::newRow("column 159 reads the start of the row two down") << 13 << 0 << 11 << 159;
}

void TestFlame::flatSequenceAtTheEdges()
{
    QFETCH(int, hotRow);
    QFETCH(int, hotColumn);
    QFETCH(int, row);
    QFETCH(int, column);
    Field field;
    field.SetHeat(hotRow, hotColumn, 400);
    field.StepUp();
    QCOMPARE(field.Heat(row, column), uint16_t(400 / 4 - 1));
}

void TestFlame::fourthTerm_data()
{
    QTest::addColumn<TFlame::TFlameType>("type");
    QTest::addColumn<int>("column"); // of the cell two rows above the hot one that it feeds
    QTest::newRow("up: straight below") << TFlame::FlameUp << 80;
    QTest::newRow("left: one column to the left") << TFlame::FlameLeft << 81;
    QTest::newRow("right: one column to the right") << TFlame::FlameRight << 79;
}

// One hot cell at (60, 80), itself recomputed to 0, feeds the three cells above it, (59, 79) to
// (59, 81), through their lower row, and exactly one cell of row 58 through the rule's term two
// rows down.
void TestFlame::fourthTerm()
{
    QFETCH(TFlame::TFlameType, type);
    QFETCH(int, column);
    TFlame flame;
    flame.setFlameType(type);
    flame.Field().SetHeat(60, 80, 400);
    flame.Step();
    const FlameField &field = flame.Field();
    for (int row = 0; row <= 97; ++row) {
        for (int c = 0; c < Field::Columns; ++c) {
            const bool fed = (row == 59 && c >= 79 && c <= 81) || (row == 58 && c == column);
            QVERIFY2(field.Heat(row, c) == (fed ? 99 : 0),
                qPrintable(QStringLiteral("(%1, %2): %3").arg(row).arg(c).arg(field.Heat(row, c))));
        }
    }
}

void TestFlame::onMoonUpdatesInPlace()
{
    Field field;
    field.SetHeat(50, 80, 400);
    field.SetHeat(0, 5, 77);
    field.SetHeat(99, 5, 77);
    field.SetHeat(98, 20, 40);
    field.StepOnMoon();
    QCOMPARE(field.Heat(49, 80), uint16_t(100));
    QCOMPARE(field.Heat(50, 79), uint16_t(100));
    // The cells above and to the left already hold their new values: (100 + 100) / 4.
    QCOMPARE(field.Heat(50, 80), uint16_t(50));
    QCOMPARE(field.Heat(49, 81), uint16_t(25));
    QCOMPARE(field.Heat(50, 81), uint16_t((25 + 50) / 4));
    // The borders stay; row 98 is smoothed and drawn at picture rows 198 and 199.
    QCOMPARE(field.Heat(0, 5), uint16_t(77));
    QCOMPARE(field.Heat(99, 5), uint16_t(77));
    // (97, 20) and (98, 19) have become 10 from it: (10 + 10 + 0 + 0) / 4.
    QCOMPARE(field.Heat(98, 20), uint16_t(5));
    for (const QPoint &p : PixelsOf(98, 20)) {
        QCOMPARE(field.Picture().Index(p.x(), p.y()), uint8_t(5));
    }
    // Picture rows 0 and 1 are never drawn.
    for (int x = 0; x < Field::PictureWidth; ++x) {
        QCOMPARE(field.Picture().Index(x, 0), uint8_t(0));
        QCOMPARE(field.Picture().Index(x, 1), uint8_t(0));
    }
}

// Seeded heat 256 never reaches the picture as such: the row above the seeds holds at most
// (3 x 256 + 0) / 4 - 1 = 191, the row above that (3 x 191 + 256) / 4 - 1 = 206, and every row
// higher up less, so each index is the cell's whole heat.
void TestFlame::seededHeatNeverWraps()
{
    TFlame flame;
    int hottest = 0;
    int bottomRow = 0;
    for (int i = 0; i < 10; ++i) {
        Burn(flame, 20, 100u + i);
        hottest = std::max(hottest, MaxIndex(flame.Field().Picture()));
        for (int column = 0; column < Field::Columns; ++column) {
            bottomRow = std::max<int>(bottomRow, flame.Field().Heat(97, column));
            for (int row = 0; row <= 97; ++row) {
                QVERIFY(flame.Field().Heat(row, column) <= 255);
            }
        }
    }
    QVERIFY2(bottomRow <= 191, qPrintable(QString::number(bottomRow)));
    QVERIFY2(hottest <= 206, qPrintable(QString::number(hottest)));
    // The fire does get that hot.
    QVERIFY(bottomRow > 150);
    for (int column = 0; column < Field::Columns; ++column) {
        QCOMPARE(flame.Field().Heat(99, column), uint16_t(0));
        QCOMPARE(flame.Field().Heat(100, column), uint16_t(0));
    }
}

void TestFlame::seedRowColumns()
{
    Field field;
    for (int column = 0; column < Field::Columns; ++column) {
        field.SetHeat(98, column, 5);
    }
    SetRandSeed(99u);
    field.SeedRow(98);
    int hot = 0;
    for (int column = 0; column < Field::Columns; ++column) {
        const uint16_t heat = field.Heat(98, column);
        if (column < 10 || column > 149) {
            QCOMPARE(heat, uint16_t(5));
        } else {
            QVERIFY(heat == 0 || heat == 256);
            hot += heat == 256;
        }
        QCOMPARE(field.Heat(97, column), uint16_t(0));
        QCOMPARE(field.Heat(99, column), uint16_t(0));
    }
    // A fair choice over 140 cells.
    QVERIFY(hot > 40 && hot < 100);

    // A row beyond the field is not seeded (it would lie past the field's end).
    Field other;
    other.SeedRow(101);
    other.SeedRow(255);
    for (int row = 0; row < Field::Rows; ++row) {
        for (int column = 0; column < Field::Columns; ++column) {
            QCOMPARE(other.Heat(row, column), uint16_t(0));
        }
    }
}

void TestFlame::hotSpotBounds_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("sets");
    QTest::newRow("column 160") << 160 << 0 << false;
    QTest::newRow("row 101") << 0 << 101 << false;
    QTest::newRow("both at the byte's end") << 255 << 255 << false;
    QTest::newRow("last cell") << 159 << 100 << true;
    QTest::newRow("first cell") << 0 << 0 << true;
}

void TestFlame::hotSpotBounds()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, sets);
    TFlame flame;
    flame.HotSpot(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
    int total = 0;
    for (int row = 0; row < Field::Rows; ++row) {
        for (int column = 0; column < Field::Columns; ++column) {
            total += flame.Field().Heat(row, column);
        }
    }
    QCOMPARE(total, sets ? 256 : 0);
    if (sets) {
        QCOMPARE(flame.Field().Heat(y, x), uint16_t(256));
    }
}

// The dialog's 321 x 177 flame: picture rows 23 to 199, every pixel as its palette entry, the
// column beyond the picture left untouched.
void TestFlame::dialogView()
{
    TFlame flame;
    flame.resize(321, 177);
    Burn(flame, 60);
    const QImage image = flame.DrawToImage();
    const TIndexedImage &picture = flame.Field().Picture();
    int lit = 0;
    for (int y = 0; y < 177; ++y) {
        for (int x = 0; x < 320; ++x) {
            const uint8_t index = picture.Index(x, 23 + y);
            QCOMPARE(image.pixel(x, y), EntryColor(TFlame::PaletteEntry(index)));
            lit += index != 0;
        }
        QCOMPARE(qAlpha(image.pixel(320, y)), 0);
    }
    QVERIFY(lit > 1000);
}

void TestFlame::stepPaintsAtOnce()
{
    CountingFlame flame;
    flame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&flame));
    const int before = flame.Paints;
    flame.Step();
    QCOMPARE(flame.Paints, before + 1);
    // A type outside the four rules steps nothing but still paints.
    flame.Field().SetHeat(60, 60, 400);
    flame.setFlameType(static_cast<TFlame::TFlameType>(7));
    flame.Step();
    QCOMPARE(flame.Paints, before + 2);
    QCOMPARE(flame.Field().Heat(60, 60), uint16_t(400));
}

void TestFlame::flameTypeChangeKeepsTheFire()
{
    CountingFlame flame;
    flame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&flame));
    flame.setFlameType(TFlame::FlameOnMoon);
    Burn(flame, 30);
    const TIndexedImage &picture = flame.Field().Picture();
    const QByteArray drawn = Bits(picture);
    const uint16_t heat = flame.Field().Heat(60, 80);
    const int paints = flame.Paints;
    flame.setProperty("FlameType", QVariant::fromValue(TFlame::FlameUp));
    QCOMPARE(flame.FlameType(), TFlame::FlameUp);
    QCOMPARE(flame.Paints, paints);
    QCOMPARE(Bits(picture), drawn);
    QCOMPARE(flame.Field().Heat(60, 80), heat);
    // The cooling rules do not draw picture rows 198 and 199: they keep what the smoothing drew.
    flame.Step();
    QVERIFY(Bits(picture) != drawn);
    // Memory rows 0 and 1 are picture rows 199 and 198.
    QCOMPARE(Bits(picture).left(2 * 320), drawn.left(2 * 320));
    QVERIFY(drawn.left(2 * 320).count('\0') < 2 * 320);
}

void TestFlame::drift_data()
{
    QTest::addColumn<TFlame::TFlameType>("type");
    QTest::addColumn<int>("direction"); // of the upper fire against the base, on the screen
    QTest::newRow("up") << TFlame::FlameUp << 0;
    QTest::newRow("left") << TFlame::FlameLeft << -1;
    QTest::newRow("right") << TFlame::FlameRight << 1;
}

// A narrow base in the middle: the fire above it stays over it, or leans the rule's way.
void TestFlame::drift()
{
    QFETCH(TFlame::TFlameType, type);
    QFETCH(int, direction);
    TFlame flame;
    flame.setFlameType(type);
    for (int i = 0; i < 80; ++i) {
        for (int column = 75; column < 85; ++column) {
            flame.HotSpot(static_cast<uint8_t>(column), 98);
        }
        flame.Step();
    }
    const TIndexedImage &picture = flame.Field().Picture();
    const double base = MeanColumn(picture, 190, 197);
    const double upper = MeanColumn(picture, 150, 175);
    QVERIFY(base > 150 && base < 170);
    QVERIFY2(upper >= 0, "the fire reaches the upper rows");
    const double shift = upper - base;
    if (direction == 0) {
        QVERIFY2(std::abs(shift) < 2, qPrintable(QString::number(shift)));
    } else {
        QVERIFY2(shift * direction > 4, qPrintable(QString::number(shift)));
    }
}

QTEST_MAIN(TestFlame)
#include "tst_flame.moc"
