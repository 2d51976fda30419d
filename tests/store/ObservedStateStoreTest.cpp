// A profile's observed state is stored as the rows by which it differs from
// the hub's nodes of its set, in one blob per profile: it must read back
// exactly as it was saved, whatever the hub did meanwhile, and a synced
// profile must take no row.
#include "TestSupport.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "store/ObservedRows.h"
#include "store/ObservedRowsCodec.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <functional>
#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

BookmarkNode hubNode(const QString &path, const QString &title, std::optional<QString> url,
                     std::optional<QString> parent, int index)
{
    return BookmarkNode{"S:" + path, title, std::move(url), url ? BookmarkType::leaf : BookmarkType::folder,
                        parent ? std::optional<QString>("S:" + *parent) : std::nullopt,
                        QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), QString("S"), index};
}

const std::vector<BookmarkNode> kHub = {
    hubNode("bookmark_bar:News", "News", std::nullopt, std::nullopt, 0),
    hubNode("bookmark_bar:News:a.com", "A", "https://a.com/", "bookmark_bar:News", 0),
    hubNode("bookmark_bar:News:b.com", "B", "https://b.com/", "bookmark_bar:News", 1),
    hubNode("other:c.com", "C", "https://c.com/", std::nullopt, 0),
};

NodeMap stateOf(const std::vector<BookmarkNode> &nodes)
{
    NodeMap state;
    for (const BookmarkNode &node : nodes)
        state.insert(node.id, node);
    return state;
}

// What a state holds that is stored: every field but the time.
QStringList records(const NodeMap &state)
{
    QStringList lines;
    for (const BookmarkNode &node : state)
        lines << QStringList{node.id, node.title, node.url.value_or("-"), bookmarkTypeText(node.type),
                             node.parentId.value_or("-"), QString::number(node.index)}
                     .join(" | ");
    lines.sort();
    return lines;
}

class ObservedStateStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const BookmarkNode &node : kHub)
            context.insert(std::make_shared<BookmarkNode>(node));
        config->observedStateData = stateOf(kHub);
        context.insert(config);
        context.save();
    }

    // The observed state a fresh start of the program reads.
    std::optional<NodeMap> reopened() const
    {
        HubStore store(path);
        ModelContext fresh(store);
        return fresh.fetchAll<BrowserConfig>()[0]->observedStateData;
    }

    // The rows of the profile's state as stored together, and the edits
    // stored beside them.
    std::pair<QByteArray, QByteArray> storedBytes() const
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        const auto blob = [&](const char *sql) {
            SQLite::Statement query(db, sql);
            if (!query.executeStep())
                return QByteArray();
            const SQLite::Column column = query.getColumn(0);
            return QByteArray(static_cast<const char *>(column.getBlob()), column.getBytes());
        };
        return {blob("SELECT rows FROM observed_state"), blob("SELECT edits FROM observed_edit")};
    }

    // The rows of the profile's stored state (none when it has none).
    qsizetype storedRows() const
    {
        const auto [together, edits] = storedBytes();
        if (together.isEmpty())
            return 0;
        ObservedRows rows = observed_rows::decode(together);
        if (!edits.isEmpty())
            observed_rows::applyEdits(rows, observed_rows::decodeEdits(edits));
        return rows.size();
    }

    BookmarkNodePtr hubRecord(const QString &id)
    {
        for (const BookmarkNodePtr &node : context.fetchAll<BookmarkNode>()) {
            if (node->id == id)
                return node;
        }
        return nullptr;
    }

    QTemporaryDir dir;
    QString path = dir.filePath("hub.sqlite");
    HubStore store{path};
    ModelContext context{store};
    BrowserConfigPtr config = std::make_shared<BrowserConfig>(
        BrowserConfig{"com.google.Chrome:Default", "com.google.Chrome", "Google Chrome", "Default", "/b", true, "S"});
};

TEST_F(ObservedStateStoreTest, ASyncedProfileTakesNoRowAndReadsBackWhole)
{
    EXPECT_EQ(storedRows(), 0);
    ASSERT_TRUE(reopened());
    EXPECT_EQ(records(*reopened()), records(stateOf(kHub)));
}

TEST_F(ObservedStateStoreTest, EachDifferenceFromTheHubTakesOneRow)
{
    struct Case {
        const char *name;
        std::function<void(NodeMap &)> change;
        qsizetype rows;
    };
    const Case cases[] = {
        {"another title", [](NodeMap &s) { s["S:other:c.com"].title = "C renamed"; }, 1},
        {"another address", [](NodeMap &s) { s["S:other:c.com"].url = "HTTPS://C.COM/"; }, 1},
        {"another place", [](NodeMap &s) { s["S:bookmark_bar:News:b.com"].index = 0; s["S:bookmark_bar:News:a.com"].index = 1; }, 2},
        {"moved", [](NodeMap &s) { s["S:other:c.com"].parentId = "S:bookmark_bar:News"; }, 1},
        {"missing", [](NodeMap &s) { s.remove("S:bookmark_bar:News:a.com"); }, 1},
        {"only here", [](NodeMap &s) { s.insert("S:other:d.com", hubNode("other:d.com", "D", "https://d.com/", std::nullopt, 1)); }, 1},
        // Lacking most of the hub, it is kept whole: a row per node it holds.
        {"empty", [](NodeMap &s) { s.clear(); }, 0},
        {"one left", [](NodeMap &s) { s = NodeMap{{"S:other:c.com", s["S:other:c.com"]}}; }, 1},
        {"untitled", [](NodeMap &s) { s["S:other:c.com"].title.clear(); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NodeMap state = stateOf(kHub);
        c.change(state);
        config->observedStateData = state;
        context.save();
        EXPECT_EQ(storedRows(), c.rows);
        ASSERT_TRUE(reopened());
        EXPECT_EQ(records(*reopened()), records(state));
    }
    config->observedStateData = stateOf(kHub);
    context.save();
    EXPECT_EQ(storedRows(), 0);
}

// The hub moves on while a profile's write waits: what the profile was seen
// to hold stays what it was.
TEST_F(ObservedStateStoreTest, AHubChangeLeavesTheObservedStatesAsTheyWere)
{
    const NodeMap seen = stateOf(kHub);
    hubRecord("S:other:c.com")->title = "C renamed";
    context.remove(hubRecord("S:bookmark_bar:News:b.com"));
    context.insert(std::make_shared<BookmarkNode>(hubNode("other:e.com", "E", "https://e.com/", std::nullopt, 1)));
    context.save();
    ASSERT_TRUE(reopened());
    EXPECT_EQ(records(*reopened()), records(seen));
    EXPECT_EQ(storedRows(), 3);

    // Written: the profile now holds the hub's tree, and no row is left.
    NodeMap written;
    for (const BookmarkNodePtr &node : context.fetchAll<BookmarkNode>())
        written.insert(node->id, *node);
    config->observedStateData = written;
    context.save();
    EXPECT_EQ(storedRows(), 0);
    EXPECT_EQ(records(*reopened()), records(written));
}

// A profile just switched on, holding one bookmark of the hub: its state is
// kept whole, and the hub's later changes neither touch its rows nor what it
// reads back as.
TEST_F(ObservedStateStoreTest, AStateKeptWholeIgnoresTheHubsChanges)
{
    const NodeMap seen{{"S:other:c.com", stateOf(kHub)["S:other:c.com"]}};
    config->observedStateData = seen;
    context.save();
    ASSERT_EQ(storedRows(), 1);

    hubRecord("S:other:c.com")->title = "C renamed";
    context.remove(hubRecord("S:bookmark_bar:News:b.com"));
    context.save();
    EXPECT_EQ(storedRows(), 1);
    const auto state = reopened();
    ASSERT_TRUE(state);
    EXPECT_EQ(records(*state), records(seen));
    EXPECT_EQ(state->value("S:other:c.com").profileSetId, "S") << "its nodes stay in the profile's set";
}

TEST_F(ObservedStateStoreTest, ItGoesWithItsProfileAndWhenCleared)
{
    config->lastSyncTime = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    config->observedStateData->remove("S:other:c.com");
    context.save();
    ASSERT_TRUE(reopened());
    EXPECT_EQ(reopened()->size(), 3);

    config->observedStateData.reset();
    context.save();
    EXPECT_FALSE(reopened());
    EXPECT_EQ(storedRows(), 0);

    config->observedStateData = NodeMap();
    context.save();
    ASSERT_TRUE(reopened()) << "an empty state is a state";
    EXPECT_TRUE(reopened()->isEmpty());

    config->observedStateData = NodeMap{{"S:other:c.com", stateOf(kHub)["S:other:c.com"]}};
    context.save();
    config->observedStateData->begin()->title = "C renamed";
    context.save();
    ASSERT_FALSE(storedBytes().second.isEmpty()) << "an edit is stored beside the rows";
    context.remove(config);
    context.save();
    EXPECT_EQ(storedRows(), 0);
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM observed_state").getInt(), 0);
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM observed_edit").getInt(), 0);
}

// Saves store only what changed since the last one; whatever the mix of
// changes to the state and to the hub, each save must leave exactly the rows
// the state needs, and the state must read back as it was saved.
TEST_F(ObservedStateStoreTest, EverySaveLeavesExactlyTheRowsTheStateNeeds)
{
    for (int n = 0; n < 20; ++n)
        context.insert(std::make_shared<BookmarkNode>(hubNode(QString("other:n%1.com").arg(n), QString("N%1").arg(n),
                                                              QString("https://n%1.com/").arg(n), std::nullopt, n + 1)));
    QRandomGenerator random(26);
    const auto pick = [&](const auto &keys) { return keys.at(random.bounded(int(keys.size()))); };
    NodeMap state = stateOf(kHub);
    for (const BookmarkNodePtr &node : context.fetchAll<BookmarkNode>())
        state.insert(node->id, *node);
    config->observedStateData = state;
    context.save();

    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        const QStringList seen = state.keys();
        const std::vector<BookmarkNodePtr> hub = context.fetchAll<BookmarkNode>();
        switch (random.bounded(9)) {
        case 0: state[pick(seen)].title += "!"; break;
        case 1: state[pick(seen)].index += 1; break;
        case 2: state.remove(pick(seen)); break;
        case 3: {
            const QString path = QString("other:x%1.com").arg(step);
            state.insert("S:" + path, hubNode(path, "X", "https://x.com/", std::nullopt, 0));
            break;
        }
        case 4: // gone to a few, or back to the whole hub
            if (random.bounded(2) == 0) {
                state = NodeMap();
                for (const BookmarkNodePtr &node : hub) {
                    if (random.bounded(5) == 0)
                        state.insert(node->id, *node);
                }
            } else {
                state = NodeMap();
                for (const BookmarkNodePtr &node : hub)
                    state.insert(node->id, *node);
            }
            break;
        case 5: state = NodeMap(state); state.detach(); break; // another map, the same records
        case 6: pick(hub)->title += "~"; break;
        case 7: context.remove(pick(hub)); break;
        default: {
            const QString path = QString("other:h%1.com").arg(step);
            context.insert(std::make_shared<BookmarkNode>(hubNode(path, "H", "https://h.com/", std::nullopt, 0)));
            break;
        }
        }
        config->observedStateData = state;
        context.save();

        ASSERT_TRUE(reopened());
        ASSERT_EQ(records(*reopened()), records(state));
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        const bool whole = db.execAndGet("SELECT base_set_id IS NULL FROM observed_state").getInt() != 0;
        HubIndex held;
        std::vector<const BookmarkNode *> heldList;
        for (const BookmarkNodePtr &node : context.fetchAll<BookmarkNode>()) {
            held.insert(node->id, node.get());
            heldList.push_back(node.get());
        }
        ASSERT_EQ(storedRows(), observed_rows::rowsFor(state, whole ? HubIndex() : held).size());
        ASSERT_EQ(observed_rows::rowCount(state, heldList), observed_rows::rowsFor(state, held).size());
    }
}

// A large state that changes a little stores its edits, not its rows again;
// once the edits grow many against the rows, the rows are stored anew.
TEST_F(ObservedStateStoreTest, AFewChangesAreStoredBesideTheRows)
{
    NodeMap state;
    for (int n = 0; n < 600; ++n) {
        const QString path = QString("other:only%1.com").arg(n);
        state.insert("S:" + path, hubNode(path, "Only", "https://only.com/", std::nullopt, n + 1));
    }
    config->observedStateData = state;
    context.save();
    const QByteArray together = storedBytes().first;
    ASSERT_EQ(storedRows(), 600) << "kept whole: it lacks nothing of the hub it would not lack relative";

    bool storedAnew = false;
    for (int n = 0; n < 600 && !storedAnew; ++n) {
        SCOPED_TRACE(n);
        state["S:" + QString("other:only%1.com").arg(n)].title = "Renamed";
        config->observedStateData = state;
        context.save();
        const auto [rows, edits] = storedBytes();
        storedAnew = rows != together;
        if (storedAnew) {
            EXPECT_GT(n, 200);
            EXPECT_TRUE(edits.isEmpty()) << "stored anew, the rows hold the edits";
        } else {
            ASSERT_EQ(observed_rows::decodeEdits(edits).size(), n + 1);
        }
        if (n % 50 == 0 || storedAnew) {
            ASSERT_TRUE(reopened());
            ASSERT_EQ(records(*reopened()), records(state));
        }
    }
    EXPECT_TRUE(storedAnew);
}

// A profile that moves to another set: rows relative to the old one mean nothing.
TEST_F(ObservedStateStoreTest, AProfileInAnotherSetKeepsItsState)
{
    const NodeMap seen = *config->observedStateData;
    config->profileSetId = "T";
    context.save();
    ASSERT_TRUE(reopened());
    EXPECT_EQ(records(*reopened()), records(seen));
}

// Hub files kept observed states in earlier forms: each is converted once,
// when the file is opened, and every state reads back as it was.
class ObservedStateStoreConversion : public ::testing::Test {
protected:
    // A hub of kHub's nodes and a profile per name, in set "S", with the
    // observed states taken out (`earlierForm` puts them back its own way).
    void makeHub(const QStringList &profiles, const std::function<void(SQLite::Database &)> &earlierForm)
    {
        {
            HubStore store(path);
            ModelContext context(store);
            for (const BookmarkNode &node : kHub)
                context.insert(std::make_shared<BookmarkNode>(node));
            for (const QString &profile : profiles)
                context.insert(std::make_shared<BrowserConfig>(
                    BrowserConfig{"c:" + profile, "c", "C", profile, "/b", true, "S"}));
            context.save();
        }
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE observed_state");
        db.exec("DROP TABLE observed_edit");
        earlierForm(db);
    }

    // Profile name -> its observed state, as a fresh start of the program reads it.
    QHash<QString, std::optional<NodeMap>> states() const
    {
        HubStore store(path);
        ModelContext context(store);
        QHash<QString, std::optional<NodeMap>> states;
        for (const BrowserConfigPtr &config : context.fetchAll<BrowserConfig>())
            states.insert(config->profileName, config->observedStateData);
        return states;
    }

    int tablesNamed(const char *name) const
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(db, "SELECT count(*) FROM sqlite_master WHERE name = ?");
        query.bind(1, name);
        query.executeStep();
        return query.getColumn(0).getInt();
    }

    QString form() const
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        return QString::fromStdString(
            db.execAndGet("SELECT value FROM store_meta WHERE key = 'observed_state_form'").getString());
    }

    QTemporaryDir dir;
    QString path = dir.filePath("hub.sqlite");
};

// The first form: one JSON text per profile.
TEST_F(ObservedStateStoreConversion, TheEarlierTextsBecomeRowsOnce)
{
    makeHub({"Default", "Work", "Broken"}, [](SQLite::Database &db) {
        db.exec("DELETE FROM store_meta WHERE key = 'observed_state_form'");
        db.exec("CREATE TABLE browser_config_observed_state (config_id TEXT PRIMARY KEY NOT NULL, data BLOB NOT NULL)");
        SQLite::Statement put(db, "INSERT INTO browser_config_observed_state (config_id, data) VALUES (?, ?)");
        const std::pair<const char *, QByteArray> texts[] = {
            {"c:Default", R"({"S:bookmark_bar:News":{"id":"S:bookmark_bar:News","index":0,"title":"News","type":"folder"},)"
                          R"("S:other:x.com":{"id":"S:other:x.com","index":1,"title":"X","type":"leaf","url":"https://x.com/"}})"},
            {"c:Work", "{}"},
            {"c:Broken", "not json"},
        };
        for (const auto &[id, text] : texts) {
            put.bind(1, id);
            put.bind(2, text.constData(), int(text.size()));
            put.exec();
            put.reset();
        }
    });

    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open);
        const auto read = states();
        ASSERT_TRUE(read.value("Default"));
        EXPECT_EQ(records(*read.value("Default")),
                  QStringList({"S:bookmark_bar:News | News | - | folder | - | 0",
                               "S:other:x.com | X | https://x.com/ | leaf | - | 1"}));
        ASSERT_TRUE(read.value("Work"));
        EXPECT_TRUE(read.value("Work")->isEmpty());
        EXPECT_FALSE(read.value("Broken")) << "a text that can't be read is no state, as it always was";
    }
    EXPECT_EQ(tablesNamed("browser_config_observed_state"), 0);
    EXPECT_EQ(form(), "blob");
}

const char *const kRowsFormSchema[] = {
    "CREATE TABLE observed_state (config_id TEXT PRIMARY KEY NOT NULL, base_set_id TEXT)",
    "CREATE TABLE observed_node (config_id TEXT NOT NULL, node_id TEXT NOT NULL, title TEXT,"
    " url TEXT, type TEXT, parent_id TEXT, position INTEGER, PRIMARY KEY (config_id, node_id)) WITHOUT ROWID",
};

// The second form: a table row per node that differs from the hub (a row
// without a type: the profile lacks the hub's node), or per node held by a
// state kept whole (no base set).
TEST_F(ObservedStateStoreConversion, TheEarlierRowsBecomeOneBlobPerProfileOnce)
{
    makeHub({"Synced", "Edited", "Whole", "Empty", "Off"}, [](SQLite::Database &db) {
        db.exec("UPDATE store_meta SET value = 'rows' WHERE key = 'observed_state_form'");
        for (const char *statement : kRowsFormSchema)
            db.exec(statement);
        db.exec("INSERT INTO observed_state VALUES ('c:Synced', 'S'), ('c:Edited', 'S'), ('c:Whole', NULL),"
                " ('c:Empty', NULL)");
        db.exec("INSERT INTO observed_node VALUES"
                " ('c:Edited', 'S:other:c.com', 'C renamed', 'https://c.com/', 'leaf', NULL, 0),"
                " ('c:Edited', 'S:bookmark_bar:News:b.com', NULL, NULL, NULL, NULL, NULL),"
                " ('c:Edited', 'S:bookmark_bar:News:d.com', 'Dé', 'https://d.com/', 'leaf', 'S:bookmark_bar:News', 2),"
                " ('c:Edited', 'S:other:e', 'E', NULL, 'folder', 'S:bookmark_bar:News', 1),"
                " ('c:Whole', 'S:other:c.com', 'C', 'https://c.com/', 'leaf', NULL, 0),"
                " ('c:Off', 'S:other:c.com', 'C', 'https://c.com/', 'leaf', NULL, 0)");
    });

    QStringList hub = records(stateOf(kHub));
    QStringList edited = hub;
    edited.removeOne("S:bookmark_bar:News:b.com | B | https://b.com/ | leaf | S:bookmark_bar:News | 1");
    edited.replace(edited.indexOf("S:other:c.com | C | https://c.com/ | leaf | - | 0"),
                   "S:other:c.com | C renamed | https://c.com/ | leaf | - | 0");
    edited << "S:bookmark_bar:News:d.com | Dé | https://d.com/ | leaf | S:bookmark_bar:News | 2"
           << "S:other:e | E | - | folder | S:bookmark_bar:News | 1";
    edited.sort();
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open);
        const auto read = states();
        ASSERT_TRUE(read.value("Synced"));
        EXPECT_EQ(records(*read.value("Synced")), hub);
        ASSERT_TRUE(read.value("Edited"));
        EXPECT_EQ(records(*read.value("Edited")), edited);
        ASSERT_TRUE(read.value("Whole"));
        EXPECT_EQ(records(*read.value("Whole")), QStringList({"S:other:c.com | C | https://c.com/ | leaf | - | 0"}));
        ASSERT_TRUE(read.value("Empty"));
        EXPECT_TRUE(read.value("Empty")->isEmpty());
        EXPECT_FALSE(read.value("Off")) << "rows of a profile without a state make none";
    }
    EXPECT_EQ(tablesNamed("observed_node"), 0);
    EXPECT_EQ(form(), "blob");
}

// A file that can't be converted, or whose form this program doesn't know,
// fails to open and stays as it was.
TEST_F(ObservedStateStoreConversion, AFileThatCantBeConvertedStaysAsItWas)
{
    makeHub({"Default"}, [](SQLite::Database &db) {
        db.exec("UPDATE store_meta SET value = 'rows' WHERE key = 'observed_state_form'");
        for (const char *statement : kRowsFormSchema)
            db.exec(statement);
        db.exec("INSERT INTO observed_state VALUES ('c:Default', 'S')");
        db.exec("INSERT INTO observed_node VALUES ('c:Default', 'S:other:c.com', 'C', NULL, 'Leaf', NULL, 0)");
    });
    EXPECT_THROW(HubStore{path}, Error);
    EXPECT_EQ(form(), "rows");
    EXPECT_EQ(tablesNamed("observed_node"), 1);

    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("UPDATE store_meta SET value = 'later' WHERE key = 'observed_state_form'");
    }
    EXPECT_THROW(HubStore{path}, Error);
    EXPECT_EQ(form(), "later");
}

} // namespace
