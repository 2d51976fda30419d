#pragma once

// The process's resident memory as the kernel counts it (/proc/self).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <malloc.h>

namespace plovermantle::bench {

// A field of /proc/self/status in kB, such as "VmHWM:" (the peak resident
// size) or "VmRSS:"; -1 when it can't be read.
inline double statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

// Sets the peak (VmHWM) back to the current size, after freed memory went
// back to the system; false where the kernel refuses.
inline bool resetPeakMemory()
{
    malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1 && clearRefs.flush();
}

} // namespace plovermantle::bench
