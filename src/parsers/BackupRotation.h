#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTemporaryFile;

namespace plovermantle {

// The backups of one live file, all beside it in its folder: the day's first
// copy "<name>.backup.daily.<date>" (those of the seven newest dates kept)
// and three rotating copies "<name>.backup.1" (newest) to ".backup.3".
//
// Every copy is made under a hidden temporary name in the same folder and
// renamed into place once complete: a backup's name holds a whole copy or
// nothing, whenever the program is stopped, and a link bearing a backup's
// name is replaced, never written through.
class BackupRotation {
public:
    // Fills the new, empty file `target` with a copy of the live file; false
    // with the reason in `error` when it can't.
    using Copy = std::function<bool(const QString &target, QString &error)>;
    // Whether the regular file at `path` reads as the live file's format.
    using Check = std::function<bool(const QString &path)>;

    BackupRotation(QString livePath, Copy copy, Check check);

    // Takes the day's copy unless a sound one exists, prunes the daily copies
    // and renews the rotating ones. Without a live file it does nothing.
    // Throws Error only when the new ".backup.1" can't be made.
    void run() const;

    // Whether `entry`, a name in the live file's folder, is one of the live
    // file's backups: named after it with ".backup.", and not what a database
    // engine keeps beside a file (its journal, log or index).
    static bool isBackup(const QString &liveName, const QString &entry);

    // The date a daily copy's name stands for, in whatever digits the locale
    // of its day wrote it; invalid for a name that stands for no date.
    static QDate dailyDate(const QString &liveName, const QString &entry);

    // A copy of `source`'s bytes into `target`, flushed to disk.
    static bool copyBytes(const QString &source, const QString &target, QString &error);

private:
    QString sibling(const QString &name) const;
    QStringList entries() const;
    // Removes what a stopped backup or restore left: their temporary files
    // and the journals, logs and indexes of databases beside backup names.
    void removeLeftovers() const;
    // Whether the day's copy at `daily` is a regular file that reads as the
    // live file's format.
    bool isSoundDaily(const QString &daily) const;
    void pruneDailies() const;
    // A whole copy of the live file under a hidden temporary name, removed
    // when dropped; null with the reason in `error` when it can't be made.
    std::unique_ptr<QTemporaryFile> copied(QString &error) const;
    // Copies the live file to `target` through a temporary file.
    bool place(const QString &target, QString &error) const;

    QString m_livePath;
    QString m_folder;
    QString m_name;
    Copy m_copy;
    Check m_check;
};

} // namespace plovermantle
