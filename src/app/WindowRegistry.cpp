/*
 * Opens and finds again the program's top-level windows. Each registered group pairs an id with a
 * factory and a title, and windows are matched by that title. handleWindow() prefers the dock
 * manager's last active window of a known title, then one on the active desktop as judged by the
 * space test, before it opens a new one. Every window is fitted to its screen and brought forward
 * through bringForward().
 */
#include "app/WindowRegistry.h"

#include "app/DockManager.h"
#include "app/WindowFit.h"
#include "views/BackupsView.h"
#include "views/BookmarksTreeView.h"

namespace plovermantle {

// By default every window counts as being on the active desktop.
WindowRegistry::WindowRegistry(DockManager &dock, QObject *parent)
    : QObject(parent), m_dock(dock), m_isOnActiveSpace([](const QWidget *) { return true; })
{
}

WindowRegistry::~WindowRegistry()
{
    // Closed windows delete themselves, so their pointers are null here and deleting them does
    // nothing.
    for (const QPointer<QWidget> &window : std::as_const(m_windows))
        delete window.data();
}

void WindowRegistry::registerGroup(const QString &id, const QString &title, Factory factory)
{
    // Registering an id again replaces its title and factory.
    m_groups.insert(id, Group{title, std::move(factory)});
}

QWidget *WindowRegistry::openWindow(const QString &id)
{
    const auto group = m_groups.constFind(id);
    if (group == m_groups.cend())
        return nullptr;
    QWidget *window = group->factory();
    // Makes the factory's widget a top-level window whatever parent it had.
    window->setParent(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(group->title);
    m_dock.prepareWindow(window);
    // Drops pointers of windows already closed, so the list holds only live windows.
    m_windows.removeAll(nullptr);
    m_windows.append(window);
    bringForward(window);
    return window;
}

QList<QWidget *> WindowRegistry::windows(const QString &title) const
{
    QList<QWidget *> result;
    for (const QPointer<QWidget> &window : m_windows) {
        if (window && window->windowTitle() == title)
            result.append(window);
    }
    return result;
}

QWidget *WindowRegistry::handleWindow(const QString &id, const QString &title, bool forceNew)
{
    if (forceNew)
        return openWindow(id);

    QWidget *remembered = nullptr;
    if (title == BookmarksTreeView::kWindowTitle)
        remembered = m_dock.lastActiveBookmarksWindow();
    else if (title == BackupsView::kWindowTitle)
        remembered = m_dock.lastActiveBackupsWindow();
    const QList<QWidget *> candidates = windows(title);

    QWidget *chosen = nullptr;
    // Example: the remembered window is on another desktop and a candidate is on the current one,
    // so the candidate wins; with no candidate on the current desktop, the remembered window is
    // used anyway.
    if (remembered && m_isOnActiveSpace(remembered)) {
        chosen = remembered;
    } else {
        for (QWidget *candidate : candidates) {
            if (m_isOnActiveSpace(candidate)) {
                chosen = candidate;
                break;
            }
        }
    }
    if (!chosen)
        chosen = remembered ? remembered : (candidates.isEmpty() ? nullptr : candidates.first());
    if (!chosen)
        return openWindow(id);
    bringForward(chosen);
    return chosen;
}

void WindowRegistry::bringForward(QWidget *window)
{
    // Fitted before show(), as WindowFit::fit() requires.
    WindowFit::fit(*window);
    // showNormal() restores a minimized window; show() alone would leave it minimized.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

} // namespace plovermantle
