#pragma once

#include <QDateTime>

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

// A clock that stands still until it is told to move.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC))
        : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    void set(QDateTime time) { m_now = std::move(time); }
    void advance(double seconds) { m_now = m_now.addMSecs(qint64(seconds * 1000.0)); }

private:
    QDateTime m_now;
};

// The process-wide clock; a SystemClock unless one was installed.
const Clock &clock();
QDateTime now();

// Installs `replacement` (not owned; nullptr restores the system clock).
void setClock(const Clock *replacement);

} // namespace plovermantle
