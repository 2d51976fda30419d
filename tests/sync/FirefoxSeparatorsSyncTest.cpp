// A Chromium profile and a Firefox profile made by Firefox ESR, holding
// separators, in one set: a folder renamed in Chromium reaches Firefox
// without taking Firefox's separators away or giving its entries new guids,
// and the pass after finds every profile equal to the hub.
#include "ChromeFiles.h"
#include "FirefoxTestProfile.h"
#include "SyncEngineFixture.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>
#include <map>

using namespace plovermantle;
namespace chrome = plovermantle::test::chrome;

namespace {

// Title to guid of every entry but the separators and the built-in folders.
std::map<QString, std::string> guidsByTitle(const test::Profile &places)
{
    std::map<QString, std::string> guids;
    SQLite::Database db = places.open();
    SQLite::Statement query(db, "SELECT title, guid FROM moz_bookmarks WHERE id > 6 AND type <> 3");
    while (query.executeStep())
        guids[QString::fromStdString(query.getColumn(0).getString())] = query.getColumn(1).getString();
    return guids;
}

class FirefoxSeparatorsSync : public test::SyncEngineFixture {
protected:
    void pass(const QStringList &changedPaths)
    {
        engine.executeSync(changedPaths);
        engine.finishPasses();
        QCoreApplication::processEvents(); // the writes' reports
    }
};

TEST_F(FirefoxSeparatorsSync, AFolderRenamedInChromiumKeepsFirefoxsSeparatorsAndGuids)
{
    const QString chromiumPath = addProfile("Default", chrome::file({}), "org.chromium.Chromium")->bookmarkFilePath;
    QDir(dir.path()).mkpath("sep.default-esr");
    const test::Profile places(dir.filePath("sep.default-esr"), QStringLiteral("firefox/separators-places.sqlite"));
    context.insert(std::make_shared<BrowserConfig>(BrowserConfig{"org.mozilla.firefox:sep.default-esr", "org.mozilla.firefox",
                                                                 "Firefox", "sep.default-esr", places.path, true, kSet}));
    context.save();

    pass({});
    ASSERT_EQ(log.lines().filter("Successfully wrote to org.chromium.Chromium").size(), 1) << test::lines(log.lines());
    const QStringList separators = places.separators();
    ASSERT_EQ(separators.size(), 4);
    const std::map<QString, std::string> guids = guidsByTitle(places);

    QByteArray file = test::readFile(chromiumPath);
    ASSERT_TRUE(file.contains("\"Projects\""));
    test::writeFile(chromiumPath, file.replace("\"Projects\"", "\"Plans\""));
    log.clear();
    pass({chromiumPath});

    EXPECT_EQ(log.lines().filter("Successfully wrote to org.mozilla.firefox").size(), 1) << test::lines(log.lines());
    EXPECT_EQ(test::lines(places.folderLines()),
              test::lines({"menu: --- | Mozilla Firefox",
                           "menu/Mozilla Firefox: Get Help | Customize Firefox | Get Involved | About Us",
                           "toolbar: Docs | --- | Plans | News", "toolbar/Plans: Plan | --- | Budget",
                           "unfiled: Later | ---"}));
    EXPECT_EQ(places.separators(), separators);
    std::map<QString, std::string> renamed = guids;
    renamed["Plans"] = renamed.at("Projects");
    renamed.erase("Projects");
    EXPECT_EQ(guidsByTitle(places), renamed);

    log.clear();
    pass({chromiumPath, places.path});
    EXPECT_EQ(log.lines().filter("SyncEngine [").join('\n'), "");
    EXPECT_EQ(log.lines().filter("Successfully wrote").join('\n'), "");
}

} // namespace
