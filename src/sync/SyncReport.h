#pragma once

#include "models/BookmarkNode.h"
#include "models/BrowserConfig.h"
#include "models/DiffRecord.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace plovermantle {

// What the sync engine tells the rest of the program, and the user's switches
// it obeys: the way back up from the engine, as SyncTrigger is the way down.
class SyncReport {
public:
    virtual ~SyncReport() = default;

    // File events start passes only while watching is on.
    virtual bool isWatchingEnabled() const = 0;
    // Passes queue writes only while writing is on.
    virtual bool isWritingEnabled() const = 0;
    // Safari's file can be read only with this access.
    virtual bool isFullDiskAccessGranted() const = 0;

    // "Syncing..." while a pass runs, "Idle" after it.
    virtual void setSyncStatus(const QString &status) = 0;

    // The failure that ended a pass ("Sync failed: <error>"), shown until a
    // pass saves the hub; none while passes run through.
    virtual const std::optional<QString> &syncError() const = 0;
    virtual void setSyncError(std::optional<QString> error) = 0;

    // BrowserConfig id -> time of its last pass.
    virtual const QHash<QString, QDateTime> &lastSyncTimes() const = 0;
    // Sets the time of the last pass of each profile of `configIds`.
    virtual void markSynced(const QStringList &configIds, const QDateTime &time) = 0;

    // BrowserConfig id -> the profile's tree as last read, with hub ids: the
    // one map of observed states, of which each record's `observedStateData`
    // is the stored copy.
    virtual const QHash<QString, NodeMap> &latestBrowserNodes() const = 0;
    // Takes `state` as what the profile's file holds, here and in the record.
    virtual void rememberObservedState(BrowserConfig &config, NodeMap state) = 0;
    // Forgets what passes learnt of the profile: its last sync and observed
    // state, here and in the record, and with `withSyncTime` also its time
    // of the last pass. Its next pass imports it whole.
    virtual void forgetProfile(BrowserConfig &config, bool withSyncTime) = 0;

    // The activity: a difference a pass found, and the withdrawal of the
    // waiting records of bookmarks that changed or vanished in the hub (in
    // one walk of the history for all of `titles`).
    virtual void addDiff(DiffRecord record) = 0;
    virtual void cancelPendingDiffs(const QStringList &titles, const std::optional<QString> &bundleId) = 0;

    // Expires with the report: a write that lands after its report is gone
    // has no one left to tell.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

private:
    std::shared_ptr<const void> m_lifetime = std::make_shared<char>();
};

} // namespace plovermantle
