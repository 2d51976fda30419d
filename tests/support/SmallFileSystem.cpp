/*
 * Gives tests two ways to make writes fail as on a full disk. SmallFileSystem mounts a size-capped
 * tmpfs on its own temporary folder; fill() then packs it with a filler file, and makeRoom()
 * deletes that file to free the space again. FileSizeLimit instead lowers this process's soft
 * limit on file size for as long as it lives. Each destructor undoes what its constructor set up:
 * the mount, or the old limit and SIGXFSZ handler.
 */
#include "SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace plovermantle::test {

SmallFileSystem::SmallFileSystem(qint64 bytes)
{
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    // A refused mount, for example when not running as root, only leaves m_mounted false; nothing
    // throws and the folder stays an ordinary one.
    m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

QString SmallFileSystem::fillerPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral(".filler"));
}

void SmallFileSystem::fill(qint64 pagesLeft)
{
    const int fd = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot make the filler file");
    const std::string page(size_t(kPageSize), 'f');
    // The loop writes one page at a time and stops at the first write that is short or fails,
    // which happens once the tmpfs has no room left.
    while (::write(fd, page.data(), page.size()) == ssize_t(page.size())) {
    }
    // Whole pages: the last write may have taken part of one.
    const off_t size = ::lseek(fd, 0, SEEK_END) / kPageSize * kPageSize;
    // Say the filler reached 256 pages (1048576 bytes) and pagesLeft is 2: it is cut to 1040384
    // bytes, freeing 8192. If it holds fewer pages than asked, this throws.
    const bool left = size >= pagesLeft * kPageSize && ::ftruncate(fd, size - pagesLeft * kPageSize) == 0;
    ::close(fd);
    if (!left)
        throw std::runtime_error("cannot leave the free pages asked for");
}

void SmallFileSystem::makeRoom()
{
    QFile::remove(fillerPath());
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_previousLimit = limit.rlim_cur;
    // SIGXFSZ is ignored, so a write past the limit fails with EFBIG and the process is not
    // killed; the old handler is kept for the destructor.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes and the hard limit is kept, so setrlimit fails when `bytes` is
    // above the hard limit.
    limit.rlim_cur = rlim_t(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("cannot limit the size of files");
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // The hard limit is read again, and only the saved soft limit is put back.
    limit.rlim_cur = rlim_t(m_previousLimit);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_previousHandler);
}

} // namespace plovermantle::test
