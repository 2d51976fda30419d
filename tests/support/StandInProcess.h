#pragma once

#include <QProcess>
#include <QString>

namespace plovermantle::test {

// A real process that stands in for an application: a copy of `sleep` put
// into `folder` under the application's executable name, so /proc shows that
// name for its image and its command.
class StandInProcess {
public:
    StandInProcess(const QString &folder, const QString &executableName);
    ~StandInProcess();

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // Kills the process and waits until it is reaped.
    void end();

private:
    QProcess m_process;
};

} // namespace plovermantle::test
