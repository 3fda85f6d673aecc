// movra-screenshot: shows the main window off-screen, lets it scan a directory as if it were the
// selected volume, and saves what the window shows as a PNG.
//
// Usage: movra-screenshot OUTPUT.png [DIRECTORY]   (DIRECTORY defaults to /usr/share)

#include "app/movrawin.h"
#include "app/translations.h"

#include "platform/drivecombobox.h"
#include "platform/help.h"
#include "platform/messagedlg.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("movra"));
    InstallTranslations(application);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2 || arguments.size() > 3) {
        std::fprintf(stderr, "usage: movra-screenshot OUTPUT.png [DIRECTORY]\n");
        return 2;
    }
    const QString output = arguments.at(1);
    const QString directory =
        QDir(arguments.size() > 2 ? arguments.at(2) : QStringLiteral("/usr/share")).absolutePath();

    // Nobody is there to close a message box: report it and go on.
    SetMessageDlgHook([](const MessageDlgRequest &request) {
        std::fprintf(stderr, "movra-screenshot: %s\n", qPrintable(request.Text));
        return mrOk;
    });

    TMovraForm1 form;
    SetHelpFile(QStringLiteral("MOVRA.HLP"));
    form.show();
    const auto waitForWindow = [&form] {
        while (form.VolumePending() || form.Scanning())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    waitForWindow();
    auto *driveBox = form.findChild<TDriveComboBox *>(QStringLiteral("DriveComboBox1"));
    driveBox->SetVolumes({{QFile::encodeName(directory), directory}});
    waitForWindow();
    form.DoScan();
    waitForWindow();
    // Let the marquee bring its message into view.
    QEventLoop settle;
    QTimer::singleShot(4000, &settle, &QEventLoop::quit);
    settle.exec();

    if (!form.grab().save(output)) {
        std::fprintf(stderr, "movra-screenshot: cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
