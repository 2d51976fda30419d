/*
 * Exercises FirefoxParser's read of a places.sqlite into BookmarkNode lists, and its refusal of
 * damaged, missing or busy databases. Each test builds a fresh Profile, often empties its
 * bookmarks and adds rows, then compares summary() lines of the read; each line holds path id,
 * title, url, type, parent path id and index. The two parameterised suites run a per-case function
 * on the profile first: a build for the tree cases, a spoil for the bad-input cases. The bad-input
 * tests expect an Error of domain "firefox" whose description holds a given phrase, an unchanged
 * file and no copy left behind.
 */
#include "parsers/FirefoxParser.h"

#include "DamagedPlaces.h"
#include "FirefoxTestProfile.h"
#include "ForeignLock.h"
#include "TemporaryHome.h"
#include "TestSupport.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "parsers/CopyFolder.h"
#include "parsers/FirefoxUrl.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <functional>
#include <gtest/gtest.h>

using namespace plovermantle;
using namespace plovermantle::test;

namespace {

TEST(FirefoxParserRead, ReadsFirefoxsOwnDatabase)
{
    const Profile profile;
    const std::vector<BookmarkNode> nodes = FirefoxParser(profile.path).read();
    EXPECT_EQ(summary(nodes), lines({
        "other:Mozilla Firefox | Mozilla Firefox | - | folder | - | 0",
        "other:Mozilla Firefox:support.mozilla.org/products/firefox | Get Help | "
        "https://support.mozilla.org/products/firefox | leaf | other:Mozilla Firefox | 0",
        "other:Mozilla Firefox:support.mozilla.org/kb/customize-firefox-controls-buttons-and-toolbars?utm_source="
        "firefox-browser&utm_medium=default-bookmarks&utm_campaign=customize | Customize Firefox | "
        "https://support.mozilla.org/kb/customize-firefox-controls-buttons-and-toolbars?utm_source=firefox-browser"
        "&utm_medium=default-bookmarks&utm_campaign=customize | leaf | other:Mozilla Firefox | 1",
        "other:Mozilla Firefox:mozilla.org/contribute | Get Involved | https://www.mozilla.org/contribute/ | leaf | "
        "other:Mozilla Firefox | 2",
        "other:Mozilla Firefox:mozilla.org/about | About Us | https://www.mozilla.org/about/ | leaf | "
        "other:Mozilla Firefox | 3",
    }));
    // The folder's date is taken from its row and given in UTC with millisecond precision.
    EXPECT_EQ(nodes.front().mtime, QDateTime::fromMSecsSinceEpoch(1'797'259'767'180, Qt::UTC));
    // A read belongs to no profile set; only hub nodes carry one.
    EXPECT_FALSE(nodes.front().profileSetId);
}

// One tree case: `build` adds rows to a profile whose bookmarks were cleared, and `expected` lists
// the summary lines of the read. PrintTo makes gtest name each case in its output.
struct ReadCase {
    const char *name;
    std::function<void(const Profile &)> build;
    QStringList expected;
    friend void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }
};

class FirefoxParserReadCases : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FirefoxParserReadCases, GivesTheTree)
{
    const Profile profile;
    // Clearing first means only the rows `build` adds show up in the comparison.
    profile.clearBookmarks();
    GetParam().build(profile);
    EXPECT_EQ(summary(FirefoxParser(profile.path).read()), lines(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, FirefoxParserReadCases, ::testing::Values(
    ReadCase{"rootsOfTheTree",
             [](const Profile &p) {
                 p.addBookmark(kUnfiled, 0, "C", "https://c.example/");
                 p.addBookmark(kToolbar, 0, "A", "https://www.a.example/x");
                 p.addBookmark(kMenu, 0, "B", "https://b.example/");
             },
             {"other:b.example | B | https://b.example/ | leaf | - | 0",
              "bookmark_bar:a.example/x | A | https://www.a.example/x | leaf | - | 0",
              "other:c.example | C | https://c.example/ | leaf | - | 1"}},
    ReadCase{"tagsAndMobileLeftOut",
             [](const Profile &p) {
                 // The tags root and the mobile root are left out with everything below them,
                 // including a folder nested in mobile.
                 const qint64 tag = p.addFolder(kTags, 0, "a tag");
                 p.addBookmark(tag, 0, "Tagged", "https://tagged.example/");
                 p.addBookmark(kMobile, 0, "Phone", "https://phone.example/");
                 const qint64 inner = p.addFolder(kMobile, 1, "Inner");
                 p.addBookmark(inner, 0, "Deep", "https://deep.example/");
                 p.addBookmark(kToolbar, 0, "Kept", "https://kept.example/");
             },
             {"bookmark_bar:kept.example | Kept | https://kept.example/ | leaf | - | 0"}},
    ReadCase{"separatorTakesNoPosition",
             [](const Profile &p) {
                 p.addBookmark(kToolbar, 0, "A", "https://a.example/");
                 // A type-3 row, a separator, at position 1 takes no index, so B at position 2
                 // reads with index 1.
                 p.addRow(3, kToolbar, 1, std::nullopt);
                 p.addBookmark(kToolbar, 2, "B", "https://b.example/");
             },
             {"bookmark_bar:a.example | A | https://a.example/ | leaf | - | 0",
              "bookmark_bar:b.example | B | https://b.example/ | leaf | - | 1"}},
    ReadCase{"sameAddressInMenuAndUnfiled",
             [](const Profile &p) {
                 // One address under both roots: the menu's entry, read first, takes the bare key
                 // and the unfiled one gets ":dup1" and index 1.
                 p.addBookmark(kUnfiled, 0, "Unfiled", "https://same.example/");
                 p.addBookmark(kMenu, 0, "Menu", "https://same.example/");
             },
             {"other:same.example | Menu | https://same.example/ | leaf | - | 0",
              "other:same.example:dup1 | Unfiled | https://same.example/ | leaf | - | 1"}},
    ReadCase{"folderAndBookmarkOfOneTitleInTheirOrder",
             [](const Profile &p) {
                 // A type-1 row with no place is a leaf without url, keyed by its title. The
                 // folder of the same title comes later by position, so it and its child carry
                 // ":dup1".
                 p.addRow(1, kToolbar, 0, "News");
                 const qint64 folder = p.addFolder(kToolbar, 1, "News");
                 p.addBookmark(folder, 0, "Paper", "https://paper.example/");
             },
             {"bookmark_bar:News | News | - | leaf | - | 0",
              "bookmark_bar:News:dup1 | News | - | folder | - | 1",
              "bookmark_bar:News:dup1:paper.example | Paper | https://paper.example/ | leaf | bookmark_bar:News:dup1 | 0"}},
    ReadCase{"repeatsFollowPositionsNotRowIds",
             [](const Profile &p) {
                 // The second F's row is older than the folder both lie in,
                 // so its children's rows sort before either F's.
                 const qint64 second = p.addRow(2, kToolbar, 9, "F", std::nullopt, 50);
                 const qint64 inner = p.addFolder(second, 0, "G");
                 p.addBookmark(inner, 0, "Deep", "https://deep.example/");
                 const qint64 outer = p.addFolder(kToolbar, 0, "Outer");
                 // Moves the second F into Outer at position 1 after its children were made, so
                 // its row id is lower than the first F's. The expected ids show that "dup1" goes
                 // by position, not by row id.
                 p.exec(QStringLiteral("UPDATE moz_bookmarks SET parent = %1, position = 1 WHERE id = %2")
                            .arg(outer).arg(second).toUtf8().constData());
                 const qint64 first = p.addFolder(outer, 0, "F");
                 p.addBookmark(first, 0, "Near", "https://near.example/");
             },
             {"bookmark_bar:Outer | Outer | - | folder | - | 0",
              "bookmark_bar:Outer:F:dup1:G | G | - | folder | bookmark_bar:Outer:F:dup1 | 0",
              "bookmark_bar:Outer:F:dup1:G:deep.example | Deep | https://deep.example/ | leaf | bookmark_bar:Outer:F:dup1:G | 0",
              "bookmark_bar:Outer:F | F | - | folder | bookmark_bar:Outer | 0",
              "bookmark_bar:Outer:F:dup1 | F | - | folder | bookmark_bar:Outer | 1",
              "bookmark_bar:Outer:F:near.example | Near | https://near.example/ | leaf | bookmark_bar:Outer:F | 0"}},
    ReadCase{"siblingFoldersWithOneTitle",
             [](const Profile &p) {
                 // The second folder is filled first, yet the bare key and ":dup1" still follow
                 // the folders' positions.
                 const qint64 first = p.addFolder(kToolbar, 0, "F");
                 const qint64 second = p.addFolder(kToolbar, 1, "F");
                 p.addBookmark(second, 0, "In second", "https://second.example/");
                 p.addBookmark(first, 0, "In first", "https://first.example/");
             },
             {"bookmark_bar:F | F | - | folder | - | 0",
              "bookmark_bar:F:dup1 | F | - | folder | - | 1",
              "bookmark_bar:F:first.example | In first | https://first.example/ | leaf | bookmark_bar:F | 0",
              "bookmark_bar:F:dup1:second.example | In second | https://second.example/ | leaf | bookmark_bar:F:dup1 | 0"}},
    ReadCase{"titles",
             [](const Profile &p) {
                 // A bookmark without a title of its own takes its place's title.
                 p.addRow(1, kToolbar, 0, std::nullopt, p.addPlace("https://a.example/", QStringLiteral("Page title")));
                 // With no title on either row the title reads as empty.
                 p.addRow(1, kToolbar, 1, std::nullopt, p.addPlace("https://b.example/"));
                 // An empty but present bookmark title stays empty instead of falling back to the
                 // place's "Unused".
                 p.addRow(1, kToolbar, 2, QString(""), p.addPlace("https://c.example/", QStringLiteral("Unused")));
                 // A title given in decomposed form reads back in the composed form the
                 // expectation shows, both as title and as key.
                 p.addRow(2, kToolbar, 3, QString::fromUtf8("Cafe\xcc\x81"));
                 // A folder with a null title reads with an empty title and the key
                 // "bookmark_bar:".
                 p.addRow(2, kToolbar, 4, std::nullopt);
                 const QString nul(QChar(0));
                 // NUL characters are dropped from the title and from the address, so the url and
                 // key read as "d.example/ab".
                 p.addRow(1, kToolbar, 5, "N" + nul + "ul", p.addPlace("https://d.example/a" + nul + "b"));
                 // A NUL in the place's title is dropped too.
                 p.addRow(1, kToolbar, 6, std::nullopt, p.addPlace("https://e.example/", "Place" + nul));
             },
             {"bookmark_bar:a.example | Page title | https://a.example/ | leaf | - | 0",
              "bookmark_bar:b.example |  | https://b.example/ | leaf | - | 1",
              "bookmark_bar:c.example |  | https://c.example/ | leaf | - | 2",
              QString::fromUtf8("bookmark_bar:Café | Café | - | folder | - | 3"),
              "bookmark_bar: |  | - | folder | - | 4",
              "bookmark_bar:d.example/ab | Nul | https://d.example/ab | leaf | - | 5",
              "bookmark_bar:e.example | Place | https://e.example/ | leaf | - | 6"}},
    ReadCase{"bookmarksWithoutPlace",
             [](const Profile &p) {
                 // Neither a row without fk nor a row whose fk, 999, points at no place gives a
                 // url; both read as leaves keyed by title.
                 p.addRow(1, kToolbar, 0, "No fk");
                 p.addRow(1, kToolbar, 1, "Lost place", 999);
             },
             {"bookmark_bar:No fk | No fk | - | leaf | - | 0",
              "bookmark_bar:Lost place | Lost place | - | leaf | - | 1"}},
    ReadCase{"parentWithoutRow",
             [](const Profile &p) { p.addBookmark(500, 0, "Orphan", "https://orphan.example/"); },
             {"other:Unknown:orphan.example | Orphan | https://orphan.example/ | leaf | other:Unknown | 0"}},
    ReadCase{"nestedFolders",
             [](const Profile &p) {
                 // The separator at position 0 in Inner takes no index, so Two at position 1 reads
                 // with index 0.
                 const qint64 outer = p.addFolder(kMenu, 0, "Outer");
                 p.addBookmark(outer, 0, "One", "https://one.example/");
                 const qint64 inner = p.addFolder(outer, 1, "Inner");
                 p.addRow(3, inner, 0, std::nullopt);
                 p.addBookmark(inner, 1, "Two", "https://two.example/");
             },
             {"other:Outer | Outer | - | folder | - | 0",
              "other:Outer:one.example | One | https://one.example/ | leaf | other:Outer | 0",
              "other:Outer:Inner | Inner | - | folder | other:Outer | 1",
              "other:Outer:Inner:two.example | Two | https://two.example/ | leaf | other:Outer:Inner | 0"}},
    ReadCase{"noBookmarkRows", [](const Profile &p) { p.exec("DELETE FROM moz_bookmarks"); }, {}}));

// Bookmark dates are stored in microseconds since 1970 and read back as UTC QDateTimes.
TEST(FirefoxParserRead, DatesAreMicrosecondsSince1970)
{
    const Profile profile;
    profile.clearBookmarks();
    profile.addBookmark(kToolbar, 0, "A", "https://a.example/");
    profile.addBookmark(kToolbar, 1, "B", "https://b.example/");
    // A dateAdded of 0 must read as the epoch itself, not as a missing date.
    profile.exec("UPDATE moz_bookmarks SET dateAdded = 0 WHERE title = 'B'");
    const std::vector<BookmarkNode> nodes = FirefoxParser(profile.path).read();
    ASSERT_EQ(nodes.size(), 2u);
    // The first entry keeps addBookmark's default dateAdded, seen as this instant.
    EXPECT_EQ(nodes[0].mtime, QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC));
    EXPECT_EQ(nodes[1].mtime, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
}

// A read must see rows that are still only in the write-ahead log, not yet in the main file.
TEST(FirefoxParserRead, ReadsWhatFirefoxHasOnlyInItsLog)
{
    const Profile profile;
    SQLite::Database firefox = profile.open();
    // With automatic checkpoints off, the insert below stays in the -wal file while this
    // connection lives.
    firefox.exec("PRAGMA wal_autocheckpoint=0");
    // Parent 3 reads as "bookmark_bar" in the expectation below; type 2 makes the row a folder.
    firefox.exec("INSERT INTO moz_bookmarks (type, parent, position, title, dateAdded, guid) "
                 "VALUES (2, 3, 0, 'Only in the log', 0, 'loggedrow000')");
    // Precondition: the log file exists, so the read really has to take it into account.
    ASSERT_TRUE(QFile::exists(profile.path + "-wal"));
    const std::string read = summary(FirefoxParser(profile.path).read());
    // A search, not an equality: the profile's own bookmarks are read as well.
    EXPECT_NE(read.find("bookmark_bar:Only in the log | Only in the log | - | folder | - | 0"), std::string::npos) << read;
}

// A home folder of the test's own while alive, so that the copies reads
// make lie in a data folder the test can look into.
class TemporaryFolder {
public:
    // What reads left behind in it.
    std::string copies() const
    {
        // Collects every file whose name ends in "_places.sqlite" plus any suffix, such as -wal or
        // -shm, in all subfolders, hidden and system files included.
        QStringList found;
        QDirIterator files(CopyFolder::parentPath(), {QStringLiteral("*_places.sqlite*")},
                           QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext())
            found << files.next();
        // Gives an empty string when nothing was left behind, which the tests expect.
        return lines(found);
    }

private:
    // Held as a member, so the temporary home lasts exactly as long as the object.
    TemporaryHome m_home;
};

// Another process that holds the fcntl lock on a file while alive.
struct BadCase {
    // One bad-input case: `spoil` damages a fresh profile, and each error field is a phrase the
    // matching description must contain.
    const char *name;
    std::function<void(const Profile &)> spoil;
    QString readError;  // empty: the read succeeds (the fault is the write's alone)
    // Non-empty in every case, so every case expects the write to fail.
    QString writeError;
    friend void PrintTo(const BadCase &c, std::ostream *os) { *os << c.name; }
};

class FirefoxParserBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(FirefoxParserBadInput, FailsClearlyAndChangesNothing)
{
    // Made before the Profile so that the copy search sees this test's data folder alone.
    const TemporaryFolder temporary;
    const Profile profile;
    GetParam().spoil(profile);
    // The file's bytes before any read or write, to prove neither changed it.
    const QByteArray before = test::readFile(profile.path);
    FirefoxParser parser(profile.path);

    // An empty readError marks a case where the read succeeds and only the write refuses.
    if (GetParam().readError.isEmpty()) {
        EXPECT_NO_THROW(parser.read());
    } else {
        try {
            parser.read();
            ADD_FAILURE() << "read() succeeded";
        } catch (const Error &e) {
            EXPECT_EQ(e.domain(), "firefox");
            EXPECT_TRUE(e.description().contains(GetParam().readError)) << e.description().toStdString();
        }
    }
    // Whether the read succeeded or threw, its working copy must be gone.
    EXPECT_EQ(temporary.copies(), "");

    try {
        // A single new leaf in set "S"; its id carries the "S:" prefix that hub nodes have.
        parser.write({BookmarkNode{"S:bookmark_bar:new.example", "New", "https://new.example/", BookmarkType::leaf,
                                   std::nullopt, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), "S", 0}});
        ADD_FAILURE() << "write() succeeded";
    } catch (const Error &e) {
        EXPECT_EQ(e.domain(), "firefox");
        EXPECT_TRUE(e.description().contains(GetParam().writeError)) << e.description().toStdString();
    }
    // A failed write must leave places.sqlite byte for byte as it was.
    EXPECT_EQ(test::readFile(profile.path), before);
    EXPECT_EQ(temporary.copies(), "");
}

// Removes the profile's database and creates a new one holding only `schema`.
void replaceWithDatabase(const Profile &p, const char *schema)
{
    QFile::remove(p.path);
    SQLite::Database db(utf8(p.path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(schema);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirefoxParserBadInput, ::testing::Values(
    BadCase{"notADatabase",
            [](const Profile &p) { test::writeFile(p.path, QByteArray(8192, 'x')); },
            "file is not a database", "file is not a database"},
    BadCase{"noTables",
            [](const Profile &p) { replaceWithDatabase(p, "CREATE TABLE unrelated (x INTEGER)"); },
            "no such table", "no such table"},
    // SQLite still reads and writes it, but a write would spread the damage.
    BadCase{"damagedIndex", [](const Profile &p) { test::damageBookmarksIndex(p.path); },
            "", "the database is damaged"},
    BadCase{"missingColumn",
            [](const Profile &p) {
                // SQLite refuses to drop an indexed column, so the date index goes first.
                p.exec("DROP INDEX moz_bookmarks_dateaddedindex; ALTER TABLE moz_bookmarks DROP COLUMN dateAdded");
            },
            "no such column: moz_bookmarks.dateAdded", "no such column: dateAdded"},
    BadCase{"nullPosition",
            [](const Profile &p) { p.exec("UPDATE moz_bookmarks SET position = NULL WHERE id = 9"); },
            "Bookmark row 9 of places.sqlite has no position", "Bookmark row 9 of places.sqlite has no position"},
    BadCase{"nullId",
            [](const Profile &p) {
                // Without INTEGER PRIMARY KEY the id column can stay NULL, which is what the
                // inserted row does.
                replaceWithDatabase(p, "CREATE TABLE moz_bookmarks (id, type, fk, parent, position, title, dateAdded, "
                                       "lastModified, guid); CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url, title);"
                                       "INSERT INTO moz_bookmarks (type, parent, position, dateAdded) VALUES (1, 3, 0, 0)");
            },
            "A bookmark row of places.sqlite has no id", "no such column"},
    BadCase{"parentsInALoop",
            [](const Profile &p) {
                // addRow's last argument is the row id: row 20 has parent 21 and row 21 has parent
                // 20.
                p.addRow(2, 21, 0, "Loop A", std::nullopt, 20);
                p.addRow(2, 20, 0, "Loop B", std::nullopt, 21);
            },
            "form a loop", "form a loop"}));

// Another connection holding a write lock must make write() fail with SQLite's "database is
// locked" and leave the file as it was.
TEST(FirefoxParserBadInput, LockedDatabase)
{
    const Profile profile;
    const QByteArray before = test::readFile(profile.path);
    SQLite::Database other = profile.open();
    // BEGIN IMMEDIATE takes the write lock at once, before any statement.
    other.exec("BEGIN IMMEDIATE");
    try {
        FirefoxParser(profile.path).write({});
        ADD_FAILURE() << "write() succeeded";
    } catch (const Error &e) {
        EXPECT_TRUE(e.description().contains("database is locked")) << e.description().toStdString();
    }
    // Releases the lock only after the failed write, so the byte check below sees the untouched
    // file.
    other.exec("ROLLBACK");
    EXPECT_EQ(test::readFile(profile.path), before);
}

// With no places.sqlite both calls must fail, and neither may create anything in the profile
// folder.
TEST(FirefoxParserBadInput, MissingDatabase)
{
    const TemporaryFolder temporary;
    QTemporaryDir dir;
    const QString path = dir.filePath("places.sqlite");
    FirefoxParser parser(path);
    EXPECT_THROW(parser.read(), Error);
    EXPECT_EQ(temporary.copies(), "");
    try {
        parser.write({});
        ADD_FAILURE() << "write() succeeded";
    } catch (const Error &e) {
        EXPECT_TRUE(e.description().contains("does not exist")) << e.description().toStdString();
    }
    // The folder must stay empty: no database, journal, log or backup.
    EXPECT_EQ(lines(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)), "");
}

// isProfileLocked goes by a lock held on .parentlock, not by the file being there; write() refuses
// while it is held.
TEST(FirefoxParserBadInput, ProfileInUseByFirefox)
{
    const Profile profile;
    const QString lockPath = profile.dir.filePath(".parentlock");
    test::writeFile(lockPath, {});
    // The lock file exists but nobody holds it, so the profile reads as free.
    EXPECT_FALSE(FirefoxParser::isProfileLocked(profile.dir.path()));

    const QByteArray before = test::readFile(profile.path);
    {
        // While this object lives the profile must count as locked.
        const ForeignLock firefox(lockPath);
        EXPECT_TRUE(FirefoxParser::isProfileLocked(profile.dir.path()));
        try {
            FirefoxParser(profile.path).write({});
            ADD_FAILURE() << "write() succeeded";
        } catch (const Error &e) {
            // Error code 4 marks the profile-in-use refusal.
            EXPECT_EQ(e.code(), 4);
            EXPECT_TRUE(e.description().contains("Firefox is using the profile")) << e.description().toStdString();
        }
        // The refusal comes before any backup is made.
        EXPECT_FALSE(QFile::exists(profile.path + ".backup.1"));
    }
    EXPECT_EQ(test::readFile(profile.path), before);
    EXPECT_FALSE(FirefoxParser::isProfileLocked(profile.dir.path()));
    // Once the lock is released, the same write goes through.
    EXPECT_NO_THROW(FirefoxParser(profile.path).write({}));
}

} // namespace
