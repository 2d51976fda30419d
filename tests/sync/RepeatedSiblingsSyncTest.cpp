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
#include "TreeLines.h"
#include "base/Clock.h"
#include "models/BookmarkType.h"
#include "models/Identifiers.h"
#include "models/SyncState.h"
#include "parsers/ParserFactory.h"
#include "state/AppViewModel.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "sync/SyncEngine.h"
#include "sync/WriteQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <gtest/gtest.h>
#include <memory>

using namespace plovermantle;
namespace cf = plovermantle::test::chrome;

namespace {

const QString kSet = QStringLiteral("SET");

// The store, its context, the write queue, the application state and the
// engine of one run of the program; no browser runs.
struct Session {
    explicit Session(const QString &storePath)
        : store(storePath), context(store), writeQueue(std::make_unique<test::FakeRunningApplications>()),
          viewModel(writeQueue), engine(context, viewModel, writeQueue)
    {
        viewModel.setSyncState(SyncState::active);
    }

    HubStore store;
    ModelContext context;
    WriteQueue writeQueue;
    AppViewModel viewModel;
    SyncEngine engine;
};

class RepeatedSiblingsSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        setClock(&clock);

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
        session->engine.finishPasses();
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
        EXPECT_TRUE(session->writeQueue.pendingWrites().empty());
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

    // The first sync kept Chrome's own empty "A" where it was, and it stays
    // there: from then on nothing moves.
    expectSettled({}, "the next pass");
    restart();
    expectSettled({}, "the first pass after a restart");
    expectSettled(files(), "a pass that reads every file again");
    restart();
    expectSettled(files(), "a pass after a second restart that reads every file again");
}

// A hub and observed states stored by an earlier run, and the files as that
// run's writes left them.
class StoredHub : public RepeatedSiblingsSync {
protected:
    BookmarkNode node(const QString &pathId, const QString &title, const std::optional<QString> &url,
                      const std::optional<QString> &parent, int index)
    {
        return BookmarkNode{kSet + ":" + pathId, title, url, url ? BookmarkType::leaf : BookmarkType::folder,
                            parent ? std::optional<QString>(kSet + ":" + *parent) : std::nullopt, clock.now(), kSet,
                            index};
    }

    // Stores the hub's records and each profile's observed state, synced
    // after the files were last written (so none counts as changed by its
    // time), and starts the program again.
    void store(const std::vector<BookmarkNode> &records, const std::vector<BookmarkNode> &seen)
    {
        for (const BookmarkNode &record : records)
            session->context.insert(std::make_shared<BookmarkNode>(record));
        NodeMap observed;
        for (const BookmarkNode &node : seen)
            observed.insert(node.id, node);
        for (const BrowserConfigPtr &config : session->context.fetchAll<BrowserConfig>()) {
            config->lastSyncTime = clock.now().addSecs(60);
            config->observedStateData = observed;
        }
        session->context.save();
        restart();
    }

    // Each profile's entries, as "title < parent title" lines, sorted.
    QStringList entries(const QString &path)
    {
        QStringList lines;
        for (const BrowserConfigPtr &config : session->context.fetchAll<BrowserConfig>()) {
            if (config->bookmarkFilePath != path)
                continue;
            const std::vector<BookmarkNode> read = makeParser(*config)->read();
            QHash<QString, QString> titles;
            for (const BookmarkNode &entry : read)
                titles.insert(entry.id, entry.title);
            for (const BookmarkNode &entry : read)
                lines << entry.title + " < " + (entry.parentId ? titles.value(*entry.parentId) : "-");
        }
        lines.sort();
        return lines;
    }

    QStringList hubTree() { return test::hubTreeLines(session->context); }
};

// A store kept by a version that numbered repeats in reader order alone, in
// the state that version's passes left it: the hub holds the folder as
// "bookmark_bar:A:dup1" (its empty twin filtered out), every file was written
// from it and holds one folder "A", which reads as "bookmark_bar:A". Each
// profile's stored observed state is either the tree written into it (with
// the hub's ids) or the tree last read from it; the first pass after the
// change runs at start-up, or for file events naming every profile (which
// then imports each one).
class StoredBeforeTheChange : public StoredHub, public ::testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
    std::vector<BookmarkNode> tree(const QString &folderId)
    {
        return {node(folderId, "A", std::nullopt, std::nullopt, 0),
                node(folderId + ":page.example", "Page", "https://page.example/", folderId, 0),
                node("bookmark_bar:mail.example", "Mail", "https://mail.example/", std::nullopt, 1),
                node("bookmark_bar:docs.example", "Docs", "https://docs.example/", std::nullopt, 2),
                node("other:recipes.example", "Recipes", "https://recipes.example/", std::nullopt, 0)};
    }

    void SetUp() override
    {
        StoredHub::SetUp();
        const QJsonArray bar{cf::folder("4", "A", {cf::leaf("5", "Page", "https://page.example/")}),
                             cf::leaf("6", "Mail", "https://mail.example/"),
                             cf::leaf("7", "Docs", "https://docs.example/")};
        test::writeFile(chrome, cf::file(bar, {cf::folder("8", kDeletionFolderTitle, {cf::folder("9", "A")}),
                                               cf::leaf("10", "Recipes", "https://recipes.example/")}));
        test::writeFile(chromium, cf::file(bar, {cf::leaf("8", "Recipes", "https://recipes.example/")}));
        places->clearBookmarks();
        const qint64 folder = places->addFolder(test::kToolbar, 0, "A");
        places->addBookmark(folder, 0, "Page", "https://page.example/");
        places->addBookmark(test::kToolbar, 1, "Mail", "https://mail.example/");
        places->addBookmark(test::kToolbar, 2, "Docs", "https://docs.example/");
        places->addBookmark(test::kUnfiled, 0, "Recipes", "https://recipes.example/");
        const bool seenAsWritten = std::get<0>(GetParam());
        store(tree("bookmark_bar:A:dup1"), tree(seenAsWritten ? "bookmark_bar:A:dup1" : "bookmark_bar:A"));
    }
};

TEST_P(StoredBeforeTheChange, TheNextPassGivesTheHubTheIdsTheFilesReadWith)
{
    const bool filesChanged = std::get<1>(GetParam());
    log.clear();
    pass(filesChanged ? files() : QStringList());
    EXPECT_EQ(hubIds(), (QStringList{"bookmark_bar:A", "bookmark_bar:A:page.example", "bookmark_bar:docs.example",
                                     "bookmark_bar:mail.example", "other:recipes.example"}))
        << test::lines(log.lines());
    EXPECT_EQ(log.lines().filter("Successfully wrote").join('\n'), "") << "the files already hold the hub";
    for (const QString &path : files())
        EXPECT_EQ(entries(path), (QStringList{"A < -", "Docs < -", "Mail < -", "Page < A", "Recipes < -"}))
            << path.toStdString();

    expectSettled({}, "the pass after");
    restart();
    expectSettled(files(), "after a restart, every file read again");
}

// A profile switched on in that same pass, whose bar holds the hub's folder
// and a second "A" of its own, is matched with the ids the files read with:
// it keeps each of its entries, with their ids and guids, and the set holds
// each entry once.
TEST_P(StoredBeforeTheChange, AProfileSwitchedOnInThatPassKeepsItsEntries)
{
    const QByteArray brave = cf::file({cf::folder("4", "A", {cf::leaf("5", "Page", "https://page.example/")}),
                                       cf::folder("6", "A", {cf::leaf("7", "Other", "https://other.example/")})});
    const QString path = home.writeFile(".config/BraveSoftware/Brave-Browser/Default/Bookmarks", brave);
    addProfile("com.brave.Browser", "Brave", path);
    session->context.save();
    const bool filesChanged = std::get<1>(GetParam());
    log.clear();
    pass(filesChanged ? QStringList(files()) << path : QStringList{path});

    EXPECT_EQ(hubTree(), (QStringList{"bookmark_bar:A: A < -", "bookmark_bar:A:dup1: A < -",
                                      "bookmark_bar:A:dup1:other.example: Other < bookmark_bar:A:dup1",
                                      "bookmark_bar:A:page.example: Page < bookmark_bar:A",
                                      "bookmark_bar:docs.example: Docs < -", "bookmark_bar:mail.example: Mail < -",
                                      "other:recipes.example: Recipes < -"}))
        << test::lines(log.lines());
    EXPECT_EQ(log.lines().filter("keeping local item").join('\n'), "");
    const QStringList written = cf::entryLines(test::readFile(path));
    for (const QString &entry : cf::entryLines(brave))
        EXPECT_TRUE(written.contains(entry)) << entry.toStdString() << " is gone from\n" << test::lines(written);
    EXPECT_EQ(written.filter(kDeletionFolderTitle).join('\n'), "");
    const QStringList everywhere{"A < -", "A < -", "Docs < -", "Mail < -", "Other < A", "Page < A", "Recipes < -"};
    QStringList all = files();
    all << path;
    for (const QString &file : all)
        EXPECT_EQ(entries(file), everywhere) << file.toStdString();
    expectSettled({}, "the pass after");
}

INSTANTIATE_TEST_SUITE_P(States, StoredBeforeTheChange, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) ? "seenAsWritten" : "seenAsRead")
                                 + (std::get<1>(info.param) ? "_filesChanged" : "_atStartUp");
                         });

// Two folders of one title whose order the hub has the other way round from
// their repeat numbers (as a merge of profiles that disagreed on their order
// can leave them): the files, written in the hub's order, read the first as
// "bookmark_bar:B", so the two swap their ids in the hub, and the files stay
// as they are.
TEST_F(StoredHub, FoldersOfOneTitleTakeTheIdsOfTheirOrder)
{
    const QJsonArray bar{cf::folder("4", "B", {cf::leaf("5", "Y", "https://y.example/")}),
                         cf::folder("6", "B", {cf::leaf("7", "Z", "https://z.example/")})};
    test::writeFile(chrome, cf::file(bar));
    test::writeFile(chromium, cf::file(bar));
    places->clearBookmarks();
    places->addBookmark(places->addFolder(test::kToolbar, 0, "B"), 0, "Y", "https://y.example/");
    places->addBookmark(places->addFolder(test::kToolbar, 1, "B"), 0, "Z", "https://z.example/");
    const std::vector<BookmarkNode> asRead{
        node("bookmark_bar:B", "B", std::nullopt, std::nullopt, 0),
        node("bookmark_bar:B:y.example", "Y", "https://y.example/", "bookmark_bar:B", 0),
        node("bookmark_bar:B:dup1", "B", std::nullopt, std::nullopt, 1),
        node("bookmark_bar:B:dup1:z.example", "Z", "https://z.example/", "bookmark_bar:B:dup1", 0)};
    store({node("bookmark_bar:B:dup1", "B", std::nullopt, std::nullopt, 0),
           node("bookmark_bar:B:dup1:y.example", "Y", "https://y.example/", "bookmark_bar:B:dup1", 0),
           node("bookmark_bar:B", "B", std::nullopt, std::nullopt, 1),
           node("bookmark_bar:B:z.example", "Z", "https://z.example/", "bookmark_bar:B", 0)},
          asRead);

    log.clear();
    pass({});
    const QStringList swapped{"bookmark_bar:B: B < -", "bookmark_bar:B:dup1: B < -",
                              "bookmark_bar:B:dup1:z.example: Z < bookmark_bar:B:dup1",
                              "bookmark_bar:B:y.example: Y < bookmark_bar:B"};
    EXPECT_EQ(hubTree(), swapped) << test::lines(log.lines());
    EXPECT_EQ(log.lines().filter("Successfully wrote").join('\n'), "");
    expectSettled({}, "the pass after");
    restart();
    EXPECT_EQ(hubTree(), swapped) << "as stored";
    expectSettled(files(), "after a restart, every file read again");
}

} // namespace
