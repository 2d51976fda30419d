#pragma once

#include "models/BrowserConfig.h"
#include "models/SyncModels.h"

#include <QList>

namespace plovermantle {

// How many waiting activity records will add, update or delete a bookmark in
// one profile ("Reorder" records count in none).
struct PendingChanges {
    int additions = 0;
    int updates = 0;
    int deletions = 0;

    bool isEmpty() const { return additions == 0 && updates == 0 && deletions == 0; }
    bool operator==(const PendingChanges &) const = default;

    // A record targets the profile when its target bundle ids hold the
    // profile's and its target profile names hold the profile's name; the two
    // lists are looked at separately, not as pairs.
    static PendingChanges of(const BrowserConfig &config, const QList<DiffRecord> &history);
};

} // namespace plovermantle
