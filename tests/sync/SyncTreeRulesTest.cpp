/*
 * Tests SyncTreeRules on small bookmark trees whose ids are colon-separated: a leading "S", the
 * root name, then the path down to the node. filterEmptyFolders, normalizeIndices, siblingGroupKey
 * and writablePart are each checked on their own. compareWithHub and keptLocalEntries are then
 * checked together: the kept set from keptLocalEntries is passed back into compareWithHub, and no
 * kept entry may show up as a deletion. Nodes are shared pointers, so normalizeIndices can
 * renumber them in place and the tests read the new indices afterwards.
 */
#include "sync/SyncTreeRules.h"

#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

// Fixed modification times; kNew is sixty seconds after kOld, so a tie on index between siblings
// can be broken by time.
const QDateTime kOld = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
const QDateTime kNew = kOld.addSecs(60);

// Builds a folder whose title is the last colon section of its id, with no URL, time kOld and "S"
// in the field after it. With no parent, the node sits directly under the root named by its second
// id section.
BookmarkNodePtr folder(const QString &id, std::optional<QString> parent = std::nullopt, int index = 0)
{
    return std::make_shared<BookmarkNode>(BookmarkNode{id, id.section(':', -1), std::nullopt, BookmarkType::folder,
                                                       parent, kOld, QString("S"), index});
}

BookmarkNodePtr leaf(const QString &id, std::optional<QString> parent = std::nullopt, int index = 0,
                     QDateTime mtime = kOld)
{
    return std::make_shared<BookmarkNode>(BookmarkNode{id, id.section(':', -1), "https://" + id.section(':', -1),
                                                       BookmarkType::leaf, parent, mtime, QString("S"), index});
}

// Keeps the vector's order, so comparing these lists also checks the order a function returns.
QStringList ids(const std::vector<BookmarkNodePtr> &nodes)
{
    QStringList result;
    for (const auto &n : nodes)
        result << n->id;
    return result;
}

TEST(FilterEmptyFolders, KeepsLeavesAndFoldersWithALeafBelow)
{
    // Only the A chain ends in a leaf, so A, B and C stay. Empty and Inner hold nothing but each
    // other, and Lonely holds nothing. y.com stays as a leaf at its root. The result is the input
    // order with the dropped nodes taken out.
    const std::vector<BookmarkNodePtr> nodes = {
        folder("S:bookmark_bar:A"),
        folder("S:bookmark_bar:A:B", "S:bookmark_bar:A"),
        folder("S:bookmark_bar:A:B:C", "S:bookmark_bar:A:B"),
        leaf("S:bookmark_bar:A:B:C:x.com", "S:bookmark_bar:A:B:C"),
        folder("S:bookmark_bar:Empty"),
        folder("S:bookmark_bar:Empty:Inner", "S:bookmark_bar:Empty"),
        folder("S:other:Lonely"),
        leaf("S:other:y.com"),
    };
    EXPECT_EQ(ids(SyncTreeRules::filterEmptyFolders(nodes)),
              QStringList({"S:bookmark_bar:A", "S:bookmark_bar:A:B", "S:bookmark_bar:A:B:C",
                           "S:bookmark_bar:A:B:C:x.com", "S:other:y.com"}));
}

TEST(FilterEmptyFolders, AParentLoopEndsAndCountsAsEmpty)
{
    // Two folders that name each other as parent: the upward walk must stop rather than loop, and
    // with no leaf in the cycle both are dropped.
    const std::vector<BookmarkNodePtr> nodes = {folder("S:a", QString("S:b")), folder("S:b", QString("S:a"))};
    EXPECT_TRUE(SyncTreeRules::filterEmptyFolders(nodes).empty());
}

TEST(FilterEmptyFolders, OnlyFoldersGoAll)
{
    // With no leaf anywhere nothing survives, not even the top folder.
    const std::vector<BookmarkNodePtr> nodes = {folder("S:bookmark_bar:A"), folder("S:bookmark_bar:A:B", "S:bookmark_bar:A")};
    EXPECT_TRUE(SyncTreeRules::filterEmptyFolders(nodes).empty());
}

TEST(NormalizeIndices, NewerSiblingWinsATieAndRootsCountApart)
{
    // older and newer both claim index 0 under bookmark_bar. newer has the later time, so it keeps
    // 0 and older moves to 1. third's 5 closes up to 2. other is alone under the other root, so
    // its 3 becomes 0.
    const auto older = leaf("S:bookmark_bar:older", std::nullopt, 0, kOld);
    const auto newer = leaf("S:bookmark_bar:newer", std::nullopt, 0, kNew);
    const auto third = leaf("S:bookmark_bar:third", std::nullopt, 5, kOld);
    const auto other = leaf("S:other:first", std::nullopt, 3, kOld);
    QStringList renumbered;
    // The callback hears only nodes whose index changed, which is why newer, already at 0, is
    // missing from the expected list.
    SyncTreeRules::normalizeIndices({older, newer, third, other},
                                 [&](const BookmarkNode &n) { renumbered << n.id + "=" + QString::number(n.index); });
    EXPECT_EQ(newer->index, 0);
    EXPECT_EQ(older->index, 1);
    EXPECT_EQ(third->index, 2);
    EXPECT_EQ(other->index, 0);
    renumbered.sort();
    EXPECT_EQ(renumbered, QStringList({"S:bookmark_bar:older=1", "S:bookmark_bar:third=2", "S:other:first=0"}));
}

TEST(NormalizeIndices, EqualIndexAndTimeGoByIdAndDenseGroupsAreUntouched)
{
    // Same parent, same index, same time: the id decides, so "F:a" takes 0 although b comes first
    // in the input.
    const auto b = leaf("S:bookmark_bar:F:b", QString("S:bookmark_bar:F"), 0);
    const auto a = leaf("S:bookmark_bar:F:a", QString("S:bookmark_bar:F"), 0);
    int calls = 0;
    SyncTreeRules::normalizeIndices({b, a}, [&](const BookmarkNode &) { ++calls; });
    EXPECT_EQ(a->index, 0);
    EXPECT_EQ(b->index, 1);
    // Only b moved (0 to 1), so the callback ran once.
    EXPECT_EQ(calls, 1);
    // A second run over the now dense 0, 1 group changes nothing and calls nothing.
    SyncTreeRules::normalizeIndices({b, a}, [&](const BookmarkNode &) { ++calls; });
    EXPECT_EQ(calls, 1);
}

// Siblings merged from two profiles can stand against their repeat numbers
// ("J:dup2" before "J"): the repeats of a key take their places among
// themselves in number order; other siblings keep theirs, and an id that only
// ends like a repeat (a folder titled "x:dup1") is no repeat.
TEST(NormalizeIndices, RepeatsOfOneKeyTakeTheOrderOfTheirNumbers)
{
    // Builds a node with a title of its own; a URL makes it a leaf, none makes it a folder.
    const auto titled = [](const QString &id, const QString &title, std::optional<QString> url,
                           std::optional<QString> parent, int index) {
        return std::make_shared<BookmarkNode>(BookmarkNode{id, title, url, url ? BookmarkType::leaf : BookmarkType::folder,
                                                           parent, kOld, QString("S"), index});
    };
    const QString f = "S:bookmark_bar:F";
    // The three J folders hold slots 1, 3 and 4; afterwards J has 1, J:dup1 has 3 and J:dup2 has
    // 4. a, b, x:dup1, x and F keep 0, 2, 5, 6 and 7. x:dup1 is titled "x:dup1", not "x", so it is
    // not a repeat of x. Inside F the dup1 leaf swaps with the plain one.
    const std::vector<BookmarkNodePtr> nodes{
        titled("S:bookmark_bar:a.example", "a", "https://a.example/", std::nullopt, 0),
        titled("S:bookmark_bar:J:dup2", "J", std::nullopt, std::nullopt, 1),
        titled("S:bookmark_bar:b.example", "b", "https://b.example/", std::nullopt, 2),
        titled("S:bookmark_bar:J", "J", std::nullopt, std::nullopt, 3),
        titled("S:bookmark_bar:J:dup1", "J", std::nullopt, std::nullopt, 4),
        titled("S:bookmark_bar:x:dup1", "x:dup1", std::nullopt, std::nullopt, 5),
        titled("S:bookmark_bar:x", "x", std::nullopt, std::nullopt, 6),
        titled(f, "F", std::nullopt, std::nullopt, 7),
        titled(f + ":u.example:dup1", "second", "https://u.example/", f, 0),
        titled(f + ":u.example", "first", "https://u.example/", f, 1),
    };
    SyncTreeRules::normalizeIndices(nodes, [](const BookmarkNode &) {});
    // Sorts a copy by group key, then by index, to read each group in its new order. F's children
    // come first because "S:bookmark_bar:F" sorts before "root:bookmark_bar", since 'S' precedes
    // 'r'.
    std::vector<BookmarkNodePtr> ordered = nodes;
    std::stable_sort(ordered.begin(), ordered.end(), [](const BookmarkNodePtr &a, const BookmarkNodePtr &b) {
        return std::pair(SyncTreeRules::siblingGroupKey(*a), a->index) < std::pair(SyncTreeRules::siblingGroupKey(*b), b->index);
    });
    EXPECT_EQ(ids(ordered), QStringList({f + ":u.example", f + ":u.example:dup1", "S:bookmark_bar:a.example",
                                         "S:bookmark_bar:J", "S:bookmark_bar:b.example", "S:bookmark_bar:J:dup1",
                                         "S:bookmark_bar:J:dup2", "S:bookmark_bar:x:dup1", "S:bookmark_bar:x",
                                         "S:bookmark_bar:F"}));
}

TEST(SiblingGroupKey, ParentOrRoot)
{
    // A node with a parent groups under the parent's id. A root-level node groups under "root:"
    // plus its second id section. "::" has an empty second section and falls to "root:unknown".
    EXPECT_EQ(SyncTreeRules::siblingGroupKey(*leaf("S:bookmark_bar:x", QString("S:bookmark_bar:F"))), "S:bookmark_bar:F");
    EXPECT_EQ(SyncTreeRules::siblingGroupKey(*leaf("S:other:x")), "root:other");
    EXPECT_EQ(SyncTreeRules::siblingGroupKey(*leaf("::")), "root:unknown");
}

TEST(WritablePart, KeepsTheRootsTheWriterHoldsAndNodesThatReachThem)
{
    // Only bookmark_bar and other are writable, so the node under synced goes. Gone:d names a
    // parent missing from the list, cannot reach a writable root, and also goes. The output keeps
    // input order.
    const std::vector<BookmarkNodePtr> nodes = {
        folder("S:bookmark_bar:F"),
        leaf("S:bookmark_bar:F:a", "S:bookmark_bar:F"),
        leaf("S:other:b"),
        leaf("S:synced:c"),
        leaf("S:bookmark_bar:Gone:d", "S:bookmark_bar:Gone"),
    };
    QStringList kept;
    for (const BookmarkNode *node : SyncTreeRules::writablePart(nodes, {"bookmark_bar", "other"}))
        kept << node->id;
    EXPECT_EQ(kept, QStringList({"S:bookmark_bar:F", "S:bookmark_bar:F:a", "S:other:b"}));
}

TEST(CompareWithHub, FindsAddsUpdatesDeletesAndOrder)
{
    // The hub holds a, b and c at 0, 1 and 2. The browser has a moved to 1, b renamed, no c, and
    // an extra d. Changes are named by the last id section, and a's move shows only in
    // orderChanged, not as an Update.
    const auto hubA = leaf("S:bookmark_bar:a", std::nullopt, 0);
    const auto hubB = leaf("S:bookmark_bar:b", std::nullopt, 1);
    const auto hubC = leaf("S:bookmark_bar:c", std::nullopt, 2);
    BookmarkNode browserA = *hubA;
    browserA.index = 1; // order only
    BookmarkNode browserB = *hubB;
    browserB.title = "renamed";
    BookmarkNode browserD = *leaf("S:bookmark_bar:d");
    const QHash<QString, const BookmarkNode *> hub = {{hubA->id, hubA.get()}, {hubB->id, hubB.get()}, {hubC->id, hubC.get()}};
    const QHash<QString, const BookmarkNode *> browser = {{browserA.id, &browserA}, {browserB.id, &browserB}, {browserD.id, &browserD}};

    auto found = SyncTreeRules::compareWithHub(browser, hub, false);
    found.changes.sort();
    EXPECT_EQ(found.changes, QStringList({"Add: c", "Delete: d", "Update: b"}));
    EXPECT_TRUE(found.orderChanged);

    // On a first sync the browser's extra d is not deleted but reported in keptLocalTitles.
    const auto first = SyncTreeRules::compareWithHub(browser, hub, true);
    EXPECT_EQ(first.keptLocalTitles, QStringList({"d"}));
    EXPECT_FALSE(first.changes.contains("Delete: d"));

    // Comparing the hub with itself finds no change and no reorder.
    const auto same = SyncTreeRules::compareWithHub(hub, hub, false);
    EXPECT_TRUE(same.changes.isEmpty());
    EXPECT_FALSE(same.orderChanged);
}


// Which of a profile's entries the hub lacks a write keeps where they are, and
// how its other entries count without them. The hub holds "a" and "b" at the
// top of the bar, and "F" with "f".
struct KeptCase {
    const char *name;
    std::vector<BookmarkNodePtr> profile;
    bool firstSync;
    QStringList kept;
    QStringList shifted; // "id=index" of the other entries whose index changes
    // Lets gtest name a failing row by its name field.
    friend void PrintTo(const KeptCase &c, std::ostream *os) { *os << c.name; }
};

class KeptLocalEntries : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptLocalEntries, KeepsWhatTheHubDoesNotTakeAndCountsTheRestWithoutIt)
{
    // The hub side shared by every row: a, b and F at 0, 1 and 2 at the top, and f inside F.
    const std::vector<BookmarkNodePtr> hubNodes = {leaf("S:bookmark_bar:a", std::nullopt, 0),
                                                   leaf("S:bookmark_bar:b", std::nullopt, 1),
                                                   folder("S:bookmark_bar:F", std::nullopt, 2),
                                                   leaf("S:bookmark_bar:F:f", "S:bookmark_bar:F", 0)};
    QHash<QString, const BookmarkNode *> hub;
    for (const BookmarkNodePtr &node : hubNodes)
        hub.insert(node->id, node.get());
    // The copies are all pushed before any address is taken, and the vector is not touched again,
    // so the pointers in browser stay valid.
    std::vector<BookmarkNode> tree;
    for (const BookmarkNodePtr &node : GetParam().profile)
        tree.push_back(*node);
    QHash<QString, const BookmarkNode *> browser;
    for (const BookmarkNode &node : tree)
        browser.insert(node.id, &node);

    const SyncTreeRules::KeptLocal kept = SyncTreeRules::keptLocalEntries(tree, browser, hub, GetParam().firstSync);
    QStringList keptIds(kept.ids.begin(), kept.ids.end());
    keptIds.sort();
    EXPECT_EQ(keptIds, GetParam().kept);
    QStringList shifted;
    // Every non-kept entry in indexWithout must appear in the row's shifted list, so entries whose
    // index would not change must be absent from the map.
    for (auto it = kept.indexWithout.cbegin(); it != kept.indexWithout.cend(); ++it) {
        if (!kept.ids.contains(it.key()))
            shifted << it.key() + "=" + QString::number(it.value());
    }
    shifted.sort();
    EXPECT_EQ(shifted, GetParam().shifted);

    // Passing the kept set back into compareWithHub must keep every kept entry out of the
    // deletions.
    const SyncTreeRules::Differences differences = SyncTreeRules::compareWithHub(browser, hub, GetParam().firstSync, nullptr, kept);
    for (const QString &id : GetParam().kept)
        EXPECT_FALSE(differences.changes.contains("Delete: " + id.section(':', -1))) << id.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptLocalEntries,
    ::testing::Values(
        KeptCase{"anEmptyFolderAmongTheHubsEntries",
                 {leaf("S:bookmark_bar:a", std::nullopt, 0), folder("S:bookmark_bar:E", std::nullopt, 1),
                  leaf("S:bookmark_bar:b", std::nullopt, 2), folder("S:bookmark_bar:F", std::nullopt, 3),
                  leaf("S:bookmark_bar:F:f", "S:bookmark_bar:F", 0)},
                 false, {"S:bookmark_bar:E"}, {"S:bookmark_bar:F=2", "S:bookmark_bar:b=1"}},
        KeptCase{"emptyFoldersInsideEachOther",
                 {folder("S:bookmark_bar:E", std::nullopt, 0), folder("S:bookmark_bar:E:G", "S:bookmark_bar:E", 0),
                  leaf("S:bookmark_bar:a", std::nullopt, 1)},
                 false, {"S:bookmark_bar:E", "S:bookmark_bar:E:G"}, {"S:bookmark_bar:a=0"}},
        KeptCase{"aFolderTheHubEmptiedGoes",
                 {leaf("S:bookmark_bar:a", std::nullopt, 0), folder("S:bookmark_bar:Gone", std::nullopt, 1),
                  leaf("S:bookmark_bar:Gone:g", "S:bookmark_bar:Gone", 0),
                  folder("S:bookmark_bar:Gone:E", "S:bookmark_bar:Gone", 1)},
                 false, {}, {}},
        KeptCase{"aFirstSyncKeepsAllItHolds",
                 {leaf("S:bookmark_bar:x", std::nullopt, 0), leaf("S:bookmark_bar:a", std::nullopt, 1),
                  folder("S:bookmark_bar:L", std::nullopt, 2), leaf("S:bookmark_bar:L:l", "S:bookmark_bar:L", 0)},
                 true, {"S:bookmark_bar:L", "S:bookmark_bar:L:l", "S:bookmark_bar:x"}, {"S:bookmark_bar:a=0"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
