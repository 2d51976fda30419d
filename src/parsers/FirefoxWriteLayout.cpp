/*
 * Lays the hub's nodes out as Firefox rows. A HubTree indexes the nodes by parent. The constructor
 * walks the toolbar, menu and unfiled roots in turn into one pre-order list of entries; each entry
 * records its parent entry and root row and collects its children as Items. keepSeparators later
 * splices the database's separator rows into those children lists. It relies on the entry indexes
 * the constructor fixed, so it must be given one rowOf value per entry.
 */
#include "parsers/FirefoxWriteLayout.h"

#include "models/Identifiers.h"
#include "parsers/BrowserParser.h"

#include <QHash>
#include <algorithm>

namespace plovermantle {

namespace {

// The hub's nodes with bare path ids, indexed by parent.
class HubTree {
public:
    // Copies first, then indexes, since the index holds pointers into m_nodes, which is not grown
    // after they are taken; a node without a parent id counts as top-level.
    explicit HubTree(const std::vector<BookmarkNode> &nodes)
    {
        m_nodes.reserve(nodes.size());
        for (const BookmarkNode &node : nodes)
            m_nodes.push_back(BrowserParser::withPathIds(node));
        for (const BookmarkNode &node : m_nodes) {
            if (node.parentId)
                m_byParent[*node.parentId].push_back(&node);
            else
                m_topLevel.push_back(&node);
        }
    }

    // Copying is refused because a copy's pointers would still point into the source's m_nodes.
    HubTree(const HubTree &) = delete;
    HubTree &operator=(const HubTree &) = delete;

    // The children of `parent` (a root's own children when absent) whose ids
    // lie under `prefix`, by index; equal indexes keep the input order.
    std::vector<const BookmarkNode *> children(const QString &prefix, const std::optional<QString> &parent) const
    {
        const std::vector<const BookmarkNode *> *candidates = &m_topLevel;
        if (parent) {
            const auto found = m_byParent.constFind(*parent);
            if (found == m_byParent.cend())
                return {};
            candidates = &*found;
        }
        // The colon keeps a prefix that merely starts a longer name from matching: "ab" matches
        // "ab:1" but not "abc:1".
        const QString head = prefix + QLatin1Char(':');
        std::vector<const BookmarkNode *> result;
        std::copy_if(candidates->begin(), candidates->end(), std::back_inserter(result),
                     [&](const BookmarkNode *node) { return node->id.startsWith(head); });
        std::stable_sort(result.begin(), result.end(),
                         [](const BookmarkNode *a, const BookmarkNode *b) { return a->index < b->index; });
        return result;
    }

private:
    std::vector<BookmarkNode> m_nodes;
    std::vector<const BookmarkNode *> m_topLevel;
    QHash<QString, std::vector<const BookmarkNode *>> m_byParent;
};

} // namespace

FirefoxWriteLayout::FirefoxWriteLayout(const std::vector<BookmarkNode> &nodes, const QSet<QString> &menuIds)
    : m_roots{Root{FirefoxPlacesTree::kToolbarRow, {}}, Root{FirefoxPlacesTree::kMenuRow, {}},
              Root{FirefoxPlacesTree::kUnfiledRow, {}}}
{
    const HubTree hub(nodes);
    m_entries.reserve(nodes.size());
    const std::vector<const BookmarkNode *> others = hub.children(kOtherRoot, std::nullopt);
    // Only the leading run of menu ids goes to the menu. With others a, b, c, d and menuIds {a, b,
    // d}, the menu gets a and b, and c and d go unfiled, d included.
    const auto firstUnfiled = std::find_if(others.begin(), others.end(),
                                           [&](const BookmarkNode *node) { return !menuIds.contains(node->id); });
    // Indexed like m_roots. The menu and unfiled parts both look up their descendants under
    // kOtherRoot.
    const std::array<std::pair<QString, std::vector<const BookmarkNode *>>, 3> rootNodes = {
        std::pair{kBookmarkBarRoot, hub.children(kBookmarkBarRoot, std::nullopt)},
        std::pair{kOtherRoot, std::vector<const BookmarkNode *>(others.begin(), firstUnfiled)},
        std::pair{kOtherRoot, std::vector<const BookmarkNode *>(firstUnfiled, others.end())},
    };

    struct Pending {
        const BookmarkNode *node;
        qint32 parent;
    };
    QSet<QString> expanded;
    // Uses an explicit stack instead of recursion. Children are pushed in reverse so they pop in
    // order, giving a pre-order walk where each entry's parent precedes it.
    for (size_t r = 0; r < m_roots.size(); ++r) {
        const QString &prefix = rootNodes[r].first;
        const qint64 rootRow = m_roots[r].row;
        std::vector<Pending> pending;
        const auto push = [&](const std::vector<const BookmarkNode *> &children, qint32 parent) {
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                pending.push_back(Pending{*child, parent});
        };
        push(rootNodes[r].second, -1);
        while (!pending.empty()) {
            const Pending next = pending.back();
            pending.pop_back();
            const auto index = qint32(m_entries.size());
            m_entries.push_back(Entry{*next.node, next.parent, rootRow, {}});
            std::vector<Item> &siblings = next.parent < 0 ? m_roots[r].children : m_entries[size_t(next.parent)].children;
            siblings.push_back(Item{index, 0});
            // expanded is shared by all three roots, so a folder id met again, in the same or a
            // later root, becomes an entry with no children.
            if (next.node->type == BookmarkType::folder && !expanded.contains(next.node->id)) {
                expanded.insert(next.node->id);
                push(hub.children(prefix, next.node->id), index);
            }
        }
    }
}

void FirefoxWriteLayout::keepSeparators(const std::vector<PlacesRow> &rows, const std::vector<qint64> &rowOf)
{
    // The written children of each folder row whose separators stay.
    QHash<qint64, std::vector<Item> *> written;
    for (Root &root : m_roots)
        written.insert(root.row, &root.children);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (rowOf[i] != 0 && m_entries[i].node.type == BookmarkType::folder)
            written.insert(rowOf[i], &m_entries[i].children);
    }
    // Those folders' rows as they stood, in the folders holding a separator.
    QHash<qint64, std::vector<const PlacesRow *>> stood;
    for (const PlacesRow &row : rows) {
        if (row.type == FirefoxPlacesTree::kSeparatorType && written.contains(row.parent))
            stood.insert(row.parent, {});
    }
    // Without a separator in any written folder, every children list stays as the constructor
    // built it.
    if (stood.isEmpty())
        return;
    for (const PlacesRow &row : rows) {
        if (const auto folder = stood.find(row.parent); folder != stood.end())
            folder->push_back(&row);
    }

    for (auto folder = stood.begin(); folder != stood.end(); ++folder) {
        std::vector<const PlacesRow *> &before = *folder;
        std::stable_sort(before.begin(), before.end(),
                         [](const PlacesRow *a, const PlacesRow *b) { return a->position < b->position; });
        std::vector<Item> &children = *written.value(folder.key());
        QHash<qint64, size_t> staying; // row -> its entry's place among the written children
        for (size_t k = 0; k < children.size(); ++k) {
            // k + 1 matches the layout of after, where slot 0 means before every written child.
            if (const qint64 row = rowOf[size_t(children[k].entry)]; row != 0)
                staying.insert(row, k + 1);
        }
        // after[0]: the separators that lead; after[k + 1]: those after child k.
        std::vector<std::vector<qint64>> after(children.size() + 1);
        size_t anchor = 0;
        // Walks the old rows in position order. A separator attaches to the last staying entry
        // seen so far, and a row that isn't written leaves the anchor as it was. With old rows X,
        // sep, A and only A written, X keeps the anchor at 0, so sep leads.
        for (const PlacesRow *row : before) {
            if (row->type == FirefoxPlacesTree::kSeparatorType)
                after[anchor].push_back(row->id);
            else
                anchor = staying.value(row->id, anchor);
        }
        std::vector<Item> placed;
        placed.reserve(children.size() + before.size());
        // Rebuilds the list as the leading separators, then each written child followed by its own
        // separators.
        for (size_t k = 0; k <= children.size(); ++k) {
            if (k > 0)
                placed.push_back(children[k - 1]);
            for (const qint64 separator : after[k])
                placed.push_back(Item{-1, separator});
        }
        children = std::move(placed);
    }
}

} // namespace plovermantle
