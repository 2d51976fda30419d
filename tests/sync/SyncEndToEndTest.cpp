#include "ChromeFiles.h"
#include "EngineTearDown.h"
#include "FakeRunningApplications.h"
#include "FirefoxTestProfile.h"
#include "IsolatedSettings.h"
#include "SafariTestFiles.h"
#include "TemporaryHome.h"
#include "TestSupport.h"
#include "base/Clock.h"
#include "models/Identifiers.h"
#include "parsers/ParserFactory.h"
#include "state/AppViewModel.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "sync/ProfileWatch.h"
#include "sync/SyncEngine.h"
#include "sync/WriteQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace plovermantle;
namespace chrome = plovermantle::test::chrome;
namespace safari = plovermantle::test::safari;

namespace {

const QString kSet = QStringLiteral("SET");

QString uuid(int n)
{
    return QStringLiteral("6A1F0000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Applies `edit` to every entry of a Chrome-family tree, depth first; an entry
// the edit empties is dropped with everything below it.
QJsonArray editEntries(const QJsonArray &entries, const std::function<void(QJsonObject &)> &edit)
{
    QJsonArray result;
    for (const QJsonValue &value : entries) {
        QJsonObject entry = value.toObject();
        edit(entry);
        if (entry.isEmpty())
            continue;
        if (entry.contains("children"))
            entry["children"] = editEntries(entry["children"].toArray(), edit);
        result.append(entry);
    }
    return result;
}

// One Chrome, one Firefox and one Safari profile in a temporary home, all in
// one profile set, with a hub and an engine over them. No browser runs, so a
// queued write goes out during the pass that queues it.
class SyncEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setClock(&clock);
        viewModel.setSyncState(SyncState::active);
        viewModel.setFullDiskAccessGranted(true);
        context.insert(std::make_shared<ProfileSet>(ProfileSet{kSet, "Set 1"}));

        chromeProfile = addProfile("com.google.Chrome", "Google Chrome", "Default",
                                   home.writeFile(".config/google-chrome/Default/Bookmarks", chrome::file(
                                       {chrome::folder("10", "News", {chrome::leaf("11", "Paper", "https://paper.example/")}),
                                        chrome::leaf("12", "Mail", "https://mail.example/")},
                                       {chrome::leaf("13", "Recipes", "https://recipes.example/")},
                                       {chrome::leaf("14", "Find my phone", "https://phone.example/")})));

        // Firefox's own menu folder, plus one bookmark on the toolbar and one
        // in the unfiled folder.
        const QString firefoxFolder = home.makeFolder(".mozilla/firefox/e2e.default-release");
        places = std::make_unique<test::Profile>(firefoxFolder);
        places->addBookmark(test::kToolbar, 0, "Docs", "https://docs.example/");
        places->addBookmark(test::kUnfiled, 0, "Later", "https://later.example/");
        firefoxProfile = addProfile("org.mozilla.firefox", "Firefox", "e2e.default-release", places->path);

        const QString safariPath = home.filePath("Library/Safari/Bookmarks.plist");
        home.makeFolder("Library/Safari");
        safari::save(safariPath, safari::root(safari::list(
            safari::folder("BookmarksBar", uuid(1), safari::list(safari::bookmark("Wiki", "https://wiki.example/", uuid(2)))),
            safari::folder("BookmarksMenu", uuid(3), safari::list(safari::bookmark("Shop", "https://shop.example/", uuid(4)))))));
        safariProfile = addProfile("com.apple.Safari", "Safari", "Default", safariPath);
        context.save();
    }

    void TearDown() override { test::tearDownAfterPasses(engine); }

    BrowserConfigPtr addProfile(const QString &bundleId, const QString &browser, const QString &profile,
                                const QString &path)
    {
        auto config = std::make_shared<BrowserConfig>(
            BrowserConfig{bundleId + ":" + profile, bundleId, browser, profile, path, true, kSet});
        context.insert(config);
        return config;
    }

    QStringList allPaths() const
    {
        return {chromeProfile->bookmarkFilePath, firefoxProfile->bookmarkFilePath, safariProfile->bookmarkFilePath};
    }

    // A pass a second later, as the watcher would start it for these files.
    void pass(const QStringList &changedPaths)
    {
        clock.advance(1.0);
        engine.executeSync(changedPaths);
        engine.finishPasses();
        QCoreApplication::processEvents(); // the writes' reports and written states
    }

    static std::vector<BookmarkNode> read(const BrowserConfigPtr &config)
    {
        return makeParser(*config)->read();
    }

    // The title and the parent's title of the entry with this URL, or nothing.
    static std::optional<std::pair<QString, QString>> entry(const BrowserConfigPtr &config, const QString &url)
    {
        const std::vector<BookmarkNode> nodes = read(config);
        QHash<QString, QString> titles;
        for (const BookmarkNode &node : nodes)
            titles.insert(node.id, node.title);
        for (const BookmarkNode &node : nodes) {
            if (node.url == url)
                return std::pair{node.title, node.parentId ? titles.value(*node.parentId) : QStringLiteral("-")};
        }
        return std::nullopt;
    }

    QStringList hubIds()
    {
        QStringList ids;
        for (const BookmarkNodePtr &node : context.fetchAll<BookmarkNode>())
            ids << node->id;
        ids.sort();
        return ids;
    }

    QByteArray contents(const BrowserConfigPtr &config) const
    {
        QByteArray bytes = test::readFile(config->bookmarkFilePath);
        QFile log(config->bookmarkFilePath + "-wal"); // what Firefox's log still holds
        if (log.open(QIODevice::ReadOnly))
            bytes += log.readAll();
        return bytes;
    }

    // Every profile equals the hub: a pass that imports all three files again
    // changes nothing in the hub, finds no difference, records and writes
    // nothing.
    void expectConverged(const char *when)
    {
        SCOPED_TRACE(when);
        ASSERT_TRUE(writeQueue.pendingWrites().empty());
        const QStringList ids = hubIds();
        const QList<QByteArray> before{contents(chromeProfile), contents(firefoxProfile), contents(safariProfile)};
        const qsizetype records = viewModel.diffHistory().size();
        log.clear();
        pass(allPaths());
        EXPECT_EQ(log.lines().filter("SyncEngine [").join('\n'), "");
        EXPECT_EQ(log.lines().filter("Successfully wrote").join('\n'), "");
        EXPECT_EQ(viewModel.diffHistory().size(), records);
        EXPECT_EQ(hubIds(), ids);
        EXPECT_TRUE(before == QList<QByteArray>({contents(chromeProfile), contents(firefoxProfile),
                                                 contents(safariProfile)}));
    }

    void editChrome(const std::function<void(QJsonObject &)> &edit)
    {
        QJsonObject file = QJsonDocument::fromJson(test::readFile(chromeProfile->bookmarkFilePath)).object();
        QJsonObject roots = file["roots"].toObject();
        for (const QString &root : {kBookmarkBarRoot, kOtherRoot, kSyncedRoot}) {
            QJsonObject folder = roots[root].toObject();
            folder["children"] = editEntries(folder["children"].toArray(), edit);
            roots[root] = folder;
        }
        file["roots"] = roots;
        test::writeFile(chromeProfile->bookmarkFilePath, QJsonDocument(file).toJson());
    }

    qint64 firefoxRow(const char *title)
    {
        SQLite::Database db = places->open();
        SQLite::Statement query(db, "SELECT id FROM moz_bookmarks WHERE title = ?");
        query.bind(1, title);
        return query.executeStep() ? query.getColumn(0).getInt64() : -1;
    }

    int firefoxChildren(qint64 folder)
    {
        SQLite::Database db = places->open();
        SQLite::Statement query(db, "SELECT count(*) FROM moz_bookmarks WHERE parent = ?");
        query.bind(1, static_cast<int64_t>(folder));
        query.executeStep();
        return query.getColumn(0).getInt();
    }

    void firefoxExec(const QString &sql)
    {
        places->exec(sql.toUtf8().constData());
    }

    test::TemporaryHome home;
    test::IsolatedSettings settings;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    HubStore store{home.filePath(".local/share/Plovermantle/hub.sqlite")};
    ModelContext context{store};
    WriteQueue writeQueue{std::make_unique<test::FakeRunningApplications>()};
    AppViewModel viewModel{writeQueue};
    SyncEngine engine{context, viewModel, writeQueue};
    test::LogCapture log;
    std::unique_ptr<test::Profile> places;
    BrowserConfigPtr chromeProfile, firefoxProfile, safariProfile;
};

TEST_F(SyncEndToEndTest, ChangesInOneFileReachTheOthersAndEveryPassAfterAWriteFindsThemEqual)
{
    pass({});
    EXPECT_EQ(log.lines().filter("Initial sync for").size(), 3);
    // Each file had something the others lacked.
    EXPECT_EQ(log.lines().filter("Successfully wrote").size(), 3);
    EXPECT_TRUE(hubIds().contains("SET:synced:phone.example"));
    for (const auto &config : {firefoxProfile, safariProfile}) {
        EXPECT_EQ(entry(config, "https://paper.example/"), std::pair(QString("Paper"), QString("News")));
        EXPECT_EQ(entry(config, "https://docs.example/"), std::pair(QString("Docs"), QString("-")));
        EXPECT_FALSE(entry(config, "https://phone.example/")) << "mobile bookmarks stay with the Chrome family";
    }
    EXPECT_EQ(entry(chromeProfile, "https://shop.example/"), std::pair(QString("Shop"), QString("-")));
    EXPECT_EQ(entry(chromeProfile, "https://later.example/"), std::pair(QString("Later"), QString("-")));
    // Firefox's own menu folder leads the other bookmarks, so it stays in the
    // menu and the rest goes to the unfiled folder.
    EXPECT_GT(firefoxChildren(test::kMenu), 0);
    EXPECT_GT(firefoxChildren(test::kUnfiled), 0);
    expectConverged("after the first pass");

    // Added, renamed, moved and deleted in Firefox.
    places->addBookmark(test::kToolbar, 9, "Added", "https://added.example/");
    pass({firefoxProfile->bookmarkFilePath});
    for (const auto &config : {chromeProfile, safariProfile})
        EXPECT_EQ(entry(config, "https://added.example/"), std::pair(QString("Added"), QString("-")));
    expectConverged("after an addition");

    firefoxExec("UPDATE moz_bookmarks SET title = 'Renamed' WHERE title = 'Added'");
    pass({firefoxProfile->bookmarkFilePath});
    for (const auto &config : {chromeProfile, safariProfile})
        EXPECT_EQ(entry(config, "https://added.example/"), std::pair(QString("Renamed"), QString("-")));
    expectConverged("after a rename");

    firefoxExec(QStringLiteral("UPDATE moz_bookmarks SET parent = %1, position = 9 WHERE title = 'Renamed'")
                    .arg(firefoxRow("News")));
    pass({firefoxProfile->bookmarkFilePath});
    for (const auto &config : {chromeProfile, safariProfile})
        EXPECT_EQ(entry(config, "https://added.example/"), std::pair(QString("Renamed"), QString("News")));
    expectConverged("after a move");

    firefoxExec("DELETE FROM moz_bookmarks WHERE title = 'Renamed'");
    pass({firefoxProfile->bookmarkFilePath});
    EXPECT_FALSE(entry(chromeProfile, "https://added.example/"));
    EXPECT_FALSE(entry(safariProfile, "https://added.example/"));
    // Chrome keeps what left the hub in its deletion folder, first in "other".
    const QJsonArray other = chrome::roots(test::readFile(chromeProfile->bookmarkFilePath))["other"]
                                 .toObject()["children"].toArray();
    ASSERT_FALSE(other.isEmpty());
    EXPECT_EQ(other[0].toObject()["name"].toString(), kDeletionFolderTitle);
    EXPECT_EQ(other[0].toObject()["children"].toArray()[0].toObject()["name"].toString(), "Renamed");
    expectConverged("after a deletion");
}

TEST_F(SyncEndToEndTest, ARenameInOneFileWinsOverADeletionInAnother)
{
    pass({});
    QCoreApplication::processEvents();

    editChrome([](QJsonObject &entry) {
        if (entry["name"].toString() == "Mail")
            entry["name"] = "Mail at work";
    });
    firefoxExec("DELETE FROM moz_bookmarks WHERE title = 'Mail'");
    log.clear();
    pass({chromeProfile->bookmarkFilePath, firefoxProfile->bookmarkFilePath});

    // Whichever profile is imported first, the renamed bookmark survives:
    // the deletion is refused, or the rename brings it back.
    const qsizetype refused = log.lines().filter("Rejecting deletion of Mail (SET:bookmark_bar:mail.example)").size();
    const qsizetype resurrected =
        log.lines().filter("Resurrected updated node Mail at work (SET:bookmark_bar:mail.example)").size();
    EXPECT_EQ(refused + resurrected, 1) << test::lines(log.lines());
    for (const auto &config : {chromeProfile, firefoxProfile, safariProfile})
        EXPECT_EQ(entry(config, "https://mail.example/"), std::pair(QString("Mail at work"), QString("-")));
    expectConverged("after the conflict");
}

TEST_F(SyncEndToEndTest, APassWithNothingChangedWritesAndRecordsNothing)
{
    pass({});
    expectConverged("a pass on its own");
    // Also when no file event names the profiles.
    const qsizetype records = viewModel.diffHistory().size();
    log.clear();
    pass({});
    EXPECT_EQ(log.lines().filter("SyncEngine [").join('\n'), "");
    EXPECT_EQ(log.lines().filter("Successfully wrote").join('\n'), "");
    EXPECT_EQ(viewModel.diffHistory().size(), records);
}

// Firefox stores an address the way its URL parser writes it: lower-case
// host, no default port, a path of at least "/". The hub keeps each address
// as it was read; a Firefox profile written with it reads back in Firefox's
// form and counts as equal, so nothing is written again. An address whose
// Firefox form would have another URL key (dot segments resolved) stays as
// given, keeping its entry's path id.
TEST_F(SyncEndToEndTest, AddressesFirefoxKeepsInItsOwnFormSettle)
{
    editChrome([](QJsonObject &entry) {
        if (entry["name"].toString() == "Mail")
            entry["url"] = "HTTPS://Mail.EXAMPLE:443";
        if (entry["name"].toString() == "Recipes")
            entry["url"] = "http://recipes.example:80";
        if (entry["name"].toString() == "Paper")
            entry["url"] = "https://paper.example/a/../b";
    });
    pass({});
    EXPECT_EQ(entry(firefoxProfile, "https://mail.example/"), std::pair(QString("Mail"), QString("-")));
    EXPECT_EQ(entry(firefoxProfile, "http://recipes.example/"), std::pair(QString("Recipes"), QString("-")));
    EXPECT_EQ(entry(firefoxProfile, "https://paper.example/a/../b"), std::pair(QString("Paper"), QString("News")));
    EXPECT_EQ(entry(safariProfile, "HTTPS://Mail.EXAMPLE:443"), std::pair(QString("Mail"), QString("-")));
    expectConverged("after the first pass");

    // Also when no file event names Firefox's profile.
    const QByteArray firefox = contents(firefoxProfile);
    log.clear();
    pass({});
    pass({});
    EXPECT_EQ(log.lines().filter("SyncEngine [").join('\n'), "");
    EXPECT_EQ(contents(firefoxProfile), firefox);

    // A rename in Firefox reaches the others with the address as they had it.
    firefoxExec("UPDATE moz_bookmarks SET title = 'Mail at home' WHERE title = 'Mail'");
    pass({firefoxProfile->bookmarkFilePath});
    EXPECT_EQ(entry(chromeProfile, "HTTPS://Mail.EXAMPLE:443"), std::pair(QString("Mail at home"), QString("-")));
    expectConverged("after a rename in Firefox");

    // A deletion in Firefox is one, whatever form the other profiles keep.
    firefoxExec("DELETE FROM moz_bookmarks WHERE title = 'Recipes'");
    pass({firefoxProfile->bookmarkFilePath});
    EXPECT_FALSE(entry(safariProfile, "http://recipes.example:80"));
    expectConverged("after a deletion in Firefox");
}

// --- the watcher ------------------------------------------------------------

// A real change in a watched folder starts one pass: after the watcher's 2.0 s
// batching and the engine's 1.0 s debounce. The pass's own write to the other
// profile is seen by the watcher and dropped.
TEST(SyncWatcherEndToEndTest, AFileChangeGivesOnePassAndTheOwnWriteNone)
{
    test::TemporaryHome home;
    test::IsolatedSettings settings;
    WriteQueue writeQueue{std::make_unique<test::FakeRunningApplications>()};
    HubStore store{home.filePath(".local/share/Plovermantle/hub.sqlite")};
    ModelContext context{store};
    AppViewModel viewModel{writeQueue};
    viewModel.setSyncState(SyncState::active);
    ProfileWatch watch;
    SyncEngine engine{context, viewModel, writeQueue, &watch};
    watch.setTarget(&engine);
    test::LogCapture log;

    context.insert(std::make_shared<ProfileSet>(ProfileSet{kSet, "Set 1"}));
    const QString chromePath = home.writeFile(".config/google-chrome/Default/Bookmarks", chrome::file({}));
    test::Profile places(home.makeFolder(".mozilla/firefox/w.default"));
    places.clearBookmarks();
    const auto chromeConfig = std::make_shared<BrowserConfig>(
        BrowserConfig{"com.google.Chrome:Default", "com.google.Chrome", "Google Chrome", "Default", chromePath, true, kSet});
    const auto firefoxConfig = std::make_shared<BrowserConfig>(BrowserConfig{
        "org.mozilla.firefox:w.default", "org.mozilla.firefox", "Firefox", "w.default", places.path, true, kSet});
    context.insert(chromeConfig);
    context.insert(firefoxConfig);
    context.save();

    int passes = 0;
    QElapsedTimer sinceChange;
    qint64 passAfter = -1;
    QObject::connect(&viewModel, &AppViewModel::syncStatusChanged, [&] {
        if (viewModel.syncStatus() == "Syncing...") {
            ++passes;
            passAfter = sinceChange.isValid() ? sinceChange.elapsed() : -1;
        }
    });

    // Both profiles are empty: the first pass writes nothing and starts the watch.
    engine.triggerSync({}, true);
    ASSERT_EQ(passes, 1);
    ASSERT_TRUE(log.lines().filter("Successfully wrote").isEmpty());

    sinceChange.start();
    test::writeFile(chromePath, chrome::file({chrome::leaf("10", "New", "https://new.example/")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes == 2; }, 6000));
    EXPECT_GE(passAfter, 2700);
    EXPECT_LE(passAfter, 4500) << "machine under load?";
    EXPECT_EQ(log.lines().filter("Successfully wrote to org.mozilla.firefox").size(), 1);

    // The write's own events come about 2 s later and are dropped; without
    // that a pass would follow 1 s after them.
    const QString ownWrite = "SyncEngine: Ignoring change on " + places.path + " from our own write";
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains(ownWrite); }, 4000)) << test::lines(log.lines());
    QTest::qWait(1300);
    EXPECT_EQ(passes, 2) << test::lines(log.lines());
    EXPECT_FALSE(engine.isPassScheduled());
}

} // namespace
