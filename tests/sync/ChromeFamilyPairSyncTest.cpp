// Two Chrome-family profiles of one set, Google Chrome and Chromium, over a
// hub on a real store file: a first sync of folders of one title, and a
// deletion while the other browser runs.
#include "ChromeFiles.h"
#include "EngineTearDown.h"
#include "FakeRunningApplications.h"
#include "HubTitles.h"
#include "IsolatedSettings.h"
#include "RealChromium.h"
#include "StandInProcess.h"
#include "TemporaryHome.h"
#include "TestSupport.h"
#include "TreeLines.h"
#include "base/BundleIds.h"
#include "base/Clock.h"
#include "models/Identifiers.h"
#include "parsers/ChromeParser.h"
#include "platform/RunningApplications.h"
#include "state/AppViewModel.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "sync/SyncEngine.h"
#include "sync/WriteQueue.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

using namespace plovermantle;
namespace cf = plovermantle::test::chrome;

namespace {

// Id of the one profile set; SetUp stores it, and every BrowserConfig that addProfiles inserts
// names it as its set.
const QString kSet = QStringLiteral("SET");

// Members are built in declaration order, so home exists before the Bookmarks paths and the store
// file are taken from it, the store before the context, and the write queue before the view model
// and engine that are handed it.
class ChromeFamilyPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installs the manual clock before any pass; from then on, time moves only when pass
        // advances it.
        setClock(&clock);
        // Both Default folders are made before any test writes the Bookmarks files that lie in
        // them.
        home.makeFolder(".config/google-chrome/Default");
        home.makeFolder(".config/chromium/Default");
        viewModel.setSyncState(SyncState::active);
        // The set is saved in SetUp, which runs before any addProfiles call inserts configs that
        // refer to it by kSet.
        context.insert(std::make_shared<ProfileSet>(ProfileSet{kSet, "Set 1"}));
        context.save();
    }

    void TearDown() override { test::tearDownAfterPasses(engine); }

    // Switches both profiles on, `first` first, with the files given.
    void addProfiles(const QByteArray &chrome, const QByteArray &chromium, const QString &first = BundleIds::kChrome)
    {
        test::writeFile(chromePath, chrome);
        test::writeFile(chromiumPath, chromium);
        // Each config's id is the bundle id plus ":Default", the profile folder name passed beside
        // it.
        const auto add = [&](const QString &bundleId, const QString &browser, const QString &path) {
            context.insert(std::make_shared<BrowserConfig>(
                BrowserConfig{bundleId + ":Default", bundleId, browser, "Default", path, true, kSet}));
        };
        const auto addChrome = [&] { add(BundleIds::kChrome, "Google Chrome", chromePath); };
        const auto addChromium = [&] { add(BundleIds::kChromium, "Chromium", chromiumPath); };
        // The insertion order is the one thing `first` changes; the deletion test runs both
        // orders.
        if (first == BundleIds::kChrome) {
            addChrome();
            addChromium();
        } else {
            addChromium();
            addChrome();
        }
        // A single save after both inserts stores the two configs together before the next pass
        // reads them.
        context.save();
    }

    // A pass a second later; the writes' reports and written states follow.
    void pass(const QStringList &changedPaths = {})
    {
        // Advancing first gives every pass a time one second past the previous one, the first pass
        // included.
        clock.advance(1.0);
        engine.executeSync(changedPaths);
        engine.finishPasses();
        // Runs the events queued on this thread during the pass before the test reads the log,
        // history or files.
        QCoreApplication::processEvents();
    }

    QStringList hubTree() { return test::hubTreeLines(context); }

    QStringList hubTitles() { return test::hubTitles(context); }

    // Collects the titles held by any folder named kDeletionFolderTitle under the "other" root;
    // with no such folder it returns an empty list, and with several their titles are
    // concatenated.
    static QStringList deletionFolder(const QString &path)
    {
        QStringList titles;
        for (const QJsonValue &entry : cf::roots(test::readFile(path))["other"].toObject()["children"].toArray()) {
            if (entry.toObject()["name"].toString() != kDeletionFolderTitle)
                continue;
            for (const QJsonValue &deleted : entry.toObject()["children"].toArray())
                titles << deleted.toObject()["name"].toString();
        }
        return titles;
    }

    // Formats each matching record as title, " in ", then its target profile names joined by
    // commas, so a record "Delete: X" aimed at Chromium yields "Delete: X in Chromium".
    QStringList recordsTitled(const QString &prefix) const
    {
        QStringList titles;
        for (const DiffRecord &record : viewModel.diffHistory()) {
            if (record.bookmarkTitle.startsWith(prefix))
                titles << record.bookmarkTitle + " in " + record.targetProfileNames.join(',');
        }
        return titles;
    }

    test::TemporaryHome home;
    test::IsolatedSettings settings;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    test::LogCapture log;
    const QString chromePath = home.filePath(".config/google-chrome/Default/Bookmarks");
    const QString chromiumPath = home.filePath(".config/chromium/Default/Bookmarks");
    // The hub's SQLite file lies under the temporary home, so each test opens a store of its own.
    HubStore store{home.filePath(".local/share/Plovermantle/hub.sqlite")};
    ModelContext context{store};
    // No browser runs, unless a test hands in the real scan.
    WriteQueue writeQueue{std::make_unique<test::FakeRunningApplications>()};
    AppViewModel viewModel{writeQueue};
    SyncEngine engine{context, viewModel, writeQueue};
};

// Chrome's bar: a, b, folder "J" holding x. Chromium's bar: folder "J"
// holding y, folder "J" holding z. Both are switched on at once.
class FoldersOfOneTitle : public ChromeFamilyPair {
protected:
    void SetUp() override
    {
        // The base SetUp must run first, since addProfiles needs the stored set and the made
        // folders.
        ChromeFamilyPair::SetUp();
        addProfiles(chrome, chromium);
        // Each test of this fixture therefore starts after the first sync has run.
        pass();
    }

    // Both files reuse ids 4 to 7; the check below compares each file only with its own entries.
    const QByteArray chrome = cf::file({cf::leaf("4", "a", "https://a.example/"), cf::leaf("5", "b", "https://b.example/"),
                                        cf::folder("6", "J", {cf::leaf("7", "x", "https://x.example/")})});
    const QByteArray chromium = cf::file({cf::folder("4", "J", {cf::leaf("5", "y", "https://y.example/")}),
                                          cf::folder("6", "J", {cf::leaf("7", "z", "https://z.example/")})});
};

TEST_F(FoldersOfOneTitle, AFirstSyncLeavesEachProfileTheMergedTreeOnce)
{

    // Chrome's J and Chromium's first J merge into one hub folder holding x and y, while
    // Chromium's second J stays separate under the key with ":dup1" and keeps z; after "<" stands
    // the parent's key, "-" for the top level.
    const QStringList merged{"bookmark_bar:J: J < -",
                             "bookmark_bar:J:dup1: J < -",
                             "bookmark_bar:J:dup1:z.example: z < bookmark_bar:J:dup1",
                             "bookmark_bar:J:x.example: x < bookmark_bar:J",
                             "bookmark_bar:J:y.example: y < bookmark_bar:J",
                             "bookmark_bar:a.example: a < -",
                             "bookmark_bar:b.example: b < -"};
    EXPECT_EQ(hubTree(), merged) << test::lines(log.lines());
    // Both files must change: Chrome lacked y, z and the second J, and Chromium lacked a, b and x.
    EXPECT_EQ(log.lines().filter("Successfully wrote").size(), 2) << "one write per file";
    for (const auto &[path, before] : {std::pair{chromePath, chrome}, std::pair{chromiumPath, chromium}}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(test::treeLines(ChromeParser(path).read()), merged);
        // An empty deletion folder shows the merge deleted nothing in either profile.
        EXPECT_EQ(deletionFolder(path), QStringList());
        // Every entry the profile had keeps its id, guid and folder.
        const QStringList written = cf::entryLines(test::readFile(path));
        for (const QString &entry : cf::entryLines(before))
            EXPECT_TRUE(written.contains(entry)) << entry.toStdString() << " is gone from\n" << test::lines(written);
    }
    EXPECT_EQ(recordsTitled("Delete: "), QStringList());

    // A second pass with nothing changed must be idle: no engine log line, no write, no new
    // history record and byte-identical files, which shows the first sync left nothing to do.
    const QByteArray chromeWritten = test::readFile(chromePath);
    const QByteArray chromiumWritten = test::readFile(chromiumPath);
    const qsizetype records = viewModel.diffHistory().size();
    log.clear();
    pass();
    EXPECT_EQ(log.lines().filter("SyncEngine [").join('\n'), "");
    EXPECT_EQ(log.lines().filter("Successfully wrote").join('\n'), "");
    EXPECT_EQ(viewModel.diffHistory().size(), records);
    EXPECT_EQ(test::readFile(chromePath), chromeWritten);
    EXPECT_EQ(test::readFile(chromiumPath), chromiumWritten);
}

TEST_F(FoldersOfOneTitle, ChromiumLoadsTheFilesTheFirstSyncWrote)
{
    // Needs a real Chromium and its tools, so it is skipped wherever they are missing.
    if (!test::chromiumInstalled())
        GTEST_SKIP() << "chromium, chromedriver or curl is not installed";
    test::expectChromiumLoadsAsWritten(home.filePath(".config/google-chrome"));
    test::expectChromiumLoadsAsWritten(home.filePath(".config/chromium"));
}

// Both bars hold p and X; Chrome runs. X is deleted in Chromium, and the
// pass that follows a change in Chrome finds X's entry there edited or not.
struct EditWhileRunning {
    const char *name;
    // Chrome's bar as written while Chrome runs and X is already deleted in Chromium.
    QJsonArray chromeBar;
    bool comesBack; // the edit brings X back
    // Gives gtest the case's name when it prints a parameter.
    friend void PrintTo(const EditWhileRunning &edit, std::ostream *os) { *os << edit.name; }
};

// Parameters are the edit made in Chrome and the bundle id whose profile is inserted first.
class ADeletionWhileChromeRuns
    : public ChromeFamilyPair,
      public ::testing::WithParamInterface<std::tuple<EditWhileRunning, QString>> {};

TEST_P(ADeletionWhileChromeRuns, StaysDeletedUnlessTheBookmarkWasEdited)
{
    const auto &[edit, first] = GetParam();
    const QJsonArray both{cf::leaf("4", "p", "https://p.example/"), cf::leaf("5", "X", "https://x.example/")};
    // Both profiles start with the same two bookmarks, so the first pass has nothing to merge.
    addProfiles(cf::file(both), cf::file(both), first);
    pass();
    ASSERT_EQ(hubTitles(), QStringList({"X", "p"}));

    writeQueue.setRunningApplications(createRunningApplications());
    test::StandInProcess chrome(home.makeFolder("opt/chrome"), "chrome");
    // Removing X from Chromium's file and naming that path in the pass stands for a deletion by
    // the user.
    test::writeFile(chromiumPath, cf::file({cf::leaf("4", "p", "https://p.example/")}));
    pass({chromiumPath});
    ASSERT_EQ(hubTitles(), QStringList({"p"})) << test::lines(log.lines());
    ASSERT_EQ(writeQueue.pendingWrites().size(), 1u) << "Chrome's write waits";

    test::writeFile(chromePath, cf::file(edit.chromeBar));
    log.clear();
    pass({chromePath});
    // Sorted titles of Chrome's bar; for aBookmarkAddedAboveIt that is N, X, p.
    const QStringList chromeTitles = [&] {
        QStringList titles;
        for (const QJsonValue &entry : edit.chromeBar)
            titles << entry.toObject()["name"].toString();
        titles.sort();
        return titles;
    }();
    if (edit.comesBack) {
        EXPECT_EQ(log.lines().filter("Resurrected updated node").size(), 1) << test::lines(log.lines());
        // Only an edit to X itself brings it back, so the hub then holds every title of Chrome's
        // bar, "X renamed" included.
        EXPECT_EQ(hubTitles(), chromeTitles);
    } else {
        EXPECT_EQ(log.lines().filter("Resurrected").join('\n'), "");
        QStringList kept = chromeTitles;
        // X stays deleted in the hub; for theBookmarkAboveItDeleted, Chrome's bar is only X, so
        // kept ends empty, since p went from Chrome and X from Chromium.
        kept.removeAll("X");
        EXPECT_EQ(hubTitles(), kept) << test::lines(log.lines());
    }
    // X was deleted by the user in Chromium, so it is not moved to Chromium's deletion folder.
    EXPECT_FALSE(deletionFolder(chromiumPath).contains("X")) << "deleted there by the user";

    // Chrome quits: its write lands, and the set holds the hub's tree.
    chrome.end();
    // The write waiting for Chrome to quit must land within eight seconds; the pass after it must
    // then leave both files holding the hub's tree.
    EXPECT_TRUE(QTest::qWaitFor([&] { return writeQueue.pendingWrites().empty(); }, 8000));
    pass();
    const QStringList hub = hubTree();
    EXPECT_EQ(test::treeLines(ChromeParser(chromePath).read()), hub);
    EXPECT_EQ(test::treeLines(ChromeParser(chromiumPath).read()), hub);
    // X is moved to Chrome's deletion folder only when it stayed deleted.
    EXPECT_EQ(deletionFolder(chromePath), edit.comesBack ? QStringList() : QStringList({"X"}));
}

// Three edits times two insertion orders give six cases.
INSTANTIATE_TEST_SUITE_P(
    Edits, ADeletionWhileChromeRuns,
    ::testing::Combine(
        ::testing::Values(
            EditWhileRunning{"aBookmarkAddedAboveIt",
                             {cf::leaf("4", "p", "https://p.example/"), cf::leaf("6", "N", "https://n.example/"),
                              cf::leaf("5", "X", "https://x.example/")},
                             false},
            EditWhileRunning{"theBookmarkAboveItDeleted", {cf::leaf("5", "X", "https://x.example/")}, false},
            EditWhileRunning{"itsTitleChanged",
                             {cf::leaf("4", "p", "https://p.example/"), cf::leaf("5", "X renamed", "https://x.example/")},
                             true}),
        ::testing::Values(BundleIds::kChrome, BundleIds::kChromium)),
    [](const auto &info) {
        // The case name is the edit's name plus the order, as in
        // itsTitleChanged_deletingProfileFirst.
        return std::string(std::get<0>(info.param).name)
            + (std::get<1>(info.param) == BundleIds::kChrome ? "_runningProfileFirst" : "_deletingProfileFirst");
    });

} // namespace
