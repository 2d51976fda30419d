#include "parsers/FileCopy.h"

#include "base/Error.h"

#include <QByteArray>
#include <QFile>

namespace plovermantle {

void copyFileContent(QFile &source, QFile &target)
{
    const QString domain = QStringLiteral("backup");
    constexpr qint64 kChunk = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kChunk);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            throw Error(domain, 5, QStringLiteral("Could not read %1: %2").arg(source.fileName(), source.errorString()));
        if (target.write(chunk) != chunk.size())
            throw Error(domain, 6, QStringLiteral("Could not write %1: %2").arg(target.fileName(), target.errorString()));
    }
    if (!target.flush())
        throw Error(domain, 6, QStringLiteral("Could not write %1: %2").arg(target.fileName(), target.errorString()));
}

} // namespace plovermantle
