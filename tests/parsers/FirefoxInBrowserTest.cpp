// Firefox ESR itself opens a database this program wrote: it must take it
// as sound, show every bookmark, find each by its address, and its own
// maintenance pass must find nothing to mend.
#include "parsers/FirefoxParser.h"

#include "FirefoxTestProfile.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace plovermantle;
using namespace plovermantle::test;

namespace {

// A client of Firefox's Marionette protocol: "<length>:<JSON>" packets.
class Marionette {
public:
    explicit Marionette(quint16 port)
        : m_socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const timeval timeout{60, 0};
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to Marionette");
        receive();  // the server's greeting
    }
    ~Marionette() { ::close(m_socket); }

    // The command's result; throws with Firefox's message when it failed.
    QJsonValue command(const QString &name, const QJsonObject &parameters = {})
    {
        const QByteArray packet = QJsonDocument(QJsonArray{0, ++m_id, name, parameters}).toJson(QJsonDocument::Compact);
        const QByteArray framed = QByteArray::number(packet.size()) + ':' + packet;
        if (::send(m_socket, framed.constData(), size_t(framed.size()), MSG_NOSIGNAL) != framed.size())
            throw std::runtime_error("cannot send to Marionette");
        const QJsonArray reply = receive().array();
        if (!reply.at(2).isNull())
            throw std::runtime_error(QJsonDocument(reply.at(2).toObject()).toJson().toStdString());
        return reply.at(3);
    }

private:
    QJsonDocument receive()
    {
        for (;;) {
            const qsizetype colon = m_buffer.indexOf(':');
            if (colon > 0) {
                const qsizetype length = m_buffer.left(colon).toLongLong();
                if (m_buffer.size() >= colon + 1 + length) {
                    const QByteArray body = m_buffer.mid(colon + 1, length);
                    m_buffer.remove(0, colon + 1 + length);
                    return QJsonDocument::fromJson(body);
                }
            }
            char chunk[65536];
            const ssize_t got = ::recv(m_socket, chunk, sizeof chunk, 0);
            if (got <= 0)
                throw std::runtime_error("Marionette closed the connection");
            m_buffer.append(chunk, got);
        }
    }

    int m_socket;
    int m_id = 0;
    QByteArray m_buffer;
};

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
    const QString firefox = QStandardPaths::findExecutable(QStringLiteral("firefox-esr"));
    if (firefox.isEmpty())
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

    test::writeFile(profile.dir.filePath("user.js"), "user_pref(\"marionette.port\", 0);\n"
                                                     "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                                                     "user_pref(\"browser.startup.page\", 0);\n"
                                                     "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n");
    QProcess browser;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), profile.dir.path());
    environment.insert(QStringLiteral("MOZ_CRASHREPORTER_DISABLE"), QStringLiteral("1"));
    browser.setProcessEnvironment(environment);
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.setStandardOutputFile(QProcess::nullDevice());
    browser.start(firefox, {"--headless", "--marionette", "-remote-allow-system-access", "-profile", profile.dir.path(),
                            "--no-remote"});
    ASSERT_TRUE(browser.waitForStarted());

    // Firefox names its Marionette port in the profile once it listens.
    const QString portFile = profile.dir.filePath("MarionetteActivePort");
    QDeadlineTimer deadline(30'000);
    while (!QFile::exists(portFile) || test::readFile(portFile).trimmed().isEmpty()) {
        ASSERT_FALSE(deadline.hasExpired()) << "Firefox did not start Marionette";
        QThread::msleep(100);
    }
    QJsonObject answer;
    {
        Marionette marionette(quint16(test::readFile(portFile).trimmed().toUInt()));
        marionette.command("WebDriver:NewSession");
        marionette.command("Marionette:SetContext", {{"value", "chrome"}});
        const QString script = QString::fromUtf8(test::readFile(test::dataPath("firefox-places-check.js")));
        const QJsonValue result = marionette.command("WebDriver:ExecuteAsyncScript", {{"script", script}, {"args", QJsonArray()}});
        answer = QJsonDocument::fromJson(result.toObject().value("value").toString().toUtf8()).object();
        marionette.command("Marionette:Quit", {{"flags", QJsonArray{"eAttemptQuit"}}});
    }
    if (!browser.waitForFinished(30'000)) {
        browser.kill();
        browser.waitForFinished();
        ADD_FAILURE() << "Firefox did not quit";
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
