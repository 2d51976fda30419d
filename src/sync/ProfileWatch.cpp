/*
 * Keeps one FileWatcher matched to the active profiles' folders and forwards its batches to the
 * target engine. follow() always stores the configs but rebuilds the watcher only when the sorted
 * folder list changes. Each batch is posted to this object's thread, filtered against the latest
 * configs, and passed to triggerSync.
 */
#include "sync/ProfileWatch.h"

#include "sync/FileWatcher.h"
#include "sync/SyncTrigger.h"
#include "sync/WatchedFolders.h"

namespace plovermantle {

ProfileWatch::ProfileWatch(QObject *parent) : QObject(parent) {}

ProfileWatch::~ProfileWatch() = default;

void ProfileWatch::setTarget(SyncTrigger *engine)
{
    m_target = engine;
    // A null engine clears both the pointer and the lifetime, so later events are dropped.
    m_targetLifetime = engine ? engine->lifetime() : std::weak_ptr<const void>();
}

void ProfileWatch::follow(const std::vector<BrowserConfigPtr> &activeConfigs)
{
    const QStringList wanted = watchedFolders(activeConfigs);
    // Stored before the early return, so an unchanged folder set still filters with the newest
    // configs.
    m_configs = activeConfigs;
    if (wanted == folders())
        return;
    m_watcher.reset(); // stops its stream
    if (wanted.isEmpty())
        return;
    m_watcher = std::make_unique<FileWatcher>(wanted);
    m_watcher->setCallback([this](const QStringList &eventPaths) {
        // Delivered from the watcher's own stream: act on the next turn.
        QMetaObject::invokeMethod(this, [this, eventPaths] {
            if (!m_target || m_targetLifetime.expired())
                return;
            const QStringList paths = relevantPaths(eventPaths, m_configs);
            if (!paths.isEmpty())
                m_target->triggerSync(paths, false);
        }, Qt::QueuedConnection);
    });
    m_watcher->start();
}

QStringList ProfileWatch::folders() const
{
    // The watcher was made from watchedFolders(), which sorts.
    return m_watcher ? m_watcher->pathsToWatch() : QStringList();
}

} // namespace plovermantle
