#include "sync/WriteQueue.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "platform/RunningApplications.h"

#include <QMetaObject>
#include <QSet>
#include <algorithm>
#include <iterator>

namespace plovermantle {

WriteQueue::WriteQueue(std::unique_ptr<RunningApplications> runningApplications,
                       std::chrono::milliseconds flushInterval, QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(flushInterval);
    connect(&m_timer, &QTimer::timeout, this, &WriteQueue::flush);
    setRunningApplications(std::move(runningApplications));
}

WriteQueue::~WriteQueue() = default;

void WriteQueue::setRunningApplications(std::unique_ptr<RunningApplications> runningApplications)
{
    m_runningApplications = std::move(runningApplications);
    // Any application quitting may free a waiting write.
    connect(m_runningApplications.get(), &RunningApplications::applicationQuit, this, &WriteQueue::flush,
            Qt::QueuedConnection);
    std::lock_guard lock(m_queueLock);
    watchWhilePending(hasWritesToTry());
}

void WriteQueue::enqueue(PendingWrite write)
{
    {
        std::lock_guard lock(m_queueLock);
        const QString &path = write.parser->filePath();
        std::erase_if(m_queue, [&](const PendingWrite &pending) { return pending.parser->filePath() == path; });
        m_queue.push_back(std::move(write));
    }
    flush();
}

void WriteQueue::enqueue(std::shared_ptr<BrowserParser> parser, std::vector<BookmarkNode> nodes,
                         const QString &bundleId)
{
    enqueue(PendingWrite{std::move(parser), std::make_shared<const std::vector<BookmarkNode>>(std::move(nodes)),
                         bundleId, {}, {}, {}});
}

void WriteQueue::removePendingWrites(const QString &filePath)
{
    std::vector<PendingWrite> removed;
    bool pending;
    {
        std::lock_guard lock(m_queueLock);
        const auto kept = std::stable_partition(m_queue.begin(), m_queue.end(), [&](const PendingWrite &write) {
            return write.parser->filePath() != filePath;
        });
        std::move(kept, m_queue.end(), std::back_inserter(removed));
        m_queue.erase(kept, m_queue.end());
        pending = hasWritesToTry();
    }
    for (const auto &write : removed)
        post(&WriteQueue::writeDropped, write.bundleId);
    watchWhilePending(pending);
}

bool WriteQueue::isWritePending(const QString &bundleId)
{
    std::lock_guard lock(m_queueLock);
    return std::any_of(m_queue.begin(), m_queue.end(),
                       [&](const PendingWrite &write) { return write.bundleId == bundleId; });
}

QHash<QString, QDateTime> WriteQueue::lastWriteTimes()
{
    std::lock_guard lock(m_lastWriteTimesLock);
    return m_lastWriteTimes;
}

std::vector<WriteQueue::PendingWrite> WriteQueue::pendingWrites()
{
    std::lock_guard lock(m_queueLock);
    return m_queue;
}

void WriteQueue::flush()
{
    {
        std::lock_guard lock(m_queueLock);
        if (!hasWritesToTry())
            return;
    }
    const QSet<QString> running = m_runningApplications->runningBundleIds();

    std::lock_guard lock(m_queueLock);
    std::vector<PendingWrite> kept;
    for (auto &write : m_queue) {
        if (write.outdated) {
            kept.push_back(std::move(write));
            continue;
        }
        if (running.contains(write.bundleId)) {
            logLine(QStringLiteral("WriteQueue: Waiting for %1 to completely quit before writing...").arg(write.bundleId));
            kept.push_back(std::move(write));
            continue;
        }
        // The browser may have saved since the pass read the file: writing
        // the older tree over it would undo what the user just did.
        if (write.isCurrent && !write.isCurrent()) {
            logLine(QStringLiteral("WriteQueue: %1 changed since its write was queued; a new pass decides what to write")
                        .arg(write.parser->filePath()));
            write.outdated = true;
            if (write.onOutdated)
                QMetaObject::invokeMethod(this, write.onOutdated, Qt::QueuedConnection);
            kept.push_back(std::move(write));
            continue;
        }
        try {
            write.parser->write(*write.nodes);
        } catch (const std::exception &error) {
            const QString description = QString::fromUtf8(error.what());
            logLine(QStringLiteral("Write error for %1: %2").arg(write.bundleId, description));
            post(&WriteQueue::writeFailed, QStringLiteral("Write error (%1): %2").arg(write.bundleId, description));
            kept.push_back(std::move(write));
            continue;
        }
        recordWriteTime(write.parser->filePath());
        logLine(QStringLiteral("Successfully wrote to %1").arg(write.bundleId));
        post(&WriteQueue::writeSucceeded, write.bundleId);
        if (write.onWritten)
            QMetaObject::invokeMethod(this, std::move(write.onWritten), Qt::QueuedConnection);
    }
    m_queue = std::move(kept);
    watchWhilePending(hasWritesToTry());
}

bool WriteQueue::hasWritesToTry() const
{
    return std::any_of(m_queue.begin(), m_queue.end(), [](const PendingWrite &write) { return !write.outdated; });
}

void WriteQueue::watchWhilePending(bool pending)
{
    if (!pending)
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
    if (m_runningApplications)
        m_runningApplications->setWatching(pending);
}

template<class Signal, class... Args>
void WriteQueue::post(Signal signal, Args... args)
{
    QMetaObject::invokeMethod(
        this, [this, signal, args...] { emit(this->*signal)(args...); }, Qt::QueuedConnection);
}

void WriteQueue::recordWriteTime(const QString &filePath)
{
    std::lock_guard lock(m_lastWriteTimesLock);
    m_lastWriteTimes.insert(filePath, now());
}

} // namespace plovermantle
