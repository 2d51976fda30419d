#include "parsers/CopyFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace plovermantle {

namespace {

// In the parent folder, held while a process makes its folder or removes
// stale ones; in each process's folder, held by that process while it runs.
const QString kLockName = QStringLiteral(".lock");

int openLock(const QString &path, int flags)
{
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | flags, S_IRUSR | S_IWUSR);
}

// The folder of this process, removed when the process ends normally.
class OwnFolder {
public:
    ~OwnFolder() { drop(); }

    const QString &path() const { return m_path; }

    bool isUsable(const QString &parent) const
    {
        return !m_path.isEmpty() && QFileInfo(m_path).absolutePath() == parent && QFileInfo(m_path).isDir();
    }

    // Makes a new folder in `parent`, removing those of ended processes.
    bool make(const QString &parent, QString &error)
    {
        drop();
        if (!QDir().mkpath(parent)) {
            error = QStringLiteral("Could not create the folder %1").arg(parent);
            return false;
        }
        QFile::setPermissions(parent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const int parentLock = openLock(QDir(parent).filePath(kLockName), O_CREAT);
        if (parentLock < 0 || ::flock(parentLock, LOCK_EX) != 0) {
            error = QStringLiteral("Could not lock %1: %2").arg(parent, qt_error_string(errno));
            if (parentLock >= 0)
                ::close(parentLock);
            return false;
        }
        removeStale(parent);
        QByteArray pattern = QFile::encodeName(QDir(parent).filePath(QStringLiteral("XXXXXX")));
        if (::mkdtemp(pattern.data())) {
            m_path = QFile::decodeName(pattern);
            m_lock = openLock(QDir(m_path).filePath(kLockName), O_CREAT | O_EXCL);
            if (m_lock < 0 || ::flock(m_lock, LOCK_EX) != 0) {
                error = QStringLiteral("Could not lock %1: %2").arg(m_path, qt_error_string(errno));
                drop();
            }
        } else {
            error = QStringLiteral("Could not create a folder in %1: %2").arg(parent, qt_error_string(errno));
        }
        ::close(parentLock);
        return !m_path.isEmpty();
    }

private:
    // Removes the folders in `parent` whose process no longer holds their lock.
    void removeStale(const QString &parent) const
    {
        const QDir folder(parent);
        for (const QString &name : folder.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
            const QString path = folder.filePath(name);
            const int lock = openLock(QDir(path).filePath(kLockName), 0);
            // No lock at all: its process ended while making it.
            const bool ended = lock < 0 ? errno == ENOENT : ::flock(lock, LOCK_EX | LOCK_NB) == 0;
            if (lock >= 0)
                ::close(lock);
            if (ended)
                QDir(path).removeRecursively();
        }
    }

    void drop()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
        if (m_lock >= 0)
            ::close(m_lock);
        m_path.clear();
        m_lock = -1;
    }

    QString m_path;
    int m_lock = -1;
};

QMutex s_mutex;
OwnFolder s_own;

} // namespace

QString CopyFolder::parentPath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/read-copies");
}

QString CopyFolder::path(QString &error)
{
    const QMutexLocker locker(&s_mutex);
    // The data folder follows HOME, which tests change between reads.
    const QString parent = parentPath();
    if (parent.isEmpty()) {
        error = QStringLiteral("The program has no data folder (is HOME set?)");
        return QString();
    }
    if (!s_own.isUsable(parent) && !s_own.make(parent, error))
        return QString();
    return s_own.path();
}

} // namespace plovermantle
