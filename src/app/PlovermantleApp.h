#pragma once

#include <QElapsedTimer>
#include <QRect>
#include <QObject>
#include <QString>
#include <memory>

class QSystemTrayIcon;

namespace plovermantle {

class AppViewModel;
class HubStore;
class ModelContext;
class ProfileWatch;
class SyncEngine;
class TrayHostWatcher;
class TrayMenu;
class WindowRegistry;
class WriteQueue;

// The application: owns the hub store, the one AppViewModel and, from the
// first opening of the tray on, the one SyncEngine. It shows the tray icon,
// opens the tray panel below it on a click and wires store, state and engine
// together the first time the panel is shown. No window opens at launch,
// except that while no tray host runs the panel is an ordinary window; once
// a host starts, the icon goes into the tray and that window away.
class PlovermantleApp : public QObject {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Plovermantle");

    // Takes the opened store (the caller reports a store that can't open).
    explicit PlovermantleApp(std::unique_ptr<HubStore> container, QObject *parent = nullptr);
    ~PlovermantleApp() override;

    // Shows the tray icon or, when no tray host runs, the panel as a window
    // until `trayHosts` (if any) tells that a host has started.
    void start(std::unique_ptr<TrayHostWatcher> trayHosts);

    AppViewModel &viewModel() { return *m_viewModel; }
    ModelContext &modelContext() { return *m_context; }
    WindowRegistry &windows() { return *m_windows; }
    TrayMenu &trayMenu() { return *m_tray; }
    SyncEngine *engine() const { return m_engine.get(); }
    bool hasTrayIcon() const { return m_trayIcon != nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupSync();
    void wireSync();
    void startFirstPass();
    void showTrayIcon();
    void moveIntoTray();
    void togglePanel();
    void placePanelByIcon();
    // Below the icon where it fits, else above it, within the screen.
    void placePanel();

    std::unique_ptr<HubStore> m_container;
    std::unique_ptr<ModelContext> m_context;
    // The one queue of the process, shared by the view model, the engine and
    // the profile toggles; outlives them all.
    std::unique_ptr<WriteQueue> m_sharedWriteQueue;
    std::unique_ptr<AppViewModel> m_viewModel;
    // Outlives the engine, which tells it the folders to watch.
    std::unique_ptr<ProfileWatch> m_watch;
    std::unique_ptr<SyncEngine> m_engine;
    std::unique_ptr<WindowRegistry> m_windows;
    std::unique_ptr<TrayMenu> m_tray;
    QSystemTrayIcon *m_trayIcon = nullptr;
    std::unique_ptr<TrayHostWatcher> m_trayHosts;
    QElapsedTimer m_sincePanelHidden;
    // Where the panel opened: the icon, or the pointer where the icon's place is unknown.
    QRect m_panelAnchor;
    // The first pass waits until the panel is on screen.
    bool m_firstPassPending = false;
    bool m_panelShown = false;
};

} // namespace plovermantle
