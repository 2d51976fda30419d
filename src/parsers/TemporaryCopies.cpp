#include "parsers/TemporaryCopies.h"

#include "base/RegularFile.h"
#include "parsers/CopyFolder.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <sys/stat.h>

namespace plovermantle {

namespace {

qint64 nanoseconds(const timespec &time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// What tells whether a file changed: any write or truncation moves its
// change time, and a file put in its place has another inode.
struct FileState {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modified = 0;
    qint64 changed = 0;

    static FileState of(const QString &path)
    {
        struct stat info = {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return {};
        return {true, info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
    }

    bool operator==(const FileState &) const = default;
};

struct Sources {
    FileState main;
    FileState log;

    static Sources of(const QString &livePath)
    {
        return {FileState::of(livePath), FileState::of(livePath + TemporaryCopies::kSuffixes[1])};
    }

    qint64 lastChange() const { return std::max({main.modified, main.changed, log.modified, log.changed}); }

    bool operator==(const Sources &) const = default;
};

// The clock the system stamps file changes with, which ticks in steps of a
// few milliseconds.
qint64 fileClockNow()
{
    timespec now = {};
#ifdef CLOCK_REALTIME_COARSE
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
    ::clock_gettime(CLOCK_REALTIME, &now);
#endif
    return nanoseconds(now);
}

// The state of the sources once the file clock has moved past their last
// change, so that any later change gives them a later time. (A change in
// the same tick as the one before would leave the times as they were.)
// Gives up waiting after a while: a time in the future (a clock set back)
// would never be passed.
Sources settledSources(const QString &livePath)
{
    Sources sources = Sources::of(livePath);
    for (int waited = 0; waited < 50 && fileClockNow() <= sources.lastChange(); ++waited) {
        QThread::msleep(1);
        sources = Sources::of(livePath);
    }
    return sources;
}

} // namespace

TemporaryCopies::TemporaryCopies(const QString &livePath)
{
    const QString folder = CopyFolder::path(m_mainError);
    if (folder.isEmpty())
        return;
    m_mainPath = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                       + QStringLiteral("_places.sqlite"));
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const Outcome outcome = copyOnce(livePath);
        if (outcome == Outcome::copied)
            return;
        remove();
        if (outcome == Outcome::failed)
            return;
        // The browser is busy writing: give it a moment more each time.
        QThread::msleep(5 * attempt);
    }
    m_mainError = QStringLiteral("it kept changing while it was copied (%1 tries)").arg(kAttempts);
}

TemporaryCopies::~TemporaryCopies()
{
    remove();
}

TemporaryCopies::Outcome TemporaryCopies::copyOnce(const QString &livePath)
{
    enum { main, log, index };
    const Sources before = settledSources(livePath);
    for (int file = main; file <= index; ++file) {
        const QString path = livePath + kSuffixes[file];
        RegularFile source(path);
        // The index is rebuilt from the log anyway.
        if (source.copyTo(m_mainPath + kSuffixes[file]) || file == index)
            continue;
        // A missing log is normal: nothing waits to be moved into the main
        // file. One that went away was moved in just now.
        if (file == log && !FileState::of(path).exists) {
            if (before.log.exists)
                return Outcome::changed;
            continue;
        }
        m_mainError = file == main ? source.errorString() : QStringLiteral("%1: %2").arg(path, source.errorString());
        return Outcome::failed;
    }
    return Sources::of(livePath) == before ? Outcome::copied : Outcome::changed;
}

void TemporaryCopies::remove() const
{
    if (m_mainPath.isEmpty())
        return;
    for (const QString &suffix : kSuffixes)
        QFile::remove(m_mainPath + suffix);
}

} // namespace plovermantle
