#pragma once

#include "models/BrowserConfig.h"
#include "models/DiffRecord.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace plovermantle {

// How many waiting activity records will add, update or delete a bookmark in
// one profile ("Reorder" records count in none).
struct PendingChanges {
    int additions = 0;
    int updates = 0;
    int deletions = 0;

    bool isEmpty() const { return additions == 0 && updates == 0 && deletions == 0; }
    bool operator==(const PendingChanges &) const = default;

    // (bundle id, profile name) -> the counts of that profile.
    using ByProfile = QHash<QPair<QString, QString>, PendingChanges>;

    // A record targets the profile when its target bundle ids hold the
    // profile's and its target profile names hold the profile's name; the two
    // lists are looked at separately, not as pairs.
    static PendingChanges of(const BrowserConfig &config, const QList<DiffRecord> &history);
    // The counts of every profile the history targets, in one look at it.
    static ByProfile byProfile(const QList<DiffRecord> &history);
    static PendingChanges of(const BrowserConfig &config, const ByProfile &counts);
};

} // namespace plovermantle
