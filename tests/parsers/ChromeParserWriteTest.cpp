/*
 * Exercises ChromeParser::write, which merges a list of hub nodes into an existing Chromium
 * Bookmarks file. Entries that still match a hub node keep their id, guid and other keys, even
 * after a move or a leaf's rename. New nodes get fresh ids, and entries the hub no longer has move
 * unchanged into one deletion folder placed first in other. Each test writes a file, calls write,
 * inspects the raw JSON through entries and cf::roots, and usually reads the result back. Further
 * cases cover dates, id overflow, invalid UTF-8, nesting limits, backups, refusals that leave the
 * file untouched, and generated profiles.
 */
#include "ChromeFiles.h"
#include "DatedFolderTest.h"
#include "TestSupport.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "models/Identifiers.h"
#include "parsers/ChromeParser.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace plovermantle;
namespace cf = plovermantle::test::chrome;

namespace {

const QString kDeleted = QStringLiteral("Deleted by Plovermantle");

// Every entry of a file below the roots, by its path of names.
void flatten(const QJsonArray &children, const QString &path, QMap<QString, QJsonObject> &into)
{
    for (const QJsonValue &value : children) {
        const QJsonObject entry = value.toObject();
        const QString own = path + "/" + entry["name"].toString();
        into.insert(own, entry);
        flatten(entry["children"].toArray(), own, into);
    }
}

// Root entries themselves are left out; only what lies below them is included.
QMap<QString, QJsonObject> entries(const QByteArray &file)
{
    QMap<QString, QJsonObject> result;
    const QJsonObject roots = cf::roots(file);
    for (const char *root : {"bookmark_bar", "other", "synced"})
        flatten(roots[root].toObject()["children"].toArray(), root, result);
    return result;
}

// children are compared entry by entry through the flattened map, and date_modified changes at
// every write, so both are removed before comparing.
QJsonObject withoutVolatileKeys(QJsonObject entry)
{
    entry.remove("children");
    entry.remove("date_modified");
    return entry;
}

// The dates these tests expect imply that the fixture fixes the current time at nowText.
class ChromeWrite : public test::DatedFolderTest {
protected:
    void writeFile(const QByteArray &content) { test::writeFile(path, content); }
    QByteArray written() const { return test::readFile(path); }
    std::vector<BookmarkNode> read() { return ChromeParser(path).read(); }
    void write(const std::vector<BookmarkNode> &nodes) { ChromeParser(path).write(nodes); }

    // Writes the nodes and checks that a read gives them back.
    void writeAndReadBack(const std::vector<BookmarkNode> &nodes)
    {
        write(nodes);
        const auto back = cf::shapes(read());
        const auto expected = cf::shapes(nodes);
        // Sizes are compared first and then each shape with its index, so a mismatch names one
        // entry.
        ASSERT_EQ(back.size(), expected.size());
        for (size_t i = 0; i < back.size(); ++i)
            ASSERT_EQ(back[i], expected[i]) << "entry " << i;
    }

    QString path = dir.filePath("Bookmarks");
    const QString nowText = "13354545600000000"; // 2024-03-10 12:00 UTC
};

TEST_F(ChromeWrite, UnchangedChromiumFileKeepsEveryEntry)
{
    test::copyData("chromium/Bookmarks.json", dir.path(), "Bookmarks");
    const QByteArray before = written();
    // The hub nodes come from reading the file itself, so nothing should move or be deleted.
    writeAndReadBack(cf::asHubNodes(read()));

    const QByteArray after = written();
    const QJsonObject top = QJsonDocument::fromJson(after).object();
    EXPECT_FALSE(top.contains("checksum"));
    EXPECT_EQ(top["version"], 1);
    EXPECT_TRUE(after.contains("\n   \"roots\"")) << "pretty-printed";
    // Root entries keep every key apart from their children and date_modified.
    for (const char *root : {"bookmark_bar", "other", "synced"})
        EXPECT_EQ(withoutVolatileKeys(cf::roots(after)[root].toObject()),
                  withoutVolatileKeys(cf::roots(before)[root].toObject()));

    const auto old = entries(before);
    const auto now = entries(after);
    // The same set of name paths means no entry was added, lost or moved to a deletion folder.
    ASSERT_EQ(now.keys(), old.keys()) << "no deletion folder, nothing added";
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        EXPECT_EQ(withoutVolatileKeys(now[it.key()]), withoutVolatileKeys(*it)) << it.key().toStdString();
        // Even unchanged entries get the write's time as their date_modified.
        EXPECT_EQ(now[it.key()]["date_modified"], nowText);
    }
    // A second write changes nothing more.
    write(cf::asHubNodes(read()));
    // Byte-identical output shows the write is stable once date_modified already holds the current
    // time.
    EXPECT_EQ(written(), after);
}

TEST_F(ChromeWrite, MatchedEntriesKeepTheirIdentity)
{
    writeFile(cf::file({cf::folder("4", "F", {cf::leaf("5", "moving", "https://moving.example/")}),
                        cf::leaf("6", "old title", "https://renamed.example/"), cf::folder("7", "G")},
                       {cf::folder("8", "moved folder")}));
    // The leaf keeps its address but gets a new title. moving goes into G under a www address that
    // keys the same as the old one, and moved folder changes root.
    std::vector<BookmarkNode> nodes{
        cf::hubNode("bookmark_bar:F", "F", {}, {}, 0),
        cf::hubNode("bookmark_bar:renamed.example", "new title", "https://renamed.example/", {}, 1),
        cf::hubNode("bookmark_bar:G", "G", {}, {}, 2),
        cf::hubNode("bookmark_bar:G:moving.example", "moving", "https://www.moving.example", "bookmark_bar:G", 0),
        cf::hubNode("synced:moved folder", "moved folder", {}, {}, 0),
    };
    writeAndReadBack(nodes);
    const auto now = entries(written());
    // Matched entries keep their id, guid and keys the hub knows nothing of, such as
    // date_last_used, while taking the hub's url.
    EXPECT_EQ(now["bookmark_bar/new title"]["id"], "6");
    EXPECT_EQ(now["bookmark_bar/G/moving"]["id"], "5");
    EXPECT_EQ(now["bookmark_bar/G/moving"]["guid"], "00000000-0000-4000-8000-000000000005");
    EXPECT_EQ(now["bookmark_bar/G/moving"]["url"], "https://www.moving.example");
    EXPECT_EQ(now["bookmark_bar/G/moving"]["date_last_used"], "0");
    EXPECT_EQ(now["synced/moved folder"]["id"], "8");
    // Every file entry found a node, so no deletion folder is made.
    EXPECT_FALSE(now.contains("other/" + kDeleted));
}

// A node of another folder written before the entry's own node, of the same
// address or the same folder title, takes none of the entry's identity.
TEST_F(ChromeWrite, AnEntryStaysWithTheNodeOfItsPathId)
{
    writeFile(cf::file({cf::folder("4", "G", {cf::leaf("5", "x", "https://x.example/"), cf::folder("6", "H")})}));
    // A's nodes come first and share G's keys. The file entries still stay with G's nodes, and A's
    // nodes get ids other than 4, 5 and 6.
    writeAndReadBack({cf::hubNode("bookmark_bar:A", "A", {}, {}, 0),
                      cf::hubNode("bookmark_bar:A:x.example", "x", "https://x.example/", "bookmark_bar:A", 0),
                      cf::hubNode("bookmark_bar:A:H", "H", {}, "bookmark_bar:A", 1),
                      cf::hubNode("bookmark_bar:G", "G", {}, {}, 1),
                      cf::hubNode("bookmark_bar:G:x.example", "x", "https://x.example/", "bookmark_bar:G", 0),
                      cf::hubNode("bookmark_bar:G:H", "H", {}, "bookmark_bar:G", 1)});
    const auto now = entries(written());
    EXPECT_EQ(now["bookmark_bar/G/x"]["id"].toString(), "5");
    EXPECT_EQ(now["bookmark_bar/G/x"]["guid"].toString(), "00000000-0000-4000-8000-000000000005");
    EXPECT_EQ(now["bookmark_bar/G/H"]["id"].toString(), "6");
    EXPECT_EQ(now["bookmark_bar/G/H"]["guid"].toString(), "00000000-0000-4000-8000-000000000006");
    for (const char *look : {"bookmark_bar/A/x", "bookmark_bar/A/H"})
        EXPECT_FALSE(QSet<QString>({"4", "5", "6"}).contains(now[look]["id"].toString())) << look;
}

TEST_F(ChromeWrite, EntriesGoneFromTheHubMoveIntoTheDeletionFolder)
{
    // No node has the path of Old name, so it and its child count as gone, as does gone in other.
    // The rest match.
    writeFile(cf::file({cf::folder("4", "Old name", {cf::leaf("5", "inside", "https://inside.example/")}),
                        cf::leaf("6", "kept", "https://kept.example/")},
                       {cf::leaf("7", "gone", "https://gone.example/"), cf::leaf("8", "stays", "https://stays.example/")},
                       {cf::leaf("9", "mobile", "https://mobile.example/")}));
    const std::vector<BookmarkNode> nodes{
        cf::hubNode("bookmark_bar:New name", "New name", {}, {}, 0),
        cf::hubNode("bookmark_bar:kept.example", "kept", "https://kept.example/", {}, 1),
        cf::hubNode("other:stays.example", "stays", "https://stays.example/", {}, 0),
        cf::hubNode("synced:mobile.example", "mobile", "https://mobile.example/", {}, 0),
    };
    writeAndReadBack(nodes);

    // other holds the deletion folder first, then stays.
    const QJsonArray other = cf::roots(written())["other"].toObject()["children"].toArray();
    ASSERT_EQ(other.size(), 2);
    const QJsonObject folder = other[0].toObject();
    EXPECT_EQ(folder["name"], kDeleted);
    EXPECT_EQ(folder["type"], "folder");
    EXPECT_EQ(folder["date_added"], nowText);
    // The file's highest id is 9, so fresh ids are handed out upward from there.
    EXPECT_EQ(folder["id"], "11") << "above the new folder's 10";
    const QJsonArray deleted = folder["children"].toArray();
    ASSERT_EQ(deleted.size(), 2);
    // Exactly as they were in the file, the renamed folder with its contents.
    EXPECT_EQ(deleted[0].toObject(), cf::folder("4", "Old name", {cf::leaf("5", "inside", "https://inside.example/")}));
    EXPECT_EQ(deleted[1].toObject(), cf::leaf("7", "gone", "https://gone.example/"));
    // A new folder gets exactly the keys listed below and a random uppercase guid.
    const QJsonObject renamed = cf::roots(written())["bookmark_bar"].toObject()["children"][0].toObject();
    EXPECT_EQ(renamed["id"], "10");
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(renamed["guid"].toString()).hasMatch()) << renamed["guid"].toString().toStdString();
    EXPECT_EQ(renamed.keys(), (QStringList{"children", "date_added", "date_modified", "guid", "id", "name", "type"}));

    // The folder stays, keeps its place first in "other" and collects more.
    write({nodes[0], nodes[1], nodes[3]});
    // stays is now gone too. It is appended after the two earlier deleted entries, and other holds
    // only the folder.
    const QJsonArray later = cf::roots(written())["other"].toObject()["children"].toArray();
    ASSERT_EQ(later.size(), 1);
    EXPECT_EQ(later[0]["id"], "11");
    EXPECT_EQ(later[0]["children"].toArray().size(), 3);
    EXPECT_EQ(later[0]["children"][2]["name"], "stays");
    // The read skips the top-level deletion folder, so only the hub nodes come back.
    EXPECT_EQ(cf::shapes(read()), cf::shapes({nodes[0], nodes[1], nodes[3]}));
}

TEST_F(ChromeWrite, DeletionFoldersAreGatheredFirstInOther)
{
    // The file has deletion-titled folders at the top of the bar (4) and of other (10), and one
    // nested inside F (7).
    writeFile(cf::file({cf::folder("4", kDeleted, {cf::leaf("5", "a", "https://a.example/")}),
                        cf::folder("6", "F", {cf::folder("7", kDeleted, {cf::leaf("8", "deep", "https://deep.example/")})})},
                       {cf::leaf("9", "x", "https://x.example/"),
                        cf::folder("10", kDeleted, {cf::leaf("11", "b", "https://b.example/")})}));
    // The read skips both top-level folders with their contents and keeps the nested one.
    const auto nodes = cf::asHubNodes(read());
    ASSERT_EQ(nodes.size(), 4u) << "F, its deletion-titled folder, deep, x";
    writeAndReadBack(nodes);

    const QJsonArray other = cf::roots(written())["other"].toObject()["children"].toArray();
    ASSERT_EQ(other.size(), 2);
    EXPECT_EQ(other[0]["id"], "10") << "the last one met is kept";
    // The kept folder's own children come first, followed by those of the folder gathered into it.
    const QJsonArray gathered = other[0]["children"].toArray();
    ASSERT_EQ(gathered.size(), 2);
    EXPECT_EQ(gathered[0]["name"], "b");
    EXPECT_EQ(gathered[1]["name"], "a");
    // Only F remains in the bar once its top-level deletion folder has been gathered into other.
    EXPECT_EQ(cf::roots(written())["bookmark_bar"].toObject()["children"].toArray().size(), 1);
    EXPECT_TRUE(entries(written()).contains("bookmark_bar/F/" + kDeleted + "/deep"));
}

TEST_F(ChromeWrite, NewIdsStartAboveEveryIdOfTheFile)
{
    // The highest id, 77, lies inside the deletion folder, and it still counts.
    writeFile(cf::file({cf::leaf("4", "a", "https://a.example/")}, {cf::folder("40", kDeleted, {cf::leaf("77", "old", "https://old.example/")})}));
    write({cf::hubNode("bookmark_bar:a.example", "a", "https://a.example/", {}, 0),
           cf::hubNode("bookmark_bar:new.example", "new", "https://new.example/", {}, 1)});
    EXPECT_EQ(entries(written())["bookmark_bar/new"]["id"], "78");

    // A file whose roots object is empty.
    writeFile(R"({"roots": {}, "version": 1})");
    // Roots made from nothing hold only their children; a read refuses them.
    write({cf::hubNode("other:F", "F", {}, {}, 0), cf::hubNode("other:F:n.example", "n", "https://n.example/", "other:F", 0)});
    // With no ids in the file, fresh ids start at 1 and follow write order.
    EXPECT_EQ(entries(written())["other/F"]["id"], "1");
    EXPECT_EQ(entries(written())["other/F/n"]["id"], "2");
    // 13344473600000000 µs is (1,700,000,000 s after 1970 plus 11,644,473,600 s from 1601 to 1970)
    // × 1,000,000.
    EXPECT_EQ(entries(written())["other/F/n"]["date_added"], "13344473600000000") << "the node's mtime";
    // All three roots are created, even synced with nothing to hold.
    EXPECT_EQ(cf::roots(written()).keys(), (QStringList{"bookmark_bar", "other", "synced"}));
    EXPECT_EQ(cf::roots(written())["synced"].toObject(), (QJsonObject{{"children", QJsonArray()}}));
}

struct DateAddedCase {
    const char *name;
    QDateTime mtime;
    const char *dateAdded;
    friend void PrintTo(const DateAddedCase &c, std::ostream *os) { *os << c.name; }
};

class ChromeWriteDates : public ChromeWrite, public ::testing::WithParamInterface<DateAddedCase> {};

TEST_P(ChromeWriteDates, NewEntriesTakeTheNodesDateWhenItIsKnown)
{
    writeFile(cf::file({cf::leaf("4", "old", "https://old.example/")}));
    std::vector<BookmarkNode> nodes{cf::hubNode("bookmark_bar:old.example", "old", "https://old.example/", {}, 0),
                                    cf::hubNode("bookmark_bar:new.example", "new", "https://new.example/", {}, 1)};
    // Both nodes get the same mtime: the matched old entry keeps the file's date_added, and only
    // the new entry uses the mtime.
    for (BookmarkNode &node : nodes)
        node.mtime = GetParam().mtime;
    write(nodes);
    // In the known case, (1,700,000,000 + 11,644,473,600) × 10^6 gives 13344473600000000; 86,400 s
    // gives 11644560000000000. Any mtime at or before 1970 falls back to nowText.
    EXPECT_EQ(entries(written())["bookmark_bar/new"]["date_added"], GetParam().dateAdded);
    EXPECT_EQ(entries(written())["bookmark_bar/old"]["date_added"], "13350000000000000") << "the file's own";
}

// A date on or before 1970-01-01 (UTC) is no date: Safari's entries have
// none, and Chromium writes "0" (1601) for folders it never changed.
INSTANTIATE_TEST_SUITE_P(Cases, ChromeWriteDates, ::testing::Values(
    DateAddedCase{"known", QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), "13344473600000000"},
    DateAddedCase{"theDayAfter", QDateTime::fromSecsSinceEpoch(86'400, Qt::UTC), "11644560000000000"},
    DateAddedCase{"laterThatDay", QDateTime::fromSecsSinceEpoch(1, Qt::UTC), "13354545600000000"},
    DateAddedCase{"safarisNone", QDateTime::fromSecsSinceEpoch(0, Qt::UTC), "13354545600000000"},
    DateAddedCase{"chromiumsZero", QDateTime::fromMSecsSinceEpoch(-11'644'473'600'000, Qt::UTC), "13354545600000000"},
    DateAddedCase{"before1970", QDateTime(QDate(1969, 7, 20), QTime(20, 17), Qt::UTC), "13354545600000000"}
), [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChromeWrite, WritesOnlyNodesReachableFromARoot)
{
    writeFile(cf::file({}));
    // Siblings are written in index order, with equal indices kept in input order. A node whose
    // parent is absent and a node under a root named menu are both left out.
    std::vector<BookmarkNode> nodes{
        cf::hubNode("bookmark_bar:second.example", "second", "https://second.example/", {}, 1),
        cf::hubNode("bookmark_bar:tie1.example", "tie 1", "https://tie1.example/", {}, 0),
        cf::hubNode("bookmark_bar:tie2.example", "tie 2", "https://tie2.example/", {}, 0),
        cf::hubNode("bookmark_bar:orphan.example", "orphan", "https://orphan.example/", "bookmark_bar:missing", 0),
        cf::hubNode("menu:x.example", "foreign root", "https://x.example/", {}, 0),
    };
    write(nodes);
    std::vector<QString> titles;
    for (const BookmarkNode &node : read())
        titles.push_back(node.title);
    EXPECT_EQ(titles, (std::vector<QString>{"tie 1", "tie 2", "second"}));
}

TEST_F(ChromeWrite, NoTwoEntriesShareAnIdOrGuid)
{
    // "moving" left folder F for the bar, and F was deleted: F travels into
    // the deletion folder with its old copy of "moving". Two hub bookmarks
    // of one address both match the file's single entry.
    writeFile(cf::file({cf::folder("4", "F", {cf::leaf("5", "moving", "https://moving.example/")}),
                        cf::leaf("6", "twin", "https://twin.example/")}));
    // moving now sits in the bar, while the F it left has no node. twin has two nodes.
    writeAndReadBack({cf::hubNode("bookmark_bar:moving.example", "moving", "https://moving.example/", {}, 0),
                      cf::hubNode("bookmark_bar:twin.example", "twin", "https://twin.example/", {}, 1),
                      cf::hubNode("bookmark_bar:G", "G", {}, {}, 2),
                      cf::hubNode("bookmark_bar:G:twin.example", "twin", "https://twin.example/", "bookmark_bar:G", 0)});
    const auto now = entries(written());
    EXPECT_EQ(now["bookmark_bar/moving"]["id"], "5") << "the live entry keeps its identity";
    EXPECT_EQ(now["bookmark_bar/twin"]["id"], "6");
    // The set starts with 1, 2 and 3, so no entry below the roots may reuse them. Guids are
    // compared lowercased, so a repeat in another letter case also counts.
    QSet<QString> ids{"1", "2", "3"};
    QSet<QString> guids;
    for (const QJsonObject &entry : now) {
        EXPECT_FALSE(ids.contains(entry["id"].toString())) << entry["id"].toString().toStdString();
        EXPECT_FALSE(guids.contains(entry["guid"].toString().toLower()));
        ids.insert(entry["id"].toString());
        guids.insert(entry["guid"].toString().toLower());
    }
    EXPECT_EQ(ids.size(), 3 + 7) << "moving, twin, G, its twin, the deletion folder, F and its moving";
}

TEST_F(ChromeWrite, UrlEntryChildrenAreDroppedAsChromiumDoes)
{
    // A url entry with children of its own, which a read ignores.
    QJsonObject parent = cf::leaf("5", "parent", "https://p.example/");
    parent["children"] = QJsonArray{cf::leaf("6", "child", "https://c.example/")};
    writeFile(cf::file({parent}));
    writeAndReadBack(cf::asHubNodes(read()));
    const auto now = entries(written());
    // The dropped child is not treated as deleted: it is neither kept nor moved to the deletion
    // folder.
    EXPECT_FALSE(now.contains("other/" + kDeleted)) << "nothing was deleted";
    EXPECT_FALSE(now["bookmark_bar/parent"].contains("children"));
}

// Every "id" of the written file, roots and deletion folder included.
QStringList allIds(const QByteArray &file)
{
    QStringList ids;
    const QJsonObject roots = cf::roots(file);
    // Recurses from each root entry, so root ids are included, unlike in entries.
    std::function<void(const QJsonObject &)> collect = [&](const QJsonObject &entry) {
        ids << entry["id"].toString();
        for (const QJsonValue &child : entry["children"].toArray())
            collect(child.toObject());
    };
    for (const char *root : {"bookmark_bar", "other", "synced"})
        collect(roots[root].toObject());
    return ids;
}

struct TopIdCase {
    const char *name;
    QByteArray file;
    friend void PrintTo(const TopIdCase &c, std::ostream *os) { *os << c.name; }
};

class ChromeWriteTopIds : public ChromeWrite, public ::testing::WithParamInterface<TopIdCase> {};

// Ids at or near the top of the signed 64-bit range leave no room to count fresh ids upward. After
// the write, every id must still be a unique positive number.
TEST_P(ChromeWriteTopIds, LeaveNoFreshIdOutOfRange)
{
    writeFile(GetParam().file);
    std::vector<BookmarkNode> hub{cf::hubNode("bookmark_bar:kept.example", "kept", "https://kept.example/", {}, 0)};
    // Three new nodes need three fresh ids, at indices 1 to 3 after kept.
    for (int i = 1; i <= 3; ++i)
        hub.push_back(cf::hubNode(QStringLiteral("bookmark_bar:new%1.example").arg(i), "new",
                                  QStringLiteral("https://new%1.example/").arg(i), {}, i));
    writeAndReadBack(hub);

    const QStringList ids = allIds(written());
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size()) << ids.join(' ').toStdString();
    for (const QString &id : ids) {
        bool isNumber = false;
        EXPECT_GT(id.toLongLong(&isNumber), 0) << id.toStdString();
        EXPECT_TRUE(isNumber) << id.toStdString();
    }
    // As with a malformed id, the entry gets a fresh "id" and "guid".
    const QJsonObject kept = entries(written())["bookmark_bar/kept"];
    // In every case kept held an id at or near the top, so it is renumbered below 1000 and given a
    // new guid.
    EXPECT_LT(kept["id"].toString().toLongLong(), 1000);
    EXPECT_NE(kept["guid"], "00000000-0000-4000-8000-000000000004");
}

QByteArray withId(QByteArray file, const QByteArray &from, const QByteArray &to)
{
    // Replaces every "id":"from" in the serialized file, including a root's, so from must name
    // only the intended entries.
    return file.replace("\"id\":\"" + from + "\"", "\"id\":\"" + to + "\"");
}

// The largest signed 64-bit value.
const QByteArray kTopId = "9223372036854775807";
const QJsonArray kKept{cf::leaf("4", "kept", "https://kept.example/")};

INSTANTIATE_TEST_SUITE_P(Cases, ChromeWriteTopIds, ::testing::Values(
    TopIdCase{"entryAtTheTop", withId(cf::file(kKept), "4", kTopId)},
    TopIdCase{"entryJustBelowTheTop", withId(cf::file(kKept), "4", "9223372036854775805")},
    TopIdCase{"rootAtTheTop", withId(withId(cf::file(kKept), "4", kTopId), "3", kTopId)},
    TopIdCase{"insideTheDeletionFolder",
              withId(withId(cf::file(kKept, {cf::folder("5", kDeleted, {cf::leaf("6", "old", "https://old.example/")})}),
                            "6", kTopId), "4", kTopId)}
), [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChromeWrite, TopLevelArrayFailsAfterTheBackup)
{
    // A top-level array is valid JSON but not a bookmarks file.
    writeFile("[]");
    try {
        write({});
        FAIL() << "the write succeeded";
    } catch (const Error &error) {
        EXPECT_EQ(error.domain(), "ChromeParser");
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.description(), "Failed to parse JSON");
    }
    // The file is left as it was, although the backup was already written when parsing failed.
    EXPECT_EQ(written(), "[]");
    EXPECT_EQ(test::readFile(path + ".backup.1"), "[]");
}

TEST_F(ChromeWrite, BadFilesAreLeftUntouched)
{
    const QByteArray good = cf::file({cf::leaf("4", "x", "https://x.example/")});
    // The bad contents are: not JSON, truncated JSON, arrays too deep inside roots, and arrays too
    // deep at the top level.
    for (const QByteArray &bad : {QByteArray("Bookmarks"), good.left(good.size() - 3),
                                  "{\"roots\": " + QByteArray(600, '[') + QByteArray(600, ']') + "}", QByteArray(600, '[') + QByteArray(600, ']')}) {
        writeFile(bad);
        EXPECT_THROW(write({cf::hubNode("bookmark_bar:y.example", "y", "https://y.example/", {}, 0)}), Error);
        EXPECT_EQ(written(), bad);
    }
    // Writing to a missing file throws and creates nothing.
    EXPECT_THROW(ChromeParser(dir.filePath("missing")).write({}), Error);
    EXPECT_FALSE(QFile::exists(dir.filePath("missing")));
}

// Invalid UTF-8 reads as U+FFFD, in the hub as in Chromium; the file gets the
// texts back as Chromium saves them, in any entry and any key it keeps.
TEST_F(ChromeWrite, InvalidUtf8IsWrittenBackAsReplacementCharacters)
{
    QByteArray file = cf::file({cf::leaf("4", "x", "https://x.example/"), cf::leaf("5", "y", "https://y.example/")});
    // The invalid byte sequences go into one title and into a key name of every entry.
    file.replace("\"x\"", "\"Caf\xe9\"").replace("\"power_bookmark_meta\"", "\"power\xc3\x28meta\"");
    writeFile(file);
    std::vector<BookmarkNode> hub = cf::asHubNodes(read());
    ASSERT_EQ(hub.size(), 2u);
    EXPECT_EQ(hub[0].title, u"Caf\uFFFD"_qs);
    // Dropping y moves its entry into the deletion folder, so the damaged key is written back both
    // in a kept entry and in a moved one.
    hub.pop_back();
    write(hub);

    const QByteArray back = written();
    // The replacement character is written as its three UTF-8 bytes.
    EXPECT_TRUE(back.contains("\"Caf\xef\xbf\xbd\"")) << back.toStdString();
    EXPECT_TRUE(back.contains("\"power\xef\xbf\xbd(meta\"")) << back.toStdString();
    EXPECT_EQ(read().front().title, u"Caf\uFFFD"_qs);
}

// Folders nested `levels` deep in the bar, each titled "f", with a bookmark
// in the innermost one when `withBookmark`.
std::vector<BookmarkNode> hubChain(int levels, bool withBookmark)
{
    std::vector<BookmarkNode> chain;
    QString parent = "bookmark_bar";
    // Each folder's id extends its parent's, so level n is bookmark_bar followed by n copies of
    // :f. The first folder has no parent and sits directly in the bar.
    for (int level = 0; level < levels; ++level) {
        const QString id = parent + ":f";
        chain.push_back(cf::hubNode(id, "f", {}, level ? std::optional(parent) : std::nullopt, 0));
        parent = id;
    }
    if (withBookmark)
        chain.push_back(cf::hubNode(parent + ":deep.example", "deep", "https://deep.example/", parent, 0));
    return chain;
}

TEST_F(ChromeWrite, RefusesTreesNestedDeeperThanChromiumLoads)
{
    // Chromium loads nothing of a file whose JSON nests 200 levels or more:
    // the bar's "children" lies at 4, each folder adds an object and its
    // "children", so 97 folders are the most it takes.
    writeFile(cf::file({}));
    const QByteArray before = written();
    // 98 and 99 are just over the limit, and 300 is far over it.
    for (const int levels : {98, 99, 300}) {
        SCOPED_TRACE(levels);
        try {
            write(hubChain(levels, false));
            FAIL() << "the write succeeded";
        } catch (const Error &error) {
            EXPECT_TRUE(error.description().contains("97")) << error.description().toStdString();
        }
        // The refusal happens before any backup or temporary file, so the folder holds only
        // Bookmarks.
        EXPECT_EQ(written(), before);
        EXPECT_FALSE(QFile::exists(path + ".backup.1")) << "refused before the backup";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Bookmarks"});
    }
    // 97 folders plus a bookmark still round-trip.
    writeAndReadBack(hubChain(97, true));
}

TEST_F(ChromeWrite, RefusesEntriesMovedBeyondWhatChromiumLoads)
{
    // 97 folders in a root, a bookmark without keys of its own in the innermost.
    QJsonObject chain = cf::leaf("200", "deep", "https://deep.example/");
    // Without meta_info, the bookmark adds no level of its own.
    chain.remove("meta_info");
    // Wraps the bookmark in folders 197 down to 101, each holding only the next, so folder 101 is
    // outermost.
    for (int level = 97; level >= 1; --level)
        chain = cf::folder(QString::number(100 + level), "f", {chain});
    const BookmarkNode kept = cf::hubNode("bookmark_bar:kept.example", "kept", "https://kept.example/", {}, 0);
    const QJsonObject keptEntry = cf::leaf("4", "kept", "https://kept.example/");
    const struct {
        const char *name;
        QByteArray file;
        std::vector<BookmarkNode> hub;
    } cases[] = {
        // A top-level tree gone from the hub lies a level deeper in the deletion folder.
        {"deletedTree", cf::file({chain, keptEntry}), {kept}},
        // A bookmark's "meta_info" nests below it, however deep the hub puts it.
        {"movedBookmarksOwnKeys", cf::file({cf::leaf("4", "deep", "https://deep.example/")}), hubChain(97, true)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.file);
        try {
            write(c.hub);
            FAIL() << "the write succeeded";
        } catch (const Error &error) {
            EXPECT_TRUE(error.description().contains("deeper than the 199 Chromium reads")) << error.description().toStdString();
        }
        EXPECT_EQ(written(), c.file);
    }

    // One level less fits.
    writeFile(cf::file({chain["children"][0].toObject(), keptEntry}));
    write({kept});
    EXPECT_TRUE(entries(written()).contains("other/" + kDeleted + "/f"));
}

TEST_F(ChromeWrite, EncryptedCopyIsBackedUpAndRemoved)
{
    test::copyData("chromium/Bookmarks.json", dir.path(), "Bookmarks");
    // The encrypted copy lives beside the file under a fixed name of its own.
    const QString encrypted = ChromeParser::encryptedCopyPath(path);
    EXPECT_EQ(encrypted, dir.filePath("EncryptedBookmarks2"));
    test::writeFile(encrypted, "sealed");
    write(cf::asHubNodes(read()));
    EXPECT_FALSE(QFile::exists(encrypted));
    // The write keeps a numbered and a daily backup of the copy, then removes it.
    EXPECT_EQ(test::readFile(encrypted + ".backup.1"), "sealed");
    EXPECT_TRUE(QFile::exists(encrypted + ".backup.daily.2024-03-10"));

    write(cf::asHubNodes(read()));
    EXPECT_FALSE(QFile::exists(encrypted + ".backup.2")) << "nothing to back up without the copy";
}

// A generated profile: folders and bookmarks with repeated titles and
// addresses, so that path ids carry ":dup" suffixes.
QByteArray generatedFile(int entries, quint32 seed)
{
    // A fixed seed gives the same profile on every run.
    QRandomGenerator random(seed);
    int nextId = 4;
    // budget is shared by reference through the recursion, so every entry made at any depth counts
    // against it. Each list holds one to six entries, and a folder appears with a one-in-four
    // chance only while depth is below 5.
    std::function<QJsonArray(int, int &)> children = [&](int depth, int &budget) {
        QJsonArray list;
        const int count = 1 + int(random.bounded(6));
        for (int i = 0; i < count && budget > 0; ++i, --budget) {
            const QString id = QString::number(nextId++);
            // Five folder titles, fifty site titles and forty addresses make repeated keys, and so
            // dup suffixes.
            if (depth < 5 && random.bounded(4) == 0)
                list.append(cf::folder(id, QStringLiteral("Folder %1").arg(random.bounded(5)), children(depth + 1, budget)));
            else
                list.append(cf::leaf(id, QStringLiteral("Site %1").arg(random.bounded(50)),
                                     QStringLiteral("https://site%1.example/p").arg(random.bounded(40))));
        }
        return list;
    };
    int budget = entries;
    QJsonArray bar = children(0, budget);
    // The bar keeps taking lists until at least half the budget is spent. other and synced share
    // the rest, and either may come out empty once the budget reaches zero.
    while (budget > entries / 2)
        for (const QJsonValue &more : children(0, budget))
            bar.append(more);
    QJsonArray other = children(0, budget);
    QJsonArray synced = children(0, budget);
    return cf::file(bar, other, synced);
}

// Read nodes without every subtree whose root's position is a multiple of
// `step`, with the path ids and indices that the rest then has.
std::vector<BookmarkNode> withoutSome(const std::vector<BookmarkNode> &nodes, int step)
{
    QSet<QString> removed;
    QHash<QString, qsizetype> positionOf;
    QHash<QString, int> childCounts;
    PathIdBuilder ids;
    std::vector<BookmarkNode> kept;
    for (size_t i = 0; i < nodes.size(); ++i) {
        BookmarkNode node = nodes[i];
        // Nodes come parents first, so a removed parent is known before its descendants. With step
        // 7, the nodes at positions 6, 13, 20 and so on are removed with their subtrees.
        if ((node.parentId && removed.contains(*node.parentId)) || int(i) % step == step - 1) {
            removed.insert(node.id);
            continue;
        }
        // Path ids are rebuilt from the keys, because removing a node can free a dup suffix that a
        // later sibling then takes.
        const QString key = PathIdBuilder::keyFor(node.url, node.title);
        const bool isBookmark = node.type == BookmarkType::leaf;
        const QString root = node.id.section(':', 0, 0);
        positionOf.insert(node.id, node.parentId ? ids.add(positionOf.value(*node.parentId), key, isBookmark)
                                                 : ids.addTopLevel(root, key, isBookmark));
        // Indices count the kept children of each parent or root afresh.
        node.index = childCounts[node.parentId.value_or(root)]++;
        kept.push_back(node);
    }
    ids.applyTo(kept);
    return kept;
}

TEST_F(ChromeWrite, GeneratedProfilesRoundTrip)
{
    for (const quint32 seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        writeFile(generatedFile(400, seed));
        const auto nodes = read();
        // The generated profile must give enough nodes to exercise matching.
        ASSERT_GT(nodes.size(), 200u);

        // Into a profile that has nothing yet, then taking some away.
        test::writeFile(path, cf::file({}));
        writeAndReadBack(cf::asHubNodes(nodes));
        // Each removal moves entries into the deletion folder. Writing all nodes again restores
        // them as live entries, and the final check shows the folder still holds entries.
        writeAndReadBack(cf::asHubNodes(withoutSome(nodes, 7)));
        writeAndReadBack(cf::asHubNodes(withoutSome(withoutSome(nodes, 7), 5)));
        writeAndReadBack(cf::asHubNodes(nodes));
        const auto all = entries(written());
        EXPECT_TRUE(std::any_of(all.keyBegin(), all.keyEnd(),
                                [](const QString &key) { return key.startsWith("other/" + kDeleted + "/"); }));
    }
}

} // namespace
