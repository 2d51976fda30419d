#pragma once

#include <QMargins>
#include <QSize>

class QScreen;
class QWidget;

namespace plovermantle::WindowFit {

// Keeps top-level windows, frame included, within the available area of
// their screen, so that on a small or highly scaled screen every button of
// a window, and its title bar, stay within reach. The windows' bodies
// scroll instead. Where a window opens is the window manager's choice: a
// window is moved only where it would stick out of the area.

// The screen a window shows on: its own once shown, else the one under the
// pointer (where a new window opens).
QScreen *screenOf(const QWidget &window);

// The frame the window manager puts around the window: the window's own
// once the window is on screen; before that, a typical title bar and
// border, as most window managers tell a window its frame only when they
// show it. Popups and frameless windows have none.
QMargins frameOf(const QWidget &window);

// The largest size the window may take on `screen`: its available area
// less the window's frame.
QSize room(const QWidget &window, const QScreen &screen);

// Moves the window, frame included, into the available area of `screen`
// where it sticks out (as far as its size allows).
void moveInside(QWidget &window, const QScreen &screen);

// Makes the window no larger than its room on screenOf(): a window of a
// fixed size takes the size it asked for first where it fits, else the
// room's; a resizable one shrinks. A window on screen is moved into the
// area where it sticks out. A window not shown yet is left where the window
// manager places it; once placed, with its frame known, it is fitted again
// and moved only where it would stick out. Creates the window's platform
// window, so call it before show().
void fit(QWidget &window);

} // namespace plovermantle::WindowFit
