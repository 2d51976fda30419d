/*
 * These tests drive SafariParser::write. It rebuilds the bar and menu, or a named profile's single
 * folder, from the hub's nodes. Entries it matches by path id keep their WebBookmarkUUID, and
 * entries the hub lacks are moved, whole, into a deletion folder kept last in the menu. Other
 * top-level entries are left byte-for-byte, and the previous file is kept as ".backup.1". Each
 * SafariWriter test starts from a fresh copy of the fixture and usually writes through
 * writeAndReadBack, which checks that the file reads back as the hub's tree. When python3 is
 * available, the test then inspects the written file through pythonDump, topLevelEntry and
 * outline.
 */
#include "SafariTestFiles.h"
#include "TestSupport.h"

#include "base/Error.h"
#include "models/Identifiers.h"
#include "parsers/SafariParser.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace plovermantle;
using namespace plovermantle::test::safari;

namespace {

QString uuid(int n)
{
    // Builds a UUID-shaped string from n. For example, uuid(10) gives 0xA0000000 + 10 as eight hex
    // digits and 10 as twelve, then upper-cases it: "A000000A-0000-4000-8000-00000000000A". The
    // fixture's UUIDs are compared against these values.
    return QStringLiteral("%1-0000-4000-8000-%2")
        .arg(0xA0000000u + unsigned(n), 8, 16, QLatin1Char('0'))
        .arg(n, 12, 16, QLatin1Char('0'))
        .toUpper();
}

QSet<QString> keysOf(const QJsonObject &entry)
{
    // A set, so comparisons ignore the order of a dictionary's keys.
    const QStringList keys = entry.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

QJsonObject child(const QJsonObject &folder, qsizetype index)
{
    // An absent Children key or an index out of range gives an undefined value, and so an empty
    // object, rather than a crash.
    return folder.value("Children").toArray().at(index).toObject();
}

// Every WebBookmarkUUID in a dumped subtree.
void collectUuids(const QJsonValue &value, QStringList &uuids)
{
    // Walks every array and object, at any depth and under any key, including the children of
    // moved folders; a WebBookmarkUUID that is not a string is ignored.
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            collectUuids(item, uuids);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.value("WebBookmarkUUID").isString())
            uuids << object.value("WebBookmarkUUID").toString();
        for (const QJsonValue &item : object)
            collectUuids(item, uuids);
    }
}

class SafariWriter : public ::testing::Test {
protected:
    // Each test gets its own copy of the fixture, so writes never touch the data directory.
    void SetUp() override { m_file = test::copyData(QStringLiteral("safari/Bookmarks.plist"), m_dir.path()); }

    // Marks the test skipped when python3 is missing; tests call it only after their python-free
    // checks, so those run either way.
    void requirePython()
    {
        if (!pythonAvailable())
            GTEST_SKIP() << "python3 is not installed";
    }

    // Writes, then checks that the file reads back as the hub's tree.
    void writeAndReadBack(const QString &profile, const std::vector<BookmarkNode> &hubNodes)
    {
        // writeAndReadBack writes hubNodes, then reads the file back and compares it with the
        // expected tree.
        SafariParser parser(m_file, profile);
        parser.write(hubNodes);
        std::vector<BookmarkNode> expected = readForm(hubNodes);
        // A named profile has a single folder, which reads as the bar, so the hub's menu
        // ("other:") nodes are not expected back.
        if (profile != SafariParser::kDefaultProfile)
            std::erase_if(expected, [](const BookmarkNode &node) { return node.id.startsWith(kOtherRoot + QLatin1Char(':')); });
        EXPECT_EQ(describe(parser.read()), describe(expected));
    }

    std::vector<BookmarkNode> fileNodes(const QString &profile = SafariParser::kDefaultProfile) const
    {
        // The file's current tree in the hub's form, as inHub gives it (ids carry the "SET:"
        // prefix seen in the tests' predicates).
        return inHub(SafariParser(m_file, profile).read());
    }

    QTemporaryDir m_dir;
    QString m_file;
};

TEST_F(SafariWriter, RewritesAnUnchangedDefaultProfileKeepingSafarisIdentities)
{
    const QByteArray original = test::readFile(m_file);
    writeAndReadBack(SafariParser::kDefaultProfile, fileNodes());
    // The first write keeps the old bytes as ".backup.1".
    EXPECT_EQ(test::readFile(m_file + ".backup.1"), original);
    // "bplist00" is the header of a binary property list, so the write converts the XML fixture to
    // binary.
    EXPECT_TRUE(test::readFile(m_file).startsWith("bplist00"));

    requirePython();
    // before is dumped from the untouched data file, not from the working copy.
    const QJsonObject before = pythonDump(test::dataPath("safari/Bookmarks.plist"));
    const QJsonObject after = pythonDump(m_file);
    EXPECT_TRUE(after.value("binary").toBool());
    // outline indents two spaces per level; the untitled bookmark's line is the two-space indent
    // plus an empty title and a space. Entries the hub never read are absent from the bar.
    const std::vector<std::string> bar{
        "Apple <https://www.apple.com/> [" + uuid(10).toStdString() + "]",
        "News [" + uuid(20).toStdString() + "]",
        "  BBC <http://www.bbc.co.uk/news> [" + uuid(21).toStdString() + "]",
        "  Deep [" + uuid(22).toStdString() + "]",
        "    Caf\u00e9 <https://example.com/cafe> [" + uuid(23).toStdString() + "]",
        "  From URI <https://example.org/uri> [" + uuid(24).toStdString() + "]",
        "   <https://example.org/untitled> [" + uuid(25).toStdString() + "]",
        "  Plain title <https://example.net/plain> [" + uuid(28).toStdString() + "]",
        "No address [" + uuid(30).toStdString() + "]",
    };
    EXPECT_EQ(outline(topLevelEntry(after, "BookmarksBar")), bar);

    // Safari's other keys are dropped from rebuilt entries.
    const QJsonObject apple = child(topLevelEntry(after, "BookmarksBar"), 0);
    // A rebuilt leaf keeps only these keys, its URIDictionary holding just the title.
    EXPECT_EQ(keysOf(apple), (QSet<QString>{"Title", "WebBookmarkUUID", "WebBookmarkType", "URLString", "URIDictionary"}));
    EXPECT_EQ(apple.value("URIDictionary").toObject(), (QJsonObject{{"title", "Apple"}}));
    EXPECT_EQ(keysOf(child(topLevelEntry(after, "BookmarksBar"), 1)),
              (QSet<QString>{"Title", "WebBookmarkUUID", "WebBookmarkType", "Children"}));
    EXPECT_EQ(keysOf(child(topLevelEntry(after, "BookmarksBar"), 2)),
              (QSet<QString>{"Title", "WebBookmarkUUID", "WebBookmarkType"}));

    // The deletion folder stays last in the menu and takes in, whole, the
    // entries the hub never had: the proxy and the untyped folder.
    const QJsonObject menu = topLevelEntry(after, "BookmarksMenu");
    // The menu's existing deletion folder, at index 2, keeps its UUID. Its old contents stay
    // first, and the moved entries follow in file order: the bar's entry at 1, then the entry at 4
    // in the folder at bar index 2.
    const QJsonObject deletion = child(menu, 2);
    EXPECT_EQ(deletion.value("Title").toString(), "Deleted by Plovermantle");
    EXPECT_EQ(deletion.value("WebBookmarkUUID").toString(), uuid(50));
    const QJsonObject oldBar = topLevelEntry(before, "BookmarksBar");
    const QJsonArray expectedDeleted{child(child(topLevelEntry(before, "BookmarksMenu"), 2), 0), child(oldBar, 1),
                                     child(child(oldBar, 2), 4)};
    EXPECT_EQ(deletion.value("Children").toArray(), expectedDeleted);

    // Everything else is as it was, dates and data included.
    for (const char *key : {"Title", "WebBookmarkFileVersion", "WebBookmarkType", "WebBookmarkUUID"})
        EXPECT_EQ(after.value("root").toObject().value(key), before.value("root").toObject().value(key)) << key;
    const QJsonArray beforeTop = before.value("root").toObject().value("Children").toArray();
    const QJsonArray afterTop = after.value("root").toObject().value("Children").toArray();
    ASSERT_EQ(afterTop.size(), beforeTop.size());
    for (int i : {0, 3, 4, 5})
        EXPECT_EQ(afterTop.at(i), beforeTop.at(i)) << i;
    for (int i : {1, 2}) {
        QJsonObject withoutChildren = afterTop.at(i).toObject();
        withoutChildren.remove("Children");
        QJsonObject originalWithoutChildren = beforeTop.at(i).toObject();
        originalWithoutChildren.remove("Children");
        EXPECT_EQ(withoutChildren, originalWithoutChildren) << i;
    }
}

TEST_F(SafariWriter, SecondWriteOfTheSameTreeChangesNothing)
{
    const std::vector<BookmarkNode> nodes = fileNodes();
    SafariParser parser(m_file, SafariParser::kDefaultProfile);
    parser.write(nodes);
    const QByteArray first = test::readFile(m_file);
    // Writing back what was just written must give identical bytes, so the writer creates no new
    // UUIDs, dates or order when nothing changed.
    parser.write(inHub(parser.read()));
    EXPECT_EQ(test::readFile(m_file), first);
}

TEST_F(SafariWriter, MovesEntriesGoneFromTheHubIntoTheDeletionFolder)
{
    std::vector<BookmarkNode> nodes = fileNodes();
    // BBC, the Deep folder with everything under it, and the menu's "Apple once more" leave the
    // hub.
    std::erase_if(nodes, [](const BookmarkNode &node) {
        return node.title == "BBC" || node.id.startsWith("SET:bookmark_bar:News:Deep") || node.title == "Apple once more";
    });
    writeAndReadBack(SafariParser::kDefaultProfile, nodes);

    requirePython();
    const QJsonObject before = pythonDump(test::dataPath("safari/Bookmarks.plist"));
    const QJsonObject after = pythonDump(m_file);
    const QJsonObject menu = topLevelEntry(after, "BookmarksMenu");
    const QJsonArray menuEntries = menu.value("Children").toArray();
    ASSERT_EQ(menuEntries.size(), 2);
    const QJsonObject oldBar = topLevelEntry(before, "BookmarksBar");
    const QJsonObject oldNews = child(oldBar, 2);
    // The expected deletion contents are, in order: the folder's old content, the bar's unread
    // entry, the removed News entries in their file order (Deep whole, with Café inside), and last
    // the menu's removed entry.
    const QJsonArray expectedDeleted{child(child(topLevelEntry(before, "BookmarksMenu"), 2), 0), child(oldBar, 1),
                                     child(oldNews, 0), child(oldNews, 1), child(oldNews, 4),
                                     child(topLevelEntry(before, "BookmarksMenu"), 1)};
    EXPECT_EQ(menuEntries.at(1).toObject().value("Children").toArray(), expectedDeleted);
    // A moved entry is copied whole, so its LastVisited date stays with it.
    EXPECT_EQ(child(oldNews, 0).value("LastVisited").toObject().value("$date").toString(), "2023-04-05T06:07:08");
}

// An entry the reader skips (here a proxy titled as the folder after it)
// takes no repeat number when the writer matches the file's entries either:
// the folder keeps its own identity, and the proxy, which the hub never had,
// moves whole into the deletion folder.
TEST_F(SafariWriter, EntriesTheReaderSkipsTakeNoRepeatNumber)
{
    PlistNode proxy = Dict()
                          .with("Title", QStringLiteral("A"))
                          .with("WebBookmarkType", QStringLiteral("WebBookmarkTypeProxy"))
                          .with("WebBookmarkUUID", uuid(2));
    // The proxy and the folder both have the title "A" at the bar's top.
    save(m_file, root(list(folder("BookmarksBar", uuid(1),
                                  list(std::move(proxy),
                                       folder("A", uuid(3), list(bookmark("x", "https://x.example/", uuid(4)))))),
                           folder("BookmarksMenu", uuid(5), list()))));
    writeAndReadBack(SafariParser::kDefaultProfile, fileNodes());

    requirePython();
    const QJsonObject after = pythonDump(m_file);
    EXPECT_EQ(outline(topLevelEntry(after, "BookmarksBar")),
              (std::vector<std::string>{"A [" + uuid(3).toStdString() + "]",
                                        "  x <https://x.example/> [" + uuid(4).toStdString() + "]"}));
    const QJsonObject menu = topLevelEntry(after, "BookmarksMenu");
    // outline(..., false) leaves the UUIDs out, so only titles and addresses are compared.
    EXPECT_EQ(outline(menu, false), (std::vector<std::string>{"Deleted by Plovermantle", "  A"}));
    EXPECT_EQ(child(child(menu, 0), 0).value("WebBookmarkUUID").toString(), uuid(2));
}

TEST_F(SafariWriter, NamedProfileRewritesOnlyItsOwnFolder)
{
    // The hub drops Wiki, adds a bar bookmark and a menu bookmark; the menu bookmark has no place
    // in a named profile.
    std::vector<BookmarkNode> nodes = fileNodes("Work");
    std::erase_if(nodes, [](const BookmarkNode &node) { return node.title == "Wiki"; });
    nodes.push_back(inHub({record("bookmark_bar:new.example", "New", "https://new.example/", 5)}).front());
    nodes.push_back(inHub({record("other:menu.example", "Menu only", "https://menu.example/", 0)}).front());
    writeAndReadBack("Work", nodes);

    requirePython();
    const QJsonObject before = pythonDump(test::dataPath("safari/Bookmarks.plist"));
    const QJsonObject after = pythonDump(m_file);
    const QJsonArray beforeTop = before.value("root").toObject().value("Children").toArray();
    const QJsonArray afterTop = after.value("root").toObject().value("Children").toArray();
    ASSERT_EQ(afterTop.size(), beforeTop.size());
    // Every top-level entry but Work, at index 4, is untouched, the menu included, although the
    // hub had a menu node.
    for (int i : {0, 1, 2, 3, 5})
        EXPECT_EQ(afterTop.at(i), beforeTop.at(i)) << i;
    const QJsonObject work = afterTop.at(4).toObject();
    EXPECT_EQ(work.value("WebBookmarkUUID").toString(), uuid(5));
    const std::vector<std::string> lines = outline(work);
    // Three lines and no deletion folder: a named profile drops Wiki rather than moving it. The
    // new bookmark's position 5 only orders it after the others, and it gets a fresh random UUID.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Team [" + uuid(71).toStdString() + "]");
    EXPECT_EQ(lines[1], "  Board <https://board.example.com/> [" + uuid(72).toStdString() + "]");
    EXPECT_TRUE(QString::fromStdString(lines[2])
                    .contains(QRegularExpression("^New <https://new.example/> \\[[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\]$")))
        << lines[2];
}

TEST_F(SafariWriter, AppendsTopLevelFoldersThatAreMissing)
{
    // The file has History and a bar but no menu.
    save(m_file, root(list(Dict().with("Title", QStringLiteral("History")),
                           folder("BookmarksBar", "BAR", list(bookmark("A", "https://a.example/", "A"))))));
    const std::vector<BookmarkNode> nodes = inHub({
        record("bookmark_bar:a.example", "A", "https://a.example/", 0),
        record("other:m.example", "M", "https://m.example/", 0),
    });
    writeAndReadBack(SafariParser::kDefaultProfile, nodes);
    writeAndReadBack("Travel", nodes);
    save(m_file, Dict().with("Title", QString()));
    writeAndReadBack(SafariParser::kDefaultProfile, nodes);

    requirePython();
    save(m_file, root(list(Dict().with("Title", QStringLiteral("History")),
                           folder("BookmarksBar", "BAR", list(bookmark("A", "https://a.example/", "A"))))));
    SafariParser(m_file, SafariParser::kDefaultProfile).write(nodes);
    SafariParser(m_file, "Travel").write(nodes);
    const QJsonArray top = pythonDump(m_file).value("root").toObject().value("Children").toArray();
    ASSERT_EQ(top.size(), 4);
    EXPECT_EQ(top.at(0).toObject(), (QJsonObject{{"Title", "History"}}));
    EXPECT_EQ(top.at(1).toObject().value("WebBookmarkUUID").toString(), "BAR");
    // The deleted "A" of the bar is not deleted: the hub still has it.
    const QJsonObject menu = top.at(2).toObject();
    // An appended menu gets no UUID, while the appended profile folder does.
    EXPECT_EQ(keysOf(menu), (QSet<QString>{"Title", "WebBookmarkType", "Children"}));
    EXPECT_EQ(outline(menu, false), (std::vector<std::string>{"M <https://m.example/>"}));
    const QJsonObject travel = top.at(3).toObject();
    EXPECT_EQ(keysOf(travel), (QSet<QString>{"Title", "WebBookmarkType", "Children", "WebBookmarkUUID"}));
    EXPECT_EQ(travel.value("Title").toString(), "Travel");
    EXPECT_EQ(outline(travel, false), (std::vector<std::string>{"A <https://a.example/>"}));
}

TEST_F(SafariWriter, EntriesWithoutUuidGetOneWhenKept)
{
    save(m_file, root(list(folder(
        "BookmarksBar", "BAR",
        list(Dict().with("Title", QStringLiteral("Keep")).with("WebBookmarkType", QStringLiteral("WebBookmarkTypeLeaf")),
             Dict().with("Title", QStringLiteral("Drop")).with("WebBookmarkType", QStringLiteral("WebBookmarkTypeLeaf")))))));
    // "Keep" matches a file entry that has no UUID, "Loose" is new, "Drop" is in the file but not
    // the hub, and the synced node belongs to neither list.
    const std::vector<BookmarkNode> nodes = inHub({
        record("bookmark_bar:Keep", "Keep", std::nullopt, 0),
        record("bookmark_bar:Loose", "Loose", std::nullopt, 1),
        record("synced:s.example", "Synced", "https://s.example/", 0),
    });
    writeAndReadBack(SafariParser::kDefaultProfile, nodes);

    requirePython();
    const QJsonObject after = pythonDump(m_file);
    const QJsonObject bar = topLevelEntry(after, "BookmarksBar");
    const QJsonObject keep = child(bar, 0);
    EXPECT_EQ(keysOf(keep), (QSet<QString>{"Title", "WebBookmarkUUID", "WebBookmarkType"}));
    // A kept entry without a UUID gets a fresh upper-case one.
    EXPECT_TRUE(keep.value("WebBookmarkUUID").toString().contains(
        QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")));
    EXPECT_EQ(child(bar, 1).value("Title").toString(), "Loose");
    const QJsonObject deletion = child(topLevelEntry(after, "BookmarksMenu"), 0);
    // The dropped entry moves unchanged, still without a UUID, into a deletion folder that is
    // itself given one.
    EXPECT_EQ(deletion.value("Children").toArray(),
              (QJsonArray{QJsonObject{{"Title", "Drop"}, {"WebBookmarkType", "WebBookmarkTypeLeaf"}}}));
    EXPECT_EQ(keysOf(deletion), (QSet<QString>{"Title", "WebBookmarkUUID", "WebBookmarkType", "Children"}));
}

TEST_F(SafariWriter, GivesEveryWrittenEntryItsOwnUuid)
{
    // The file uses U1 twice, for A and for C inside "Old folder".
    save(m_file, root(list(folder(
        "BookmarksBar", "BAR",
        list(bookmark("A", "https://a.example/", "U1"),
             folder("Old folder", "U2", list(bookmark("B", "https://b.example/", "U3"), bookmark("C", "https://c.example/", "U1"))))))));
    // The hub keeps A twice (the second finds A's UUID by its address) and
    // B outside the folder it dropped.
    const std::vector<BookmarkNode> nodes = inHub({
        record("bookmark_bar:a.example", "A", "https://a.example/", 0),
        folderRecord("bookmark_bar:New folder", "New folder", 1),
        record("bookmark_bar:New folder:a.example", "A", "https://a.example/", 0, "bookmark_bar:New folder"),
        record("bookmark_bar:b.example", "B", "https://b.example/", 2),
    });
    writeAndReadBack(SafariParser::kDefaultProfile, nodes);

    requirePython();
    const QJsonObject after = pythonDump(m_file);
    QStringList uuids;
    collectUuids(topLevelEntry(after, "BookmarksBar").value("Children"), uuids);
    collectUuids(topLevelEntry(after, "BookmarksMenu").value("Children"), uuids);
    // No UUID may repeat across the bar and menu, so only the first A keeps U1. The copies of B
    // and C inside the moved folder cannot keep U3 or U1, because B's UUID is already written in
    // the bar and C's U1 belongs to the first A.
    EXPECT_EQ(uuids.size(), QSet<QString>(uuids.begin(), uuids.end()).size()) << uuids.join(' ').toStdString();
    const QJsonObject bar = topLevelEntry(after, "BookmarksBar");
    EXPECT_EQ(child(bar, 0).value("WebBookmarkUUID").toString(), "U1");
    EXPECT_EQ(child(bar, 2).value("WebBookmarkUUID").toString(), "U3");
    // "Old folder" is gone from the hub, so it moves with its UUID U2 and its original children.
    const QJsonObject moved = child(child(topLevelEntry(after, "BookmarksMenu"), 0), 0);
    EXPECT_EQ(moved.value("WebBookmarkUUID").toString(), "U2");
    EXPECT_EQ(outline(moved, false), (std::vector<std::string>{"B <https://b.example/>", "C <https://c.example/>"}));
}

// A node of another folder written before the entry's own node, of the same
// address or the same folder title, takes none of the entry's identity.
TEST_F(SafariWriter, AnEntryKeepsItsUuidForTheNodeOfItsPathId)
{
    save(m_file, root(list(folder("BookmarksBar", "BAR",
                                  list(folder("G", "UG", list(bookmark("x", "https://x.example/", "UX"),
                                                              folder("H", "UH", list()))))))));
    writeAndReadBack(SafariParser::kDefaultProfile,
                     inHub({folderRecord("bookmark_bar:A", "A", 0),
                            record("bookmark_bar:A:x.example", "x", "https://x.example/", 0, "bookmark_bar:A"),
                            folderRecord("bookmark_bar:A:H", "H", 1, "bookmark_bar:A"),
                            folderRecord("bookmark_bar:G", "G", 1),
                            record("bookmark_bar:G:x.example", "x", "https://x.example/", 0, "bookmark_bar:G"),
                            folderRecord("bookmark_bar:G:H", "H", 1, "bookmark_bar:G")}));

    requirePython();
    const QJsonObject bar = topLevelEntry(pythonDump(m_file), "BookmarksBar");
    // Index 1 of the bar is G, whose path ids match the file's entries, so its x and H keep UX and
    // UH even though A's same-named children were written first.
    EXPECT_EQ(child(child(bar, 1), 0).value("WebBookmarkUUID").toString(), "UX");
    EXPECT_EQ(child(child(bar, 1), 1).value("WebBookmarkUUID").toString(), "UH");
    EXPECT_NE(child(child(bar, 0), 0).value("WebBookmarkUUID").toString(), "UX");
    EXPECT_NE(child(child(bar, 0), 1).value("WebBookmarkUUID").toString(), "UH");
}

TEST_F(SafariWriter, KeepsAndMergesDeletionFolders)
{
    const auto deletionFolder = [](const QString &id, PlistNode children) {
        return folder("Deleted by Plovermantle", id, std::move(children));
    };
    // Deletion folders sit in the bar (D1), the menu (D2) and a named profile (D3).
    save(m_file, root(list(
        folder("BookmarksBar", "BAR", list(deletionFolder("D1", list(bookmark("X", "https://x.example/", "X"))),
                                           bookmark("A", "https://a.example/", "A"))),
        folder("BookmarksMenu", "MENU", list(deletionFolder("D2", list(bookmark("Y", "https://y.example/", "Y"))))),
        folder("Work", "WORK", list(deletionFolder("D3", list(bookmark("Z", "https://z.example/", "Z"))),
                                    bookmark("W", "https://w.example/", "W"), bookmark("V", "https://v.example/", "V"))))));
    const std::vector<BookmarkNode> nodes = inHub({record("bookmark_bar:a.example", "A", "https://a.example/", 0)});
    writeAndReadBack(SafariParser::kDefaultProfile, nodes);
    const std::vector<BookmarkNode> work = inHub({record("bookmark_bar:w.example", "W", "https://w.example/", 0)});
    writeAndReadBack("Work", work);

    requirePython();
    const QJsonObject after = pythonDump(m_file);
    EXPECT_EQ(outline(topLevelEntry(after, "BookmarksBar")), (std::vector<std::string>{"A <https://a.example/> [A]"}));
    // D2 stays the menu's deletion folder, with its own Y first, followed by D1's X; D1 itself
    // leaves the bar.
    EXPECT_EQ(outline(topLevelEntry(after, "BookmarksMenu")),
              (std::vector<std::string>{"Deleted by Plovermantle [D2]", "  Y <https://y.example/> [Y]",
                                        "  X <https://x.example/> [X]"}));
    // A named profile keeps its deletion folder last and drops what the hub lost.
    EXPECT_EQ(outline(topLevelEntry(after, "Work")),
              (std::vector<std::string>{"W <https://w.example/> [W]", "Deleted by Plovermantle [D3]",
                                        "  Z <https://z.example/> [Z]"}));
}

// A damaged file that repeats a top-level list: a read takes the entries of
// every "BookmarksBar" and "BookmarksMenu", so a write rewrites them all, or
// each write and read would add another copy of the later lists' entries.
TEST_F(SafariWriter, RepeatedTopLevelListsAreRewrittenAsOne)
{
    // Two bars and two menus; a read takes all of them, in file order.
    save(m_file, root(list(folder("BookmarksBar", "BAR1", list(bookmark("A", "https://a.example/", "A"))),
                           folder("BookmarksMenu", "MENU1", list(bookmark("M", "https://m.example/", "M"))),
                           folder("BookmarksBar", "BAR2",
                                  list(bookmark("B", "https://b.example/", "B"), bookmark("A", "https://a.example/", "A2"))),
                           folder("BookmarksMenu", "MENU2", list(bookmark("N", "https://n.example/", "N"))))));
    // In file order.
    const std::vector<BookmarkNode> read{
        record("bookmark_bar:a.example", "A", "https://a.example/", 0),
        record("other:m.example", "M", "https://m.example/", 0),
        record("bookmark_bar:b.example", "B", "https://b.example/", 1),
        record("bookmark_bar:a.example:dup1", "A", "https://a.example/", 2),
        record("other:n.example", "N", "https://n.example/", 1),
    };
    ASSERT_EQ(describe(SafariParser(m_file, SafariParser::kDefaultProfile).read()), describe(read));
    // Two rounds show the tree does not grow: the second write finds the same tree and writes it
    // again.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("write " + std::to_string(round));
        writeAndReadBack(SafariParser::kDefaultProfile, inHub(read));
    }

    // An entry of a later list that the hub lost goes to the deletion folder.
    std::vector<BookmarkNode> nodes = fileNodes();
    std::erase_if(nodes, [](const BookmarkNode &node) { return node.title == "N"; });
    writeAndReadBack(SafariParser::kDefaultProfile, nodes);

    requirePython();
    const QJsonArray top = pythonDump(m_file).value("root").toObject().value("Children").toArray();
    std::vector<std::vector<std::string>> lists;
    for (const QJsonValue &entry : top)
        lists.push_back(outline(entry.toObject(), false));
    // Everything lands in the first bar and the first menu; the later lists remain in place with
    // no children.
    EXPECT_EQ(lists, (std::vector<std::vector<std::string>>{
                         {"A <https://a.example/>", "B <https://b.example/>", "A <https://a.example/>"},
                         {"M <https://m.example/>", "Deleted by Plovermantle", "  N <https://n.example/>"},
                         {},
                         {}}));
    // Safari's identities of the entries moved from the later lists stay.
    EXPECT_EQ(outline(top.at(0).toObject()),
              (std::vector<std::string>{"A <https://a.example/> [A]", "B <https://b.example/> [B]",
                                        "A <https://a.example/> [A2]"}));
    // N moves into the deletion folder with its UUID.
    EXPECT_EQ(child(child(top.at(1).toObject(), 1), 0).value("WebBookmarkUUID").toString(), "N");
}

TEST_F(SafariWriter, WrittenTreesReadBackAndPlistlibSeesThem)
{
    std::vector<BookmarkNode> tree;
    QString parent = QStringLiteral("bookmark_bar:Level 0");
    // Positions here have gaps (7, 9) and repeats (3), so they are only an ordering.
    tree.push_back(folderRecord(parent, "Level 0", 7));
    // A chain of 100 nested folders, each also holding one bookmark.
    for (int depth = 1; depth < 100; ++depth) {
        const QString id = parent + QStringLiteral(":Level %1").arg(depth);
        tree.push_back(folderRecord(id, QStringLiteral("Level %1").arg(depth), 0, parent));
        tree.push_back(record(parent + ":deep.example/" + QString::number(depth), "Deep",
                              "https://deep.example/" + QString::number(depth), 1, parent));
        parent = id;
    }
    const QString address = QStringLiteral("https://example.com/?q=<&>");
    // The key is built with normalizeURL, as a read would build it, so the duplicate below is a
    // true repeat of it.
    const QString key = QStringLiteral("bookmark_bar:") + normalizeURL(address);
    tree.push_back(record(key, QString::fromUtf8("\u65e5\u672c\u8a9e \U0001F516 \"<&>\""), address, 2));
    tree.push_back(record(key + ":dup1", "Same address", address, 9));
    tree.push_back(folderRecord("bookmark_bar:Empty", "Empty", 3));
    tree.push_back(record("bookmark_bar:No address", "No address", std::nullopt, 3));
    tree.push_back(record("other:menu.example", "Menu", "https://menu.example/", 0));
    tree.push_back(folderRecord("other:Folder", "Folder", 1));
    tree.push_back(record("other:Folder:in.example", "In", "https://in.example/", 0, "other:Folder"));
    tree.push_back(record("synced:phone.example", "Phone", "https://phone.example/", 0));
    const std::vector<BookmarkNode> nodes = inHub(tree);

    // Starts from a root whose Children list is empty, so both top-level folders are appended.
    save(m_file, root(list()));
    for (const QString &profile : {SafariParser::kDefaultProfile, QStringLiteral("Work")}) {
        writeAndReadBack(profile, nodes);
        // Without python3 the read-back check still runs for both profiles.
        if (!pythonAvailable())
            continue;
        const QJsonObject after = pythonDump(m_file);
        EXPECT_TRUE(after.value("binary").toBool());
        const bool isDefault = profile == SafariParser::kDefaultProfile;
        // The named profile's folder holds the bar's nodes; the menu is checked only for the
        // default profile.
        EXPECT_EQ(outline(topLevelEntry(after, isDefault ? "BookmarksBar" : "Work"), false),
                  outline(nodes, kBookmarkBarRoot)) << profile.toStdString();
        if (isDefault) {
            EXPECT_EQ(outline(topLevelEntry(after, "BookmarksMenu"), false), outline(nodes, kOtherRoot));
        }
    }
}

struct RefusedCase {
    const char *name;
    std::function<QByteArray()> file;
    // By default, a hub of one bar bookmark: a write that would change the file.
    std::function<std::vector<BookmarkNode>()> nodes = [] { return inHub({record("bookmark_bar:a.example", "A", "https://a.example/", 0)}); };
    friend void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }
};

class SafariWriterRefuses : public SafariWriter, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SafariWriterRefuses, LeavingTheFileAsItWas)
{
    const QByteArray before = GetParam().file();
    test::writeFile(m_file, before);
    // The write must throw Error and leave every byte of the file as it was.
    EXPECT_THROW(SafariParser(m_file, SafariParser::kDefaultProfile).write(GetParam().nodes()), Error);
    EXPECT_EQ(test::readFile(m_file), before);
}

QByteArray binary(PlistNode tree)
{
    return tree.toBinary();
}

// The first five shapes read as an empty or partial tree in the reader's tests, but a write
// refuses them. The deletion folder's contents and a hub tree 300 folders deep are refused as
// well, although 100 levels were written in WrittenTreesReadBackAndPlistlibSeesThem.
INSTANTIATE_TEST_SUITE_P(Cases, SafariWriterRefuses, ::testing::Values(
    RefusedCase{"notAPropertyList", [] { return QByteArray("not a property list"); }},
    RefusedCase{"rootIsAnArray", [] { return binary(list(folder("BookmarksBar", "B", list()))); }},
    RefusedCase{"topLevelHoldsAString", [] { return binary(root(list(folder("BookmarksBar", "B", list()), PlistNode::text("x")))); }},
    RefusedCase{"topLevelChildrenIsAString", [] { return binary(Dict().with("Children", QStringLiteral("x"))); }},
    RefusedCase{"folderHoldsAString", [] {
        return binary(root(list(folder("BookmarksBar", "B",
                                       list(folder("F", "F", list(bookmark("A", "https://a.example/", "A"), PlistNode::text("x"))))))));
    }},
    RefusedCase{"deletionFolderHoldsAString", [] {
        return binary(root(list(folder("BookmarksMenu", "M", list(folder("Deleted by Plovermantle", "D", list(PlistNode::text("x"))))))));
    }},
    RefusedCase{"hubTreeTooDeep", [] { return binary(root(list())); }, [] {
        std::vector<BookmarkNode> nodes{folderRecord("bookmark_bar:F", "F", 0)};
        // Each folder's id extends the previous one by ":F", with the previous folder as its
        // parent.
        for (int depth = 1; depth < 300; ++depth)
            nodes.push_back(folderRecord(nodes.back().id + ":F", "F", 0, nodes.back().id));
        return inHub(nodes);
    }}
), [](const auto &info) { return std::string(info.param.name); });

TEST_F(SafariWriter, MissingFileIsAnError)
{
    // An absent file is an error for a write, which must not create it either.
    EXPECT_THROW(SafariParser(m_dir.filePath("absent.plist"), SafariParser::kDefaultProfile).write({}), Error);
    EXPECT_FALSE(QFile::exists(m_dir.filePath("absent.plist")));
}

} // namespace
