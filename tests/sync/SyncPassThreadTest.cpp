#include "SyncEngineFixture.h"
#include "state/ProfileToggle.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>


using namespace plovermantle;
namespace chrome = plovermantle::test::chrome;

namespace {

// Passes compute on the engine's own thread; what the main thread changes
// while one computes must survive its result.
class SyncPassThreadTest : public test::SyncEngineFixture {
protected:
    static inline const QByteArray kWork =
        chrome::file({chrome::leaf("10", "A", "https://a.com/"), chrome::leaf("11", "B", "https://b.com/")});

    // Work and Home, synced: both hold A and B.
    void syncTwoProfiles()
    {
        work = addProfile("Work", kWork);
        home = addProfile("Home", chrome::file({}));
        engine.executeSync({});
        engine.finishPasses();
        QCoreApplication::processEvents(); // the writes' reports
        ASSERT_EQ(titlesIn(home), QStringList({"A", "B"}));
        log.clear();
    }

    static QStringList titlesIn(const BrowserConfigPtr &config)
    {
        QStringList titles;
        for (const auto &shape : contents(config))
            titles << shape.title;
        return titles;
    }

    BookmarkNodePtr hubNode(const QString &title)
    {
        for (const BookmarkNodePtr &node : context.fetchAll<BookmarkNode>()) {
            if (node->title == title)
                return node;
        }
        return nullptr;
    }

    BrowserConfigPtr work;
    BrowserConfigPtr home;
};

TEST_F(SyncPassThreadTest, ABookmarkDeletedInTheHubWhileAPassComputesStaysDeleted)
{
    syncTwoProfiles();
    // Home gains C: the pass has an import and writes to make.
    browserEdits(home, chrome::file({chrome::leaf("20", "A", "https://a.com/"), chrome::leaf("21", "B", "https://b.com/"),
                                     chrome::leaf("22", "C", "https://c.com/")}));
    QSignalSpy finished(&engine, &SyncEngine::passFinished);

    engine.executeSync({home->bookmarkFilePath});
    ASSERT_TRUE(engine.isPassRunning());
    // The user deletes A in the bookmark window meanwhile.
    context.remove(hubNode("A"));
    context.save();
    engine.finishPasses();

    EXPECT_EQ(hubNode("A"), nullptr);
    ASSERT_NE(hubNode("C"), nullptr) << "the rerun imported C";
    EXPECT_EQ(titlesIn(work), QStringList({"B", "C"}));
    EXPECT_EQ(titlesIn(home), QStringList({"B", "C"}));
    EXPECT_EQ(finished.size(), 1) << "the outrun result was dropped, not applied";
    EXPECT_EQ(linesWith("Added C (").size(), 1) << log.lines().join('\n').toStdString();
}

TEST_F(SyncPassThreadTest, AProfileSwitchedOffWhileAPassComputesIsNotWrittenNorSynced)
{
    syncTwoProfiles();
    browserEdits(work, chrome::file({chrome::leaf("10", "A", "https://a.com/"), chrome::leaf("11", "B", "https://b.com/"),
                                     chrome::leaf("12", "C", "https://c.com/")}));
    const QByteArray homeBytes = test::readFile(home->bookmarkFilePath);

    engine.executeSync({work->bookmarkFilePath});
    ASSERT_TRUE(engine.isPassRunning());
    ProfileToggle::change(*home, false, viewModel, context);
    engine.finishPasses();

    EXPECT_EQ(test::readFile(home->bookmarkFilePath), homeBytes) << "no write into a profile switched off";
    EXPECT_EQ(home->lastSyncTime, std::nullopt);
    EXPECT_EQ(home->observedStateData, std::nullopt);
    EXPECT_FALSE(viewModel.latestBrowserNodes().contains(home->id));
    EXPECT_NE(hubNode("C"), nullptr);
}

TEST_F(SyncPassThreadTest, PassesAskedForWhileOneRunsMakeOnePassAfterIt)
{
    syncTwoProfiles();
    QSignalSpy finished(&engine, &SyncEngine::passFinished);

    engine.executeSync({});
    ASSERT_TRUE(engine.isPassRunning());
    engine.triggerSync({}, true);
    engine.executeSync({work->bookmarkFilePath});
    engine.triggerSync({}, true);
    engine.finishPasses();

    EXPECT_EQ(finished.size(), 2);
    EXPECT_FALSE(engine.isPassRunning());
    // The follow-up had Work's path: Work counted as changed, with nothing to import.
    EXPECT_TRUE(linesWith("SyncEngine [").isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(SyncPassThreadTest, TheMainThreadAnswersWhileALargePassComputes)
{
    // Two profiles of a few thousand bookmarks each, none in common.
    const auto collection = [](const QString &name, const QString &renamed) {
        QJsonArray folders;
        for (int f = 0; f < 40; ++f) {
            QJsonArray leaves;
            for (int i = 0; i < 100; ++i) {
                const QString key = QStringLiteral("%1-%2-%3").arg(name).arg(f).arg(i);
                leaves.append(chrome::leaf(QString::number(1000 + f * 100 + i), f + i == 0 ? renamed : key,
                                           "https://" + key + ".example/"));
            }
            folders.append(chrome::folder(QString::number(100 + f), name + QString::number(f), leaves));
        }
        return chrome::file(folders);
    };
    addProfile("Work", collection("Work", "Work-0-0"));
    const auto home = addProfile("Home", collection("Home", "Home-0-0"));
    running->running = {kChrome}; // the writes wait, as while the user browses
    engine.executeSync({});
    engine.finishPasses();
    ASSERT_EQ(context.fetchAll<BookmarkNode>().size(), 2u * 40 * 101);

    // One bookmark renamed in Home: the pass reads, compares and prepares
    // the writes of two large profiles.
    browserEdits(home, collection("Home", "Renamed"));
    qint64 longestGap = 0;
    int turns = 0;
    QElapsedTimer gap;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, gap.restart());
        if (engine.isPassRunning())
            ++turns;
    });
    ticker.start(5);
    QElapsedTimer whole;
    whole.start();
    engine.executeSync({home->bookmarkFilePath});
    gap.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.isPassRunning(); }, 120'000));
    const qint64 passTime = whole.elapsed();
    ticker.stop();

    EXPECT_EQ(linesWith("SyncEngine [Import]: Updated Renamed").size(), 1);
    EXPECT_GE(turns, 3) << "the event loop turned while the pass computed";
    // Loose, for slow and loaded machines: what is left on the main thread
    // is a small part of the pass.
    EXPECT_LT(longestGap, std::max<qint64>(passTime / 2, 100)) << "pass " << passTime << " ms";
}

} // namespace
