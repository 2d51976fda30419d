#include "sync/SyncEngine.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/Log.h"
#include "base/TextPool.h"
#include "platform/MemoryRelease.h"
#include "store/ModelContext.h"
#include "sync/ProfileWatch.h"
#include "sync/SyncReport.h"
#include "sync/WriteQueue.h"

#include <QTimer>

namespace plovermantle {

namespace {
constexpr qint64 kOwnWriteWindowMs = 5000;
constexpr int kDebounceMs = 1000;
constexpr int kIdleAfterMs = 1000;

// `paths` with those of `more` it lacks added at its end.
void addPaths(QStringList &paths, const QStringList &more)
{
    for (const QString &path : more) {
        if (!paths.contains(path))
            paths << path;
    }
}
} // namespace

SyncEngine::SyncEngine(ModelContext &modelContext, SyncReport &report, WriteQueue &writeQueue, ProfileWatch *watch,
                       QObject *parent)
    : QObject(parent), m_modelContext(modelContext), m_report(report), m_writeQueue(writeQueue), m_watch(watch)
{
    // One thread, kept for the engine's life: passes run one after another
    // on it, and its read cache stays with it.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

SyncEngine::~SyncEngine()
{
    m_worker.waitForDone();
}

void SyncEngine::triggerSync(const QStringList &changedPaths, bool forceImmediate)
{
    if (!m_report.isWatchingEnabled() && !changedPaths.isEmpty())
        return;

    const QDateTime current = now();
    QStringList kept;
    if (!changedPaths.isEmpty()) {
        const QHash<QString, QDateTime> lastWrites = m_writeQueue.lastWriteTimes();
        // A batch names a file once per event: its bytes are looked at once.
        QHash<QString, bool> ownWrites;
        const auto isOwnWrite = [&](const QString &path) {
            const auto known = ownWrites.constFind(path);
            return known != ownWrites.cend() ? known.value()
                                             : ownWrites.insert(path, m_writeQueue.holdsOwnWrite(path)).value();
        };
        for (const QString &path : changedPaths) {
            const auto written = lastWrites.constFind(path);
            // A recorded time in the future counts as a recent write too. A
            // file changed again since (the browser saved right after) is
            // the user's change, however soon it came.
            if (written != lastWrites.cend() && written.value().msecsTo(current) < kOwnWriteWindowMs && isOwnWrite(path))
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

void SyncEngine::executeSync(const QStringList &changedPaths)
{
    if (m_running) {
        if (!m_followUp)
            m_followUp.emplace();
        addPaths(*m_followUp, changedPaths);
        return;
    }
    startPass(changedPaths);
}

void SyncEngine::startPass(const QStringList &changedPaths)
{
    if (m_idleItem)
        m_idleItem->stop();
    m_report.setSyncStatus(QStringLiteral("Syncing..."));
    std::vector<BrowserConfigPtr> records;
    const std::shared_ptr<SyncPassInput> input = takeInput(changedPaths, records);
    if (!input) {
        emit passFinished();
        emit settled();
        return;
    }

    auto pass = std::make_unique<RunningPass>();
    pass->number = ++m_passes;
    pass->input = input;
    pass->records = std::move(records);
    auto promise = std::make_shared<std::promise<SyncPassResult>>();
    pass->result = promise->get_future();
    m_running = std::move(pass);
    m_worker.start([this, input, promise, number = m_passes] {
        try {
            promise->set_value(SyncPass::run(*input, m_memory));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
        // The engine waits for this thread before it goes: it is still there.
        QMetaObject::invokeMethod(this, [this, number] { computed(number); }, Qt::QueuedConnection);
    });
}

void SyncEngine::computed(quint64 number)
{
    // finishPasses() may have taken this pass's result already.
    if (m_running && m_running->number == number)
        finishRunning();
}

void SyncEngine::finishPasses()
{
    while (m_running) {
        m_running->result.wait();
        finishRunning();
    }
    m_writeQueue.finishWrites();
}

void SyncEngine::finishRunning()
{
    const std::unique_ptr<RunningPass> pass = std::move(m_running);
    std::optional<SyncPassResult> result;
    try {
        result = pass->result.get();
    } catch (const std::exception &error) {
        reportFailure(describeError(error));
    }
    if (result && !isCurrent(*pass)) {
        // Outrun: the pass starts again from what is there now.
        QStringList paths = pass->input->changedPaths;
        if (m_followUp)
            addPaths(paths, *std::exchange(m_followUp, std::nullopt));
        startPass(paths);
        return;
    }
    const bool ran = result && apply(*pass, *result);
    emit passFinished();
    if (m_followUp) {
        startPass(*std::exchange(m_followUp, std::nullopt));
        return;
    }
    if (ran)
        scheduleIdle();
    else
        emit settled();
}

bool SyncEngine::isPassScheduled() const
{
    return m_debounceItem && m_debounceItem->isActive();
}

void SyncEngine::reportFailure(const QString &description)
{
    const QString message = QStringLiteral("Sync failed: ") + description;
    logLine(message);
    m_report.setSyncError(message);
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
