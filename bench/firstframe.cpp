// movra-first-frame: starts the main window as the program does and ends as soon as its first
// frame has been drawn, so that timing the whole process times the start of the window. Run it
// on a real display (under xvfb-run): with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 inside a session
// bus it also builds the tree that a screen reader reads.
//
// Usage: movra-first-frame [PATH]

#include "app/movrawin.h"
#include "app/translations.h"

#include "platform/drawingthread.h"
#include "platform/messagedlg.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

// Ends the application after the first paint of the window it watches.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);
    // As the program does before its window draws: the catalogues of the user's language, and
    // the one drawing thread.
    InstallTranslations(application);
    if (!KeepOneDrawingThread())
        return 1;
    // The marker font's message, where it is not installed, would wait for a click.
    SetMessageDlgHook([](const MessageDlgRequest &) { return mrOk; });
    TMovraForm1 form;
    if (argc > 1)
        form.SetStartPath(QFile::encodeName(QString::fromLocal8Bit(argv[1])).toStdString());
    FirstPaint first;
    form.installEventFilter(&first);
    form.show();
    return QApplication::exec();
}
