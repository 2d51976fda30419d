#pragma once

#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace plovermantle {

// What a list of files holds, in a few numbers: each one's size and two
// independently seeded 64-bit hashes of all its bytes; a missing file counts
// as an empty one. Equal fingerprints (with the same seeds) mean the same
// contents.
class FileFingerprint {
public:
    // None when a file exists but cannot be read to its end, or is no
    // regular file.
    static std::optional<FileFingerprint> of(const QStringList &paths, quint64 firstSeed, quint64 secondSeed);

    bool operator==(const FileFingerprint &) const = default;

    // The fingerprint of this fingerprint's files followed by `other`'s.
    void append(const FileFingerprint &other)
    {
        m_values.insert(m_values.end(), other.m_values.begin(), other.m_values.end());
    }

private:
    std::vector<quint64> m_values;
};

} // namespace plovermantle
