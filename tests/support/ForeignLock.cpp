/*
 * Holds an fcntl write lock from a forked child, so the test process sees the lock as another
 * process's; the parent waits on a pipe for the child's report and kills the child to release it.
 */
#include "ForeignLock.h"

#include <QFile>
#include <fcntl.h>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace plovermantle::test {

ForeignLock::ForeignLock(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    int ready[2];
    if (::pipe(ready) != 0)
        throw std::runtime_error("pipe");
    m_pid = ::fork();
    if (m_pid == 0) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT, 0644);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // F_SETLK does not wait, so a lock already held elsewhere reports 'n'.
        const char status = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        // The child sleeps until killed, keeping the lock.
        if (::write(ready[1], &status, 1) == 1)
            ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char status = 'n';
    // A child that ends before writing closes the pipe, read returns 0, and this throws.
    const bool told = ::read(ready[0], &status, 1) == 1;
    ::close(ready[0]);
    if (!told || status != 'y')
        throw std::runtime_error("the lock holder could not lock");
}

ForeignLock::~ForeignLock()
{
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
}

} // namespace plovermantle::test
