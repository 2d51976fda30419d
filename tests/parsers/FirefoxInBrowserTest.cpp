// Firefox ESR itself opens a database this program wrote: it must take it
// as sound, show every bookmark, find each by its address, and its own
// maintenance pass must find nothing to mend.
#include "parsers/FirefoxParser.h"

#include "FirefoxTestProfile.h"
#include "FirefoxUrlCases.h"
#include "RunningFirefox.h"
#include "TestSupport.h"
#include "parsers/FirefoxUrl.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace plovermantle;
using namespace plovermantle::test;

namespace {

// The rows Firefox must leave as they are. A place no bookmark holds any
// more is Firefox's to expire.
std::string rows(const Profile &profile)
{
    // Flattens each row of the four queries into one pipe-joined line, so two snapshots of the
    // database can be compared as a single string.
    SQLite::Database db = profile.open();
    QStringList lines;
    for (const char *sql : {"SELECT id, type, fk, parent, position, title, dateAdded, lastModified, guid FROM moz_bookmarks",
                            "SELECT id, url, title, rev_host, url_hash, foreign_count, origin_id, guid, hidden FROM moz_places "
                            "WHERE foreign_count > 0",
                            "SELECT id, prefix, host FROM moz_origins",
                            "SELECT id, keyword, place_id FROM moz_keywords"}) {
        SQLite::Statement query(db, sql);
        while (query.executeStep()) {
            QStringList values;
            // Every column is read as text, whatever its type, so integers and strings compare
            // alike in the joined line.
            for (int i = 0; i < query.getColumnCount(); ++i)
                values << QString::fromStdString(query.getColumn(i).getString());
            lines << values.join(QLatin1Char('|'));
        }
    }
    return test::lines(lines);
}

// Builds a hub node whose own id and parent id both get the "SET:" prefix. A node with an address
// is a leaf and one without is a folder, and every node gets the same fixed UTC date and the
// string "SET". For example, hubNode("other:Later", "Later", nullopt, nullopt, 2) gives id
// "SET:other:Later" with no parent.
BookmarkNode hubNode(const QString &path, const QString &title, std::optional<QString> url,
                     std::optional<QString> parent, int index)
{
    // A missing parent leaves the node directly under a root. The id's leading "bookmark_bar" or
    // "other" decides which root; the expected tree below shows them as toolbar and unfiled.
    return BookmarkNode{"SET:" + path, title, std::move(url), url ? BookmarkType::leaf : BookmarkType::folder,
                        parent ? std::optional<QString>("SET:" + *parent) : std::nullopt,
                        QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC), "SET", index};
}

// Runs a one-parameter query with the argument bound as parameter 1. It returns the first column
// of the first row as a 64-bit integer, or -1 when no row matches.
qint64 number(const Profile &profile, const char *sql, const char *argument)
{
    SQLite::Database db = profile.open();
    SQLite::Statement query(db, sql);
    query.bind(1, argument);
    return query.executeStep() ? query.getColumn(0).getInt64() : -1;
}

// Turns a JSON array into strings. A value that is not an array gives an empty list, and an
// element that is not a string becomes an empty string.
QStringList strings(const QJsonValue &array)
{
    QStringList result;
    for (const QJsonValue &value : array.toArray())
        result << value.toString();
    return result;
}

// Firefox bookmarks every address of the table itself: the place rows it
// writes are the ones this program writes for the same address.
TEST(FirefoxInBrowser, WritesPlacesAsFirefoxDoes)
{
    if (RunningFirefox::executable().isEmpty())
        GTEST_SKIP() << "firefox-esr is not installed";

    // The given form of each case is passed to the script as its first argument, in table order,
    // so index i in the script is case i here.
    const std::vector<FirefoxUrlCase> cases = firefoxUrlCases();
    QJsonArray given;
    for (const FirefoxUrlCase &c : cases)
        given.append(QString::fromUtf16(c.given));
    const Profile profile;
    QStringList refused;
    {
        // The browser lives only in this block, so the profile's database is opened below only
        // after the browser has been destroyed.
        RunningFirefox browser(profile.dir.path());
        // Inserts each address as an unfiled bookmark titled "case i" and collects the titles
        // Firefox refused. If the whole run fails, the error text comes back as the only entry,
        // which then fails the per-case checks.
        refused = strings(browser.runAsync(QStringLiteral(R"(
            const [addresses, resolve] = arguments;
            const { PlacesUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesUtils.sys.mjs");
            (async () => {
              const refused = [];
              for (const [i, url] of addresses.entries()) {
                try {
                  await PlacesUtils.bookmarks.insert({ parentGuid: PlacesUtils.bookmarks.unfiledGuid, url, title: `case ${i}` });
                } catch (e) {
                  refused.push(`case ${i}`);
                }
              }
              return refused;
            })().then(resolve, error => resolve([`${error}`]));)"), {QJsonValue(given)}));
        EXPECT_TRUE(browser.quit()) << "Firefox did not quit";
    }

    SQLite::Database db = profile.open();
    // Finds a bookmark by its title and joins its place and origin. The LEFT JOIN keeps the row
    // even when the place has no origin.
    SQLite::Statement place(db, "SELECT moz_places.url, rev_host, url_hash, prefix, host FROM moz_bookmarks "
                                "JOIN moz_places ON fk = moz_places.id LEFT JOIN moz_origins ON origin_id = moz_origins.id "
                                "WHERE moz_bookmarks.title = ?");
    // Each stored column is checked twice: against this program's firefox_url functions and
    // against the table's expected value. A mismatch therefore shows which side differs from
    // Firefox.
    for (size_t i = 0; i < cases.size(); ++i) {
        const FirefoxUrlCase &c = cases[i];
        SCOPED_TRACE(c.name);
        const QString title = QStringLiteral("case %1").arg(i);
        const firefox_url::StoredUrl ours = firefox_url::stored(QString::fromUtf16(c.given));
        EXPECT_EQ(refused.contains(title), c.rejected);
        place.bind(1, utf8(title));
        // Without a row, Firefox made no bookmark. The case must then be a rejected one, and
        // stored() must leave the text exactly as given.
        if (!place.executeStep()) {
            EXPECT_TRUE(c.rejected) << "Firefox wrote no place";
            EXPECT_EQ(ours.text, QString::fromUtf16(c.given));
            // The statement must be reset before the next title is bound and stepped, on this path
            // as on the one below.
            place.reset();
            continue;
        }
        EXPECT_EQ(place.getColumn(0).getString(), utf8(ours.text));
        EXPECT_EQ(place.getColumn(0).getString(), utf8(QString::fromUtf16(c.stored)));
        EXPECT_EQ(place.getColumn(1).getString(), utf8(firefox_url::reversedHost(ours.host)));
        EXPECT_EQ(place.getColumn(1).getString(), utf8(QString::fromUtf16(c.reversedHost)));
        // url_hash is compared with this program's hash of the UTF-8 bytes of the stored text, not
        // of the given form.
        EXPECT_EQ(place.getColumn(2).getInt64(), firefox_url::hash(ours.text.toUtf8()));
        EXPECT_EQ(place.getColumn(3).getString(), utf8(firefox_url::originPrefix(ours.text)));
        EXPECT_EQ(place.getColumn(4).getString(), utf8(firefox_url::originHost(ours.text)));
        place.reset();
    }
}

TEST(FirefoxInBrowser, TakesTheWrittenDatabaseAsItsOwn)
{
    if (RunningFirefox::executable().isEmpty())
        GTEST_SKIP() << "firefox-esr is not installed";

    const Profile profile;
    // Two of Firefox's own addresses carry tags; the hub no longer holds one
    // of them, so its tag goes.
    const qint64 gone = profile.addFolder(kTags, 0, "gone");
    const qint64 kept = profile.addFolder(kTags, 1, "kept");
    for (const auto &[tag, url] : {std::pair{gone, "https://www.mozilla.org/contribute/"},
                                   std::pair{kept, "https://www.mozilla.org/about/"}})
        profile.addRow(1, tag, 0, std::nullopt, number(profile, "SELECT id FROM moz_places WHERE url = ?", url));
    // Recounts every place's references so foreign_count includes the new tag entries before the
    // profile is read.
    profile.exec("UPDATE moz_places SET foreign_count = (SELECT count(*) FROM moz_bookmarks WHERE fk = moz_places.id)");

    std::vector<BookmarkNode> hub;
    // Reads the profile back as hub nodes and drops "Get Involved", which the expected menu below
    // lacks. Ids and parents get the "SET:" prefix that hubNode gives the added nodes.
    for (BookmarkNode &node : FirefoxParser(profile.path).read()) {
        if (node.title == "Get Involved")
            continue;
        node.id = "SET:" + node.id;
        if (node.parentId)
            node.parentId = "SET:" + *node.parentId;
        hub.push_back(std::move(node));
    }
    // The added nodes cover a new folder with a child, a plain bookmark, and an IDN address with a
    // non-ASCII path. They also include a repeat of an address that already sits in the menu, and
    // a folder for the table's addresses. Indexes follow the entries already read under each root.
    const std::vector<BookmarkNode> added = {
        hubNode("bookmark_bar:Work", "Work", std::nullopt, std::nullopt, 0),
        hubNode("bookmark_bar:Work:work.example/a", "Work A", "https://work.example/a", "bookmark_bar:Work", 0),
        hubNode("bookmark_bar:news.example", "News", "https://news.example/", std::nullopt, 1),
        hubNode(QString::fromUtf8("bookmark_bar:xn--mnchen-3ya.example/straße"), QString::fromUtf8("München"),
                QString::fromUtf8("https://münchen.example/straße"), std::nullopt, 2),
        hubNode("other:unfiled.example/page", "Unfiled page", "https://unfiled.example/page", std::nullopt, 1),
        hubNode("other:Later", "Later", std::nullopt, std::nullopt, 2),
        hubNode("other:Later:mozilla.org/about", "About again", "https://www.mozilla.org/about/", "other:Later", 0),
        hubNode("other:Addresses", "Addresses", std::nullopt, std::nullopt, 3),
    };
    hub.insert(hub.end(), added.begin(), added.end());
    // Every address of the table that Firefox takes, in the form it was given
    // (but those whose Firefox form has another URL key, which stay as given).
    QJsonArray addresses;
    // Each case Firefox accepts and whose key survives goes into "Addresses". Its index is the
    // count appended so far, so indexes run 0, 1, 2 in table order.
    for (const FirefoxUrlCase &c : firefoxUrlCases()) {
        if (c.rejected || !keepsItsKey(c))
            continue;
        const QString name = QString::fromLatin1(c.name);
        hub.push_back(hubNode("other:Addresses:" + name, name, QString::fromUtf16(c.given), "other:Addresses",
                              int(addresses.size())));
        addresses.append(QString::fromUtf16(c.given));
    }
    // The snapshot is taken right after the write and before Firefox opens the profile, so the
    // final check catches any row Firefox changes.
    FirefoxParser(profile.path).write(hub);
    const std::string written = rows(profile);

    QJsonObject answer;
    {
        RunningFirefox browser(profile.dir.path());
        const QString script = QString::fromUtf8(test::readFile(test::scriptPath("firefox-places-check.js")));
        // The check script resolves with a JSON string, which is parsed here into the answer
        // object.
        answer = QJsonDocument::fromJson(browser.runAsync(script, {QJsonValue(addresses)}).toString().toUtf8()).object();
        EXPECT_TRUE(browser.quit()) << "Firefox did not quit";
    }

    // An empty error and a status of 0 are required. toInt(-1) makes a missing status fail rather
    // than read as 0.
    EXPECT_EQ(answer.value("error").toString().toStdString(), "");
    EXPECT_EQ(answer.value("status").toInt(-1), 0) << "Firefox did not take places.sqlite as sound";
    // The negative lookahead drops the entries inside "/unfiled/Addresses", whose contents follow
    // the case table. The folder's own line "/unfiled | Addresses" stays in the comparison.
    const QStringList tree = strings(answer.value("tree")).filter(QRegularExpression("^(?!/unfiled/Addresses )"));
    // The IDN bookmark must show with its punycode host and its path percent-encoded.
    EXPECT_EQ(lines(tree), lines({
        " | menu | - | 0",
        "/menu | Mozilla Firefox | - | 0",
        "/menu/Mozilla Firefox | Get Help | https://support.mozilla.org/products/firefox | 0",
        "/menu/Mozilla Firefox | Customize Firefox | https://support.mozilla.org/kb/customize-firefox-controls-buttons-and-"
        "toolbars?utm_source=firefox-browser&utm_medium=default-bookmarks&utm_campaign=customize | 1",
        "/menu/Mozilla Firefox | About Us | https://www.mozilla.org/about/ | 2",
        " | toolbar | - | 1",
        "/toolbar | Work | - | 0",
        "/toolbar/Work | Work A | https://work.example/a | 0",
        "/toolbar | News | https://news.example/ | 1",
        QString::fromUtf8("/toolbar | München | https://xn--mnchen-3ya.example/stra%C3%9Fe | 2"),
        " | unfiled | - | 3",
        "/unfiled | Unfiled page | https://unfiled.example/page | 0",
        "/unfiled | Later | - | 1",
        "/unfiled/Later | About again | https://www.mozilla.org/about/ | 0",
        "/unfiled | Addresses | - | 2",
        " | mobile | - | 4",
    }));
    // Any address listed here is one Firefox looked up without finding a bookmark, so the list
    // must be empty.
    EXPECT_EQ(lines(strings(answer.value("unfound"))), "") << "Firefox looked these up and found no bookmark";
    EXPECT_EQ(lines(strings(answer.value("revHosts"))), "");
    // Only the "kept" tag remains, with one entry. The "gone" tag must not appear at all.
    EXPECT_EQ(QJsonDocument(answer.value("tags").toObject()).toJson(QJsonDocument::Compact).toStdString(), R"({"kept":1})");
    const QJsonObject maintenance = answer.value("maintenance").toObject();
    EXPECT_TRUE(maintenance.value("checkIntegrity").toObject().value("logs").toArray().contains("The places.sqlite database is sane"))
        << QJsonDocument(maintenance).toJson().toStdString();
    EXPECT_TRUE(maintenance.value("checkCoherence").toObject().value("logs").toArray().contains("The database is coherent"));
    // Firefox's opening and maintenance passes must leave every row exactly as written.
    EXPECT_EQ(rows(profile), written) << "Firefox changed rows of the written database";
}

// The entries a write keeps are, to Firefox, the bookmarks they were: it
// reports them under their old guids.
TEST(FirefoxInBrowser, KnowsTheKeptEntriesByTheirGuids)
{
    if (RunningFirefox::executable().isEmpty())
        GTEST_SKIP() << "firefox-esr is not installed";

    const Profile profile;
    QJsonObject expected;
    {
        SQLite::Database db = profile.open();
        // Collects titles and guids of the rows with ids above 6, keyed by title. If a title
        // repeats, the guid read last wins.
        SQLite::Statement query(db, "SELECT title, guid FROM moz_bookmarks WHERE id > 6");
        while (query.executeStep())
            expected.insert(QString::fromStdString(query.getColumn(0).getString()),
                            QString::fromStdString(query.getColumn(1).getString()));
    }
    std::vector<BookmarkNode> hub;
    for (BookmarkNode &node : FirefoxParser(profile.path).read()) {
        node.id = "SET:" + node.id;
        if (node.parentId)
            node.parentId = "SET:" + *node.parentId;
        hub.push_back(std::move(node));
    }
    // The one new entry goes at index 0 of the bar, ahead of what was already there.
    hub.push_back(hubNode("bookmark_bar:news.example", "News", "https://news.example/", std::nullopt, 0));
    FirefoxParser(profile.path).write(hub);

    QJsonObject answer;
    {
        RunningFirefox browser(profile.dir.path());
        // Walks the whole tree from the root and records each entry's guid by title. It skips the
        // direct children of the places root, so the root folders themselves are not recorded.
        answer = browser.runAsync(QStringLiteral(R"(
            const resolve = arguments[0];
            const { PlacesUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesUtils.sys.mjs");
            (async () => {
              const guids = {};
              const walk = folder => {
                for (const child of folder.children || []) {
                  if (folder.root !== "placesRoot")
                    guids[child.title] = child.guid;
                  walk(child);
                }
              };
              walk(await PlacesUtils.promiseBookmarksTree(PlacesUtils.bookmarks.rootGuid));
              return { status: PlacesUtils.history.databaseStatus, guids };
            })().then(resolve, error => resolve({ error: `${error}` }));)")).toObject();
        EXPECT_TRUE(browser.quit()) << "Firefox did not quit";
    }

    EXPECT_EQ(answer.value("error").toString().toStdString(), "");
    EXPECT_EQ(answer.value("status").toInt(-1), 0) << "Firefox did not take places.sqlite as sound";
    QJsonObject guids = answer.value("guids").toObject();
    // News is new, so its guid is only checked for shape: twelve characters of that alphabet.
    // Taking it out leaves exactly the kept entries to compare.
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{12}$").match(guids.take("News").toString()).hasMatch());
    // QJsonObject keeps its keys sorted, so the two JSON texts match regardless of the order the
    // entries were found in.
    EXPECT_EQ(QJsonDocument(guids).toJson().toStdString(), QJsonDocument(expected).toJson().toStdString());
}

// Each entry of the menu, the toolbar and the unfiled folder, in pre-order:
// "<folder path> | <title, or --- for a separator> | <guid>", from the file.
QStringList guidTree(const Profile &profile)
{
    struct Row {
        qint64 id;
        qint64 type;
        QString title;
        QString guid;
    };
    QHash<qint64, std::vector<Row>> children;
    SQLite::Database db = profile.open();
    // Ordering by parent and then position fills each folder's list in position order, which gives
    // the pre-order walk below.
    SQLite::Statement query(db, "SELECT id, parent, type, title, guid FROM moz_bookmarks ORDER BY parent, position");
    while (query.executeStep())
        children[query.getColumn(1).getInt64()].push_back(
            Row{query.getColumn(0).getInt64(), query.getColumn(2).getInt64(),
                QString::fromStdString(query.getColumn(3).getString()),
                QString::fromStdString(query.getColumn(4).getString())});
    QStringList lines;
    // The walk is a std::function so the lambda can call itself on subfolders.
    const std::function<void(qint64, const QString &)> walk = [&](qint64 folder, const QString &path) {
        for (const Row &row : children.value(folder)) {
            // Rows of type 3 are shown as "---" and rows of type 2 are descended into, matching
            // what the browser-side script prints.
            lines << QStringList{path, row.type == 3 ? QStringLiteral("---") : row.title, row.guid}.join(" | ");
            if (row.type == 2)
                walk(row.id, path + '/' + row.title);
        }
    };
    // Only these three roots are walked, as the browser-side script does after skipping tags and
    // mobile. Paths start as "/menu", "/toolbar" and "/unfiled".
    for (const auto &[folder, name] : {std::pair{kMenu, "menu"}, std::pair{kToolbar, "toolbar"}, std::pair{kUnfiled, "unfiled"}})
        walk(folder, "/" + QString::fromLatin1(name));
    return lines;
}

// A folder renamed in another browser reaches Firefox through a write: in
// Firefox the separators stand where they stood, and the folder and its
// entries are the bookmarks they were, under their old guids.
TEST(FirefoxInBrowser, ShowsTheSeparatorsAndGuidsAWriteKept)
{
    if (RunningFirefox::executable().isEmpty())
        GTEST_SKIP() << "firefox-esr is not installed";

    const Profile profile({}, QStringLiteral("firefox/separators-places.sqlite"));
    const QStringList before = guidTree(profile);
    // The fixture must hold four separators, or the check that they stay in place would prove
    // little.
    ASSERT_EQ(before.filter(" | --- | ").size(), 4);
    std::vector<BookmarkNode> hub;
    // Renames the Projects subtree to Plans. For example, "bookmark_bar:Projects:x" becomes
    // "SET:bookmark_bar:Plans:x", because mid(21) keeps everything after the 21 characters of
    // "bookmark_bar:Projects". Every other id just gets "SET:".
    const auto renamed = [](const QString &id) {
        return id.startsWith("bookmark_bar:Projects") ? "SET:bookmark_bar:Plans" + id.mid(21) : "SET:" + id;
    };
    for (BookmarkNode &node : FirefoxParser(profile.path).read()) {
        node.id = renamed(node.id);
        if (node.parentId)
            node.parentId = renamed(*node.parentId);
        if (node.title == "Projects")
            node.title = "Plans";
        hub.push_back(std::move(node));
    }
    // The written rows are snapshotted before Firefox runs, so the final check catches any row
    // Firefox changes.
    FirefoxParser(profile.path).write(hub);
    const std::string written = rows(profile);

    QJsonObject answer;
    QJsonObject check;
    {
        RunningFirefox browser(profile.dir.path());
        answer = browser.runAsync(QStringLiteral(R"(
            const resolve = arguments[0];
            const { PlacesUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesUtils.sys.mjs");
            (async () => {
              const tree = [];
              const walk = (folder, path) => {
                for (const child of folder.children || []) {
                  const shown = child.type === PlacesUtils.TYPE_X_MOZ_PLACE_SEPARATOR ? "---" : child.title;
                  tree.push(`${path} | ${shown} | ${child.guid}`);
                  walk(child, `${path}/${child.title}`);
                }
              };
              const root = await PlacesUtils.promiseBookmarksTree(PlacesUtils.bookmarks.rootGuid);
              for (const folder of root.children)
                if (folder.guid !== PlacesUtils.bookmarks.tagsGuid && folder.guid !== PlacesUtils.bookmarks.mobileGuid)
                  walk(folder, `/${folder.title}`);
              return { status: PlacesUtils.history.databaseStatus, tree };
            })().then(resolve, error => resolve({ error: `${error}` }));)")).toObject();
        // The check script runs in the same browser session after the tree walk, this time without
        // arguments.
        const QString script = QString::fromUtf8(test::readFile(test::scriptPath("firefox-places-check.js")));
        check = QJsonDocument::fromJson(browser.runAsync(script).toString().toUtf8()).object();
        EXPECT_TRUE(browser.quit()) << "Firefox did not quit";
    }

    EXPECT_EQ(answer.value("error").toString().toStdString(), "");
    EXPECT_EQ(answer.value("status").toInt(-1), 0) << "Firefox did not take places.sqlite as sound";
    // The expected tree is the one from before with only "Projects" turned into "Plans". Guids and
    // separator positions must therefore be identical.
    const QStringList expected = QStringList(before).replaceInStrings("Projects", "Plans");
    EXPECT_EQ(lines(strings(answer.value("tree"))), lines(expected));
    EXPECT_EQ(check.value("error").toString().toStdString(), "");
    const QJsonObject maintenance = check.value("maintenance").toObject();
    EXPECT_TRUE(maintenance.value("checkCoherence").toObject().value("logs").toArray().contains("The database is coherent"))
        << QJsonDocument(maintenance).toJson().toStdString();
    // Even after its maintenance pass, Firefox must leave every row exactly as written.
    EXPECT_EQ(rows(profile), written) << "Firefox changed rows of the written database";
}

} // namespace
