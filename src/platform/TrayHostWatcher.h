#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace plovermantle {

// Tells when a system tray host (the desktop panel's notification area)
// starts, so that a program started before the desktop's panel can still put
// its icon in the tray. It only listens to what the window system announces:
// waiting costs nothing.
class TrayHostWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // A tray host now runs; also sent once, soon after the watcher is made,
    // when one was already running then.
    void trayHostStarted();
};

// The watcher for the window system Qt runs on (its platform name, such as
// "xcb"); null where there is no way to watch.
std::unique_ptr<TrayHostWatcher> createTrayHostWatcher(const QString &windowSystem, QObject *parent = nullptr);

} // namespace plovermantle
