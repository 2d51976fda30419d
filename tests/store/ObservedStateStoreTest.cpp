// A profile's observed state is stored as the rows by which it differs from
// the hub's nodes of its set: it must read back exactly as it was saved,
// whatever the hub did meanwhile, and a synced profile must take no row.
#include "TestSupport.h"
#include "base/Clock.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "store/ObservedRows.h"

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

    int storedRows() const
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        return db.execAndGet("SELECT count(*) FROM observed_node").getInt();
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
        int rows;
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

    context.remove(config);
    context.save();
    EXPECT_EQ(storedRows(), 0);
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM observed_state").getInt(), 0);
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
        for (const BookmarkNodePtr &node : context.fetchAll<BookmarkNode>())
            held.insert(node->id, node.get());
        ASSERT_EQ(storedRows(), observed_rows::rowsFor(state, whole ? HubIndex() : held).size());
    }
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

// Stores from before observed states were rows kept each as one JSON text.
TEST(ObservedStateStoreConversion, TheEarlierTextsBecomeRowsOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hub.sqlite");
    {
        HubStore store(path);
        ModelContext context(store);
        for (const BookmarkNode &node : kHub)
            context.insert(std::make_shared<BookmarkNode>(node));
        for (const char *profile : {"Default", "Work", "Broken"})
            context.insert(std::make_shared<BrowserConfig>(BrowserConfig{QString("c:") + profile, "c", "C", profile,
                                                                         "/b", true, "S"}));
        context.save();
    }
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE observed_state");
        db.exec("DROP TABLE observed_node");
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
    }

    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open);
        HubStore store(path);
        ModelContext context(store);
        QHash<QString, std::optional<NodeMap>> states;
        for (const BrowserConfigPtr &config : context.fetchAll<BrowserConfig>())
            states.insert(config->profileName, config->observedStateData);
        ASSERT_TRUE(states.value("Default"));
        EXPECT_EQ(records(*states.value("Default")),
                  QStringList({"S:bookmark_bar:News | News | - | folder | - | 0",
                               "S:other:x.com | X | https://x.com/ | leaf | - | 1"}));
        ASSERT_TRUE(states.value("Work"));
        EXPECT_TRUE(states.value("Work")->isEmpty());
        EXPECT_FALSE(states.value("Broken")) << "a text that can't be read is no state, as it always was";
    }
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM sqlite_master WHERE name = 'browser_config_observed_state'").getInt(), 0);
}

} // namespace
