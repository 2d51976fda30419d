/*
 * Tests the sync engine end to end on Chrome-family profile files written into the fixture's
 * temporary folder. Each test adds profiles, runs a pass with executeSync and waits for it with
 * finishPasses, then checks the hub's node ids, the shapes of the profile files, the captured log
 * lines and the state object's records. The path list given to executeSync names the files counted
 * as changed. An empty list still lets the engine notice a file whose modification time moved. The
 * second half drives triggerSync, the debounced entry point, and counts passes by the "Syncing..."
 * status.
 */
#include "SyncEngineFixture.h"
#include "sync/ProfileWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace plovermantle;
namespace chrome = plovermantle::test::chrome;

namespace {

using SyncEngineTest = test::SyncEngineFixture;

// Work holds a folder News with leaf A, and Home holds leaf B at the top, so merging them gives
// the hub three nodes.
const QByteArray kWork = chrome::file({chrome::folder("10", "News", {chrome::leaf("11", "A", "https://a.com/")})});
const QByteArray kHome = chrome::file({chrome::leaf("10", "B", "https://b.com/")});

TEST_F(SyncEngineTest, FirstPassMergesBothProfilesAndASecondPassDoesNothing)
{
    const auto work = addProfile("Work", kWork);
    const auto home = addProfile("Home", kHome);

    engine.executeSync({});
    engine.finishPasses();

    // Hub ids are built from the set, the root, the folder titles and the URL's host, not from the
    // browser's numeric ids: A inside News becomes SET:bookmark_bar:News:a.com.
    EXPECT_EQ(hubIds(), QStringList({"SET:bookmark_bar:News", "SET:bookmark_bar:News:a.com", "SET:bookmark_bar:b.com"}));
    EXPECT_EQ(linesWith("Initial sync for Google Chrome (Work)").size(), 1);
    EXPECT_EQ(contents(work), contents(home));
    EXPECT_EQ(contents(work).size(), 3u);
    EXPECT_TRUE(work->lastSyncTime && home->lastSyncTime);
    EXPECT_TRUE(writeQueue.pendingWrites().empty());
    // Right after finishPasses the status still reads "Syncing...". It turns to "Idle" only later
    // through the event loop, hence the wait of up to two seconds.
    EXPECT_EQ(viewModel.syncStatus(), "Syncing...");
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewModel.syncStatus() == "Idle"; }, 2000));

    // Captured before the second pass so that pass can be shown to change nothing: no engine lines
    // in the log, no new diff records, and Work's bytes stay the same.
    const QByteArray workBytes = test::readFile(work->bookmarkFilePath);
    const int records = viewModel.diffHistory().size();
    log.clear();
    engine.executeSync({});
    engine.finishPasses();
    EXPECT_TRUE(linesWith("SyncEngine [").isEmpty()) << log.lines().join('\n').toStdString();
    EXPECT_EQ(viewModel.diffHistory().size(), records);
    EXPECT_EQ(test::readFile(work->bookmarkFilePath), workBytes);
}

TEST_F(SyncEngineTest, AddRenameMoveAndDeleteReachTheOtherProfile)
{
    const auto work = addProfile("Work", kWork);
    const auto home = addProfile("Home", kHome);
    engine.executeSync({});
    engine.finishPasses();
    QCoreApplication::processEvents(); // the writes' reports

    // B came into Work by the first pass's write; moving it counts as
    // deleting it at the top, so it must not come back there.
    browserEdits(work, chrome::file({
        chrome::folder("10", "News", {chrome::leaf("12", "B moved here", "https://b.com/"),
                                      chrome::leaf("13", "C", "https://c.com/")}),
    }));
    // Only Work's path is named, so Work alone counts as changed; Home receives the result through
    // the hub's export.
    engine.executeSync({work->bookmarkFilePath});
    engine.finishPasses();

    // A is gone from News and B sits inside News, so the top-level b.com id is replaced by
    // News:b.com; the browser id 12 plays no part in the hub id.
    EXPECT_EQ(hubIds(), QStringList({"SET:bookmark_bar:News", "SET:bookmark_bar:News:b.com", "SET:bookmark_bar:News:c.com"}));
    EXPECT_EQ(contents(home), contents(work));
    EXPECT_FALSE(linesWith("SyncEngine [Import]: Deleted A (SET:bookmark_bar:News:a.com) from Hub").isEmpty());
    EXPECT_FALSE(linesWith("SyncEngine [Import]: Added C (SET:bookmark_bar:News:c.com) to Hub").isEmpty());

    log.clear();
    // A third pass with no paths must find no export to make.
    engine.executeSync({});
    engine.finishPasses();
    EXPECT_TRUE(linesWith("[Export]").isEmpty()) << "both profiles equal the hub after the writes";
}

TEST_F(SyncEngineTest, ADeletionLosesAgainstAnEarlierRenameInAnotherProfile)
{
    const auto home = addProfile("Home", kHome); // fetched first, so imported first
    // Work starts with the same content as Home, so both hold B after the first pass.
    const auto work = addProfile("Work", kHome);
    engine.executeSync({});
    engine.finishPasses();

    // In one pass Home renames B while Work empties itself. Home is imported first, so the rename
    // reaches the hub before Work's deletion. The deletion is then rejected, and Work gets B back
    // under its new title.
    browserEdits(home, chrome::file({chrome::leaf("10", "B renamed", "https://b.com/")}));
    browserEdits(work, chrome::file({}));
    engine.executeSync({home->bookmarkFilePath, work->bookmarkFilePath});
    engine.finishPasses();

    EXPECT_FALSE(linesWith("SyncEngine [Import]: Rejecting deletion of B (SET:bookmark_bar:b.com) from Hub because it "
                           "was modified by another profile.").isEmpty());
    ASSERT_EQ(contents(work).size(), 1u);
    EXPECT_EQ(contents(work)[0].title, "B renamed");
}

TEST_F(SyncEngineTest, ObservedStateSurvivesARestart)
{
    const auto work = addProfile("Work", kWork);
    engine.executeSync({});
    engine.finishPasses();
    // After its first pass, Work's stored observed state holds two entries; the restarted engine
    // below can only learn about A from these.
    ASSERT_TRUE(work->observedStateData);
    EXPECT_EQ(work->observedStateData->size(), 2);

    // A new state object knows nothing in memory: the stored state serves.
    AppViewModel restarted{writeQueue};
    // This second engine shares the context and the write queue with the first but has a fresh
    // state object.
    SyncEngine next(context, restarted, writeQueue);
    browserEdits(work, chrome::file({chrome::folder("10", "News", {})}));
    next.executeSync({work->bookmarkFilePath});
    next.finishPasses();
    EXPECT_FALSE(linesWith("Deleted A (SET:bookmark_bar:News:a.com) from Hub").isEmpty());
    // After its pass, the new state object holds Work's latest nodes again.
    EXPECT_TRUE(restarted.latestBrowserNodes().contains(work->id));
}

TEST_F(SyncEngineTest, AnUnreadableProfileIsSkippedAndLeftAlone)
{
    const auto work = addProfile("Work", kWork);
    // This content does not parse: the pass logs one failure line and moves on without writing to
    // the file.
    const auto broken = addProfile("Broken", "{ not json");
    engine.executeSync({});
    engine.finishPasses();

    EXPECT_EQ(linesWith("SyncEngine: Failed to read from Google Chrome (Broken) - skipping: ").size(), 1);
    EXPECT_EQ(test::readFile(broken->bookmarkFilePath), "{ not json");
    // Broken's config gets no lastSyncTime, yet the state object still keeps a lastSyncTimes entry
    // under its id.
    EXPECT_FALSE(broken->lastSyncTime);
    EXPECT_TRUE(viewModel.lastSyncTimes().contains(broken->id));
    // Only Work's News and A reach the hub.
    EXPECT_EQ(hubIds().size(), 2);
}

TEST_F(SyncEngineTest, ReadOnlyRecordsButWritesNothing)
{
    // The state is set before any profile exists, so the first pass already runs read-only.
    viewModel.setSyncState(SyncState::readOnly);
    const auto work = addProfile("Work", kWork);
    const auto home = addProfile("Home", kHome);
    const QByteArray before = test::readFile(home->bookmarkFilePath);
    engine.executeSync({});
    engine.finishPasses();

    EXPECT_EQ(test::readFile(home->bookmarkFilePath), before);
    // The two changes are News and A, which Home lacks. They are logged and kept in the diff
    // history, but Home's file keeps its bytes.
    EXPECT_FALSE(linesWith("SyncEngine [Export]: Browser Google Chrome (Home) is out of sync. Changes: 2").isEmpty());
    QStringList titles;
    for (const DiffRecord &record : viewModel.diffHistory())
        titles << record.bookmarkTitle;
    // Diff records carry their kind in the title, as in "Add: News".
    EXPECT_TRUE(titles.contains("Add: News") && titles.contains("Add: A") && titles.contains("Add: B"));
}

TEST_F(SyncEngineTest, EmptyFoldersLeaveTheHubAndAFirstSyncKeepsThemLocally)
{
    // Empty comes first and A second. The hub drops the empty folder, so A's index becomes 0.
    // Because this is Work's first sync, Empty stays in Work's file.
    const auto work = addProfile("Work", chrome::file({chrome::folder("10", "Empty"), chrome::leaf("11", "A", "https://a.com/")}));
    engine.executeSync({});
    engine.finishPasses();
    EXPECT_FALSE(linesWith("SyncEngine [Import]: Filtered out empty folder Empty (SET:bookmark_bar:Empty)").isEmpty());
    EXPECT_FALSE(linesWith("Newly added profile Google Chrome (Work) - keeping local item Empty instead of deleting it").isEmpty());
    EXPECT_FALSE(linesWith("Normalized index for A to 0").isEmpty());
}

TEST_F(SyncEngineTest, TheChangedFileTimeTriggersAProfileThatNoEventNamed)
{
    const auto work = addProfile("Work", kWork);
    engine.executeSync({});
    engine.finishPasses();
    // browserEdits dates the file ten seconds ahead, later than the last sync.
    browserEdits(work, kHome);
    log.clear();
    // No path is named, so the engine can only find the change by comparing the file's
    // modification time with the last sync time.
    engine.executeSync({});
    engine.finishPasses();
    const QStringList lines = linesWith("SyncEngine: Google Chrome (Work) file changed while app closed. Mod: ");
    ASSERT_EQ(lines.size(), 1);
    // Both times are printed in UTC with a +0000 offset, to the second.
    EXPECT_TRUE(QRegularExpression(R"(Mod: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000, Last sync: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000$)")
                    .match(lines[0]).hasMatch()) << lines[0].toStdString();
}

// Passes skip what an earlier pass already settled; a change must still be
// seen when the file keeps its size and time, and when only the hub changed.
TEST_F(SyncEngineTest, ChangesAreSeenThatLeaveSizeTimeOrFileAlone)
{
    const auto work = addProfile("Work", kWork);
    const auto home = addProfile("Home", kHome);
    engine.executeSync({});
    engine.finishPasses();
    // The second pass settles both profiles, so later passes can skip whatever is unchanged.
    engine.executeSync({});
    engine.finishPasses();
    const auto titles = [](const BrowserConfigPtr &config) {
        QStringList result;
        for (const chrome::Shape &shape : contents(config))
            result << shape.title;
        result.sort();
        return result;
    };

    const QDateTime time = QFileInfo(work->bookmarkFilePath).lastModified();
    // "A" and "Z" are both three bytes, so the file keeps its size. Setting the old time back also
    // keeps its modification time; only the named path lets the pass see the change.
    test::writeFile(work->bookmarkFilePath, test::readFile(work->bookmarkFilePath).replace("\"A\"", "\"Z\""));
    QFile file(work->bookmarkFilePath);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime));
    file.close();
    engine.executeSync({work->bookmarkFilePath});
    engine.finishPasses();
    EXPECT_EQ(titles(home), QStringList({"B", "News", "Z"}));

    // The node is added to the hub alone, with no file changed, yet the next pass must export C to
    // both profiles.
    context.insert(std::make_shared<BookmarkNode>(BookmarkNode{"SET:bookmark_bar:c.com", "C", "https://c.com/",
                                                               BookmarkType::leaf, std::nullopt,
                                                               QDateTime::currentDateTimeUtc(), kSet, 2}));
    context.save();
    engine.executeSync({});
    engine.finishPasses();
    EXPECT_EQ(titles(work), QStringList({"B", "C", "News", "Z"}));
    EXPECT_EQ(titles(home), titles(work));

    // A folder emptied in the hub between passes is tidied away.
    for (const BookmarkNodePtr &node : context.fetchAll<BookmarkNode>())
        if (node->title == "Z")
            context.remove(node);
    // Removing Z leaves News empty in the hub, so the pass removes News from both profiles as
    // well.
    context.save();
    engine.executeSync({});
    engine.finishPasses();
    EXPECT_EQ(titles(work), QStringList({"B", "C"}));
    EXPECT_EQ(titles(home), titles(work));
}

// --- trigger and debounce ---------------------------------------------------

class SyncTriggerTest : public SyncEngineTest {
protected:
    int passes()
    {
        return int(log.lines().filter("Initial sync for").size() + log.lines().filter("file changed while").size()
                   + passCount);
    }
    void SetUp() override
    {
        SyncEngineTest::SetUp();
        // Each time the status enters "Syncing..." counts as one pass started.
        QObject::connect(&viewModel, &AppViewModel::syncStatusChanged, [this] {
            if (viewModel.syncStatus() == "Syncing...")
                ++passCount;
        });
    }
    int passCount = 0;
};

TEST_F(SyncTriggerTest, StoppedIgnoresFileEventsButNotForcedPasses)
{
    viewModel.setSyncState(SyncState::stopped);
    // When sync is stopped, a file event schedules nothing, but a forced trigger starts a pass
    // before triggerSync returns.
    engine.triggerSync({"/some/Bookmarks"}, false);
    EXPECT_FALSE(engine.isPassScheduled());
    engine.triggerSync({}, true);
    EXPECT_EQ(passCount, 1);
}

TEST_F(SyncTriggerTest, OwnWritesAreIgnoredForFiveSeconds)
{
    // The manual clock is installed, so the window after a write is measured in the clock's
    // seconds rather than real time.
    setClock(&clock);
    const auto work = addProfile("Work", kWork);
    addProfile("Home", kHome);
    engine.executeSync({}); // writes both profiles
    engine.finishPasses();
    ASSERT_TRUE(writeQueue.lastWriteTimes().contains(work->bookmarkFilePath));

    // At 4.9 seconds after the write, the event is taken as the echo of the program's own write.
    // At exactly 5.0 seconds it schedules a pass, so the window is under five seconds.
    clock.advance(4.9);
    engine.triggerSync({work->bookmarkFilePath}, false);
    EXPECT_EQ(linesWith("SyncEngine: Ignoring change on " + work->bookmarkFilePath + " from our own write").size(), 1);
    EXPECT_FALSE(engine.isPassScheduled());

    clock.advance(0.1);
    engine.triggerSync({work->bookmarkFilePath}, false);
    EXPECT_TRUE(engine.isPassScheduled());
}

// Chromium saved a bookmark seconds after the program wrote its file: the
// event is the user's change, not the echo of the write.
TEST_F(SyncTriggerTest, ASaveRightAfterTheProgramsOwnWriteIsTheUsers)
{
    const auto work = addProfile("Work", kWork);
    addProfile("Home", kHome);
    engine.executeSync({}); // writes both profiles
    engine.finishPasses();
    ASSERT_TRUE(writeQueue.lastWriteTimes().contains(work->bookmarkFilePath));

    // New content with a modification time later than the program's write makes the event count as
    // the user's change, not an echo.
    browserEdits(work, chrome::file({chrome::folder("10", "News", {chrome::leaf("11", "A", "https://a.com/")}),
                                     chrome::leaf("12", "Saved after the write", "https://saved.example/")}));
    engine.triggerSync({work->bookmarkFilePath}, false);
    EXPECT_EQ(linesWith("from our own write").join('\n'), "");
    EXPECT_TRUE(engine.isPassScheduled());
}

TEST_F(SyncTriggerTest, EventsCloseTogetherGiveOnePassWithTheLastPaths)
{
    const auto work = addProfile("Work", kWork);
    const auto home = addProfile("Home", kHome);
    engine.executeSync({});
    engine.finishPasses();
    passCount = 0;

    browserEdits(work, kHome);
    // Two events 300 ms apart: no pass runs at once, one pass follows within two seconds, and no
    // second pass comes in the next 200 ms. The later call replaces the pending pass instead of
    // adding one.
    engine.triggerSync({"/elsewhere/Bookmarks"}, false);
    QTest::qWait(300);
    engine.triggerSync({home->bookmarkFilePath}, false);
    EXPECT_EQ(passCount, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return passCount > 0; }, 2000));
    QTest::qWait(200);
    EXPECT_EQ(passCount, 1);
}

TEST_F(SyncTriggerTest, AnEmptyListRunsOnTheNextTurnAndADestroyedEngineNever)
{
    // An empty, unforced list does not run at once; it waits for the next event-loop turn.
    engine.triggerSync({}, false);
    EXPECT_EQ(passCount, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(passCount, 1);

    // An engine destroyed before that turn comes never runs its pass, so the count stays at one.
    auto shortLived = std::make_unique<SyncEngine>(context, viewModel, writeQueue);
    shortLived->triggerSync({}, false);
    shortLived.reset();
    QTest::qWait(50);
    EXPECT_EQ(passCount, 1);
}

TEST_F(SyncTriggerTest, FileEventsOnTheWatchedFoldersReachTheApplicationsEngine)
{
    // The watch sends file-system events from the folder of Work's file to the fixture's engine;
    // the edit below must lead to a pass within six seconds.
    ProfileWatch watch;
    watch.setTarget(&engine);
    const auto work = addProfile("Work", kWork);
    // What the engine's passes tell the watch.
    watch.follow({work});
    ASSERT_EQ(watch.folders(), QStringList{QFileInfo(work->bookmarkFilePath).path()});

    browserEdits(work, kHome);
    EXPECT_TRUE(QTest::qWaitFor([&] { return passCount > 0; }, 6000)) << "the application's engine ran the pass";
}

} // namespace
