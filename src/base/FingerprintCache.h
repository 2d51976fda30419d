#pragma once

#include "base/FileFingerprint.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace plovermantle {

// Fingerprints of files that hash a file again only when it may have
// changed. A file whose size and times are those it had when it was last
// hashed, and whose times lay well before that hashing, holds the same
// bytes: any later write gives it a later time. A write within one tick of
// the file system's clock after a hashing can leave size and times alone,
// so a file whose times were that recent is hashed again every time, until
// they have settled. Safe to use from several threads: a pass asks on its
// own thread while the write queue checks its files on the main thread.
class FingerprintCache {
public:
    // Seeds as FileFingerprint::of takes them.
    FingerprintCache(quint64 firstSeed, quint64 secondSeed);

    // FileFingerprint::of(paths, ...) of this cache's seeds.
    std::optional<FileFingerprint> of(const QStringList &paths);

private:
    // What a look at a file's attributes tells, without reading it.
    struct Stamp {
        qint64 size = 0;
        qint64 modifiedMs = 0;
        qint64 changedMs = 0; // any change of content or attributes
        bool operator==(const Stamp &) const = default;
    };
    struct Known {
        Stamp stamp;
        FileFingerprint fingerprint;
    };

    std::optional<FileFingerprint> ofFile(const QString &path);

    std::mutex m_lock;
    quint64 m_firstSeed;
    quint64 m_secondSeed;
    // Path -> its last hashing, of files whose times had settled then.
    QHash<QString, Known> m_settled;
};

} // namespace plovermantle
