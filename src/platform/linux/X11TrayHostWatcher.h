#pragma once

#include "platform/TrayHostWatcher.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace plovermantle {

// The tray host watcher on X11. A tray host owns the selection
// "_NET_SYSTEM_TRAY_S<screen>" and announces it with a "MANAGER" client
// message to the root window; the watcher keeps a connection of its own to
// the display, listens on the root window and wakes only when the server
// sends something.
class X11TrayHostWatcher final : public TrayHostWatcher {
public:
    // Watches `display` (empty: the one $DISPLAY names); null when the
    // display cannot be reached.
    static std::unique_ptr<X11TrayHostWatcher> create(const QByteArray &display, QObject *parent = nullptr);
    ~X11TrayHostWatcher() override;

private:
    X11TrayHostWatcher(xcb_connection_t *connection, uint32_t selection, uint32_t manager, bool hostRunning,
                       QObject *parent);

    void readEvents();

    xcb_connection_t *m_connection;
    uint32_t m_selection;
    uint32_t m_manager;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace plovermantle
