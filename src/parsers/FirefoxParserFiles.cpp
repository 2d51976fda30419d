#include "parsers/FirefoxParser.h"

#include "parsers/FirefoxPlaces.h"
#include "parsers/TemporaryCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

// The files of a profile around its places.sqlite: those a read copies, the
// lock a running Firefox holds, and the backup copy.

namespace plovermantle {

using namespace firefox;

QStringList FirefoxParser::sourceFiles() const
{
    // The log's index (-shm) holds nothing of its own: readers write into it
    // and it is rebuilt from the log.
    return {filePath(), filePath() + QStringLiteral("-wal")};
}

QStringList FirefoxParser::companionFiles() const
{
    QStringList files;
    for (const QString &suffix : TemporaryCopies::kSuffixes) {
        if (!suffix.isEmpty())
            files << filePath() + suffix;
    }
    return files;
}

bool FirefoxParser::isInUse() const
{
    return isProfileLocked(QFileInfo(filePath()).absolutePath());
}

bool FirefoxParser::copyForBackup(const QString &target, QString &error) const
{
    // Through copies of the database and its log, so the live files are left
    // exactly as they are; SQLite's own backup makes one file of the two.
    try {
        const TemporaryCopies copies(filePath());
        if (copies.mainError().isEmpty()) {
            SQLite::Database source(utf8(copies.mainPath()), SQLite::OPEN_READONLY);
            SQLite::Database backup(utf8(target), SQLite::OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
            if (SQLite::Backup(backup, source).executeStep() == SQLITE_DONE)
                return true;
        }
    } catch (const SQLite::Exception &) {
    }
    return BrowserParser::copyForBackup(target, error);
}

bool FirefoxParser::isProfileLocked(const QString &profileFolder)
{
    const QByteArray path = QFile::encodeName(QDir(profileFolder).filePath(QStringLiteral(".parentlock")));
    // Never waits: a FIFO in its place opens at once and holds no lock.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

} // namespace plovermantle
