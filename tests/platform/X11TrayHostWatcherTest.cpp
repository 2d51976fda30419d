/*
 * Tests X11TrayHostWatcher against a private X server started for each test. OnDisplay wraps a
 * child process and kills it on destruction; SetUp starts the server and reads its display number,
 * and startTrayHost runs a tray host on that display. The tests expect trayHostStarted once when a
 * host appears later, once when one already runs, and nullptr from create for a display it cannot
 * reach.
 */
#include "platform/linux/X11TrayHostWatcher.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

// A program run against the test's own display; ended when it goes.
class OnDisplay {
public:
    // An empty display keeps the inherited DISPLAY; otherwise the child uses the test's server.
    OnDisplay(const QString &program, const QStringList &arguments, const QString &display = QString())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
    }
    ~OnDisplay()
    {
        // Kill, then wait, so no child outlives the test while its QProcess is destroyed.
        process.kill();
        process.waitForFinished();
    }

    QProcess process;
};

// A private X server on a free display, without a tray host until the test
// starts one (trayer, a stand-alone tray host).
class X11TrayHostWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
            GTEST_SKIP() << "needs Xvfb and trayer";
        // Xvfb picks a free display and writes its number to standard output.
        server = std::make_unique<OnDisplay>(QStringLiteral("Xvfb"),
                                             QStringList{"-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                                                         "320x240x24"});
        // Waits up to 10 s per read for a whole line; the loop also ends when no data comes in
        // time.
        while (!server->process.canReadLine() && server->process.waitForReadyRead(10000)) {
        }
        const QByteArray number = server->process.readLine().trimmed();
        ASSERT_FALSE(number.isEmpty()) << "Xvfb did not start";
        // A line "5" gives the display ":5".
        display = QStringLiteral(":") + QString::fromLatin1(number);
    }

    std::unique_ptr<OnDisplay> startTrayHost()
    {
        auto host = std::make_unique<OnDisplay>(QStringLiteral("trayer"), QStringList{}, display);
        // EXPECT, not ASSERT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(host->process.waitForStarted());
        return host;
    }

    std::unique_ptr<OnDisplay> server;
    QString display;
};

} // namespace

TEST_F(X11TrayHostWatcherTest, TellsWhenAHostStartsLater)
{
    auto watcher = X11TrayHostWatcher::create(display.toLatin1());
    ASSERT_NE(watcher, nullptr);
    QSignalSpy started(watcher.get(), &TrayHostWatcher::trayHostStarted);
    // 300 ms without the signal shows nothing is reported before a host exists.
    EXPECT_FALSE(started.wait(300)) << "no host yet";

    auto host = startTrayHost();
    EXPECT_TRUE(started.wait(10000));
    EXPECT_EQ(started.size(), 1);
}

TEST_F(X11TrayHostWatcherTest, TellsOnceWhenAHostAlreadyRuns)
{
    auto host = startTrayHost();
    {
        // Made only to learn when the host has taken the tray.
        auto first = X11TrayHostWatcher::create(display.toLatin1());
        ASSERT_NE(first, nullptr);
        QSignalSpy hostUp(first.get(), &TrayHostWatcher::trayHostStarted);
        ASSERT_TRUE(hostUp.wait(10000));
    }

    // A second watcher, made after the host holds the tray, must report it once by itself and not
    // again within 300 ms.
    auto watcher = X11TrayHostWatcher::create(display.toLatin1());
    ASSERT_NE(watcher, nullptr);
    QSignalSpy started(watcher.get(), &TrayHostWatcher::trayHostStarted);
    EXPECT_TRUE(started.wait(2000));
    EXPECT_FALSE(started.wait(300));
    EXPECT_EQ(started.size(), 1);
}

TEST(X11TrayHostWatcher, NoWatcherForADisplayThatCannotBeReached)
{
    EXPECT_EQ(X11TrayHostWatcher::create(":9999"), nullptr);
}
