#include "app/DockManager.h"

#include "views/BackupsView.h"
#include "views/BookmarksTreeView.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace plovermantle {

DockManager &DockManager::shared()
{
    static DockManager *instance = new DockManager(qApp);
    return *instance;
}

DockManager::DockManager(QObject *parent) : QObject(parent) {}

void DockManager::startMonitoring()
{
    if (m_monitoring)
        return;
    m_monitoring = true;
    qApp->installEventFilter(this);
}

bool DockManager::isCountedWindow(const QWidget *window)
{
    const QString title = window->windowTitle();
    return title == BookmarksTreeView::kWindowTitle || title == BackupsView::kWindowTitle;
}

void DockManager::updateDockIcon()
{
    bool anyVisible = false;
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (isCountedWindow(window) && window->isVisible() && !window->isMinimized()) {
            anyVisible = true;
            break;
        }
    }
    const ActivationPolicy wanted = anyVisible ? ActivationPolicy::regular : ActivationPolicy::accessory;
    if (m_policy == wanted)
        return;
    m_policy = wanted;
    applyTaskBarPresence();
    emit activationPolicyChanged(wanted);
}

void DockManager::prepareWindow(QWidget *window)
{
    m_windows.removeAll(nullptr);
    m_windows.append(window);
    applyTaskBarPresence(window);
}

void DockManager::applyTaskBarPresence(QWidget *window) const
{
    // Counted windows are visible only under the regular policy, so they
    // always stay ordinary windows; others leave the task bar while accessory.
    if (isCountedWindow(window))
        return;
    const Qt::WindowType type = m_policy == ActivationPolicy::accessory ? Qt::Tool : Qt::Window;
    window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | type);
}

void DockManager::applyTaskBarPresence()
{
    m_windows.removeAll(nullptr);
    for (QWidget *window : std::as_const(m_windows)) {
        if (!window->isVisible() || window->isMinimized())
            continue;
        const Qt::WindowType before = window->windowType();
        const bool wasActive = window->isActiveWindow();
        applyTaskBarPresence(window);
        // Changing the flags of a shown window hides it; bring it back as it
        // was: the window the user is in stays active, its focus where it was.
        if (window->windowType() != before) {
            window->setAttribute(Qt::WA_ShowWithoutActivating, true);
            window->show();
            window->setAttribute(Qt::WA_ShowWithoutActivating, false);
            // Hiding it made the widgets forget it was active while the
            // platform still gives it the keys: tell them again.
            if (wasActive)
                QApplication::setActiveWindow(window);
        }
    }
}

void DockManager::windowBecameActive(QWidget *window)
{
    if (window->windowTitle() == BookmarksTreeView::kWindowTitle)
        m_lastActiveBookmarksWindow = window;
    else if (window->windowTitle() == BackupsView::kWindowTitle)
        m_lastActiveBackupsWindow = window;
    updateDockIcon();
}

bool DockManager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Close) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->isWindow()) {
            if (event->type() == QEvent::WindowActivate)
                windowBecameActive(widget);
            else // once the closing window is gone
                QTimer::singleShot(0, this, &DockManager::updateDockIcon);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace plovermantle
