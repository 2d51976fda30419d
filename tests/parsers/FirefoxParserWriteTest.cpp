/*
 * Exercises FirefoxParser::write by writing hub nodes of the set "SET" into a test profile and
 * checking both the rows it leaves and what a later read gives back. hubNode and hubFolder build
 * hub nodes with "SET:" prefixes; asRead strips them and sorts by id, so a write followed by
 * readSorted can be compared with the hub. The fixture installs a ManualClock so the times a write
 * stamps can be predicted. HubEdit turns a read into a hub that can be edited by title,
 * renumbering path ids and indexes as a new read would. The tests cover places and origins, guids
 * and dates kept across writes, menu entries, tags, separators and a date that does not fit.
 */
#include "parsers/FirefoxParser.h"

#include "FirefoxTestProfile.h"
#include "FirefoxUrlCases.h"
#include "TestSupport.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "models/Identifiers.h"

#include <QFile>
#include <QRegularExpression>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <gtest/gtest.h>

using namespace plovermantle;
using namespace plovermantle::test;

namespace {

// The profile set every hub node in this file belongs to.
const QString kSet = QStringLiteral("SET");
// The mtime given to every hub node built here.
const QDateTime kMtime = QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC);

// A hub node of the set "SET": `path` and `parent` are bare path ids.
BookmarkNode hubNode(const QString &path, const QString &title, std::optional<QString> url,
                     std::optional<QString> parent, int index, BookmarkType type = BookmarkType::leaf)
{
    // Prefixes both id and parent with "SET:"; a root entry has no parent at all, not a prefixed
    // empty one.
    return BookmarkNode{kSet + ':' + path, title, std::move(url), type,
                        parent ? std::optional<QString>(kSet + ':' + *parent) : std::nullopt, kMtime, kSet, index};
}

BookmarkNode hubFolder(const QString &path, const QString &title, std::optional<QString> parent, int index)
{
    return hubNode(path, title, std::nullopt, std::move(parent), index, BookmarkType::folder);
}

// The hub's nodes as a reader gives them back: bare ids, no set, sorted by id.
std::vector<BookmarkNode> asRead(std::vector<BookmarkNode> nodes)
{
    // Undoes hubNode's prefixing so hub nodes compare field by field with a read.
    for (BookmarkNode &node : nodes) {
        node.id = stripProfileSetPrefix(node.id);
        if (node.parentId)
            node.parentId = stripProfileSetPrefix(*node.parentId);
        node.profileSetId.reset();
    }
    // Sorting by id keeps the comparison free of the order in which read() returns nodes.
    std::sort(nodes.begin(), nodes.end(), [](const BookmarkNode &a, const BookmarkNode &b) { return a.id < b.id; });
    return nodes;
}

std::vector<BookmarkNode> readSorted(const QString &path)
{
    return asRead(FirefoxParser(path).read());
}

// A query's single value.
qint64 number(const Profile &profile, const char *sql, const QString &argument)
{
    // Opens a new connection on each call, so it sees whatever the last write committed.
    SQLite::Database db = profile.open();
    SQLite::Statement query(db, sql);
    // The one parameter is always bound as text, even where the column holds numbers.
    query.bind(1, utf8(argument));
    // A missing row throws rather than giving 0, which would pass for a real count.
    if (!query.executeStep())
        throw std::runtime_error(std::string("no row for ") + sql);
    return query.getColumn(0).getInt64();
}

qint64 parentRowOf(const Profile &profile, const QString &title)
{
    return number(profile, "SELECT parent FROM moz_bookmarks WHERE title = ?", title);
}

class FirefoxParserWrite : public ::testing::Test {
protected:
    // The parser takes its write times from this clock, which stands still until advanced;
    // TearDown puts the default back.
    void SetUp() override { setClock(&m_clock); }
    void TearDown() override { setClock(nullptr); }

    ManualClock m_clock;
    Profile m_profile;
};

TEST_F(FirefoxParserWrite, ReadGivesTheWrittenTreeBack)
{
    std::vector<BookmarkNode> hub = FirefoxParser(m_profile.path).read();
    // Turns the profile's own read into hub form so the default entries stay in the hub.
    for (BookmarkNode &node : hub) {
        node.id = kSet + ':' + node.id;
        if (node.parentId)
            node.parentId = kSet + ':' + *node.parentId;
        node.profileSetId = kSet;
    }
    // The bookmark bar starts empty in the read, so new toolbar entries start at 0, while "other"
    // already has the default folder at 0, so new entries there start at 1.
    const std::vector<BookmarkNode> added = {
        hubFolder("bookmark_bar:Work", "Work", std::nullopt, 0),
        hubNode("bookmark_bar:Work:work.example/a", "A", "https://work.example/a", "bookmark_bar:Work", 0),
        hubFolder("bookmark_bar:Work:Deep", "Deep", "bookmark_bar:Work", 1),
        hubNode("bookmark_bar:Work:Deep:deep.example", "Deep page", "https://deep.example/", "bookmark_bar:Work:Deep", 0),
        hubNode("bookmark_bar:Work:work.example/b?x=1#top", QString::fromUtf8("B – ünïcode"), "https://work.example/b?x=1#top",
                "bookmark_bar:Work", 2),
        hubNode("bookmark_bar:news.example", "News", "https://news.example/", std::nullopt, 1),
        hubNode("bookmark_bar:Note", "Note", std::nullopt, std::nullopt, 2),
        hubNode("other:unfiled.example/page", "Unfiled", "https://unfiled.example/page", std::nullopt, 1),
        hubFolder("other:Later", "Later", std::nullopt, 2),
        hubNode("other:Later:mozilla.org/about", "About again", "https://www.mozilla.org/about/", "other:Later", 0),
    };
    hub.insert(hub.end(), added.begin(), added.end());

    // The first write of this hub also makes the ".backup.1" copy checked below.
    FirefoxParser(m_profile.path).write(hub);

    EXPECT_EQ(summary(readSorted(m_profile.path)), summary(asRead(hub)));
    const std::vector<BookmarkNode> read = readSorted(m_profile.path);
    EXPECT_TRUE(std::all_of(read.begin(), read.end(), [](const BookmarkNode &n) { return n.mtime.isValid(); }));
    EXPECT_EQ(read.back().mtime, kMtime);  // "other:unfiled.example/page" sorts last
    // The default folder still leads "other", so it stays in the menu; the unfiled entry goes to
    // the unfiled root and Work to the toolbar.
    EXPECT_EQ(parentRowOf(m_profile, "Mozilla Firefox"), kMenu);
    EXPECT_EQ(parentRowOf(m_profile, "Unfiled"), kUnfiled);
    EXPECT_EQ(parentRowOf(m_profile, "Work"), kToolbar);
    EXPECT_TRUE(QFile::exists(m_profile.path + ".backup.1"));

    // Written again, nothing moves.
    FirefoxParser(m_profile.path).write(hub);
    EXPECT_EQ(summary(readSorted(m_profile.path)), summary(asRead(hub)));
    // The default "About Us" and "About again" share one place, and a second write of the same hub
    // must not count them again.
    EXPECT_EQ(number(m_profile, "SELECT foreign_count FROM moz_places WHERE url = ?", "https://www.mozilla.org/about/"), 2);
}

// `hubOrder` gives the order of folders in the hub's "other"; `inMenu` lists those the write
// should leave in the menu.
struct MenuCase {
    const char *name;
    QStringList hubOrder;  // titles of the hub's "other", in order
    QStringList inMenu;    // the titles the menu keeps
    friend void PrintTo(const MenuCase &c, std::ostream *os) { *os << c.name; }
};

class FirefoxParserMenu : public FirefoxParserWrite, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(FirefoxParserMenu, KeepsTheEntriesThatLeadTheHub)
{
    // Starts from menu folders M1 and M2 and unfiled folder U1.
    m_profile.clearBookmarks();
    for (const QString &title : {QStringLiteral("M1"), QStringLiteral("M2")})
        m_profile.addFolder(kMenu, title == "M1" ? 0 : 1, title);
    m_profile.addFolder(kUnfiled, 0, "U1");

    std::vector<BookmarkNode> hub;
    for (const QString &title : GetParam().hubOrder)
        hub.push_back(hubFolder("other:" + title, title, std::nullopt, int(hub.size())));
    FirefoxParser(m_profile.path).write(hub);

    for (const QString &title : GetParam().hubOrder)
        EXPECT_EQ(parentRowOf(m_profile, title), GetParam().inMenu.contains(title) ? kMenu : kUnfiled) << title.toStdString();
    EXPECT_EQ(summary(readSorted(m_profile.path)), summary(asRead(hub)));
}

// The menu keeps only the unbroken run of former menu entries that opens the hub's "other": U1
// first keeps none, "New" after M1 keeps just M1, and a gone M1 leaves M2 leading.
INSTANTIATE_TEST_SUITE_P(Cases, FirefoxParserMenu, ::testing::Values(
    MenuCase{"menuFirst", {"M1", "M2", "U1", "New"}, {"M1", "M2"}},
    MenuCase{"menuReordered", {"M2", "M1", "U1"}, {"M2", "M1"}},
    MenuCase{"menuEntryAfterAnother", {"U1", "M1", "M2"}, {}},
    MenuCase{"menuSplitByANewEntry", {"M1", "New", "M2"}, {"M1"}},
    MenuCase{"menuEntryGone", {"M2", "U1"}, {"M2"}}));

// A place the write creates must carry the column values checked below.
TEST_F(FirefoxParserWrite, NewPlaceIsWhatFirefoxWouldMake)
{
    FirefoxParser(m_profile.path).write({
        hubNode("bookmark_bar:münchen", "München", QString::fromUtf8("https://münchen.example/straße?q=ä"), std::nullopt, 0),
        hubNode("bookmark_bar:mozilla.org/new", "New", "https://www.mozilla.org/new", std::nullopt, 1),
    });
    SQLite::Database db = m_profile.open();
    SQLite::Statement place(db, "SELECT moz_places.url, moz_places.title, rev_host, hidden, moz_places.frecency, url_hash, "
                                "foreign_count, moz_places.recalc_frecency, moz_places.recalc_alt_frecency, moz_places.guid, prefix, host "
                                "FROM moz_bookmarks JOIN moz_places ON fk = moz_places.id "
                                "JOIN moz_origins ON origin_id = moz_origins.id WHERE moz_bookmarks.title = 'München'");
    ASSERT_TRUE(place.executeStep());
    // The address is stored with its host in IDNA form and its path and query percent-encoded as
    // UTF-8.
    EXPECT_EQ(place.getColumn(0).getString(), "https://xn--mnchen-3ya.example/stra%C3%9Fe?q=%C3%A4");
    EXPECT_EQ(place.getColumn(1).getString(), "München");
    // rev_host is the stored host reversed with a trailing dot.
    EXPECT_EQ(place.getColumn(2).getString(), "elpmaxe.ay3-nehcnm--nx.");
    EXPECT_EQ(place.getColumn(3).getInt(), 0);
    // A frecency of -1, with both recalc flags set below, leaves the value for Firefox to work
    // out.
    EXPECT_EQ(place.getColumn(4).getInt(), -1);
    // url_hash must match this fixed value for this address.
    EXPECT_EQ(place.getColumn(5).getInt64(), 47360229619272);
    // One bookmark points at the place, so foreign_count is 1.
    EXPECT_EQ(place.getColumn(6).getInt(), 1);
    EXPECT_EQ(place.getColumn(7).getInt(), 1);
    EXPECT_EQ(place.getColumn(8).getInt(), 1);
    const QString guid = QString::fromStdString(place.getColumn(9).getString());
    // A place guid is 12 characters of letters, digits, '_' and '-'.
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{12}$").match(guid).hasMatch()) << guid.toStdString();
    // The origin row splits the address into scheme prefix and host.
    EXPECT_EQ(place.getColumn(10).getString(), "https://");
    EXPECT_EQ(place.getColumn(11).getString(), "xn--mnchen-3ya.example");

    // A new address on a known host shares Firefox's origin row.
    EXPECT_EQ(number(m_profile, "SELECT origin_id FROM moz_places WHERE url = ?", "https://www.mozilla.org/new"),
              number(m_profile, "SELECT id FROM moz_origins WHERE host = ?", "www.mozilla.org"));
    // Origins with a real prefix number three after the write, since the known host gained none of
    // its own.
    EXPECT_EQ(number(m_profile, "SELECT count(*) FROM moz_origins WHERE prefix <> ?", "-"), 3);
}

// Firefox looks a place up by the URL its own parser makes, so a place stored
// in any other form is never found. Where that form would give the address
// another URL key, the next read would give its entry another path id: such
// an address stays as given.
TEST_F(FirefoxParserWrite, StoresEveryAddressAsFirefoxDoes)
{
    std::vector<BookmarkNode> hub;
    for (const FirefoxUrlCase &c : firefoxUrlCases()) {
        const QString title = QString::fromLatin1(c.name);
        // Each case's name is both title and key, and its given address the hub's url.
        hub.push_back(hubNode("bookmark_bar:" + title, title, QString::fromUtf16(c.given), std::nullopt, int(hub.size())));
    }
    // Firefox's own place, given in another form, is the one taken (the menu's
    // bookmark of it goes: the hub does not hold it).
    hub.push_back(hubNode("bookmark_bar:About", "About", "HTTPS://WWW.Mozilla.org:443/about/", std::nullopt, 99));
    FirefoxParser(m_profile.path).write(hub);

    SQLite::Database db = m_profile.open();
    SQLite::Statement place(db, "SELECT moz_places.url, rev_host, url_hash FROM moz_bookmarks "
                                "JOIN moz_places ON fk = moz_places.id WHERE moz_bookmarks.title = ?");
    for (const FirefoxUrlCase &c : firefoxUrlCases()) {
        SCOPED_TRACE(c.name);
        place.bind(1, c.name);
        ASSERT_TRUE(place.executeStep());
        // Cases that keep their key after Firefox's normalisation are stored normalised; the rest
        // keep the given form.
        const QString stored = QString::fromUtf16(keepsItsKey(c) ? c.stored : c.given);
        EXPECT_EQ(place.getColumn(0).getString(), utf8(stored));
        EXPECT_EQ(place.getColumn(1).getString(), utf8(QString::fromUtf16(c.reversedHost)));
        // url_hash must agree with the form that was stored, not the given one.
        EXPECT_EQ(place.getColumn(2).getInt64(), firefox_url::hash(stored.toUtf8()));
        // Resets the statement so the next case's title can be bound.
        place.reset();
    }
    // The case-varied form was matched to the existing place, not added as a second one.
    EXPECT_EQ(number(m_profile, "SELECT count(*) FROM moz_places WHERE url = ?", "https://www.mozilla.org/about/"), 1);
    // The count is 1, not 2, because the menu's own bookmark of that address left with the write.
    EXPECT_EQ(number(m_profile, "SELECT foreign_count FROM moz_places WHERE url = ?", "https://www.mozilla.org/about/"), 1);
    // An address whose normal form would change its key is stored once, as given.
    EXPECT_EQ(number(m_profile, "SELECT count(*) FROM moz_places WHERE url = ?", "https://dots.example/a/../b"), 1);
}

// Top-level toolbar entries are renumbered from 0 by hub index, with ties kept in hub order.
TEST_F(FirefoxParserWrite, RowsCarryTheHubsValues)
{
    m_profile.clearBookmarks();
    // Also holds entries that must not be written at all: one under a missing folder, one under a
    // root the database lacks ("synced:"), and one under a leaf.
    FirefoxParser(m_profile.path).write({
        hubNode("bookmark_bar:c.example", "C", "https://c.example/", std::nullopt, 9),
        hubNode("bookmark_bar:a.example", "A", "https://a.example/", std::nullopt, 0),
        hubNode("bookmark_bar:b.example", "B", "https://b.example/", std::nullopt, 5),
        hubNode("bookmark_bar:b2.example", "B2", "https://b2.example/", std::nullopt, 5),
        hubNode("bookmark_bar:Missing:x.example", "Orphan", "https://x.example/", "bookmark_bar:Missing", 0),
        hubNode("synced:y.example", "Synced", "https://y.example/", std::nullopt, 0),
        hubNode("bookmark_bar:Folder with url", "Folder with url", "https://f.example/", std::nullopt, 10,
                BookmarkType::folder),
        hubNode("bookmark_bar:No url", "No url", std::nullopt, std::nullopt, 11),
        hubNode("other:z.example", "Z", "https://z.example/", "bookmark_bar:a.example", 0),
    });
    SQLite::Database db = m_profile.open();
    SQLite::Statement rows(db, "SELECT title, type, fk IS NULL, position, dateAdded, lastModified, length(guid) "
                               "FROM moz_bookmarks WHERE parent = 3 ORDER BY position");
    QStringList written;
    while (rows.executeStep()) {
        written << QStringLiteral("%1 %2 %3 %4").arg(QString::fromStdString(rows.getColumn(0).getString()))
                       .arg(rows.getColumn(1).getInt()).arg(rows.getColumn(2).getInt()).arg(rows.getColumn(3).getInt());
        // A new row's dateAdded comes from the hub node's mtime.
        EXPECT_EQ(rows.getColumn(4).getInt64(), kDateAdded);
        EXPECT_EQ(rows.getColumn(5).getInt64(), kDateAdded);  // the manual clock stands at the same second
        // Every bookmark guid is 12 characters long.
        EXPECT_EQ(rows.getColumn(6).getInt(), 12);
    }
    // B and B2 both had index 5 and keep hub order; the folder with a url is written as type 2
    // without fk, and the leaf without url as type 1 without fk.
    EXPECT_EQ(lines(written), lines({"A 1 0 0", "B 1 0 1", "B2 1 0 2", "C 1 0 3", "Folder with url 2 1 4", "No url 1 1 5"}));
    // Only the six rows above exist beyond the six root rows, so the three misplaced entries were
    // dropped altogether.
    EXPECT_EQ(number(m_profile, "SELECT count(*) FROM moz_bookmarks WHERE id > ?", "6"), 6);
}

TEST_F(FirefoxParserWrite, PlacesAreSharedAndReleased)
{
    const auto count = [&](const QString &url) {
        return number(m_profile, "SELECT foreign_count FROM moz_places WHERE url = ?", url);
    };
    const auto places = [&](const QString &url) {
        return number(m_profile, "SELECT count(*) FROM moz_places WHERE url = ?", url);
    };
    const auto guidOf = [&](const QString &title) {
        SQLite::Database db = m_profile.open();
        SQLite::Statement query(db, "SELECT guid FROM moz_bookmarks WHERE title = ?");
        query.bind(1, utf8(title));
        return query.executeStep() ? query.getColumn(0).getString() : std::string();
    };
    // Same address twice, then one that differs only in host case and so shares the place, then
    // one that differs in path case and so does not.
    const std::vector<BookmarkNode> twice = {
        hubNode("bookmark_bar:shared.example", "One", "https://shared.example/", std::nullopt, 0),
        hubNode("bookmark_bar:shared.example:dup1", "Two", "https://shared.example/", std::nullopt, 1),
        hubNode("bookmark_bar:shared.example:dup2", "Host case", "https://Shared.example/", std::nullopt, 2),
        hubNode("bookmark_bar:shared.example/case", "Path case", "https://shared.example/Case", std::nullopt, 3),
    };
    FirefoxParser(m_profile.path).write(twice);
    EXPECT_EQ(places("https://shared.example/"), 1);
    // Three bookmarks point at the shared place.
    EXPECT_EQ(count("https://shared.example/"), 3);
    EXPECT_EQ(places("https://shared.example/Case"), 1);
    const std::string firstGuid = guidOf("One");

    // Writing the same hub again must neither grow the count nor give the entry a new guid.
    FirefoxParser(m_profile.path).write(twice);
    EXPECT_EQ(places("https://shared.example/"), 1);
    EXPECT_EQ(count("https://shared.example/"), 3);
    EXPECT_EQ(guidOf("One"), firstGuid);

    // Emptied: every place stays, released; one already at 0 stays at 0.
    m_profile.exec("UPDATE moz_places SET foreign_count = 0 WHERE url = 'https://www.mozilla.org/about/'");
    // An empty hub removes every row under the roots, yet leaves each place in moz_places with its
    // count brought down.
    FirefoxParser(m_profile.path).write({});
    EXPECT_EQ(count("https://shared.example/"), 0);
    // The count set to 0 above stays at 0 rather than going negative.
    EXPECT_EQ(count("https://www.mozilla.org/about/"), 0);
    EXPECT_EQ(count("https://www.mozilla.org/contribute/"), 0);
    EXPECT_EQ(number(m_profile, "SELECT count(*) FROM moz_bookmarks WHERE id > ?", "6"), 0);
    // The places table still holds all six places.
    EXPECT_EQ(number(m_profile, "SELECT count(*) FROM moz_places WHERE id > ?", "0"), 6);
    // With only the roots left, a read gives no nodes at all.
    EXPECT_EQ(FirefoxParser(m_profile.path).read(), std::vector<BookmarkNode>());
}

// Firefox, its sync and its extensions know a bookmark by its guid: an entry
// the hub still holds under its path id keeps its guid and its dates, its
// change time moving only when its title or address changes.
TEST_F(FirefoxParserWrite, KeepsTheGuidsAndDatesOfTheEntriesItKeeps)
{
    const qint64 folder = m_profile.addFolder(kToolbar, 0, "Work");
    m_profile.addBookmark(folder, 0, "Work B", "https://work.example/b");
    m_profile.addBookmark(kToolbar, 1, "Toolbar A", "https://toolbar.example/a");
    m_profile.addBookmark(kUnfiled, 0, "Later", "https://later.example/");
    // Adding the row id gives each row its own dateAdded and lastModified, so any mix-up between
    // rows shows.
    m_profile.exec("UPDATE moz_bookmarks SET dateAdded = 1600000000000000 + id, lastModified = 1650000000000000 + id "
                   "WHERE id > 6");
    struct Row {
        std::string guid;
        qint64 added;
        qint64 modified;
    };
    const auto rowsByTitle = [&] {
        std::map<QString, Row> rows;
        SQLite::Database db = m_profile.open();
        SQLite::Statement query(db, "SELECT title, guid, dateAdded, lastModified FROM moz_bookmarks WHERE id > 6");
        while (query.executeStep())
            rows[QString::fromStdString(query.getColumn(0).getString())] =
                Row{query.getColumn(1).getString(), query.getColumn(2).getInt64(), query.getColumn(3).getInt64()};
        return rows;
    };
    const std::map<QString, Row> before = rowsByTitle();
    // Moves the clock an hour on, so a lastModified set by the write differs from every old one.
    m_clock.advance(3600);

    std::vector<BookmarkNode> hub;
    for (BookmarkNode node : FirefoxParser(m_profile.path).read()) {
        node.id = kSet + ':' + node.id;
        if (node.parentId)
            node.parentId = kSet + ':' + *node.parentId;
        node.profileSetId = kSet;
        node.mtime = kMtime; // the hub's own date of an entry does not replace Firefox's
        // The one entry whose title changes; it should keep its guid and dateAdded.
        if (node.title == "About Us")
            node.title = "About Mozilla";
        hub.push_back(node);
    }
    hub.push_back(hubNode("bookmark_bar:new.example", "New", "https://new.example/", std::nullopt, 2));
    FirefoxParser(m_profile.path).write(hub);
    // A second, identical write must change nothing further, lastModified included.
    FirefoxParser(m_profile.path).write(hub);

    // The clock's time in microseconds, the unit of the database columns.
    const qint64 written = m_clock.now().toMSecsSinceEpoch() * 1000;
    std::map<QString, Row> expected = before;
    // The renamed entry keeps its guid and dateAdded, but its lastModified moves to the write.
    expected["About Mozilla"] = Row{before.at("About Us").guid, before.at("About Us").added, written};
    expected.erase("About Us");
    const std::map<QString, Row> after = rowsByTitle();
    ASSERT_TRUE(after.count("New"));
    // The new entry's dateAdded comes from its hub mtime and its lastModified from the clock.
    expected["New"] = Row{after.at("New").guid, kDateAdded, written};
    for (const auto &[title, want] : expected) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(after.count(title));
        EXPECT_EQ(after.at(title).guid, want.guid);
        EXPECT_EQ(after.at(title).added, want.added);
        EXPECT_EQ(after.at(title).modified, want.modified);
    }
    // No rows beyond the expected ones, so nothing was written twice.
    EXPECT_EQ(after.size(), expected.size());
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{12}$").match(QString::fromStdString(after.at("New").guid)).hasMatch());
    // The new guid matches none of the guids already there.
    EXPECT_TRUE(std::none_of(before.begin(), before.end(),
                             [&](const auto &row) { return row.second.guid == after.at("New").guid; }));
    EXPECT_EQ(summary(readSorted(m_profile.path)), summary(asRead(hub)));
}

// When the last bookmark of an address goes, Firefox removes the address's
// tag entries and keywords, and the tag folders they leave empty; the other
// tag folders close up their positions.
TEST_F(FirefoxParserWrite, TagsGoWithTheLastBookmarkOfTheirAddress)
{
    m_profile.clearBookmarks();
    const qint64 gone = m_profile.addPlace("https://gone.example/");
    const qint64 kept = m_profile.addPlace("https://kept.example/");
    const qint64 phone = m_profile.addPlace("https://phone.example/");
    m_profile.addRow(1, kToolbar, 0, "Gone", gone);
    m_profile.addRow(1, kToolbar, 1, "Kept", kept);
    m_profile.addRow(1, kMobile, 0, "Phone", phone);
    const qint64 shared = m_profile.addFolder(kTags, 0, "shared");
    const qint64 own = m_profile.addFolder(kTags, 1, "own");
    const qint64 mobile = m_profile.addFolder(kTags, 2, "mobile");
    m_profile.addRow(1, shared, 0, std::nullopt, gone);
    m_profile.addRow(1, shared, 1, std::nullopt, kept);
    m_profile.addRow(1, own, 0, std::nullopt, gone);
    m_profile.addRow(1, mobile, 0, std::nullopt, phone);
    m_profile.exec("INSERT INTO moz_keywords (keyword, place_id) VALUES ('gone', (SELECT id FROM moz_places WHERE url = 'https://gone.example/')),"
                   " ('kept', (SELECT id FROM moz_places WHERE url = 'https://kept.example/'))");
    // Sets each place's foreign_count to the bookmark and keyword rows that point at it, as a real
    // profile would have.
    m_profile.exec("UPDATE moz_places SET foreign_count = (SELECT count(*) FROM moz_bookmarks WHERE fk = moz_places.id)"
                   " + (SELECT count(*) FROM moz_keywords WHERE place_id = moz_places.id)");
    // Advanced so that the tag rows the write touches get a time that differs from kDateAdded.
    m_clock.advance(60);

    // The hub keeps only Kept, so Gone's toolbar bookmark, its tag entries and its keyword all go;
    // Phone sits under mobile and is out of the hub's reach.
    FirefoxParser(m_profile.path).write({hubNode("bookmark_bar:kept.example", "Kept", "https://kept.example/", std::nullopt, 0)});

    SQLite::Database db = m_profile.open();
    QStringList tags;
    SQLite::Statement rows(db, "SELECT p.position, p.title, b.position, h.url FROM moz_bookmarks p "
                               "JOIN moz_bookmarks b ON b.parent = p.id JOIN moz_places h ON h.id = b.fk "
                               "WHERE p.parent = 4 ORDER BY p.position, b.position");
    while (rows.executeStep()) {
        QStringList values;
        for (int i = 0; i < 4; ++i)
            values << QString::fromStdString(rows.getColumn(i).getString());
        tags << values.join(' ');
    }
    // "own" held only Gone's tag, so it goes, and "mobile" closes up from position 2 to 1.
    EXPECT_EQ(lines(tags), lines({"0 shared 0 https://kept.example/", "1 mobile 0 https://phone.example/"}));
    EXPECT_EQ(number(m_profile, "SELECT count(*) FROM moz_keywords WHERE keyword = ?", "gone"), 0);
    EXPECT_EQ(number(m_profile, "SELECT count(*) FROM moz_keywords WHERE keyword = ?", "kept"), 1);

    const auto foreignCount = [&](qint64 place) {
        return number(m_profile, "SELECT foreign_count FROM moz_places WHERE id = ?", QString::number(place));
    };
    // Kept counts its bookmark, its tag entry and its keyword, 3; Phone its bookmark and its tag
    // entry, 2.
    EXPECT_EQ(foreignCount(gone), 0);
    EXPECT_EQ(foreignCount(kept), 3);
    EXPECT_EQ(foreignCount(phone), 2);
    EXPECT_EQ(parentRowOf(m_profile, "Phone"), kMobile);
    const qint64 written = m_clock.now().toMSecsSinceEpoch() * 1000;
    // The changed tag folder, the tags root and row 1 take the write's time.
    for (const qint64 row : {shared, qint64(kTags), qint64(1)})
        EXPECT_EQ(number(m_profile, "SELECT lastModified FROM moz_bookmarks WHERE id = ?", QString::number(row)), written) << row;
    // The mobile tag folder only moved position, so its lastModified stays as it was.
    EXPECT_EQ(number(m_profile, "SELECT lastModified FROM moz_bookmarks WHERE id = ?", QString::number(mobile)), kDateAdded);
}

// Safari keeps no dates and Chromium writes none for folders it never
// changed: an entry dated on or before 1970-01-01 keeps the dates of its row
// (as every kept entry does), or, new to the database, takes the time of
// the write.
TEST_F(FirefoxParserWrite, EntriesWithoutADateKeepTheirRowsDates)
{
    m_profile.clearBookmarks();
    const qint64 folder = m_profile.addFolder(kToolbar, 0, "Folder");
    m_profile.addBookmark(folder, 0, "Safari", "https://safari.example/");
    m_profile.addBookmark(kToolbar, 1, "Chromium", "https://chromium.example/");
    m_profile.addBookmark(kToolbar, 2, "Later that day", "https://later.example/");
    m_profile.addBookmark(kToolbar, 3, "Dated", "https://dated.example/");
    m_profile.addBookmark(kToolbar, 4, "Row without date", "https://zero.example/");
    // Gives every row the same known pair of dates, then gives one row zero dates.
    m_profile.exec("UPDATE moz_bookmarks SET dateAdded = 1600000000000000, lastModified = 1650000000000000 WHERE id > 6");
    m_profile.exec("UPDATE moz_bookmarks SET dateAdded = 0, lastModified = 0 WHERE title = 'Row without date'");
    m_clock.advance(3600);

    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    // The hub mtimes: the first two lie before 1970, "Later that day" within 1970-01-01, "Dated"
    // well after it, and the three new entries have the epoch, no date, or kMtime.
    const QHash<QString, QDateTime> dates = {
        {"Folder", QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC)},
        {"Safari", epoch},
        {"Chromium", QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC)},
        {"Later that day", epoch.addSecs(12 * 3600)},
        {"Dated", kMtime},
        {"Row without date", epoch},
        {"New", epoch},
        {"New without any date", QDateTime()},
        {"New and dated", kMtime},
    };
    std::vector<BookmarkNode> hub = FirefoxParser(m_profile.path).read();
    // Built directly, with no parent, set or index beyond the defaults.
    hub.push_back(BookmarkNode{"bookmark_bar:new.example", "New", "https://new.example/", BookmarkType::leaf});
    hub.push_back(BookmarkNode{"bookmark_bar:none.example", "New without any date", "https://none.example/", BookmarkType::leaf});
    hub.push_back(BookmarkNode{"bookmark_bar:new-dated.example", "New and dated", "https://new-dated.example/", BookmarkType::leaf});
    for (BookmarkNode &node : hub)
        node.mtime = dates.value(node.title);
    FirefoxParser(m_profile.path).write(hub);

    const qint64 written = m_clock.now().toMSecsSinceEpoch() * 1000;
    const std::pair<qint64, qint64> rowsOwn{1600000000000000, 1650000000000000};
    const std::map<QString, std::pair<qint64, qint64>> expected = {
        {"Folder", rowsOwn},
        {"Safari", rowsOwn},
        {"Chromium", rowsOwn},
        {"Later that day", rowsOwn},
        {"Dated", rowsOwn},
        {"Row without date", {written, written}},
        {"New", {written, written}},
        {"New without any date", {written, written}},
        {"New and dated", {kDateAdded, written}},
    };
    // A kept row keeps its own dates whatever the hub's mtime says; only the zero row and the new
    // rows change.
    for (const auto &[title, want] : expected) {
        EXPECT_EQ(number(m_profile, "SELECT dateAdded FROM moz_bookmarks WHERE title = ?", title), want.first)
            << title.toStdString();
        EXPECT_EQ(number(m_profile, "SELECT lastModified FROM moz_bookmarks WHERE title = ?", title), want.second)
            << title.toStdString();
    }
}

// The hub of set "SET" as a read of a places.sqlite gives it, edited by
// title (the titles are unique): the edited entries take the path ids and
// indexes a read of the edited tree would give.
class HubEdit {
public:
    // Reads the file once and keeps each node with the index of its parent entry, its root and a
    // sort order that starts as its read index.
    explicit HubEdit(const QString &path)
    {
        const std::vector<BookmarkNode> read = FirefoxParser(path).read();
        QHash<QString, int> byId;
        for (const BookmarkNode &node : read) {
            byId.insert(node.id, int(m_entries.size()));
            // Parent -1 for now; the second loop fills it once every id has an index.
            m_entries.push_back(Entry{node, -1, double(node.index)});
        }
        for (Entry &entry : m_entries) {
            if (entry.node.parentId)
                entry.parent = byId.value(*entry.node.parentId);
            // The root is the id's first section, such as "bookmark_bar" or "other".
            entry.root = entry.node.id.section(':', 0, 0);
        }
    }

    // Takes the entry and everything below it away.
    void remove(const QString &title)
    {
        // Marks every live entry whose chain of parents passes through the removed one.
        const int gone = find(title);
        for (size_t i = 0; i < m_entries.size(); ++i)
            for (int at = int(i); at >= 0; at = m_entries[size_t(at)].parent)
                if (at == gone)
                    m_entries[i].removed = true;
    }

    void rename(const QString &title, const QString &newTitle) { m_entries[size_t(find(title))].node.title = newTitle; }

    // Moves the entry into `into` (a folder's title, or a root: "bookmark_bar"
    // or "other"), before the entry titled `before`, or last.
    void move(const QString &title, const QString &into, const QString &before = {})
    {
        // Only the entry itself is placed; its children follow because ids and roots are derived
        // from parent links.
        Entry &entry = m_entries[size_t(find(title))];
        place(entry, into, before);
    }

    void add(const QString &title, const QString &url, const QString &into, const QString &before = {})
    {
        // A new leaf's id stays empty, since nodes() derives every id; its order is set by
        // place().
        m_entries.push_back(Entry{BookmarkNode{QString(), title, url, BookmarkType::leaf, std::nullopt, kMtime}, -1, 0});
        place(m_entries.back(), into, before);
    }

    // The hub's nodes, indexes counting the entries of each parent from 0.
    std::vector<BookmarkNode> nodes() const
    {
        // Removed entries are left out, along with everything below them.
        std::vector<int> live;
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (!m_entries[i].removed)
                live.push_back(int(i));
        // The sort is stable, so entries with equal orders keep their read order; because indexes
        // are counted per parent, only order among siblings matters.
        std::stable_sort(live.begin(), live.end(),
                         [&](int a, int b) { return m_entries[size_t(a)].order < m_entries[size_t(b)].order; });
        std::vector<BookmarkNode> result;
        QHash<QString, int> counted;
        for (const int i : live) {
            const Entry &entry = m_entries[size_t(i)];
            BookmarkNode node = entry.node;
            // The path id is recomputed from the current chain of parents, so a move or rename
            // changes it exactly as a new read would.
            node.id = kSet + ':' + idOf(i);
            node.parentId = entry.parent < 0 ? std::nullopt : std::optional<QString>(kSet + ':' + idOf(entry.parent));
            node.profileSetId = kSet;
            // Indexes count per parent id, or per root name for top-level entries, in sorted
            // order.
            node.index = counted[node.parentId.value_or(entry.root)]++;
            result.push_back(node);
        }
        return result;
    }

private:
    // `parent` is an index into m_entries or -1 for a root entry; `order` is the sort key nodes()
    // uses.
    struct Entry {
        BookmarkNode node;
        int parent;
        double order;
        QString root;
        bool removed = false;
    };

    int find(const QString &title) const
    {
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].node.title == title && !m_entries[i].removed)
                return int(i);
        throw std::runtime_error("no entry " + title.toStdString());
    }

    void place(Entry &entry, const QString &into, const QString &before)
    {
        // A root name places the entry at the top of that root; any other name is looked up as a
        // folder title.
        const bool isRoot = into == kBookmarkBarRoot || into == kOtherRoot;
        entry.parent = isRoot ? -1 : find(into);
        entry.root = isRoot ? into : m_entries[size_t(entry.parent)].root;
        // Appended entries get 1000 and up, after every read index; inserted ones sit just before
        // `before`, so News moved before Docs at order 0 gets -0.5.
        entry.order = before.isEmpty() ? 1000 + m_placedLast++ : m_entries[size_t(find(before))].order - 0.5;
    }

    QString idOf(int i) const
    {
        const Entry &entry = m_entries[size_t(i)];
        // Builds the id from the root or the parent's id plus PathIdBuilder's key for url and
        // title; no ":dup" suffixes are made, since titles are unique.
        return (entry.parent < 0 ? entry.root : idOf(entry.parent)) + ':' +
               PathIdBuilder::keyFor(entry.node.url, entry.node.title);
    }

    std::vector<Entry> m_entries;
    // How many entries were appended so far, so later ones sort after earlier ones.
    int m_placedLast = 0;
};

// The separators of a places.sqlite made by Firefox ESR: one leading the
// menu, one between two toolbar entries, one inside a toolbar folder and one
// ending the unfiled folder.
const QString kSeparatorsPlaces = QStringLiteral("firefox/separators-places.sqlite");

// One separator case: `edit` changes the hub read from the fixture file before it is written.
struct SeparatorCase {
    const char *name;
    std::function<void(HubEdit &)> edit;
    QStringList folders; // as Profile::folderLines() shows them after the write
    friend void PrintTo(const SeparatorCase &c, std::ostream *os) { *os << c.name; }
};

// Shares the fixture's clock and profile; each case below builds its own profile from the file.
class FirefoxParserSeparators : public FirefoxParserWrite, public ::testing::WithParamInterface<SeparatorCase> {};

// A write keeps each separator in its folder, after the entry it followed
// (first when none of the entries before it stays), with its guid and dates;
// a read still shows none, so the file reads back as the hub.
TEST_P(FirefoxParserSeparators, StayAfterTheEntryTheyFollowed)
{
    // A profile made from the prepared file instead of the default one.
    const Profile profile({}, kSeparatorsPlaces);
    // Each remaining separator is checked against this list, so a kept separator must match one of
    // these.
    const QStringList before = profile.separators();
    ASSERT_EQ(before.size(), 4);
    HubEdit edit(profile.path);
    GetParam().edit(edit);
    const std::vector<BookmarkNode> hub = edit.nodes();

    FirefoxParser(profile.path).write(hub);

    EXPECT_EQ(lines(profile.folderLines()), lines(GetParam().folders));
    EXPECT_EQ(summary(readSorted(profile.path)), summary(asRead(hub)));
    const QStringList after = profile.separators();
    // The count of "---" marks in the expected lines must equal the count of separators left.
    EXPECT_EQ(after.size(), GetParam().folders.join(' ').count(QStringLiteral("---")));
    for (const QString &separator : after)
        EXPECT_TRUE(before.contains(separator)) << separator.toStdString();
}

// The menu folder and its children, which most cases leave untouched.
const QString kFirefoxFolder = QStringLiteral("menu/Mozilla Firefox: Get Help | Customize Firefox | Get Involved | About Us");

// A separator whose entry before it goes becomes first, and one inside a deleted folder goes with
// it. An entry added before Projects lands after the separator, since the separator follows Docs;
// breaking the menu's leading run sends its folder to unfiled behind the separator.
INSTANTIATE_TEST_SUITE_P(Cases, FirefoxParserSeparators, ::testing::Values(
    SeparatorCase{"asRead", [](HubEdit &) {},
                  {"menu: --- | Mozilla Firefox", kFirefoxFolder, "toolbar: Docs | --- | Projects | News",
                   "toolbar/Projects: Plan | --- | Budget", "unfiled: Later | ---"}},
    SeparatorCase{"entryBeforeItDeleted", [](HubEdit &hub) { hub.remove("Docs"); },
                  {"menu: --- | Mozilla Firefox", kFirefoxFolder, "toolbar: --- | Projects | News",
                   "toolbar/Projects: Plan | --- | Budget", "unfiled: Later | ---"}},
    SeparatorCase{"entriesReordered", [](HubEdit &hub) { hub.move("News", "bookmark_bar", "Docs"); },
                  {"menu: --- | Mozilla Firefox", kFirefoxFolder, "toolbar: News | Docs | --- | Projects",
                   "toolbar/Projects: Plan | --- | Budget", "unfiled: Later | ---"}},
    SeparatorCase{"entryAddedAfterTheOneItFollowed", [](HubEdit &hub) { hub.add("New", "https://new.example/", "bookmark_bar", "Projects"); },
                  {"menu: --- | Mozilla Firefox", kFirefoxFolder, "toolbar: Docs | --- | New | Projects | News",
                   "toolbar/Projects: Plan | --- | Budget", "unfiled: Later | ---"}},
    SeparatorCase{"entryBeforeItMovedAway", [](HubEdit &hub) { hub.move("Plan", "bookmark_bar"); },
                  {"menu: --- | Mozilla Firefox", kFirefoxFolder, "toolbar: Docs | --- | Projects | News | Plan",
                   "toolbar/Projects: --- | Budget", "unfiled: Later | ---"}},
    SeparatorCase{"folderDeleted", [](HubEdit &hub) { hub.remove("Projects"); },
                  {"menu: --- | Mozilla Firefox", kFirefoxFolder, "toolbar: Docs | --- | News", "unfiled: Later | ---"}},
    SeparatorCase{"folderRenamed", [](HubEdit &hub) { hub.rename("Projects", "Plans"); },
                  {"menu: --- | Mozilla Firefox", kFirefoxFolder, "toolbar: Docs | --- | Plans | News",
                   "toolbar/Plans: Plan | --- | Budget", "unfiled: Later | ---"}},
    // The menu keeps its entries only while they lead the hub's "other".
    SeparatorCase{"menuEntriesGoToTheUnfiledFolder", [](HubEdit &hub) { hub.move("Later", "other", "Mozilla Firefox"); },
                  {"menu: ---", "toolbar: Docs | --- | Projects | News", "toolbar/Projects: Plan | --- | Budget",
                   "unfiled: Later | --- | Mozilla Firefox",
                   "unfiled/Mozilla Firefox: Get Help | Customize Firefox | Get Involved | About Us"}}));

// Firefox and its sync know a bookmark by its guid: an entry whose path id
// changed (moved, or its folder renamed) is found again by its address, a
// folder by its title or else by the entries it holds, and keeps its guid
// and date; no guid goes to two entries.
TEST_F(FirefoxParserWrite, MovedAndRenamedEntriesKeepTheirGuids)
{
    // Starts from the separator file, so several folders and their entries already exist.
    const Profile profile({}, kSeparatorsPlaces);
    const auto rowsByTitle = [&] {
        std::map<QString, std::pair<std::string, qint64>> rows;
        SQLite::Database db = profile.open();
        // Separators (type 3) carry no title and are left out.
        SQLite::Statement query(db, "SELECT title, guid, dateAdded FROM moz_bookmarks WHERE id > 6 AND type <> 3");
        while (query.executeStep())
            rows[QString::fromStdString(query.getColumn(0).getString())] = {query.getColumn(1).getString(),
                                                                             query.getColumn(2).getInt64()};
        return rows;
    };
    const auto before = rowsByTitle();
    HubEdit edit(profile.path);
    edit.move("News", "Projects");
    edit.move("Docs", "Projects");
    // After the two moves the renamed folder matches by neither path nor title, only by the
    // entries it holds.
    edit.rename("Projects", "Plans");
    edit.move("Get Help", "other");
    // A second bookmark of the moved one's address is new.
    edit.add("Docs again", "https://docs.example/", "other");
    const std::vector<BookmarkNode> hub = edit.nodes();

    FirefoxParser(profile.path).write(hub);

    auto after = rowsByTitle();
    ASSERT_TRUE(after.count("Plans") && after.count("Docs again"));
    // The renamed folder keeps its guid and dateAdded.
    EXPECT_EQ(after.at("Plans"), before.at("Projects"));
    // The new bookmark of Docs' address must get a guid of its own.
    const std::string fresh = after.at("Docs again").first;
    after.erase("Plans");
    after.erase("Docs again");
    auto kept = before;
    kept.erase("Projects");
    // Everything else, including the moved entries, keeps guid and date.
    EXPECT_EQ(after, kept);
    // The new guid matches none of the guids already there.
    for (const auto &[title, row] : before)
        EXPECT_NE(row.first, fresh) << title.toStdString();
    // Moved entries go last in their new folder; the toolbar separator, its entry gone, comes
    // first.
    EXPECT_EQ(lines(profile.folderLines()),
              lines({"menu: --- | Mozilla Firefox", "menu/Mozilla Firefox: Customize Firefox | Get Involved | About Us",
                     "toolbar: --- | Plans", "toolbar/Plans: Plan | --- | Budget | News | Docs",
                     "unfiled: Later | --- | Get Help | Docs again"}));
    EXPECT_EQ(summary(readSorted(profile.path)), summary(asRead(hub)));
}

TEST_F(FirefoxParserWrite, DateBeyondTheDatabaseFailsTheWrite)
{
    const QByteArray before = test::readFile(m_profile.path);
    // A millisecond count this large overflows qint64 once turned into microseconds.
    BookmarkNode far = hubNode("bookmark_bar:far.example", "Far", "https://far.example/", std::nullopt, 1);
    far.mtime = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() / 10, Qt::UTC);
    try {
        // The valid first node and the one too far are written together; both must be refused
        // together.
        FirefoxParser(m_profile.path).write({hubNode("bookmark_bar:a.example", "A", "https://a.example/", std::nullopt, 0), far});
        ADD_FAILURE() << "write() succeeded";
    } catch (const Error &e) {
        EXPECT_TRUE(e.description().contains("does not fit places.sqlite")) << e.description().toStdString();
    }
    // The failure leaves the file byte for byte as it was, the valid node included.
    EXPECT_EQ(test::readFile(m_profile.path), before);
}

} // namespace
