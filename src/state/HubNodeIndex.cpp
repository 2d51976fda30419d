/*
 * Caches the context's BookmarkNode records by id, rebuilding the hash only when the context
 * object or its node revision differs from the one last indexed. Where ids repeat, the first
 * record fetched is kept.
 */
#include "state/HubNodeIndex.h"

#include "store/ModelContext.h"

namespace plovermantle {

BookmarkNodePtr HubNodeIndex::find(ModelContext &context, const QString &id)
{
    if (!m_valid || m_context != &context || m_revision != context.revisionOf<BookmarkNode>()) {
        // Cleared before fetching, so if fetchAll throws, the next call rebuilds instead of
        // trusting a half-filled hash.
        m_valid = false;
        m_byId.clear();
        const std::vector<BookmarkNodePtr> nodes = context.fetchAll<BookmarkNode>();
        m_byId.reserve(qsizetype(nodes.size()));
        for (const BookmarkNodePtr &node : nodes) {
            if (!m_byId.contains(node->id))
                m_byId.insert(node->id, node);
        }
        m_context = &context;
        m_revision = context.revisionOf<BookmarkNode>();
        m_valid = true;
    }
    const BookmarkNodePtr node = m_byId.value(id);
    // A record whose id was changed in place (not yet saved) is found again by a scan.
    if (node && node->id != id) {
        const auto found = context.fetch<BookmarkNode>([&id](const BookmarkNode &record) { return record.id == id; });
        return found.empty() ? nullptr : found.front();
    }
    return node;
}

} // namespace plovermantle
