/*
 * Tests ModelContext over a HubStore SQLite file, covering save and reopen, background loading,
 * the size of the write-ahead log, and the rules for insert, remove and in-place edits. It also
 * covers change signals, per-type revision counters, the store folder's permissions and the
 * refusal to open bad files. Each test works in a temporary directory; saved state is checked by
 * opening a new HubStore and ModelContext on the same path.
 */
#include "TestSupport.h"
#include "base/Error.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <functional>
#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

// Builds a leaf under "S:bookmark_bar:F" in set S with a URL made from the title. Its fixed UTC
// time has a millisecond part (.123), so a round trip must keep milliseconds.
BookmarkNodePtr node(const QString &id, const QString &title, int index = 0)
{
    return std::make_shared<BookmarkNode>(BookmarkNode{
        id, title, QString("https://example.com/" + title), BookmarkType::leaf, QString("S:bookmark_bar:F"),
        QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC), QString("S"), index});
}

QStringList ids(const std::vector<BookmarkNodePtr> &nodes)
{
    QStringList result;
    for (const auto &n : nodes)
        result << n->id;
    return result;
}

// The path lies in a "store" subfolder that does not exist yet, so HubStore has to create it; the
// permission test relies on this.
class ModelContextTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("store/hub.sqlite"); }
};

TEST_F(ModelContextTest, RecordsSurviveCloseAndReopen)
{
    const BrowserConfig config{"com.google.Chrome:Default", "com.google.Chrome", "Google Chrome", "Default",
                               "/home/u/.config/google-chrome/Default/Bookmarks", true, QString("S"),
                               QDateTime::fromMSecsSinceEpoch(1'700'000'100'000, Qt::UTC)};
    {
        HubStore store(path());
        ModelContext context(store);
        // b is inserted after a but with a lower index, so fetching in insertion order (a, b)
        // shows that fetch does not sort by index.
        context.insert(node("S:bookmark_bar:F:a", "a", 1));
        context.insert(node("S:bookmark_bar:F:b", "b", 0));
        context.insert(std::make_shared<BrowserConfig>(config));
        context.insert(std::make_shared<ProfileSet>(ProfileSet{"S", "Set 1"}));
        context.save();
    }
    HubStore store(path());
    ModelContext context(store);
    const auto nodes = context.fetchAll<BookmarkNode>();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(*nodes[0], *node("S:bookmark_bar:F:a", "a", 1));
    EXPECT_EQ(ids(nodes), QStringList({"S:bookmark_bar:F:a", "S:bookmark_bar:F:b"})) << "fetch keeps the stored order";
    ASSERT_EQ(context.fetchAll<BrowserConfig>().size(), 1u);
    EXPECT_EQ(*context.fetchAll<BrowserConfig>()[0], config);
    EXPECT_EQ(*context.fetchAll<ProfileSet>()[0], (ProfileSet{"S", "Set 1"}));
    EXPECT_FALSE(context.hasChanges());
}

// Read in the background, the records are what a read on first use gives,
// with the observed states rebuilt; a use before the read is done waits for
// it, and a context may go while it reads.
TEST_F(ModelContextTest, ABackgroundReadGivesWhatAReadOnFirstUseGives)
{
    // Of 2,000 nodes, those with i % 3 != 0 go into the observed state: 2,000 minus the 667
    // multiples of 3 from 0 to 1,998 gives 1,333. The expected line count is 2,000 nodes, plus 1
    // profile, plus 1,333 observed entries, plus 1 set.
    BrowserConfig config{"c:Default", "c", "C", "Default", "/b", true, QString("S"),
                         QDateTime::fromMSecsSinceEpoch(1'700'000'100'000, Qt::UTC)};
    {
        HubStore store(path());
        ModelContext context(store);
        NodeMap seen;
        for (int i = 0; i < 2'000; ++i) {
            const BookmarkNodePtr record = node(QString("S:bookmark_bar:F:%1").arg(i), QString("t%1").arg(i), i);
            context.insert(record);
            if (i % 3 != 0)
                seen.insert(record->id, *record);
        }
        // One observed entry gets a title that differs from its stored node, so a matching result
        // shows the observed state is read back as saved rather than copied from the node table.
        seen["S:bookmark_bar:F:1"].title = "seen otherwise";
        config.observedStateData = seen;
        context.insert(std::make_shared<BrowserConfig>(config));
        context.insert(std::make_shared<ProfileSet>(ProfileSet{"S", "Set 1"}));
        context.save();
    }
    // Flattens every record type into sorted lines, so contexts can be compared regardless of
    // fetch order; observed entries print "-" when they have no set.
    const auto shape = [](ModelContext &context) {
        QStringList lines;
        for (const BookmarkNodePtr &record : context.fetchAll<BookmarkNode>())
            lines << record->id + " " + record->title;
        for (const BrowserConfigPtr &record : context.fetchAll<BrowserConfig>()) {
            lines << record->id;
            for (const BookmarkNode &seen : record->observedStateData.value_or(NodeMap()))
                lines << "  " + seen.id + " " + seen.title + " " + seen.profileSetId.value_or("-");
        }
        for (const ProfileSetPtr &record : context.fetchAll<ProfileSet>())
            lines << record->id + " " + record->name;
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    HubStore store(path());
    ModelContext onFirstUse(store);
    const QStringList expected = shape(onFirstUse);
    ASSERT_EQ(expected.size(), 2'000 + 1 + 1'333 + 1);

    ModelContext background(store);
    QSignalSpy loaded(&background, &ModelContext::loaded);
    // Fetching right after starting the load must wait for it and give the full result; the loaded
    // signal still arrives, exactly once.
    background.loadInBackground();
    EXPECT_TRUE(background.isLoading());
    EXPECT_EQ(shape(background), expected) << "a use waits for the read";
    EXPECT_FALSE(background.isLoading());
    EXPECT_FALSE(background.hasChanges()) << "the records are as the file holds them";
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(loaded.size(), 1);

    // Waits for the signal first, then uses the context.
    ModelContext taken(store);
    QSignalSpy takenIn(&taken, &ModelContext::loaded);
    taken.loadInBackground();
    ASSERT_TRUE(takenIn.wait(5000));
    EXPECT_FALSE(taken.isLoading());
    EXPECT_EQ(shape(taken), expected);

    // Destroying a context while its read is running, then letting queued events run, must not
    // fail.
    auto gone = std::make_unique<ModelContext>(store);
    gone->loadInBackground();
    gone.reset();
    QCoreApplication::processEvents();
}

// A first pass saves the whole hub in one transaction; the write-ahead log
// it leaves behind must not stay as large as that transaction.
TEST_F(ModelContextTest, ALargeSaveLeavesASmallLog)
{
    // 40,000 nodes are saved in one transaction, followed by a small second save. The hub file
    // must exceed 4,000,000 bytes while the "-wal" file stays at or below 4 MiB.
    HubStore store(path());
    ModelContext context(store);
    for (int i = 0; i < 40'000; ++i)
        context.insert(node(QString("S:bookmark_bar:F:%1").arg(i), QString("a title of some length %1").arg(i), i));
    context.save();
    context.insert(node("S:bookmark_bar:F:one more", "one more"));
    context.save();
    EXPECT_GT(QFileInfo(path()).size(), 4'000'000) << "the hub itself holds the records";
    EXPECT_LE(QFileInfo(path() + "-wal").size(), 4 * 1024 * 1024);
}

TEST_F(ModelContextTest, DetachedRecordsStayOutUntilInserted)
{
    HubStore store(path());
    ModelContext context(store);
    // Removing a record that was never inserted is a no-op: it is not marked deleted and no change
    // is recorded.
    auto detached = node("S:x", "x");
    context.remove(detached);
    EXPECT_FALSE(context.isDeleted(detached));
    EXPECT_TRUE(context.fetchAll<BookmarkNode>().empty());
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(ModelContextTest, InsertWithAStoredIdReplacesItsValuesAndKeepsItsPlace)
{
    {
        HubStore store(path());
        ModelContext context(store);
        context.insert(node("S:a", "a"));
        context.insert(node("S:b", "b"));
        context.save();
        // Inserting an id that is already stored replaces its values in place: the count stays at
        // two, and after reopening "S:a" is still first, with the new title and index.
        context.insert(node("S:a", "renamed", 5));
        EXPECT_EQ(context.fetchAll<BookmarkNode>().size(), 2u);
        context.save();
    }
    HubStore store(path());
    ModelContext context(store);
    const auto nodes = context.fetchAll<BookmarkNode>();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->id, "S:a");
    EXPECT_EQ(nodes[0]->title, "renamed");
    EXPECT_EQ(nodes[0]->index, 5);
}

TEST_F(ModelContextTest, InPlaceChangesDeletesAndIdMovesAreSaved)
{
    {
        HubStore store(path());
        ModelContext context(store);
        for (const char *id : {"a", "b", "c", "bookmark_bar:d"})
            context.insert(node(id, id));
        context.save();

        // Edits through fetched pointers are saved without a new insert, and a removed record
        // vanishes from fetch before the save.
        auto nodes = context.fetchAll<BookmarkNode>();
        nodes[0]->title = "changed";
        context.remove(nodes[1]);
        EXPECT_TRUE(context.isDeleted(nodes[1]));
        EXPECT_FALSE(context.isDeleted(nodes[0]));
        // Changing the id in place moves the record: after reopening, the old "bookmark_bar:d" is
        // gone and "S:bookmark_bar:d" stands in its position.
        nodes[3]->id = "S:bookmark_bar:d"; // moved into a set
        EXPECT_EQ(context.fetch<BookmarkNode>([](const BookmarkNode &n) { return n.id == "b"; }).size(), 0u);
        context.save();
        EXPECT_TRUE(context.isDeleted(nodes[1]));
    }
    HubStore store(path());
    ModelContext context(store);
    const auto nodes = context.fetchAll<BookmarkNode>();
    EXPECT_EQ(ids(nodes), QStringList({"a", "c", "S:bookmark_bar:d"}));
    EXPECT_EQ(nodes[0]->title, "changed");
}

TEST_F(ModelContextTest, DeleteThenInsertOfTheSameIdKeepsTheNewRecord)
{
    HubStore store(path());
    ModelContext context(store);
    auto first = node("S:a", "a");
    context.insert(first);
    context.save();
    // A remove followed by an insert of the same id before one save must leave the newly inserted
    // record stored.
    context.remove(first);
    context.insert(node("S:a", "again"));
    context.save();

    HubStore reopened(path());
    ModelContext other(reopened);
    ASSERT_EQ(other.fetchAll<BookmarkNode>().size(), 1u);
    EXPECT_EQ(other.fetchAll<BookmarkNode>()[0]->title, "again");
}

TEST_F(ModelContextTest, ChangesAreAnnouncedOncePerTurnOfTheEventLoop)
{
    HubStore store(path());
    ModelContext context(store);
    // Two inserts must give no signal until the event loop runs, and then exactly one; the save
    // gives one more.
    QSignalSpy spy(&context, &ModelContext::changed);
    context.insert(node("S:a", "a"));
    context.insert(node("S:b", "b"));
    EXPECT_EQ(spy.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
    context.save();
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 2);
}

// Views of the nodes look at them again only when they may have changed, not
// at every save of a profile's settings.
TEST_F(ModelContextTest, EachRecordTypeCountsItsOwnChanges)
{
    HubStore store(path());
    ModelContext context(store);
    const BookmarkNodePtr stored = node("S:a", "a");
    context.insert(stored);
    context.save();
    const auto config = std::make_shared<BrowserConfig>(BrowserConfig{"c:Default", "c", "C", "Default", "/b"});
    // Each case states whether the node revision and the profile revision must move. An inserted
    // node counts at insert time and not again at its save, a save with nothing to write moves
    // neither, and notifyChanged moves both.
    const struct {
        const char *name;
        std::function<void()> change;
        bool nodes;
        bool configs;
    } cases[] = {
        {"a profile inserted and saved", [&] { context.insert(config); context.save(); }, false, true},
        {"a profile changed in place and saved", [&] { config->isEnabled = true; context.save(); }, false, true},
        {"a save that finds nothing", [&] { context.save(); }, false, false},
        {"a node changed in place and saved", [&] { stored->title = "renamed"; context.save(); }, true, false},
        {"a node inserted", [&] { context.insert(node("S:b", "b")); }, true, false},
        {"that node saved, as it was inserted", [&] { context.save(); }, false, false},
        {"a node removed", [&] { context.remove(stored); }, true, false},
        {"changes announced by hand", [&] { context.notifyChanged(); }, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const quint64 nodes = context.revisionOf<BookmarkNode>();
        const quint64 configs = context.revisionOf<BrowserConfig>();
        c.change();
        EXPECT_EQ(context.revisionOf<BookmarkNode>() != nodes, c.nodes);
        EXPECT_EQ(context.revisionOf<BrowserConfig>() != configs, c.configs);
    }
}

TEST_F(ModelContextTest, StoreFolderIsPrivate)
{
    HubStore store(path());
    // The folder HubStore creates must have no group or other permission bits set.
    const QFileInfo folder(dir.filePath("store"));
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther |
                                       QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
}

// Names one way of making a bad store file; PrintTo lets the test framework print the name instead
// of the raw bytes.
struct BadStore {
    const char *name;
    std::function<void(const QString &)> make;
    friend void PrintTo(const BadStore &c, std::ostream *os) { *os << c.name; }
};

class BadStoreFile : public ::testing::TestWithParam<BadStore> {};

TEST_P(BadStoreFile, FailsAndIsLeftUntouched)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("hub.sqlite");
    // Opening must throw Error and leave the file's bytes as they were, so a rejected file is
    // never repaired, migrated or extended.
    GetParam().make(file);
    const QByteArray before = test::readFile(file);
    EXPECT_THROW(HubStore store(file), Error);
    EXPECT_EQ(test::readFile(file), before);
}

// The cases are plain text, a valid SQLite header followed by filler, a valid database with a
// foreign table, and a real hub whose schema_version is raised above the supported one. Each
// case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Cases, BadStoreFile, ::testing::Values(
    BadStore{"notADatabase", [](const QString &f) { test::writeFile(f, QByteArray("this is not sqlite at all\n").repeated(200)); }},
    BadStore{"truncatedHeader", [](const QString &f) { test::writeFile(f, QByteArray("SQLite format 3\0", 16) + QByteArray(100, '\x7f')); }},
    BadStore{"otherDatabase", [](const QString &f) {
        SQLite::Database db(f.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY)");
    }},
    BadStore{"newerSchema", [](const QString &f) {
        { HubStore store(f); }
        SQLite::Database db(f.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("UPDATE store_meta SET value = '2.0.0' WHERE key = 'schema_version'");
        // The truncating checkpoint moves the update into the main file and empties the log, so
        // the bytes read before and after opening include the change.
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }}
), [](const auto &info) { return std::string(info.param.name); });

} // namespace
