#pragma once

#include "models/BookmarkNode.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

namespace plovermantle {

// One profile's live bookmark file, in one of the browsers' formats.
// Parsers are short-lived and hold nothing beyond their fields.
class BrowserParser {
public:
    explicit BrowserParser(QString filePath) : m_filePath(std::move(filePath)) {}
    virtual ~BrowserParser() = default;

    // Absolute path of the live bookmark file.
    const QString &filePath() const { return m_filePath; }

    // The file's bookmarks and folders as detached records with path ids,
    // without the browser roots. Throws Error.
    virtual std::vector<BookmarkNode> read() = 0;

    // Asked right before a write replaces the live file: whether the file
    // still holds what the write was decided on.
    using ReplaceCheck = std::function<bool()>;

    // Rewrites the live file so that it holds the given hub tree (nodes with
    // hub ids). Backs the file up first (see backUpForWrite); throws Error,
    // leaving the live file as it was. When `stillCurrent` answers no right
    // before the file would be replaced, the error is one that
    // changedBeforeReplace() tells: someone else changed the file meanwhile.
    virtual void write(const std::vector<BookmarkNode> &nodes, const ReplaceCheck &stillCurrent) = 0;
    void write(const std::vector<BookmarkNode> &nodes) { write(nodes, {}); }

    // Whether `error` says a write left its file because the file changed.
    static bool changedBeforeReplace(const std::exception &error);

    // The roots whose trees this format holds and its writer writes; hub nodes
    // under other roots never reach the file.
    virtual QStringList writableRoots() const;

    // Every file whose bytes read() depends on: the live file, by default.
    virtual QStringList sourceFiles() const { return {m_filePath}; }

    // Whether the file keeps two addresses as one. A browser that stores
    // every address in its own form compares them in that form.
    virtual bool sameUrl(const std::optional<QString> &a, const std::optional<QString> &b) const { return a == b; }

    // Copies the live file beside itself before anything replaces it: the
    // day's first copy as "<name>.backup.daily.<date>" (seven kept; taken
    // again while it does not read as this format) and three rotating copies
    // ".backup.1" (newest) to ".backup.3". See BackupRotation.
    void performBackup() const;

    // The backup a write of this parser takes first, taken once for the
    // parser's life. The write queue holds one parser per pending write and
    // retries a failed write with it, and it drops a write whose file changed
    // since its pass read it: a retry finds the copies already holding the
    // file, and rotating again would push older states out for nothing.
    void backUpForWrite();

    // The same rotation for any file, copied byte for byte.
    static void backupFile(const QString &livePath);

    // Throws Error when the regular file at `path`, a copy of the live file
    // such as a backup, does not read as this format. Reads that file alone
    // and changes nothing.
    virtual void checkCopy(const QString &path) const = 0;

    // Whether the browser holds the live file open now, so that it would not
    // see a replacement (and might write its own copy back over it).
    virtual bool isInUse() const { return false; }

    // Files that belong to the live file's content while they exist (a
    // database's log and index): replacing the live file wholesale means
    // removing them too.
    virtual QStringList companionFiles() const { return {}; }

    // A hub node as the writers place it: path ids, no profile set.
    static BookmarkNode withPathIds(const BookmarkNode &node);

    // Safari keeps no dates (its entries read as 1970-01-01) and Chromium
    // writes "0" (1601-01-01) for a folder it never changed: a date on or
    // before 1970-01-01 tells nothing of when an entry was made, and no
    // writer stores it as one.
    static inline const QDateTime kFirstKnownDate{QDate(1970, 1, 2), QTime(0, 0), Qt::UTC};
    static bool isKnownDate(const QDateTime &time) { return time.isValid() && time >= kFirstKnownDate; }

protected:
    // Throws the error changedBeforeReplace() tells unless `stillCurrent` is
    // empty or answers yes.
    void checkStillCurrent(const ReplaceCheck &stillCurrent) const;

    // Copies the live file into the new, empty file `target` as a backup;
    // false with the reason in `error` when it can't.
    virtual bool copyForBackup(const QString &target, QString &error) const;

private:
    QString m_filePath;
    std::atomic<bool> m_backedUpForWrite{false};
};

} // namespace plovermantle
