#include "base/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace plovermantle {

namespace {

// What a file that is not a regular one is, for the error.
QString notRegular(mode_t mode)
{
    const char *kind = S_ISDIR(mode) ? "a folder" : S_ISFIFO(mode) ? "a FIFO" : S_ISSOCK(mode) ? "a socket" : "a device";
    return QStringLiteral("it is %1, not a regular file").arg(QLatin1String(kind));
}

// 0, or the error number of the write that failed.
int writeAll(int fd, const char *data, qint64 length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, size_t(length));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return EIO;
        data += written;
        length -= written;
    }
    return 0;
}

} // namespace

RegularFile::RegularFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    // Looked at before it is opened, so that nothing else is ever opened
    // (opening a device can do things of its own), and again on what was
    // opened, in case the name was replaced in between.
    if (::stat(name.constData(), &info) != 0) {
        fail(errno);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        m_error = notRegular(info.st_mode);
        return;
    }
    m_fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) {
        fail(errno);
        return;
    }
    const bool statFailed = ::fstat(m_fd, &info) != 0;
    if (statFailed || !S_ISREG(info.st_mode)) {
        if (statFailed)
            fail(errno);
        else
            m_error = notRegular(info.st_mode);
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_size = qint64(info.st_size);
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RegularFile::fail(int errorNumber)
{
    m_error = qt_error_string(errorNumber);
    return false;
}

qint64 RegularFile::read(char *data, qint64 maxLength)
{
    if (m_fd < 0)
        return -1;
    for (;;) {
        const ssize_t got = ::read(m_fd, data, size_t(maxLength));
        if (got >= 0)
            return qint64(got);
        if (errno != EINTR) {
            fail(errno);
            return -1;
        }
    }
}

std::optional<QByteArray> RegularFile::readAll(qint64 maxSize)
{
    if (m_fd < 0)
        return std::nullopt;
    const auto tooLarge = [&](qint64 size) {
        m_error = QStringLiteral("the file is too large (%1 bytes; files of at most %2 bytes are read)").arg(size).arg(maxSize);
        return std::nullopt;
    };
    if (m_size > maxSize)
        return tooLarge(m_size);
    QByteArray bytes(m_size, Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < bytes.size()) {
        const qint64 got = read(bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    // A file that grew since it was opened is read to its end all the same.
    char more[64 * 1024];
    for (;;) {
        const qint64 got = read(more, sizeof more);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        if (bytes.size() + got > maxSize)
            return tooLarge(bytes.size() + got);
        bytes.append(more, got);
    }
}

bool RegularFile::copyTo(const QString &target)
{
    if (m_fd < 0)
        return false;
    const QByteArray name = QFile::encodeName(target);
    const int out = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (out < 0)
        return fail(errno);
    bool copied = ::lseek(m_fd, 0, SEEK_SET) == 0 ? copyData(out) : fail(errno);
    if (::close(out) != 0 && copied)
        copied = fail(errno);
    if (!copied)
        ::unlink(name.constData());
    return copied;
}

bool RegularFile::copyData(int target)
{
#ifdef __linux__
    // In the kernel, without passing the bytes through this process; where
    // the two files' systems don't allow it, through a buffer.
    bool copiedAny = false;
    for (;;) {
        const ssize_t copied = ::copy_file_range(m_fd, nullptr, target, nullptr, size_t(1) << 30, 0);
        if (copied == 0)
            return true;
        if (copied > 0) {
            copiedAny = true;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (copiedAny || (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL))
            return fail(errno);
        break;
    }
#endif
    constexpr qint64 kBuffer = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[kBuffer]);
    for (;;) {
        const qint64 got = read(buffer.get(), kBuffer);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (const int error = writeAll(target, buffer.get(), got))
            return fail(error);
    }
}

std::optional<QByteArray> RegularFile::readWhole(const QString &path, QString &error, qint64 maxSize)
{
    RegularFile file(path);
    std::optional<QByteArray> bytes = file.readAll(maxSize);
    if (!bytes)
        error = file.errorString();
    return bytes;
}

} // namespace plovermantle
