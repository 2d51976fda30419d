#pragma once

#include "platform/RunningApplications.h"
#include "sync/WriteQueue.h"

#include <QSet>
#include <QString>
#include <memory>

namespace plovermantle::bench {

// Applications as the benchmark says, so that writes wait for their
// browsers or go out at once.
class StandInApplications : public RunningApplications {
public:
    explicit StandInApplications(QSet<QString> running) : m_running(std::move(running)) {}
    QSet<QString> runningBundleIds() override { return m_running; }
    void setWatching(bool) override {}

private:
    QSet<QString> m_running;
};

// The write queue sees exactly `running` as running.
inline void setRunning(WriteQueue &writeQueue, const QSet<QString> &running)
{
    writeQueue.setRunningApplications(std::make_unique<StandInApplications>(running));
}

} // namespace plovermantle::bench
