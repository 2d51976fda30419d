#include "sync/ReadCache.h"

#include "models/NodeIndex.h"
#include "models/NodeTextSharing.h"
#include "parsers/BrowserParser.h"

#include <QRandomGenerator>

namespace plovermantle {

ReadTree::ReadTree(std::vector<BookmarkNode> nodes, quint64 serial, std::optional<FileFingerprint> source)
    : tree(std::move(nodes))
    , byId(firstById(tree, [](const BookmarkNode &node) { return &node; }))
    , serial(serial)
    , source(std::move(source))
{
}

// Seeds of this run only, so no file can be made to match another's hashes.
ReadCache::ReadCache()
    : m_fingerprints(std::make_shared<FingerprintCache>(QRandomGenerator::system()->generate64(),
                                                        QRandomGenerator::system()->generate64()))
{
}

std::shared_ptr<const ReadTree> ReadCache::read(const QString &key, BrowserParser &parser,
                                                const std::function<void(std::vector<BookmarkNode> &)> &prepare)
{
    // Taken before the read: a change in between makes the next pass read again.
    const std::optional<FileFingerprint> fingerprint = m_fingerprints->of(parser.sourceFiles());
    if (fingerprint) {
        const auto kept = m_entries.constFind(key);
        if (kept != m_entries.cend() && kept->fingerprint == *fingerprint)
            return kept->tree;
    }
    m_entries.remove(key);
    std::vector<BookmarkNode> nodes = parser.read();
    prepare(nodes);
    // The same texts as the hub's records and the other profiles' reads.
    NodeTextSharing sharing;
    for (BookmarkNode &node : nodes)
        sharing.share(node);
    auto tree = std::make_shared<const ReadTree>(std::move(nodes), ++m_reads, fingerprint);
    if (fingerprint)
        m_entries.insert(key, Entry{*fingerprint, tree});
    return tree;
}

std::function<bool()> ReadCache::unchangedCheck(const ReadTree &tree, const BrowserParser &parser) const
{
    return [files = parser.sourceFiles(), source = tree.source, fingerprints = m_fingerprints] {
        return source && fingerprints->of(files) == source;
    };
}

void ReadCache::retainOnly(const QSet<QString> &keys)
{
    m_entries.removeIf([&](const auto &entry) { return !keys.contains(entry.key()); });
}

} // namespace plovermantle
