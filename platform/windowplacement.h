#pragma once

class QScreen;
class QWidget;

// Places a top-level window at the centre of its screen's available area, its frame (title bar
// and borders) included. The frame is known only once the window manager has framed the window,
// after it is shown: until then the window is centred as it stands, and once its frame is known
// it is centred again, a single time. Where the screen is smaller than the window, its top left
// corner and with it the title bar stay on the screen, so that it can still be moved.
// screen: the primary screen when null.
void CentreOnScreen(QWidget *window, const QScreen *screen = nullptr);

// Asks the window manager for a frame with a title and a border and nothing else: no system
// menu, no minimize, maximize or close button, and none of those functions, by both the
// decorations and the functions of the Motif hints (Qt sets only the functions for a title bar
// without buttons, which some window managers take as no limit on the decorations). For the
// window's show event, after its native window exists; nothing off X11.
void RequestTitleOnlyFrame(QWidget *window);
