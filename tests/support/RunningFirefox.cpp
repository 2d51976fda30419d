/*
 * Runs Firefox headless on a throwaway profile and talks to it over Marionette, a TCP protocol of
 * "<length>:<JSON>" packets. RunningFirefox writes preferences into user.js, starts the browser
 * with HOME set to the profile, and waits for the port file Firefox writes. It then connects a
 * Marionette, opens a WebDriver session and switches to the chrome context; runAsync and quit work
 * only after that. Marionette numbers each command, sends it, and blocks until one whole reply
 * packet has been read.
 */
#include "RunningFirefox.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace plovermantle::test {

Marionette::Marionette(quint16 port)
    : m_socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    // recv fails after 60 seconds without data, which receive() reports as a closed connection
    // instead of waiting forever.
    const timeval timeout{60, 0};
    ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(m_socket);
        throw std::runtime_error("cannot connect to Marionette");
    }
    // The server speaks first. Reading its greeting here means the next packet read is the first
    // command's reply.
    receive(); // the server's greeting
}

Marionette::~Marionette()
{
    ::close(m_socket);
}

QJsonValue Marionette::command(const QString &name, const QJsonObject &parameters)
{
    // Commands go out as [0, id, name, parameters], with ids starting at 1 and rising by one per
    // command.
    const QByteArray packet = QJsonDocument(QJsonArray{0, ++m_id, name, parameters}).toJson(QJsonDocument::Compact);
    const QByteArray framed = QByteArray::number(packet.size()) + ':' + packet;
    if (::send(m_socket, framed.constData(), size_t(framed.size()), MSG_NOSIGNAL) != framed.size())
        throw std::runtime_error("cannot send to Marionette");
    // Replies are [1, id, error, result]; a non-null error is thrown as its JSON text.
    const QJsonArray reply = receive().toArray();
    if (!reply.at(2).isNull())
        throw std::runtime_error(QJsonDocument(reply.at(2).toObject()).toJson().toStdString());
    return reply.at(3);
}

QJsonValue Marionette::receive()
{
    for (;;) {
        // A packet is a decimal length, a colon, then that many bytes of JSON. The buffer may hold
        // part of a packet or more than one; only the first complete packet is taken and the rest
        // stays. For "2:[]" the colon is at 1, the length is 2, and 4 bytes are removed. colon > 0
        // requires at least one digit before it.
        const qsizetype colon = m_buffer.indexOf(':');
        if (colon > 0) {
            const qsizetype length = m_buffer.left(colon).toLongLong();
            if (m_buffer.size() >= colon + 1 + length) {
                const QByteArray body = m_buffer.mid(colon + 1, length);
                m_buffer.remove(0, colon + 1 + length);
                const QJsonDocument document = QJsonDocument::fromJson(body);
                return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
            }
        }
        char chunk[65536];
        // A return of 0 means the peer closed, below 0 an error or the 60-second timeout; either
        // throws.
        const ssize_t got = ::recv(m_socket, chunk, sizeof chunk, 0);
        if (got <= 0)
            throw std::runtime_error("Marionette closed the connection");
        m_buffer.append(chunk, got);
    }
}

QString RunningFirefox::executable()
{
    return QStandardPaths::findExecutable(QStringLiteral("firefox-esr"));
}

RunningFirefox::RunningFirefox(const QString &profileFolder)
    : m_profileFolder(profileFolder)
{
    const QDir profile(profileFolder);
    // Port 0 lets Firefox pick a free Marionette port and write it to MarionetteActivePort. The
    // other preferences turn off the default-browser check, the start page and data submission.
    writeFile(profile.filePath("user.js"), "user_pref(\"marionette.port\", 0);\n"
                                           "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                                           "user_pref(\"browser.startup.page\", 0);\n"
                                           "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n");
    const QString portFile = profile.filePath("MarionetteActivePort");
    // A port file left from an earlier run would be read before the new browser listens, so it is
    // removed first.
    QFile::remove(portFile);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), profileFolder);
    environment.insert(QStringLiteral("MOZ_CRASHREPORTER_DISABLE"), QStringLiteral("1"));
    m_browser.setProcessEnvironment(environment);
    // Firefox's errors reach the test output; its standard output is dropped.
    m_browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_browser.setStandardOutputFile(QProcess::nullDevice());
    m_browser.start(executable(), {"--headless", "--marionette", "-remote-allow-system-access", "-profile",
                                   profileFolder, "--no-remote"});
    if (!m_browser.waitForStarted())
        throw std::runtime_error("Firefox did not start");

    // Firefox names its Marionette port in the profile once it listens.
    QDeadlineTimer deadline(30'000);
    // The file can exist before the port is written into it, so blank content keeps the wait going
    // too. It is polled every 100 ms for at most 30 seconds.
    while (!QFile::exists(portFile) || readFile(portFile).trimmed().isEmpty()) {
        if (deadline.hasExpired())
            throw std::runtime_error("Firefox did not start Marionette");
        QThread::msleep(100);
    }
    m_marionette = std::make_unique<Marionette>(quint16(readFile(portFile).trimmed().toUInt()));
    m_marionette->command("WebDriver:NewSession");
    m_marionette->command("Marionette:SetContext", {{"value", "chrome"}});
}

RunningFirefox::~RunningFirefox()
{
    // The connection is closed before the process is killed.
    m_marionette.reset();
    if (m_browser.state() != QProcess::NotRunning) {
        m_browser.kill();
        m_browser.waitForFinished();
    }
}

QJsonValue RunningFirefox::runAsync(const QString &script, const QJsonArray &arguments)
{
    // The script's answer sits under "value" in the command's result.
    return m_marionette->command("WebDriver:ExecuteAsyncScript", {{"script", script}, {"args", arguments}})
        .toObject()
        .value("value");
}

bool RunningFirefox::quit()
{
    if (m_marionette) {
        try {
            m_marionette->command("Marionette:Quit", {{"flags", QJsonArray{"eAttemptQuit"}}});
        } catch (const std::exception &) {
            // Firefox may close the connection as it goes.
        }
        // The connection is dropped either way, so nothing later uses it.
        m_marionette.reset();
    }
    // Firefox gets 30 seconds to exit; otherwise it is killed and quit() gives false.
    if (m_browser.waitForFinished(30'000))
        return true;
    m_browser.kill();
    m_browser.waitForFinished();
    return false;
}

} // namespace plovermantle::test
