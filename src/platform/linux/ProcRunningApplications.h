#pragma once

#include "platform/RunningApplications.h"

#include <QTimer>
#include <string>

namespace plovermantle {

// Running applications on Linux: a scan of /proc that maps each process's
// executable name (the base name of /proc/<pid>/exe, else /proc/<pid>/comm)
// through the browser table. Only the processes whose real user is the
// program's own count, and zombie processes do not.
class ProcRunningApplications final : public RunningApplications {
    Q_OBJECT
public:
    explicit ProcRunningApplications(QObject *parent = nullptr, std::string procRoot = "/proc");

    QSet<QString> runningBundleIds() override;
    void setWatching(bool watching) override;

private:
    QSet<QString> scan() const;
    void poll();

    std::string m_procRoot;
    QSet<QString> m_lastSeen;
    QTimer m_pollTimer;
};

} // namespace plovermantle
