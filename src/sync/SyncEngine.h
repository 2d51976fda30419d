#pragma once

#include "models/BrowserConfig.h"
#include "sync/SyncPass.h"
#include "sync/SyncTrigger.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace plovermantle {

class ModelContext;
class ProfileWatch;
class SyncReport;
class WriteQueue;

// Runs sync passes: reads every active profile, imports what changed into the
// hub, tidies the hub, and exports the hub back to profiles that differ.
//
// A pass takes what it needs on the main thread, does its work on the
// engine's one thread of its own, and its result is carried out on the main
// thread: the hub, the records and the report change only there, and only
// while nothing the pass started from has changed since. A result that the
// hub, a profile's record or state, or the user's switches outran is dropped
// and the pass runs again. One pass runs at a time; the passes asked for
// while one runs make one pass after it.
class SyncEngine : public QObject, public SyncTrigger {
    Q_OBJECT
public:
    // Queues its writes in `writeQueue`; `watch`, when given, is told the
    // active profiles at every pass.
    SyncEngine(ModelContext &modelContext, SyncReport &report, WriteQueue &writeQueue,
               ProfileWatch *watch = nullptr, QObject *parent = nullptr);
    // Waits for a pass that computes; its result is dropped.
    ~SyncEngine() override;

    // Drops file events while watching is off and those the program's own
    // writes caused, then starts a pass at once (forced) or schedules one,
    // replacing any pass scheduled before.
    void triggerSync(const QStringList &changedPaths, bool forceImmediate) override;

    // Starts a pass over every profile set that has an active profile, or,
    // while one runs, asks for one after it (with the changed paths of every
    // such request).
    void executeSync(const QStringList &changedPaths);

    // Waits for the pass that runs, carries out its result and those of the
    // passes that follow from it, and the writes they queued that are due,
    // so that none runs when this returns (tests).
    void finishPasses();

    bool isPassScheduled() const;
    bool isPassRunning() const { return m_running != nullptr; }

signals:
    // A pass's result was carried out (or the pass stopped early).
    void passFinished();
    // A pass has ended: its status went back to "Idle", or it stopped early.
    void settled();

private:
    struct RunningPass {
        quint64 number = 0;
        std::shared_ptr<const SyncPassInput> input;
        // The records of the input's configs, in the same order.
        std::vector<BrowserConfigPtr> records;
        std::future<SyncPassResult> result;
    };
    void startPass(const QStringList &changedPaths);
    // Takes what a pass starts from; none when there is nothing to sync or
    // the hub could not be read (then the pass has ended).
    std::shared_ptr<SyncPassInput> takeInput(const QStringList &changedPaths, std::vector<BrowserConfigPtr> &records);
    void computed(quint64 number);
    void finishRunning();
    // Whether nothing the pass started from changed while it computed.
    bool isCurrent(const RunningPass &pass) const;
    // Carries out a current pass's result; false when it stopped early.
    bool apply(const RunningPass &pass, SyncPassResult &result);
    bool applySet(const RunningPass &pass, SyncPassResult::Set &set);
    void applyExport(const RunningPass &pass, SyncPassResult::Set &set);
    void applyNotes(std::vector<PassNote> &notes);
    void queueWrite(const BrowserConfigPtr &config, SyncPassResult::Profile &profile);
    // Saves the hub when `changed` or when a save failed before; false, with
    // the failure reported, when the pass must end here.
    bool saveHub(bool changed);
    // Logs the failure that ends a pass and shows it to the user.
    void reportFailure(const QString &description);
    void scheduleIdle();
    std::function<void()> writtenStateUpdate(const BrowserConfigPtr &config,
                                             std::shared_ptr<const WrittenState> state);

    ModelContext &m_modelContext;
    SyncReport &m_report;
    WriteQueue &m_writeQueue;
    QPointer<ProfileWatch> m_watch;
    // Used by the pass's thread while a pass computes, by the main thread
    // only between passes.
    SyncPassMemory m_memory;
    std::unique_ptr<RunningPass> m_running;
    // The changed paths of the passes asked for while one runs.
    std::optional<QStringList> m_followUp;
    quint64 m_passes = 0;
    QTimer *m_debounceItem = nullptr;
    QTimer *m_idleItem = nullptr;
    // Declared last: destroyed first, it waits for the pass's thread.
    QThreadPool m_worker;
};

} // namespace plovermantle
