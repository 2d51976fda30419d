#pragma once

#include <QSize>

class QScreen;
class QWidget;

namespace plovermantle::WindowFit {

// Keeps top-level windows, frame included, within the available area of
// their screen, so that on a small or highly scaled screen every button of
// a window stays within reach. The windows' bodies scroll instead.

// The screen a window shows on: its own once shown, else the one under the
// pointer (where a new window opens).
QScreen *screenOf(const QWidget &window);

// The largest size the window may take on `screen`: its available area
// less the window's frame, as far as the frame is known.
QSize room(const QWidget &window, const QScreen &screen);

// Moves the window, frame included, into the available area of `screen`
// where it sticks out (as far as its size allows).
void moveInside(QWidget &window, const QScreen &screen);

// Makes the window no larger than its room on screenOf(): a window of a fixed size takes
// the size it asked for first where it fits, else the room's; a resizable
// one shrinks. A window whose frame would stick out of the area is moved
// into it. Creates the window's platform window, so call it before show().
void fit(QWidget &window);

} // namespace plovermantle::WindowFit
