// movra-canvas-bench: the cost of the drawing layer, from single canvas verbs up to the paints of
// the controls the main window shows most often (a cluster row's gauge, the marquee's tick and a
// label). Runs off-screen unless QT_QPA_PLATFORM says otherwise.

#include "controls/feedback.h"
#include "controls/marque.h"
#include "controls/tgrlabel.h"
#include "platform/canvas.h"
#include "platform/label.h"
#include "platform/panel.h"
#include "platform/random.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

// A cluster row of the main window: a wide gauge with a bold font, a three-pixel bevel and a
// caption that the bar's edge splits into two colours.
void BM_MeterPaint(benchmark::State &state)
{
    TNeatoMeter meter;
    meter.resize(489, 22);
    meter.setBevelDepth(3);
    meter.setShowPercent(false);
    meter.setUseFontColor(true);
    meter.setForeColor(clRed);
    meter.setFont(TFont {QStringLiteral("MS Sans Serif"), -12, clBlack, fsBold});
    meter.setCompleted(18);
    meter.setCaption(QStringLiteral("         1,204,338,112    (18.3 %)"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(meter.DrawToImage());
    }
}
BENCHMARK(BM_MeterPaint);

// One timer step of the main window's marquee, shown, so that the tick paints as it does there.
void BM_MarqueeTick(benchmark::State &state)
{
    QCMarque marque;
    marque.resize(305, 25);
    marque.setBackColor(clGray);
    marque.setBallColor(clBlue);
    marque.setBallSize(20);
    marque.setBallType(QCMarque::Transparent);
    marque.setBallCount(1);
    marque.setBallSpeed(1);
    marque.setTextSpeed(2);
    marque.setFont(TFont {QStringLiteral("TimesNewRoman"), -17, clWhite, 0});
    marque.setCaption(
        QStringLiteral("This is useful and worth $5! Click on Designer Info below..."));
    marque.show();
    const QCMarque::Seeder previous = QCMarque::SetSeeder([] { SetRandSeed(1995u); });
    marque.Animate(true);
    QCMarque::SetSeeder(previous);
    // The loop below never returns to the event loop, so the marquee's own timer stays silent.
    QApplication::processEvents();
    for (auto _ : state) {
        marque.Tick();
    }
}
BENCHMARK(BM_MarqueeTick);

// The window's status label: right-aligned bold text on the button face.
void BM_LabelPaint(benchmark::State &state)
{
    TLabel label;
    label.setAlignment(TLabel::taRightJustify);
    label.setAutoSize(false);
    label.resize(58, 20);
    label.setColor(clBtnFace);
    label.setFont(TFont {QStringLiteral("System"), -17, clGreen, fsBold});
    label.setCaption(QStringLiteral("READY"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(label.DrawToImage());
    }
}
BENCHMARK(BM_LabelPaint);

// A result label of the main window on its panel, opaque (argument 0) and transparent (1): a
// transparent label first draws what lies beneath it (the panel's face) into its own, then the
// text over it.
void BM_ResultLabelPaint(benchmark::State &state)
{
    TPanel panel;
    panel.resize(489, 200);
    TLabel label(&panel);
    label.setGeometry(120, 80, 100, 13);
    label.setTransparent(state.range(0) != 0);
    label.setAlignment(TLabel::taRightJustify);
    label.setAutoSize(false);
    label.setFont(TFont {QStringLiteral("MS Sans Serif"), -11, clBlack, fsBold});
    label.setCaption(QStringLiteral("1,204,338,112"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(label.DrawToImage());
    }
}
BENCHMARK(BM_ResultLabelPaint)->Arg(0)->Arg(1);

// The main window's second title line: shadow and gradient over a 20-pixel bold caption.
void BM_TitleLabelPaint(benchmark::State &state)
{
    TGraphicLabel label;
    label.setAutoSize(false);
    label.resize(86, 24);
    label.setFont(TFont {QStringLiteral("MS Sans Serif"), -20, clBlack, fsBold});
    label.setCaption(QStringLiteral("Windows"));
    label.setGFromColor(clRed);
    label.setGToColor(clBlack);
    label.setGradation(true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(label.DrawToImage());
    }
}
BENCHMARK(BM_TitleLabelPaint);

// The canvas verbs on a 489 x 22 picture, the size of a gauge.
struct Surface
{
    QImage Image {489, 22, QImage::Format_RGB32};
    TCanvas Canvas {&Image};
    Surface() { Image.fill(0xFFC0C0C0); }
};

void BM_FillRect(benchmark::State &state)
{
    Surface surface;
    surface.Canvas.Brush.Color = clRed;
    const QRect area(3, 3, 483, 16);
    for (auto _ : state) {
        surface.Canvas.FillRect(area);
    }
    benchmark::DoNotOptimize(surface.Image.constBits());
}
BENCHMARK(BM_FillRect);

// A bevel ring: two horizontal and two vertical lines, as the gauge draws three times.
void BM_LineTo(benchmark::State &state)
{
    Surface surface;
    TCanvas &canvas = surface.Canvas;
    for (auto _ : state) {
        canvas.Pen.Color = clBtnHighlight;
        canvas.MoveTo(0, 21);
        canvas.LineTo(488, 21);
        canvas.LineTo(488, 0);
        canvas.Pen.Color = clBtnShadow;
        canvas.LineTo(0, 0);
        canvas.LineTo(0, 21);
    }
    benchmark::DoNotOptimize(surface.Image.constBits());
}
BENCHMARK(BM_LineTo);

void BM_LineToDiagonal(benchmark::State &state)
{
    Surface surface;
    TCanvas &canvas = surface.Canvas;
    for (auto _ : state) {
        canvas.MoveTo(0, 0);
        canvas.LineTo(488, 21);
    }
    benchmark::DoNotOptimize(surface.Image.constBits());
}
BENCHMARK(BM_LineToDiagonal);

void CopyWith(benchmark::State &state, RasterOp op)
{
    Surface surface;
    QImage source(489, 22, QImage::Format_RGB32);
    source.fill(0xFF204080);
    surface.Canvas.CopyMode = op;
    const QRect whole(0, 0, 489, 22);
    for (auto _ : state) {
        surface.Canvas.CopyRect(whole, source, whole);
    }
    benchmark::DoNotOptimize(surface.Image.constBits());
}

void BM_CopyRectSrcCopy(benchmark::State &state)
{
    CopyWith(state, SRCCOPY);
}
BENCHMARK(BM_CopyRectSrcCopy);

void BM_CopyRectSrcPaint(benchmark::State &state)
{
    CopyWith(state, SRCPAINT);
}
BENCHMARK(BM_CopyRectSrcPaint);

void BM_StretchDraw(benchmark::State &state)
{
    Surface surface;
    QImage source(12, 9, QImage::Format_RGB32);
    source.fill(0xFF000080);
    const QRect area(3, 3, 300, 16);
    for (auto _ : state) {
        surface.Canvas.StretchDraw(area, source);
    }
    benchmark::DoNotOptimize(surface.Image.constBits());
}
BENCHMARK(BM_StretchDraw);

void BM_TextOut(benchmark::State &state)
{
    Surface surface;
    TCanvas &canvas = surface.Canvas;
    canvas.Font = TFont {QStringLiteral("MS Sans Serif"), -12, clBlack, fsBold};
    canvas.Brush.Color = clWhite;
    const QString text = QStringLiteral("1,204,338,112    (18.3 %)");
    for (auto _ : state) {
        canvas.TextOut(40, 4, text);
    }
    benchmark::DoNotOptimize(surface.Image.constBits());
}
BENCHMARK(BM_TextOut);

} // namespace
