#pragma once

#include <QStringList>
#include <memory>

namespace plovermantle {

// What the rest of the program needs of the sync engine: a way to ask for a
// pass. `changedPaths` are absolute paths of changed bookmark files (empty
// for a pass the program starts itself).
class SyncTrigger {
public:
    virtual ~SyncTrigger() = default;
    virtual void triggerSync(const QStringList &changedPaths, bool forceImmediate) = 0;

    // Expires with the trigger: those that hold it without owning it ask
    // nothing of one that is gone.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

private:
    std::shared_ptr<const void> m_lifetime = std::make_shared<char>();
};

} // namespace plovermantle
