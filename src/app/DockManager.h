#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

namespace plovermantle {

// How the program shows itself beside its tray icon: `regular` while a
// bookmarks or backups window is visible (its windows are ordinary task-bar
// windows), `accessory` otherwise (only the tray is present).
enum class ActivationPolicy { regular, accessory };

// Applies the task-bar rule whenever a window becomes active or closes, and
// remembers the last active "Unified Bookmarks" and "Backups Manager" windows
// so the tray can bring them back. The welcome window and the tray panel
// never count.
class DockManager : public QObject {
    Q_OBJECT
public:
    // The one instance of the program, created on first use.
    static DockManager &shared();

    explicit DockManager(QObject *parent = nullptr);

    // Watches every window of the application from now on; once per process.
    void startMonitoring();
    bool isMonitoring() const { return m_monitoring; }

    // Sets the wanted policy now, unless it is the current one.
    void updateDockIcon();

    // Absent before the first updateDockIcon(): the program leaves the
    // launch-time presence alone until then.
    std::optional<ActivationPolicy> activationPolicy() const { return m_policy; }

    // Cleared when the window is destroyed, never by closing it.
    QWidget *lastActiveBookmarksWindow() const { return m_lastActiveBookmarksWindow; }
    QWidget *lastActiveBackupsWindow() const { return m_lastActiveBackupsWindow; }

    // Gives a window of the program, about to be shown, the task-bar presence
    // of the current policy and keeps it in step with later changes. Windows
    // not handed in here (the tray panel, the tray icon's own) are left alone.
    void prepareWindow(QWidget *window);

    static bool isCountedWindow(const QWidget *window);

signals:
    void activationPolicyChanged(ActivationPolicy policy);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void windowBecameActive(QWidget *window);
    void applyTaskBarPresence();
    void applyTaskBarPresence(QWidget *window) const;

    bool m_monitoring = false;
    std::optional<ActivationPolicy> m_policy;
    QPointer<QWidget> m_lastActiveBookmarksWindow;
    QPointer<QWidget> m_lastActiveBackupsWindow;
    QList<QPointer<QWidget>> m_windows;
};

} // namespace plovermantle
