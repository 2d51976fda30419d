#pragma once

#include "models/BookmarkNode.h"
#include "models/BrowserConfig.h"
#include "models/DiffRecord.h"
#include "models/ProfileSet.h"
#include "models/SyncState.h"
#include "state/DiffHistoryIndex.h"
#include "state/HubNodeIndex.h"
#include "sync/SyncReport.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace plovermantle {

class ModelContext;
class SyncTrigger;
class WriteQueue;

// The one observable application state: the sync state and the flags derived
// from it, the activity history, the profile sets, the results of the last
// passes, the failure that ended the last pass and the last write error. Every assignment of a published field
// emits its own signal and changed(), also when the value is the one already
// held, so every view showing it redraws. Main thread only.
class AppViewModel : public QObject, public SyncReport {
    Q_OBJECT
public:
    // Hub id -> node, as a profile was last read.
    using NodeMap = plovermantle::NodeMap;

    // Restores the sync state from the user defaults (absent: stopped; an
    // unknown value: readOnly, written back) and hears the write queue's
    // reports: shows its write errors and finishes the activity of each
    // browser it has written or dropped a write for. `writeQueue` outlives it.
    explicit AppViewModel(WriteQueue &writeQueue, QObject *parent = nullptr);
    ~AppViewModel() override;

    // The queue that holds the writes into the profiles.
    WriteQueue &writeQueue() const { return m_writeQueue; }

    QString syncStatus() const { return m_syncStatus; }
    void setSyncStatus(const QString &status) override;

    const std::optional<QString> &syncError() const override { return m_syncError; }
    void setSyncError(std::optional<QString> error) override;

    // Newest first.
    const QList<DiffRecord> &diffHistory() const { return m_diffHistory; }
    void setDiffHistory(QList<DiffRecord> history);

    // BrowserConfig id -> time of its last pass.
    const QHash<QString, QDateTime> &lastSyncTimes() const override { return m_lastSyncTimes; }
    void setLastSyncTimes(QHash<QString, QDateTime> times);
    void markSynced(const QStringList &configIds, const QDateTime &time) override;

    bool isFullDiskAccessGranted() const override { return m_fullDiskAccessGranted; }
    void setFullDiskAccessGranted(bool granted);

    bool isWatchingEnabled() const override { return m_watchingEnabled; }
    void setWatchingEnabled(bool enabled);

    bool isWritingEnabled() const override { return m_writingEnabled; }
    void setWritingEnabled(bool enabled);

    // BrowserConfig id -> the profile's tree as last read, with hub ids.
    const QHash<QString, NodeMap> &latestBrowserNodes() const override { return m_latestBrowserNodes; }
    void setLatestBrowserNodes(QHash<QString, NodeMap> nodes);
    void rememberObservedState(BrowserConfig &config, NodeMap state) override;
    void forgetProfile(BrowserConfig &config, bool withSyncTime) override;

    // Sorted by name.
    const QList<ProfileSet> &profileSets() const { return m_profileSets; }
    void setProfileSets(QList<ProfileSet> sets);

    const std::optional<QString> &selectedProfileSetId() const { return m_selectedProfileSetId; }
    void setSelectedProfileSetId(std::optional<QString> id);

    bool isActivityFilterGlobal() const { return m_activityFilterGlobal; }
    void setActivityFilterGlobal(bool global);

    const std::optional<QString> &queueError() const { return m_queueError; }
    void setQueueError(std::optional<QString> error);

    // Every assignment, also of the current state, stores it under
    // "syncState", derives the two flags and, for active with an engine
    // present, runs a full pass at once.
    SyncState syncState() const { return m_syncState; }
    void setSyncState(SyncState state);

    ModelContext *modelContext() const { return m_modelContext; }
    void setModelContext(ModelContext *context) { m_modelContext = context; }

    SyncTrigger *syncEngine() const { return m_syncEngine; }
    void setSyncEngine(SyncTrigger *engine) { m_syncEngine = engine; }

    // Activity history.

    // Records a difference found by a pass: "Reorder" records of waiting
    // writes fold into one, other records take their browser out of it, and a
    // record like one already held (title, source and target sets) is dropped.
    void addDiff(DiffRecord record) override;
    // Finishes every record that targets the browser.
    void markBrowserSynced(const QString &bundleId);
    // Takes the profile out of every record's targets; records left without
    // targets go.
    void removeDiffs(const QString &bundleId, const QString &profileName);
    // Withdraws the waiting records of a bookmark that changed or vanished in
    // the hub, whatever their "Add: ", "Update: " or "Delete: " prefix.
    void cancelPendingDiffs(const QString &title, const std::optional<QString> &bundleId = std::nullopt);
    void cancelPendingDiffs(const QStringList &titles, const std::optional<QString> &bundleId) override;

    // Profile sets. Each does nothing while no model context is set; store
    // failures are not reported (a failed save leaves its changes pending).

    // Fills profileSets (sorted by name) and selects the stored set, or the
    // first stored one; creates "Set 1" when there is none. Profiles and
    // nodes without a set move into the selected set, disabled profiles
    // leave theirs.
    void loadProfileSets();
    // Adds the set numbered one above the highest and selects it; at most nine sets.
    void addProfileSet();
    // Deletes the set with its nodes and activity; its profiles are disabled
    // and lose their pending writes. The remaining "Set N" are renumbered.
    void deleteProfileSet(const QString &setId);
    // Deletes the set's nodes that no enabled profile of the set holds in its
    // observed state.
    void cleanOrphanedNodes(const QString &setId);

    // Profiles and node status.

    enum class NodeSyncStatus { synced, mismatch, writePending, disabled, unknown };
    // The label the bookmark browser shows, e.g. "Write Pending".
    static QString displayText(NodeSyncStatus status);

    // Brings the stored profile configurations in line with the installed
    // browser profiles: new ones are added disabled, vanished ones are
    // removed (after disabling them), the others stay as they are.
    void rescanProfiles();
    // Whether the profile's last-read tree holds the hub node `nodeId` (a hub
    // id of any set, or a bare path id) unchanged.
    NodeSyncStatus syncStatus(const QString &nodeId, const BrowserConfig &config) const;

signals:
    void syncStatusChanged();
    void syncErrorChanged();
    void diffHistoryChanged();
    void lastSyncTimesChanged();
    void fullDiskAccessGrantedChanged();
    void watchingEnabledChanged();
    void writingEnabledChanged();
    void latestBrowserNodesChanged();
    void profileSetsChanged();
    void selectedProfileSetIdChanged();
    void activityFilterGlobalChanged();
    void queueErrorChanged();
    void syncStateChanged();
    void changed();

private:
    template<class T>
    void publish(T &field, T value, void (AppViewModel::*signal)());
    void announceDiffHistory();
    bool withdrawFromWaitingReorder(const QString &bundleId);
    void moveSetlessRecordsInto(const QString &setId);
    void renumberProfileSets();

    WriteQueue &m_writeQueue;
    QString m_syncStatus = QStringLiteral("Idle");
    std::optional<QString> m_syncError;
    QList<DiffRecord> m_diffHistory;
    QHash<QString, QDateTime> m_lastSyncTimes;
    bool m_fullDiskAccessGranted = true;
    bool m_watchingEnabled = true;
    bool m_writingEnabled = true;
    QHash<QString, NodeMap> m_latestBrowserNodes;
    QList<ProfileSet> m_profileSets;
    std::optional<QString> m_selectedProfileSetId;
    bool m_activityFilterGlobal = true;
    std::optional<QString> m_queueError;
    SyncState m_syncState = SyncState::stopped;
    ModelContext *m_modelContext = nullptr;
    SyncTrigger *m_syncEngine = nullptr;

    DiffHistoryIndex m_diffIndex;
    mutable HubNodeIndex m_hubNodes;
};

} // namespace plovermantle
