#include "sync/SyncEngine.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "base/TextPool.h"
#include "platform/MemoryRelease.h"
#include "sync/ProfileWatch.h"
#include "sync/SyncReport.h"
#include "sync/WriteQueue.h"

#include <QTimer>

namespace plovermantle {

namespace {
constexpr qint64 kOwnWriteWindowMs = 5000;
constexpr int kDebounceMs = 1000;
constexpr int kIdleAfterMs = 1000;
} // namespace

SyncEngine::SyncEngine(ModelContext &modelContext, SyncReport &report, WriteQueue &writeQueue, ProfileWatch *watch,
                       QObject *parent)
    : QObject(parent), m_modelContext(modelContext), m_report(report), m_writeQueue(writeQueue), m_watch(watch)
{
}

SyncEngine::~SyncEngine() = default;

void SyncEngine::triggerSync(const QStringList &changedPaths, bool forceImmediate)
{
    if (!m_report.isWatchingEnabled() && !changedPaths.isEmpty())
        return;

    const QDateTime current = now();
    QStringList kept;
    if (!changedPaths.isEmpty()) {
        const QHash<QString, QDateTime> lastWrites = m_writeQueue.lastWriteTimes();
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

void SyncEngine::scheduleIdle()
{
    // The timer belongs to the engine, which lives until it has fired.
    if (!m_idleItem) {
        m_idleItem = new QTimer(this);
        m_idleItem->setSingleShot(true);
        m_idleItem->setInterval(kIdleAfterMs);
        connect(m_idleItem, &QTimer::timeout, this, [this] {
            m_report.setSyncStatus(QStringLiteral("Idle"));
            // What the pass built is freed by now; the program idles small.
            TextPool::shared().prune();
            releaseFreeMemory();
            emit settled();
        });
    }
    m_idleItem->start();
}

} // namespace plovermantle
