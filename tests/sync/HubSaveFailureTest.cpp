// A pass whose hub cannot be saved (a full disk) says so where the user
// looks and writes no browser file, nor does any pass after it, until the
// hub is saved.
#include "SmallFileSystem.h"
#include "SyncEngineFixture.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <optional>

using namespace plovermantle;
namespace chrome = plovermantle::test::chrome;

namespace {

// Made before the hub, so that the hub's file can lie on it.
struct SmallDisk {
    test::SmallFileSystem disk;
};

class HubSaveFailureTest : private SmallDisk, public test::SyncEngineFixture {
protected:
    HubSaveFailureTest() : SyncEngineFixture(disk.isMounted() ? disk.path() : QString()) {}

    // From now on every write of the hub's file fails: its file system is
    // full, or, where none can be mounted, no file may grow at all.
    void fillTheDisk()
    {
        if (disk.isMounted())
            disk.fill();
        else
            sizeLimit.emplace(0);
    }

    void makeRoom()
    {
        sizeLimit.reset();
        disk.makeRoom();
    }

    std::optional<test::FileSizeLimit> sizeLimit;
};

TEST_F(HubSaveFailureTest, NoBrowserFileIsWrittenUntilTheHubIsSaved)
{
    const auto work = addProfile("Work", chrome::file({chrome::leaf("10", "A", "https://a.com/")}));
    const auto home = addProfile("Home", chrome::file({chrome::leaf("10", "B", "https://b.com/")}));
    engine.executeSync({});
    engine.finishPasses();
    QCoreApplication::processEvents(); // the writes' reports
    ASSERT_EQ(viewModel.syncError(), std::nullopt);

    browserEdits(work, chrome::file({chrome::leaf("10", "A", "https://a.com/"), chrome::leaf("11", "B", "https://b.com/"),
                                     chrome::leaf("12", "C", "https://c.com/")}));
    const QByteArray homeBefore = test::readFile(home->bookmarkFilePath);
    fillTheDisk();
    for (const char *pass : {"the pass that imports C", "a pass after it"}) {
        SCOPED_TRACE(pass);
        log.clear();
        engine.executeSync({work->bookmarkFilePath});
        engine.finishPasses();
        QCoreApplication::processEvents();
        EXPECT_EQ(test::readFile(home->bookmarkFilePath), homeBefore);
        EXPECT_TRUE(writeQueue.pendingWrites().empty());
        const QStringList failed = linesWith("Sync failed: ");
        EXPECT_EQ(failed.size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_EQ(viewModel.syncError(), failed.value(0)) << "shown in the tray";
    }

    makeRoom();
    log.clear();
    engine.executeSync({});
    engine.finishPasses();
    QCoreApplication::processEvents();
    EXPECT_TRUE(linesWith("Sync failed: ").isEmpty()) << log.lines().join('\n').toStdString();
    EXPECT_EQ(viewModel.syncError(), std::nullopt);
    QStringList titles;
    for (const BookmarkNode &node : ChromeParser(home->bookmarkFilePath).read())
        titles << node.title;
    titles.sort();
    EXPECT_EQ(titles, QStringList({"A", "B", "C"}));
    QStringList saved;
    for (const BookmarkNode &node : HubStore(store.path()).loadNodes())
        saved << node.title;
    saved.sort();
    EXPECT_EQ(saved, QStringList({"A", "B", "C"})) << "what Home received is in the hub's file";
}

} // namespace
