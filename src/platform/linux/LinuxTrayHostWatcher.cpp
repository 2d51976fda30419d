/*
 * Returns a tray host watcher only under the "xcb" window system, where it watches the default X
 * display; otherwise null.
 */
#include "platform/TrayHostWatcher.h"
#include "platform/linux/X11TrayHostWatcher.h"

namespace plovermantle {

std::unique_ptr<TrayHostWatcher> createTrayHostWatcher(const QString &windowSystem, QObject *parent)
{
    if (windowSystem != QLatin1String("xcb"))
        return nullptr;
    return X11TrayHostWatcher::create(QByteArray(), parent);
}

} // namespace plovermantle
