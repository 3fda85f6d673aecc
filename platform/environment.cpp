/*
 * Answers questions about data directories and the display with Qt calls. The directories are
 * worked out anew at each call from environment variables, the home directory and the place of the
 * running program. A display query goes to its hook when one is set, otherwise to the primary
 * screen or a fixed answer. Device contexts are plain numbers, held in a set from GetDC until
 * ReleaseDC.
 */
#include "platform/environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>

namespace {

EnvironmentHooks g_hooks;
QSet<HDC> g_contextsOut;
HDC g_nextContext = 1;

// Set by the build from the installation's layout; a build without it looks for an installation
// in the usual one.
#ifndef MOVRA_DATA_DIR_FROM_BIN_DIR
#define MOVRA_DATA_DIR_FROM_BIN_DIR "../share/movra"
#endif

// The directory of the running program, also before the application object exists.
QString ProgramDirectory()
{
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationDirPath();
    }
    // On Linux this link leads to the running executable. Where it does not exist the result is
    // empty, and InstalledDataDirectory then reports no installation.
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return program.isEmpty() ? QString() : QFileInfo(program).absolutePath();
}

QScreen *PrimaryScreen()
{
    // The cast gives null both without an application object and for a plain QCoreApplication,
    // neither of which has screens to ask.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        ? QGuiApplication::primaryScreen()
        : nullptr;
}

} // namespace

QString GetWindowsDirectory()
{
    const QString overridden = qEnvironmentVariable("MOVRA_WINDOWS_DIR");
    if (!overridden.isEmpty()) {
        return QDir::cleanPath(overridden);
    }
    // The XDG rules ignore a relative XDG_DATA_HOME.
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome)) {
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(dataHome + QStringLiteral("/movra"));
}

QString GetSystemDirectory()
{
    // An override must win over an installation, so the installed directory is not even looked up
    // when the variable is set.
    if (qEnvironmentVariableIsEmpty("MOVRA_WINDOWS_DIR")) {
        const QString installed = InstalledDataDirectory(ProgramDirectory());
        if (!installed.isEmpty()) {
            return installed;
        }
    }
    return GetWindowsDirectory() + QStringLiteral("/system");
}

QString InstalledDataDirectory(const QString &programDir)
{
    if (programDir.isEmpty()) {
        return QString();
    }
    // With the default relative path, /usr/bin becomes /usr/bin/../share/movra, which cleanPath
    // shortens to /usr/share/movra.
    const QString dataDir =
        QDir::cleanPath(programDir + QLatin1Char('/') + QLatin1String(MOVRA_DATA_DIR_FROM_BIN_DIR));
    return QFileInfo(dataDir).isDir() ? dataDir : QString();
}

int GetSystemMetrics(int index)
{
    if (g_hooks.SystemMetrics) {
        return g_hooks.SystemMetrics(index);
    }
    QScreen *screen = PrimaryScreen();
    if (!screen) {
        return 0;
    }
    switch (index) {
    case SM_CXSCREEN:
        return screen->geometry().width();
    case SM_CYSCREEN:
        return screen->geometry().height();
    default:
        return 0;
    }
}

HDC GetDC(QWidget *)
{
    const HDC dc = g_nextContext++;
    g_contextsOut.insert(dc);
    return dc;
}

int ReleaseDC(QWidget *, HDC dc)
{
    // The ticket leaves the set before the hook is asked, so the set stays right whatever the hook
    // answers.
    const bool wasOut = g_contextsOut.remove(dc);
    if (g_hooks.ReleaseDC) {
        return g_hooks.ReleaseDC(dc);
    }
    return wasOut ? 1 : 0;
}

int GetDeviceCaps(HDC, int index)
{
    if (g_hooks.DeviceCaps) {
        return g_hooks.DeviceCaps(index);
    }
    switch (index) {
    case BITSPIXEL: {
        QScreen *screen = PrimaryScreen();
        return screen ? screen->depth() : 0;
    }
    case PLANES:
        return 1;
    default:
        return 0;
    }
}

EnvironmentHooks SetEnvironmentHooks(EnvironmentHooks hooks)
{
    EnvironmentHooks previous = std::move(g_hooks);
    g_hooks = std::move(hooks);
    return previous;
}
