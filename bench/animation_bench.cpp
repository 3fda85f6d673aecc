// movra-animation-bench: the cost of one frame of each of the "Darkness" dialog's animations, as
// the dialog's timers run them 20 times a second: a flame step with its paint, and a credits
// frame with the paint that shows it, each split into its parts. Runs off-screen unless
// QT_QPA_PLATFORM says otherwise.

#include "controls/credits.h"
#include "controls/flame.h"
#include "dialogs/darkness.h"
#include "platform/random.h"

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// The dialog's flame, shown in the dialog, so that a step paints as it does there (over the
// panel beneath it). The loops below never return to the event loop, and the dialog's own timers
// are stopped, so nothing else runs meanwhile.
struct ShownFlame
{
    TDarkform Dialog;
    TFlame &Flame = *Dialog.Flame1();

    ShownFlame()
    {
        Dialog.show();
        QApplication::processEvents();
        Dialog.Timer1()->stop();
        Dialog.CreditsBox1()->setStarted(false);
        SetRandSeed(1995u);
        // A fire that has risen to the top, as it has after the dialog's first seconds.
        for (int i = 0; i < 200; ++i) {
            Flame.SeedRow(98);
            Flame.Step();
        }
    }
};

// One tick of the dialog's Timer1: seed row 98, step, paint at once.
void BM_FlameTick(benchmark::State &state)
{
    ShownFlame shown;
    for (auto _ : state) {
        shown.Flame.SeedRow(98);
        shown.Flame.Step();
    }
}
BENCHMARK(BM_FlameTick)->Unit(benchmark::kMicrosecond);

// The rule alone: 15,680 cells and their 62,720 pixels.
void BM_FlameRule(benchmark::State &state)
{
    FlameField field;
    SetRandSeed(1995u);
    for (auto _ : state) {
        field.SeedRow(98);
        field.StepUp();
    }
    benchmark::DoNotOptimize(field.Picture().Bits());
}
BENCHMARK(BM_FlameRule)->Unit(benchmark::kMicrosecond);

// The paint alone: the picture through the palette onto the control and the window.
void BM_FlamePaint(benchmark::State &state)
{
    ShownFlame shown;
    for (auto _ : state) {
        shown.Flame.Repaint();
    }
}
BENCHMARK(BM_FlamePaint)->Unit(benchmark::kMicrosecond);

// The dialog's credits box with its 43 lines, shown, scrolling through the whole text as the
// benchmark runs (313 frames a round).
struct ShownCredits
{
    TDarkform Dialog;
    TCreditsBox &Box = *Dialog.CreditsBox1();

    ShownCredits()
    {
        Dialog.show();
        QApplication::processEvents();
        // The loops below never return to the event loop, so the box's timer stays silent, and
        // the flame's is stopped.
        Dialog.Timer1()->stop();
        Box.setStarted(true);
    }
};

// One tick of the credits box: the frame composed off-screen and copied to the control, then the
// paint that puts it on the window.
void BM_CreditsFrame(benchmark::State &state)
{
    ShownCredits shown;
    for (auto _ : state) {
        shown.Box.Tick();
        shown.Box.QWidget::repaint();
    }
}
BENCHMARK(BM_CreditsFrame)->Unit(benchmark::kMicrosecond);

// The frame alone, without putting it on the window.
void BM_CreditsCompose(benchmark::State &state)
{
    ShownCredits shown;
    for (auto _ : state) {
        shown.Box.Tick();
    }
}
BENCHMARK(BM_CreditsCompose)->Unit(benchmark::kMicrosecond);

} // namespace
