// A profile set whose Chrome-family bar holds two folders of one title, the
// first empty, beside another Chrome-family profile and Firefox. The empty
// folder never reaches the hub; once the first pass's writes have landed,
// every profile reads as the hub, and no later pass writes anything, also
// after the engine is started again over the same store.
#include "ChromeFiles.h"
#include "FakeRunningApplications.h"
#include "FirefoxTestProfile.h"
#include "IsolatedSettings.h"
#include "TemporaryHome.h"
#include "TestSupport.h"
#include "core/Clock.h"
#include "core/Identifiers.h"
#include "core/SyncEngine.h"
#include "core/WriteQueue.h"
#include "state/AppViewModel.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

using namespace plovermantle;
namespace cf = plovermantle::test::chrome;

namespace {

const QString kSet = QStringLiteral("SET");

// The store, its context, the application state and the engine of one run of
// the program.
struct Session {
    explicit Session(const QString &storePath) : store(storePath), context(store), engine(context, viewModel)
    {
        viewModel.setSyncState(SyncState::active);
    }

    HubStore store;
    ModelContext context;
    AppViewModel viewModel;
    SyncEngine engine;
};

class RepeatedSiblingsSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        setClock(&clock);
        WriteQueue::shared().setRunningApplications(std::make_unique<test::FakeRunningApplications>());

        // The bar: folder "A" (empty), then folder "A" holding one page.
        chrome = home.writeFile(".config/google-chrome/Default/Bookmarks",
                                cf::file({cf::folder("4", "A"),
                                          cf::folder("5", "A", {cf::leaf("6", "Page", "https://page.example/")})},
                                         {cf::leaf("7", "Recipes", "https://recipes.example/")}));
        chromium = home.writeFile(".config/chromium/Default/Bookmarks",
                                  cf::file({cf::leaf("4", "Mail", "https://mail.example/")}));
        places = std::make_unique<test::Profile>(home.makeFolder(".mozilla/firefox/s.default-release"));
        places->clearBookmarks();
        places->addBookmark(test::kToolbar, 0, "Docs", "https://docs.example/");

        session = std::make_unique<Session>(storePath);
        session->context.insert(std::make_shared<ProfileSet>(ProfileSet{kSet, "Set 1"}));
        addProfile("com.google.Chrome", "Google Chrome", chrome);
        addProfile("org.chromium.Chromium", "Chromium", chromium);
        addProfile("org.mozilla.firefox", "Firefox", places->path);
        session->context.save();
    }

    void TearDown() override
    {
        for (const QString &path : files())
            WriteQueue::shared().removePendingWrites(path);
        session.reset();
        setClock(nullptr);
    }

    void addProfile(const QString &bundleId, const QString &browser, const QString &path)
    {
        session->context.insert(std::make_shared<BrowserConfig>(
            BrowserConfig{bundleId + ":Default", bundleId, browser, "Default", path, true, kSet}));
    }

    QStringList files() const { return {chrome, chromium, places->path}; }

    // The program quits and starts again over the same store.
    void restart()
    {
        session.reset();
        session = std::make_unique<Session>(storePath);
    }

    // A pass a second later; the writes' reports and written states follow.
    void pass(const QStringList &changedPaths)
    {
        clock.advance(1.0);
        session->engine.executeSync(changedPaths);
        QCoreApplication::processEvents();
    }

    QStringList hubIds()
    {
        QStringList ids;
        for (const BookmarkNodePtr &node : session->context.fetchAll<BookmarkNode>())
            ids << stripProfileSetPrefix(node->id);
        ids.sort();
        return ids;
    }

    // Every live file and every backup beside it, by name, with its bytes.
    QMap<QString, QByteArray> filesOnDisk() const
    {
        QMap<QString, QByteArray> result;
        for (const QString &path : files()) {
            const QFileInfo live(path);
            for (const QFileInfo &file : live.dir().entryInfoList({live.fileName() + "*"}, QDir::Files))
                result.insert(file.filePath(), test::readFile(file.filePath()));
        }
        return result;
    }

    // A pass that finds every profile equal to the hub: nothing imported,
    // nothing out of sync or out of order, nothing written or backed up.
    void expectSettled(const QStringList &changedPaths, const char *when)
    {
        SCOPED_TRACE(when);
        const QStringList ids = hubIds();
        const QMap<QString, QByteArray> before = filesOnDisk();
        log.clear();
        pass(changedPaths);
        EXPECT_EQ(log.lines().filter("SyncEngine [").join('\n'), "");
        EXPECT_EQ(log.lines().filter("Successfully wrote").join('\n'), "");
        EXPECT_TRUE(WriteQueue::shared().pendingWrites().empty());
        EXPECT_EQ(hubIds(), ids);
        EXPECT_EQ(filesOnDisk().keys(), before.keys());
        EXPECT_TRUE(filesOnDisk() == before);
    }

    test::TemporaryHome home;
    test::IsolatedSettings settings;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    const QString storePath = home.filePath(".local/share/Plovermantle/hub.sqlite");
    test::LogCapture log;
    QString chrome, chromium;
    std::unique_ptr<test::Profile> places;
    std::unique_ptr<Session> session;
};

TEST_F(RepeatedSiblingsSync, TheSetSettlesAfterTheFirstWritesAndStaysSettledAcrossRestarts)
{
    pass({});
    EXPECT_EQ(log.lines().filter("Successfully wrote").size(), 3) << test::lines(log.lines());
    EXPECT_EQ(hubIds(), (QStringList{"bookmark_bar:A", "bookmark_bar:A:page.example", "bookmark_bar:docs.example",
                                     "bookmark_bar:mail.example", "other:recipes.example"}));

    expectSettled({}, "the next pass");
    restart();
    expectSettled({}, "the first pass after a restart");
    expectSettled(files(), "a pass that reads every file again");
    restart();
    expectSettled(files(), "a pass after a second restart that reads every file again");
}

} // namespace
