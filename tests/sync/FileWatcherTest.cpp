/*
 * Checks how FileWatcher watches a list of folders and hands the paths changed in them to a
 * callback in batches, each cut a set latency after its first change, two seconds by default.
 * Batches records every delivered batch with the milliseconds since it was made, and WatchedFolder
 * pairs a temporary folder with a started watcher that feeds such a Batches. The tests cover batch
 * timing and event order, the ways a browser saves a file, the limit to the watched folders
 * themselves, stopping, destroying, unwatchable paths, an overflowing inotify queue, idle
 * behaviour and folders removed and made again.
 */
#include "sync/FileWatcher.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace plovermantle;
using namespace std::chrono_literals;

namespace {

// Short enough to keep the tests quick; each test's tolerances and waits are counted from it.
constexpr auto kShortLatency = 200ms;

// The batches a watcher delivered, each with the time it arrived.
struct Batches {
    // Started in the constructor, so arrival times count from when the Batches was made.
    QElapsedTimer clock;
    // paths and arrivedAtMs grow together, so index i of each describes the same batch.
    QList<QStringList> paths;
    QList<qint64> arrivedAtMs;

    Batches() { clock.start(); }
    FileWatcher::Callback callback()
    {
        // Captures this, so the Batches must outlive any watcher holding the callback; in
        // WatchedFolder, batches is declared before watcher and so is destroyed after it.
        return [this](const QStringList &batch) {
            paths.append(batch);
            arrivedAtMs.append(clock.elapsed());
        };
    }
    // True as soon as a batch has arrived, false after the timeout; events keep being processed
    // while it waits.
    bool waitForFirst(int timeoutMs = 5000) { return QTest::qWaitFor([this] { return !paths.isEmpty(); }, timeoutMs); }
};

// Counts the events of one type that the event loop hands to any object.
class EventCounter : public QObject {
public:
    // A filter on the application object sees the events sent to every object; the destructor
    // removes it, so counting stops there.
    explicit EventCounter(QEvent::Type type) : m_type(type) { QCoreApplication::instance()->installEventFilter(this); }
    ~EventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++count;
        // Returning false lets each event go on to its receiver unchanged.
        return false;
    }

private:
    QEvent::Type m_type;
};

QString file(const QTemporaryDir &dir, const QString &name)
{
    return dir.filePath(name);
}

// A temporary folder under a started watcher that records its batches.
struct WatchedFolder {
    QTemporaryDir dir;
    Batches batches;
    FileWatcher watcher;

    explicit WatchedFolder(std::chrono::milliseconds latency = kShortLatency)
        : watcher({dir.path()}, latency)
    {
        watcher.setCallback(batches.callback());
        watcher.start();
    }
};

// Lets the watcher read what the kernel queued so far.
void settle()
{
    // Thirty milliseconds is far below the latency, so writes separated this way still fall in one
    // batch.
    QTest::qWait(30);
}

} // namespace

TEST(FileWatcherTest, OneChangeGivesExactlyOneBatchAboutTheLatencyLater)
{
    WatchedFolder watched;
    auto &[dir, batches, watcher] = watched;
    ASSERT_TRUE(watcher.isRunning());
    EXPECT_EQ(watcher.pathsToWatch(), QStringList{dir.path()});

    // Taken before the write, so the measured delay includes the write itself.
    const qint64 changedAtMs = batches.clock.elapsed();
    test::writeFile(file(dir, "Bookmarks"), "{}");
    ASSERT_TRUE(batches.waitForFirst());
    // Waiting three latencies after the first batch gives any extra batch time to arrive.
    QTest::qWait(3 * int(kShortLatency.count()));

    ASSERT_EQ(batches.paths.size(), 1);
    const qint64 delayMs = batches.arrivedAtMs[0] - changedAtMs;
    // With 200 ms the delay must fall from 198 to 799 ms; the two spare milliseconds allow for
    // timer rounding.
    EXPECT_GE(delayMs, kShortLatency.count() - 2);
    EXPECT_LT(delayMs, kShortLatency.count() + 600);
    EXPECT_TRUE(batches.paths[0].contains(file(dir, "Bookmarks")));
    // One write can raise several events, so the path may repeat, but no other path may appear.
    for (const QString &path : batches.paths[0])
        EXPECT_EQ(path, file(dir, "Bookmarks"));
}

TEST(FileWatcherTest, ChangesWithinTheWindowShareOneBatchInEventOrder)
{
    WatchedFolder watched;
    auto &[dir, batches, watcher] = watched;

    const QString first = file(dir, "Bookmarks");
    const QString second = file(dir, "places.sqlite");
    test::writeFile(first, "1");
    settle();
    test::writeFile(second, "2");
    settle();
    test::writeFile(first, "3");
    ASSERT_TRUE(batches.waitForFirst());
    QTest::qWait(3 * int(kShortLatency.count()));

    ASSERT_EQ(batches.paths.size(), 1);
    const QStringList &batch = batches.paths[0];
    // The first file opens and closes the batch with the second between them, so the batch keeps
    // event order and repeats a path changed twice.
    EXPECT_EQ(batch.first(), first);
    EXPECT_EQ(batch.last(), first);
    EXPECT_TRUE(batch.contains(second));
    EXPECT_LT(batch.indexOf(first), batch.indexOf(second));
    EXPECT_LT(batch.indexOf(second), batch.lastIndexOf(first));
    for (const QString &path : batch)
        EXPECT_TRUE(path == first || path == second) << path.toStdString();
}

TEST(FileWatcherTest, BatchIsCutTheLatencyAfterItsFirstChange)
{
    // A file written again and again still reaches the program: the batch
    // does not wait for the changes to stop.
    constexpr auto latency = 400ms;
    WatchedFolder watched(latency);
    auto &[dir, batches, watcher] = watched;

    // With writes at about 0, 200 and 600 ms and a 400 ms latency, the batch cut at about 400 ms
    // holds the first two files and the third write starts a second batch.
    const qint64 firstChangeAtMs = batches.clock.elapsed();
    test::writeFile(file(dir, "Bookmarks"), "1");
    QTest::qWait(200);
    test::writeFile(file(dir, "places.sqlite"), "2");
    QTest::qWait(400);
    test::writeFile(file(dir, "Bookmarks.plist"), "3");
    QTest::qWait(2 * int(latency.count()));

    ASSERT_EQ(batches.paths.size(), 2);
    EXPECT_LT(batches.arrivedAtMs[0] - firstChangeAtMs, 550);
    EXPECT_TRUE(batches.paths[0].contains(file(dir, "Bookmarks")));
    EXPECT_TRUE(batches.paths[0].contains(file(dir, "places.sqlite")));
    // The second batch holds only Bookmarks.plist, repeated as often as it was reported.
    EXPECT_EQ(batches.paths[1], QStringList(batches.paths[1].size(), file(dir, "Bookmarks.plist")));
}

TEST(FileWatcherTest, EachWayABrowserSavesIsSeen)
{
    // prepare runs before the watcher starts, so its changes are never seen; change runs after.
    struct Case {
        const char *name;
        std::function<void(const QTemporaryDir &watched, const QTemporaryDir &elsewhere)> prepare;
        std::function<void(const QTemporaryDir &watched, const QTemporaryDir &elsewhere)> change;
        // An empty expected stands for the watched folder's own path.
        QString expected; // under the watched folder; empty: the folder itself
    };
    const auto existingFile = [](const QTemporaryDir &watched, const QTemporaryDir &) {
        test::writeFile(file(watched, "Bookmarks"), "old");
    };
    const auto nothing = [](const QTemporaryDir &, const QTemporaryDir &) {};
    const Case cases[] = {
        {"atomic replacement by rename", existingFile,
         [](const QTemporaryDir &watched, const QTemporaryDir &) {
             // QSaveFile writes a temporary file and renames it over Bookmarks on commit.
             QSaveFile save(file(watched, "Bookmarks"));
             ASSERT_TRUE(save.open(QIODevice::WriteOnly));
             save.write("new");
             ASSERT_TRUE(save.commit());
         },
         "Bookmarks"},
        {"rewrite in place", existingFile,
         [](const QTemporaryDir &watched, const QTemporaryDir &) { test::writeFile(file(watched, "Bookmarks"), "new"); },
         "Bookmarks"},
        {"new file", nothing,
         [](const QTemporaryDir &watched, const QTemporaryDir &) { test::writeFile(file(watched, "Bookmarks"), "new"); },
         "Bookmarks"},
        {"deletion", existingFile,
         [](const QTemporaryDir &watched, const QTemporaryDir &) { ASSERT_TRUE(QFile::remove(file(watched, "Bookmarks"))); },
         "Bookmarks"},
        {"modification time only", existingFile,
         [](const QTemporaryDir &watched, const QTemporaryDir &) {
             QFile touched(file(watched, "Bookmarks"));
             ASSERT_TRUE(touched.open(QIODevice::ReadOnly));
             // Moves only the modification time, one minute ahead, without writing content.
             ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60),
                                             QFileDevice::FileModificationTime));
         },
         "Bookmarks"},
        {"moved in from another folder",
         [](const QTemporaryDir &, const QTemporaryDir &elsewhere) { test::writeFile(file(elsewhere, "staged"), "new"); },
         [](const QTemporaryDir &watched, const QTemporaryDir &elsewhere) {
             ASSERT_TRUE(QFile::rename(file(elsewhere, "staged"), file(watched, "Bookmarks")));
         },
         "Bookmarks"},
        {"moved away", existingFile,
         [](const QTemporaryDir &watched, const QTemporaryDir &elsewhere) {
             ASSERT_TRUE(QFile::rename(file(watched, "Bookmarks"), file(elsewhere, "Bookmarks")));
         },
         "Bookmarks"},
        {"the folder itself removed", nothing,
         [](const QTemporaryDir &watched, const QTemporaryDir &) { ASSERT_TRUE(QDir(watched.path()).removeRecursively()); },
         {}},
    };
    // Each case gets fresh folders and a fresh watcher; only its first batch is checked.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir watched;
        QTemporaryDir elsewhere;
        c.prepare(watched, elsewhere);
        FileWatcher watcher({watched.path()}, kShortLatency);
        Batches batches;
        watcher.setCallback(batches.callback());
        watcher.start();
        c.change(watched, elsewhere);
        ASSERT_TRUE(batches.waitForFirst());
        const QString expected = c.expected.isEmpty() ? watched.path() : file(watched, c.expected);
        EXPECT_TRUE(batches.paths[0].contains(expected)) << batches.paths[0].join(u' ').toStdString();
    }
}

TEST(FileWatcherTest, ChangesInOtherFoldersAreNotReported)
{
    QTemporaryDir watched;
    QTemporaryDir other;
    // The subfolder is made before the watcher starts, so only the later write inside it is
    // tested.
    QDir(watched.path()).mkdir("Default");
    FileWatcher watcher({watched.path()}, kShortLatency);
    Batches batches;
    watcher.setCallback(batches.callback());
    watcher.start();

    test::writeFile(file(other, "Bookmarks"), "{}");
    test::writeFile(file(watched, "Default/Bookmarks"), "{}"); // below a watched folder, not in it
    // Three latencies give any batch ample time to come before the list is checked.
    QTest::qWait(3 * int(kShortLatency.count()));
    EXPECT_TRUE(batches.paths.isEmpty());
}

TEST(FileWatcherTest, StoppedOrDestroyedWatcherDeliversNothing)
{
    QTemporaryDir dir;
    Batches batches;
    FileWatcher stopped({dir.path()}, kShortLatency);
    stopped.setCallback(batches.callback());
    stopped.start();
    auto destroyed = std::make_unique<FileWatcher>(QStringList{dir.path()}, kShortLatency);
    destroyed->setCallback(batches.callback());
    destroyed->start();

    test::writeFile(file(dir, "Bookmarks"), "{}");
    // After the settle, a batch is pending in each watcher when it is stopped or destroyed.
    settle(); // both have a batch pending now
    stopped.stop();
    destroyed.reset();
    EXPECT_FALSE(stopped.isRunning());
    QTest::qWait(3 * int(kShortLatency.count()));
    // A batch still pending is dropped by stop and by destruction alike.
    EXPECT_TRUE(batches.paths.isEmpty());

    // Started again, it reports only what happens from then on.
    stopped.start();
    ASSERT_TRUE(stopped.isRunning());
    test::writeFile(file(dir, "places.sqlite"), "x");
    ASSERT_TRUE(batches.waitForFirst());
    QTest::qWait(2 * int(kShortLatency.count()));
    ASSERT_EQ(batches.paths.size(), 1);
    // The write made before the restart must not reappear in the new batch.
    EXPECT_FALSE(batches.paths[0].contains(file(dir, "Bookmarks")));
    EXPECT_TRUE(batches.paths[0].contains(file(dir, "places.sqlite")));
}

TEST(FileWatcherTest, CallbackMayDestroyTheWatcher)
{
    QTemporaryDir dir;
    int calls = 0;
    auto watcher = std::make_unique<FileWatcher>(QStringList{dir.path()}, kShortLatency);
    watcher->setCallback([&](const QStringList &) {
        ++calls;
        // Destroying the watcher from inside its own callback must end further calls without a
        // crash.
        watcher.reset();
    });
    watcher->start();
    test::writeFile(file(dir, "Bookmarks"), "{}");
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 5000));
    test::writeFile(file(dir, "Bookmarks"), "[]");
    QTest::qWait(3 * int(kShortLatency.count()));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(watcher, nullptr);
}

TEST(FileWatcherTest, StartFailsSilentlyWhenNothingCanBeWatched)
{
    QTemporaryDir dir;
    test::writeFile(file(dir, "Bookmarks"), "{}");
    // Neither path is an existing folder: one is missing and the other is a file; no latency is
    // given, so the default applies.
    FileWatcher missing({file(dir, "missing"), file(dir, "Bookmarks")});
    missing.start();
    EXPECT_FALSE(missing.isRunning());
    // Stopping a watcher that never ran leaves it not running.
    missing.stop();
    EXPECT_FALSE(missing.isRunning());

    // One folder that cannot be watched does not stop the others.
    FileWatcher partly({file(dir, "missing"), dir.path()}, kShortLatency);
    Batches batches;
    partly.setCallback(batches.callback());
    partly.start();
    ASSERT_TRUE(partly.isRunning());
    test::writeFile(file(dir, "Bookmarks"), "[]");
    ASSERT_TRUE(batches.waitForFirst());
    EXPECT_TRUE(batches.paths[0].contains(file(dir, "Bookmarks")));
}

TEST(FileWatcherTest, LostEventsReportTheWatchedFolder)
{
    bool ok = false;
    // Skipped if the queue limit cannot be read or is above 65536.
    const int queueLimit = QString::fromLatin1(test::readFile("/proc/sys/fs/inotify/max_queued_events")).trimmed().toInt(&ok);
    if (!ok || queueLimit > 65536)
        GTEST_SKIP() << "the kernel's event queue is too long to fill quickly";

    WatchedFolder watched;
    auto &[dir, batches, watcher] = watched;
    // Each new file queues two events (created, closed after writing); the
    // watcher reads none of them until the loop runs again.
    for (int i = 0; i <= queueLimit / 2; ++i) {
        QFile created(file(dir, QString::number(i)));
        ASSERT_TRUE(created.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(batches.waitForFirst());
    // Lost events are reported as a change of the watched folder itself.
    EXPECT_TRUE(batches.paths[0].contains(dir.path()));
}

TEST(FileWatcherTest, IdleWatcherRunsNoTimerAndWakesForNothing)
{
    WatchedFolder watched;
    auto &[dir, batches, watcher] = watched;

    {
        // Idle for half a second, the watcher causes no timer event and no socket wake-up.
        EventCounter timers(QEvent::Timer);
        EventCounter wakeUps(QEvent::SockAct);
        QTest::qWait(500);
        EXPECT_EQ(timers.count, 0);
        EXPECT_EQ(wakeUps.count, 0);
    }
    test::writeFile(file(dir, "Bookmarks"), "{}");
    ASSERT_TRUE(batches.waitForFirst());
    // After its batch is delivered, no timer keeps running.
    EventCounter timers(QEvent::Timer);
    QTest::qWait(500);
    EXPECT_EQ(timers.count, 0);
    EXPECT_EQ(batches.paths.size(), 1);
}

TEST(FileWatcherTest, DefaultLatencyIsTwoSeconds)
{
    QTemporaryDir dir;
    Batches batches;
    FileWatcher watcher({dir.path()});
    watcher.setCallback(batches.callback());
    watcher.start();

    const qint64 changedAtMs = batches.clock.elapsed();
    test::writeFile(file(dir, "Bookmarks"), "{}");
    // The wait allows 6000 ms; the delay must fall from 1998 to 2799 ms.
    ASSERT_TRUE(batches.waitForFirst(6000));
    const qint64 delayMs = batches.arrivedAtMs[0] - changedAtMs;
    EXPECT_GE(delayMs, 1998);
    EXPECT_LT(delayMs, 2800);
}

// A profile folder restored from a copy or reset by its browser is removed
// (or moved aside) and made again; the watch follows the path, also when the
// folder's parent went too.
TEST(FileWatcherTest, AFolderRemovedAndMadeAgainIsWatchedAgain)
{
    // parent removed takes away profiles with Default inside it, and moved aside leaves
    // Default.old in its place.
    const std::pair<const char *, std::function<bool(const QString &folder)>> ways[] = {
        {"removed", [](const QString &folder) { return QDir(folder).removeRecursively(); }},
        {"parent removed", [](const QString &folder) { return QDir(QFileInfo(folder).path()).removeRecursively(); }},
        {"moved aside", [](const QString &folder) { return QDir().rename(folder, folder + ".old"); }},
    };
    for (const auto &[name, takeAway] : ways) {
        SCOPED_TRACE(name);
        QTemporaryDir home;
        const QString folder = file(home, "profiles/Default");
        ASSERT_TRUE(QDir().mkpath(folder));
        Batches batches;
        FileWatcher watcher({folder}, kShortLatency);
        watcher.setCallback(batches.callback());
        watcher.start();

        ASSERT_TRUE(takeAway(folder));
        ASSERT_TRUE(batches.waitForFirst());
        // The removal itself is reported as a change of the folder's path.
        EXPECT_TRUE(batches.paths[0].contains(folder)) << batches.paths[0].join(' ').toStdString();

        // mkpath also makes a removed parent; the settle and clear drop batches from the remaking,
        // so only the later write is checked.
        ASSERT_TRUE(QDir().mkpath(folder));
        settle();
        batches.paths.clear();
        test::writeFile(folder + "/Bookmarks", "{}");
        ASSERT_TRUE(batches.waitForFirst()) << "the new folder is not watched";
        EXPECT_TRUE(batches.paths[0].contains(folder + "/Bookmarks")) << batches.paths[0].join(' ').toStdString();
        // The watcher stays running through the removal and the remaking.
        EXPECT_TRUE(watcher.isRunning());
    }
}
