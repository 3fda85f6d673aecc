/*
 * Centres top-level windows and asks an X11 window manager for a reduced frame. Centring moves the
 * window at once; if it has no frame yet, a watcher owned by the window filters its events and
 * repeats the move when the frame appears. The frame request is independent of this and writes a
 * window property straight through xcb.
 */
#include "platform/windowplacement.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// How long after a window is centred a frame that appears still moves it: the window manager
// frames a window at once, while a user's move comes later.
constexpr qint64 FramePatienceMs = 2000;

void MoveToCentre(QWidget *window, const QScreen *screen)
{
    const QRect area = screen->availableGeometry();
    // A top-level window's position is that of its frame.
    const QSize frame = window->frameGeometry().size();
    // With an area 1920 wide from 0 the centre is 959; a frame 400 wide gives 959 - 199 = 760,
    // leaving 760 on both sides.
    QPoint topLeft = area.center() - QPoint((frame.width() - 1) / 2, (frame.height() - 1) / 2);
    topLeft.setX(std::max(topLeft.x(), area.left()));
    topLeft.setY(std::max(topLeft.y(), area.top()));
    window->move(topLeft);
}

// Centres the window again once, when its frame first shows in its geometry.
class FrameWatch : public QObject
{
public:
    static constexpr const char *Name = "movra-frame-watch";

    FrameWatch(QWidget *window, const QScreen *screen)
        : QObject(window)
        , m_window(window)
        , m_screen(screen)
    {
        setObjectName(QString::fromLatin1(Name));
        m_clock.start();
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window
            || (event->type() != QEvent::Move && event->type() != QEvent::Resize
                && event->type() != QEvent::Show))
            return false;
        // The guarded pointer turns null if the screen goes away while the watch waits.
        if (m_clock.elapsed() > FramePatienceMs || !m_screen) {
            deleteLater();
            return false;
        }
        if (m_window->frameGeometry().size() != m_window->size()) {
            // The filter goes first, because the move can deliver another Move event to it before
            // returning. Deletion is deferred, as this object is still handling an event.
            m_window->removeEventFilter(this);
            MoveToCentre(m_window, m_screen);
            deleteLater();
        }
        return false;
    }

private:
    QWidget *m_window;
    QPointer<const QScreen> m_screen;
    QElapsedTimer m_clock;
};

} // namespace

void CentreOnScreen(QWidget *window, const QScreen *screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    MoveToCentre(window, screen);
    if (window->frameGeometry().size() == window->size()) {
        // A repeated call replaces the waiting watch, so an older one cannot pull the window back
        // to its own screen.
        delete window->findChild<QObject *>(
            QString::fromLatin1(FrameWatch::Name), Qt::FindDirectChildrenOnly);
        new FrameWatch(window, screen);
    }
}

void RequestTitleOnlyFrame(QWidget *window)
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    // The Motif hints: flags, functions, decorations, input mode, status.
    constexpr uint32_t HintFunctions = 1;
    constexpr uint32_t HintDecorations = 2;
    constexpr uint32_t FunctionMove = 4;
    constexpr uint32_t DecorationBorder = 2;
    constexpr uint32_t DecorationTitle = 8;
    // The five values come to 3, 4, 10, 0, 0; the flags word 3 marks both functions and
    // decorations as set.
    const std::array<uint32_t, 5> hints {
        HintFunctions | HintDecorations, FunctionMove, DecorationBorder | DecorationTitle, 0, 0};
    static const char name[] = "_MOTIF_WM_HINTS";
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    // The property's type is the same atom as its name, and its data are five 32-bit items.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom,
        atom, 32, uint32_t(hints.size()), hints.data());
    // xcb buffers requests, so the change is pushed out now.
    xcb_flush(connection);
}
