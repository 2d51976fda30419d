/*
 * Makes hidden temporary files beside a live file, named with a prefix per live name. Each opened
 * file's absolute path goes into a mutex-guarded set for the process and leaves it when the object
 * is destroyed. isLeftover matches the prefix and then checks that set, so the backup step removes
 * only files that no open restore holds.
 */
#include "parsers/ReplacementFile.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

namespace plovermantle {

namespace {

QString prefixFor(const QString &liveName)
{
    return QLatin1Char('.') + liveName + QStringLiteral(".restore.");
}

// The replacement files this process holds: restores of different files
// may run on several threads.
QMutex s_lock;
QSet<QString> s_held;

} // namespace

ReplacementFile::ReplacementFile(const QString &livePath)
    : QTemporaryFile(QDir(QFileInfo(livePath).absolutePath())
                         .filePath(prefixFor(QFileInfo(livePath).fileName()) + QStringLiteral("XXXXXX")))
{
}

ReplacementFile::~ReplacementFile()
{
    const QMutexLocker locker(&s_lock);
    // A file never opened holds an empty path, so this removal finds nothing.
    s_held.remove(m_held);
}

bool ReplacementFile::open(OpenMode mode)
{
    if (!QTemporaryFile::open(mode))
        return false;
    const QMutexLocker locker(&s_lock);
    // The path is recorded only once open succeeds, when QTemporaryFile has replaced the XXXXXX
    // with the final name.
    m_held = QFileInfo(fileName()).absoluteFilePath();
    s_held.insert(m_held);
    return true;
}

bool ReplacementFile::isLeftover(const QString &folder, const QString &liveName, const QString &entry)
{
    if (!entry.startsWith(prefixFor(liveName)))
        return false;
    const QMutexLocker locker(&s_lock);
    // Both sides are absolute paths, so a relative `folder` still matches the recorded name.
    return !s_held.contains(QFileInfo(QDir(folder).filePath(entry)).absoluteFilePath());
}

} // namespace plovermantle
