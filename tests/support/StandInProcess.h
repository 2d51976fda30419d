#pragma once

#include <QProcess>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace plovermantle::test {

// A real process that stands in for an application: a copy of `sleep` put
// into `folder` under the application's executable name, so /proc shows that
// name for its image and its command. With `user`, the process runs as that
// user (the caller must be root, and `folder` open to that user).
class StandInProcess {
public:
    StandInProcess(const QString &folder, const QString &executableName, std::optional<uid_t> user = std::nullopt);
    ~StandInProcess();

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }
    // Kills the process and waits until it is reaped.
    void end();

private:
    QProcess m_process;
};

} // namespace plovermantle::test
