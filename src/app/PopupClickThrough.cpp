/*
 * Forwards a press made outside an open popup to this program's window under the pointer. The
 * filter sits on the popup and lets a press through untouched when it falls inside the popup, when
 * the widget is not shown as a popup, or when no window of this program is under the pointer.
 * Otherwise it closes the popup, activates that window and sends it a new press.
 */
#include "app/PopupClickThrough.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace plovermantle {

PopupClickThrough::PopupClickThrough(QWidget *popup) : QObject(popup), m_popup(popup)
{
    popup->installEventFilter(this);
}

bool PopupClickThrough::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_popup || m_popup->windowType() != Qt::Popup
        || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick))
        return false;
    const auto *press = static_cast<QMouseEvent *>(event);
    const QPointF global = press->globalPosition();
    // A press inside the popup is the popup's own to handle.
    if (m_popup->rect().contains(m_popup->mapFromGlobal(global).toPoint()))
        return false;
    // widgetAt() finds only this program's widgets, so a press over another program gives null and
    // just closes the popup.
    QWidget *target = QApplication::widgetAt(global.toPoint());
    QWindow *window = target ? target->window()->windowHandle() : nullptr;
    if (!window || target->window() == m_popup)
        return false;

    // The press is handed on here, at once, so that it comes before its own
    // release; a replay of Qt's own would come once more.
    m_popup->setAttribute(Qt::WA_NoMouseReplay);
    m_popup->close();
    QWidget *landedOn = target->window();
    if (!landedOn->isActiveWindow()) {
        landedOn->activateWindow();
        landedOn->raise();
    }
    const QPointF local = window->mapFromGlobal(global);
    QMouseEvent handedOn(QEvent::MouseButtonPress, local, local, global, press->button(), press->buttons(),
                         press->modifiers(), press->pointingDevice());
    handedOn.setTimestamp(press->timestamp());
    QCoreApplication::sendEvent(window, &handedOn);
    return true;
}

} // namespace plovermantle
