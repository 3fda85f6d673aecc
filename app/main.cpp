#include "app/background.h"
#include "app/movrawin.h"
#include "app/translations.h"

#include "core/textescape.h"
#include "core/walk.h"
#include "platform/drawingthread.h"
#include "platform/help.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QHash>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The program's options; returns the one of --jobs.
QCommandLineOption Describe(QCommandLineParser &parser)
{
    // The name of the program and of its desktop entry's window class (WM_CLASS "movra",
    // "movra"), as --version prints it beside the scanner's "movra-scan".
    QCoreApplication::setApplicationName(QStringLiteral("movra"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MOVRA_VERSION));
    parser.setApplicationDescription(QCoreApplication::translate(
        "main", "Shows how much of a volume's space its files lose to cluster slack."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption jobs(QStringList {QStringLiteral("j"), QStringLiteral("jobs")},
        QCoreApplication::translate("main",
            "Walk the volume on N threads (1: one thread, in directory order; default: one per "
            "core)."),
        QCoreApplication::translate("main", "N"));
    parser.addOption(jobs);
    parser.addPositionalArgument(QStringLiteral("PATH"),
        QCoreApplication::translate("main",
            "Scan the folder PATH by itself, or the volume whose root it is (default: the volume "
            "of the current directory)."),
        QCoreApplication::translate("main", "[PATH]"));
    return jobs;
}

// Qt's own options, which QApplication takes out of the command line: those that are followed
// by a value (also given as -option=value) and those that stand alone. Either may be written
// with one dash or two.
constexpr std::array<const char *, 18> ToolkitOptionsWithValue {"platform", "platformpluginpath",
    "platformtheme", "plugin", "qwindowgeometry", "qwindowicon", "qwindowtitle", "qmljsdebugger",
    "session", "display", "geometry", "title", "name", "visual", "style", "stylesheet", "font",
    "fn"};
constexpr std::array<const char *, 6> ToolkitFlags {
    "reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// An argument as text for the parser. One that text cannot hold (a path that is not UTF-8)
// stands in it as a placeholder that raw maps back to its bytes.
QString ArgumentText(const char *argument, QHash<QString, QByteArray> &raw)
{
    const QByteArray bytes(argument);
    const QString text = QString::fromLocal8Bit(bytes);
    if (QFile::encodeName(text) == bytes)
        return text;
    const QString placeholder = QChar(0xFDD0) + QString::number(raw.size());
    raw.insert(placeholder, bytes);
    return placeholder;
}

// The command line as the program's own parser sees it, once the application has taken out
// Qt's options.
QStringList ProgramArguments(int argc, char *argv[], QHash<QString, QByteArray> &raw)
{
    QStringList arguments;
    if (argc > 0)
        arguments.append(QString::fromLocal8Bit(argv[0]));
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (optionsEnded || argument[0] != '-' || std::strcmp(argument, "--") == 0) {
            optionsEnded = optionsEnded || std::strcmp(argument, "--") == 0;
            arguments.append(ArgumentText(argument, raw));
            continue;
        }
        std::string_view name(argument + (argument[1] == '-' ? 2 : 1));
        const std::size_t equals = name.find('=');
        const bool hasValue = equals != std::string_view::npos;
        if (hasValue)
            name = name.substr(0, equals);
        const auto is = [name](const char *option) { return name == option; };
        if (std::any_of(ToolkitOptionsWithValue.begin(), ToolkitOptionsWithValue.end(), is)) {
            if (!hasValue && i + 1 < argc)
                ++i;
            continue;
        }
        if (!hasValue && std::any_of(ToolkitFlags.begin(), ToolkitFlags.end(), is))
            continue;
        arguments.append(ArgumentText(argument, raw));
    }
    return arguments;
}

// The value of one of Qt's options on the command line (-name value, -name=value, with one dash
// or two), or nothing.
std::optional<std::string> ToolkitValue(int argc, char *argv[], std::string_view wanted)
{
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (std::strcmp(argument, "--") == 0)
            break;
        if (argument[0] != '-')
            continue;
        std::string_view name(argument + (argument[1] == '-' ? 2 : 1));
        const std::size_t equals = name.find('=');
        if (equals != std::string_view::npos) {
            if (name.substr(0, equals) == wanted)
                return std::string(name.substr(equals + 1));
        } else if (name == wanted && i + 1 < argc) {
            return std::string(argv[i + 1]);
        }
    }
    return std::nullopt;
}

// While the application connects to its display: the display asked for, and whether the
// window system's plugin has said that it does not answer.
std::string g_displayName;
bool g_displayRefused = false;
QtMessageHandler g_defaultMessages = nullptr;

void StartMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("could not connect to display"))) {
        g_displayRefused = true;
        return;
    }
    if (g_displayRefused && type != QtFatalMsg)
        return;
    if (type == QtFatalMsg && g_displayRefused) {
        const QString text = QCoreApplication::translate("main",
            "movra: cannot open a display (%1 does not answer); movra-scan scans without one")
                                 .arg(QString::fromStdString(movra::EscapeName(g_displayName)));
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::fflush(stderr);
        ::_exit(1);
    }
    g_defaultMessages(type, context, message);
}

// Reads the program's own options; on a usage error prints it (where tell) and returns false.
bool ParseOptions(const QStringList &arguments, const QHash<QString, QByteArray> &raw, int &threads,
    QList<QByteArray> &paths, bool tell)
{
    const auto fail = [tell](const QString &message, bool tryHelp) {
        if (tell) {
            std::fprintf(stderr, "movra: %s\n", qPrintable(message));
            if (tryHelp)
                std::fprintf(stderr, "%s\n",
                    qPrintable(QCoreApplication::translate("main", "Try 'movra --help'.")));
        }
        return false;
    };
    QCommandLineParser parser;
    const QCommandLineOption jobs = Describe(parser);
    if (!parser.parse(arguments)) {
        // The message quotes what was typed, which may hold any character.
        return fail(
            QString::fromStdString(movra::EscapeName(parser.errorText().toStdString())), true);
    }
    threads = 0;
    if (parser.isSet(jobs)) {
        bool ok = false;
        threads = parser.value(jobs).toInt(&ok);
        if (!ok || threads < 1 || threads > 1024) {
            return fail(
                QCoreApplication::translate("main", "--jobs takes a number from 1 to 1024"), false);
        }
    }
    if (parser.positionalArguments().size() > 1) {
        return fail(QCoreApplication::translate("main", "one PATH at most"), true);
    }
    for (const QString &path : parser.positionalArguments())
        paths.append(raw.value(path, QFile::encodeName(path)));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // The form is laid out in screen pixels and is not scaled to the display's density.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

    // Deep trees then rarely have to close and reopen directories during the walk.
    movra::RaiseDescriptorLimit();

    // Help and version answer on the terminal, also where no display can be reached.
    const auto asks = [argc, argv](std::initializer_list<const char *> names) {
        for (int i = 1; i < argc; ++i) {
            for (const char *name : names) {
                if (std::strcmp(argv[i], name) == 0)
                    return true;
            }
        }
        return false;
    };
    if (asks({"-h", "--help", "--help-all", "-v", "--version"})) {
        // The parser prints the answer and exits; an answer that could not be written (a full
        // disk, a closed pipe) must not end in success.
        std::atexit([] {
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
                const int error = errno;
                std::fprintf(stderr, "movra: %s\n",
                    qPrintable(QCoreApplication::translate("main", "cannot write the answer: %1")
                                   .arg(QString::fromLocal8Bit(std::strerror(error)))));
                ::_exit(1);
            }
        });
        QCoreApplication terminal(argc, argv);
        InstallTranslations(terminal);
        QCommandLineParser parser;
        Describe(parser);
        parser.process(terminal);
        return 0;
    }

    // A usage error is told on the terminal and needs no display.
    int threads = 0;
    QList<QByteArray> paths;
    QHash<QString, QByteArray> raw;
    const QStringList arguments = ProgramArguments(argc, argv, raw);
    if (!ParseOptions(arguments, raw, threads, paths, false)) {
        // Told in the user's language, Qt's own messages of the parser too.
        QCoreApplication terminal(argc, argv);
        InstallTranslations(terminal);
        ParseOptions(arguments, raw, threads, paths, true);
        return 2;
    }

    // Qt would abort with advice to reinstall it; the user learns what is missing instead.
    const std::optional<std::string> display = ToolkitValue(argc, argv, "display");
    g_displayName = display ? *display : qEnvironmentVariable("DISPLAY").toStdString();
    const bool platformNamed = qEnvironmentVariableIsSet("QT_QPA_PLATFORM")
        || ToolkitValue(argc, argv, "platform").has_value();
    if (!platformNamed && g_displayName.empty() && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) {
        QCoreApplication terminal(argc, argv);
        InstallTranslations(terminal);
        std::fprintf(stderr, "%s\n",
            qPrintable(QCoreApplication::translate("main",
                "movra: cannot open a display (DISPLAY is not set); movra-scan scans without "
                "one")));
        return 1;
    }
    g_defaultMessages = qInstallMessageHandler(StartMessages);
    QApplication application(argc, argv);
    qInstallMessageHandler(g_defaultMessages);
    InstallTranslations(application);
    if (!KeepOneDrawingThread()) {
        std::fprintf(stderr, "movra: %s\n",
            qPrintable(
                QCoreApplication::translate("main", "cannot start a thread to draw the window")));
        return 1;
    }
    // Ties the window to its desktop entry, so that docks and task bars show its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(MOVRA_APP_ID));

    int code = 0;
    {
        TMovraForm1 MovraForm1;
        MovraForm1.SetJobs(threads);
        if (!paths.isEmpty()) {
            // The path goes on as the bytes it was given in.
            // A folder opens as a folder, as a file manager's "Open with" means it.
            MovraForm1.SetStartFolder(paths.first().toStdString());
        }
        QObject::connect(&MovraForm1, &TMovraForm1::StartPathFailed, [](const QString &message) {
            std::fprintf(stderr, "movra: %s\n", qPrintable(message));
        });
        SetHelpFile(QStringLiteral("MOVRA.HLP"));
        MovraForm1.show();
        code = application.exec();
    }
    // A walk or a volume query stuck in the kernel must not keep the program alive: once the
    // window is gone, the process ends without waiting for such threads.
    if (RunningDetachedThreads() > 0) {
        std::fflush(nullptr);
        ::_exit(code);
    }
    return code;
}
