// Same-named siblings, some of them empty, in each format: what the hub keeps
// of a read, written back with the hub's tree, reads back as exactly that.
#include "ChromeFiles.h"
#include "EntryTree.h"
#include "FirefoxTestProfile.h"
#include "SafariTestFiles.h"
#include "TestSupport.h"
#include "models/Identifiers.h"
#include "parsers/ChromeParser.h"
#include "parsers/FirefoxParser.h"
#include "parsers/SafariParser.h"
#include "sync/SyncTreeRules.h"

#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace plovermantle;
namespace cf = plovermantle::test::chrome;
namespace sf = plovermantle::test::safari;

namespace {

using test::Entry;

// A page is an Entry with an address and no children; the address is what tells it apart from a
// folder.
Entry page(const char *title, const char *url)
{
    return {title, QString(url), {}};
}

// A folder is an Entry with no address (std::nullopt); with the default empty children,
// folder("A") is an empty folder, which keptByHub drops.
Entry folder(const char *title, std::vector<Entry> children = {})
{
    return {title, std::nullopt, std::move(children)};
}

// One tree: its bar entries, its other entries, and the ids the hub must keep of it; each Format
// writes bar and other into its own two top-level lists.
struct Case {
    const char *name;
    std::vector<Entry> bar;
    std::vector<Entry> other;
    QStringList hubIds; // the path ids the hub keeps, sorted
    // Prints only the name, so a failing run is labelled with its case rather than a dump of the
    // trees.
    friend void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }
};

// A live file of one format holding a tree, and its parser.
struct Format {
    const char *name;
    // Writes the tree into a live file under folder and returns a parser of that file; the same
    // parser is later used to write back over it and read again.
    std::function<std::unique_ptr<BrowserParser>(const QString &folder, const Case &tree)> make;
    friend void PrintTo(const Format &f, std::ostream *os) { *os << f.name; }
};

// --- the formats ------------------------------------------------------------

const Format kChrome{"chrome", [](const QString &folder, const Case &tree) -> std::unique_ptr<BrowserParser> {
    const QString path = folder + "/Bookmarks";
    test::writeFile(path, test::chromeFileOf(tree.bar, tree.other));
    return std::make_unique<ChromeParser>(path);
}};

// The profile's bookmarks are cleared before the case's entries go in, bar under kToolbar and
// other under kMenu.
const Format kFirefox{"firefox", [](const QString &folder, const Case &tree) -> std::unique_ptr<BrowserParser> {
    const test::Profile profile(folder);
    profile.clearBookmarks();
    test::addFirefoxEntries(profile, test::kToolbar, tree.bar);
    test::addFirefoxEntries(profile, test::kMenu, tree.other);
    return std::make_unique<FirefoxParser>(profile.path);
}};

const Format kSafari{"safari", [](const QString &folder, const Case &tree) -> std::unique_ptr<BrowserParser> {
    // The same counter goes to both safariEntries calls, one for the bar and one for the menu.
    int nextUuid = 1;
    PlistNode bar = sf::folder("BookmarksBar", "BAR", test::safariEntries(tree.bar, nextUuid));
    PlistNode menu = sf::folder("BookmarksMenu", "MENU", test::safariEntries(tree.other, nextUuid));
    const QString path = folder + "/Bookmarks.plist";
    sf::save(path, sf::root(sf::list(std::move(bar), std::move(menu))));
    return std::make_unique<SafariParser>(path, SafariParser::kDefaultProfile);
}};

// --- the hub's side ---------------------------------------------------------

// What the hub keeps of a read: its copies without the empty folders, each
// group of siblings numbered 0, 1, 2, ...
std::vector<BookmarkNode> keptByHub(const std::vector<BookmarkNode> &read)
{
    // SyncTreeRules works on shared pointers, so each hub-form node is copied into one.
    std::vector<BookmarkNodePtr> copies;
    for (const BookmarkNode &node : cf::asHubNodes(read))
        copies.push_back(std::make_shared<BookmarkNode>(node));
    const std::vector<BookmarkNodePtr> kept = SyncTreeRules::filterEmptyFolders(copies);
    // The callback does nothing: only the renumbering is needed, so that siblings left after the
    // dropped empty folders are numbered from 0 again.
    SyncTreeRules::normalizeIndices(kept, [](const BookmarkNode &) {});
    std::vector<BookmarkNode> nodes;
    for (const BookmarkNodePtr &node : kept)
        nodes.push_back(*node);
    return nodes;
}

// One line per node, as a reader gives it, sorted: the order of a read is
// each reader's own.
std::vector<std::string> lines(const std::vector<BookmarkNode> &nodes)
{
    // The loop takes each node by value, so stripping prefixes leaves the caller's nodes as they
    // were.
    std::vector<BookmarkNode> sorted;
    for (BookmarkNode node : nodes) {
        // Ids and parent ids lose their profile-set prefix, so hub nodes and a fresh read compare
        // on path ids alone.
        node.id = stripProfileSetPrefix(node.id);
        if (node.parentId)
            node.parentId = stripProfileSetPrefix(*node.parentId);
        sorted.push_back(node);
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    std::vector<std::string> result;
    // Each node is summarised on its own, so a line depends on that node's fields and not on its
    // siblings.
    for (const BookmarkNode &node : sorted)
        result.push_back(test::summary({node}));
    return result;
}

// Stripped, sorted path ids, in the form Case::hubIds is written in.
QStringList pathIds(const std::vector<BookmarkNode> &nodes)
{
    QStringList ids;
    for (const BookmarkNode &node : nodes)
        ids << stripProfileSetPrefix(node.id);
    ids.sort();
    return ids;
}

// Each (Format, Case) pair is one test, so every tree runs through every format.
class RepeatedSiblingsRoundTrip : public ::testing::TestWithParam<std::tuple<Format, Case>> {};

TEST_P(RepeatedSiblingsRoundTrip, AWrittenHubReadsBackWithTheHubsIds)
{
    const auto &[format, tree] = GetParam();
    QTemporaryDir folder;
    const std::unique_ptr<BrowserParser> parser = format.make(folder.path(), tree);

    // The first read goes through the hub's rules before anything is written; hub is the tree the
    // writer must reproduce.
    const std::vector<BookmarkNode> hub = keptByHub(parser->read());
    EXPECT_EQ(pathIds(hub), tree.hubIds);

    // Written over the file it was read from, whose entries the writer
    // matches by path id.
    parser->write(hub);
    // Both sides are stripped and sorted, so equal lines mean the second read yields exactly the
    // hub's nodes, with their titles, addresses and ids, whatever order the reader gives them in.
    EXPECT_EQ(lines(parser->read()), lines(hub));
}

const Case kCases[] = {
    {"emptyThenFull",
     {folder("A"), folder("A", {page("x", "https://x.example/")})},
     {},
     {"bookmark_bar:A", "bookmark_bar:A:x.example"}},
    {"fullThenEmpty",
     {folder("A", {page("x", "https://x.example/")}), folder("A")},
     {},
     {"bookmark_bar:A", "bookmark_bar:A:x.example"}},
    {"emptyInsideFull",
     {folder("A", {folder("A"), folder("A", {page("x", "https://x.example/")})}), folder("A")},
     {},
     {"bookmark_bar:A", "bookmark_bar:A:A", "bookmark_bar:A:A:x.example"}},
    {"severalNewFolders",
     {folder("New folder"), folder("New folder", {page("a", "https://a.example/")}),
      folder("New folder", {folder("New folder")}), folder("New folder", {page("b", "https://b.example/")}),
      folder("New folder")},
     {},
     {"bookmark_bar:New folder", "bookmark_bar:New folder:a.example", "bookmark_bar:New folder:dup1",
      "bookmark_bar:New folder:dup1:b.example"}},
    {"folderAndBookmarkShareAKey",
     {folder("x.example"), page("x", "https://x.example/"), folder("x.example", {page("y", "https://y.example/")})},
     {},
     {"bookmark_bar:x.example", "bookmark_bar:x.example:dup1", "bookmark_bar:x.example:dup1:y.example"}},
    {"inOtherBookmarks",
     {page("bar", "https://bar.example/")},
     {folder("A"), folder("A", {folder("A", {page("z", "https://z.example/")})}), folder("A", {folder("A")})},
     {"bookmark_bar:bar.example", "other:A", "other:A:A", "other:A:A:z.example"}},
};

INSTANTIATE_TEST_SUITE_P(Formats, RepeatedSiblingsRoundTrip,
                         ::testing::Combine(::testing::Values(kChrome, kFirefox, kSafari), ::testing::ValuesIn(kCases)),
                         [](const auto &info) {
                             // Names such as "chrome_emptyThenFull", built from the format's and
                             // the case's names.
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
