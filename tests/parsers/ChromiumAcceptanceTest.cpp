#include "ChromeFiles.h"
#include "TestSupport.h"
#include "base/Error.h"
#include "parsers/ChromeParser.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace plovermantle;
namespace cf = plovermantle::test::chrome;

namespace {

QString chromiumBinary()
{
    // The real binary: /usr/bin/chromium is a wrapper script.
    const QString inLib = QStandardPaths::findExecutable("chromium", {"/usr/lib/chromium"});
    return inLib.isEmpty() ? QStandardPaths::findExecutable("chromium") : inLib;
}

// A chromedriver of its own, spoken to over HTTP with curl.
class Driver {
public:
    Driver()
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStandardPaths::findExecutable("chromedriver"), {"--port=0"});
        const QRegularExpression started("started successfully on port (\\d+)");
        QByteArray output;
        while (m_port == 0 && m_process.waitForReadyRead(10000)) {
            output += m_process.readAll();
            if (const auto match = started.match(QString::fromUtf8(output)); match.hasMatch())
                m_port = match.captured(1).toInt();
        }
    }
    ~Driver()
    {
        if (!m_session.isEmpty())
            call("DELETE", "/session/" + m_session);
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

    bool started() const { return m_port != 0; }

    QJsonValue call(const QString &method, const QString &path, const QJsonObject &body = {})
    {
        QProcess curl;
        curl.start("curl", {"-s", "-m", "60", "-X", method, "-H", "Content-Type: application/json", "--data-binary", "@-",
                            QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)});
        curl.write(QJsonDocument(body).toJson(QJsonDocument::Compact));
        curl.closeWriteChannel();
        curl.waitForFinished(70000);
        return QJsonDocument::fromJson(curl.readAllStandardOutput()).object()["value"];
    }

    // Opens the browser on the profile folder; true when it runs.
    bool open(const QString &userDataDir)
    {
        const QJsonArray args{"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                              "--disable-background-networking", "--disable-component-update", "--disable-sync",
                              "--user-data-dir=" + userDataDir};
        const QJsonObject options{{"binary", chromiumBinary()}, {"args", args}};
        const QJsonObject capabilities{{"alwaysMatch", QJsonObject{{"goog:chromeOptions", options}}}};
        m_session = call("POST", "/session", {{"capabilities", capabilities}})["sessionId"].toString();
        return !m_session.isEmpty();
    }

    // Every node below the browser's roots as it loaded them, one line each:
    // "parent id/position: id title url". Walked folder by folder, since the
    // browser hands out no whole tree deeper than about 90 levels.
    QStringList loadedEntries()
    {
        call("POST", "/session/" + m_session + "/url", {{"url", "chrome://bookmarks"}});
        const QString script = R"(
            const done = arguments[0];
            const lines = [];
            const walk = async parent => {
                const children = await chrome.bookmarks.getChildren(parent);
                for (let i = 0; i < children.length; ++i) {
                    const node = children[i];
                    lines.push(`${parent}/${i}: ${node.id} ${node.title} ${node.url || ''}`);
                    if (!node.url)
                        await walk(node.id);
                }
            };
            (async () => {
                for (const root of await chrome.bookmarks.getChildren('0'))
                    await walk(root.id);
                done(lines);
            })().catch(error => done(String(error)));)";
        QStringList lines;
        for (const QJsonValue &line : call("POST", "/session/" + m_session + "/execute/async",
                                           {{"script", script}, {"args", QJsonArray()}}).toArray())
            lines << line.toString();
        return lines;
    }

    // Quits the browser the clean way, so that it writes what it has to.
    void close()
    {
        call("DELETE", "/session/" + m_session);
        m_session.clear();
    }

private:
    QProcess m_process;
    int m_port = 0;
    QString m_session;
};

// "parent id/position: id title url" of every entry below the roots of a
// file, as Driver::loadedEntries() gives the browser's.
void describe(const QJsonArray &children, const QString &parent, QStringList &into)
{
    for (int i = 0; i < children.size(); ++i) {
        const QJsonObject node = children[i].toObject();
        into << QStringLiteral("%1/%2: %3 %4 %5").arg(parent).arg(i).arg(node["id"].toString(),
                                                                        node["name"].toString(), node["url"].toString());
        describe(node["children"].toArray(), node["id"].toString(), into);
    }
}

QStringList describe(const QByteArray &file)
{
    QStringList lines;
    const QJsonObject roots = cf::roots(file);
    for (const char *root : {"bookmark_bar", "other", "synced"})
        describe(roots[root]["children"].toArray(), roots[root]["id"].toString(), lines);
    return lines;
}

bool browserInstalled()
{
    return !chromiumBinary().isEmpty() && !QStandardPaths::findExecutable("chromedriver").isEmpty()
        && !QStandardPaths::findExecutable("curl").isEmpty();
}

// What Chromium loads of the profile in `userDataDir`.
QStringList loadedBy(const QString &userDataDir)
{
    Driver driver;
    if (!driver.started() || !driver.open(userDataDir))
        return {"chromium did not start"};
    QStringList loaded = driver.loadedEntries();
    driver.close();
    return loaded;
}

// A profile folder whose "Bookmarks" file is the one Chromium made.
class Chromium : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!browserInstalled())
            GTEST_SKIP() << "chromium, chromedriver or curl is not installed";
        ASSERT_TRUE(QDir(dir.path()).mkpath("Default"));
        path = test::copyData("chromium/Bookmarks.json", dir.filePath("Default"), "Bookmarks");
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(Chromium, LoadsAWrittenFileAsItIs)
{
    // The hub: one bookmark renamed, one deleted, a new folder with new
    // bookmarks, and an address twice (two entries matching one file entry).
    std::vector<BookmarkNode> hub;
    for (const BookmarkNode &node : cf::asHubNodes(ChromeParser(path).read())) {
        if (node.title == "IDN")
            continue;
        hub.push_back(node);
        if (node.title == "Example")
            hub.back().title = "Example renamed";
    }
    hub.push_back(cf::hubNode("other:New", "New", {}, {}, 1));
    for (int i = 0; i < 3; ++i)
        hub.push_back(cf::hubNode(QStringLiteral("other:New:new%1.example").arg(i), QStringLiteral("New %1").arg(i),
                                  QStringLiteral("https://new%1.example/").arg(i), "other:New", i));
    hub.push_back(cf::hubNode("other:New:localhost", "Again", "http://localhost:8080/", "other:New", 3));
    ChromeParser(path).write(hub);
    const QByteArray written = test::readFile(path);

    const QStringList expected = describe(written);
    ASSERT_EQ(expected.size(), 7 + 5 + 1) << "the fixture's six, the new five, the deletion folder";

    EXPECT_EQ(loadedBy(dir.path()), expected);
    // A file Chromium had to mend (ids or guids) is rewritten at once with a ".bak".
    EXPECT_FALSE(QFile::exists(path + ".bak"));
    EXPECT_EQ(test::readFile(path), written);
}

TEST_F(Chromium, ReadsAndKeepsInvalidUtf8AsTheBrowserDoes)
{
    // Invalid sequences of every kind in titles, an address and a key.
    QByteArray file = test::readFile(path);
    file.replace("\"Example\"", "\"Ex\xe9mple \xe6\x97 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \x80\"")
        .replace("\"Dev folder\"", "\"Dev \xff folder\"")
        .replace("\"https://example.com/\"", "\"https://example.com/\xfe\"")
        .replace("\"power_bookmark_meta\"", "\"power\xc3_meta\"");
    test::writeFile(path, file);
    QTemporaryDir asItIs;
    ASSERT_TRUE(QDir(asItIs.path()).mkpath("Default"));
    test::writeFile(asItIs.filePath("Default/Bookmarks"), file);

    // Written back from what the reader read: the texts as the reader took them.
    ChromeParser(path).write(cf::asHubNodes(ChromeParser(path).read()));
    const QByteArray written = test::readFile(path);
    const QStringList expected = describe(written);
    ASSERT_TRUE(expected.join('\n').contains(u"Ex\uFFFDmple \uFFFD \uFFFD\uFFFD \uFFFD\uFFFD\uFFFD "
                                             "\uFFFD\uFFFD\uFFFD\uFFFD \uFFFD"_qs))
        << expected.join('\n').toStdString();

    // The browser shows the file with the invalid bytes as the reader reads
    // it, and keeps the written file (showing its addresses in their
    // canonical form).
    const auto shown = [](const QString &userDataDir) {
        return loadedBy(userDataDir).replaceInStrings("https://example.com/%EF%BF%BD", u"https://example.com/\uFFFD"_qs);
    };
    EXPECT_EQ(shown(asItIs.path()), expected);
    EXPECT_EQ(shown(dir.path()), expected);
    EXPECT_FALSE(QFile::exists(path + ".bak"));
    EXPECT_EQ(test::readFile(path), written);
}

// Folders nested `levels` deep, titled `title` and their level ("f1"
// outermost), holding one bookmark in the innermost; ids count up from
// `firstId`.
QJsonObject fileChain(int levels, int firstId, const QString &title = "f")
{
    QJsonObject chain = cf::leaf(QString::number(firstId + levels), "deep", "https://deep.example/");
    chain.remove("meta_info");
    for (int level = levels; level >= 1; --level)
        chain = cf::folder(QString::number(firstId + level - 1), title + QString::number(level), {chain});
    return chain;
}

// The same as hub nodes below `parent`.
std::vector<BookmarkNode> hubChain(int levels, const QString &parent, int index)
{
    std::vector<BookmarkNode> chain;
    QString id = parent;
    for (int level = 1; level <= levels; ++level) {
        const QString next = id + QStringLiteral(":f%1").arg(level);
        chain.push_back(cf::hubNode(next, QStringLiteral("f%1").arg(level), {},
                                    level > 1 ? std::optional(id) : std::nullopt, level > 1 ? 0 : index));
        id = next;
    }
    chain.push_back(cf::hubNode(id + ":deep.example", "deep", "https://deep.example/", id, 0));
    return chain;
}

TEST_F(Chromium, LoadsTheDeepestFilesTheWriterWrites)
{
    // Chromium loads a file nested 199 levels of JSON deep and nothing of
    // one nested 200: 97 folders with a bookmark in the innermost fit, 98
    // do not.
    // The deepest tree the hub may hold, in the bar; and in "other", a tree
    // of 96 folders gone from the hub, which the deletion folder takes.
    QJsonObject top = QJsonDocument::fromJson(test::readFile(path)).object();
    QJsonObject roots = top["roots"].toObject();
    QJsonObject other = roots["other"].toObject();
    QJsonArray otherChildren = other["children"].toArray();
    otherChildren.append(fileChain(96, 1000, "g"));
    other["children"] = otherChildren;
    roots["other"] = other;
    top["roots"] = roots;
    test::writeFile(path, QJsonDocument(top).toJson());

    std::vector<BookmarkNode> kept;
    for (const BookmarkNode &node : cf::asHubNodes(ChromeParser(path).read()))
        if (!node.id.startsWith("SET:other:g1"))
            kept.push_back(node);
    const auto withChain = [&](int levels) {
        std::vector<BookmarkNode> hub = kept;
        const std::vector<BookmarkNode> chain = hubChain(levels, "bookmark_bar", 2);
        hub.insert(hub.end(), chain.begin(), chain.end());
        return hub;
    };
    ChromeParser(path).write(withChain(97));
    const QByteArray written = test::readFile(path);
    const QStringList expected = describe(written);
    ASSERT_EQ(expected.filter(QRegularExpression(": \\d+ [fg]\\d+ $")).size(), 97 + 96);

    EXPECT_EQ(loadedBy(dir.path()), expected);
    EXPECT_FALSE(QFile::exists(path + ".bak"));
    EXPECT_EQ(test::readFile(path), written);

    // One folder more: the writer refuses it, and Chromium loads nothing of
    // such a file, while it loads all of one with a folder less.
    EXPECT_THROW(ChromeParser(path).write(withChain(98)), Error);
    EXPECT_EQ(test::readFile(path), written);
    for (const int levels : {98, 97}) {
        QTemporaryDir byHand;
        ASSERT_TRUE(QDir(byHand.path()).mkpath("Default"));
        test::writeFile(byHand.filePath("Default/Bookmarks"), cf::file({fileChain(levels, 10)}));
        EXPECT_EQ(loadedBy(byHand.path()).size(), levels == 98 ? 0 : 97 + 1) << levels;
    }
}

} // namespace
