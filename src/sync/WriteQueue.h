#pragma once

#include "base/FileFingerprint.h"
#include "models/BookmarkNode.h"
#include "parsers/BrowserParser.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
// The writes themselves (backup, read of the live file, rewrite) run one at a
// time on the queue's own thread, so the program answers while a large file
// is written; a flush tries each due write in turn, the next once the one
// before has landed. What a landed write changes (its time, its reports, its
// `onWritten`) is carried out on the main thread.
//
// The application builds one queue and hands it to the view model, the
// engine and the profile toggles. Used on the main thread. Its signals are
// posted to the event loop and reach their receivers after the current call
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
        // read; asked on the writing thread before the write and again right
        // before the file is replaced. A write found out of date is not
        // carried out: it waits, untried, for a pass to replace or remove it,
        // and `onOutdated` is posted to ask for that pass.
        std::function<bool()> isCurrent;
        std::function<void()> onOutdated;
        bool outdated = false;
        // Set by the queue: which write this is.
        quint64 serial = 0;
    };

    static constexpr std::chrono::milliseconds kFlushInterval{5000};

    explicit WriteQueue(std::unique_ptr<RunningApplications> runningApplications,
                        std::chrono::milliseconds flushInterval = kFlushInterval, QObject *parent = nullptr);
    // Waits for a write that is being made: the file ends up whole, old or new.
    ~WriteQueue() override;

    // Replaces the service that tells which applications run (tests).
    void setRunningApplications(std::unique_ptr<RunningApplications> runningApplications);

    // Replaces any pending write of the same file, then flushes at once.
    void enqueue(PendingWrite write);
    void enqueue(std::shared_ptr<BrowserParser> parser, std::vector<BookmarkNode> nodes, const QString &bundleId);

    // Drops the pending writes of a file (exact path text); the activity of
    // each dropped write's browser is marked done. One being written still
    // lands, but reports nothing.
    void removePendingWrites(const QString &filePath);

    bool isWritePending(const QString &bundleId);

    // File path -> time of the latest successful write of that file.
    QHash<QString, QDateTime> lastWriteTimes();

    // Whether the file at `filePath` still holds what this queue last wrote
    // there: a change seen soon after that write is the write's own only then.
    bool holdsOwnWrite(const QString &filePath);

    std::vector<PendingWrite> pendingWrites();

    // Carries out the flush under way to its end, waiting for each write on
    // this thread, so that none is being written when this returns (tests).
    void finishWrites();

signals:
    // The browser's file now holds what its pass decided.
    void writeSucceeded(const QString &bundleId);
    // A write was tried and failed; `message` names the browser and the fault.
    void writeFailed(const QString &message);
    // A pending write was dropped unwritten (the profile no longer needs it).
    void writeDropped(const QString &bundleId);

private:
    // What the writing thread found; handed to the main thread.
    struct Landing {
        enum class Outcome { written, failed, outdated } outcome = Outcome::failed;
        std::shared_ptr<BrowserParser> parser;
        QString error;
        std::optional<FileFingerprint> written;
    };
    // What the queue knows of its own last write of a file.
    struct OwnWrite {
        QDateTime time;
        QStringList files;
        std::optional<FileFingerprint> fingerprint;
    };

    void flush();
    // Hands the next write of the flush under way to the writing thread, or
    // ends the flush.
    void writeNext();
    void landed(quint64 serial);
    void apply(quint64 serial, const Landing &landing);
    // The queued write `serial`, or the end of the queue. Under the queue lock.
    std::vector<PendingWrite>::iterator findWrite(quint64 serial);
    // Writes that a flush would try: any but the out-of-date ones. Under the queue lock.
    bool hasWritesToTry() const;
    void watchWhilePending(bool pending);
    // Emits after the current call has returned.
    template<class Signal, class... Args>
    void post(Signal signal, Args... args);
    void recordWrite(const BrowserParser &parser, std::optional<FileFingerprint> fingerprint);

    std::vector<PendingWrite> m_queue;
    quint64 m_serials = 0;
    QTimer m_timer;
    std::mutex m_queueLock;
    std::unique_ptr<RunningApplications> m_runningApplications;
    // The flush under way: the writes still to try, in queue order.
    std::deque<quint64> m_flushing;
    bool m_flushAgain = false;
    // The write being made, and what its thread found once it is done.
    std::optional<quint64> m_writing;
    std::mutex m_landingLock;
    std::optional<std::pair<quint64, Landing>> m_landing;
    // Taken inside m_queueLock, never the other way round.
    std::mutex m_lastWriteTimesLock;
    QHash<QString, OwnWrite> m_lastWrites;
    // Declared last: destroyed first, it waits for the write being made.
    QThreadPool m_writer;
};

} // namespace plovermantle
