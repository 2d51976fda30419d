/*
 * Tests the bookmark tree model over the hub node fixture. It covers which stored records a
 * profile-set filter or the global mode yields, how siblings are ordered, and how the tree and its
 * visible rows follow expansion. It also covers search, breadcrumbs, reveal, selection and key
 * handling. Most tests clear or reuse the fixture's store, add records, call settle so the model
 * sees the change, then read the model. The helpers flatten results into id or title lists, so one
 * comparison checks both content and order.
 */
#include "HubNodesFixture.h"
#include "models/BrowserConfig.h"
#include "state/BookmarksTreeModel.h"

#include <QLocale>
#include <functional>
#include <QStringList>

using namespace plovermantle;
using namespace plovermantle::test;
using Key = BookmarksTreeModel::Key;

namespace {

// Keeps the nodes' order, so a comparison fails on a wrong order as well as on a wrong member.
QStringList ids(const std::vector<BookmarkNodePtr> &nodes)
{
    QStringList result;
    for (const auto &node : nodes)
        result << node->id;
    return result;
}

QStringList titles(const std::vector<BookmarkNodePtr> &nodes)
{
    QStringList result;
    for (const auto &node : nodes)
        result << node->title;
    return result;
}

// Reads only the top-level elements; children are not walked, so tests compare nested levels by
// passing a children list themselves.
QStringList titles(const std::vector<BookmarkTreeModelElement> &elements)
{
    QStringList result;
    for (const auto &element : elements)
        result << element.title;
    return result;
}

// Indents each visible row by two spaces per depth level, so a depth-1 row titled "Mail" becomes "
// Mail" and one list shows both order and nesting.
QStringList visibleTitles(BookmarksTreeModel &model)
{
    QStringList result;
    for (const auto &row : model.getVisibleNodes())
        result << QString(row.depth * 2, ' ') + row.element->title;
    return result;
}

class BookmarksTreeModelTest : public HubNodesTest {
protected:
    // Built on the fixture's context, so every test's model reads the store that add writes into.
    BookmarksTreeModel model{context};
};

// With nothing stored, every query is empty and no key is handled, not even up or down, which
// select the first row when rows exist.
TEST_F(BookmarksTreeModelTest, EmptyStoreGivesEmptyResults)
{
    EXPECT_TRUE(model.filteredNodes().empty());
    EXPECT_TRUE(model.buildTreeModel().empty());
    EXPECT_TRUE(model.getVisibleNodes().empty());
    model.setSearchQuery("a");
    EXPECT_TRUE(model.filteredFlatNodes().empty());
    for (Key key : {Key::up, Key::down, Key::left, Key::right, Key::returnKey, Key::space, Key::other})
        EXPECT_FALSE(model.handleKey(key));
}

TEST_F(BookmarksTreeModelTest, NodeSetPerSetAndMerged)
{
    // A case gives the stored records, the filter set, and the expected ids and titles in order.
    // Records that leave out the set field land in SET-A, as the first case's expectations show.
    const struct {
        const char *name;
        std::vector<NodeSpec> records;
        QString filter;
        QStringList ids;
        QStringList titles;
    } cases[] = {
        {"per set keeps the set's records in title order",
         {{"bookmark_bar:b", "b", "https://b"}, {"bookmark_bar:a", "a", "https://a"},
          {"bookmark_bar:c", "c", "https://c", std::nullopt, 0, "SET-B"}},
         "SET-A", {"SET-A:bookmark_bar:a", "SET-A:bookmark_bar:b"}, {"a", "b"}},
        {"per set never shows a node without a set",
         {{"bookmark_bar:a", "a", "https://a", std::nullopt, 0, std::nullopt}}, "SET-A", {}, {}},
        {"an unknown set shows nothing", {{"bookmark_bar:a", "a", "https://a"}}, "NO-SET", {}, {}},
        {"global strips the set prefix and keeps bare ids",
         {{"bookmark_bar:a", "a", "https://a"}, {"bookmark_bar:z", "z", "https://z", std::nullopt, 0, std::nullopt}},
         BookmarksTreeModel::kGlobal, {"bookmark_bar:a", "bookmark_bar:z"}, {"a", "z"}},
        {"global keeps the newest copy of a path id",
         {{"bookmark_bar:x", "Old", "https://x", std::nullopt, 0, "SET-A", 5},
          {"bookmark_bar:x", "New", "https://x", std::nullopt, 0, "SET-B", 9}},
         BookmarksTreeModel::kGlobal, {"bookmark_bar:x"}, {"New"}},
        {"global keeps the newest copy also when it is stored first",
         {{"bookmark_bar:x", "New", "https://x", std::nullopt, 0, "SET-A", 9},
          {"bookmark_bar:x", "Old", "https://x", std::nullopt, 0, "SET-B", 5}},
         BookmarksTreeModel::kGlobal, {"bookmark_bar:x"}, {"New"}},
        {"global with equal mtimes keeps the copy whose title sorts later",
         {{"bookmark_bar:x", "Zulu", "https://x", std::nullopt, 0, "SET-A", 5},
          {"bookmark_bar:x", "Alpha", "https://x", std::nullopt, 0, "SET-B", 5}},
         BookmarksTreeModel::kGlobal, {"bookmark_bar:x"}, {"Zulu"}},
        {"global sorts titles by scalar value, case-sensitive",
         {{"other:1", "beta", "https://1"}, {"other:2", "Beta", "https://2"}, {"other:3", QString::fromUtf8("\u00c9"), "https://3"},
          {"other:4", QString::fromUtf8("\U0001F600"), "https://4"}, {"other:5", QString::fromUtf8("\uFF21"), "https://5"}},
         BookmarksTreeModel::kGlobal, {"other:2", "other:1", "other:3", "other:5", "other:4"}, {}},
    };
    // Every stored node is removed first, so records of one case never reach the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &node : context.fetchAll<BookmarkNode>())
            context.remove(node);
        for (const NodeSpec &spec : c.records)
            add(spec);
        // Lets the model take in the store changes before its results are read.
        settle();
        model.setFilterProfileSetId(c.filter);
        EXPECT_EQ(ids(model.filteredNodes()), c.ids);
        // Titles are checked when a case lists them, or when it expects no ids, in which case they
        // must be empty too. The scalar-order case lists ids only.
        if (!c.titles.isEmpty() || c.ids.isEmpty()) {
            EXPECT_EQ(titles(model.filteredNodes()), c.titles);
        }
        for (const auto &node : model.filteredNodes()) {
            // In global mode every returned node has no set id: the copies are detached from their
            // sets.
            if (c.filter == BookmarksTreeModel::kGlobal) {
                EXPECT_FALSE(node->profileSetId);
            }
        }
    }
}

// In the model's starting mode the result is a copy distinct from the stored record that keeps its
// parentId. With a set filter, the stored record itself comes back.
TEST_F(BookmarksTreeModelTest, GlobalCopiesAreDetached)
{
    const BookmarkNodePtr record = add(leaf("bookmark_bar:a", "a", "https://a", "bookmark_bar"));
    const BookmarkNodePtr copy = model.filteredNodes().front();
    EXPECT_NE(copy, record);
    EXPECT_EQ(copy->parentId, "bookmark_bar");
    model.setFilterProfileSetId("SET-A");
    EXPECT_EQ(model.filteredNodes().front(), record);
}

// The model caches its results. This checks that adds and removes still reach the tree, including
// a leaf placed inside an existing folder.
TEST_F(BookmarksTreeModelTest, StoreChangesReachTheCachedResults)
{
    add(folder("bookmark_bar:F", "F", "bookmark_bar"));
    EXPECT_EQ(model.buildTreeModel().size(), 1u);
    add(leaf("bookmark_bar:F:a", "a", "https://a", "bookmark_bar:F"));
    add(leaf("bookmark_bar:b", "b", "https://b", "bookmark_bar", 1));
    settle();
    ASSERT_EQ(model.buildTreeModel().size(), 2u);
    EXPECT_EQ(model.buildTreeModel().front().children->size(), 1u);
    // Removes one stored record; the tree is expected to drop to a single top-level entry.
    context.remove(context.fetchAll<BookmarkNode>().back());
    settle();
    EXPECT_EQ(model.buildTreeModel().size(), 1u);
}

// A pass saves profile settings far more often than it changes nodes: only
// a change of the records makes the shown set again.
TEST_F(BookmarksTreeModelTest, OnlyAChangeOfTheRecordsRebuildsTheShownSet)
{
    // F and its child are stored before the counter is connected, so their rebuild is not counted.
    add({folder("bookmark_bar:F", "F", "bookmark_bar"), leaf("bookmark_bar:F:a", "a", "https://a", "bookmark_bar:F")});
    settle();
    int rebuilt = 0;
    QObject::connect(&model, &BookmarksTreeModel::nodesChanged, [&rebuilt] { ++rebuilt; });
    // Kept to prove that a store change touching no bookmark record hands back the very same tree
    // object.
    const BookmarkTreeModelElement *shown = &model.buildTreeModel().front();

    // A saved profile setting is a store change that leaves every BookmarkNode record as it was.
    context.insert(std::make_shared<BrowserConfig>(BrowserConfig{"c:Default", "c", "C", "Default", "/b"}));
    context.save();
    settle();
    EXPECT_EQ(rebuilt, 0) << "no record changed";
    EXPECT_EQ(&model.buildTreeModel().front(), shown) << "the tree is the one made before";

    const struct {
        const char *name;
        std::function<void()> change;
        QStringList visible;
    } cases[] = {
        {"a title changed in place",
         [this] {
             // Mutates the shared record in place and then only notifies, so the model must notice
             // an edit without any insert or remove.
             context.fetchAll<BookmarkNode>().back()->title = "renamed";
             context.notifyChanged();
         },
         {"F", "  renamed"}},
        {"a record added", [this] { add(leaf("bookmark_bar:b", "b", "https://b", "bookmark_bar", 1)); },
         {"F", "  renamed", "b"}},
        {"a record replaced by an equal one",
         [this] { context.insert(std::make_shared<BookmarkNode>(*context.fetchAll<BookmarkNode>().front())); },
         {"F", "  renamed", "b"}},
        {"a record removed", [this] { context.remove(context.fetchAll<BookmarkNode>().back()); }, {"F", "  renamed"}},
    };
    // F stays expanded through every case, so its child shows as an indented row and the expanded
    // set survives each rebuild.
    model.setExpandedIds({"bookmark_bar:F"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each kind of change, even replacing a record with an equal copy, must emit nodesChanged
        // exactly once.
        rebuilt = 0;
        c.change();
        settle();
        EXPECT_EQ(rebuilt, 1);
        EXPECT_EQ(visibleTitles(model), c.visible);
    }
}

// Sibling order in precedence. First, a title exactly "Deleted by Plovermantle" sorts last
// whatever its kind or index. Then the smaller index comes first, then a folder before a leaf,
// then locale collation.
TEST_F(BookmarksTreeModelTest, SiblingOrder)
{
    // Ties are ordered by the user's locale; the tests use English.
    const QLocale userLocale;
    // Collation depends on the default locale, so the test pins it to US English and restores the
    // user's locale at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        const char *name;
        std::vector<NodeSpec> siblings;
        QStringList order;
    } cases[] = {
        {"deletion folder last whatever its index",
         {folder("other:d", "Deleted by Plovermantle", "other", 0), leaf("other:b", "B", "https://b", "other", 7)},
         {"B", "Deleted by Plovermantle"}},
        {"a deletion-titled bookmark sorts last too",
         {leaf("other:d", "Deleted by Plovermantle", "https://d", "other", 0), leaf("other:b", "B", "https://b", "other", 3)},
         {"B", "Deleted by Plovermantle"}},
        {"another letter case is an ordinary folder",
         {folder("other:d", "deleted by plovermantle", "other", 0), leaf("other:b", "B", "https://b", "other", 7)},
         {"deleted by plovermantle", "B"}},
        {"smaller index first",
         {leaf("other:2", "Two", "https://2", "other", 2), folder("other:f", "Folder", "other", 5),
          leaf("other:1", "One", "https://1", "other", 1)},
         {"One", "Two", "Folder"}},
        {"equal index: folder before leaf",
         {leaf("other:a", "A", "https://a", "other", 1), folder("other:z", "Z", "other", 1)}, {"Z", "A"}},
        {"equal index and type: collation",
         {leaf("other:b", "b", "https://b", "other", 1), leaf("other:a", "A", "https://a", "other", 1),
          leaf("other:c", "C", "https://c", "other", 1)},
         {"A", "b", "C"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty store, so only its own siblings are ordered.
        for (const auto &node : context.fetchAll<BookmarkNode>())
            context.remove(node);
        for (const NodeSpec &spec : c.siblings)
            add(spec);
        settle();
        EXPECT_EQ(titles(model.buildTreeModel()), c.order);
    }
    QLocale::setDefault(userLocale);
}

class TreeShapeTest : public BookmarksTreeModelTest {
protected:
    void SetUp() override
    {
        // Work holds Mail and the folder Docs (with Spec); Empty has no children; Lost's parent
        // other:orphan is never stored.
        add({folder("bookmark_bar:Work", "Work", "bookmark_bar", 0),
             folder("bookmark_bar:Work:Docs", "Docs", "bookmark_bar:Work", 1),
             leaf("bookmark_bar:Work:Docs:spec", "Spec", "https://docs.example/spec", "bookmark_bar:Work:Docs", 0),
             leaf("bookmark_bar:Work:mail", "Mail", "https://mail.example", "bookmark_bar:Work", 0),
             folder("bookmark_bar:Empty", "Empty", "bookmark_bar", 1),
             leaf("other:orphan:x", "Lost", "https://lost.example/Path", "other:orphan", 0),
             leaf("bookmark_bar:news", "News", "https://news.example", "bookmark_bar", 2)});
    }
};

TEST_F(TreeShapeTest, OrphansAreTopLevelAndEmptyFoldersHaveEmptyChildren)
{
    // Work and Lost both have index 0, so the folder comes first; Empty has index 1 and News index
    // 2.
    const auto &tree = model.buildTreeModel();
    // Work and the orphan share index 0: the folder comes first.
    EXPECT_EQ(titles(tree), QStringList({"Work", "Lost", "Empty", "News"}));
    const auto &empty = tree[2];
    // A folder without children gets an empty children list, while a leaf such as News gets none
    // at all.
    ASSERT_TRUE(empty.children);
    EXPECT_TRUE(empty.children->empty());
    EXPECT_FALSE(tree[3].children);
    // Mail at index 0 precedes the folder Docs at index 1: index outranks folder-before-leaf.
    EXPECT_EQ(titles(*tree[0].children), QStringList({"Mail", "Docs"}));
}

TEST_F(TreeShapeTest, VisibleNodesFollowExpansion)
{
    EXPECT_EQ(visibleTitles(model), QStringList({"Work", "Lost", "Empty", "News"}));
    // Docs is expanded but its parent Work is collapsed, so no new rows appear.
    model.setExpandedIds({"bookmark_bar:Work:Docs"});
    EXPECT_EQ(visibleTitles(model), QStringList({"Work", "Lost", "Empty", "News"}));
    // Once Work opens, the earlier expansion of Docs takes effect and Spec shows at depth 2.
    model.toggleExpanded("bookmark_bar:Work");
    EXPECT_EQ(visibleTitles(model), QStringList({"Work", "  Mail", "  Docs", "    Spec", "Lost", "Empty", "News"}));
    // An expanded folder with no children adds no rows, so the count stays at 7.
    model.toggleExpanded("bookmark_bar:Empty");
    EXPECT_EQ(model.getVisibleNodes().size(), 7u);
}

// Searches are trimmed and case-insensitive, and match a title or a URL. Results are flat, include
// folders, and are listed by title: "empty shows all" runs from Docs to Work.
TEST_F(TreeShapeTest, SearchInTitlesAndUrls)
{
    const struct {
        const char *name;
        QString query;
        QStringList titles;
    } cases[] = {
        {"empty shows all", "", {"Docs", "Empty", "Lost", "Mail", "News", "Spec", "Work"}},
        {"blanks show all", "  \n ", {"Docs", "Empty", "Lost", "Mail", "News", "Spec", "Work"}},
        {"title, any case", "WOR", {"Work"}},
        {"url only, typed in capitals", "DOCS.EXAMPLE", {"Spec"}},
        {"url upper case in the record", "path", {"Lost"}},
        {"trimmed", "  news ", {"News"}},
        {"nothing", "absent", {}},
        {"title or url", "ma", {"Mail"}},
    };
    // The queries run with the SET-A filter; the same records match there too.
    model.setFilterProfileSetId("SET-A");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        model.setSearchQuery(c.query);
        EXPECT_EQ(titles(model.filteredFlatNodes()), c.titles);
    }
}

// "CAFE" followed by a combining acute accent matches the stored precomposed "Café". The match
// ignores case and treats canonically equivalent forms as equal.
TEST_F(BookmarksTreeModelTest, SearchMatchesCanonicallyEquivalentText)
{
    add(leaf("other:cafe", QString::fromUtf8("Caf\u00e9"), "https://cafe", "other"));
    model.setSearchQuery(QString::fromUtf8("CAFE\u0301"));
    EXPECT_EQ(model.filteredFlatNodes().size(), 1u);
}

// The path joins ancestor titles with " > " and reads "Root" when there are none, as for a
// top-level node or an orphan. The list holds the ancestors from the top down, without the node
// itself.
TEST_F(TreeShapeTest, Breadcrumbs)
{
    const struct {
        const char *name;
        QString filter;
        QString id;
        QString path;
        QStringList ancestors;
    } cases[] = {
        {"two ancestors", BookmarksTreeModel::kGlobal, "bookmark_bar:Work:Docs:spec", "Work > Docs",
         {"bookmark_bar:Work", "bookmark_bar:Work:Docs"}},
        {"top level", BookmarksTreeModel::kGlobal, "bookmark_bar:Work", "Root", {}},
        {"orphan", BookmarksTreeModel::kGlobal, "other:orphan:x", "Root", {}},
        {"per set uses hub ids", "SET-A", "SET-A:bookmark_bar:Work:mail", "Work", {"SET-A:bookmark_bar:Work"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Node lookup uses the current mode's ids, hence the set-prefixed ids in the per-set case.
        model.setFilterProfileSetId(c.filter);
        const BookmarkNodePtr node = model.node(c.id);
        ASSERT_TRUE(node);
        EXPECT_EQ(model.getBreadcrumbPath(*node), c.path);
        EXPECT_EQ(ids(model.getBreadcrumbsList(*node)), c.ancestors);
    }
}

// A node whose parent is itself yields a breadcrumb of just its own title instead of walking
// forever, and the tree holds no entry for it.
TEST_F(BookmarksTreeModelTest, BreadcrumbsEndOnADamagedParentChain)
{
    add(NodeSpec{"other:loop", "Loop", std::nullopt, QString("other:loop")});
    model.setFilterProfileSetId("SET-A");
    const BookmarkNodePtr node = model.filteredNodes().front();
    EXPECT_EQ(model.getBreadcrumbPath(*node), "Loop");
    EXPECT_EQ(model.buildTreeModel().size(), 0u);
}

// The SET-A expansion is dropped: expandAll leaves exactly the three folder ids of the current
// mode.
TEST_F(TreeShapeTest, ExpandAllReplacesTheExpandedSet)
{
    model.setFilterProfileSetId("SET-A");
    model.setExpandedIds({"SET-A:bookmark_bar:Work"});
    model.setFilterProfileSetId(BookmarksTreeModel::kGlobal);
    model.expandAll();
    EXPECT_EQ(model.expandedIds(),
              QSet<QString>({"bookmark_bar:Work", "bookmark_bar:Work:Docs", "bookmark_bar:Empty"}));
}

// Reveal adds every ancestor to the expanded set and keeps the ids already there (Empty). It
// leaves the revealed folder itself closed, selects the node and clears the search.
TEST_F(TreeShapeTest, RevealExpandsAncestorsSelectsAndClearsTheSearch)
{
    const struct {
        const char *name;
        QString id;
        QSet<QString> expanded;
    } cases[] = {
        {"deep", "bookmark_bar:Work:Docs:spec", {"bookmark_bar:Empty", "bookmark_bar:Work", "bookmark_bar:Work:Docs"}},
        {"a folder is not expanded itself", "bookmark_bar:Work:Docs", {"bookmark_bar:Empty", "bookmark_bar:Work"}},
        {"top level expands nothing", "bookmark_bar:news", {"bookmark_bar:Empty"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        model.setExpandedIds({"bookmark_bar:Empty"});
        // A search is set before each reveal so that its clearing can be checked.
        model.setSearchQuery("spec");
        model.revealInTree(*model.node(c.id));
        EXPECT_EQ(model.expandedIds(), c.expanded);
        EXPECT_EQ(model.selectedId(), c.id);
        EXPECT_EQ(model.searchQuery(), "");
        EXPECT_EQ(model.selectedNode()->id, c.id);
    }
}

// The selected id is kept across a mode change, but in the SET-A id space the global id resolves
// to no node.
TEST_F(TreeShapeTest, SelectionFromTheOtherModeMatchesNothing)
{
    model.setSelectedId("bookmark_bar:news");
    EXPECT_TRUE(model.selectedNode());
    model.setFilterProfileSetId("SET-A");
    EXPECT_FALSE(model.selectedNode());
    EXPECT_EQ(model.selectedId(), "bookmark_bar:news");
}

TEST(BookmarksTreeModelUrls, ParsedUrl)
{
    // A missing value, an empty string, and a string with a space and broken percent escapes all
    // give no URL.
    EXPECT_TRUE(BookmarksTreeModel::parsedUrl(QString("https://example.com/a?b#c")));
    EXPECT_FALSE(BookmarksTreeModel::parsedUrl(std::nullopt));
    EXPECT_FALSE(BookmarksTreeModel::parsedUrl(QString("")));
    EXPECT_FALSE(BookmarksTreeModel::parsedUrl(QString("http://exa mple.com/%%")));
}

// F (folder: a, Empty), B, X (bad URL), all in the bookmark bar.
class KeyboardTest : public BookmarksTreeModelTest {
protected:
    void SetUp() override
    {
        add({folder("bookmark_bar:F", "F", "bookmark_bar", 0),
             leaf("bookmark_bar:F:a", "a", "https://a.example", "bookmark_bar:F", 0),
             folder("bookmark_bar:F:Empty", "Empty", "bookmark_bar:F", 1),
             leaf("bookmark_bar:B", "B", "https://b.example", "bookmark_bar", 1),
             leaf("bookmark_bar:X", "X", "http://exa mple.com/%%", "bookmark_bar", 2)});
        // Records each opened URL as text, so the tests can see what a key opened.
        model.setUrlOpener([this](const QUrl &url) { opened << url.toString(); });
    }
    QStringList opened;
};

// Rows in view are F, B, X with F collapsed, and F, a, Empty, B, X with F expanded. Up or down
// with no selection picks F. Left on a top-level row selects the root id, which has no row; from
// there down picks F and left is not handled.
TEST_F(KeyboardTest, Navigation)
{
    const QString F = "bookmark_bar:F", a = "bookmark_bar:F:a", E = "bookmark_bar:F:Empty", B = "bookmark_bar:B",
                  X = "bookmark_bar:X";
    const struct {
        const char *name;
        std::optional<QString> selected;
        QSet<QString> expanded;
        Key key;
        bool handled;
        std::optional<QString> selectedAfter;
        QSet<QString> expandedAfter;
        QStringList opened;
    } cases[] = {
        {"down without selection selects the first", {}, {}, Key::down, true, F, {}, {}},
        {"up without selection selects the first", {}, {}, Key::up, true, F, {}, {}},
        {"left without selection is ignored", {}, {}, Key::left, false, {}, {}, {}},
        {"right without selection is ignored", {}, {}, Key::right, false, {}, {}, {}},
        {"return without selection is ignored", {}, {}, Key::returnKey, false, {}, {}, {}},
        {"space without selection is ignored", {}, {}, Key::space, false, {}, {}, {}},
        {"other keys are ignored", F, {}, Key::other, false, F, {}, {}},
        {"up on the first row stays", F, {}, Key::up, true, F, {}, {}},
        {"down on the last row stays", X, {}, Key::down, true, X, {}, {}},
        {"down skips a collapsed folder's children", F, {}, Key::down, true, B, {}, {}},
        {"down enters an expanded folder", F, {F}, Key::down, true, a, {F}, {}},
        {"up leaves a folder's children", B, {F}, Key::up, true, E, {F}, {}},
        {"right expands a collapsed folder", F, {}, Key::right, true, F, {F}, {}},
        {"right on an expanded folder selects its first child", F, {F}, Key::right, true, a, {F}, {}},
        {"right on an expanded empty folder changes nothing", E, {F, E}, Key::right, true, E, {F, E}, {}},
        {"right on a leaf changes nothing", a, {F}, Key::right, true, a, {F}, {}},
        {"left collapses an expanded folder", F, {F}, Key::left, true, F, {}, {}},
        {"left on a child selects its parent", a, {F}, Key::left, true, F, {F}, {}},
        {"left on a top-level row selects the missing root", B, {}, Key::left, true, "bookmark_bar", {}, {}},
        {"down from a selection outside the tree selects the first", "bookmark_bar", {}, Key::down, true, F, {}, {}},
        {"left from a selection outside the tree is ignored", "bookmark_bar", {}, Key::left, false, "bookmark_bar", {}, {}},
        {"return toggles a folder open", F, {}, Key::returnKey, true, F, {F}, {}},
        {"space toggles a folder closed", F, {F}, Key::space, true, F, {}, {}},
        {"return opens a bookmark", B, {}, Key::returnKey, true, B, {}, {"https://b.example"}},
        {"space opens a bookmark", a, {F}, Key::space, true, a, {F}, {"https://a.example"}},
        {"return on a bad URL is consumed and does nothing", X, {}, Key::returnKey, true, X, {}, {}},
    };
    // Selection, expansion and the opened list are set afresh for every case, so no state carries
    // over.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        model.setSelectedId(c.selected);
        model.setExpandedIds(c.expanded);
        // Return on the malformed URL is handled yet opens nothing, as parsedUrl gives no URL for
        // it.
        EXPECT_EQ(model.handleKey(c.key), c.handled);
        EXPECT_EQ(model.selectedId(), c.selectedAfter);
        EXPECT_EQ(model.expandedIds(), c.expandedAfter);
        EXPECT_EQ(opened, c.opened);
    }
}

} // namespace
