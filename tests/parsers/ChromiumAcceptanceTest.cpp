#include "ChromeFiles.h"
#include "parsers/ChromeParser.h"
#include "TestSupport.h"

#include <QFile>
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

    // The bookmark tree as the browser loaded it (chrome.bookmarks nodes).
    QJsonObject bookmarkTree()
    {
        call("POST", "/session/" + m_session + "/url", {{"url", "chrome://bookmarks"}});
        const QJsonValue tree = call("POST", "/session/" + m_session + "/execute/async",
                                     {{"script", "const done = arguments[0]; chrome.bookmarks.getTree(t => done(t));"},
                                      {"args", QJsonArray()}});
        return tree[0].toObject();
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

// "parent id/position: id title url" of every node below the browser's
// roots, from the file ("name") and from the browser's own tree ("title").
void describe(const QJsonArray &children, const QString &parent, const QString &titleKey, QStringList &into)
{
    for (int i = 0; i < children.size(); ++i) {
        const QJsonObject node = children[i].toObject();
        into << QStringLiteral("%1/%2: %3 %4 %5").arg(parent).arg(i).arg(node["id"].toString(),
                                                                        node[titleKey].toString(), node["url"].toString());
        describe(node["children"].toArray(), node["id"].toString(), titleKey, into);
    }
}

TEST(Chromium, LoadsAWrittenFileAsItIs)
{
    if (chromiumBinary().isEmpty() || QStandardPaths::findExecutable("chromedriver").isEmpty()
        || QStandardPaths::findExecutable("curl").isEmpty())
        GTEST_SKIP() << "chromium, chromedriver or curl is not installed";

    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("Default"));
    const QString path = test::copyData("chromium-Bookmarks.json", dir.filePath("Default"), "Bookmarks");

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

    QStringList expected;
    const QJsonObject roots = cf::roots(written);
    for (const char *root : {"bookmark_bar", "other", "synced"})
        describe(roots[root]["children"].toArray(), roots[root]["id"].toString(), "name", expected);
    ASSERT_EQ(expected.size(), 7 + 5 + 1) << "the fixture's six, the new five, the deletion folder";

    Driver driver;
    ASSERT_TRUE(driver.started());
    ASSERT_TRUE(driver.open(dir.path()));
    QStringList loaded;
    for (const QJsonValue &root : driver.bookmarkTree()["children"].toArray())
        describe(root["children"].toArray(), root["id"].toString(), "title", loaded);
    driver.close();

    EXPECT_EQ(loaded, expected);
    // A file Chromium had to mend (ids or guids) is rewritten at once with a ".bak".
    EXPECT_FALSE(QFile::exists(path + ".bak"));
    EXPECT_EQ(test::readFile(path), written);
}

} // namespace
