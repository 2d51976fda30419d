/*
 * Tests how AppViewModel::syncStatus rates one hub node against the latest read of one browser
 * profile. The fixture stores set S with a folder and a link, two enabled Chrome profiles in S,
 * and a read of Default at other positions with a differently written URL. Each parameterised case
 * may alter the read, the context or the write queue before asking for Default's status. Further
 * tests check that the status follows store edits between lookups and that each status has its
 * display label.
 */
#include "HubStateFixture.h"

#include <functional>

using namespace plovermantle;
using namespace plovermantle::test;

namespace {

using Status = AppViewModel::NodeSyncStatus;

const QString kLink = QStringLiteral("S:bookmark_bar:folder:example.com/page");
const QString kFolder = QStringLiteral("S:bookmark_bar:folder");

// Hub set S holds a folder and a link in it; Chrome's two profiles belong to
// S, and Default was last read holding both as the hub has them, at other
// positions and with the host in other letter case.
class NodeSyncStatusFixture : public HubStateTest {
protected:
    NodeSyncStatusFixture()
    {
        // addNode always makes a leaf, so the folder's type is set afterwards, before the save.
        auto folder = addNode(kFolder, "folder", "S", std::nullopt, "S:bookmark_bar");
        folder->type = BookmarkType::folder;
        addNode(kLink, "Page", "S", "https://www.example.com/page/", kFolder);
        chromeDefault = addConfig(kChrome, "Default", true, "S");
        chromeWork = addConfig(kChrome, "Work", true, "S");
        context.save();

        AppViewModel::NodeMap read;
        // The folder read carries a URL and another parent and index, yet the case below expects
        // synced: neither folder URLs nor positions are compared.
        read.insert(kFolder, BookmarkNode{kFolder, "folder", "https://ignored.example", BookmarkType::folder,
                                          "S:other", clock.now(), "S", 3});
        // Scheme, www prefix, host case and trailing slash differ from the hub's URL, yet the case
        // below still expects synced.
        read.insert(kLink, BookmarkNode{kLink, "Page", "http://EXAMPLE.com/page", BookmarkType::leaf,
                                        "S:other", clock.now(), "S", 7});
        // The read is keyed by profile id, then by node id.
        model.setLatestBrowserNodes({{chromeDefault->id, read}});
    }

public:
    // The arrangements of the cases below reach into the fixture.
    using HubStateTest::holdWrite;
    using HubStateTest::model;

    // Works on a copy of the reads and sets it back, so the model only sees the edit through
    // setLatestBrowserNodes.
    void editRead(const QString &id, const std::function<void(BookmarkNode &)> &edit)
    {
        auto nodes = model.latestBrowserNodes();
        edit(nodes[chromeDefault->id][id]);
        model.setLatestBrowserNodes(nodes);
    }

    BrowserConfigPtr chromeDefault;
    BrowserConfigPtr chromeWork;
};

struct StatusCase {
    const char *name;
    QString nodeId;
    std::function<void(NodeSyncStatusFixture &)> arrange;
    Status expected;
};

class NodeSyncStatusTest : public NodeSyncStatusFixture, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(NodeSyncStatusTest, StatusOfChromeDefault)
{
    const StatusCase &c = GetParam();
    // A case without an arrangement checks the fixture as built.
    if (c.arrange)
        c.arrange(*this);
    EXPECT_EQ(model.syncStatus(c.nodeId, *chromeDefault), c.expected);
}

// Unknown comes only from a node absent from the hub or from no context. A node missing from the
// read, or a profile never read, is a mismatch. A write held for Chrome's Work profile marks
// Default pending. Disabled wins over a pending write.
const StatusCase kCases[] = {
    {"SameTitleKindAndUrlKey", kLink, nullptr, Status::synced},
    {"FolderUrlsAreNotCompared", kFolder, nullptr, Status::synced},
    {"NodeIdWithoutSetIsLookedUpInTheProfilesSet", "bookmark_bar:folder:example.com/page", nullptr, Status::synced},
    {"NodeIdOfAnotherSetIsLookedUpInTheProfilesSet", "T:bookmark_bar:folder:example.com/page", nullptr, Status::synced},
    {"OtherTitle", kLink, [](auto &f) { f.editRead(kLink, [](BookmarkNode &n) { n.title = "page"; }); }, Status::mismatch},
    {"OtherUrlKey", kLink,
     [](auto &f) { f.editRead(kLink, [](BookmarkNode &n) { n.url = "https://example.com/other"; }); }, Status::mismatch},
    {"MissingUrl", kLink, [](auto &f) { f.editRead(kLink, [](BookmarkNode &n) { n.url.reset(); }); }, Status::mismatch},
    {"OtherKind", kLink,
     [](auto &f) { f.editRead(kLink, [](BookmarkNode &n) { n.type = BookmarkType::folder; }); }, Status::mismatch},
    {"NodeMissingFromTheRead", kLink,
     [](auto &f) {
         auto nodes = f.model.latestBrowserNodes();
         nodes[f.chromeDefault->id].remove(kLink);
         f.model.setLatestBrowserNodes(nodes);
     },
     Status::mismatch},
    {"ProfileNotReadYet", kLink, [](auto &f) { f.model.setLatestBrowserNodes({}); }, Status::mismatch},
    {"NodeNotInTheHub", "S:bookmark_bar:nothing", nullptr, Status::unknown},
    {"NoStore", kLink, [](auto &f) { f.model.setModelContext(nullptr); }, Status::unknown},
    {"WriteForAnotherProfileOfTheBrowserPending", kLink, [](auto &f) { f.holdWrite(*f.chromeWork); },
     Status::writePending},
    {"DisabledWhileAWriteIsPending", kLink,
     [](auto &f) {
         f.holdWrite(*f.chromeDefault);
         f.chromeDefault->isEnabled = false;
     },
     Status::disabled},
};

INSTANTIATE_TEST_SUITE_P(Cases, NodeSyncStatusTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Lookups follow the store from one to the next: records added, removed,
// edited, or given another id in place.
TEST_F(NodeSyncStatusFixture, StatusFollowsTheStoreBetweenLookups)
{
    const QString added = QStringLiteral("S:bookmark_bar:folder:example.com/new");
    EXPECT_EQ(model.syncStatus(added, *chromeDefault), Status::unknown);
    const BookmarkNodePtr node = addNode(added, "New", "S", "https://example.com/new", kFolder);
    // Once the node is in the hub but not yet in the read, it counts as a mismatch.
    EXPECT_EQ(model.syncStatus(added, *chromeDefault), Status::mismatch) << "in the hub now, not read yet";

    auto nodes = model.latestBrowserNodes();
    nodes[chromeDefault->id].insert(added, *node);
    model.setLatestBrowserNodes(nodes);
    EXPECT_EQ(model.syncStatus(added, *chromeDefault), Status::synced);
    node->title = "Renamed";
    context.save();
    EXPECT_EQ(model.syncStatus(added, *chromeDefault), Status::mismatch) << "the hub's title changed";

    const BookmarkNodePtr link = context.fetch<BookmarkNode>([](const BookmarkNode &n) { return n.id == kLink; }).front();
    // Gives the link record the new id in place; with the other record removed, the old id matches
    // nothing. The new id now refers to the link, whose title "Page" differs from the read's
    // "New", so it is a mismatch.
    link->id = added;
    context.remove(node);
    EXPECT_EQ(model.syncStatus(kLink, *chromeDefault), Status::unknown) << "no record holds that id any more";
    EXPECT_EQ(model.syncStatus(added, *chromeDefault), Status::mismatch) << "the link holds it now";
}

TEST(NodeSyncStatusTextTest, LabelsOfTheStatuses)
{
    EXPECT_EQ(AppViewModel::displayText(Status::synced), "Synced");
    EXPECT_EQ(AppViewModel::displayText(Status::mismatch), "Mismatch");
    EXPECT_EQ(AppViewModel::displayText(Status::writePending), "Write Pending");
    EXPECT_EQ(AppViewModel::displayText(Status::disabled), "Disabled");
    EXPECT_EQ(AppViewModel::displayText(Status::unknown), "Unknown");
}

} // namespace
