// Every change a pass imports and logs is in the hub's file once the pass is
// applied, whatever else the same pass did to other records: a program
// started afterwards finds nothing left to do.
#include "SyncEngineFixture.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace plovermantle;
namespace chrome = plovermantle::test::chrome;

namespace {

using ImportedChangesStored = test::SyncEngineFixture;

QByteArray tree(const QJsonArray &first, const QJsonArray &second)
{
    return chrome::file({chrome::folder("10", "First", first), chrome::folder("20", "Second", second)});
}

const QJsonArray kFirst = {chrome::leaf("11", "a1", "https://a1.example/"), chrome::leaf("12", "a2", "https://a2.example/"),
                           chrome::leaf("13", "a3", "https://a3.example/"), chrome::leaf("14", "a4", "https://a4.example/")};
const QJsonArray kSecond = {chrome::leaf("21", "x1", "https://x1.example/"), chrome::leaf("22", "x2", "https://x2.example/"),
                            chrome::leaf("23", "x3", "https://x3.example/")};

// One profile's deletion shifts its siblings, which the pass copies to
// renumber; the other profile deletes one of those copies and renames
// entries the pass has not touched yet. Each rename must reach the store.
TEST_F(ImportedChangesStored, RenamesImportedAfterARemovedCopyReachTheStore)
{
    const auto a = addProfile("A", tree(kFirst, kSecond)); // fetched first, so imported first
    const auto b = addProfile("B", tree(kFirst, kSecond));
    engine.executeSync({});
    engine.finishPasses();
    QCoreApplication::processEvents();

    QJsonArray firstInA = kFirst;
    firstInA.removeAt(0);
    browserEdits(a, tree(firstInA, kSecond));
    QJsonArray firstInB = kFirst;
    firstInB.removeAt(1);
    const QJsonArray secondInB = {chrome::leaf("21", "x1 renamed", "https://x1.example/"),
                                  chrome::leaf("22", "x2 renamed", "https://x2.example/"),
                                  chrome::leaf("23", "x3 renamed", "https://x3.example/")};
    browserEdits(b, tree(firstInB, secondInB));
    log.clear();
    engine.executeSync({a->bookmarkFilePath, b->bookmarkFilePath});
    engine.finishPasses();
    QCoreApplication::processEvents();
    ASSERT_EQ(linesWith("SyncEngine [Import]: Updated x").size(), 3) << log.lines().join('\n').toStdString();

    // What a program started now reads of the hub.
    HubStore reopened(store.path());
    ModelContext fresh(reopened);
    QStringList stored;
    for (const BookmarkNodePtr &node : fresh.fetchAll<BookmarkNode>())
        stored << node->title;
    stored.sort();
    EXPECT_EQ(stored, QStringList({"First", "Second", "a3", "a4", "x1 renamed", "x2 renamed", "x3 renamed"}));
    EXPECT_EQ(contents(a), contents(b));

    log.clear();
    engine.executeSync({});
    engine.finishPasses();
    EXPECT_TRUE(linesWith("[Export]").isEmpty()) << log.lines().join('\n').toStdString();
}

} // namespace
