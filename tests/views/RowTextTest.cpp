#include "HubNodesFixture.h"
#include "state/BookmarksTreeModel.h"
#include "views/ActivityList.h"
#include "views/BookmarkSearchList.h"
#include "views/BookmarkTreeComponents.h"

#include <QImage>
#include <QUuid>
#include <functional>

using namespace plovermantle;
using namespace plovermantle::test;

namespace {

// Text drawn by hand in list rows keeps what lies below the baseline: an
// underscore at the end of a text must change the painted row. (Drawn in a
// box of the font's rounded height, "wiki/Ada_Lovelace" read
// "wiki/Ada Lovelace" in the search results.)
class RowTextTest : public HubNodesTest {
protected:
    // The list's first row as painted, the text under test ending in `ending`.
    using Render = std::function<QImage(const QString &ending)>;

    static QImage paintedRow(VirtualRowList &list, int row = 0)
    {
        list.resize(300, 200);
        list.relayout();
        return list.viewport()->grab(list.rowRect(row)).toImage();
    }

    // The search list's row of `entry`, the only node stored; a blank
    // search finds every node.
    QImage searchRow(const NodeSpec &entry)
    {
        for (const BookmarkNodePtr &node : context.fetchAll<BookmarkNode>())
            context.remove(node);
        add(entry);
        settle();
        BookmarksTreeModel model(context);
        model.setSearchQuery(" ");
        BookmarkSearchList list(model);
        return paintedRow(list);
    }

    // A search list with one result: a bookmark in a folder.
    QImage searchRow(const QString &title, const QString &url, const QString &folderTitle)
    {
        for (const BookmarkNodePtr &node : context.fetchAll<BookmarkNode>())
            context.remove(node);
        add({folder("bookmark_bar:f", folderTitle, "bookmark_bar"), leaf("bookmark_bar:f:x", title, url, "bookmark_bar:f")});
        settle();
        BookmarksTreeModel model(context);
        model.setSearchQuery("x");
        BookmarkSearchList list(model);
        return paintedRow(list, list.rowCount() - 1);
    }
};

TEST_F(RowTextTest, AnUnderscoreAtTheEndShowsInEveryPaintedRow)
{
    const struct {
        const char *name;
        Render render;
    } cases[] = {
        {"search result title", [this](const QString &e) { return searchRow("x" + e, "https://x.example/", "F"); }},
        {"search result URL", [this](const QString &e) { return searchRow("x", "https://x.example/wiki/Ada" + e, "F"); }},
        {"search result path", [this](const QString &e) { return searchRow("x", "https://x.example/", "Folder" + e); }},
        {"tree row title",
         [this](const QString &e) {
             for (const BookmarkNodePtr &node : context.fetchAll<BookmarkNode>())
                 context.remove(node);
             add(leaf("bookmark_bar:x", "Ada" + e, "https://x.example/", "bookmark_bar"));
             settle();
             BookmarksTreeModel model(context);
             BookmarkTreeList list(model);
             return paintedRow(list);
         }},
        {"activity row title",
         [](const QString &e) {
             ActivityList list;
             list.setRecords({DiffRecord{QUuid::createUuid(), "Add: Ada" + e, {}, {}, {}, {}, true, std::nullopt}},
                             false, {});
             return paintedRow(list);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.render("_") != c.render("")) << "the underscore is cut off";
    }
}

// An untitled entry shows in the search results what its tree line shows:
// its URL, else "Untitled".
TEST_F(RowTextTest, UntitledEntriesShowTheTitleTheTreeShows)
{
    const QString url = QStringLiteral("https://x.example/untitled");
    const struct {
        const char *name;
        NodeSpec untitled;
        NodeSpec titled;
    } cases[] = {
        {"bookmark with a URL", leaf("bookmark_bar:x", "", url, "bookmark_bar"),
         leaf("bookmark_bar:x", url, url, "bookmark_bar")},
        {"bookmark with an empty URL", leaf("bookmark_bar:x", "", "", "bookmark_bar"),
         leaf("bookmark_bar:x", "Untitled", "", "bookmark_bar")},
        {"folder", folder("bookmark_bar:f", "", "bookmark_bar"), folder("bookmark_bar:f", "Untitled", "bookmark_bar")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownTitle(c.untitled.title, c.untitled.url), c.titled.title);
        EXPECT_TRUE(searchRow(c.untitled) == searchRow(c.titled));
    }
}

} // namespace
