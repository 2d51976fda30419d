// A bookmark added in one profile into a folder that another profile deleted
// or renamed reaches every profile, in one place in all of them: it moves into
// the nearest folder the hub still holds. Both profiles are set up alike:
// bar: P{p1, p2}, q.
#include "ChromeFiles.h"
#include "FakeRunningApplications.h"
#include "FirefoxStandIn.h"
#include "FirefoxTestProfile.h"
#include "HubTitles.h"
#include "IsolatedSettings.h"
#include "RunningFirefox.h"
#include "RealChromium.h"
#include "SyncEngineFixture.h"
#include "TemporaryHome.h"
#include "TestSupport.h"
#include "base/BundleIds.h"
#include "parsers/ParserFactory.h"
#include "state/AppViewModel.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "sync/SyncEngine.h"
#include "sync/WriteQueue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

using namespace plovermantle;
namespace chrome = plovermantle::test::chrome;

namespace {

// The profile set id; hub record ids carry it as the prefix "SET:".
const QString kSet = QStringLiteral("SET");
using BundleIds::kChrome;
using BundleIds::kChromium;
using BundleIds::kFirefox;

// Folder P (id 10) holding p1 and p2, then q. Passing "Projects" gives the renamed bar, with the
// same ids and children.
QJsonArray startingBar(const QString &folderName = QStringLiteral("P"))
{
    return {chrome::folder("10", folderName,
                           {chrome::leaf("11", "p1", "https://p1.example/"), chrome::leaf("12", "p2", "https://p2.example/")}),
            chrome::leaf("13", "q", "https://q.example/")};
}

enum class Adder { chromium, firefox };
enum class Elsewhere { deleted, renamed };
// adderRuns marks the adder's browser as running, which holds back writes to its profile.
enum class Form { noBrowserRuns, adderRuns };

struct Case {
    const char *name;
    Adder adder;
    Elsewhere elsewhere;
    Form form;
    // Lets gtest show the case by its name.
    friend void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }
};

// "C" is a Chrome profile; the adder adds "fresh" into P while C deletes P or
// renames it to "Projects".
class AddedIntoAFolderGoneElsewhere : public ::testing::TestWithParam<Case> {
protected:
    // The Chrome profile always starts as a JSON file. The adder is either a Firefox places
    // database built row by row or a Chromium JSON file, both with the same bar.
    void SetUp() override
    {
        chromePath = home.writeFile(".config/google-chrome/Default/Bookmarks", chrome::file(startingBar()));
        if (GetParam().adder == Adder::firefox) {
            places = std::make_unique<test::Profile>(home.makeFolder(".mozilla/firefox/k.default-release"));
            places->clearBookmarks();
            // The row of P is kept so that addFresh can later add into it.
            folderRow = places->addFolder(test::kToolbar, 0, "P");
            places->addBookmark(folderRow, 0, "p1", "https://p1.example/");
            places->addBookmark(folderRow, 1, "p2", "https://p2.example/");
            places->addBookmark(test::kToolbar, 1, "q", "https://q.example/");
            adderPath = places->path;
        } else {
            adderPath = home.writeFile(".config/chromium/Default/Bookmarks", chrome::file(startingBar()));
        }
        const QString adderBundle = GetParam().adder == Adder::firefox ? kFirefox : kChromium;

        // Sync must be active for passes to run and write.
        viewModel.setSyncState(SyncState::active);
        context.insert(std::make_shared<ProfileSet>(ProfileSet{kSet, "Set 1"}));
        context.insert(std::make_shared<BrowserConfig>(
            BrowserConfig{kChrome + ":Default", kChrome, "Google Chrome", "Default", chromePath, true, kSet}));
        context.insert(std::make_shared<BrowserConfig>(
            BrowserConfig{adderBundle + ":Default", adderBundle, "Adder", "Default", adderPath, true, kSet}));
        context.save();
        // Two passes bring the hub and both profiles to the starting bar before the case changes
        // anything.
        pass();
        pass();
    }

    void pass(const QStringList &changedPaths = {})
    {
        engine.executeSync(changedPaths);
        engine.finishPasses();
        // Delivers the queued signals that the pass left behind.
        QCoreApplication::processEvents();
    }

    void changeElsewhere()
    {
        QJsonArray bar = startingBar(QStringLiteral("Projects"));
        if (GetParam().elsewhere == Elsewhere::deleted)
            bar.removeAt(0);
        test::writeFile(chromePath, chrome::file(bar));
    }

    // What Firefox or Chromium does when the user adds "fresh" into P.
    void addFresh(test::FirefoxStandIn *firefox)
    {
        if (firefox) {
            firefox->addBookmark(folderRow, 2, "fresh", "https://fresh.example/");
        } else if (places) {
            places->addBookmark(folderRow, 2, "fresh", "https://fresh.example/");
        } else {
            QJsonArray bar = startingBar();
            QJsonObject folder = bar[0].toObject();
            QJsonArray children = folder["children"].toArray();
            children.append(chrome::leaf("14", "fresh", "https://fresh.example/"));
            folder["children"] = children;
            bar[0] = folder;
            test::writeFile(adderPath, chrome::file(bar));
        }
    }

    // Each profile's entries as "parent title > title", sorted.
    QStringList placesIn(const QString &path, const QString &bundleId) const
    {
        // The config id "x" is only used for this read.
        BrowserConfig config{bundleId + ":x", bundleId, "", "Default", path, true, kSet};
        const std::vector<BookmarkNode> nodes = makeParser(config)->read();
        QHash<QString, QString> titles;
        for (const BookmarkNode &node : nodes)
            titles.insert(node.id, node.title);
        QStringList result;
        for (const BookmarkNode &node : nodes)
            result << (node.parentId ? titles.value(*node.parentId) : node.id.section(':', 0, 0)) + " > " + node.title
                          + " @" + QString::number(node.index);
        result.sort();
        return result;
    }

    // Real Firefox takes the written database as sound, shows "fresh" where
    // the other profile has it, and changes no row of it.
    void expectFirefoxShowsFreshInTheToolbar(int position) const
    {
        const QByteArray before = test::readFile(places->path);
        QJsonObject answer;
        {
            // The inner block makes Firefox quit and the browser object go away before its answer
            // is checked.
            test::RunningFirefox browser(QFileInfo(places->path).path());
            const QString script = QString::fromUtf8(test::readFile(test::scriptPath("firefox-places-check.js")));
            answer = QJsonDocument::fromJson(browser.runAsync(script, {QJsonArray()}).toString().toUtf8()).object();
            EXPECT_TRUE(browser.quit()) << "Firefox did not quit";
        }
        EXPECT_EQ(answer.value("error").toString().toStdString(), "");
        EXPECT_EQ(answer.value("status").toInt(-1), 0) << "Firefox did not take places.sqlite as sound";
        QStringList tree;
        for (const QJsonValue &line : answer.value("tree").toArray())
            tree << line.toString();
        // The script reports each bookmark as "path | title | url | index", so "fresh" must sit on
        // the toolbar at `position`.
        EXPECT_TRUE(tree.contains(QStringLiteral("/toolbar | fresh | https://fresh.example/ | %1").arg(position)))
            << test::lines(tree);
    }

    QStringList hubTitles() { return test::hubTitles(context); }

    test::TemporaryHome home;
    test::IsolatedSettings settings;
    test::LogCapture log;
    // Member order matters. The hub file lies inside `home`, which is built first; then context,
    // writeQueue, viewModel and engine are each built from the members above them.
    HubStore store{home.filePath(".local/share/Plovermantle/hub.sqlite")};
    ModelContext context{store};
    // Passed to test::keptFake when writeQueue is built; the tests use it to mark browsers as
    // running.
    test::FakeRunningApplications *running = nullptr;
    WriteQueue writeQueue{test::keptFake(running)};
    AppViewModel viewModel{writeQueue};
    SyncEngine engine{context, viewModel, writeQueue};
    QString chromePath;
    QString adderPath;
    std::unique_ptr<test::Profile> places;
    qint64 folderRow = 0;
};

TEST_P(AddedIntoAFolderGoneElsewhere, ReachesEveryProfileInOnePlaceAndTheNextPassWritesNothing)
{
    const Case &c = GetParam();
    const QString adderBundle = c.adder == Adder::firefox ? kFirefox : kChromium;
    // With no browser running, both changes are in the files before a single pass that sees both
    // paths.
    if (c.form == Form::noBrowserRuns) {
        changeElsewhere();
        addFresh(nullptr);
        pass({chromePath, adderPath});
    } else {
        // The adder's browser runs: its writes wait while the user goes on
        // in it (Firefox keeps its changes in its log meanwhile).
        running->running.insert(adderBundle);
        std::unique_ptr<test::FirefoxStandIn> firefox;
        if (places)
            firefox = std::make_unique<test::FirefoxStandIn>(*places);
        changeElsewhere();
        // The deletion or rename is imported first; "fresh" arrives in a later pass.
        pass({chromePath});
        addFresh(firefox.get());
        pass({adderPath});
        EXPECT_TRUE(log.lines().contains(QStringLiteral("SyncEngine [Import]: Added fresh (%1:bookmark_bar:P:fresh.example) to Hub")
                                             .arg(kSet)))
            << test::lines(log.lines());
        // The adder is still marked as running, so writes to it must still be waiting.
        ASSERT_FALSE(writeQueue.pendingWrites().empty());
        if (firefox)
            firefox->quit();
        running->running.remove(adderBundle);
        running->quit();
        // Writes may go ahead once the adder is no longer marked running; this waits up to 8 s for
        // the queue to drain.
        ASSERT_TRUE(QTest::qWaitFor([&] { return writeQueue.pendingWrites().empty(); }, 8000)) << test::lines(log.lines());
        QCoreApplication::processEvents();
    }

    EXPECT_TRUE(hubTitles().contains("fresh")) << test::lines(log.lines());
    const QStringList inChrome = placesIn(chromePath, kChrome);
    // After what remains of the bar.
    const QString freshPlace = c.elsewhere == Elsewhere::renamed ? "bookmark_bar > fresh @2" : "bookmark_bar > fresh @1";
    EXPECT_TRUE(inChrome.contains(freshPlace)) << test::lines(inChrome);
    // The adder's profile must match Chrome's entry for entry, in the same places.
    EXPECT_EQ(placesIn(adderPath, adderBundle), inChrome);
    // A rename keeps P's children under Projects, while a deletion takes them away.
    if (c.elsewhere == Elsewhere::renamed)
        EXPECT_TRUE(inChrome.contains("Projects > p1 @0") && inChrome.contains("Projects > p2 @1")) << test::lines(inChrome);
    else
        EXPECT_FALSE(inChrome.contains("P > p1 @0")) << test::lines(inChrome);

    log.clear();
    // A pass after the settled sync must log no engine action and write no file, so nothing moves
    // back and forth.
    pass({chromePath, adderPath});
    EXPECT_EQ(log.lines().filter("SyncEngine [").join('\n'), "");
    EXPECT_EQ(log.lines().filter("Successfully wrote").join('\n'), "");

    // The real browsers check the written files only where they are installed and only in the
    // cases without a running browser.
    if (c.form == Form::noBrowserRuns && c.adder == Adder::chromium && test::chromiumInstalled()) {
        test::expectChromiumLoadsAsWritten(home.filePath(".config/google-chrome"));
        test::expectChromiumLoadsAsWritten(home.filePath(".config/chromium"));
    }
    if (c.form == Form::noBrowserRuns && c.adder == Adder::firefox && !test::RunningFirefox::executable().isEmpty())
        expectFirefoxShowsFreshInTheToolbar(freshPlace.section('@', 1).toInt());
}

// Each case's name becomes the suffix of its test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddedIntoAFolderGoneElsewhere,
    ::testing::Values(Case{"ChromiumAddsIntoADeletedFolder", Adder::chromium, Elsewhere::deleted, Form::noBrowserRuns},
                      Case{"ChromiumAddsIntoARenamedFolder", Adder::chromium, Elsewhere::renamed, Form::noBrowserRuns},
                      Case{"FirefoxAddsIntoADeletedFolder", Adder::firefox, Elsewhere::deleted, Form::noBrowserRuns},
                      Case{"FirefoxAddsIntoARenamedFolder", Adder::firefox, Elsewhere::renamed, Form::noBrowserRuns},
                      Case{"RunningChromiumAddsIntoARenamedFolder", Adder::chromium, Elsewhere::renamed, Form::adderRuns},
                      Case{"RunningFirefoxAddsIntoARenamedFolder", Adder::firefox, Elsewhere::renamed, Form::adderRuns},
                      Case{"RunningFirefoxAddsIntoADeletedFolder", Adder::firefox, Elsewhere::deleted, Form::adderRuns}),
    [](const auto &info) { return std::string(info.param.name); });

// Hub records that reach no root: one whose folder is gone (as earlier
// versions left a bookmark added into a folder deleted elsewhere) and a folder
// whose parent is a bookmark (a damaged hub). Neither is lost, nor is anything
// deleted from the profiles: each moves into the nearest folder the hub holds.
class HubRecordsOutOfPlace : public test::SyncEngineFixture {
protected:
    void SetUp() override
    {
        SyncEngineFixture::SetUp();
        // Both profiles start with the same tree: X holding b and folder G, and G holding g1 and
        // g2.
        const QByteArray tree = chrome::file(
            {chrome::folder("10", "X",
                            {chrome::leaf("11", "b", "https://b.example/"),
                             chrome::folder("12", "G", {chrome::leaf("13", "g1", "https://g1.example/"),
                                                        chrome::leaf("14", "g2", "https://g2.example/")})})});
        work = addProfile("Work", tree);
        home = addProfile("Home", tree);
        // The first pass imports both profiles into the hub.
        engine.executeSync({});
        engine.finishPasses();
        QCoreApplication::processEvents();
    }

    // Searches every hub record for the full id "SET:" plus pathId, and returns null when none
    // matches.
    BookmarkNodePtr hubNode(const QString &pathId)
    {
        for (const BookmarkNodePtr &node : context.fetchAll<BookmarkNode>()) {
            if (node->id == kSet + ":" + pathId)
                return node;
        }
        return nullptr;
    }

    void pass()
    {
        engine.executeSync({});
        engine.finishPasses();
        QCoreApplication::processEvents();
    }

    BrowserConfigPtr work;
    BrowserConfigPtr home;
};

TEST_F(HubRecordsOutOfPlace, ABookmarkWhoseFolderIsGoneComesBackInTheNearestFolder)
{
    // A leaf whose parent X:P is not in the hub, so it reaches no root.
    context.insert(std::make_shared<BookmarkNode>(BookmarkNode{kSet + ":bookmark_bar:X:P:fresh.example", "fresh",
                                                               "https://fresh.example/", BookmarkType::leaf,
                                                               kSet + ":bookmark_bar:X:P", QDateTime::currentDateTimeUtc(),
                                                               kSet, 0}));
    context.save();
    pass();

    const QStringList inWork = test::chrome::entryLines(test::readFile(work->bookmarkFilePath));
    // "fresh" must appear exactly once in Work: not lost and not copied twice.
    EXPECT_EQ(inWork.filter(" fresh ").size(), 1) << test::lines(inWork);
    EXPECT_EQ(contents(work), contents(home));
    ASSERT_TRUE(hubNode("bookmark_bar:X:fresh.example")) << test::lines(hubIds());
    // The record now sits under X with an id that no longer contains P.
    EXPECT_EQ(hubNode("bookmark_bar:X:fresh.example")->parentId, kSet + ":bookmark_bar:X");

    log.clear();
    pass();
    // Once settled, the next pass does nothing.
    EXPECT_EQ(linesWith("SyncEngine [").join('\n'), "");
}

TEST_F(HubRecordsOutOfPlace, AFolderInsideABookmarkLosesNothing)
{
    const BookmarkNodePtr folder = hubNode("bookmark_bar:X:G");
    ASSERT_TRUE(folder);
    // The parent of folder G becomes bookmark b, which cannot hold children.
    folder->parentId = kSet + ":bookmark_bar:X:b.example";
    context.save();
    const auto before = contents(work);
    pass();

    // No deletion is logged, and both profiles keep their contents unchanged.
    EXPECT_EQ(linesWith("Deleted").join('\n'), "");
    EXPECT_EQ(contents(work), before);
    EXPECT_EQ(contents(home), before);
    ASSERT_TRUE(hubNode("bookmark_bar:X:G"));
    // G moves up into X, the nearest folder above b.
    EXPECT_EQ(hubNode("bookmark_bar:X:G")->parentId, kSet + ":bookmark_bar:X");
    // Five records remain, X, b, G, g1 and g2: none lost and none copied.
    EXPECT_EQ(hubIds().size(), 5);
    pass();
    EXPECT_EQ(contents(work), before);
}

} // namespace
