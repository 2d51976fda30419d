#pragma once

#include "models/BrowserConfig.h"

#include <QObject>
#include <memory>
#include <vector>

namespace plovermantle {

class FileWatcher;
class SyncTrigger;

// The application's one watch on the folders of the active profiles. Each
// pass of the application's engine tells it which profiles are active, and
// the changes it sees go to that engine.
class ProfileWatch : public QObject {
    Q_OBJECT
public:
    explicit ProfileWatch(QObject *parent = nullptr);
    ~ProfileWatch() override;

    // Held weakly: events after the engine is gone are dropped.
    void setTarget(SyncTrigger *engine);

    // Watches the folders of `activeConfigs`; the same folders keep the
    // running watcher, none stops it.
    void follow(const std::vector<BrowserConfigPtr> &activeConfigs);

    // The folders watched, sorted; empty while nothing is watched.
    QStringList folders() const;

private:
    std::unique_ptr<FileWatcher> m_watcher;
    std::vector<BrowserConfigPtr> m_configs;
    SyncTrigger *m_target = nullptr;
    std::weak_ptr<const void> m_targetLifetime;
};

} // namespace plovermantle
