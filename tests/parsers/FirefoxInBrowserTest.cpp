// Firefox ESR itself opens a database this program wrote: it must take it
// as sound, show every bookmark, find each by its address, and its own
// maintenance pass must find nothing to mend.
#include "parsers/FirefoxParser.h"

#include "FirefoxTestProfile.h"
#include "RunningFirefox.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace plovermantle;
using namespace plovermantle::test;

namespace {

// The rows Firefox must leave as they are.
std::string rows(const Profile &profile)
{
    SQLite::Database db = profile.open();
    QStringList lines;
    for (const char *sql : {"SELECT id, type, fk, parent, position, title, dateAdded, lastModified, guid FROM moz_bookmarks",
                            "SELECT id, url, title, rev_host, url_hash, foreign_count, origin_id, guid, hidden FROM moz_places",
                            "SELECT id, prefix, host FROM moz_origins"}) {
        SQLite::Statement query(db, sql);
        while (query.executeStep()) {
            QStringList values;
            for (int i = 0; i < query.getColumnCount(); ++i)
                values << QString::fromStdString(query.getColumn(i).getString());
            lines << values.join(QLatin1Char('|'));
        }
    }
    return test::lines(lines);
}

BookmarkNode hubNode(const QString &path, const QString &title, std::optional<QString> url,
                     std::optional<QString> parent, int index)
{
    return BookmarkNode{"SET:" + path, title, std::move(url), url ? BookmarkType::leaf : BookmarkType::folder,
                        parent ? std::optional<QString>("SET:" + *parent) : std::nullopt,
                        QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC), "SET", index};
}

TEST(FirefoxInBrowser, TakesTheWrittenDatabaseAsItsOwn)
{
    if (RunningFirefox::executable().isEmpty())
        GTEST_SKIP() << "firefox-esr is not installed";

    const Profile profile;
    std::vector<BookmarkNode> hub = FirefoxParser(profile.path).read();
    for (BookmarkNode &node : hub) {
        node.id = "SET:" + node.id;
        if (node.parentId)
            node.parentId = "SET:" + *node.parentId;
    }
    const std::vector<BookmarkNode> added = {
        hubNode("bookmark_bar:Work", "Work", std::nullopt, std::nullopt, 0),
        hubNode("bookmark_bar:Work:work.example/a", "Work A", "https://work.example/a", "bookmark_bar:Work", 0),
        hubNode("bookmark_bar:news.example", "News", "https://news.example/", std::nullopt, 1),
        hubNode(QString::fromUtf8("bookmark_bar:xn--mnchen-3ya.example/straße"), QString::fromUtf8("München"),
                QString::fromUtf8("https://münchen.example/straße"), std::nullopt, 2),
        hubNode("other:unfiled.example/page", "Unfiled page", "https://unfiled.example/page", std::nullopt, 1),
        hubNode("other:Later", "Later", std::nullopt, std::nullopt, 2),
        hubNode("other:Later:mozilla.org/about", "About again", "https://www.mozilla.org/about/", "other:Later", 0),
    };
    hub.insert(hub.end(), added.begin(), added.end());
    FirefoxParser(profile.path).write(hub);
    const std::string written = rows(profile);

    QJsonObject answer;
    {
        RunningFirefox browser(profile.dir.path());
        const QString script = QString::fromUtf8(test::readFile(test::dataPath("firefox-places-check.js")));
        answer = QJsonDocument::fromJson(browser.runAsync(script).toString().toUtf8()).object();
        EXPECT_TRUE(browser.quit()) << "Firefox did not quit";
    }

    EXPECT_EQ(answer.value("error").toString().toStdString(), "");
    EXPECT_EQ(answer.value("status").toInt(-1), 0) << "Firefox did not take places.sqlite as sound";
    QStringList tree;
    for (const QJsonValue &line : answer.value("tree").toArray())
        tree << line.toString();
    EXPECT_EQ(lines(tree), lines({
        " | menu | - | 0",
        "/menu | Mozilla Firefox | - | 0",
        "/menu/Mozilla Firefox | Get Help | https://support.mozilla.org/products/firefox | 0",
        "/menu/Mozilla Firefox | Customize Firefox | https://support.mozilla.org/kb/customize-firefox-controls-buttons-and-"
        "toolbars?utm_source=firefox-browser&utm_medium=default-bookmarks&utm_campaign=customize | 1",
        "/menu/Mozilla Firefox | Get Involved | https://www.mozilla.org/contribute/ | 2",
        "/menu/Mozilla Firefox | About Us | https://www.mozilla.org/about/ | 3",
        " | toolbar | - | 1",
        "/toolbar | Work | - | 0",
        "/toolbar/Work | Work A | https://work.example/a | 0",
        "/toolbar | News | https://news.example/ | 1",
        QString::fromUtf8("/toolbar | München | https://xn--mnchen-3ya.example/stra%C3%9Fe | 2"),
        " | unfiled | - | 3",
        "/unfiled | Unfiled page | https://unfiled.example/page | 0",
        "/unfiled | Later | - | 1",
        "/unfiled/Later | About again | https://www.mozilla.org/about/ | 0",
        " | mobile | - | 4",
    }));
    EXPECT_EQ(answer.value("unfound").toArray().size(), 0) << QJsonDocument(answer.value("unfound").toArray()).toJson().toStdString();
    const QJsonObject maintenance = answer.value("maintenance").toObject();
    EXPECT_TRUE(maintenance.value("checkIntegrity").toObject().value("logs").toArray().contains("The places.sqlite database is sane"))
        << QJsonDocument(maintenance).toJson().toStdString();
    EXPECT_TRUE(maintenance.value("checkCoherence").toObject().value("logs").toArray().contains("The database is coherent"));
    EXPECT_EQ(rows(profile), written) << "Firefox changed rows of the written database";
}

} // namespace
