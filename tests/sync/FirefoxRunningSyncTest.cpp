// Real Firefox ESR keeps a bookmark added while it runs in places.sqlite-wal;
// a pass then must import it, not take it for deleted, and nothing written
// afterwards may take it away.
#include "ChromeFiles.h"
#include "FakeRunningApplications.h"
#include "FirefoxTestProfile.h"
#include "IsolatedSettings.h"
#include "RunningFirefox.h"
#include "TemporaryHome.h"
#include "TestSupport.h"
#include "parsers/ChromeParser.h"
#include "parsers/FirefoxParser.h"
#include "state/AppViewModel.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "sync/SyncEngine.h"
#include "sync/WriteQueue.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace plovermantle;
namespace chrome = plovermantle::test::chrome;

namespace {

// The id of the single profile set; both browser configs below name it, so the Chrome profile and
// the Firefox profile are synced with each other.
const QString kSet = QStringLiteral("SET");

// Collects every title and sorts it, so comparisons ignore the order a parser returns entries in;
// duplicates are kept, so an entry written twice shows up twice.
QStringList titlesOf(const std::vector<BookmarkNode> &nodes)
{
    QStringList titles;
    for (const BookmarkNode &node : nodes)
        titles << node.title;
    titles.sort();
    return titles;
}

TEST(FirefoxRunningSync, ABookmarkAddedWhileFirefoxRunsReachesTheHubAndStaysInFirefox)
{
    // The test needs a real Firefox ESR binary; without one it is skipped instead of failing.
    if (test::RunningFirefox::executable().isEmpty())
        GTEST_SKIP() << "firefox-esr is not installed";

    test::TemporaryHome home;
    test::IsolatedSettings settings;
    // Said by the test: other tests may run Firefox at the same time.
    auto fake = std::make_unique<test::FakeRunningApplications>();
    // The reference is taken before ownership moves into the write queue, so the test can still
    // tell the queue which applications are running.
    test::FakeRunningApplications &running = *fake;
    WriteQueue writeQueue(std::move(fake));
    const QString chromePath = home.writeFile(".config/google-chrome/Default/Bookmarks",
                                              chrome::file({chrome::leaf("10", "Mail", "https://mail.example/")}));
    const QString firefoxFolder = home.makeFolder(".mozilla/firefox/run.default-release");
    const test::Profile places(firefoxFolder);
    // The profile starts empty, so after the first pass its only bookmark is Chrome's "Mail".
    places.clearBookmarks();

    HubStore store(home.filePath(".local/share/Plovermantle/hub.sqlite"));
    ModelContext context(store);
    AppViewModel viewModel(writeQueue);
    viewModel.setSyncState(SyncState::active);
    SyncEngine engine(context, viewModel, writeQueue);
    test::LogCapture log;
    context.insert(std::make_shared<ProfileSet>(ProfileSet{kSet, "Set 1"}));
    context.insert(std::make_shared<BrowserConfig>(BrowserConfig{"com.google.Chrome:Default", "com.google.Chrome",
                                                                 "Google Chrome", "Default", chromePath, true, kSet}));
    context.insert(std::make_shared<BrowserConfig>(BrowserConfig{"org.mozilla.firefox:run.default-release",
                                                                 "org.mozilla.firefox", "Firefox",
                                                                 "run.default-release", places.path, true, kSet}));
    // The configs are saved before any pass, so the engine finds both profiles switched on in the
    // set.
    context.save();

    // This first pass runs with no browser marked as running, so "Mail" is written straight into
    // places.sqlite.
    engine.executeSync({});
    engine.finishPasses();
    QCoreApplication::processEvents();
    ASSERT_EQ(titlesOf(FirefoxParser(places.path).read()), QStringList({"Mail"})) << test::lines(log.lines());

    {
        // Firefox runs only inside this block; leaving the block ends it, whether or not quit()
        // succeeded.
        test::RunningFirefox firefox(firefoxFolder);
        // Without this the fake reports nothing running, and the write queue would treat Firefox's
        // database as free to write while Firefox holds it open.
        running.running.insert("org.mozilla.firefox");
        // The script inserts at index 0 of the toolbar and reports through the callback passed as
        // the last argument, either "ok" or the error text, so a failed insert shows up in the
        // assertion below.
        const QJsonValue inserted = firefox.runAsync(
            "const resolve = arguments[arguments.length - 1];"
            "const { PlacesUtils } = ChromeUtils.importESModule('resource://gre/modules/PlacesUtils.sys.mjs');"
            "PlacesUtils.bookmarks.insert({ parentGuid: PlacesUtils.bookmarks.toolbarGuid, index: 0,"
            "  url: arguments[0], title: arguments[1] }).then(() => resolve('ok'), e => resolve(String(e)));",
            QJsonArray{"https://while-running.example/", "Added while Firefox runs"});
        ASSERT_EQ(inserted.toString().toStdString(), "ok");

        // This pass reads the profile while the new bookmark may still sit in the write-ahead log,
        // not in the main database file.
        engine.executeSync({});
        engine.finishPasses();
        QCoreApplication::processEvents();
        QStringList hub;
        for (const BookmarkNodePtr &node : context.fetchAll<BookmarkNode>())
            hub << node.get()->title;
        hub.sort();
        EXPECT_EQ(hub, QStringList({"Added while Firefox runs", "Mail"})) << test::lines(log.lines());
        // Chrome receiving the bookmark shows it was imported as new, not dropped as a deletion.
        EXPECT_EQ(titlesOf(ChromeParser(chromePath).read()), QStringList({"Added while Firefox runs", "Mail"}));
        EXPECT_TRUE(firefox.quit()) << "Firefox did not quit";
        // Firefox is marked as gone before the next pass, so writes held for it can now go out.
        running.running.clear();
        running.quit();
    }

    // Whatever the queue still held goes out once Firefox has gone; a pass
    // after that finds nothing to take away.
    QCoreApplication::processEvents();
    engine.executeSync({});
    engine.finishPasses();
    QCoreApplication::processEvents();
    EXPECT_EQ(titlesOf(FirefoxParser(places.path).read()), QStringList({"Added while Firefox runs", "Mail"}))
        << test::lines(log.lines());
    // No diff record may be a deletion: titles starting with "Delete: " mark one.
    for (const DiffRecord &record : viewModel.diffHistory())
        EXPECT_FALSE(record.bookmarkTitle.startsWith("Delete: ")) << record.bookmarkTitle.toStdString();
}

} // namespace
