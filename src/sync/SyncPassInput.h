#pragma once

#include "models/BookmarkNode.h"
#include "models/BrowserConfig.h"

#include <QHash>
#include <QStringList>
#include <vector>

namespace plovermantle {

// What a pass works from, taken on the main thread when it starts. The pass
// reads it from its own thread and changes none of it; the hub's records
// are changed only on the main thread, and only once the pass is over.
struct SyncPassInput {
    QStringList changedPaths;
    // The active profiles, as values.
    std::vector<BrowserConfig> configs;
    // Config id -> the profile's observed state before this pass.
    QHash<QString, NodeMap> previous;
    // The hub's records of the active profiles' sets, in fetch order.
    std::vector<BookmarkNodePtr> hubNodes;
    quint64 hubRevision = 0;
    bool writingEnabled = false;
    bool fullDiskAccessGranted = false;
};

} // namespace plovermantle
