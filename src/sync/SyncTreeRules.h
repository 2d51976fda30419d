#pragma once

#include "models/BookmarkNode.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace plovermantle {

class BrowserParser;

// The rules a pass applies to trees of bookmarks, free of any state: which
// folders stay, how siblings are ordered and numbered, which part of the hub
// a writer can write, and what a profile's tree lacks of the hub's.
class SyncTreeRules {
public:
    SyncTreeRules() = delete;

    // The leaves, and the folders with a leaf somewhere below them, in input order.
    static std::vector<BookmarkNodePtr> filterEmptyFolders(const std::vector<BookmarkNodePtr> &nodes);

    // Siblings share a key: the parent id, or "root:" and the root of the path id.
    static QString siblingGroupKey(const BookmarkNode &node);
    // Index ascending, then the newest first, then id.
    static bool siblingLess(const BookmarkNode &a, const BookmarkNode &b);
    // Gives every group of siblings the indices 0, 1, 2, ... in sibling order,
    // with the repeats of one key in the order of their repeat numbers;
    // `renumbered` hears of each node whose index changed.
    template<class Callback>
    static void normalizeIndices(const std::vector<BookmarkNodePtr> &nodes, Callback &&renumbered);
    // What normalizeIndices() changes, without changing it: the position in
    // `nodes` and the new index of each node whose index changes, in the
    // order normalizeIndices() reports them.
    static std::vector<std::pair<size_t, int>> renumbering(const std::vector<BookmarkNodePtr> &nodes);
    // Siblings of one key take their ids from the order a read meets them
    // ("J", then "J:dup1", ...). Siblings merged from several profiles can
    // come out the other way round; such repeats swap places among
    // themselves, so that the ids stay those a read of the written tree gives.
    static void orderRepeats(std::vector<BookmarkNode *> &siblings);

    // The part of the hub a profile's writer can write: nodes under `roots`
    // whose chain of parents reaches the root.
    static std::vector<const BookmarkNode *> writablePart(const std::vector<BookmarkNodePtr> &nodes,
                                                          const QStringList &roots);

    // A profile's entries that the hub does not take and a write keeps where
    // they are: on the profile's first sync everything it holds that the hub
    // lacks; later, folders with no bookmark below them, which the hub keeps
    // out and so never brings to other profiles. Each lies under a root, an
    // entry of the hub or another kept entry.
    struct KeptLocal {
        QSet<QString> ids;
        // An entry's index among its siblings other than kept ones: every
        // kept entry's, and each other entry's whose index that changes.
        QHash<QString, int> indexWithout;
        bool isEmpty() const { return ids.isEmpty(); }
        int indexOf(const BookmarkNode &node) const { return indexWithout.value(node.id, node.index); }
    };
    // `tree` and its index `browser` as a read gives them; `hub` the part of
    // the hub the profile's writer writes.
    static KeptLocal keptLocalEntries(const std::vector<BookmarkNode> &tree,
                                      const QHash<QString, const BookmarkNode *> &browser,
                                      const QHash<QString, const BookmarkNode *> &hub, bool isFirstSync);

    // What export finds between a profile and the hub.
    struct Differences {
        QStringList changes;          // "Add: ", "Update: ", "Delete: " titles
        bool orderChanged = false;    // same content, other sibling order
        QStringList keptLocalTitles;  // first sync: the profile's extra entries
    };
    // `parser` compares addresses as its file keeps them; without one they
    // are compared exactly. Kept entries are no difference, and the order is
    // compared without them.
    static Differences compareWithHub(const QHash<QString, const BookmarkNode *> &browser,
                                      const QHash<QString, const BookmarkNode *> &hub, bool isFirstSync,
                                      const BrowserParser *parser = nullptr, const KeptLocal &kept = {});
};

template<class Callback>
void SyncTreeRules::normalizeIndices(const std::vector<BookmarkNodePtr> &nodes, Callback &&renumbered)
{
    for (const auto &[position, index] : renumbering(nodes)) {
        BookmarkNode &node = *nodes[position];
        node.index = index;
        renumbered(node);
    }
}

} // namespace plovermantle
