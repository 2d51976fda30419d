#pragma once

#include "models/BookmarkNode.h"
#include "parsers/BrowserParser.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace plovermantle {

class RunningApplications;

// Holds each write a sync pass decides on until no application with the
// profile's bundle identifier runs, then hands it to the profile's parser: a
// browser's file is rewritten only after that browser has completely quit.
// At most one write per file (the newest wins); failed writes are retried at
// every flush. Flushes come at once after enqueue(), every 5 s and after an
// application quits; the timer and the watch for quitting applications run
// only while writes are pending, so an empty queue costs nothing.
//
// The application builds one queue and hands it to the view model, the
// engine and the profile toggles. Runs on the main thread. Its signals are
// posted to the event loop and reach their receivers after the current flush
// has returned.
class WriteQueue : public QObject {
    Q_OBJECT
public:
    struct PendingWrite {
        std::shared_ptr<BrowserParser> parser;
        // Shared, never changed: the writes of one pass that write the same
        // nodes hold one copy of them.
        std::shared_ptr<const std::vector<BookmarkNode>> nodes;
        QString bundleId;
        // Posted to the event loop after the write has succeeded.
        std::function<void()> onWritten;
        // Whether the file still holds what the pass that queued the write
        // read. A write found out of date when it is due is not carried out:
        // it waits, untried, for a pass to replace or remove it, and
        // `onOutdated` is posted to ask for that pass.
        std::function<bool()> isCurrent;
        std::function<void()> onOutdated;
        bool outdated = false;
    };

    static constexpr std::chrono::milliseconds kFlushInterval{5000};

    explicit WriteQueue(std::unique_ptr<RunningApplications> runningApplications,
                        std::chrono::milliseconds flushInterval = kFlushInterval, QObject *parent = nullptr);
    ~WriteQueue() override;

    // Replaces the service that tells which applications run (tests).
    void setRunningApplications(std::unique_ptr<RunningApplications> runningApplications);

    // Replaces any pending write of the same file, then flushes at once.
    void enqueue(PendingWrite write);
    void enqueue(std::shared_ptr<BrowserParser> parser, std::vector<BookmarkNode> nodes, const QString &bundleId);

    // Drops the pending writes of a file (exact path text); the activity of
    // each dropped write's browser is marked done.
    void removePendingWrites(const QString &filePath);

    bool isWritePending(const QString &bundleId);

    // File path -> time of the latest successful write of that file.
    QHash<QString, QDateTime> lastWriteTimes();

    std::vector<PendingWrite> pendingWrites();

signals:
    // The browser's file now holds what its pass decided.
    void writeSucceeded(const QString &bundleId);
    // A write was tried and failed; `message` names the browser and the fault.
    void writeFailed(const QString &message);
    // A pending write was dropped unwritten (the profile no longer needs it).
    void writeDropped(const QString &bundleId);

private:
    void flush();
    // Writes that a flush would try: any but the out-of-date ones. Under the queue lock.
    bool hasWritesToTry() const;
    void watchWhilePending(bool pending);
    // Emits after the current flush has returned.
    template<class Signal, class... Args>
    void post(Signal signal, Args... args);
    void recordWriteTime(const QString &filePath);

    std::vector<PendingWrite> m_queue;
    QTimer m_timer;
    std::mutex m_queueLock;
    std::unique_ptr<RunningApplications> m_runningApplications;
    // Taken inside m_queueLock, never the other way round.
    std::mutex m_lastWriteTimesLock;
    QHash<QString, QDateTime> m_lastWriteTimes;
};

} // namespace plovermantle
