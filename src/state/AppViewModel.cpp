/*
 * Holds the setters of the observable state. Every published field goes through publish, which
 * stores the value and emits the field's own signal and then changed(). The constructor restores
 * the sync state from the user defaults. It also hears the write queue, which clears or shows the
 * queue error and finishes a browser's activity records. setSyncState is the one setter with side
 * effects: it persists the state, derives the watching and writing flags and may start a full
 * pass.
 */
#include "state/AppViewModel.h"

#include "state/UserDefaults.h"
#include "sync/SyncTrigger.h"
#include "sync/WriteQueue.h"

namespace plovermantle {

namespace {

// Stored 0 gives stopped and 2 gives active. Any other number, for example 5, falls back to
// readOnly.
SyncState syncStateFromStored(qint64 stored)
{
    switch (stored) {
    case 0:
        return SyncState::stopped;
    case 2:
        return SyncState::active;
    default:
        return SyncState::readOnly;
    }
}

} // namespace

AppViewModel::AppViewModel(WriteQueue &writeQueue, QObject *parent) : QObject(parent), m_writeQueue(writeQueue)
{
    // An absent key (or text that is no number) reads as 0.
    const qint64 stored = userDefaults().value(kSyncStateKey).toLongLong();
    // Goes through setSyncState, so the flags are derived and a readOnly fallback is written back.
    // No engine is set yet, so no pass starts here.
    setSyncState(syncStateFromStored(stored));
    // A successful write clears any queue error shown, then finishes the activity records that
    // target that browser.
    connect(&writeQueue, &WriteQueue::writeSucceeded, this, [this](const QString &bundleId) {
        setQueueError(std::nullopt);
        markBrowserSynced(bundleId);
    });
    // A dropped write also finishes the browser's records, but leaves the queue error as it is.
    connect(&writeQueue, &WriteQueue::writeDropped, this, &AppViewModel::markBrowserSynced);
    connect(&writeQueue, &WriteQueue::writeFailed, this, [this](const QString &message) { setQueueError(message); });
}

AppViewModel::~AppViewModel() = default;

// The value is taken by value and moved in. The field's own signal fires before changed(), so both
// see the new value.
template<class T>
void AppViewModel::publish(T &field, T value, void (AppViewModel::*signal)())
{
    field = std::move(value);
    emit(this->*signal)();
    emit changed();
}

void AppViewModel::setSyncStatus(const QString &status)
{
    publish(m_syncStatus, status, &AppViewModel::syncStatusChanged);
}

void AppViewModel::setSyncError(std::optional<QString> error)
{
    publish(m_syncError, std::move(error), &AppViewModel::syncErrorChanged);
}

void AppViewModel::setDiffHistory(QList<DiffRecord> history)
{
    // The index described the old list. addDiff brings it up to date with update() before using it
    // again.
    m_diffIndex.invalidate();
    publish(m_diffHistory, std::move(history), &AppViewModel::diffHistoryChanged);
}

void AppViewModel::setLastSyncTimes(QHash<QString, QDateTime> times)
{
    publish(m_lastSyncTimes, std::move(times), &AppViewModel::lastSyncTimesChanged);
}

// Inserts or overwrites each id with the same time. The signals fire once for the whole list, even
// when it is empty.
void AppViewModel::markSynced(const QStringList &configIds, const QDateTime &time)
{
    for (const QString &id : configIds)
        m_lastSyncTimes.insert(id, time);
    emit lastSyncTimesChanged();
    emit changed();
}

// The caller's config keeps a copy of the state, and the map entry under config.id takes the moved
// original.
void AppViewModel::rememberObservedState(BrowserConfig &config, NodeMap state)
{
    config.observedStateData = state;
    m_latestBrowserNodes.insert(config.id, std::move(state));
    emit latestBrowserNodesChanged();
    emit changed();
}

// The config's time and observed state are always cleared. The map's sync time and its signal are
// touched only with withSyncTime, while the node entry goes in either case.
void AppViewModel::forgetProfile(BrowserConfig &config, bool withSyncTime)
{
    config.lastSyncTime.reset();
    config.observedStateData.reset();
    if (withSyncTime) {
        m_lastSyncTimes.remove(config.id);
        emit lastSyncTimesChanged();
    }
    m_latestBrowserNodes.remove(config.id);
    emit latestBrowserNodesChanged();
    emit changed();
}

void AppViewModel::setFullDiskAccessGranted(bool granted)
{
    publish(m_fullDiskAccessGranted, granted, &AppViewModel::fullDiskAccessGrantedChanged);
}

void AppViewModel::setWatchingEnabled(bool enabled)
{
    publish(m_watchingEnabled, enabled, &AppViewModel::watchingEnabledChanged);
}

void AppViewModel::setWritingEnabled(bool enabled)
{
    publish(m_writingEnabled, enabled, &AppViewModel::writingEnabledChanged);
}

void AppViewModel::setLatestBrowserNodes(QHash<QString, NodeMap> nodes)
{
    publish(m_latestBrowserNodes, std::move(nodes), &AppViewModel::latestBrowserNodesChanged);
}

void AppViewModel::setProfileSets(QList<ProfileSet> sets)
{
    publish(m_profileSets, std::move(sets), &AppViewModel::profileSetsChanged);
}

void AppViewModel::setSelectedProfileSetId(std::optional<QString> id)
{
    publish(m_selectedProfileSetId, std::move(id), &AppViewModel::selectedProfileSetIdChanged);
}

void AppViewModel::setActivityFilterGlobal(bool global)
{
    publish(m_activityFilterGlobal, global, &AppViewModel::activityFilterGlobalChanged);
}

void AppViewModel::setQueueError(std::optional<QString> error)
{
    publish(m_queueError, std::move(error), &AppViewModel::queueErrorChanged);
}

// The steps run in this order: publish, store, derive the flags, then pass. stopped turns watching
// and writing off. readOnly watches without writing. active turns both on.
void AppViewModel::setSyncState(SyncState state)
{
    publish(m_syncState, state, &AppViewModel::syncStateChanged);
    userDefaults().setValue(kSyncStateKey, qint64(state));
    setWatchingEnabled(state != SyncState::stopped);
    setWritingEnabled(state == SyncState::active);
    // No engine exists during construction, so restoring active at startup does not run a pass.
    if (state == SyncState::active && m_syncEngine)
        m_syncEngine->triggerSync({}, true);
}

} // namespace plovermantle
