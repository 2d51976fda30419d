#include "RealChromium.h"

#include "ChromeFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace plovermantle::test {

namespace {

// Empty when no chromium is found either in /usr/lib/chromium or on the path; chromiumInstalled()
// relies on that.
QString chromiumBinary()
{
    // The real binary: /usr/bin/chromium is a wrapper script.
    const QString inLib = QStandardPaths::findExecutable("chromium", {"/usr/lib/chromium"});
    return inLib.isEmpty() ? QStandardPaths::findExecutable("chromium") : inLib;
}

// A chromedriver of its own, spoken to over HTTP with curl.
class Driver {
public:
    // Chromedriver prints the port it chose for --port=0, and the merged output is read until that
    // line shows. Ten seconds with no output ends the wait and leaves m_port at 0, which started()
    // reports.
    Driver()
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStandardPaths::findExecutable("chromedriver"), {"--port=0"});
        const QRegularExpression started("started successfully on port (\\d+)");
        QByteArray output;
        while (m_port == 0 && m_process.waitForReadyRead(10000)) {
            output += m_process.readAll();
            // Everything read so far is matched, since the line may arrive split across reads.
            if (const auto match = started.match(QString::fromUtf8(output)); match.hasMatch())
                m_port = match.captured(1).toInt();
        }
    }
    ~Driver()
    {
        // A session still open, as when a test stops before close(), is deleted here before
        // chromedriver is terminated.
        if (!m_session.isEmpty())
            call("DELETE", "/session/" + m_session);
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

    bool started() const { return m_port != 0; }

    QJsonValue call(const QString &method, const QString &path, const QJsonObject &body = {})
    {
        QProcess curl;
        // The JSON body goes to curl on its standard input ("@-"). Curl gives up after 60 seconds,
        // inside the 70 seconds waited for it below.
        curl.start("curl", {"-s", "-m", "60", "-X", method, "-H", "Content-Type: application/json", "--data-binary", "@-",
                            QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)});
        curl.write(QJsonDocument(body).toJson(QJsonDocument::Compact));
        curl.closeWriteChannel();
        curl.waitForFinished(70000);
        // WebDriver answers carry their result under "value". When curl fails or prints no JSON,
        // the object is empty and an undefined value comes back, which callers read as an empty
        // string or array.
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
        // An empty session id, as from a failed start, makes open() false.
        m_session = call("POST", "/session", {{"capabilities", capabilities}})["sessionId"].toString();
        return !m_session.isEmpty();
    }

    // Every node below the browser's roots as it loaded them, one line each:
    // "parent id/position: id title url". Walked folder by folder, since the
    // browser hands out no whole tree deeper than about 90 levels.
    QStringList loadedEntries()
    {
        // The script below runs in this page and calls chrome.bookmarks there.
        call("POST", "/session/" + m_session + "/url", {{"url", "chrome://bookmarks"}});
        // The children of folder '0' are the browser's roots, and each is walked depth first, with
        // a folder's children listed right after it: the same pre-order describe() uses. Folders
        // have no url, so their lines end in a space, as in describe(). On any error done() gets a
        // string instead of an array, and the loop below then yields no lines.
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
        // Deleting the session ends the browser through chromedriver. Clearing m_session keeps the
        // destructor from deleting it a second time.
        call("DELETE", "/session/" + m_session);
        m_session.clear();
    }

private:
    QProcess m_process;
    // Stays 0 until chromedriver has announced its port.
    int m_port = 0;
    // Empty whenever no session is open.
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

} // namespace

QStringList chromiumLines(const QByteArray &file)
{
    QStringList lines;
    const QJsonObject roots = chrome::roots(file);
    // Roots are taken in this order, and depth first within each, so the list lines up root by
    // root with the browser's walk. An absent root adds nothing.
    for (const char *root : {"bookmark_bar", "other", "synced"})
        describe(roots[root]["children"].toArray(), roots[root]["id"].toString(), lines);
    return lines;
}

bool chromiumInstalled()
{
    // All three are needed, since curl carries every request to chromedriver.
    return !chromiumBinary().isEmpty() && !QStandardPaths::findExecutable("chromedriver").isEmpty()
        && !QStandardPaths::findExecutable("curl").isEmpty();
}

QStringList loadedByChromium(const QString &userDataDir)
{
    Driver driver;
    // A failure comes back as one line naming it, so the comparison in
    // expectChromiumLoadsAsWritten shows it instead of passing.
    if (!driver.started() || !driver.open(userDataDir))
        return {"chromium did not start"};
    QStringList loaded = driver.loadedEntries();
    // The browser is closed before returning, so it has quit before the caller looks at the file
    // again.
    driver.close();
    return loaded;
}

void expectChromiumLoadsAsWritten(const QString &userDataDir)
{
    const QString path = QDir(userDataDir).filePath(QStringLiteral("Default/Bookmarks"));
    // The file is read before Chromium runs, so the last check catches any rewrite made while
    // Chromium loaded it.
    const QByteArray written = readFile(path);
    EXPECT_EQ(loadedByChromium(userDataDir), chromiumLines(written)) << path.toStdString();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bak"))) << path.toStdString();
    EXPECT_TRUE(readFile(path) == written) << path.toStdString() << " was rewritten by Chromium";
}

} // namespace plovermantle::test
