/*
 * Helpers shared by tests: paths into the data and script folders fixed at build time, file
 * copies, reads and writes that throw on failure, a log capture that swaps the program's log sink
 * while it lives, and a reader of this process's rchar counter.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace plovermantle::test {

QString dataPath(const QString &name)
{
    return QStringLiteral(PLOVERMANTLE_TEST_DATA "/") + name;
}

QString scriptPath(const QString &name)
{
    return QStringLiteral(PLOVERMANTLE_TEST_SCRIPTS "/") + name;
}

QString copyData(const QString &dataName, const QString &folder, const QString &name)
{
    const QString target = QDir(folder).filePath(name.isEmpty() ? QFileInfo(dataName).fileName() : name);
    // QFile::copy does not overwrite, so any older copy is removed first.
    QFile::remove(target);
    if (!QFile::copy(dataPath(dataName), target))
        throw std::runtime_error("cannot copy test data " + dataName.toStdString());
    // A read-only data file becomes writable by its owner, so a test can change its copy.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

LogCapture::LogCapture()
{
    // The sink in place before is kept and restored by the destructor, so captures can nest.
    m_previous = setLogSink([this](const QString &line) { m_lines.append(line); });
}

LogCapture::~LogCapture()
{
    setLogSink(std::move(m_previous));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // A short write counts as a failure, as a failed open does.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace plovermantle::test
