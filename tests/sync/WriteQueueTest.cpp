#include "FakeRunningApplications.h"
#include "IsolatedSettings.h"
#include "StandInProcess.h"
#include "TestSupport.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "platform/RunningApplications.h"
#include "state/AppViewModel.h"
#include "sync/WriteQueue.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace plovermantle;
using namespace std::chrono_literals;

namespace {

const QString kChrome = "com.google.Chrome";
const QString kFirefox = "org.mozilla.firefox";

// Writes the titles of the nodes, one a line; fails while told to.
class FakeParser : public BrowserParser {
public:
    using BrowserParser::BrowserParser;
    // Reading and the copy check do nothing; only write matters to the queue's tests.
    std::vector<BookmarkNode> read() override { return {}; }
    void checkCopy(const QString &) const override {}
    void write(const std::vector<BookmarkNode> &nodes, const ReplaceCheck &) override
    {
        // While failure holds a message the write throws it; the queue logs it and shows it as its
        // error.
        if (failure)
            throw Error("test", 1, *failure);
        QByteArray content;
        for (const auto &node : nodes)
            content += node.title.toUtf8() + '\n';
        test::writeFile(filePath(), content);
    }
    std::optional<QString> failure;
};

using test::FakeRunningApplications;

// A one-node tree whose title is what FakeParser writes: tree("a") gives the file "a\n".
std::vector<BookmarkNode> tree(const QString &title)
{
    return {BookmarkNode{"S:bookmark_bar:" + title, title}};
}

// A diff record for bundleId that the view model shows as waiting until the queue reports that
// write finished.
DiffRecord waitingDiff(const QString &title, const QString &bundleId)
{
    return DiffRecord{QUuid::createUuid(), title, {"System"}, {bundleId}, {"System"}, {"Default"}};
}

bool exists(const QString &path)
{
    return QFile::exists(path);
}

class WriteQueueTest : public ::testing::Test {
protected:
    // With the manual clock installed, recorded write times equal clock.now(); TearDown removes it
    // again.
    void SetUp() override { setClock(&clock); }
    void TearDown() override { setClock(nullptr); }

    // A queue over fake applications, with a view model hearing it.
    WriteQueue &makeQueue(std::chrono::milliseconds interval = WriteQueue::kFlushInterval)
    {
        // applications is used after this call, so keptFake must leave it pointing at the fake
        // given to the queue. The view model is built on the queue and so must go before it.
        writeQueue = std::make_unique<WriteQueue>(test::keptFake(applications), interval);
        viewModel = std::make_unique<AppViewModel>(*writeQueue);
        return *writeQueue;
    }
    std::shared_ptr<FakeParser> parser(const QString &name)
    {
        return std::make_shared<FakeParser>(dir.filePath(name));
    }
    // Runs posted events once, which is where the queue's reports reach the view model.
    static void runPostedReports() { QCoreApplication::processEvents(); }

    test::IsolatedSettings settings;
    QTemporaryDir dir;
    ManualClock clock;
    FakeRunningApplications *applications = nullptr;
    // Declared after dir and clock, so the view model and the queue are destroyed before the
    // folder their files sit in.
    std::unique_ptr<WriteQueue> writeQueue;
    std::unique_ptr<AppViewModel> viewModel;
    test::LogCapture log;
};

TEST_F(WriteQueueTest, WritesAtOnceWhenTheBrowserIsNotRunning)
{
    WriteQueue &queue = makeQueue();
    viewModel->addDiff(waitingDiff("Add: a", kChrome));
    auto chrome = parser("Bookmarks");

    // Nothing is running, so the write goes out; finishWrites waits for it, and with nothing
    // pending the queue stops watching.
    queue.enqueue(chrome, tree("a"), kChrome);
    queue.finishWrites();

    EXPECT_EQ(test::readFile(chrome->filePath()), "a\n");
    EXPECT_EQ(queue.lastWriteTimes().value(chrome->filePath()), clock.now());
    EXPECT_TRUE(log.contains("Successfully wrote to com.google.Chrome"));
    EXPECT_TRUE(queue.pendingWrites().empty());
    EXPECT_FALSE(applications->watching);
    EXPECT_TRUE(viewModel->diffHistory()[0].isWaiting) << "reports run after the flush, from the event loop";
    runPostedReports();
    EXPECT_FALSE(viewModel->diffHistory()[0].isWaiting);
}

TEST_F(WriteQueueTest, WaitsWhileTheBrowserRunsAndWritesOnceItQuits)
{
    WriteQueue &queue = makeQueue();
    // Marks kChrome as running so the write must wait.
    applications->running = {kChrome};
    auto chrome = parser("Bookmarks");

    queue.enqueue(chrome, tree("a"), kChrome);

    EXPECT_FALSE(exists(chrome->filePath()));
    EXPECT_EQ(log.lines(), QStringList{"WriteQueue: Waiting for com.google.Chrome to completely quit before writing..."});
    EXPECT_TRUE(queue.isWritePending(kChrome));
    EXPECT_FALSE(queue.isWritePending(kFirefox));
    EXPECT_TRUE(applications->watching) << "a pending write watches for quitting applications";

    // Clearing the running set and then raising a quit event lets the queue flush.
    applications->running.clear();
    applications->quit();
    EXPECT_TRUE(QTest::qWaitFor([&] { return queue.pendingWrites().empty(); }, 1000));
    EXPECT_TRUE(exists(chrome->filePath()));
    EXPECT_FALSE(applications->watching);
}

TEST_F(WriteQueueTest, ANewerWriteOfTheSameFileReplacesTheOlder)
{
    WriteQueue &queue = makeQueue();
    applications->running = {kChrome};
    auto first = parser("Default");
    auto other = parser("Work");
    // other has a different path, so it stays; second shares first's path and replaces it at the
    // end of the list.
    queue.enqueue(first, tree("old"), kChrome);
    queue.enqueue(other, tree("work"), kChrome);
    auto second = parser("Default");
    queue.enqueue(second, tree("new"), kChrome);

    const auto pending = queue.pendingWrites();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].parser, other);
    EXPECT_EQ(pending[1].parser, second) << "the newer write goes to the end";

    applications->running.clear();
    applications->quit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.pendingWrites().empty(); }, 1000));
    // Only the newer tree reaches the file.
    EXPECT_EQ(test::readFile(second->filePath()), "new\n");
}

TEST_F(WriteQueueTest, AFailedWriteStaysQueuedUntilItSucceeds)
{
    WriteQueue &queue = makeQueue();
    auto chrome = parser("Bookmarks");
    // The write will throw, so it stays pending and sets the queue error.
    chrome->failure = "disk full";

    queue.enqueue(chrome, tree("a"), kChrome);
    queue.finishWrites();
    EXPECT_TRUE(log.contains("Write error for com.google.Chrome: disk full"));
    EXPECT_EQ(queue.pendingWrites().size(), 1u);
    runPostedReports();
    EXPECT_EQ(viewModel->queueError(), "Write error (com.google.Chrome): disk full");

    // The last outcome of a flush decides: a success after the failure clears it.
    queue.enqueue(parser("places.sqlite"), tree("b"), kFirefox);
    queue.finishWrites();
    runPostedReports();
    EXPECT_EQ(viewModel->queueError(), std::nullopt);
    EXPECT_TRUE(queue.isWritePending(kChrome));
    EXPECT_FALSE(queue.lastWriteTimes().contains(chrome->filePath()));

    // With the failure cleared, a quit event retries the write that stayed queued, and it now
    // succeeds.
    chrome->failure.reset();
    applications->quit();
    EXPECT_TRUE(QTest::qWaitFor([&] { return queue.pendingWrites().empty(); }, 1000));
    EXPECT_EQ(test::readFile(chrome->filePath()), "a\n");
}

TEST_F(WriteQueueTest, RemovingPendingWritesFinishesTheirActivity)
{
    WriteQueue &queue = makeQueue();
    applications->running = {kChrome};
    viewModel->addDiff(waitingDiff("Add: a", kChrome));
    auto chrome = parser("Bookmarks");
    queue.enqueue(chrome, tree("a"), kChrome);

    // A path with no queued writes leaves the queue and the waiting diff as they were.
    queue.removePendingWrites(dir.filePath("Other"));
    runPostedReports();
    EXPECT_EQ(queue.pendingWrites().size(), 1u);
    EXPECT_TRUE(viewModel->diffHistory()[0].isWaiting) << "a path without writes reports nothing";

    // Removing the real path drops the write unwritten and ends the diff's waiting.
    queue.removePendingWrites(chrome->filePath());
    runPostedReports();
    EXPECT_TRUE(queue.pendingWrites().empty());
    EXPECT_FALSE(viewModel->diffHistory()[0].isWaiting);
    EXPECT_FALSE(applications->watching);
    EXPECT_FALSE(exists(chrome->filePath()));
}

TEST_F(WriteQueueTest, TheTimerRetriesOnlyWhileWritesArePending)
{
    // A 20 ms interval makes the timer's retries quick.
    WriteQueue &queue = makeQueue(20ms);
    applications->running = {kChrome};
    auto chrome = parser("Bookmarks");
    queue.enqueue(chrome, tree("a"), kChrome);

    applications->running.clear(); // no quit event: the timer alone retries
    EXPECT_TRUE(QTest::qWaitFor([&] { return queue.pendingWrites().empty(); }, 1000));
    EXPECT_TRUE(exists(chrome->filePath()));

    // Once the queue is empty, scans stop rising, so the timer no longer flushes.
    const int scans = applications->scans;
    QTest::qWait(100);
    EXPECT_EQ(applications->scans, scans) << "an empty queue is not flushed";
}

TEST_F(WriteQueueTest, WritesGoOnWithoutAViewModel)
{
    WriteQueue &queue = makeQueue();
    {
        // The view model is gone before the write is flushed; the queue must still write.
        AppViewModel shortLived(queue);
        queue.enqueue(parser("Bookmarks"), tree("a"), kChrome);
    }
    queue.finishWrites();
    runPostedReports();
    EXPECT_TRUE(exists(dir.filePath("Bookmarks")));
}

// Holds its write until the test lets it go, and tells on which thread it ran.
class SlowParser : public FakeParser {
public:
    using FakeParser::FakeParser;
    void write(const std::vector<BookmarkNode> &nodes, const ReplaceCheck &stillCurrent) override
    {
        // Records the thread, signals that the write began, then blocks until proceed is released;
        // the replace check runs only after that, so a test can change the file in between.
        thread = QThread::currentThread();
        started.release();
        proceed.acquire();
        checkStillCurrent(stillCurrent);
        FakeParser::write(nodes, stillCurrent);
    }
    QSemaphore started;
    QSemaphore proceed;
    // Atomic because the worker thread sets it and the main thread reads it.
    std::atomic<QThread *> thread = nullptr;
};

// A large file takes seconds to write: the main thread goes on meanwhile,
// and what the write changes happens there once it has landed.
TEST_F(WriteQueueTest, AWriteIsMadeAwayFromTheMainThreadAndLandsOnIt)
{
    WriteQueue &queue = makeQueue();
    viewModel->addDiff(waitingDiff("Add: a", kChrome));
    auto chrome = std::make_shared<SlowParser>(dir.filePath("Bookmarks"));
    QThread *landedOn = nullptr;
    // The fourth field runs when the write lands, here recording the thread. The replace check and
    // the pass request follow it and are left empty.
    WriteQueue::PendingWrite write{chrome, std::make_shared<const std::vector<BookmarkNode>>(tree("a")), kChrome,
                                   [&] { landedOn = QThread::currentThread(); }, {}, {}};
    queue.enqueue(std::move(write));

    ASSERT_TRUE(chrome->started.tryAcquire(1, 5000));
    EXPECT_NE(chrome->thread.load(), QThread::currentThread());
    // Posted events run while the write blocks, yet nothing lands: it stays pending, has no write
    // time, and the diff still waits.
    runPostedReports();
    EXPECT_TRUE(queue.isWritePending(kChrome)) << "a write being made is still pending";
    EXPECT_FALSE(queue.lastWriteTimes().contains(chrome->filePath()));
    EXPECT_TRUE(viewModel->diffHistory()[0].isWaiting);

    chrome->proceed.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return landedOn != nullptr; }, 5000));
    EXPECT_EQ(landedOn, QThread::currentThread());
    EXPECT_TRUE(queue.lastWriteTimes().contains(chrome->filePath()));
    EXPECT_FALSE(viewModel->diffHistory()[0].isWaiting);
    EXPECT_EQ(test::readFile(chrome->filePath()), "a\n");
}

// Changed by someone else while the write was being made: the file is left
// as it is, nothing counts as written, and a pass is asked for.
TEST_F(WriteQueueTest, AFileChangedWhileItIsWrittenIsLeftAsItIsAndAPassDecides)
{
    WriteQueue &queue = makeQueue();
    auto chrome = std::make_shared<SlowParser>(dir.filePath("Bookmarks"));
    test::writeFile(chrome->filePath(), "as read\n");
    bool passAskedFor = false;
    // The replace check passes only while the file still holds what was read.
    const auto unchanged = [path = chrome->filePath()] { return test::readFile(path) == "as read\n"; };
    queue.enqueue(WriteQueue::PendingWrite{chrome, std::make_shared<const std::vector<BookmarkNode>>(tree("a")),
                                           kChrome, {}, unchanged, [&] { passAskedFor = true; }});
    ASSERT_TRUE(chrome->started.tryAcquire(1, 5000));
    // Changes the file while the write blocks, so the check fails once it resumes.
    test::writeFile(chrome->filePath(), "saved by a script\n");
    chrome->proceed.release();
    queue.finishWrites();
    runPostedReports();

    // The write is dropped: the file keeps the script's text and the pass request ran.
    EXPECT_EQ(test::readFile(chrome->filePath()), "saved by a script\n");
    EXPECT_TRUE(passAskedFor);
    EXPECT_FALSE(queue.lastWriteTimes().contains(chrome->filePath()));
    EXPECT_FALSE(log.contains("Successfully wrote to com.google.Chrome"));
}

// The program quits while a write is being made: it waits for the write, and
// the file is whole, the new one.
TEST_F(WriteQueueTest, QuittingDuringAWriteLeavesTheNewFileWhole)
{
    WriteQueue &queue = makeQueue();
    auto chrome = std::make_shared<SlowParser>(dir.filePath("Bookmarks"));
    test::writeFile(chrome->filePath(), "old\n");
    queue.enqueue(chrome, tree("new"), kChrome);
    ASSERT_TRUE(chrome->started.tryAcquire(1, 5000));
    // Releases the write 200 ms later from its own thread, while the main thread is inside the
    // queue's destruction.
    std::thread letGo([&] {
        QThread::msleep(200);
        chrome->proceed.release();
    });
    // The view model goes first, as it was built on the queue; destroying the queue must wait for
    // the blocked write to finish.
    viewModel.reset();
    writeQueue.reset();
    letGo.join();
    EXPECT_EQ(test::readFile(chrome->filePath()), "new\n");
}

// The queue against a real process standing in for the browser.
class WriteQueueProcessTest : public WriteQueueTest {
protected:
    // A queue over the real running-application scan; makeQueue is not called, so applications
    // stays null.
    WriteQueue queue{createRunningApplications()};
};

TEST_F(WriteQueueProcessTest, AWriteWaitsForTheRealProcessAndGoesOutSoonAfterItEnds)
{
    // Drops the manual clock, since this test waits in real time.
    setClock(nullptr);
    // A real process with that bundle id would hold the write, and the test could not decide when
    // it goes out.
    if (createRunningApplications()->runningBundleIds().contains("com.vivaldi.Vivaldi"))
        GTEST_SKIP() << "a real Vivaldi is running";
    test::StandInProcess browser(dir.path(), "vivaldi-bin");
    auto vivaldi = parser("Bookmarks");

    queue.enqueue(vivaldi, tree("a"), "com.vivaldi.Vivaldi");
    EXPECT_FALSE(exists(vivaldi->filePath()));
    EXPECT_TRUE(log.contains("WriteQueue: Waiting for com.vivaldi.Vivaldi to completely quit before writing..."));

    browser.end();
    QElapsedTimer elapsed;
    elapsed.start();
    // Landed: written, and its time taken on this thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.lastWriteTimes().contains(vivaldi->filePath()); }, 3000));
    EXPECT_LT(elapsed.elapsed(), 2000) << "written within about a second of the quit";
    EXPECT_TRUE(exists(vivaldi->filePath()));
}

TEST_F(WriteQueueProcessTest, AProcessNamedInAnotherCaseDoesNotHoldTheWrite)
{
    test::StandInProcess lookalike(dir.path(), "Opera");
    auto opera = parser("Bookmarks");
    queue.enqueue(opera, tree("a"), "com.operasoftware.Opera");
    queue.finishWrites();
    EXPECT_TRUE(exists(opera->filePath()));
}

} // namespace
