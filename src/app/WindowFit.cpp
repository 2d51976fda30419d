#include "app/WindowFit.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace plovermantle::WindowFit {

namespace {

// The fixed size a window asked for before it was first fitted.
const char *const kWantedSize = "windowFitWantedSize";
// Set once the platform has shown the window: its frame is known since.
const char *const kPlaced = "windowFitPlaced";

// A title bar and border of the usual desktops' window managers, in device
// pixels (they draw frames at the screen's own resolution, whatever the
// program's scale): no smaller than most, so that a window fitted with it
// keeps its title bar on screen.
constexpr QMargins kTypicalFrame(4, 36, 4, 4);

bool hasFrame(const QWidget &window)
{
    if (window.windowFlags().testFlag(Qt::FramelessWindowHint))
        return false;
    switch (window.windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

bool isPlaced(const QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    return handle && (handle->isExposed() || window.property(kPlaced).toBool());
}

bool isFixedSize(const QWidget &window)
{
    return window.minimumSize() == window.maximumSize();
}

// Shrinks the window to `space`: a fixed-size window takes the size it
// first asked for where that fits.
void capSize(QWidget &window, const QSize &space)
{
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
}

// Waits for the platform to show a window it has not shown before: the
// window manager has then chosen its place and told it its frame. Fits the
// window to that frame and moves it only where it sticks out.
class PlacementCheck : public QObject {
public:
    explicit PlacementCheck(QWidget &window) : QObject(&window), m_window(window)
    {
        setObjectName(QString::fromLatin1(kPlaced));
        window.windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            m_window.setProperty(kPlaced, true);
            if (const QScreen *screen = m_window.screen()) {
                capSize(m_window, room(m_window, *screen));
                moveInside(m_window, *screen);
            }
            deleteLater();
        }
        return false;
    }

private:
    QWidget &m_window;
};

} // namespace

QScreen *screenOf(const QWidget &window)
{
    if (window.isVisible() && window.screen())
        return window.screen();
    if (QScreen *underPointer = QGuiApplication::screenAt(QCursor::pos()))
        return underPointer;
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

QMargins frameOf(const QWidget &window)
{
    if (!hasFrame(window))
        return {};
    const QWindow *handle = window.windowHandle();
    const QMargins told = handle ? handle->frameMargins() : QMargins();
    if (isPlaced(window))
        return told;
    const QScreen *screen = screenOf(window);
    const QMargins typical = kTypicalFrame / (screen ? screen->devicePixelRatio() : 1.0);
    return QMargins(std::max(told.left(), typical.left()), std::max(told.top(), typical.top()),
                    std::max(told.right(), typical.right()), std::max(told.bottom(), typical.bottom()));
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
    window.winId();
    capSize(window, room(window, *screen));
    if (isPlaced(window) && window.isVisible()) {
        moveInside(window, *screen);
        return;
    }
    if (!window.findChild<QObject *>(QString::fromLatin1(kPlaced), Qt::FindDirectChildrenOnly))
        new PlacementCheck(window);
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
