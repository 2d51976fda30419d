#include "sync/SyncEngine.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "state/AppViewModel.h"
#include "sync/FileWatcher.h"
#include "sync/WatchedFolders.h"
#include "sync/WriteQueue.h"

#include <QCoreApplication>
#include <QTimer>

namespace plovermantle {

namespace {
constexpr qint64 kOwnWriteWindowMs = 5000;
constexpr int kDebounceMs = 1000;
} // namespace

// Lives until the process ends, like the watch it holds.
FileWatcher *SyncEngine::s_watcher = nullptr;

SyncEngine::SyncEngine(ModelContext &modelContext, AppViewModel &viewModel, QObject *parent)
    : QObject(parent), m_modelContext(modelContext), m_viewModel(viewModel)
{
}

SyncEngine::~SyncEngine() = default;

void SyncEngine::triggerSync(const QStringList &changedPaths, bool forceImmediate)
{
    if (!m_viewModel.isWatchingEnabled() && !changedPaths.isEmpty())
        return;

    const QDateTime current = now();
    QStringList kept;
    if (!changedPaths.isEmpty()) {
        const QHash<QString, QDateTime> lastWrites = WriteQueue::lastWriteTimes();
        for (const QString &path : changedPaths) {
            const auto written = lastWrites.constFind(path);
            // A recorded time in the future counts as a recent write too.
            if (written != lastWrites.cend() && written.value().msecsTo(current) < kOwnWriteWindowMs)
                logLine(QStringLiteral("SyncEngine: Ignoring change on %1 from our own write").arg(path));
            else
                kept << path;
        }
        if (kept.isEmpty())
            return;
    }

    if (m_debounceItem)
        m_debounceItem->stop();
    if (forceImmediate) {
        executeSync(kept);
        return;
    }

    // The timer belongs to the engine: a destroyed engine never runs the pass.
    delete m_debounceItem;
    m_debounceItem = new QTimer(this);
    m_debounceItem->setSingleShot(true);
    connect(m_debounceItem, &QTimer::timeout, this, [this, kept] { executeSync(kept); });
    m_debounceItem->start(changedPaths.isEmpty() ? 0 : kDebounceMs);
}

bool SyncEngine::isPassScheduled() const
{
    return m_debounceItem && m_debounceItem->isActive();
}

void SyncEngine::updateWatcher(const std::vector<BrowserConfigPtr> &activeConfigs)
{
    const QStringList folders = watchedFolders(activeConfigs);
    if (s_watcher) {
        QStringList watched = s_watcher->pathsToWatch();
        watched.sort();
        if (watched == folders)
            return;
        delete s_watcher; // stops its stream
        s_watcher = nullptr;
    }
    if (folders.isEmpty())
        return;

    s_watcher = new FileWatcher(folders);
    // Events go to the engine that made the watcher, and once that engine is
    // gone (a restore's short-lived one) to the application's engine: the
    // watcher is only replaced when the folders change, so events must not
    // die with the engine that happened to make it.
    QPointer<SyncEngine> engine(this);
    QPointer<AppViewModel> viewModel(&m_viewModel);
    s_watcher->setCallback([engine, viewModel, configs = activeConfigs](const QStringList &eventPaths) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [engine, viewModel, configs, eventPaths] {
            SyncTrigger *target = engine ? engine.data() : viewModel ? viewModel->syncEngine() : nullptr;
            if (!target)
                return;
            const QStringList paths = relevantPaths(eventPaths, configs);
            if (!paths.isEmpty())
                target->triggerSync(paths, false);
        }, Qt::QueuedConnection);
    });
    s_watcher->start();
}

void SyncEngine::scheduleIdle()
{
    QTimer::singleShot(1000, &m_viewModel, [viewModel = &m_viewModel] {
        viewModel->setSyncStatus(QStringLiteral("Idle"));
    });
}

} // namespace plovermantle
