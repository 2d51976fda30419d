#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <memory>

namespace plovermantle::test {

// A client of Firefox's Marionette protocol: "<length>:<JSON>" packets.
class Marionette {
public:
    explicit Marionette(quint16 port);
    ~Marionette();
    Marionette(const Marionette &) = delete;
    Marionette &operator=(const Marionette &) = delete;

    // The command's result; throws with Firefox's message when it failed.
    QJsonValue command(const QString &name, const QJsonObject &parameters = {});

private:
    QJsonValue receive();

    int m_socket;
    int m_id = 0;
    QByteArray m_buffer;
};

// Firefox ESR running headless on a profile folder, driven through
// Marionette in its chrome context (where PlacesUtils lives). The profile's
// HOME is the profile folder itself, so nothing of the user's is touched.
class RunningFirefox {
public:
    // Empty when firefox-esr is not installed.
    static QString executable();

    // Starts Firefox on `profileFolder` and waits for Marionette; throws
    // std::runtime_error when Firefox does not come up.
    explicit RunningFirefox(const QString &profileFolder);
    // Kills Firefox when it is still running.
    ~RunningFirefox();
    RunningFirefox(const RunningFirefox &) = delete;
    RunningFirefox &operator=(const RunningFirefox &) = delete;

    // Runs `script` as an async chrome script: its last argument is the
    // callback that answers. Gives what the script answered.
    QJsonValue runAsync(const QString &script, const QJsonArray &arguments = {});

    // Asks Firefox to quit and waits until the process has ended; false when
    // it had to be killed.
    bool quit();

    qint64 processId() const { return m_browser.processId(); }

private:
    QString m_profileFolder;
    QProcess m_browser;
    std::unique_ptr<Marionette> m_marionette;
};

} // namespace plovermantle::test
