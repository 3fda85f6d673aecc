// movra-darkness-bench [SECONDS]: opens the "Darkness" dialog as the picture's click does, lets it
// run for SECONDS (default 10) with its own timers and reports the processor time the program
// spent meanwhile, as a share of one core, with the frames each animation drew. Runs off-screen
// unless QT_QPA_PLATFORM says otherwise; under a real X server (xvfb-run) the figure includes
// putting every frame on the display.

#include "controls/credits.h"
#include "dialogs/darkness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTextStream>
#include <QTimer>

#include <ctime>

namespace {

double ProcessSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Counts the timer events that reach the credits box: one frame each.
class FrameCounter : public QObject
{
public:
    int Frames = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer) {
            ++Frames;
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const double seconds =
        argc > 1 ? std::max(1.0, QString::fromLocal8Bit(argv[1]).toDouble()) : 10;

    TDarkform dialog;
    FrameCounter credits;
    dialog.CreditsBox1()->installEventFilter(&credits);
    int flameSteps = 0;
    QObject::connect(dialog.Timer1(), &QTimer::timeout, [&flameSteps] { ++flameSteps; });

    QElapsedTimer wall;
    double cpuStart = 0;
    // The measurement starts once the dialog is up, and its end closes the dialog as the button
    // would, which ends the modal loop.
    QTimer::singleShot(0, &dialog, [&] {
        flameSteps = 0;
        credits.Frames = 0;
        cpuStart = ProcessSeconds();
        wall.start();
        QTimer::singleShot(int(seconds * 1000), &dialog, &TDarkform::Button1Click);
    });
    dialog.exec();
    const double cpu = ProcessSeconds() - cpuStart;
    const double elapsed = wall.nsecsElapsed() / 1e9;

    QTextStream out(stdout);
    out << "platform " << QApplication::platformName() << ", " << elapsed << " s\n"
        << "flame steps " << flameSteps << " (" << flameSteps / elapsed << " a second)\n"
        << "credits frames " << credits.Frames << " (" << credits.Frames / elapsed << " a second)\n"
        << "processor " << cpu * 1000 << " ms = " << 100 * cpu / elapsed << " % of one core\n";
    return 0;
}
