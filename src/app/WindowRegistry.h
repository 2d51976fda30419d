#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace plovermantle {

class DockManager;

// The program's window groups: each has an identifier, the title every one of
// its windows carries (windows are found again by it) and a factory for the
// window's content. All windows are opened here, and handleWindow() brings an
// existing one forward before it opens another.
class WindowRegistry : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QWidget *()>;
    using SpaceTest = std::function<bool(const QWidget *)>;

    explicit WindowRegistry(DockManager &dock, QObject *parent = nullptr);
    // Closes the windows still open: their content may refer to state that
    // goes with the registry's owner.
    ~WindowRegistry() override;

    void registerGroup(const QString &id, const QString &title, Factory factory);
    bool hasGroup(const QString &id) const { return m_groups.contains(id); }

    // A new, shown and active window of group `id`; null for an unknown group.
    QWidget *openWindow(const QString &id);

    // The open windows titled exactly `title`, shown or not, oldest first.
    QList<QWidget *> windows(const QString &title) const;

    // Brings forward the remembered window of that title, else one on the
    // current desktop, else any, else opens a new one; `forceNew` always
    // opens a new one. Returns the window brought forward or opened.
    QWidget *handleWindow(const QString &id, const QString &title, bool forceNew);

    // Whether a window is on the desktop the user is looking at. Qt offers no
    // view of virtual desktops, so every window counts as there unless a
    // platform layer says otherwise.
    void setSpaceTest(SpaceTest isOnActiveSpace) { m_isOnActiveSpace = std::move(isOnActiveSpace); }

private:
    struct Group {
        QString title;
        Factory factory;
    };

    static void bringForward(QWidget *window);

    DockManager &m_dock;
    QHash<QString, Group> m_groups;
    QList<QPointer<QWidget>> m_windows;
    SpaceTest m_isOnActiveSpace;
};

} // namespace plovermantle
