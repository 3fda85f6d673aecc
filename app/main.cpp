#include "app/movrawin.h"

#include "platform/help.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The form is laid out in screen pixels and is not scaled to the display's density.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Movra Scan"));
    // Ties the window to its desktop entry, so that docks and task bars show its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(MOVRA_APP_ID));

    TMovraForm1 MovraForm1;
    SetHelpFile(QStringLiteral("MOVRA.HLP"));
    MovraForm1.show();
    return application.exec();
}
