#include "base/FingerprintCache.h"

#include "base/Clock.h"

#include <QFileInfo>

#include <algorithm>

namespace plovermantle {

namespace {

// Longer than the coarsest clock tick of common file systems (two seconds on
// FAT), so a write after a hashing always shows in the times.
constexpr qint64 kSettledAfterMs = 3000;

} // namespace

FingerprintCache::FingerprintCache(quint64 firstSeed, quint64 secondSeed)
    : m_firstSeed(firstSeed), m_secondSeed(secondSeed)
{
}

std::optional<FileFingerprint> FingerprintCache::of(const QStringList &paths)
{
    const std::lock_guard lock(m_lock);
    FileFingerprint result;
    for (const QString &path : paths) {
        const std::optional<FileFingerprint> file = ofFile(path);
        if (!file)
            return std::nullopt;
        result.append(*file);
    }
    return result;
}

std::optional<FileFingerprint> FingerprintCache::ofFile(const QString &path)
{
    // Looked at before the hashing: a write during it gives a later time.
    const QFileInfo info(path);
    if (!info.exists()) {
        m_settled.remove(path);
        return FileFingerprint::of({path}, m_firstSeed, m_secondSeed);
    }
    const Stamp stamp{info.size(), info.lastModified().toMSecsSinceEpoch(),
                      info.metadataChangeTime().toMSecsSinceEpoch()};
    if (const auto known = m_settled.constFind(path); known != m_settled.cend() && known->stamp == stamp)
        return known->fingerprint;

    const qint64 lookedAtMs = now().toMSecsSinceEpoch();
    std::optional<FileFingerprint> fingerprint = FileFingerprint::of({path}, m_firstSeed, m_secondSeed);
    const bool settled = lookedAtMs - std::max(stamp.modifiedMs, stamp.changedMs) > kSettledAfterMs;
    if (fingerprint && settled)
        m_settled.insert(path, Known{stamp, *fingerprint});
    else
        m_settled.remove(path);
    return fingerprint;
}

} // namespace plovermantle
