/*
 * Tests how the hub state model loads, adds, deletes and cleans up profile sets in a fixture
 * store, and checks the name helpers of ProfileSetNames. Each test seeds records with the
 * fixture's addSet, addNode and addConfig helpers and saves the context. It then calls one model
 * method and compares the model's list, the stored records, the stored selection under
 * "selectedProfileSetId", pending writes and diff history. The model's selection and the stored
 * selection are checked separately, because a fallback selection is used without being written
 * back.
 */
#include "HubStateFixture.h"
#include "state/ProfileSetNames.h"

#include <QRegularExpression>

using namespace plovermantle;
using namespace plovermantle::test;

namespace {

// Keeps the list's order, so comparisons check order as well as content.
QStringList namesOf(const QList<ProfileSet> &sets)
{
    QStringList names;
    for (const ProfileSet &set : sets)
        names << set.name;
    return names;
}

// Works for any record type with an id field and keeps the order of the given vector, which for
// stored records is store order.
template<class T>
QStringList idsOf(const std::vector<T> &records)
{
    QStringList ids;
    for (const T &record : records)
        ids << record.id;
    return ids;
}

bool isUpperCaseUuid(const QString &id)
{
    // Anchored, so the whole id must be five groups of 8, 4, 4, 4 and 12 upper-case hex digits;
    // lower case or braces fail. Static, so the pattern is built once.
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return pattern.match(id).hasMatch();
}

using ProfileSetsTest = HubStateTest;

// On an empty store the first load creates exactly one set, selects it and stores both the record
// and the selection; the second load must not add another.
TEST_F(ProfileSetsTest, FirstLoadCreatesSelectsAndStoresSet1)
{
    model.loadProfileSets();

    ASSERT_EQ(model.profileSets().size(), 1);
    const ProfileSet first = model.profileSets().front();
    EXPECT_EQ(first.name, "Set 1");
    EXPECT_TRUE(isUpperCaseUuid(first.id)) << first.id.toStdString();
    EXPECT_EQ(model.selectedProfileSetId(), first.id);
    EXPECT_EQ(storedSelection(), first.id);
    EXPECT_EQ(stored<ProfileSet>(), std::vector<ProfileSet>{first});

    model.loadProfileSets();
    EXPECT_EQ(model.profileSets(), QList<ProfileSet>{first}) << "a second load creates nothing";
}

// The sets are stored B then A, but the model lists them sorted by name, so A ("Set 1") comes
// first.
TEST_F(ProfileSetsTest, LoadRestoresTheStoredSelectionOrFallsBackWithoutStoringIt)
{
    addSet("B", "Set 2");
    addSet("A", "Set 1");
    context.save();

    userDefaults().setValue("selectedProfileSetId", "A");
    model.loadProfileSets();
    EXPECT_EQ(namesOf(model.profileSets()), QStringList({"Set 1", "Set 2"})) << "sorted by name";
    EXPECT_EQ(model.selectedProfileSetId(), "A");

    // "GONE" matches no set, so the model falls back to B, the first set in store order rather
    // than sorted order. The loop runs the load twice to show that the fallback is never written,
    // so it is chosen again on each load.
    userDefaults().setValue("selectedProfileSetId", "GONE");
    for (int load = 0; load < 2; ++load) {
        model.loadProfileSets();
        EXPECT_EQ(model.selectedProfileSetId(), "B") << "the first set in store order, load " << load;
        EXPECT_EQ(storedSelection(), "GONE");
    }
}

// The highest number among "Set 1" and "Set 3" is 3, so the new set is "Set 4" and the gap at 2
// stays; "Mine" has no number and sorts first because 'M' comes before 'S'.
TEST_F(ProfileSetsTest, AddTakesTheNumberAboveTheHighestUpToNineSets)
{
    addSet("S1", "Set 1");
    addSet("S3", "Set 3");
    addSet("MINE", "Mine");
    context.save();
    model.loadProfileSets();

    model.addProfileSet();
    EXPECT_EQ(namesOf(model.profileSets()), QStringList({"Mine", "Set 1", "Set 3", "Set 4"}));
    const QString added = *model.selectedProfileSetId();
    EXPECT_TRUE(isUpperCaseUuid(added));
    EXPECT_EQ(storedSelection(), added);

    // Five more adds give Set 5 through Set 9, for nine sets in all.
    for (int i = 0; i < 5; ++i)
        model.addProfileSet();
    ASSERT_EQ(model.profileSets().size(), 9) << "the ninth set can be added";
    EXPECT_EQ(model.profileSets().back().name, "Set 9");
    const QString ninth = *model.selectedProfileSetId();

    // A tenth add is refused and changes nothing: the count, the selection and the stored records
    // stay as they were.
    model.addProfileSet();
    EXPECT_EQ(model.profileSets().size(), 9) << "a tenth cannot";
    EXPECT_EQ(model.selectedProfileSetId(), ninth);
    EXPECT_EQ(stored<ProfileSet>().size(), 9u);
}

TEST(ProfileSetNamesTest, NumbersOfNames)
{
    // numberOf accepts only the exact prefix "Set " followed by an optional sign and ASCII digits,
    // with leading zeros allowed ("007" gives 7). A lower-case prefix, extra or trailing spaces,
    // trailing letters, a lone sign, a non-ASCII digit, or a value too large for qint64 all give
    // no number.
    const std::vector<std::pair<QString, std::optional<qint64>>> cases = {
        {"Set 12", 12},   {"Set +3", 3},     {"Set -2", -2},          {"Set 007", 7},
        {"Set ", {}},     {"Set", {}},       {"Set  1", {}},          {"Set 1 ", {}},
        {"set 1", {}},    {"Set 1a", {}},    {"Set +", {}},           {"Set ١", {}},
        {"Mine", {}},     {"Set 99999999999999999999", {}},
    };
    for (const auto &[name, number] : cases)
        EXPECT_EQ(ProfileSetNames::numberOf(name), number) << name.toStdString();
}

TEST(ProfileSetNamesTest, SortsByCodePointAndKeepsTheOrderOfEqualNames)
{
    // "Set 10" sorts before "Set 2" because '1' is below '2'. In UTF-16 the emoji's leading
    // surrogate would sort before the fullwidth one (U+FF11), so the expected order 3, 5, 1, 4, 2
    // shows that comparison is by code point. The two "Set 10" entries keep their input order (3
    // before 5).
    const QList<ProfileSet> sets = {{"1", "Set 2"}, {"2", QString::fromUcs4(U"Set \U0001F600")}, {"3", "Set 10"},
                                    {"4", QString::fromUcs4(U"Set \uFF11")}, {"5", "Set 10"}};
    QStringList ids;
    for (const ProfileSet &set : ProfileSetNames::sortedByName(sets))
        ids << set.id;
    EXPECT_EQ(ids, QStringList({"3", "5", "1", "4", "2"}));
}

// Three sets each own one node; Work belongs to TWO, observes TWO's node and has a sync time,
// while Firefox belongs to ONE. Both profiles have held writes, and there are diffs for ONE, for
// TWO and for no set, with TWO as the stored selection.
class DeleteSetTest : public ProfileSetsTest {
protected:
    void SetUp() override
    {
        addSet("ONE", "Set 1");
        addSet("TWO", "Set 2");
        addSet("THREE", "Set 3");
        addNode("ONE:bookmark_bar:a", "a", "ONE");
        addNode("TWO:bookmark_bar:b", "b", "TWO");
        addNode("THREE:bookmark_bar:c", "c", "THREE");
        chromeWork = addConfig(kChrome, "Work", true, "TWO");
        observe(*chromeWork, {"TWO:bookmark_bar:b"});
        chromeWork->lastSyncTime = clock.now();
        firefox = addConfig(kFirefox, "default", true, "ONE");
        context.save();
        holdWrite(*chromeWork);
        holdWrite(*firefox);
        model.addDiff(diff("Add: one", *firefox, "ONE"));
        model.addDiff(diff("Add: two", *chromeWork, "TWO"));
        model.addDiff(diff("Add: loose", *firefox, std::nullopt));
        userDefaults().setValue("selectedProfileSetId", "TWO");
        model.loadProfileSets();
    }

    BrowserConfigPtr chromeWork;
    BrowserConfigPtr firefox;
};

TEST_F(DeleteSetTest, DeletingSet2OfThreeRenumbersAndRemovesItsNodesProfilesAndActivity)
{
    // Deleting TWO renames THREE to "Set 2" to close the gap, removes TWO's node, and leaves Work
    // disabled and without a set but with its observed state and sync time. Only Work's pending
    // write and the diff for TWO go; the set-less diff stays.
    model.deleteProfileSet("TWO");
    deliverReports();

    EXPECT_EQ(model.profileSets(), QList<ProfileSet>({{"ONE", "Set 1"}, {"THREE", "Set 2"}}));
    EXPECT_EQ(stored<ProfileSet>(), std::vector<ProfileSet>({{"ONE", "Set 1"}, {"THREE", "Set 2"}}));
    EXPECT_EQ(idsOf(stored<BookmarkNode>()), QStringList({"ONE:bookmark_bar:a", "THREE:bookmark_bar:c"}));

    const std::vector<BrowserConfig> configs = stored<BrowserConfig>();
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_FALSE(configs[0].isEnabled);
    EXPECT_EQ(configs[0].profileSetId, std::nullopt);
    EXPECT_EQ(storedRecords(configs[0].observedStateData), storedRecords(chromeWork->observedStateData))
        << "observed state is kept";
    EXPECT_EQ(configs[0].lastSyncTime, clock.now());
    EXPECT_TRUE(configs[1].isEnabled);

    EXPECT_FALSE(isPending(*chromeWork));
    EXPECT_TRUE(isPending(*firefox));
    EXPECT_EQ(historyTitles(), QStringList({"Add: loose", "Add: one"}));

    EXPECT_EQ(model.selectedProfileSetId(), "ONE") << "the first stored set replaces the deleted selection";
    EXPECT_EQ(storedSelection(), "TWO") << "the fallback is not stored";
}

TEST_F(DeleteSetTest, SetsWithOtherNamesKeepThemAndTheirPlace)
{
    // A set whose name has no number is added; deleting ONE must leave that name unchanged.
    addSet("OWN", "Work");
    context.save();
    model.deleteProfileSet("ONE");
    // By number: Work (none, 0), Set 2, Set 3.
    EXPECT_EQ(stored<ProfileSet>(), std::vector<ProfileSet>({{"TWO", "Set 2"}, {"THREE", "Set 3"}, {"OWN", "Work"}}));
}

TEST_F(DeleteSetTest, DeletingTheOnlySetCreatesANewSet1)
{
    // After ONE and THREE go, TWO is renamed "Set 1". Deleting that last set then creates a fresh
    // "Set 1" with a new id, selects and stores it, and leaves no nodes.
    model.deleteProfileSet("ONE");
    model.deleteProfileSet("THREE");
    EXPECT_EQ(namesOf(model.profileSets()), QStringList({"Set 1"}));
    model.deleteProfileSet("TWO");

    ASSERT_EQ(model.profileSets().size(), 1);
    const ProfileSet fresh = model.profileSets().front();
    EXPECT_EQ(fresh.name, "Set 1");
    EXPECT_NE(fresh.id, "ONE");
    EXPECT_EQ(model.selectedProfileSetId(), fresh.id);
    EXPECT_EQ(storedSelection(), fresh.id);
    EXPECT_TRUE(stored<BookmarkNode>().empty());
}

TEST_F(ProfileSetsTest, LoadMovesSetlessRecordsIntoTheSelectedSet)
{
    // Nodes with no set (ids without a prefix) must move into the selected set S, along with their
    // parent ids. A node with an empty set id whose id already starts with "S:" must not gain the
    // prefix twice.
    addSet("S", "Set 1");
    addSet("T", "Set 2");
    addNode("bookmark_bar:folder", "folder", std::nullopt, std::nullopt, "bookmark_bar");
    addNode("bookmark_bar:folder:link", "link", std::nullopt, "https://example.com", "bookmark_bar:folder");
    addNode("S:other:kept", "kept", QString(""), std::nullopt, "S:other");
    addNode("T:other:theirs", "theirs", "T", std::nullopt, "T:other");
    // Enabled profiles with no set id or an empty set id join S, an enabled profile of T keeps T,
    // and a disabled profile ends with no set.
    const auto setless = addConfig(kChrome, "Default", true, std::nullopt);
    const auto emptySet = addConfig(kChrome, "Work", true, QString(""));
    const auto otherSet = addConfig(kFirefox, "default", true, "T");
    const auto disabled = addConfig(kFirefox, "old", false, "T");
    context.save();
    userDefaults().setValue("selectedProfileSetId", "S");

    model.loadProfileSets();

    std::vector<BookmarkNode> nodes = stored<BookmarkNode>();
    // Sorted by id, because only the migrated values are checked here, not the store order.
    std::sort(nodes.begin(), nodes.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0].id, "S:bookmark_bar:folder");
    EXPECT_EQ(nodes[0].parentId, "S:bookmark_bar");
    EXPECT_EQ(nodes[1].id, "S:bookmark_bar:folder:link");
    EXPECT_EQ(nodes[1].parentId, "S:bookmark_bar:folder");
    EXPECT_EQ(nodes[2].id, "S:other:kept") << "an id with the prefix keeps it once";
    EXPECT_EQ(nodes[2].parentId, "S:other");
    EXPECT_EQ(nodes[3].id, "T:other:theirs");
    // Each node's set id must equal the first colon-separated section of its id, so ids and set
    // ids agree after the move.
    for (const BookmarkNode &node : nodes)
        EXPECT_EQ(node.profileSetId, node.id.section(':', 0, 0)) << node.id.toStdString();

    const std::vector<BrowserConfig> configs = stored<BrowserConfig>();
    ASSERT_EQ(configs.size(), 4u);
    EXPECT_EQ(configs[0].profileSetId, "S");
    EXPECT_EQ(configs[1].profileSetId, "S");
    EXPECT_EQ(configs[2].profileSetId, "T") << "an enabled profile of another set keeps it";
    EXPECT_EQ(configs[3].profileSetId, std::nullopt) << "a disabled profile belongs to no set";
}

// Set S has nodes a, b and c, and T has its own a. Chrome observes a and b, and Firefox observes b
// and c, so c is held only by Firefox.
class OrphanTest : public ProfileSetsTest {
protected:
    void SetUp() override
    {
        for (const QString &name : QStringList{"a", "b", "c"})
            addNode("S:bookmark_bar:" + name, name, "S");
        addNode("T:bookmark_bar:a", "a", "T");
        chrome = addConfig(kChrome, "Default", true, "S");
        observe(*chrome, {"S:bookmark_bar:a", "S:bookmark_bar:b"});
        firefox = addConfig(kFirefox, "default", true, "S");
        observe(*firefox, {"S:bookmark_bar:b", "S:bookmark_bar:c"});
        context.save();
    }

    // Sorted, so comparisons do not depend on store order.
    QStringList storedNodeIds()
    {
        QStringList ids = idsOf(stored<BookmarkNode>());
        ids.sort();
        return ids;
    }

    BrowserConfigPtr chrome;
    BrowserConfigPtr firefox;
};

TEST_F(OrphanTest, TurningOffOneProfileKeepsWhatTheOtherHolds)
{
    // "gone" is a waiting diff and is expected to be withdrawn; "written" has isWaiting cleared
    // and is expected to stay in history.
    const DiffRecord gone = diff("Update: Add: c", *chrome, "S");
    const DiffRecord written = [&] {
        DiffRecord record = diff("Add: c", *firefox, "S");
        record.isWaiting = false;
        return record;
    }();
    model.addDiff(written);
    model.addDiff(diff("Add: a", *firefox, "S"));
    model.addDiff(gone);
    holdWrite(*chrome);
    holdWrite(*firefox);
    LogCapture log;

    // With Firefox disabled, only c is observed by no enabled profile of S. T's node is outside
    // the cleaned set and stays.
    firefox->isEnabled = false;
    model.cleanOrphanedNodes("S");

    EXPECT_EQ(storedNodeIds(), QStringList({"S:bookmark_bar:a", "S:bookmark_bar:b", "T:bookmark_bar:a"}));
    EXPECT_EQ(log.lines(), QStringList({"Cleaned 1 orphaned nodes after profile disable."}));
    EXPECT_EQ(historyTitles(), QStringList({"Add: a", "Add: c"})) << "only the waiting records of c are withdrawn";
    EXPECT_FALSE(isPending(*chrome)) << "the remaining member's write is dropped";
    EXPECT_TRUE(isPending(*firefox));
}

TEST_F(OrphanTest, TurningOffTheLastProfileDeletesAllTheSetsNodes)
{
    // With both profiles off, no enabled profile holds any of S's three nodes, so the log reports
    // 3.
    chrome->isEnabled = false;
    firefox->isEnabled = false;
    LogCapture log;
    model.cleanOrphanedNodes("S");
    EXPECT_EQ(storedNodeIds(), QStringList({"T:bookmark_bar:a"}));
    EXPECT_EQ(log.lines(), QStringList({"Cleaned 3 orphaned nodes after profile disable."}));
}

TEST_F(OrphanTest, NothingToCleanChangesNothing)
{
    holdWrite(*chrome);
    LogCapture log;
    model.cleanOrphanedNodes("S");
    model.cleanOrphanedNodes("");
    EXPECT_EQ(storedNodeIds().size(), 4);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(isPending(*chrome));
}

TEST_F(OrphanTest, AnUnreadableProfileTableDeletesNothing)
{
    // When the profile table cannot be read, cleanup cannot tell which nodes are held, so every
    // node must stay; the check reads through unreadableContext.
    loseProfileTables();
    LogCapture log;
    model.cleanOrphanedNodes("S");
    EXPECT_EQ(unreadableContext->fetchAll<BookmarkNode>().size(), 4u);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(ProfileSetsTest, WithoutAStoreNothingHappens)
{
    // With no context, every operation returns without effect: there are no sets, and the
    // selection key is never written.
    model.setModelContext(nullptr);
    model.loadProfileSets();
    model.addProfileSet();
    model.deleteProfileSet("S");
    model.cleanOrphanedNodes("S");
    EXPECT_TRUE(model.profileSets().isEmpty());
    EXPECT_FALSE(userDefaults().contains("selectedProfileSetId"));
}

} // namespace
