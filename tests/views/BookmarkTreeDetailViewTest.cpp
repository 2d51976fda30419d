/*
 * Tests BookmarkTreeDetailView, the pane built for one node, on top of the HubStateTest fixture's
 * context, model and node helpers. The fixture builds set S with a chain of nested folders, a
 * deletion folder and a bookmark whose URL does not parse, filters a BookmarksTreeModel to S, and
 * swaps its URL opener for one that records. pane() wires the view's reveal, breadcrumb and open
 * callbacks to that tree model, so tests see their effects in the tree's selection, its search
 * query and the opened list. The tests find the header, sections, metadata rows, ancestor links,
 * URL controls and per-profile sync rows by object name; two tests outside the fixture check
 * config sorting and MetadataRow's line limit.
 */
#include "../state/HubStateFixture.h"
#include "state/BookmarksTreeModel.h"
#include "views/BookmarkTreeComponents.h"
#include "views/BookmarkTreeDetailView.h"
#include "views/SystemColors.h"
#include "views/TextStyles.h"
#include "views/WrappedText.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

using namespace plovermantle;
using namespace plovermantle::test;

namespace {

using Status = AppViewModel::NodeSyncStatus;

// The set's id; every node id here starts with "S:".
const QString kSet = QStringLiteral("S");

// Set S: Top > Middle > Inner > Page, a deletion folder, a bookmark with a
// URL that does not parse.
class DetailViewTest : public HubStateTest {
protected:
    DetailViewTest()
    {
        // Each id is the parent's id plus ":" and the title, so the ids themselves spell out the
        // path.
        folderNode("S:bookmark_bar:Top", "Top", "S:bookmark_bar");
        folderNode("S:bookmark_bar:Top:Middle", "Middle", "S:bookmark_bar:Top");
        folderNode("S:bookmark_bar:Top:Middle:Inner", "Inner", "S:bookmark_bar:Top:Middle");
        page = addNode("S:bookmark_bar:Top:Middle:Inner:example.com/page", "Page", kSet,
                       "https://example.com/page", "S:bookmark_bar:Top:Middle:Inner");
        // A non-default index, so the metadata row "Index = 4" is told apart from the 0 the other
        // nodes show.
        page->index = 4;
        trash = folderNode("S:other:Deleted by Plovermantle", "Deleted by Plovermantle", "S:other");
        bad = addNode("S:other:bad", "Bad", kSet, "http://exa mple.com/%%", "S:other");
        tree.setFilterProfileSetId(kSet);
        // Records opened URLs instead of launching a browser; the tests compare this list.
        tree.setUrlOpener([this](const QUrl &url) { opened << url.toString(); });
    }

    // Adds a node without a URL and marks it as a folder; addNode alone gives a node of its
    // default type.
    BookmarkNodePtr folderNode(const QString &id, const QString &title, const QString &parent)
    {
        auto node = addNode(id, title, kSet, std::nullopt, parent);
        node->type = BookmarkType::folder;
        return node;
    }

    std::unique_ptr<BookmarkTreeDetailView> pane(const BookmarkNodePtr &node)
    {
        // The configurations are fetched once when the pane is built, so any profiles must be
        // added before calling pane(), as StatusBadgeOfEachStatus does.
        auto view = std::make_unique<BookmarkTreeDetailView>(
            node, context.fetchAll<BrowserConfig>(), model, context,
            [this](const BookmarkNode &ancestor) { tree.revealInTree(ancestor); },
            [this](const BookmarkNode &of) { return tree.getBreadcrumbsList(of); },
            [this](const QUrl &url) { tree.openUrl(url); });
        // Tall enough that every section fits at the default width.
        view->resize(380, 900);
        view->show();
        return view;
    }

    static QWidget *section(QWidget *view, const char *name) { return view->findChild<QWidget *>(name); }

    // One "label = value" line per MetadataRow, in findChildren order, which the tests expect to
    // be the order the rows are shown in.
    static QStringList metadata(QWidget *view)
    {
        QStringList lines;
        for (const MetadataRow *row : view->findChildren<MetadataRow *>())
            lines << row->labelLabel()->text() + " = " + row->valueText()->text();
        return lines;
    }

    BookmarksTreeModel tree{context};
    BookmarkNodePtr page;
    BookmarkNodePtr trash;
    BookmarkNodePtr bad;
    QStringList opened;
};

// The deletion folder keeps the caption "Folder" but gets its own symbol and tint; every kind's
// badge is 48 by 48.
TEST_F(DetailViewTest, HeaderOfEachKind)
{
    const BookmarkNodePtr plainFolder = tree.node("S:bookmark_bar:Top");
    const struct {
        const char *name;
        BookmarkNodePtr node;
        QString symbol;
        QColor tint;
        QString caption;
    } cases[] = {
        {"bookmark", page, "bookmark.fill", QColor(0, 122, 255), "Bookmark"},
        {"folder", plainFolder, "folder.fill", QColor(255, 149, 0), "Folder"},
        {"deletion folder", trash, "trash.fill", QColor(255, 59, 48), "Folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto view = pane(c.node);
        const QWidget *badge = view->findChild<QWidget *>("kindBadge");
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->size(), QSize(48, 48));
        EXPECT_EQ(badge->property("symbol").toString(), c.symbol);
        EXPECT_EQ(badge->property("tint").value<QColor>(), c.tint);
        EXPECT_EQ(view->findChild<QLabel *>("kindCaption")->text(), c.caption);
        EXPECT_EQ(view->findChild<WrappedText *>("titleText")->text(), c.node->title);
    }
}

TEST_F(DetailViewTest, SectionsOfABookmarkAFolderAndTheDeletionFolder)
{
    const struct {
        const char *name;
        BookmarkNodePtr node;
        bool location;
        bool targetUrl;
        QStringList metadata;
    } cases[] = {
        {"bookmark with three ancestors", page, true, true,
         {"Node ID = S:bookmark_bar:Top:Middle:Inner:example.com/page", "Parent ID = S:bookmark_bar:Top:Middle:Inner",
          "Index = 4", "Last Modified = " + BookmarkTreeDetailView::dateText(page->mtime)}},
        {"top-level folder with a parent outside the set", tree.node("S:bookmark_bar:Top"), false, false,
         {"Node ID = S:bookmark_bar:Top", "Parent ID = S:bookmark_bar", "Index = 0",
          "Last Modified = " + BookmarkTreeDetailView::dateText(page->mtime)}},
        {"deletion folder", trash, false, false,
         {"Node ID = S:other:Deleted by Plovermantle", "Parent ID = S:other", "Index = 0",
          "Last Modified = " + BookmarkTreeDetailView::dateText(page->mtime)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto view = pane(c.node);
        EXPECT_EQ(section(view.get(), "locationSection") != nullptr, c.location);
        EXPECT_EQ(section(view.get(), "targetUrlSection") != nullptr, c.targetUrl);
        ASSERT_TRUE(section(view.get(), "metadataSection"));
        EXPECT_EQ(metadata(view.get()), c.metadata);
        EXPECT_TRUE(section(view.get(), "syncSection"));
    }
}

TEST_F(DetailViewTest, ParentIdNoneWithoutParent)
{
    // Added without a parent id, so the Parent ID row must read "None".
    auto lone = addNode("S:lone", "Lone", kSet, "https://lone.example");
    const auto view = pane(lone);
    EXPECT_TRUE(metadata(view.get()).contains("Parent ID = None"));
}

TEST_F(DetailViewTest, MetadataValuesTakeTheRowsWidthAndTheLinesTheyNeed)
{
    // Ids of three lengths: a short one, one with two 40-character segments that wraps onto a few
    // lines, and one of 600 characters (20 x's repeated 30 times) that must be cut.
    const QString longName = QString(40, 'n');
    const struct {
        const char *name;
        QString id;
        bool cut;
    } cases[] = {
        {"one line", "S:a", false},
        {"several lines", "S:bookmark_bar:" + longName + ":" + longName, false},
        {"more than five lines", "S:bookmark_bar:" + QString(20, 'x').repeated(30), true},
    };
    for (const auto &c : cases) {
        const auto node = addNode(c.id, "Node", kSet, "https://node.example");
        // The narrowest pane and a wider one: the lines wrap differently.
        for (const int width : {BookmarkTreeDetailView::kMinimumWidth, 500}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            const auto view = pane(node);
            view->resize(width, 900);
            QCoreApplication::processEvents();
            const MetadataRow *row = nullptr;
            for (const MetadataRow *each : view->findChildren<MetadataRow *>()) {
                if (each->labelLabel()->text() == "Node ID")
                    row = each;
            }
            ASSERT_NE(row, nullptr);
            const WrappedText &value = *row->valueText();
            const QStringList lines = value.shownLines();

            EXPECT_EQ(row->labelLabel()->width(), MetadataRow::kLabelWidth);
            // The value must fill what the fixed label column leaves; 20 pixels of slack allow for
            // spacing.
            EXPECT_GE(value.width(), row->width() - MetadataRow::kLabelWidth - 20) << "the value has the row's width";
            // The value's right edge sits on the row's last pixel column.
            EXPECT_EQ(value.geometry().right(), row->width() - 1);
            EXPECT_GE(value.height(), value.heightForWidth(value.width())) << "no line cut off";
            if (c.cut) {
                EXPECT_EQ(lines.size(), MetadataRow::kMaxLines);
                // A cut value ends in U+2026, the horizontal ellipsis, on its last shown line.
                EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << qPrintable(lines.last());
            } else {
                EXPECT_LE(lines.size(), MetadataRow::kMaxLines);
                // Wrapping may only break the id into lines, never drop or add characters, so the
                // joined lines give back the id.
                EXPECT_EQ(lines.join(QString()), c.id);
            }
        }
    }
}

TEST_F(DetailViewTest, ThreeAncestorsAreLinksThatReveal)
{
    // A search is set first so the test can show that revealing an ancestor clears it.
    tree.setSearchQuery("page");
    const auto view = pane(page);
    const auto links = view->findChildren<QAbstractButton *>("ancestorLink");
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[0]->text(), "Top");
    EXPECT_EQ(links[1]->text(), "Middle");
    EXPECT_EQ(links[2]->text(), "Inner");
    // Chevrons stand only between links: two for three links.
    EXPECT_EQ(view->findChildren<QLabel *>("ancestorChevron").size(), 2);
    QTest::mouseClick(links[0], Qt::LeftButton);
    EXPECT_EQ(tree.selectedId(), "S:bookmark_bar:Top");
    EXPECT_EQ(tree.searchQuery(), "");
}

TEST_F(DetailViewTest, UntitledAncestorIsLabelled)
{
    // A folder with an empty title, whose id therefore ends in a bare colon.
    folderNode("S:bookmark_bar:", "", "S:bookmark_bar");
    const auto inside = addNode("S:bookmark_bar::inside.example", "Inside", kSet, "https://inside.example/",
                                "S:bookmark_bar:");
    const auto view = pane(inside);
    const auto links = view->findChildren<QAbstractButton *>("ancestorLink");
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0]->text(), "Untitled");
}

TEST_F(DetailViewTest, UrlOpensAndCopies)
{
    const auto view = pane(page);
    QWidget *link = view->findChild<QWidget *>("urlLink");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->toolTip(), "Click to open link in default browser");
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList({"https://example.com/page"}));
    // The keyboard opens it too.
    view->activateWindow();
    // Focus and key clicks need the window to be active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    link->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(link->hasFocus()) << "Tab does not reach the URL";
    QTest::keyClick(link, Qt::Key_Space);
    QTest::keyClick(link, Qt::Key_Return);
    // The earlier mouse click plus Space plus Return: three opens of the same URL.
    EXPECT_EQ(opened, QStringList(3, "https://example.com/page"));
    auto *copy = view->findChild<QAbstractButton *>("copyUrlButton");
    EXPECT_EQ(copy->toolTip(), "Copy URL");
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://example.com/page");
}

TEST_F(DetailViewTest, UrlThatDoesNotParseIsPlainTextAndCopiesUnchanged)
{
    const auto view = pane(bad);
    // A URL that does not parse gets a plain urlText instead of a urlLink, with no tooltip;
    // clicking it opens nothing.
    EXPECT_FALSE(view->findChild<QWidget *>("urlLink"));
    QWidget *text = view->findChild<QWidget *>("urlText");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->toolTip().isEmpty());
    QTest::mouseClick(text, Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(view->findChild<QAbstractButton *>("copyUrlButton"), Qt::LeftButton);
    // Copy gives back the stored string as it is, space and percent signs included.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://exa mple.com/%%");
}

TEST_F(DetailViewTest, DeletedRecordEmptiesThePane)
{
    // The record is removed before the pane is built for it, so the pane must show neither header
    // nor sync section.
    context.remove(page);
    const auto view = pane(page);
    EXPECT_FALSE(view->findChild<QWidget *>("kindBadge"));
    EXPECT_FALSE(section(view.get(), "syncSection"));
}

TEST_F(DetailViewTest, StatusBadgeOfEachStatus)
{
    // Chrome Default read the page as the hub has it; Chrome Work was never
    // read; Firefox has a write waiting; Opera belongs to another set, which
    // holds no such node; Safari is off.
    auto chromeDefault = addConfig(kChrome, "Default", true, kSet);
    addConfig(kChrome, "Work", true, kSet);
    auto firefox = addConfig(kFirefox, "default-release", true, kSet);
    addConfig("com.operasoftware.Opera", "Default", true, QString("T"));
    addConfig("com.apple.Safari", "Default", false, kSet);
    // Chrome Default's last read holds the page exactly as the hub has it, which the test expects
    // to show as Synced.
    model.setLatestBrowserNodes({{chromeDefault->id, {{page->id, *page}}}});
    // A held write on the Firefox profile, which the test expects to show as Write Pending.
    holdWrite(*firefox);

    const auto view = pane(page);
    const auto rows = view->findChildren<QWidget *>("syncRow");
    QStringList seen;
    for (const QWidget *row : rows) {
        const auto *badge = row->findChild<QLabel *>("statusBadge");
        const auto *icon = row->findChild<QLabel *>("browserIcon");
        seen << row->property("configId").toString() + " " + badge->text() + " "
                    + badge->property("statusColour").value<QColor>().name() + " "
                    + (icon->property("greyscale").toBool() ? "grey" : "colour");
        EXPECT_EQ(icon->size(), QSize(18, 18));
    }
    const QString secondary = SystemColors::secondary(view->palette()).name();
    // Opera's colour depends on the palette, so that expected line is built at run time from the
    // secondary colour.
    EXPECT_EQ(seen, QStringList({
                        "com.apple.Safari:Default Disabled #8e8e93 colour",
                        "com.google.Chrome:Default Synced #28cd41 colour",
                        "com.google.Chrome:Work Mismatch #ff9500 grey",
                        "com.operasoftware.Opera:Default Unknown " + secondary + " colour",
                        "org.mozilla.firefox:default-release Write Pending #007aff grey",
                    }));
}

TEST_F(DetailViewTest, NoConfigurationsShowOnlyTheHeading)
{
    // No configurations exist, so the sync section keeps its heading but has no rows.
    const auto view = pane(page);
    ASSERT_TRUE(section(view.get(), "syncSection"));
    EXPECT_TRUE(view->findChildren<QWidget *>("syncRow").isEmpty());
}

TEST(DetailViewOrder, ConfigurationsSortByExactBrowserName)
{
    const auto config = [](const QString &id, const QString &name) {
        // The third aggregate field receives the name the sort compares; the id is used for the
        // first two.
        return std::make_shared<BrowserConfig>(BrowserConfig{id, id, name});
    };
    const auto sorted = BookmarkTreeDetailView::sortedConfigs(
        {config("1", "firefox nightly"), config("2", "Safari"), config("3", "Firefox"), config("4", "Chrome"),
         config("5", "Firefox")});
    QStringList ids;
    for (const auto &c : sorted)
        ids << c->id;
    // The expected order is that of a case-sensitive comparison ("firefox nightly" after
    // "Safari"), with the two equal "Firefox" names keeping their input order, 3 before 5.
    EXPECT_EQ(ids, QStringList({"4", "3", "5", "2", "1"}));
}

TEST(MetadataRowTest, LabelColumnIsFixedAndValuesStopAfterFiveLines)
{
    // 2000 characters cannot fit in five lines at this width, so the value must stop at five.
    MetadataRow row("Node ID", QString(2000, 'x'));
    row.resize(360, 400);
    row.show();
    EXPECT_EQ(row.labelLabel()->width(), 100);
    EXPECT_EQ(row.valueText()->lineCount(), 5);
    // Strictly less than six line heights, so no part of a sixth line is shown.
    EXPECT_LT(row.valueText()->height(), 6 * TextStyles::lineHeight(row.valueText()->font()));
}

} // namespace
