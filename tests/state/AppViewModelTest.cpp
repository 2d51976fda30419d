/*
 * Tests AppViewModel's state apart from the history: restoring the stored sync state, its starting
 * values, its link to the WriteQueue, the effects of setSyncState and the signals of each setter.
 * IsolatedSettings gives every test its own settings, so userDefaults() reads and writes stay
 * local. RecordingTrigger takes the place of the sync engine and keeps each triggerSync call for
 * checking.
 */
#include "FakeRunningApplications.h"
#include "IsolatedSettings.h"
#include "state/AppViewModel.h"
#include "state/UserDefaults.h"
#include "sync/SyncTrigger.h"
#include "sync/WriteQueue.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

// Records paths and force flag of every call so a test can count passes and check their arguments.
class RecordingTrigger : public SyncTrigger {
public:
    void triggerSync(const QStringList &changedPaths, bool forceImmediate) override
    {
        calls.append({changedPaths, forceImmediate});
    }
    QList<std::pair<QStringList, bool>> calls;
};

QVariant storedSyncState()
{
    return userDefaults().value(kSyncStateKey);
}

struct RestoreCase {
    const char *name;
    QVariant stored; // invalid: no key
    SyncState expected;
    // The number expected in settings after construction, which writes the restored state back.
    qint64 writtenBack;
};

void PrintTo(const RestoreCase &restoreCase, std::ostream *out)
{
    *out << restoreCase.name;
}

class RestoreTest : public ::testing::TestWithParam<RestoreCase> {
protected:
    test::IsolatedSettings settings;
    WriteQueue writeQueue{std::make_unique<test::FakeRunningApplications>()};
};

TEST_P(RestoreTest, RestoresTheSyncStateAndWritesItBack)
{
    const auto &param = GetParam();
    // An invalid value leaves the key unset, for the Absent case.
    if (param.stored.isValid())
        userDefaults().setValue(kSyncStateKey, param.stored);

    AppViewModel viewModel(writeQueue);

    EXPECT_EQ(viewModel.syncState(), param.expected);
    EXPECT_EQ(viewModel.isWatchingEnabled(), param.expected != SyncState::stopped);
    EXPECT_EQ(viewModel.isWritingEnabled(), param.expected == SyncState::active);
    EXPECT_EQ(storedSyncState().toLongLong(), param.writtenBack);
    EXPECT_TRUE(storedSyncState().isValid());
}

// Expected: 0, 1 and 2 restore as stopped, readOnly and active; other numbers such as 7 or -1
// become readOnly; a non-number or no key gives stopped; the chosen state's number is then stored.
INSTANTIATE_TEST_SUITE_P(Cases, RestoreTest,
                         ::testing::Values(RestoreCase{"Absent", {}, SyncState::stopped, 0},
                                           RestoreCase{"Stopped", 0, SyncState::stopped, 0},
                                           RestoreCase{"ReadOnly", 1, SyncState::readOnly, 1},
                                           RestoreCase{"Active", 2, SyncState::active, 2},
                                           RestoreCase{"AboveTheRange", 7, SyncState::readOnly, 1},
                                           RestoreCase{"Negative", -1, SyncState::readOnly, 1},
                                           RestoreCase{"NotANumber", "abc", SyncState::stopped, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

class AppViewModelTest : public ::testing::Test {
protected:
    test::IsolatedSettings settings;
    WriteQueue writeQueue{std::make_unique<test::FakeRunningApplications>()};
};

TEST_F(AppViewModelTest, StartsWithTheInitialValues)
{
    AppViewModel viewModel(writeQueue);
    EXPECT_EQ(viewModel.syncStatus(), "Idle");
    EXPECT_TRUE(viewModel.diffHistory().isEmpty());
    EXPECT_TRUE(viewModel.isFullDiskAccessGranted());
    EXPECT_TRUE(viewModel.isActivityFilterGlobal());
    EXPECT_EQ(viewModel.selectedProfileSetId(), std::nullopt);
    EXPECT_EQ(viewModel.queueError(), std::nullopt);
    EXPECT_EQ(viewModel.syncError(), std::nullopt);
    EXPECT_EQ(viewModel.modelContext(), nullptr);
    EXPECT_EQ(viewModel.syncEngine(), nullptr);
}

TEST_F(AppViewModelTest, HearsItsWriteQueueWhileItLives)
{
    {
        AppViewModel viewModel(writeQueue);
        // The failure message becomes queueError, and a later success clears it.
        emit writeQueue.writeFailed("Write error (com.google.Chrome): disk full");
        EXPECT_EQ(viewModel.queueError(), "Write error (com.google.Chrome): disk full");
        emit writeQueue.writeSucceeded("com.google.Chrome");
        EXPECT_EQ(viewModel.queueError(), std::nullopt);
    }
    // The model is gone, so this emit must find no connection to it.
    emit writeQueue.writeFailed("Write error (com.google.Chrome): disk full"); // reaches no one
}

TEST_F(AppViewModelTest, EveryAssignmentOfTheSyncStateRunsItsEffects)
{
    AppViewModel viewModel(writeQueue);
    RecordingTrigger engine;
    viewModel.setSyncEngine(&engine);
    QSignalSpy stateChanged(&viewModel, &AppViewModel::syncStateChanged);
    QSignalSpy writingChanged(&viewModel, &AppViewModel::writingEnabledChanged);

    // Setting active twice: each assignment starts a forced pass with no paths and emits both
    // signals, though the state is unchanged.
    viewModel.setSyncState(SyncState::active);
    viewModel.setSyncState(SyncState::active);
    EXPECT_EQ(engine.calls.size(), 2) << "pressing the current state's button runs a full pass again";
    EXPECT_EQ(engine.calls.value(1), std::make_pair(QStringList{}, true));
    EXPECT_EQ(stateChanged.count(), 2);
    EXPECT_EQ(writingChanged.count(), 2);
    // Stored numbers: active 2, readOnly 1, stopped 0, as in the restore cases.
    EXPECT_EQ(storedSyncState().toLongLong(), 2);
    EXPECT_TRUE(viewModel.isWatchingEnabled() && viewModel.isWritingEnabled());

    viewModel.setSyncState(SyncState::readOnly);
    EXPECT_EQ(storedSyncState().toLongLong(), 1);
    EXPECT_TRUE(viewModel.isWatchingEnabled());
    EXPECT_FALSE(viewModel.isWritingEnabled());

    viewModel.setSyncState(SyncState::stopped);
    EXPECT_EQ(storedSyncState().toLongLong(), 0);
    EXPECT_FALSE(viewModel.isWatchingEnabled() || viewModel.isWritingEnabled());
    EXPECT_EQ(engine.calls.size(), 2) << "only active starts a pass";
}

struct FieldCase {
    const char *signal;
    // Sets a property to the value it already holds; signal is a SIGNAL() string because
    // QSignalSpy takes a signature here.
    std::function<void(AppViewModel &)> assignCurrentValue;
};

TEST_F(AppViewModelTest, EveryAssignmentIsAnnouncedAlsoOfTheHeldValue)
{
    AppViewModel viewModel(writeQueue);
    const std::vector<FieldCase> fields{
        {SIGNAL(syncStatusChanged()), [](AppViewModel &m) { m.setSyncStatus(m.syncStatus()); }},
        {SIGNAL(syncErrorChanged()), [](AppViewModel &m) { m.setSyncError(m.syncError()); }},
        {SIGNAL(diffHistoryChanged()), [](AppViewModel &m) { m.setDiffHistory(m.diffHistory()); }},
        {SIGNAL(lastSyncTimesChanged()), [](AppViewModel &m) { m.setLastSyncTimes(m.lastSyncTimes()); }},
        {SIGNAL(fullDiskAccessGrantedChanged()), [](AppViewModel &m) { m.setFullDiskAccessGranted(m.isFullDiskAccessGranted()); }},
        {SIGNAL(watchingEnabledChanged()), [](AppViewModel &m) { m.setWatchingEnabled(m.isWatchingEnabled()); }},
        {SIGNAL(writingEnabledChanged()), [](AppViewModel &m) { m.setWritingEnabled(m.isWritingEnabled()); }},
        {SIGNAL(latestBrowserNodesChanged()), [](AppViewModel &m) { m.setLatestBrowserNodes(m.latestBrowserNodes()); }},
        {SIGNAL(profileSetsChanged()), [](AppViewModel &m) { m.setProfileSets(m.profileSets()); }},
        {SIGNAL(selectedProfileSetIdChanged()), [](AppViewModel &m) { m.setSelectedProfileSetId(m.selectedProfileSetId()); }},
        {SIGNAL(activityFilterGlobalChanged()), [](AppViewModel &m) { m.setActivityFilterGlobal(m.isActivityFilterGlobal()); }},
        {SIGNAL(queueErrorChanged()), [](AppViewModel &m) { m.setQueueError(m.queueError()); }},
    };
    // Two assignments per field must give two of its own signal and two of changed; spies are new
    // per field, so counts do not carry over.
    for (const auto &field : fields) {
        QSignalSpy own(&viewModel, field.signal);
        QSignalSpy changed(&viewModel, &AppViewModel::changed);
        field.assignCurrentValue(viewModel);
        field.assignCurrentValue(viewModel);
        EXPECT_EQ(own.count(), 2) << field.signal;
        EXPECT_EQ(changed.count(), 2) << field.signal;
    }
}

} // namespace
