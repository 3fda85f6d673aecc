// Gallery states of the meter gauge.

#include "gallery/gallery.h"

#include "controls/feedback.h"

namespace {

// Runs setup on a freshly constructed meter and passes ownership to the caller. A state therefore
// sets only what differs from the defaults, and whatever it leaves alone shows the meter's own
// initial value.
std::unique_ptr<QWidget> Meter(const std::function<void(TNeatoMeter &)> &setup)
{
    auto meter = std::make_unique<TNeatoMeter>();
    setup(*meter);
    return meter;
}

// A small picture with a visible grain, so that stretching, tiling and inverting can be told
// apart: a dark-blue field with a yellow diagonal and a red corner.
void LoadPicture(TNeatoMeter &meter)
{
    TBitmap picture(12, 9);
    TCanvas &canvas = picture.Canvas();
    // FillRect paints with the brush and LineTo with the pen, so each colour has to be set before
    // the call that uses it.
    canvas.Brush.Color = clNavy;
    canvas.FillRect(picture.Image().rect());
    canvas.Pen.Color = clYellow;
    canvas.MoveTo(0, 0);
    canvas.LineTo(12, 9);
    canvas.Brush.Color = clRed;
    // Left, top, right, bottom: a 3 x 3 square in the bottom-left corner of the 12 x 9 picture.
    // The diagonal is only near row 2 at column 3, so the two marks stay apart.
    canvas.FillRect(Rect(0, 6, 3, 9));
    meter.setBitmap(&picture);
}

// The bars of the main window: a wide gauge, a bold font and a three-pixel bevel.
void WindowGauge(TNeatoMeter &meter, int height, TColor foreColor, TColor fontColor)
{
    // Only the height and the two colours vary between the window's gauges. The completed value
    // and the caption are left to the caller, which sets them afterwards.
    meter.resize(489, height);
    meter.setBevelDepth(3);
    meter.setShowPercent(false);
    meter.setUseFontColor(true);
    meter.setForeColor(foreColor);
    meter.setFont(TFont {QStringLiteral("MS Sans Serif"), -12, fontColor, fsBold});
}

// Each entry holds a name, a description and a function that builds the widget. Only the functions
// are stored during static initialization; a meter is made when one is called, which matters
// because no QWidget may exist before the QApplication.
const GalleryRegistration registration {
    {QStringLiteral("TNeatoMeter"),
        QStringLiteral("A new meter: 50 of 100, one-pixel sunken bevel"),
        [] { return Meter([](TNeatoMeter &) {}); }},
    {QStringLiteral("TNeatoMeter-rightToLeft"),
        QStringLiteral("Direction mdRightToLeft, 30 of 100"),
        [] {
            return Meter([](TNeatoMeter &m) {
                m.setDirection(TNeatoMeter::mdRightToLeft);
                m.setCompleted(30);
            });
        }},
    {QStringLiteral("TNeatoMeter-topToBottom"), QStringLiteral("Direction mdTopToBottom, 40 x 100"),
        [] {
            return Meter([](TNeatoMeter &m) {
                // With a height of 100 and a total of 100, one unit is about one pixel: 70 fills
                // roughly 70 rows, less what the bevel takes.
                m.resize(40, 100);
                m.setDirection(TNeatoMeter::mdTopToBottom);
                m.setCompleted(70);
            });
        }},
    {QStringLiteral("TNeatoMeter-bottomToTop"), QStringLiteral("Direction mdBottomToTop, 40 x 100"),
        [] {
            return Meter([](TNeatoMeter &m) {
                m.resize(40, 100);
                m.setDirection(TNeatoMeter::mdBottomToTop);
                // A value well below the 70 of the state above, so the two vertical directions
                // differ in length as well as in the end they start from.
                m.setCompleted(25);
            });
        }},
    {QStringLiteral("TNeatoMeter-single-bevel3"),
        QStringLiteral("BorderStyle bsSingle with BevelDepth 3; the text stays centred"),
        [] {
            return Meter([](TNeatoMeter &m) {
                m.setBorderStyle(TNeatoMeter::bsSingle);
                m.setBevelDepth(3);
            });
        }},
    {QStringLiteral("TNeatoMeter-raised"), QStringLiteral("BevelType btRaised, BevelDepth 2"),
        [] {
            return Meter([](TNeatoMeter &m) {
                m.setBevelType(TNeatoMeter::btRaised);
                m.setBevelDepth(2);
            });
        }},
    {QStringLiteral("TNeatoMeter-nobevel"), QStringLiteral("BevelType btNone"),
        [] { return Meter([](TNeatoMeter &m) { m.setBevelType(TNeatoMeter::btNone); }); }},
    {QStringLiteral("TNeatoMeter-caption"),
        QStringLiteral("A caption replaces the percentage, in two colours at the bar's edge"),
        [] {
            return Meter([](TNeatoMeter &m) {
                m.setCaption(QStringLiteral("Scanning /home"));
                // At 62 the bar ends a little right of the middle, where a centred caption can lie
                // across the edge and show both colours.
                m.setCompleted(62);
            });
        }},
    {QStringLiteral("TNeatoMeter-empty"), QStringLiteral("Completed 0: all back colour"),
        [] { return Meter([](TNeatoMeter &m) { m.setCompleted(0); }); }},
    {QStringLiteral("TNeatoMeter-full"), QStringLiteral("Completed 150 clamped to the total"),
        [] { return Meter([](TNeatoMeter &m) { m.setCompleted(150); }); }},
    {QStringLiteral("TNeatoMeter-useFontColor"),
        QStringLiteral("The main window's fill gauge: UseFontColor, font in clFuchsia"),
        [] {
            return Meter([](TNeatoMeter &m) {
                WindowGauge(m, 25, clBlue, clFuchsia);
                // 37 percent of the 489-pixel gauge is about 181 pixels, before the bevel is taken
                // off.
                m.setCompleted(37);
                // The spaces belong to the caption. With more of them before the digits than
                // after, centring the whole string puts the number right of the middle.
                m.setCaption(QStringLiteral("          24,871,936,000 "));
            });
        }},
    {QStringLiteral("TNeatoMeter-row"), QStringLiteral("A cluster row of the main window"),
        [] {
            return Meter([](TNeatoMeter &m) {
                WindowGauge(m, 22, clRed, clBlack);
                // The bar takes the whole number 18 while the caption says 18.3. The caption is
                // fixed text, not derived from the completed value, so a change to one needs the
                // same change in the other.
                m.setCompleted(18);
                m.setCaption(QStringLiteral("         1,204,338,112    (18.3 %)"));
            });
        }},
    {QStringLiteral("TNeatoMeter-stretch"), QStringLiteral("A picture stretched over the bar"),
        [] {
            return Meter([](TNeatoMeter &m) {
                // No draw style is set here, so this state shows the meter's default one; a
                // different default would change the picture.
                LoadPicture(m);
                m.setCompleted(60);
            });
        }},
    {QStringLiteral("TNeatoMeter-tile"),
        QStringLiteral("A picture tiled, the rest in the back colour"),
        [] {
            return Meter([](TNeatoMeter &m) {
                LoadPicture(m);
                m.setBitmapDrawStyle(TNeatoMeter::dsTile);
                // The same 60 as in the stretched and inverted states, so that the three pictures
                // differ by draw style alone.
                m.setCompleted(60);
            });
        }},
    {QStringLiteral("TNeatoMeter-tileInvert"),
        QStringLiteral("A picture tiled, inverted beyond the bar"),
        [] {
            return Meter([](TNeatoMeter &m) {
                LoadPicture(m);
                // Plain inversion turns the navy field pale yellow, the yellow diagonal blue and
                // the red corner cyan, so the part beyond the bar is easy to tell from the part
                // within it.
                m.setBitmapDrawStyle(TNeatoMeter::dsTileInvert);
                m.setCompleted(60);
            });
        }},
};

} // namespace
