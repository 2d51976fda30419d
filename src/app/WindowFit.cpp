#include "app/WindowFit.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace plovermantle::WindowFit {

namespace {

// The fixed size a window asked for before it was first fitted.
const char *const kWantedSize = "windowFitWantedSize";

QMargins frameOf(const QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

bool isFixedSize(const QWidget &window)
{
    return window.minimumSize() == window.maximumSize();
}

} // namespace

QScreen *screenOf(const QWidget &window)
{
    if (window.isVisible() && window.screen())
        return window.screen();
    if (QScreen *underPointer = QGuiApplication::screenAt(QCursor::pos()))
        return underPointer;
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

QSize room(const QWidget &window, const QScreen &screen)
{
    return screen.availableGeometry().size().shrunkBy(frameOf(window)).expandedTo(QSize(0, 0));
}

void fit(QWidget &window)
{
    const QScreen *screen = screenOf(window);
    if (!screen)
        return;
    // The platform window knows its frame (where the platform tells it early).
    window.winId();
    const QSize space = room(window, *screen);
    if (isFixedSize(window)) {
        QVariant wanted = window.property(kWantedSize);
        if (!wanted.isValid()) {
            wanted = window.maximumSize();
            window.setProperty(kWantedSize, wanted);
        }
        window.setFixedSize(wanted.toSize().boundedTo(space));
    } else {
        window.setMinimumSize(window.minimumSize().boundedTo(space));
        window.resize(window.size().boundedTo(space));
    }
    moveInside(window, *screen);
}

void moveInside(QWidget &window, const QScreen &screen)
{
    const QRect area = screen.availableGeometry();
    const QRect outer = window.geometry().marginsAdded(frameOf(window));
    if (area.contains(outer))
        return;
    const QPoint topLeft(std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())),
                         std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    window.move(topLeft);
}

} // namespace plovermantle::WindowFit
