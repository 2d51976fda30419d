/*
 * Starts a copy of sleep, renamed to an application's executable name, as a live process that a
 * test can find and kill. With a user id, the child drops to that user before it runs the copy.
 * The destructor calls end(), so the process is killed when the object goes.
 */
#include "StandInProcess.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <grp.h>
#include <stdexcept>
#include <unistd.h>

namespace plovermantle::test {

StandInProcess::StandInProcess(const QString &folder, const QString &executableName, std::optional<uid_t> user)
{
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    const QString copy = QDir(folder).filePath(executableName);
    if (sleep.isEmpty() || !QFile::copy(sleep, copy))
        throw std::runtime_error("cannot copy sleep to " + copy.toStdString());
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (user) {
        // Others need read and execute rights because the child no longer runs as the file's
        // owner.
        permissions |= QFile::ReadOther | QFile::ExeOther;
        // In the child, before it runs the copy: no group or user of ours is left.
        m_process.setChildProcessModifier([id = *user] {
            // Groups are dropped first, while the process is still root. Exit code 127 keeps the
            // copy from ever running under our own identity.
            if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0)
                ::_exit(127);
        });
    }
    QFile::setPermissions(copy, permissions);
    // The argument "60" means the copy exits by itself after a minute if nothing ends it sooner.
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
    // A second call, or the destructor after end(), does nothing.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

} // namespace plovermantle::test
