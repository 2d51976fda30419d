#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace plovermantle::test {

// A FIFO (named pipe) at `path` while alive. Opening it for reading in the
// ordinary way waits until some process opens it for writing.
class Fifo {
public:
    explicit Fifo(const QString &path);
    ~Fifo();
    Fifo(const Fifo &) = delete;
    Fifo &operator=(const Fifo &) = delete;

    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// Runs `work` on a thread of its own and tells whether it ended within a few
// seconds. Work that did not (it waits on one of `fifos`) is then set free:
// each FIFO is opened for writing and closed again until the work ends, so a
// test fails instead of hanging.
bool endsWithoutWaiting(const std::function<void()> &work, const QStringList &fifos);

// The description of the Error that `work` throws, run as endsWithoutWaiting()
// runs it; "waited on a FIFO" when it had to be set free, "no error" when it
// threw none.
QString errorWithoutWaiting(const std::function<void()> &work, const QStringList &fifos);

} // namespace plovermantle::test
