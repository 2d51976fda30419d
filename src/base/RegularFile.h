#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace plovermantle {

// A file opened for reading only when it is a regular file. Bookmark files
// and the browsers' metadata lie in folders anything can be put into: a FIFO
// named "Bookmarks" would block a plain open or read for ever, a device would
// never end. Opening never blocks; anything but a regular file is an error.
class RegularFile {
public:
    // The largest file read into memory, in every format: a bookmark file of
    // a hundred thousand entries is a few tens of MB.
    static constexpr qint64 kMaxReadSize = qint64(256) * 1024 * 1024;

    explicit RegularFile(const QString &path);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Why the file could not be opened or read: the system's message, or
    // that it is no regular file.
    const QString &errorString() const { return m_error; }
    // Its size when it was opened.
    qint64 size() const { return m_size; }

    // Up to `maxLength` bytes at the current position; -1 on failure.
    qint64 read(char *data, qint64 maxLength);

    // The whole file, or nothing (see errorString()) when it cannot be read
    // or holds more than `maxSize` bytes. The size is checked before
    // anything is read.
    std::optional<QByteArray> readAll(qint64 maxSize = kMaxReadSize);

    // Copies the file from its start into the new file `target`, readable by
    // the user alone; false (see errorString()) when it can't, leaving no
    // target behind.
    bool copyTo(const QString &target);

    // The whole file at `path`, or nothing with the reason in `error`.
    static std::optional<QByteArray> readWhole(const QString &path, QString &error, qint64 maxSize = kMaxReadSize);

private:
    bool fail(int errorNumber);
    bool copyData(int target);

    int m_fd = -1;
    qint64 m_size = 0;
    QString m_error;
};

} // namespace plovermantle
