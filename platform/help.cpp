#include "platform/help.h"

#include "platform/helpbook.h"
#include "platform/helpviewer.h"
#include "platform/messagedlg.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QScreen>

namespace {

QString g_helpFile;
HelpHook g_hook;
QPointer<THelpViewer> g_viewer;

// The help files the program names, and the resources that hold them.
struct KnownHelpFile
{
    const char *Name;
    const char *Path;
};
constexpr KnownHelpFile KnownHelpFiles[] = {
    {"MOVRA.HLP", ":/help/movra.hlp.xml"},
};

// The help file in the user's language where the program has one, found beside the English
// one by the language's code ("movra.hlp.de.xml" beside "movra.hlp.xml"); else the English one.
QString InTheUsersLanguage(const QString &path)
{
    if (!path.endsWith(QLatin1String(".xml")))
        return path;
    const QString stem = path.chopped(4);
    for (QString language : QLocale::system().uiLanguages()) {
        language.replace(QLatin1Char('-'), QLatin1Char('_'));
        for (const QString &code : {language, language.section(QLatin1Char('_'), 0, 0)}) {
            const QString translated = stem + QLatin1Char('.') + code + QStringLiteral(".xml");
            if (QFile::exists(translated))
                return translated;
        }
    }
    return path;
}

THelpViewer *Viewer()
{
    if (!g_viewer) {
        g_viewer = new THelpViewer;
        // A window without a parent outlives the event loop unless something deletes it.
        QObject::connect(
            qApp, &QCoreApplication::aboutToQuit, g_viewer.data(), &QObject::deleteLater);
    }
    return g_viewer;
}

// A modal window blocks every window opened after it that is not modal itself.
bool OtherModalWindowShown(const QWidget *viewer)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        if (window != viewer && window->isVisible() && window->isModal()) {
            return true;
        }
    }
    return false;
}

// A viewer about to open keeps its size where the screen has room for it; on a smaller screen it
// shrinks so that its title bar and its Close button are on the screen, and it is centred there.
void FitOnScreen(THelpViewer *viewer)
{
    const QWidget *anchor = QApplication::activeWindow();
    const QScreen *screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // Room for the window manager's frame and title bar, which are not known before the first
    // show.
    const QSize room = (area.size() - QSize(16, 48)).expandedTo(viewer->minimumSizeHint());
    if (viewer->width() <= room.width() && viewer->height() <= room.height()) {
        return;
    }
    viewer->resize(viewer->size().boundedTo(room));
    QRect frame(QPoint(), viewer->size() + QSize(0, 32));
    frame.moveCenter(area.center());
    viewer->move(qMax(frame.left(), area.left()), qMax(frame.top(), area.top()));
}

void Present(THelpViewer *viewer)
{
    if (!viewer->isVisible()) {
        FitOnScreen(viewer);
    }
    const Qt::WindowModality wanted =
        OtherModalWindowShown(viewer) ? Qt::ApplicationModal : Qt::NonModal;
    if (viewer->windowModality() != wanted) {
        // Qt takes a new modality only while the window is hidden.
        viewer->hide();
        viewer->setWindowModality(wanted);
    }
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

} // namespace

void SetHelpFile(const QString &name)
{
    g_helpFile = name;
    SetMessageDlgHelpHandler([](int context) { HelpContext(context); });
}

QString HelpFile()
{
    return g_helpFile;
}

QString HelpFilePath(const QString &name)
{
    for (const KnownHelpFile &known : KnownHelpFiles) {
        if (name.compare(QLatin1String(known.Name), Qt::CaseInsensitive) == 0) {
            return InTheUsersLanguage(QString::fromLatin1(known.Path));
        }
    }
    return name;
}

bool HelpContext(int context)
{
    if (g_hook) {
        return g_hook(g_helpFile, context);
    }
    if (g_helpFile.isEmpty()) {
        return false;
    }
    THelpViewer *viewer = Viewer();
    QString error;
    const std::optional<HelpBook> book = ReadHelpBook(HelpFilePath(g_helpFile), &error);
    bool shown = false;
    if (book) {
        viewer->SetBook(*book, g_helpFile);
        shown = viewer->ShowTopic(context);
    } else {
        viewer->ShowUnreadableFile(g_helpFile, error);
    }
    Present(viewer);
    return shown;
}

THelpViewer *ActiveHelpViewer()
{
    return g_viewer;
}

HelpHook SetHelpHook(HelpHook hook)
{
    HelpHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}
