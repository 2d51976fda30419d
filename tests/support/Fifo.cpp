/*
 * Makes and removes named pipes for tests, and runs work that may block on them on a thread of its
 * own, unblocking it by briefly opening each pipe for writing.
 */
#include "Fifo.h"

#include "base/Error.h"

#include <QFile>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace plovermantle::test {

Fifo::Fifo(const QString &path)
    : m_path(path)
{
    // mkfifo fails when something already exists at the path.
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        throw std::runtime_error("cannot make the FIFO " + path.toStdString());
}

Fifo::~Fifo()
{
    ::unlink(QFile::encodeName(m_path).constData());
}

bool endsWithoutWaiting(const std::function<void()> &work, const QStringList &fifos)
{
    // std::launch::async forces a new thread, so the wait below can time out while the work
    // blocks.
    std::future<void> done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        // get() rethrows whatever the work threw.
        done.get();
        return true;
    }
    // A reader waiting in open() gets its writer, and then the end of the data.
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        for (const QString &fifo : fifos) {
            // With O_NONBLOCK this open fails at once when no reader waits instead of blocking;
            // when one waits, open and close hand it end of file.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    }
    return false;
}

QString errorWithoutWaiting(const std::function<void()> &work, const QStringList &fifos)
{
    QString error = QStringLiteral("no error");
    const bool ended = endsWithoutWaiting(
        [&] {
            try {
                work();
            } catch (const Error &thrown) {
                error = thrown.description();
            }
        },
        fifos);
    return ended ? error : QStringLiteral("waited on a FIFO");
}

} // namespace plovermantle::test
