#pragma once

#include <QString>
#include <sys/types.h>

namespace plovermantle::test {

// An fcntl write lock on a file held by another process, as Firefox holds
// its profile's ".parentlock" (a process never conflicts with its own
// locks, so the holder is a child of the test). Released when destroyed.
class ForeignLock {
public:
    explicit ForeignLock(const QString &path);
    ~ForeignLock();
    ForeignLock(const ForeignLock &) = delete;
    ForeignLock &operator=(const ForeignLock &) = delete;

private:
    pid_t m_pid = -1;
};

} // namespace plovermantle::test
