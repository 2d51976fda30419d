#pragma once

#include <QStringList>

namespace plovermantle {

// What the rest of the program needs of the sync engine: a way to ask for a
// pass. `changedPaths` are absolute paths of changed bookmark files (empty
// for a pass the program starts itself).
class SyncTrigger {
public:
    virtual ~SyncTrigger() = default;
    virtual void triggerSync(const QStringList &changedPaths, bool forceImmediate) = 0;
};

} // namespace plovermantle
