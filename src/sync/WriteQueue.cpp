/*
 * Queues one bookmark tree per file and writes the trees one at a time on a single worker thread.
 * enqueue replaces any older write for the same file and then calls flush, which takes a snapshot
 * of the serials to try. writeNext goes through them in queue order, skips writes whose
 * application is running and starts one write. The worker stores its outcome in m_landing and
 * queues landed on the queue's thread, which applies the outcome and moves on. A timer and
 * application-quit events call flush again while writes remain, and recordWrite keeps a
 * fingerprint per file for holdsOwnWrite.
 */
#include "sync/WriteQueue.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "platform/RunningApplications.h"

#include <QMetaObject>
#include <QSet>
#include <algorithm>
#include <iterator>

namespace plovermantle {

namespace {

// Any fixed pair serves: a fingerprint is compared only with one of the same seeds.
constexpr quint64 kFirstSeed = 0x9e3779b97f4a7c15ULL;
constexpr quint64 kSecondSeed = 0xc2b2ae3d27d4eb4fULL;

} // namespace

WriteQueue::WriteQueue(std::unique_ptr<RunningApplications> runningApplications,
                       std::chrono::milliseconds flushInterval, QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(flushInterval);
    // Each tick retries what is still queued: writes that failed and writes held back by a running
    // application. watchWhilePending starts and stops the timer.
    connect(&m_timer, &QTimer::timeout, this, &WriteQueue::flush);
    setRunningApplications(std::move(runningApplications));
    // One thread, kept while the queue lives: writes are made one at a time.
    m_writer.setMaxThreadCount(1);
    // A negative expiry keeps the idle thread alive instead of letting it end.
    m_writer.setExpiryTimeout(-1);
}

WriteQueue::~WriteQueue()
{
    // The worker lambda uses `this`, so destruction waits for a write in progress; the landed call
    // that write queued is then dropped along with the object.
    m_writer.waitForDone();
}

void WriteQueue::setRunningApplications(std::unique_ptr<RunningApplications> runningApplications)
{
    // The previous watcher, if any, is destroyed by this assignment, and its connection goes with
    // it.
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
        // A newer tree for a file supersedes any older one, whether that one is waiting, failed or
        // outdated. Serials start at 1 and only grow, so an old serial never names the new write.
        std::erase_if(m_queue, [&](const PendingWrite &pending) { return pending.parser->filePath() == path; });
        write.serial = ++m_serials;
        m_queue.push_back(std::move(write));
    }
    // While a write is under way, flush only notes the request and runs again once that write
    // ends.
    flush();
}

void WriteQueue::enqueue(std::shared_ptr<BrowserParser> parser, std::vector<BookmarkNode> nodes,
                         const QString &bundleId)
{
    // The nodes are held as a shared read-only tree, so the queue entry and the worker refer to
    // one tree; the remaining fields are left empty.
    enqueue(PendingWrite{std::move(parser), std::make_shared<const std::vector<BookmarkNode>>(std::move(nodes)),
                         bundleId, {}, {}, {}});
}

void WriteQueue::removePendingWrites(const QString &filePath)
{
    std::vector<PendingWrite> removed;
    bool pending;
    {
        std::lock_guard lock(m_queueLock);
        // stable_partition keeps the order of the writes that stay. The removed writes are
        // announced after the lock is released. A write already handed to the worker carries on;
        // apply then finds no entry and only records the write.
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
    // Outdated writes count as pending too, because they stay queued until a new write replaces
    // them.
    std::lock_guard lock(m_queueLock);
    return std::any_of(m_queue.begin(), m_queue.end(),
                       [&](const PendingWrite &write) { return write.bundleId == bundleId; });
}

QHash<QString, QDateTime> WriteQueue::lastWriteTimes()
{
    std::lock_guard lock(m_lastWriteTimesLock);
    QHash<QString, QDateTime> times;
    for (auto it = m_lastWrites.cbegin(); it != m_lastWrites.cend(); ++it)
        times.insert(it.key(), it->time);
    return times;
}

bool WriteQueue::holdsOwnWrite(const QString &filePath)
{
    OwnWrite own;
    {
        std::lock_guard lock(m_lastWriteTimesLock);
        const auto found = m_lastWrites.constFind(filePath);
        if (found == m_lastWrites.cend())
            return false;
        own = found.value();
    }
    // The files are fingerprinted outside the lock. A record without a fingerprint always answers
    // false.
    return own.fingerprint && FileFingerprint::of(own.files, kFirstSeed, kSecondSeed) == own.fingerprint;
}

std::vector<WriteQueue::PendingWrite> WriteQueue::pendingWrites()
{
    std::lock_guard lock(m_queueLock);
    return m_queue;
}

void WriteQueue::flush()
{
    // Requests from the timer, a quit event or enqueue that arrive during a flush are folded into
    // one rerun at its end.
    if (m_writing || !m_flushing.empty()) {
        // Once the flush under way has ended.
        m_flushAgain = true;
        return;
    }
    {
        std::lock_guard lock(m_queueLock);
        if (!hasWritesToTry())
            return;
        // Only serials are taken. Each write is looked up again when its turn comes, so it may
        // have been replaced or removed in the meantime.
        for (const PendingWrite &write : m_queue) {
            if (!write.outdated)
                m_flushing.push_back(write.serial);
        }
    }
    writeNext();
}

void WriteQueue::writeNext()
{
    // Asked again before each write: a flush of large files takes a while,
    // and a browser started meanwhile holds its file back.
    const QSet<QString> running = m_flushing.empty() ? QSet<QString>() : m_runningApplications->runningBundleIds();
    while (!m_flushing.empty()) {
        const quint64 serial = m_flushing.front();
        m_flushing.pop_front();
        PendingWrite write;
        {
            std::lock_guard lock(m_queueLock);
            const auto found = findWrite(serial);
            if (found == m_queue.end() || found->outdated)
                continue; // replaced or removed since the flush began
            // A held-back write stays queued and unmarked, so the next flush tries it again.
            if (running.contains(found->bundleId)) {
                logLine(QStringLiteral("WriteQueue: Waiting for %1 to completely quit before writing...").arg(found->bundleId));
                continue;
            }
            write = *found;
        }
        // m_writing makes flush defer and lets finishWrites wait for this write.
        m_writing = serial;
        // The lambda captures its own copies of what it needs, so the worker touches neither the
        // queue nor its lock, only m_landing.
        m_writer.start([this, serial, parser = write.parser, nodes = write.nodes, isCurrent = write.isCurrent] {
            Landing landing;
            landing.parser = parser;
            // The browser may have saved since the pass read the file:
            // writing the older tree over it would undo what the user did.
            if (isCurrent && !isCurrent()) {
                landing.outcome = Landing::Outcome::outdated;
            } else {
                try {
                    parser->write(*nodes, isCurrent);
                    landing.outcome = Landing::Outcome::written;
                    landing.written = FileFingerprint::of(parser->sourceFiles(), kFirstSeed, kSecondSeed);
                } catch (const std::exception &error) {
                    // A write the parser aborted because the file changed counts as outdated, not
                    // failed, and is not tried again until a new tree replaces it.
                    landing.outcome = BrowserParser::changedBeforeReplace(error) ? Landing::Outcome::outdated
                                                                                  : Landing::Outcome::failed;
                    landing.error = QString::fromUtf8(error.what());
                }
            }
            {
                std::lock_guard lock(m_landingLock);
                // One slot is enough, because only one write is out at a time.
                m_landing.emplace(serial, std::move(landing));
            }
            // The queue waits for this thread before it goes: it is still there.
            QMetaObject::invokeMethod(this, [this, serial] { landed(serial); }, Qt::QueuedConnection);
        });
        return;
    }
    // Once the snapshot is used up, the timer and the watcher follow what is left, and a flush
    // requested in the meantime starts with a new snapshot.
    bool pending;
    {
        std::lock_guard lock(m_queueLock);
        pending = hasWritesToTry();
    }
    watchWhilePending(pending);
    if (std::exchange(m_flushAgain, false))
        flush();
}

void WriteQueue::landed(quint64 serial)
{
    std::optional<std::pair<quint64, Landing>> landing;
    {
        std::lock_guard lock(m_landingLock);
        // finishWrites() may have taken it already.
        if (!m_landing || m_landing->first != serial)
            return;
        landing = std::exchange(m_landing, std::nullopt);
    }
    // m_writing is cleared before writeNext so that the next write can start.
    m_writing.reset();
    apply(serial, landing->second);
    writeNext();
}

void WriteQueue::apply(quint64 serial, const Landing &landing)
{
    std::optional<PendingWrite> write;
    {
        std::lock_guard lock(m_queueLock);
        const auto found = findWrite(serial);
        if (found != m_queue.end()) {
            write = *found;
            // Only a written write leaves the queue. An outdated write stays, marked so that flush
            // skips it. A failed write stays unmarked and is retried on the timer.
            if (landing.outcome == Landing::Outcome::written)
                m_queue.erase(found);
            else if (landing.outcome == Landing::Outcome::outdated)
                found->outdated = true;
        }
    }
    // A write replaced or removed while it was being made reports nothing
    // but its own time: the file holds what it wrote.
    switch (landing.outcome) {
    case Landing::Outcome::written:
        recordWrite(*landing.parser, landing.written);
        if (!write)
            return;
        logLine(QStringLiteral("Successfully wrote to %1").arg(write->bundleId));
        // Signals and callbacks are queued, so they run after apply returns and with no lock held.
        post(&WriteQueue::writeSucceeded, write->bundleId);
        if (write->onWritten)
            QMetaObject::invokeMethod(this, std::move(write->onWritten), Qt::QueuedConnection);
        return;
    case Landing::Outcome::failed:
        if (!write)
            return;
        logLine(QStringLiteral("Write error for %1: %2").arg(write->bundleId, landing.error));
        post(&WriteQueue::writeFailed, QStringLiteral("Write error (%1): %2").arg(write->bundleId, landing.error));
        return;
    case Landing::Outcome::outdated:
        if (!write)
            return;
        logLine(QStringLiteral("WriteQueue: %1 changed since its write was queued; a new pass decides what to write")
                    .arg(write->parser->filePath()));
        if (write->onOutdated)
            QMetaObject::invokeMethod(this, write->onOutdated, Qt::QueuedConnection);
        return;
    }
}

void WriteQueue::finishWrites()
{
    // Waits on the pool and handles each landing at once. The writeNext inside landed may start
    // the next write of the snapshot, and the loop waits for that one too. Writes held back by a
    // running application are not waited for.
    while (m_writing) {
        m_writer.waitForDone();
        landed(*m_writing);
    }
}

std::vector<WriteQueue::PendingWrite>::iterator WriteQueue::findWrite(quint64 serial)
{
    return std::find_if(m_queue.begin(), m_queue.end(), [&](const PendingWrite &pending) { return pending.serial == serial; });
}

bool WriteQueue::hasWritesToTry() const
{
    // Every caller here holds m_queueLock.
    return std::any_of(m_queue.begin(), m_queue.end(), [](const PendingWrite &write) { return !write.outdated; });
}

void WriteQueue::watchWhilePending(bool pending)
{
    if (!pending)
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
    // The application watcher watches only while there are writes to try.
    if (m_runningApplications)
        m_runningApplications->setWatching(pending);
}

template<class Signal, class... Args>
void WriteQueue::post(Signal signal, Args... args)
{
    // The arguments are captured by value, and the signal is emitted from the event loop after the
    // caller has returned and released its locks.
    QMetaObject::invokeMethod(
        this, [this, signal, args...] { emit(this->*signal)(args...); }, Qt::QueuedConnection);
}

void WriteQueue::recordWrite(const BrowserParser &parser, std::optional<FileFingerprint> fingerprint)
{
    std::lock_guard lock(m_lastWriteTimesLock);
    // Each record is keyed by the parser's file path and holds the current time, the files the
    // fingerprint covers and the fingerprint itself.
    m_lastWrites.insert(parser.filePath(), OwnWrite{now(), parser.sourceFiles(), std::move(fingerprint)});
}

} // namespace plovermantle
