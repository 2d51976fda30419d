#include "StandInProcess.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <stdexcept>

namespace plovermantle::test {

StandInProcess::StandInProcess(const QString &folder, const QString &executableName)
{
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    const QString copy = QDir(folder).filePath(executableName);
    if (sleep.isEmpty() || !QFile::copy(sleep, copy))
        throw std::runtime_error("cannot copy sleep to " + copy.toStdString());
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_process.start(copy, {QStringLiteral("60")});
    if (!m_process.waitForStarted(5000))
        throw std::runtime_error("cannot start " + copy.toStdString());
}

StandInProcess::~StandInProcess()
{
    end();
}

void StandInProcess::end()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

} // namespace plovermantle::test
