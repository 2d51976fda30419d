/*
 * Builds the node state a write leaves in a file: it keeps the first written copy of each node
 * whose id is writable, then renumbers each group of siblings from 0 in index order, with equal
 * indexes kept in written order.
 */
#include "sync/WrittenState.h"

#include "sync/SyncTreeRules.h"

namespace plovermantle {

WrittenState::WrittenState(const QHash<QString, const BookmarkNode *> &writable,
                           const std::vector<BookmarkNode> &written)
{
    nodes.reserve(writable.size());
    std::vector<const BookmarkNode *> kept;
    kept.reserve(size_t(writable.size()));
    for (const BookmarkNode &node : written) {
        // A node whose id is not writable is dropped; so is a later node with an id already kept,
        // so the first copy in `written` wins.
        if (!writable.contains(node.id) || nodes.contains(node.id))
            continue;
        nodes.insert(node.id, node);
        kept.push_back(&node);
    }
    // Only now: an insert may move the values already held.
    QHash<QString, std::vector<BookmarkNode *>> siblings;
    for (const BookmarkNode *node : kept) {
        BookmarkNode &held = *nodes.find(node->id);
        // Siblings are grouped by the key SyncTreeRules gives, through pointers into `nodes`, so
        // the renumbering below changes the held copies.
        siblings[SyncTreeRules::siblingGroupKey(held)].push_back(&held);
    }
    for (auto &group : siblings) {
        // The sort is stable, so ties keep their written order: siblings with indexes 3, 3 and 7
        // become 0, 1 and 2.
        std::stable_sort(group.begin(), group.end(),
                         [](const BookmarkNode *a, const BookmarkNode *b) { return a->index < b->index; });
        for (size_t position = 0; position < group.size(); ++position)
            group[position]->index = int(position);
    }
}

} // namespace plovermantle
