#pragma once

#include "base/FileFingerprint.h"
#include "base/FingerprintCache.h"
#include "models/BookmarkNode.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plovermantle {

class BrowserParser;

// A profile's tree as read, with its ids indexed (the first of each id).
// Each read has its own serial number: the same number, the same tree.
struct ReadTree {
    ReadTree(std::vector<BookmarkNode> nodes, quint64 serial, std::optional<FileFingerprint> source);
    ReadTree(const ReadTree &) = delete; // the index points into the tree

    const std::vector<BookmarkNode> tree;
    const QHash<QString, const BookmarkNode *> byId;
    const quint64 serial;
    // The bytes the tree was read from; none when they could not be read whole.
    const std::optional<FileFingerprint> source;
};

// The trees of the last reads, so that a profile whose files hold the same
// bytes as at its last read is not parsed again: the same bytes give the
// same tree. Each pass reads several large files; most passes find most of
// them unchanged.
class ReadCache {
public:
    ReadCache();

    // The tree of `parser`'s files, as `prepare` turns a fresh read into it:
    // the one kept under `key` when the files are unchanged since, else a
    // fresh read, which is then kept. Throws what the read throws.
    std::shared_ptr<const ReadTree> read(const QString &key, BrowserParser &parser,
                                         const std::function<void(std::vector<BookmarkNode> &)> &prepare);

    // Forgets every tree but those under `keys`.
    void retainOnly(const QSet<QString> &keys);

    // A check, usable after this cache is gone, that `parser`'s files still
    // hold the bytes `tree` was read from.
    std::function<bool()> unchangedCheck(const ReadTree &tree, const BrowserParser &parser) const;

private:
    struct Entry {
        FileFingerprint fingerprint;
        std::shared_ptr<const ReadTree> tree;
    };

    // Shared with the checks handed out, which may outlive the cache.
    std::shared_ptr<FingerprintCache> m_fingerprints;
    quint64 m_reads = 0;
    QHash<QString, Entry> m_entries;
};

} // namespace plovermantle
