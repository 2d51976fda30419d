// What a browser holds is never lost to a pass or a write: changes a running
// Firefox keeps in its write-ahead log, changes saved while a write waits,
// writes no longer needed, the state of written profiles across a restart,
// and a newly added profile's own entries.
#include "ChromeFiles.h"
#include "EngineTearDown.h"
#include "FakeRunningApplications.h"
#include "FirefoxStandIn.h"
#include "FirefoxTestProfile.h"
#include "HubTitles.h"
#include "IsolatedSettings.h"
#include "RealChromium.h"
#include "StandInProcess.h"
#include "TemporaryHome.h"
#include "TestSupport.h"
#include "base/Clock.h"
#include "models/Identifiers.h"
#include "parsers/ParserFactory.h"
#include "platform/RunningApplications.h"
#include "state/AppViewModel.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "sync/SyncEngine.h"
#include "sync/WriteQueue.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

using namespace plovermantle;
namespace chrome = plovermantle::test::chrome;

namespace {

const QString kSet = QStringLiteral("SET");
const QString kChrome = QStringLiteral("com.google.Chrome");
const QString kFirefox = QStringLiteral("org.mozilla.firefox");

// A Chrome and a Firefox profile in one set, over a hub on a real store file
// that a test can close and open again, as a restart of the program would.
class ChangesKeptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setClock(&clock);

        chromePath = home.writeFile(".config/google-chrome/Default/Bookmarks",
                                    chrome::file({chrome::leaf("10", "Mail", "https://mail.example/")}));
        places = std::make_unique<test::Profile>(home.makeFolder(".mozilla/firefox/k.default-release"));
        places->clearBookmarks();

        open();
        viewModel->setSyncState(SyncState::active);
        context->insert(std::make_shared<ProfileSet>(ProfileSet{kSet, "Set 1"}));
        for (const auto &[bundleId, browser, profile, path] :
             {std::tuple{kChrome, "Google Chrome", "Default", chromePath},
              std::tuple{kFirefox, "Firefox", "k.default-release", places->path}}) {
            context->insert(std::make_shared<BrowserConfig>(
                BrowserConfig{bundleId + ":" + profile, bundleId, browser, profile, path, true, kSet}));
        }
        context->save();
    }

    void TearDown() override { test::tearDownAfterPasses(*engine); }

    void open()
    {
        store = std::make_unique<HubStore>(home.filePath(".local/share/Plovermantle/hub.sqlite"));
        context = std::make_unique<ModelContext>(*store);
        viewModel = std::make_unique<AppViewModel>(writeQueue);
        viewModel->setFullDiskAccessGranted(true);
        engine = std::make_unique<SyncEngine>(*context, *viewModel, writeQueue);
    }

    void forgetPendingWrites()
    {
        for (const QString &path : {chromePath, places->path})
            writeQueue.removePendingWrites(path);
        QCoreApplication::processEvents();
    }

    // The program quits and starts again: what it kept in memory is gone.
    void restart()
    {
        forgetPendingWrites();
        engine.reset();
        viewModel.reset();
        context.reset();
        store.reset();
        open();
    }

    // A pass a second later; the writes' reports and states land after it.
    void pass(const QStringList &changedPaths = {})
    {
        clock.advance(1.0);
        engine->executeSync(changedPaths);
        engine->finishPasses();
        QCoreApplication::processEvents();
    }

    BrowserConfigPtr config(const QString &bundleId)
    {
        for (const BrowserConfigPtr &config : context->fetchAll<BrowserConfig>()) {
            if (config->bundleId == bundleId)
                return config;
        }
        return nullptr;
    }

    QStringList hubTitles() { return test::hubTitles(*context); }

    // The titles of a profile's file as it reads now (the deletion folder's
    // entries are not read).
    QStringList titlesIn(const QString &bundleId)
    {
        QStringList titles;
        for (const BookmarkNode &node : makeParser(*config(bundleId))->read())
            titles << node.title;
        titles.sort();
        return titles;
    }

    QStringList chromeDeletionFolder() const
    {
        QStringList titles;
        const QJsonArray other = chrome::roots(test::readFile(chromePath))["other"].toObject()["children"].toArray();
        for (const QJsonValue &entry : other) {
            if (entry.toObject()["name"].toString() != kDeletionFolderTitle)
                continue;
            for (const QJsonValue &deleted : entry.toObject()["children"].toArray())
                titles << deleted.toObject()["name"].toString();
        }
        return titles;
    }

    void browserRuns(const QString &bundleId) { running->running.insert(bundleId); }
    // The browser quits: the queue hears of it and flushes.
    void browserQuits(const QString &bundleId)
    {
        running->running.remove(bundleId);
        running->quit();
        QCoreApplication::processEvents();
        writeQueue.finishWrites();
        QCoreApplication::processEvents();
    }

    test::TemporaryHome home;
    test::IsolatedSettings settings;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    test::LogCapture log;
    test::FakeRunningApplications *running = nullptr;
    // Outlives the restarts, which drop its pending writes.
    WriteQueue writeQueue{test::keptFake(running)};
    QString chromePath;
    std::unique_ptr<test::Profile> places;
    std::unique_ptr<HubStore> store;
    std::unique_ptr<ModelContext> context;
    std::unique_ptr<AppViewModel> viewModel;
    std::unique_ptr<SyncEngine> engine;
};

// Firefox keeps recent changes in places.sqlite-wal: places.sqlite's bytes and
// time say nothing while it runs, yet the read sees the change.
TEST_F(ChangesKeptTest, ABookmarkARunningFirefoxKeepsInItsLogIsImportedNotDeleted)
{
    pass();
    ASSERT_EQ(titlesIn(kFirefox), QStringList({"Mail"}));
    restart(); // the first pass after a start is one of the passes that found it deleted

    test::FirefoxStandIn firefox(*places);
    browserRuns(kFirefox);
    firefox.addBookmark(test::kToolbar, 1, "Added in Firefox", "https://added.example/");
    log.clear();
    pass();

    EXPECT_EQ(hubTitles(), QStringList({"Added in Firefox", "Mail"})) << test::lines(log.lines());
    EXPECT_EQ(log.lines().filter("Delete: ").join('\n'), "");
    EXPECT_EQ(titlesIn(kChrome), QStringList({"Added in Firefox", "Mail"}));

    firefox.quit();
    browserQuits(kFirefox);
    pass();
    EXPECT_EQ(titlesIn(kFirefox), QStringList({"Added in Firefox", "Mail"}));
}

// A pass finds a profile equal to what it saw last time without parsing it
// again only while its bytes are the same: the check costs nothing then.
TEST_F(ChangesKeptTest, AProfileThatDiffersFromWhatWasSeenTriggersWhateverItsTimeSays)
{
    pass();
    const QDateTime modified = QFileInfo(chromePath).lastModified();
    test::writeFile(chromePath, chrome::file({chrome::leaf("10", "Mail", "https://mail.example/"),
                                              chrome::leaf("11", "Quiet", "https://quiet.example/")}));
    QFile file(chromePath);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    pass();
    EXPECT_EQ(hubTitles(), QStringList({"Mail", "Quiet"})) << test::lines(log.lines());
    EXPECT_EQ(titlesIn(kFirefox), QStringList({"Mail", "Quiet"}));
}

// A write waits while its browser runs; what the browser saves meanwhile
// must not be overwritten by the hub's older tree.
TEST_F(ChangesKeptTest, AQueuedWriteIsDroppedWhenTheFileChangedBeforeItWasDue)
{
    pass();
    browserRuns(kChrome);
    places->addBookmark(test::kToolbar, 1, "From Firefox", "https://firefox.example/");
    pass({places->path});
    ASSERT_EQ(writeQueue.pendingWrites().size(), 1u);

    // Chromium saves a new bookmark just before it quits.
    test::writeFile(chromePath, chrome::file({chrome::leaf("10", "Mail", "https://mail.example/"),
                                              chrome::leaf("11", "Saved at quit", "https://saved.example/")}));
    log.clear();
    browserQuits(kChrome);

    EXPECT_EQ(log.lines().filter("Successfully wrote to com.google.Chrome").join('\n'), "")
        << "the write went out over the browser's own save";
    EXPECT_EQ(titlesIn(kChrome), QStringList({"Mail", "Saved at quit"}));
    // A pass runs instead, and with it both changes reach both profiles.
    EXPECT_TRUE(QTest::qWaitFor([&] { return titlesIn(kChrome).size() == 3 && titlesIn(kFirefox).size() == 3; }, 3000))
        << test::lines(log.lines());
    EXPECT_EQ(titlesIn(kChrome), QStringList({"From Firefox", "Mail", "Saved at quit"}));
    EXPECT_EQ(titlesIn(kFirefox), QStringList({"From Firefox", "Mail", "Saved at quit"}));
    EXPECT_EQ(chromeDeletionFolder(), QStringList());
}

// The same with a real process standing in for the browser, found by the
// program's own scan of the running applications.
TEST_F(ChangesKeptTest, AWriteHeldByARealProcessIsDroppedWhenTheFileChanged)
{
    pass();
    writeQueue.setRunningApplications(createRunningApplications());
    test::StandInProcess chromium(home.makeFolder("opt/chrome"), "chrome");
    places->addBookmark(test::kToolbar, 1, "From Firefox", "https://firefox.example/");
    pass({places->path});
    ASSERT_EQ(writeQueue.pendingWrites().size(), 1u);

    test::writeFile(chromePath, chrome::file({chrome::leaf("10", "Mail", "https://mail.example/"),
                                              chrome::leaf("11", "Saved at quit", "https://saved.example/")}));
    chromium.end();
    EXPECT_TRUE(QTest::qWaitFor([&] { return titlesIn(kChrome).size() == 3; }, 8000)) << test::lines(log.lines());
    EXPECT_EQ(titlesIn(kChrome), QStringList({"From Firefox", "Mail", "Saved at quit"}));
    EXPECT_EQ(chromeDeletionFolder(), QStringList());
}

// "Add: X" waits for a running Chrome; X is then deleted in Firefox: the
// pass that finds Chrome equal to the hub takes the write back.
TEST_F(ChangesKeptTest, AWriteNoLongerNeededIsDropped)
{
    pass();
    browserRuns(kChrome);
    const qint64 row = places->addBookmark(test::kToolbar, 1, "Short-lived", "https://short.example/");
    pass({places->path});
    ASSERT_EQ(writeQueue.pendingWrites().size(), 1u);

    places->exec(QStringLiteral("DELETE FROM moz_bookmarks WHERE id = %1").arg(row).toUtf8().constData());
    pass({places->path});
    EXPECT_TRUE(writeQueue.pendingWrites().empty());
    const QByteArray before = test::readFile(chromePath);
    log.clear();
    browserQuits(kChrome);
    EXPECT_EQ(test::readFile(chromePath), before);
    EXPECT_EQ(log.lines().filter("Successfully wrote").join('\n'), "");
}

// Once a write lands, the profile holds what was written; that is what it
// has been seen to hold, also after a restart.
TEST_F(ChangesKeptTest, ADeletionMadeWhileTheProgramWasClosedStaysDeleted)
{
    pass();
    ASSERT_EQ(titlesIn(kFirefox), QStringList({"Mail"}));

    restart();
    places->exec("DELETE FROM moz_bookmarks WHERE title = 'Mail'");
    pass({places->path});

    EXPECT_EQ(hubTitles(), QStringList()) << test::lines(log.lines());
    EXPECT_EQ(titlesIn(kFirefox), QStringList());
    EXPECT_EQ(titlesIn(kChrome), QStringList());
    EXPECT_EQ(chromeDeletionFolder(), QStringList({"Mail"}));
}

// A write that lands long after the pass that queued it leaves the file newer
// than the profile's last sync; the profile is not taken for changed for it.
TEST_F(ChangesKeptTest, AWrittenProfileIsNotTakenForChangedByItsNewTime)
{
    setClock(nullptr); // the files' times and the program's now must agree here
    browserRuns(kFirefox);
    pass();
    QTest::qWait(1200);
    browserQuits(kFirefox);
    ASSERT_EQ(titlesIn(kFirefox), QStringList({"Mail"}));
    restart();
    log.clear();
    pass();
    EXPECT_EQ(log.lines().filter("file changed while app closed").join('\n'), "");
    EXPECT_EQ(log.lines().filter("Treating as triggering").join('\n'), "") << "a restart found the profiles changed";
}

// The same bookmark added in both browsers: the pass that imports it finds
// both equal to the hub and has nothing else to store, yet what it saw of
// them must outlive a restart.
TEST_F(ChangesKeptTest, WhatAPassSawOfTheProfilesIsStoredByThatPass)
{
    pass();
    test::writeFile(chromePath, chrome::file({chrome::leaf("10", "Mail", "https://mail.example/"),
                                              chrome::leaf("11", "New", "https://new.example/")}));
    places->addBookmark(test::kToolbar, 1, "New", "https://new.example/");
    pass({chromePath, places->path});
    ASSERT_EQ(hubTitles(), QStringList({"Mail", "New"}));

    restart();
    for (const QString &bundleId : {kChrome, kFirefox}) {
        SCOPED_TRACE(bundleId.toStdString());
        QStringList seen;
        for (const BookmarkNode &node : *config(bundleId)->observedStateData)
            seen << node.title;
        seen.sort();
        EXPECT_EQ(seen, QStringList({"Mail", "New"}));
    }
    log.clear();
    pass();
    EXPECT_EQ(log.lines().filter("holds changes").join('\n'), "");
}

// A mass deletion goes out, the program restarts, and the user restores the
// Firefox backup from before it: the restored bookmarks come back everywhere.
TEST_F(ChangesKeptTest, ARestoredBackupIsNotUndoneByTheNextPass)
{
    test::writeFile(chromePath, chrome::file({chrome::leaf("10", "Mail", "https://mail.example/"),
                                              chrome::leaf("11", "Maps", "https://maps.example/"),
                                              chrome::leaf("12", "Music", "https://music.example/")}));
    pass();
    ASSERT_EQ(titlesIn(kFirefox), QStringList({"Mail", "Maps", "Music"}));

    test::writeFile(chromePath, chrome::file({chrome::leaf("10", "Mail", "https://mail.example/")}));
    pass({chromePath});
    ASSERT_EQ(titlesIn(kFirefox), QStringList({"Mail"}));

    restart();
    const QByteArray before = test::readFile(places->path + ".backup.1");
    test::writeFile(places->path, before);
    QFile::remove(places->path + "-wal");
    QFile::remove(places->path + "-shm");
    pass();
    EXPECT_EQ(titlesIn(kFirefox), QStringList({"Mail", "Maps", "Music"})) << test::lines(log.lines());
    EXPECT_EQ(titlesIn(kChrome), QStringList({"Mail", "Maps", "Music"}));
}

// The hub keeps no empty folder, so none reaches another profile; the profile
// that holds one keeps it where it is, on its first pass and every pass after,
// and no write is made for it alone.
TEST_F(ChangesKeptTest, AnEmptyFolderStaysWhereItIsInItsOwnProfileOnly)
{
    test::writeFile(chromePath, chrome::file({chrome::leaf("9", "z", "https://z.example/"), chrome::folder("10", "Empty"),
                                              chrome::leaf("11", "a", "https://a.example/")}));
    pass();
    EXPECT_TRUE(log.contains("SyncEngine [Export]: Newly added profile Google Chrome (Default) - keeping local item "
                             "Empty instead of deleting it")) << test::lines(log.lines());
    EXPECT_EQ(chromeDeletionFolder(), QStringList());
    EXPECT_EQ(titlesIn(kChrome), QStringList({"Empty", "a", "z"}));
    EXPECT_EQ(titlesIn(kFirefox), QStringList({"a", "z"}));
    const QByteArray chromeAfterFirstSync = test::readFile(chromePath);

    log.clear();
    pass();
    EXPECT_EQ(log.lines().filter("SyncEngine [").join('\n'), "");
    EXPECT_EQ(log.lines().filter("Successfully wrote").join('\n'), "");
    EXPECT_EQ(test::readFile(chromePath), chromeAfterFirstSync);

    // A write made for another reason keeps it after the entry it followed.
    places->addBookmark(test::kToolbar, 2, "From Firefox", "https://firefox.example/");
    pass({places->path});
    const QJsonArray bar = chrome::roots(test::readFile(chromePath))["bookmark_bar"].toObject()["children"].toArray();
    QStringList order;
    for (const QJsonValue &entry : bar)
        order << entry.toObject()["name"].toString();
    EXPECT_EQ(order, QStringList({"z", "Empty", "a", "From Firefox"})) << test::lines(log.lines());
    EXPECT_EQ(chromeDeletionFolder(), QStringList());
    log.clear();
    pass();
    EXPECT_EQ(log.lines().filter("SyncEngine [").join('\n'), "");
    if (test::chromiumInstalled())
        test::expectChromiumLoadsAsWritten(home.filePath(".config/google-chrome"));
}

} // namespace
