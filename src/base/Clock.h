#pragma once

#include <QDateTime>
#include <atomic>

namespace plovermantle {

// Every "now" of the program comes from here, so time rules can be tested
// without sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

// A clock that stands still until it is told to move. It may be read on
// another thread while it moves.
class ManualClock final : public Clock {
public:
    explicit ManualClock(const QDateTime &start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC))
        : m_msecs(start.toMSecsSinceEpoch()) {}
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(m_msecs, Qt::UTC); }
    void set(const QDateTime &time) { m_msecs = time.toMSecsSinceEpoch(); }
    void advance(double seconds) { m_msecs += qint64(seconds * 1000.0); }

private:
    std::atomic<qint64> m_msecs;
};

// The process-wide clock; a SystemClock unless one was installed.
const Clock &clock();
QDateTime now();

// Installs `replacement` (not owned; nullptr restores the system clock). The
// clock may be read on other threads meanwhile; `replacement` must outlive
// every read that can reach it.
void setClock(const Clock *replacement);

} // namespace plovermantle
