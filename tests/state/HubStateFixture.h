#pragma once

#include "FakeRunningApplications.h"
#include "IsolatedSettings.h"
#include "TemporaryHome.h"
#include "TestSupport.h"
#include "base/Clock.h"
#include "models/BrowserConfig.h"
#include "models/ProfileSet.h"
#include "state/AppViewModel.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "sync/WriteQueue.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <memory>

namespace plovermantle::test {

inline const QString kChrome = QStringLiteral("com.google.Chrome");
inline const QString kFirefox = QStringLiteral("org.mozilla.firefox");

// Never called: its writes wait for browsers that never quit.
class HeldParser : public BrowserParser {
public:
    using BrowserParser::BrowserParser;
    std::vector<BookmarkNode> read() override { return {}; }
    void checkCopy(const QString &) const override {}
    void write(const std::vector<BookmarkNode> &, const ReplaceCheck &) override { ADD_FAILURE() << "a held write ran"; }
};

// A view model over a real hub store, in a temporary home with isolated
// user defaults, a manual clock and a write queue whose writes stay pending.
class HubStateTest : public ::testing::Test {
protected:
    HubStateTest()
    {
        setClock(&clock);
        // Every browser runs, so queued writes stay pending.
        running->running = {kChrome, kFirefox};
        model.setModelContext(&context);
    }

    ~HubStateTest() override { setClock(nullptr); }

    // Runs the reports the write queue posted to the view model.
    static void deliverReports() { QCoreApplication::sendPostedEvents(); }

    static QString storedSelection() { return userDefaults().value(QStringLiteral("selectedProfileSetId")).toString(); }
    static QSettings userDefaults() { return QSettings(QStringLiteral("Plovermantle"), QStringLiteral("Plovermantle")); }

    ProfileSetPtr addSet(const QString &id, const QString &name)
    {
        auto set = std::make_shared<ProfileSet>(ProfileSet{id, name});
        context.insert(set);
        return set;
    }

    BookmarkNodePtr addNode(const QString &id, const QString &title, std::optional<QString> setId,
                            std::optional<QString> url = std::nullopt,
                            std::optional<QString> parentId = std::nullopt)
    {
        auto node = std::make_shared<BookmarkNode>(BookmarkNode{
            id, title, std::move(url), BookmarkType::leaf, std::move(parentId), clock.now(), std::move(setId)});
        context.insert(node);
        return node;
    }

    BrowserConfigPtr addConfig(const QString &bundleId, const QString &profileName, bool enabled,
                               std::optional<QString> setId, const QString &bookmarkFile = {})
    {
        auto config = std::make_shared<BrowserConfig>(BrowserConfig{
            bundleId + u':' + profileName, bundleId, bundleId, profileName,
            bookmarkFile.isEmpty() ? home.filePath(bundleId + u'/' + profileName + QStringLiteral("/Bookmarks")) : bookmarkFile,
            enabled, std::move(setId)});
        context.insert(config);
        return config;
    }

    // Gives the profile an observed state holding the nodes with these hub ids.
    static void observe(BrowserConfig &config, const QStringList &hubIds)
    {
        NodeMap state;
        for (const QString &id : hubIds)
            state.insert(id, BookmarkNode{id, id});
        config.observedStateData = state;
    }

    // What the store keeps of an observed state: every field of its nodes but
    // their time and set, which a restart gives anew.
    static QStringList storedRecords(const std::optional<NodeMap> &state)
    {
        if (!state)
            return {"none"};
        QStringList lines;
        for (const BookmarkNode &node : *state)
            lines << QStringList{node.id, node.title, node.url.value_or("-"), bookmarkTypeText(node.type),
                                 node.parentId.value_or("-"), QString::number(node.index)}
                         .join(" | ");
        lines.sort();
        return lines;
    }

    // A profile as a restart reads it back: the same, observed state by its records.
    static void expectStoredAs(BrowserConfig stored, BrowserConfig expected)
    {
        EXPECT_EQ(storedRecords(stored.observedStateData), storedRecords(expected.observedStateData));
        stored.observedStateData.reset();
        expected.observedStateData.reset();
        EXPECT_EQ(stored, expected);
    }

    void holdWrite(const BrowserConfig &config)
    {
        writeQueue.enqueue(std::make_shared<HeldParser>(config.bookmarkFilePath), {}, config.bundleId);
    }

    bool isPending(const BrowserConfig &config)
    {
        for (const auto &write : writeQueue.pendingWrites()) {
            if (write.parser->filePath() == config.bookmarkFilePath)
                return true;
        }
        return false;
    }

    static DiffRecord diff(const QString &title, const BrowserConfig &target, std::optional<QString> setId)
    {
        return DiffRecord{QUuid::createUuid(), title, {"System"}, {target.bundleId}, {"System"},
                          {target.profileName}, true, std::move(setId)};
    }

    QStringList historyTitles() const
    {
        QStringList titles;
        for (const DiffRecord &record : model.diffHistory())
            titles << record.bookmarkTitle;
        return titles;
    }

    // Points the model at a context that has not read the profiles yet, over
    // a file whose profile tables are gone: every read of them fails.
    void loseProfileTables()
    {
        unreadableStore = std::make_unique<HubStore>(store.path());
        unreadableContext = std::make_unique<ModelContext>(*unreadableStore);
        SQLite::Database database(QFile::encodeName(store.path()).toStdString(), SQLite::OPEN_READWRITE);
        database.exec("DROP TABLE observed_state");
        database.exec("DROP TABLE browser_config");
        model.setModelContext(unreadableContext.get());
    }

    // What a fresh context reads back from the file.
    template<class T>
    std::vector<T> stored()
    {
        HubStore reopened(store.path());
        ModelContext fresh(reopened);
        std::vector<T> records;
        for (const auto &record : fresh.fetchAll<T>())
            records.push_back(*record);
        return records;
    }

    ManualClock clock;
    IsolatedSettings settings;
    TemporaryHome home;
    HubStore store{home.filePath(QStringLiteral("hub/hub.sqlite"))};
    ModelContext context{store};
    FakeRunningApplications *running = nullptr;
    WriteQueue writeQueue{keptFake(running)};
    AppViewModel model{writeQueue};
    std::unique_ptr<HubStore> unreadableStore;
    std::unique_ptr<ModelContext> unreadableContext;
};

} // namespace plovermantle::test
