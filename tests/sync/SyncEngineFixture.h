#pragma once

#include "ChromeFiles.h"
#include "EngineTearDown.h"
#include "FakeRunningApplications.h"
#include "IsolatedSettings.h"
#include "TestSupport.h"
#include "base/Clock.h"
#include "parsers/ChromeParser.h"
#include "state/AppViewModel.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "sync/SyncEngine.h"
#include "sync/WriteQueue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace plovermantle::test {

// A hub, its state object and an engine over Chrome-family profiles written
// by the test; no browser runs, so queued writes go out at once. The hub's
// file lies in `hubFolder`, or in a folder of the test's own.
class SyncEngineFixture : public ::testing::Test {
protected:
    static inline const QString kSet = QStringLiteral("SET");
    static inline const QString kChrome = QStringLiteral("com.google.Chrome");

    explicit SyncEngineFixture(const QString &hubFolder = {})
        : store(QDir(hubFolder.isEmpty() ? dir.filePath("hub") : hubFolder).filePath("hub.sqlite"))
    {
    }

    void SetUp() override
    {
        viewModel.setSyncState(SyncState::active);
        context.insert(std::make_shared<ProfileSet>(ProfileSet{kSet, "Set 1"}));
        context.save();
    }

    void TearDown() override { test::tearDownAfterPasses(engine); }

    BrowserConfigPtr addProfile(const QString &name, const QByteArray &content, const QString &bundleId = kChrome)
    {
        QDir(dir.path()).mkpath(name);
        const QString path = dir.filePath(name + "/Bookmarks");
        test::writeFile(path, content);
        auto config = std::make_shared<BrowserConfig>(BrowserConfig{
            bundleId + ":" + name, bundleId, "Google Chrome", name, path, true, kSet});
        context.insert(config);
        context.save();
        return config;
    }

    // Rewrites a profile's file as a browser would, later than its last sync.
    void browserEdits(const BrowserConfigPtr &config, const QByteArray &content)
    {
        test::writeFile(config->bookmarkFilePath, content);
        QFile file(config->bookmarkFilePath);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(10), QFileDevice::FileModificationTime);
    }

    static std::vector<test::chrome::Shape> contents(const BrowserConfigPtr &config)
    {
        return test::chrome::shapes(ChromeParser(config->bookmarkFilePath).read());
    }

    QStringList hubIds()
    {
        QStringList ids;
        for (const auto &node : context.fetchAll<BookmarkNode>())
            ids << node->id;
        ids.sort();
        return ids;
    }

    QStringList linesWith(const QString &part) const
    {
        return log.lines().filter(part);
    }

    test::IsolatedSettings settings;
    // Installed by the tests that move time; it outlives the engine.
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    QTemporaryDir dir;
    HubStore store;
    ModelContext context{store};
    test::FakeRunningApplications *running = nullptr;
    WriteQueue writeQueue{test::keptFake(running)};
    AppViewModel viewModel{writeQueue};
    SyncEngine engine{context, viewModel, writeQueue};
    test::LogCapture log;
};

} // namespace plovermantle::test
