/*
 * Tests the activity history that AppViewModel keeps through addDiff, markBrowserSynced,
 * removeDiffs and cancelPendingDiffs. record turns a compact Row into a DiffRecord and rows turns
 * a history back into Rows, so each case is a starting history, its operations and the expected
 * history, newest first. The AddDiff cases fix how Reorder records merge, how duplicates are
 * skipped and how other changes take browsers out of a waiting reorder; OtherOperations covers the
 * remaining calls. A randomized test checks a model kept across operations against one reset
 * through setDiffHistory before each, and the last test counts diffHistoryChanged signals.
 */
#include "FakeRunningApplications.h"
#include "IsolatedSettings.h"
#include "state/AppViewModel.h"
#include "sync/WriteQueue.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

using namespace plovermantle;

namespace {

// Short bundle ids; targets are written as C + "/Default".
const QString C = "com.google.Chrome";
const QString F = "org.mozilla.firefox";

// A record as the table writes it: its title, its targets as
// "bundle id/profile name", and whether it waits.
struct Row {
    QString title;
    QStringList targets;
    bool waiting = true;
    bool operator==(const Row &) const = default;
};

void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.title.toStdString() << " -> " << row.targets.join(", ").toStdString()
         << (row.waiting ? " (waiting)" : " (done)");
}

DiffRecord record(const Row &row)
{
    // A new uuid each time, so records from equal Rows differ only by it; only the title, targets
    // and waiting flag vary between cases.
    DiffRecord result{QUuid::createUuid(), row.title, {"System"}, {}, {"System"}, {}, row.waiting, QString("S")};
    for (const auto &target : row.targets) {
        // section('/', 0, 0) is the text before the first slash and section('/', 1) all after it:
        // "com.google.Chrome/Work" gives bundle id com.google.Chrome and profile Work.
        result.targetBundleIds.append(target.section('/', 0, 0));
        result.targetProfileNames.append(target.section('/', 1));
    }
    return result;
}

std::vector<Row> rows(const QList<DiffRecord> &history)
{
    std::vector<Row> result;
    for (const auto &r : history) {
        // Drops the uuid so rows compare by content; value(i) yields an empty profile if the two
        // lists differ in length.
        Row row{r.bookmarkTitle, {}, r.isWaiting};
        for (qsizetype i = 0; i < r.targetBundleIds.size(); ++i)
            row.targets.append(r.targetBundleIds[i] + '/' + r.targetProfileNames.value(i));
        result.push_back(row);
    }
    return result;
}

using Operation = std::function<void(AppViewModel &)>;

Operation add(const QString &title, QStringList targets, bool waiting = true)
{
    // Captures by value so the Operation still holds its title and targets when run later.
    return [=](AppViewModel &m) { m.addDiff(record({title, targets, waiting})); };
}

struct HistoryCase {
    const char *name;
    std::vector<Row> history; // newest first
    std::vector<Operation> operations;
    std::vector<Row> expected;
};

void PrintTo(const HistoryCase &historyCase, std::ostream *out)
{
    *out << historyCase.name;
}

class ActivityHistoryTest : public ::testing::TestWithParam<HistoryCase> {
protected:
    test::IsolatedSettings settings;
    WriteQueue writeQueue{std::make_unique<test::FakeRunningApplications>()};
};

TEST_P(ActivityHistoryTest, GivesTheExpectedHistory)
{
    // A fresh model per case, seeded through setDiffHistory before the operations run.
    AppViewModel viewModel(writeQueue);
    QList<DiffRecord> history;
    for (const auto &row : GetParam().history)
        history.append(record(row));
    viewModel.setDiffHistory(history);
    for (const auto &operation : GetParam().operations)
        operation(viewModel);
    EXPECT_EQ(rows(viewModel.diffHistory()), GetParam().expected);
}

const QString R = "Reorder";

// These cases expect from addDiff: System titles are dropped; a new record goes to the head; a
// Reorder joins the waiting one, adding only browsers it lacks; after a finished Reorder a new one
// starts; any other record takes its browsers out of the first waiting Reorder, which goes once
// empty; a record whose title and set of target browsers match an existing record, waiting or
// finished, is not added, though it still takes its browsers out of the reorder.
INSTANTIATE_TEST_SUITE_P(
    AddDiff, ActivityHistoryTest,
    ::testing::Values(
        HistoryCase{"SystemTitlesAreNeverRecorded", {}, {add("System: started", {C + "/Default"})}, {}},
        HistoryCase{"NewRecordGoesToTheHead",
                    {{"Add: a", {C + "/Default"}}},
                    {add("Add: b", {C + "/Default"})},
                    {{"Add: b", {C + "/Default"}}, {"Add: a", {C + "/Default"}}}},
        HistoryCase{"ReordersOfTwoBrowsersFoldIntoOne",
                    {},
                    {add(R, {C + "/Default"}), add(R, {F + "/Default"})},
                    {{R, {C + "/Default", F + "/Default"}}}},
        HistoryCase{"ReorderOfASecondProfileOfTheSameBrowserAddsNothing",
                    {{R, {C + "/Default"}}},
                    {add(R, {C + "/Work"})},
                    {{R, {C + "/Default"}}}},
        HistoryCase{"ReorderWithoutTargetsFoldsAway", {{R, {C + "/Default"}}}, {add(R, {})}, {{R, {C + "/Default"}}}},
        HistoryCase{"ReorderLikeAFinishedOneIsADuplicate",
                    {{R, {C + "/Default"}, false}},
                    {add(R, {C + "/Work"})},
                    {{R, {C + "/Default"}, false}}},
        HistoryCase{"ReorderAfterTheLastWasWrittenStartsAFreshOne",
                    {{R, {C + "/Default"}, false}},
                    {add(R, {F + "/Default"}), add(R, {C + "/Default"})},
                    {{R, {F + "/Default", C + "/Default"}}, {R, {C + "/Default"}, false}}},
        HistoryCase{"OwnChangesTakeBrowsersOutOfTheWaitingReorder",
                    {{R, {C + "/Default", F + "/Default"}}},
                    {add("Add: a", {C + "/Default"})},
                    {{"Add: a", {C + "/Default"}}, {R, {F + "/Default"}}}},
        HistoryCase{"AnEmptiedReorderGoes",
                    {{R, {C + "/Default", F + "/Default"}}},
                    {add("Add: a", {C + "/Default"}), add("Delete: b", {F + "/Default"})},
                    {{"Delete: b", {F + "/Default"}}, {"Add: a", {C + "/Default"}}}},
        HistoryCase{"OnlyTheFirstWaitingReorderIsLookedAt",
                    {{R, {F + "/Default"}}, {R, {C + "/Default"}}},
                    {add("Add: a", {C + "/Default"})},
                    {{"Add: a", {C + "/Default"}}, {R, {F + "/Default"}}, {R, {C + "/Default"}}}},
        HistoryCase{"AfterAnEmptiedReorderTheNextWaitingOneIsFound",
                    {{R, {C + "/Default"}}, {"Add: x", {F + "/Default"}}, {R, {F + "/Default"}}},
                    {add("Add: a", {C + "/Default"}), add("Add: b", {F + "/Default"})},
                    {{"Add: b", {F + "/Default"}}, {"Add: a", {C + "/Default"}}, {"Add: x", {F + "/Default"}}}},
        HistoryCase{"ADuplicateStillTakesItsBrowserOutOfTheReorder",
                    {{R, {C + "/Default", F + "/Default"}}, {"Add: a", {C + "/Default"}, false}},
                    {add("Add: a", {C + "/Default"})},
                    {{R, {F + "/Default"}}, {"Add: a", {C + "/Default"}, false}}},
        HistoryCase{"RepeatsWhileAWriteWaitsAddNoRows",
                    {},
                    {add("Add: a", {C + "/Default"}), add("Add: a", {C + "/Default"})},
                    {{"Add: a", {C + "/Default"}}}},
        HistoryCase{"DuplicatesCompareTargetBrowsersAsSets",
                    {{"Add: a", {C + "/Default", F + "/Default"}, false}},
                    {add("Add: a", {F + "/Work", C + "/Work", C + "/Other"})},
                    {{"Add: a", {C + "/Default", F + "/Default"}, false}}},
        HistoryCase{"OtherTargetsAreNoDuplicate",
                    {{"Add: a", {C + "/Default"}}},
                    {add("Add: a", {F + "/Default"})},
                    {{"Add: a", {F + "/Default"}}, {"Add: a", {C + "/Default"}}}},
        HistoryCase{"ARecordLeftWithNewTargetsIsComparedAnew",
                    {{R, {C + "/Default", F + "/Default"}}},
                    {add("Add: a", {C + "/Default"}), add(R, {F + "/Default"}), add(R, {C + "/Default"})},
                    {{"Add: a", {C + "/Default"}}, {R, {F + "/Default", C + "/Default"}}}}),
    [](const auto &info) { return std::string(info.param.name); });

// Expected: markBrowserSynced finishes every record targeting that bundle id in any profile;
// removeDiffs takes one bundle/profile pair out of every record and drops records left without
// targets; cancelPendingDiffs drops waiting records whose title, with prefixes such as "Add: " and
// "Update: " stripped from both sides, equals the given one, optionally for one bundle id only,
// keeping finished records and longer titles like "Add: Tea".
INSTANTIATE_TEST_SUITE_P(
    OtherOperations, ActivityHistoryTest,
    ::testing::Values(
        HistoryCase{"MarkSyncedFinishesEveryRecordTargetingTheBrowser",
                    {{R, {C + "/Default", F + "/Default"}}, {"Add: a", {F + "/Default"}}, {"Add: b", {C + "/Work"}}},
                    {[](AppViewModel &m) { m.markBrowserSynced(C); }},
                    {{R, {C + "/Default", F + "/Default"}, false}, {"Add: a", {F + "/Default"}}, {"Add: b", {C + "/Work"}, false}}},
        HistoryCase{"AfterMarkingSyncedANewReorderIsRecorded",
                    {{R, {C + "/Default"}}},
                    {[](AppViewModel &m) { m.markBrowserSynced(C); }, add(R, {F + "/Default"})},
                    {{R, {F + "/Default"}}, {R, {C + "/Default"}, false}}},
        HistoryCase{"RemoveDiffsTakesOnlyThatProfileOut",
                    {{"Add: a", {C + "/Default"}},
                     {"Add: b", {C + "/Work"}},
                     {"Add: c", {C + "/Default", F + "/Default"}, false}},
                    {[](AppViewModel &m) { m.removeDiffs(C, "Default"); }},
                    {{"Add: b", {C + "/Work"}}, {"Add: c", {F + "/Default"}, false}}},
        HistoryCase{"CancelRemovesWaitingRecordsOfTheTitleWhateverTheirPrefix",
                    {{"Add: T", {C + "/Default"}},
                     {"Update: T", {F + "/Default"}},
                     {"Delete: T", {C + "/Default"}, false},
                     {"Update: Add: T", {C + "/Default"}},
                     {"Add: Tea", {C + "/Default"}}},
                    {[](AppViewModel &m) { m.cancelPendingDiffs("T"); }},
                    {{"Delete: T", {C + "/Default"}, false}, {"Add: Tea", {C + "/Default"}}}},
        HistoryCase{"CancelWithAPrefixedTitle",
                    {{"Add: T", {C + "/Default"}}},
                    {[](AppViewModel &m) { m.cancelPendingDiffs("Update: T"); }},
                    {}},
        HistoryCase{"CancelForOneBrowser",
                    {{"Add: T", {C + "/Default"}}, {"Add: T", {F + "/Default"}}},
                    {[](AppViewModel &m) { m.cancelPendingDiffs("T", F); }},
                    {{"Add: T", {C + "/Default"}}}},
        HistoryCase{"AfterACancelTheDuplicateRuleSeesTheRemainingRecords",
                    {{"Add: T", {C + "/Default"}}},
                    {[](AppViewModel &m) { m.cancelPendingDiffs("T"); }, add("Add: T", {C + "/Default"})},
                    {{"Add: T", {C + "/Default"}}}}),
    [](const auto &info) { return std::string(info.param.name); });

// The history's lookups are kept in step by every operation; a history
// whose lookups are built afresh before each operation must give the same.
TEST(ActivityHistoryLookups, StayInStepWithTheHistory)
{
    test::IsolatedSettings settings;
    // Fixed seed, so a failure repeats at the same step.
    QRandomGenerator random(26);
    const QStringList titles = {"Add: a", "Add: b", "Update: a", "Delete: b", R};
    const QStringList profiles = {C + "/Default", C + "/Work", F + "/Default"};
    const auto anyOf = [&](const QStringList &list) { return list.at(random.bounded(int(list.size()))); };
    WriteQueue writeQueue(std::make_unique<test::FakeRunningApplications>());
    AppViewModel kept(writeQueue);
    AppViewModel afresh(writeQueue);
    for (int step = 0; step < 2'000; ++step) {
        Operation operation;
        // Cancel, mark synced and remove each come one time in eight, add five in eight, with a
        // random and possibly empty subset of profiles and waiting three times in four.
        switch (random.bounded(8)) {
        case 0: operation = [title = anyOf(titles)](AppViewModel &m) { m.cancelPendingDiffs(title); }; break;
        case 1: operation = [bundleId = anyOf({C, F})](AppViewModel &m) { m.markBrowserSynced(bundleId); }; break;
        case 2: {
            const QString profile = anyOf(profiles);
            operation = [=](AppViewModel &m) { m.removeDiffs(profile.section('/', 0, 0), profile.section('/', 1)); };
            break;
        }
        default: {
            QStringList targets;
            for (const QString &profile : profiles) {
                if (random.bounded(2) == 0)
                    targets << profile;
            }
            operation = [record = record({anyOf(titles), targets, random.bounded(4) != 0})](AppViewModel &m) {
                m.addDiff(record);
            };
        }
        }
        // afresh is reset to kept's history before every step so its lookups are built anew, then
        // both run the same operation.
        afresh.setDiffHistory(kept.diffHistory());
        operation(kept);
        operation(afresh);
        ASSERT_EQ(rows(kept.diffHistory()), rows(afresh.diffHistory())) << "step " << step;
        // Compared again as whole records, uuids included, since rows drops them.
        ASSERT_EQ(kept.diffHistory(), afresh.diffHistory()) << "step " << step;
    }
}

class ActivityAnnouncementTest : public ::testing::Test {
protected:
    test::IsolatedSettings settings;
    WriteQueue writeQueue{std::make_unique<test::FakeRunningApplications>()};
};

TEST_F(ActivityAnnouncementTest, ChangesAreAnnouncedAndNothingElse)
{
    AppViewModel viewModel(writeQueue);
    QSignalSpy changed(&viewModel, &AppViewModel::diffHistoryChanged);
    viewModel.addDiff(record({"Add: a", {C + "/Default"}}));
    viewModel.addDiff(record({"System: x", {C + "/Default"}}));
    viewModel.addDiff(record({"Add: a", {C + "/Default"}}));
    viewModel.markBrowserSynced(F);
    viewModel.markBrowserSynced(C);
    // Only the first add and syncing C change the history: the System title is dropped, the repeat
    // is a duplicate and F has no records, so two signals.
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
