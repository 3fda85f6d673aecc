#include "app/movrawin.h"

#include "core/walk.h"
#include "platform/help.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The form is laid out in screen pixels and is not scaled to the display's density.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

    // Deep trees then rarely have to close and reopen directories during the walk.
    movra::RaiseDescriptorLimit();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Movra Scan"));

    TMovraForm1 MovraForm1;
    SetHelpFile(QStringLiteral("MOVRA.HLP"));
    MovraForm1.show();
    return application.exec();
}
