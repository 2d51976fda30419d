#include "base/FileFingerprint.h"

#include "base/RegularFile.h"

#include <QFileInfo>
#include <QHashFunctions>

namespace plovermantle {

std::optional<FileFingerprint> FileFingerprint::of(const QStringList &paths, quint64 firstSeed, quint64 secondSeed)
{
    // Read in pieces through one buffer: no copy of a whole file is held.
    constexpr qint64 kPiece = 1 << 20;
    QByteArray buffer(kPiece, Qt::Uninitialized);
    FileFingerprint result;
    for (const QString &path : paths) {
        // No file holds no bytes, as an empty one does: a database's log
        // that a reader's opening left empty is no change.
        if (!QFileInfo::exists(path)) {
            result.m_values.insert(result.m_values.end(), {1, 0, firstSeed, secondSeed});
            continue;
        }
        RegularFile file(path);
        if (!file.isOpen())
            return std::nullopt;
        size_t first = size_t(firstSeed);
        size_t second = size_t(secondSeed);
        quint64 size = 0;
        for (;;) {
            const qint64 got = file.read(buffer.data(), kPiece);
            if (got < 0)
                return std::nullopt;
            if (got == 0)
                break;
            first = qHashBits(buffer.constData(), size_t(got), first);
            second = qHashBits(buffer.constData(), size_t(got), second);
            size += quint64(got);
        }
        result.m_values.insert(result.m_values.end(), {1, size, quint64(first), quint64(second)});
    }
    return result;
}

} // namespace plovermantle
