/*
 * Tests BookmarksTreeView, the window that joins a sidebar with a detail pane. The sidebar shows
 * the tree list, the search list or an empty state, under a row of set chips. The fixture adds two
 * profile sets and a small tree on top of HubStateTest's model and context, saves them, and builds
 * the view with a URL opener that records. Tests send keys and clicks, then check the view's
 * BookmarksTreeModel: selection, expansion, search and set filter. Pane changes land only on a
 * later turn of the event loop, so tests call nextTurn or processEvents before checking the pane.
 * Further tests cover tab order, focus kept across rebuilt chips and panes, row geometry, deferred
 * set deletion, and rebuilding the pane only when what it shows changes.
 */
#include "../state/HubStateFixture.h"
#include "TabWalk.h"
#include "views/BookmarkSearchList.h"
#include "views/BookmarkTreeComponents.h"
#include "views/BookmarkTreeDetailView.h"
#include "views/BookmarksTreeView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>

using namespace plovermantle;
using namespace plovermantle::test;

namespace {

// In the global tree the tests expect ids without this set prefix, e.g. bookmark_bar:Folder; once
// the tree is filtered to a set, the full prefixed id is used, as kNews is.
const QString kSetA = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
const QString kSetB = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");
const QString kNews = kSetA + ":bookmark_bar:news.example";

// Set 1: bookmark bar > Folder > Alpha (a link); News. Set 2: Beta.
class BookmarksTreeViewTest : public HubStateTest {
protected:
    void SetUp() override
    {
        addSet(kSetA, "Set 1");
        addSet(kSetB, "Set 2");
        auto folder = addNode(kSetA + ":bookmark_bar:Folder", "Folder", kSetA, std::nullopt, kSetA + ":bookmark_bar");
        folder->type = BookmarkType::folder;
        addNode(kSetA + ":bookmark_bar:Folder:alpha.example", "Alpha", kSetA, "https://alpha.example",
                folder->id);
        auto news = addNode(kSetA + ":bookmark_bar:news.example", "News", kSetA, "https://news.example",
                            kSetA + ":bookmark_bar");
        // Index 1 puts News after Folder, so the global rows are Folder, News and Beta.
        news->index = 1;
        addNode(kSetB + ":bookmark_bar:beta.example", "Beta", kSetB, "https://beta.example", kSetB + ":bookmark_bar");
        // Saved before the view is built, so the view reads the records from the start.
        context.save();
        makeView();
    }

    void makeView()
    {
        view = std::make_unique<BookmarksTreeView>(model, context);
        // The opener is set on the view's own model, which tree() returns.
        view->model().setUrlOpener([this](const QUrl &url) { opened << url.toString(); });
        view->resize(700, 500);
        view->show();
        // Lets the view finish its first load and layout before any test looks at it.
        QCoreApplication::processEvents();
    }

    // The turn of the event loop after a change, without the deletions a
    // loop would also run.
    static void nextTurn() { QCoreApplication::sendPostedEvents(); }

    // Sends a key press to the widget; true when something consumed it.
    static bool press(QWidget *widget, int key)
    {
        // A key event starts out accepted, so it is ignored before sending; afterwards
        // isAccepted() is true only if a handler took it.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        event.ignore();
        QCoreApplication::sendEvent(widget, &event);
        return event.isAccepted();
    }

    BookmarksTreeModel &tree() { return view->model(); }

    // Set 1 shown, News selected, and a Chrome profile in the set, whose
    // status the detail pane shows.
    BrowserConfigPtr showNewsBesideAProfile()
    {
        // Saved at once, so the pane built for the selection sees this profile among the
        // configurations.
        const BrowserConfigPtr chrome = addConfig(kChrome, "Default", true, kSetA);
        context.save();
        tree().setFilterProfileSetId(kSetA);
        tree().setSelectedId(kNews);
        nextTurn();
        return chrome;
    }

    std::unique_ptr<BookmarksTreeView> view;
    QStringList opened;
};

TEST_F(BookmarksTreeViewTest, AppearanceHandsOverTheStoreAndRescans)
{
    // Clearing the model's context and then showing the view again must give the context back to
    // the model.
    model.setModelContext(nullptr);
    view->hide();
    view->show();
    EXPECT_EQ(model.modelContext(), &context);
}

TEST_F(BookmarksTreeViewTest, GlobalTreeAndPlaceholderAtFirst)
{
    // At first no selection exists, so the placeholder stands where the detail pane goes, and in
    // the global view there is no delete button.
    EXPECT_EQ(view->sidebarContent(), view->treeList());
    EXPECT_EQ(view->treeList()->rowCount(), 3); // Folder, News, Beta
    EXPECT_FALSE(view->detailView());
    EXPECT_FALSE(view->deleteSetButton());
    EXPECT_EQ(view->globalChip()->toolTip(), "Global Bookmarks");
    ASSERT_EQ(view->setChips().size(), 2);
    EXPECT_EQ(view->setChips()[0]->toolTip(), "Set 1");
    EXPECT_TRUE(view->expandAllButton()->isVisible());
    EXPECT_FALSE(view->countLabel()->isVisible());
}

TEST_F(BookmarksTreeViewTest, KeyboardDrivesTheTreeAndTheDetail)
{
    BookmarkTreeList *list = view->treeList();
    // Left with nothing selected is ignored.
    EXPECT_FALSE(press(list, Qt::Key_Left)) << "nothing selected";
    EXPECT_TRUE(press(list, Qt::Key_Down));
    // Down selects the first row.
    EXPECT_EQ(tree().selectedId(), "bookmark_bar:Folder");
    nextTurn();
    ASSERT_TRUE(view->detailView());
    // Right on a collapsed folder expands it: the rows become Folder, Alpha, News, Beta.
    EXPECT_TRUE(press(list, Qt::Key_Right));
    EXPECT_TRUE(tree().isExpanded("bookmark_bar:Folder"));
    EXPECT_EQ(list->rowCount(), 4);
    // Right on an expanded folder moves into its first child.
    EXPECT_TRUE(press(list, Qt::Key_Right));
    EXPECT_EQ(tree().selectedId(), "bookmark_bar:Folder:alpha.example");
    EXPECT_TRUE(press(list, Qt::Key_Return));
    EXPECT_EQ(opened, QStringList({"https://alpha.example"}));
    // Left on a child selects its parent; Space then collapses the folder.
    EXPECT_TRUE(press(list, Qt::Key_Left));
    EXPECT_EQ(tree().selectedId(), "bookmark_bar:Folder");
    EXPECT_TRUE(press(list, Qt::Key_Space));
    EXPECT_FALSE(tree().isExpanded("bookmark_bar:Folder"));
    EXPECT_TRUE(press(list, Qt::Key_Left));
    // The selected id is not a row, so no node is shown and the placeholder returns.
    EXPECT_EQ(tree().selectedId(), "bookmark_bar") << "a top-level row selects its missing parent";
    nextTurn();
    EXPECT_FALSE(view->detailView()) << "the placeholder shows";
    EXPECT_TRUE(press(list, Qt::Key_Up));
    EXPECT_EQ(tree().selectedId(), "bookmark_bar:Folder");
    // Letter keys are left to other handlers.
    EXPECT_FALSE(press(list, Qt::Key_A));
}

TEST_F(BookmarksTreeViewTest, TabReachesEveryControlInOrderAndEachShowsItsFocus)
{
    // Filtered to a set with a bookmark selected, so the delete button and the pane's buttons
    // exist and join the tab order.
    tree().setFilterProfileSetId(kSetA);
    tree().setSelectedId(kSetA + ":bookmark_bar:news.example");
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->detailView());
    ASSERT_TRUE(view->deleteSetButton());

    std::vector<QWidget *> controls{view->searchField(), view->globalChip()};
    for (QAbstractButton *chip : view->setChips())
        controls.push_back(chip);
    controls.insert(controls.end(),
                    {view->deleteSetButton(), view->expandAllButton(), view->collapseAllButton(), view->treeList()});
    // Only the pane's buttons that can be visible count; hidden ones take no focus.
    for (QAbstractButton *button : view->detailView()->findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(view.get()))
            controls.push_back(button);
    }
    // The expected order runs from the search field through the chips, the delete, expand-all and
    // collapse-all buttons and the tree, then into the pane.
    expectTabOrder(walkTab(*view), controls);
}

// The chips are made anew for the shown set: the focus moves to the new
// chip of the set the user pressed Space on, and Tab goes on from there.
TEST_F(BookmarksTreeViewTest, SpaceOnAChipLeavesTheFocusOnItAndTabGoesOnInOrder)
{
    view->activateWindow();
    // Focus and key clicks need the window to be active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->setChips()[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->setChips()[1], Qt::Key_Space);
    EXPECT_EQ(tree().filterProfileSetId(), kSetB);
    // The chips are rebuilt, yet focus must already sit on the new chip at the same index.
    ASSERT_EQ(QApplication::focusWidget(), view->setChips()[1]);
    QCoreApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The delete button exists only while a set is shown, so Tab from the set's chip reaches it.
    EXPECT_EQ(QApplication::focusWidget(), view->deleteSetButton());

    view->globalChip()->setFocus(Qt::BacktabFocusReason);
    QTest::keyClick(view->globalChip(), Qt::Key_Space);
    EXPECT_EQ(tree().filterProfileSetId(), BookmarksTreeModel::kGlobal);
    ASSERT_EQ(QApplication::focusWidget(), view->globalChip());
    QCoreApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Back in the global view the delete button is gone, so Tab from the global chip lands on the
    // first set chip.
    EXPECT_EQ(QApplication::focusWidget(), view->setChips()[0]);
}

// The tree shows which row the keys act on while it has the focus: the
// selected row, or the first while none is selected.
TEST_F(BookmarksTreeViewTest, TheFocusedTreeMarksTheRowTheKeysActOn)
{
    BookmarkTreeList *list = view->treeList();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Grabs each row's pixels so the test can compare how rows are drawn with and without focus.
    const auto rows = [list] {
        QList<QImage> images;
        for (int row = 0; row < list->rowCount(); ++row)
            images << list->viewport()->grab(list->lineRect(row)).toImage();
        return images;
    };
    for (const std::optional<QString> &selected : {std::optional<QString>(), std::optional<QString>("bookmark_bar:news.example")}) {
        SCOPED_TRACE(selected.value_or("none").toStdString());
        tree().setSelectedId(selected);
        view->searchField()->setFocus();
        const QList<QImage> unfocused = rows();
        list->setFocus();
        const QList<QImage> focused = rows();
        // With nothing selected the keys act on row 0; otherwise on News, at its visible index in
        // the global tree.
        const int current = selected ? tree().visibleIndex(*selected) : 0;
        for (int row = 0; row < list->rowCount(); ++row)
            EXPECT_EQ(focused[row] != unfocused[row], row == current) << "row " << row;
    }
}

TEST_F(BookmarksTreeViewTest, ClicksOnRows)
{
    BookmarkTreeList *list = view->treeList();
    // The chevron toggles expansion without selecting.
    const QPoint chevron = list->chevronRect(0).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, chevron);
    EXPECT_TRUE(tree().isExpanded("bookmark_bar:Folder"));
    EXPECT_FALSE(tree().selectedId()) << "the chevron does not select";
    // The chevron turns over kAnimationMs; waiting 100 ms longer lets it settle at 90 degrees.
    QTest::qWait(BookmarkTreeList::kAnimationMs + 100);
    EXPECT_DOUBLE_EQ(list->chevronAngle("bookmark_bar:Folder"), 90.0);

    // 40 pixels to the right of the row's centre lands on the title, away from the chevron.
    const QPoint folderTitle = list->lineRect(0).center() + QPoint(40, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, folderTitle);
    EXPECT_EQ(tree().selectedId(), "bookmark_bar:Folder");
    EXPECT_TRUE(tree().isExpanded("bookmark_bar:Folder")) << "a click on the title does not toggle";

    // A double click on a folder title toggles it: collapsed now, then expanded again, giving four
    // rows.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, folderTitle);
    EXPECT_FALSE(tree().isExpanded("bookmark_bar:Folder"));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, folderTitle);
    ASSERT_EQ(list->rowCount(), 4);

    const QPoint alpha = list->lineRect(1).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, alpha);
    // A double click on a link opens it.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, alpha);
    EXPECT_EQ(tree().selectedId(), "bookmark_bar:Folder:alpha.example");
    EXPECT_EQ(opened, QStringList({"https://alpha.example"}));
}

TEST_F(BookmarksTreeViewTest, RowGeometry)
{
    BookmarkTreeList *list = view->treeList();
    // Expanded so that a child row exists between the two top-level rows.
    tree().setExpandedIds({"bookmark_bar:Folder"});
    const QRect folder = list->lineRect(0);
    const QRect child = list->lineRect(1);
    EXPECT_EQ(folder.left(), 10);
    EXPECT_EQ(child.left() - folder.left(), 14);
    EXPECT_EQ(list->chevronRect(0).left() - folder.left(), 6);
    EXPECT_EQ(list->chevronRect(0).size(), QSize(20, 20));
    EXPECT_EQ(child.top(), folder.bottom() + 1) << "no space inside a folder";
    // Row 2 is News, after Alpha: top-level rows are set 4 pixels apart, while a folder's child
    // follows it directly.
    EXPECT_EQ(list->lineRect(2).top(), child.bottom() + 1 + 4) << "4 between top-level rows";
}

TEST_F(BookmarksTreeViewTest, SearchListCountMenuAndReveal)
{
    // The search ignores case: "ALPHA" finds Alpha.
    QTest::keyClicks(view->searchField(), "ALPHA");
    EXPECT_EQ(tree().searchQuery(), "ALPHA");
    EXPECT_EQ(view->sidebarContent(), view->searchList());
    EXPECT_EQ(view->countLabel()->text(), "1 found");
    EXPECT_TRUE(view->countLabel()->isVisible());
    EXPECT_FALSE(view->expandAllButton()->isVisible());
    EXPECT_TRUE(view->clearSearchButton()->isVisible());

    // The test takes ownership of the menu the list returns.
    std::unique_ptr<QMenu> menu(view->searchList()->contextMenu(0));
    QStringList items;
    for (QAction *action : menu->actions())
        items << action->text();
    EXPECT_EQ(items, QStringList({"Open in Browser", "Copy URL", "Copy ID", "Reveal in Tree"}));
    menu->actions()[2]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "bookmark_bar:Folder:alpha.example");
    menu->actions()[1]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://alpha.example");
    menu->actions()[0]->trigger();
    EXPECT_EQ(opened, QStringList({"https://alpha.example"}));
    // Reveal clears the search, brings back the tree, selects the node and expands its ancestor
    // folder.
    menu->actions()[3]->trigger();
    EXPECT_EQ(view->searchField()->text(), "");
    EXPECT_EQ(view->sidebarContent(), view->treeList());
    EXPECT_EQ(tree().selectedId(), "bookmark_bar:Folder:alpha.example");
    EXPECT_TRUE(tree().isExpanded("bookmark_bar:Folder"));
    nextTurn();
    ASSERT_TRUE(view->detailView());

    // A query of spaces keeps the search list and matches all four nodes.
    view->searchField()->setText("   ");
    EXPECT_EQ(view->sidebarContent(), view->searchList());
    EXPECT_EQ(view->countLabel()->text(), "4 found");
    QTest::mouseClick(view->clearSearchButton(), Qt::LeftButton);
    EXPECT_EQ(view->searchField()->text(), "");
}

TEST_F(BookmarksTreeViewTest, SearchMenuOfAFolderHasNoUrlItems)
{
    // A folder has no URL, so the menu leaves out Open and Copy URL.
    view->searchField()->setText("folder");
    std::unique_ptr<QMenu> menu(view->searchList()->contextMenu(0));
    QStringList items;
    for (QAction *action : menu->actions())
        items << action->text();
    EXPECT_EQ(items, QStringList({"Copy ID", "Reveal in Tree"}));
}

TEST_F(BookmarksTreeViewTest, ClickOnASearchResultSelectsIt)
{
    // "e" matches all four nodes, so row 1 exists.
    view->searchField()->setText("e");
    BookmarkSearchList *list = view->searchList();
    ASSERT_EQ(list->rowCount(), 4);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->rowRect(1).center());
    EXPECT_EQ(tree().selectedId(), tree().filteredFlatNodes()[1]->id);
    nextTurn();
    EXPECT_TRUE(view->detailView());
}

TEST_F(BookmarksTreeViewTest, DeletingTheShownSet)
{
    QTest::mouseClick(view->setChips()[0], Qt::LeftButton);
    EXPECT_EQ(tree().filterProfileSetId(), kSetA);
    ASSERT_TRUE(view->deleteSetButton());
    EXPECT_EQ(view->deleteSetButton()->toolTip(), "Delete selected Profile Set");
    // Set 1 alone shows two rows, Folder and News.
    EXPECT_EQ(view->treeList()->rowCount(), 2);
    tree().setSelectedId(kSetA + ":bookmark_bar:news.example");
    nextTurn();
    ASSERT_TRUE(view->detailView());

    QTest::mouseClick(view->deleteSetButton(), Qt::LeftButton);
    EXPECT_EQ(tree().filterProfileSetId(), BookmarksTreeModel::kGlobal);
    EXPECT_FALSE(tree().selectedId());
    EXPECT_FALSE(view->deleteSetButton()) << "the button goes at once";
    // The button goes and the filter resets at once, but the record is still there: the deletion
    // is queued on the event loop.
    EXPECT_EQ(context.fetchAll<ProfileSet>().size(), 2u) << "the deletion waits for the event loop";

    // After two turns of the loop the deletion and the view's reload have both run.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->detailView());
    const auto sets = context.fetchAll<ProfileSet>();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets.front()->id, kSetB);
    EXPECT_EQ(view->setChips().size(), 1);
    // Set 1's nodes go with it, leaving Beta alone.
    EXPECT_EQ(view->treeList()->rowCount(), 1) << "only Set 2's bookmark is left";
}

// Counts the detail panes a window builds.
class PaneCount : public QObject {
public:
    // Watches the widget that holds the placeholder, the column where panes are built.
    explicit PaneCount(BookmarksTreeView &view) : m_column(view.placeholder()->parentWidget())
    {
        m_column->installEventFilter(this);
    }
    // Removes the filter before this object goes, since the view outlives it.
    ~PaneCount() override { m_column->removeEventFilter(this); }
    int built = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A pane is the only child the column gains after it was made.
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            ++built;
        // Counts only; the event carries on unchanged.
        return false;
    }

private:
    QWidget *m_column;
};

TEST_F(BookmarksTreeViewTest, APassRebuildsTheDetailPaneOnlyWhenWhatItShowsChanged)
{
    const BrowserConfigPtr chrome = showNewsBesideAProfile();
    BookmarkTreeDetailView *pane = view->detailView();
    ASSERT_TRUE(pane);
    const auto badge = [this] {
        return view->detailView()->findChild<QLabel *>(QStringLiteral("statusBadge"))->text();
    };
    EXPECT_EQ(badge(), "Mismatch") << "the profile was never read";

    // A pass records its activity, one announcement a record.
    PaneCount panes(*view);
    // 200 recorded diffs, each announced on its own; none of them changes what the pane shows.
    for (int n = 0; n < 200; ++n)
        model.addDiff(diff(QStringLiteral("Add: Bookmark %1").arg(n), *chrome, kSetA));
    nextTurn();
    EXPECT_EQ(panes.built, 0) << "nothing the pane shows changed";
    // The same pane object must still be shown.
    EXPECT_EQ(view->detailView(), pane);

    // It then stores what it read, several times over: the status changes once.
    AppViewModel::NodeMap read;
    read.insert(kNews, *tree().selectedNode());
    // Twenty identical stores change the status once, so exactly one rebuild is expected.
    for (int n = 0; n < 20; ++n)
        model.setLatestBrowserNodes({{chrome->id, read}});
    nextTurn();
    EXPECT_EQ(panes.built, 1);
    EXPECT_EQ(badge(), "Synced");
    // nextTurn does not run deferred deletions, so a single pane left means the old one was freed
    // directly, not through deleteLater.
    EXPECT_EQ(view->findChildren<BookmarkTreeDetailView *>().size(), 1) << "the old pane is freed at once";
}

// A pass that changes what the pane shows makes it anew: the focus stays on
// the control of the new pane that stands where the user was.
TEST_F(BookmarksTreeViewTest, ThePaneMadeAnewKeepsTheFocusWhereItWas)
{
    const BrowserConfigPtr chrome = showNewsBesideAProfile();
    ASSERT_TRUE(view->detailView());
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    AppViewModel::NodeMap read;
    read.insert(kNews, *tree().selectedNode());
    bool synced = false;
    // The URL link, the copy button, and with "" the pane itself.
    for (const char *stop : {"urlLink", "copyUrlButton", ""}) {
        SCOPED_TRACE(stop);
        QWidget *focused = *stop ? view->detailView()->findChild<QWidget *>(QLatin1String(stop)) : view->detailView();
        ASSERT_TRUE(focused);
        focused->setFocus(Qt::TabFocusReason);
        // Watched, not compared by address: the new pane may take the old one's.
        const QPointer<BookmarkTreeDetailView> before = view->detailView();
        // The profile's status changes: the pass read the bookmark, or read it no longer.
        synced = !synced;
        model.setLatestBrowserNodes({{chrome->id, synced ? read : AppViewModel::NodeMap()}});
        QCoreApplication::processEvents();
        ASSERT_TRUE(before.isNull()) << "the pane was not made anew";
        // The control is looked up again in the new pane, because the old one is gone.
        QWidget *expected = *stop ? view->detailView()->findChild<QWidget *>(QLatin1String(stop)) : view->detailView();
        EXPECT_EQ(QApplication::focusWidget(), expected);
    }
}

class EmptyBookmarksTreeViewTest : public BookmarksTreeViewTest {
protected:
    // Builds the view over an empty store: no sets and no nodes.
    void SetUp() override { makeView(); }
};

TEST_F(EmptyBookmarksTreeViewTest, EmptyStateAndKeysPassThrough)
{
    EXPECT_EQ(view->sidebarContent(), view->emptyState());
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Return, Qt::Key_Space})
        EXPECT_FALSE(press(view->treeList(), key));
    view->searchField()->setText("x");
    // A search over nothing keeps the empty state in place of the search list.
    EXPECT_EQ(view->sidebarContent(), view->emptyState());
}

} // namespace
