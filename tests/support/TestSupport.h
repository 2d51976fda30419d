#pragma once

#include "base/Log.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace plovermantle::test {

// Path of a file under tests/data.
QString dataPath(const QString &name);

// Path of a helper script under tests/scripts.
QString scriptPath(const QString &name);

// Copies a file of tests/data into `folder` (under `name`, or its own name).
QString copyData(const QString &dataName, const QString &folder, const QString &name = {});

// Collects the program's log lines while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const QStringList &lines() const { return m_lines; }
    bool contains(const QString &line) const { return m_lines.contains(line); }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
    LogSink m_previous;
};

// One item a line, for test failures.
inline std::string lines(const QStringList &list)
{
    return list.join(QLatin1Char('\n')).toStdString();
}

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &content);

// Bytes this process has read through system calls so far (rchar of
// /proc/self/io); -1 when that can't be read.
qint64 bytesRead();

} // namespace plovermantle::test
