/*
 * Applies the tree rules declared in SyncTreeRules.h, and no call keeps state for the next.
 * filterEmptyFolders and keptLocalEntries both ask a LeafBelow, which files children under their
 * parent id and remembers, per node, whether a leaf lies below it. renumbering groups nodes by
 * siblingGroupKey, orders each group with siblingLess and then orderRepeats, and reports each node
 * whose rank differs from its index; normalizeIndices in the header applies that list.
 * writablePart walks parent chains and remembers each answer. compareWithHub reads the KeptLocal
 * that keptLocalEntries builds, so kept entries are left out of its differences and its order
 * check.
 */
#include "sync/SyncTreeRules.h"

#include "base/ScalarOrder.h"
#include "models/Identifiers.h"
#include "parsers/BrowserParser.h"

#include <QSet>
#include <algorithm>
#include <functional>
#include <unordered_map>

namespace plovermantle {

namespace {

// Whether a bookmark lies below a node of a tree. Answers are remembered per
// node, so a deep tree costs one visit per node; a folder met again while its
// own answer is open (a parent loop) counts as having none.
class LeafBelow {
public:
    // Children are filed under the parent id, not the parent node, so two nodes that share an id
    // share one list of children; callers register only nodes that have a parent.
    void addChild(const BookmarkNode *node) { m_children[*node->parentId].push_back(node); }

    bool of(const BookmarkNode *node)
    {
        if (node->type == BookmarkType::leaf)
            return true;
        // Marking the node open before its children are visited is what ends a parent loop: a
        // second visit finds the entry, and since open is not yes, it answers false.
        const auto [it, isNew] = m_answers.try_emplace(node, Answer::open);
        if (!isNew)
            return it->second == Answer::yes;
        // A folder with no registered children answers no, so an empty folder is dropped.
        const auto kids = m_children.constFind(node->id);
        const bool found = kids != m_children.cend()
            && std::any_of(kids->begin(), kids->end(), [this](const BookmarkNode *child) { return of(child); });
        // Overwrites the open mark, so later calls take the stored answer without recursing.
        m_answers[node] = found ? Answer::yes : Answer::no;
        return found;
    }

private:
    enum class Answer { open, yes, no };
    QHash<QString, std::vector<const BookmarkNode *>> m_children;
    std::unordered_map<const BookmarkNode *, Answer> m_answers;
};

} // namespace

// Runs in two passes. The first registers every node that has a parent, so the second can ask
// about any node, wherever its children stand in the input. A top node without a parent is judged
// the same way, so an empty top folder is dropped too.
std::vector<BookmarkNodePtr> SyncTreeRules::filterEmptyFolders(const std::vector<BookmarkNodePtr> &nodes)
{
    LeafBelow leafBelow;
    for (const BookmarkNodePtr &node : nodes) {
        if (node->parentId)
            leafBelow.addChild(node.get());
    }
    std::vector<BookmarkNodePtr> kept;
    kept.reserve(nodes.size());
    for (const BookmarkNodePtr &node : nodes) {
        if (leafBelow.of(node.get()))
            kept.push_back(node);
    }
    return kept;
}

QString SyncTreeRules::siblingGroupKey(const BookmarkNode &node)
{
    if (node.parentId)
        return *node.parentId;
    // Only a top node gets here. Its key comes from the first non-empty colon-separated part of
    // its id once the profile-set prefix is stripped. A stripped id "bar:x" goes into group
    // "root:bar", and an id with no non-empty part goes into "root:unknown".
    const QStringList parts = stripProfileSetPrefix(node.id).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return QStringLiteral("root:") + (parts.isEmpty() ? QStringLiteral("unknown") : parts.first());
}

std::vector<std::pair<size_t, int>> SyncTreeRules::renumbering(const std::vector<BookmarkNodePtr> &nodes)
{
    // Nodes are kept by pointer and mapped back to their position, so each change can be reported
    // as an index into the input. Groups are visited in QHash order, and normalizeIndices applies
    // the changes in the order of the returned list.
    QHash<QString, std::vector<BookmarkNode *>> groups;
    std::unordered_map<const BookmarkNode *, size_t> positionOf;
    positionOf.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        groups[siblingGroupKey(*nodes[i])].push_back(nodes[i].get());
        positionOf.emplace(nodes[i].get(), i);
    }
    std::vector<std::pair<size_t, int>> changes;
    for (auto &group : groups) {
        // stable_sort keeps the input order for nodes that siblingLess cannot tell apart, such as
        // two with equal index, mtime and id.
        std::stable_sort(group.begin(), group.end(),
                         [](const BookmarkNode *a, const BookmarkNode *b) { return siblingLess(*a, *b); });
        // Repeats are placed after the sibling sort, so among themselves their numbers override
        // siblingLess, while other siblings keep their sorted places.
        orderRepeats(group);
        int position = 0;
        // Example: sorted indices 0, 2, 2 get the ranks 0, 1, 2. Only the middle node is reported,
        // with 1, because the other two already hold their rank.
        for (const BookmarkNode *node : group) {
            if (node->index != position)
                changes.emplace_back(positionOf.at(node), position);
            ++position;
        }
    }
    return changes;
}

bool SyncTreeRules::siblingLess(const BookmarkNode &a, const BookmarkNode &b)
{
    // Among siblings that claim the same index, the most recently modified comes first. scalarLess
    // on the id breaks the last tie, so equal index and mtime still give a fixed order unless the
    // ids are equal too.
    if (a.index != b.index)
        return a.index < b.index;
    if (a.mtime != b.mtime)
        return a.mtime > b.mtime;
    return scalarLess(a.id, b.id);
}

namespace {

// Whether `base` is the id a read gives `node` before any repeat suffix: its
// parent's id (or its root's, at the top) followed by ":" and its key.
bool isBaseOf(QStringView base, const BookmarkNode &node)
{
    const QString key = PathIdBuilder::keyFor(node.url, node.title);
    // Example: with key "k" and base "p:k", parentLength is 3 - 1 - 1 = 1, base[1] is ':' and the
    // parent part is "p". A base no longer than the key plus ':' gives zero or less and is
    // rejected before base is indexed.
    const qsizetype parentLength = base.size() - key.size() - 1;
    if (parentLength <= 0 || base[parentLength] != QLatin1Char(':') || !base.endsWith(key))
        return false;
    const QStringView parent = base.first(parentLength);
    // A child's base must name its own parent exactly; a top node's base must name a root once the
    // profile-set prefix is stripped.
    if (node.parentId)
        return parent == *node.parentId;
    return isRootPrefix(stripProfileSetPrefix(parent.toString()));
}

} // namespace

void SyncTreeRules::orderRepeats(std::vector<BookmarkNode *> &siblings)
{
    // The places and repeat numbers of each key's repeats, by the base id
    // they share. Most groups hold none and cost a look at each id's end.
    struct Place {
        size_t place;
        int number;
    };
    QHash<QStringView, std::vector<Place>> repeats;
    // Only the places that repeats of one key already hold are reassigned, so siblings of other
    // keys keep their positions.
    std::vector<bool> isRepeat(siblings.size());
    for (size_t i = 0; i < siblings.size(); ++i) {
        const PathIdBuilder::Repeat repeat = PathIdBuilder::repeatOf(siblings[i]->id);
        // A suffix counts only when the rest of the id is the base that a read would give this
        // very node, so an id that merely ends like a repeat number is left alone.
        if (repeat.number > 0 && isBaseOf(repeat.base, *siblings[i])) {
            repeats[repeat.base].push_back({i, repeat.number});
            isRepeat[i] = true;
        }
    }
    if (repeats.isEmpty())
        return;
    // The unsuffixed original of a key takes number 0, so it sorts before its repeats. A node
    // already counted as a repeat is never also taken as an original.
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (const auto first = repeats.find(siblings[i]->id); first != repeats.end() && !isRepeat[i])
            first->push_back({i, 0});
    }

    for (std::vector<Place> &places : repeats) {
        std::sort(places.begin(), places.end(), [](const Place &a, const Place &b) { return a.place < b.place; });
        const auto byNumber = [](const Place &a, const Place &b) { return a.number < b.number; };
        // Places that already run in ascending number need nothing; this is the usual case.
        if (std::is_sorted(places.begin(), places.end(), byNumber))
            continue;
        // Example: repeat 1 at place 2 and the original at place 5 give [2:1, 5:0]. Sorted by
        // number, the original moves to place 2 and the repeat moves to place 5.
        std::vector<Place> numbered = places;
        std::stable_sort(numbered.begin(), numbered.end(), byNumber);
        std::vector<BookmarkNode *> nodes;
        nodes.reserve(numbered.size());
        for (const Place &repeat : numbered)
            nodes.push_back(siblings[repeat.place]);
        for (size_t k = 0; k < places.size(); ++k)
            siblings[places[k].place] = nodes[k];
    }
}

std::vector<const BookmarkNode *> SyncTreeRules::writablePart(const std::vector<BookmarkNodePtr> &nodes,
                                                          const QStringList &roots)
{
    // For repeated ids the last one is the parent.
    QHash<QString, size_t> positionOf;
    positionOf.reserve(qsizetype(nodes.size()));
    for (size_t i = 0; i < nodes.size(); ++i)
        positionOf.insert(nodes[i]->id, i);

    // Each node's answer is its parent's: a walk up the parents settles every
    // node it passes at once. A walk that meets itself (a parent loop)
    // reaches no root.
    enum class Reach : uint8_t { unknown, open, yes, no };
    std::vector<Reach> reach(nodes.size(), Reach::unknown);
    std::vector<size_t> walked;
    // A node changes from unknown only once, and a walk stops at the first node that has any
    // state, so the pass is linear in the number of nodes.
    for (size_t start = 0; start < nodes.size(); ++start) {
        bool yes = false;
        for (size_t at = start;;) {
            // Meeting an open node means the walk has come back to itself, and because open is not
            // yes, the loop answers no.
            if (reach[at] != Reach::unknown) {
                yes = reach[at] == Reach::yes;
                break;
            }
            reach[at] = Reach::open;
            walked.push_back(at);
            const BookmarkNode &node = *nodes[at];
            if (!node.parentId) {
                const QString pathId = stripProfileSetPrefix(node.id);
                // indexOf gives -1 for an id without ':', and left(-1) returns the whole id, so
                // such a top node is tested as a root name in full.
                yes = roots.contains(pathId.left(pathId.indexOf(QLatin1Char(':'))));
                break;
            }
            const auto parent = positionOf.constFind(*node.parentId);
            // A parent id that names no node leaves yes false, so the whole chain stays out.
            if (parent == positionOf.cend())
                break;
            at = parent.value();
        }
        // The answer found at the end is written to every node the walk passed, including the one
        // it started from.
        for (const size_t at : walked)
            reach[at] = yes ? Reach::yes : Reach::no;
        walked.clear();
    }

    std::vector<const BookmarkNode *> part;
    part.reserve(nodes.size());
    // The result keeps the input order and points into `nodes`, which must outlive it.
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (reach[i] == Reach::yes)
            part.push_back(nodes[i].get());
    }
    return part;
}

SyncTreeRules::KeptLocal SyncTreeRules::keptLocalEntries(const std::vector<BookmarkNode> &tree,
                                                         const QHash<QString, const BookmarkNode *> &browser,
                                                         const QHash<QString, const BookmarkNode *> &hub,
                                                         bool isFirstSync)
{
    // When every read id is in the hub, both the set and the index map stay empty.
    KeptLocal kept;
    // Most reads hold nothing the hub lacks.
    if (std::all_of(browser.keyBegin(), browser.keyEnd(), [&](const QString &id) { return hub.contains(id); }))
        return kept;

    // Entries met under an id a read repeats are not the ones the index names.
    LeafBelow leafBelow;
    for (const BookmarkNode &node : tree) {
        if (node.parentId && browser.value(node.id) == &node)
            leafBelow.addChild(&node);
    }
    // Kept: lacking in the hub, of the kind kept, under a root or a node
    // that is written itself.
    QHash<QString, bool> keptAnswers;
    const std::function<bool(const BookmarkNode &)> isKept = [&](const BookmarkNode &node) {
        // Entries the hub holds are never kept, and they end the climb: a node whose parent is in
        // the hub needs no more checks.
        if (hub.contains(node.id))
            return false;
        const auto known = keptAnswers.constFind(node.id);
        if (known != keptAnswers.cend())
            return known.value();
        keptAnswers.insert(node.id, false); // a parent loop keeps nothing
        // On a first sync, anything the hub lacks qualifies. Later, only a folder with no leaf
        // below it does; a leaf always counts as having one.
        bool answer = isFirstSync || !leafBelow.of(&node);
        // A parent outside the hub must itself be kept; it is found through the index, and a
        // parent id missing from the read keeps nothing.
        if (answer && node.parentId && !hub.contains(*node.parentId)) {
            const BookmarkNode *parent = browser.value(*node.parentId);
            answer = parent && isKept(*parent);
        }
        keptAnswers.insert(node.id, answer);
        return answer;
    };
    for (const BookmarkNode *node : browser) {
        if (isKept(*node))
            kept.ids.insert(node->id);
    }
    if (kept.ids.isEmpty())
        return kept;

    // Readers number siblings 0, 1, ... in the order they meet them.
    QHash<QString, std::vector<const BookmarkNode *>> siblings;
    for (const BookmarkNode *node : browser)
        siblings[siblingGroupKey(*node)].push_back(node);
    for (std::vector<const BookmarkNode *> &group : siblings) {
        // Groups without a kept entry need no index change and are skipped.
        if (std::none_of(group.begin(), group.end(), [&](const BookmarkNode *node) { return kept.ids.contains(node->id); }))
            continue;
        std::sort(group.begin(), group.end(), [](const BookmarkNode *a, const BookmarkNode *b) {
            return a->index != b->index ? a->index < b->index : a->id < b->id;
        });
        // `others` counts the non-kept siblings met so far. Example: A at 0 is kept, B is at 1 and
        // C is at 2. A gets 0, B gets 0 and C gets 1; a C already at 1 would get no entry.
        int others = 0;
        for (const BookmarkNode *node : group) {
            const bool isKeptEntry = kept.ids.contains(node->id);
            if (isKeptEntry || node->index != others)
                kept.indexWithout.insert(node->id, others);
            if (!isKeptEntry)
                ++others;
        }
    }
    return kept;
}

SyncTreeRules::Differences SyncTreeRules::compareWithHub(const QHash<QString, const BookmarkNode *> &browser,
                                                   const QHash<QString, const BookmarkNode *> &hub,
                                                   bool isFirstSync, const BrowserParser *parser,
                                                   const KeptLocal &kept)
{
    Differences result;
    // Counts the hub ids that the browser also holds, so the second loop runs only when the
    // browser has ids beyond them.
    qsizetype inBoth = 0;
    for (auto it = hub.cbegin(); it != hub.cend(); ++it) {
        const BookmarkNode &hubNode = *it.value();
        const auto found = browser.constFind(it.key());
        if (found == browser.cend()) {
            result.changes << QStringLiteral("Add: ") + hubNode.title;
            continue;
        }
        ++inBoth;
        const BookmarkNode &browserNode = *found.value();
        const bool sameUrl = parser ? parser->sameUrl(browserNode.url, hubNode.url) : browserNode.url == hubNode.url;
        // An update is reported for any change of title, address or parent. The index is compared
        // only when all three match, and on the browser side it is taken from KeptLocal::indexOf,
        // which leaves kept siblings out.
        if (browserNode.title != hubNode.title || !sameUrl || browserNode.parentId != hubNode.parentId)
            result.changes << QStringLiteral("Update: ") + hubNode.title;
        else if (kept.indexOf(browserNode) != hubNode.index)
            result.orderChanged = true;
    }
    // Only a browser with ids the hub lacks has anything left to find.
    if (inBoth == browser.size())
        return result;
    for (auto it = browser.cbegin(); it != browser.cend(); ++it) {
        // On a first sync, kept ids are not skipped, so they are listed with every other extra
        // entry; on a later sync, a kept entry is neither listed nor deleted.
        if (hub.contains(it.key()) || (!isFirstSync && kept.ids.contains(it.key())))
            continue;
        if (isFirstSync)
            result.keptLocalTitles << it.value()->title;
        else
            result.changes << QStringLiteral("Delete: ") + it.value()->title;
    }
    return result;
}

} // namespace plovermantle
