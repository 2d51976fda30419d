#include "sync/ReadBackIds.h"

#include "models/Identifiers.h"
#include "sync/SyncTreeRules.h"

#include <QStringView>

#include <algorithm>
#include <array>

namespace plovermantle {

namespace {

// The hub's nodes in the order a read meets them once a writer has put their
// tree into a file: each root's tree in pre-order (the roots in their order),
// siblings in sibling order. Nodes out of reach of a root are left out.
struct ReadOrder {
    std::vector<const BookmarkNode *> nodes;
    std::vector<qsizetype> parents; // the parent's place in `nodes`, or -1 at the top
    std::vector<const QString *> roots;
};

const std::array<const QString *, 3> kRoots = {&kBookmarkBarRoot, &kOtherRoot, &kSyncedRoot};

// The root a hub id's path id begins with, or -1.
int rootSlot(QStringView id)
{
    for (int segment = 0; segment < 2; ++segment) {
        const qsizetype colon = id.indexOf(QLatin1Char(':'));
        const QStringView head = colon < 0 ? id : id.first(colon);
        for (size_t r = 0; r < kRoots.size(); ++r) {
            if (head == *kRoots[r])
                return int(r);
        }
        if (colon < 0)
            return -1;
        id = id.sliced(colon + 1);
    }
    return -1;
}

ReadOrder readOrder(const std::vector<BookmarkNodePtr> &nodes)
{
    const auto count = qint32(nodes.size());
    QHash<QString, qint32> positionOf;
    positionOf.reserve(count);
    for (qint32 i = 0; i < count; ++i)
        positionOf.insert(nodes[size_t(i)]->id, i);

    // Each node's group of siblings: its parent's position, or past the
    // nodes one group per root; -1 for none.
    std::vector<qint32> groupOf(size_t(count), -1);
    for (qint32 i = 0; i < count; ++i) {
        const BookmarkNode &node = *nodes[size_t(i)];
        if (node.parentId) {
            groupOf[size_t(i)] = positionOf.value(*node.parentId, -1);
        } else if (const int root = rootSlot(node.id); root >= 0) {
            groupOf[size_t(i)] = count + root;
        }
    }
    std::vector<qint32> starts(size_t(count) + kRoots.size() + 1, 0);
    for (const qint32 group : groupOf) {
        if (group >= 0)
            ++starts[size_t(group) + 1];
    }
    for (size_t g = 1; g < starts.size(); ++g)
        starts[g] += starts[g - 1];
    std::vector<qint32> children(size_t(starts.back()));
    std::vector<qint32> filled(starts.begin(), starts.end() - 1);
    for (qint32 i = 0; i < count; ++i) {
        if (groupOf[size_t(i)] >= 0)
            children[size_t(filled[size_t(groupOf[size_t(i)])]++)] = i;
    }
    // Sibling order ends on the id, so no two siblings tie.
    for (size_t g = 0; g + 1 < starts.size(); ++g) {
        std::sort(children.begin() + starts[g], children.begin() + starts[g + 1], [&](qint32 a, qint32 b) {
            return SyncTreeRules::siblingLess(*nodes[size_t(a)], *nodes[size_t(b)]);
        });
    }

    struct Pending {
        qint32 node;
        qsizetype parent;
        const QString *root;
    };
    std::vector<Pending> stack;
    const auto pushChildren = [&](qint32 group, qsizetype parent, const QString *root) {
        for (qint32 c = starts[size_t(group) + 1]; c-- > starts[size_t(group)];)
            stack.push_back({children[size_t(c)], parent, root});
    };
    for (size_t r = kRoots.size(); r-- > 0;)
        pushChildren(count + qint32(r), -1, kRoots[r]);
    ReadOrder order;
    order.nodes.reserve(size_t(count));
    order.parents.reserve(size_t(count));
    order.roots.reserve(size_t(count));
    while (!stack.empty()) {
        const Pending pending = stack.back();
        stack.pop_back();
        const qsizetype place = qsizetype(order.nodes.size());
        order.nodes.push_back(nodes[size_t(pending.node)].get());
        order.parents.push_back(pending.parent);
        order.roots.push_back(pending.root);
        pushChildren(pending.node, place, pending.root);
    }
    return order;
}

// Whether every node already has the id a read gives it: each id is its
// parent's (or the set's root's) followed by ":" and a key, and the repeats
// of each such base text carry ":dup1", ":dup2", ... in the order a read
// numbers them. Builds no text, so a tidy hub costs little; it may answer
// no where the answer is yes (a title that itself ends in ":dup" and digits).
bool hasReadIds(const ReadOrder &order, const QString &setId)
{
    // A read numbers the folders without any bookmark below them last.
    std::vector<bool> kept(order.nodes.size());
    for (size_t i = order.nodes.size(); i-- > 0;) {
        if (order.nodes[i]->type == BookmarkType::leaf)
            kept[i] = true;
        if (kept[i] && order.parents[i] >= 0)
            kept[size_t(order.parents[i])] = true;
    }

    QHash<QStringView, int> repeats;
    repeats.reserve(qsizetype(order.nodes.size()));
    const auto numberedAsRead = [&](size_t i) {
        const QStringView id = order.nodes[i]->id;
        // Where the id's own key begins: after its parent's id, or its root.
        qsizetype baseLength;
        if (order.parents[i] >= 0) {
            const QString &parent = order.nodes[size_t(order.parents[i])]->id;
            if (!id.startsWith(parent))
                return false;
            baseLength = parent.size();
        } else {
            const QString &root = *order.roots[i];
            baseLength = setId.size() + 1 + root.size();
            if (id.size() < baseLength || !id.startsWith(setId) || id.at(setId.size()) != QLatin1Char(':')
                || id.sliced(setId.size() + 1, root.size()) != root)
                return false;
        }
        if (id.size() <= baseLength || id.at(baseLength) != QLatin1Char(':'))
            return false;
        // A suffix inside the parent's part is no repeat of this node's.
        PathIdBuilder::Repeat repeat = PathIdBuilder::repeatOf(id);
        if (repeat.base.size() <= baseLength)
            repeat = {id, 0};
        return repeats[repeat.base]++ == repeat.number;
    };
    for (const bool pass : {true, false}) {
        for (size_t i = 0; i < order.nodes.size(); ++i) {
            if (kept[i] == pass && !numberedAsRead(i))
                return false;
        }
    }
    return true;
}

} // namespace

QHash<QString, QString> ReadBackIds::of(const std::vector<BookmarkNodePtr> &nodes, const QString &setId, Keys keys)
{
    const ReadOrder order = readOrder(nodes);
    // The quick look checks parents and repeat numbers, not the keys.
    if (keys == Keys::asRead && hasReadIds(order, setId))
        return {};

    // Numbered as a read numbers them.
    PathIdBuilder ids;
    ids.reserve(qsizetype(order.nodes.size()));
    for (size_t i = 0; i < order.nodes.size(); ++i) {
        const BookmarkNode &node = *order.nodes[i];
        const QString key = PathIdBuilder::keyFor(node.url, node.title);
        const bool isBookmark = node.type == BookmarkType::leaf;
        if (order.parents[i] < 0)
            ids.addTopLevel(*order.roots[i], key, isBookmark);
        else
            ids.add(order.parents[i], key, isBookmark);
    }
    const std::vector<QString> pathIds = ids.take();
    QHash<QString, QString> moved;
    for (size_t i = 0; i < order.nodes.size(); ++i) {
        const QString &id = order.nodes[i]->id;
        const QString &pathId = pathIds[i];
        const bool same = id.size() == setId.size() + 1 + pathId.size() && id.startsWith(setId)
            && id.at(setId.size()) == QLatin1Char(':') && id.endsWith(pathId);
        if (!same)
            moved.insert(id, setId + QLatin1Char(':') + pathId);
    }
    return moved;
}

} // namespace plovermantle
