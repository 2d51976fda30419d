#include "platform/TrayHostWatcher.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include "platform/linux/X11TrayHostWatcher.h"
#else
#error "No tray host watcher for this system"
#endif

namespace plovermantle {

// Only the X11 platform, "xcb", has a watcher; any other platform name Qt reports gets null, and
// the caller runs without one.
std::unique_ptr<TrayHostWatcher> createTrayHostWatcher(const QString &windowSystem, QObject *parent)
{
    if (windowSystem != QLatin1String("xcb"))
        return nullptr;
    return X11TrayHostWatcher::create(QByteArray(), parent);
}

} // namespace plovermantle
