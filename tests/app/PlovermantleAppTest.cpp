/*
 * Starts the whole app against a hub store in a temporary folder, with a temporary home and
 * isolated settings, and checks how it opens. The checks cover wiring of the engine and view model
 * once the records are read in the background, and the welcome window appearing only while the
 * onboarding flag is unset. They also cover the panel turning from a window into a popup when a
 * tray host starts, click routing out of the popup, the popup's frame, the backups button and the
 * first sync pass. launch() and launchIntoTray() build the app in the same way and differ only in
 * the watcher passed to start(). The last test runs the built program as its own process.
 */
#include "IsolatedSettings.h"
#include "StandInTrayHosts.h"
#include "TemporaryHome.h"
#include "TestSupport.h"

#include "app/PlovermantleApp.h"
#include "app/TrayMenu.h"
#include "app/WindowRegistry.h"
#include "platform/TrayHostWatcher.h"
#include "state/AppViewModel.h"
#include "state/UserDefaults.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "sync/SyncEngine.h"
#include "views/BackupsView.h"
#include "views/OnboardingView.h"
#include "views/SymbolButton.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

const QString kWelcome = QStringLiteral("Welcome to Plovermantle");

using test::StandInTrayHosts;

class PlovermantleAppTest : public ::testing::Test {
protected:
    std::unique_ptr<PlovermantleApp> launch(std::unique_ptr<TrayHostWatcher> trayHosts = nullptr)
    {
        // Every launch opens the same hub path, so a second launch in one test finds what the
        // first stored.
        auto app = std::make_unique<PlovermantleApp>(std::make_unique<HubStore>(folder.filePath("hub.sqlite")));
        app->start(std::move(trayHosts));
        return app;
    }

    // Launches with no tray host, then starts one: the panel is the tray's popup.
    std::unique_ptr<PlovermantleApp> launchIntoTray()
    {
        auto hosts = std::make_unique<StandInTrayHosts>();
        // The pointer is taken before the watcher moves into the app, which then owns it.
        StandInTrayHosts *host = hosts.get();
        auto app = launch(std::move(hosts));
        // The host starts after start() returns, so the app first opens with no tray icon.
        host->hostStarts();
        return app;
    }

    // A real click at the widget's centre, through the window it lies in.
    static void clickThroughWindow(QWidget *widget)
    {
        // The click is sent through the panel's QWindow, so popup handling receives it as it would
        // a user's click.
        QWindow *window = widget->window()->windowHandle();
        ASSERT_NE(window, nullptr);
        const QPoint at = window->mapFromGlobal(widget->mapToGlobal(widget->rect().center()));
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
    }

    // The wiring waits for the hub's records, which the program reads in the background.
    static void waitForWiring(PlovermantleApp &app)
    {
        // engine() stays null until the wiring is done, so its being non-null marks the end of the
        // wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.engine() != nullptr; }));
    }

    static void reopenTray(PlovermantleApp &app)
    {
        // Hiding and showing the panel repeats its opening steps.
        app.trayMenu().hide();
        app.trayMenu().show();
    }

    test::TemporaryHome home;
    test::IsolatedSettings settings;
    QTemporaryDir folder;
};

} // namespace

TEST_F(PlovermantleAppTest, FirstLaunchWiresEverythingAndWelcomesOnce)
{
    auto app = launch();
    // No tray host offscreen: the panel is open as a window from the start.
    ASSERT_FALSE(app->hasTrayIcon());
    EXPECT_TRUE(app->trayMenu().isVisible());

    waitForWiring(*app);
    ASSERT_NE(app->engine(), nullptr);
    // The view model's sync trigger must be the engine itself, not a separate object.
    EXPECT_EQ(app->viewModel().syncEngine(), static_cast<SyncTrigger *>(app->engine()));
    EXPECT_EQ(app->viewModel().modelContext(), &app->modelContext());
    ASSERT_EQ(app->viewModel().profileSets().size(), 1);
    EXPECT_EQ(app->viewModel().profileSets().first().name, "Set 1");
    EXPECT_EQ(app->viewModel().selectedProfileSetId(), app->viewModel().profileSets().first().id);
    EXPECT_EQ(app->windows().windows(kWelcome).size(), 1);
    EXPECT_TRUE(userDefaults().value(TrayMenu::kHasSeenOnboardingKey).toBool());

    // Later openings: no second engine, no second welcome window.
    auto *engine = app->engine();
    app->windows().windows(kWelcome).first()->close();
    // Running the deferred deletions now removes the closed welcome window before the registry is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    reopenTray(*app);
    reopenTray(*app);
    EXPECT_EQ(app->engine(), engine);
    EXPECT_EQ(app->viewModel().profileSets().size(), 1);
    EXPECT_TRUE(app->windows().windows(kWelcome).isEmpty());

    // With the flag removed the next opening welcomes again.
    userDefaults().remove(TrayMenu::kHasSeenOnboardingKey);
    reopenTray(*app);
    EXPECT_EQ(app->windows().windows(kWelcome).size(), 1);
    EXPECT_TRUE(userDefaults().value(TrayMenu::kHasSeenOnboardingKey).toBool());

    // The next run finds the stored set and shows no welcome.
    app.reset();
    auto again = launch();
    waitForWiring(*again);
    EXPECT_EQ(again->viewModel().profileSets().size(), 1);
    EXPECT_TRUE(again->windows().windows(kWelcome).isEmpty());
}

// A hub of years of bookmarks takes seconds to read: the panel (or the tray
// icon) comes up at once and the records are read beside it.
TEST_F(PlovermantleAppTest, TheRecordsAreReadBesideTheOpening)
{
    {
        HubStore store(folder.filePath("hub.sqlite"));
        ModelContext context(store);
        // A thousand stored bookmarks give the background read enough work that isLoading() is
        // still true right after launch.
        for (int i = 0; i < 1'000; ++i)
            context.insert(std::make_shared<BookmarkNode>(BookmarkNode{QString("S:bookmark_bar:%1").arg(i), "t",
                                                                       QString("https://%1.example/").arg(i),
                                                                       BookmarkType::leaf, std::nullopt, {}, QString("S"), i}));
        context.save();
    }
    auto app = launch();
    EXPECT_TRUE(app->trayMenu().isVisible());
    EXPECT_TRUE(app->modelContext().isLoading()) << "nothing on the opening's thread waited for the records";
    EXPECT_EQ(app->engine(), nullptr);
    waitForWiring(*app);
    EXPECT_FALSE(app->modelContext().isLoading());
    EXPECT_EQ(app->modelContext().fetchAll<BookmarkNode>().size(), 1'000u);
}

TEST_F(PlovermantleAppTest, AHostStartingLaterTakesTheIconAndTheWindowGoes)
{
    auto hosts = std::make_unique<StandInTrayHosts>();
    // The QPointer turns null when the watcher is deleted, which the check after the deferred
    // deletions relies on.
    QPointer<StandInTrayHosts> host = hosts.get();
    auto app = launch(std::move(hosts));
    ASSERT_FALSE(app->hasTrayIcon());
    ASSERT_TRUE(app->trayMenu().isVisible());
    EXPECT_EQ(app->trayMenu().windowType(), Qt::Window);

    host->hostStarts();
    EXPECT_TRUE(app->hasTrayIcon());
    EXPECT_FALSE(app->trayMenu().isVisible());
    EXPECT_EQ(app->trayMenu().windowType(), Qt::Popup);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(host.isNull()) << "nothing is watched once the icon is in the tray";
    waitForWiring(*app);
    EXPECT_NE(app->engine(), nullptr) << "the window's first showing wired everything";
}

TEST_F(PlovermantleAppTest, TheClickThatClosesThePanelReachesTheWindowUnderIt)
{
    auto app = launchIntoTray();
    const QList<QWidget *> welcomes = app->windows().windows(kWelcome);
    ASSERT_EQ(welcomes.size(), 1);
    auto *welcome = qobject_cast<OnboardingView *>(welcomes.first());
    ASSERT_NE(welcome, nullptr);
    welcome->move(0, 0);
    TrayMenu &panel = app->trayMenu();
    // The panel is placed away from the welcome window at the origin.
    panel.move(600, 30);
    panel.show();
    ASSERT_EQ(QApplication::activePopupWidget(), &panel);

    // A click inside the panel stays the panel's.
    clickThroughWindow(panel.stateButton(SyncState::readOnly));
    EXPECT_EQ(app->viewModel().syncState(), SyncState::readOnly);
    EXPECT_TRUE(panel.isVisible());

    // A click outside the panel closes the popup and still reaches the welcome window, which moves
    // to page 1. The second click shows that the window keeps taking clicks.
    clickThroughWindow(welcome->nextButton());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(welcome->currentPage(), 1) << "the welcome window took the click";
    clickThroughWindow(welcome->nextButton());
    EXPECT_EQ(welcome->currentPage(), 2);
}

TEST_F(PlovermantleAppTest, ThePopupPanelHasTheFrameOfThePlatformsMenus)
{
    // Whether the panel's left edge, halfway down, differs from just inside it.
    const auto framed = [](TrayMenu &panel) {
        const QImage image = panel.grab().toImage();
        const int y = image.height() / 2;
        // A frame drawn at the edge makes the pixel at x 0 differ from the one at x 3 on the same
        // row.
        return image.pixelColor(0, y) != image.pixelColor(3, y);
    };
    // Each launch makes a temporary app that is destroyed at the end of its statement, so the two
    // checks do not share an app.
    EXPECT_FALSE(framed(launch()->trayMenu())) << "as a window the system frames it";
    EXPECT_TRUE(framed(launchIntoTray()->trayMenu()));
}

TEST_F(PlovermantleAppTest, TheBackupsButtonOpensTheBackupsManagerOnceAndReusesIt)
{
    auto app = launch();
    QPushButton *button = app->trayMenu().backupsButton();
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    const QList<QWidget *> windows = app->windows().windows(QStringLiteral("Backups Manager"));
    ASSERT_EQ(windows.size(), 1);
    EXPECT_NE(qobject_cast<BackupsView *>(windows.first()), nullptr);
    EXPECT_TRUE(windows.first()->isVisible());
}

// Notes the widget's paints in a shared list of what happened.
class PaintLog : public QObject {
public:
    PaintLog(QWidget &widget, QStringList &log) : m_log(log) { widget.installEventFilter(this); }

protected:
    // Returning false lets every event, paints included, go on to the widget.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_log << QStringLiteral("paint");
        return false;
    }

private:
    QStringList &m_log;
};

TEST_F(PlovermantleAppTest, TheFirstPassRunsOnceThePanelIsOnScreen)
{
    // The app is built without start() so that the status connection and the paint log are in
    // place before anything runs.
    auto app = std::make_unique<PlovermantleApp>(std::make_unique<HubStore>(folder.filePath("hub.sqlite")));
    QStringList happened;
    QObject::connect(&app->viewModel(), &AppViewModel::syncStatusChanged,
                     [&] { happened << app->viewModel().syncStatus(); });
    PaintLog paints(app->trayMenu(), happened);
    app->start(nullptr);
    // An empty log right after start() shows that the pass did not run inside it.
    EXPECT_TRUE(happened.isEmpty()) << "no pass inside the opening";
    ASSERT_TRUE(QTest::qWaitFor([&] { return happened.contains("Syncing..."); }));
    // The first entry is a paint, so the panel was drawn before the pass began, and "Syncing..."
    // appears only once.
    EXPECT_EQ(happened.first(), "paint");
    EXPECT_EQ(happened.count("Syncing..."), 1) << qPrintable(happened.join(", "));
}

TEST_F(PlovermantleAppTest, StoreThatCannotOpenEndsTheProgram)
{
    // The program is looked for one folder above the test binary; the test is skipped if it is not
    // there.
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath("../plovermantle");
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "program not built beside the tests";
    const QString store = home.filePath(".local/share/Plovermantle/Plovermantle/hub.sqlite");
    QDir().mkpath(QFileInfo(store).path());
    // Plain text at the path where the program opens its store makes that open fail.
    test::writeFile(store, "this is not a database, only some text that is long enough to have a header");

    QProcess process;
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    process.start(program, {});
    // The program gets up to 20 seconds to exit; if it is still running after that, it is killed
    // and the test fails.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        FAIL() << "the program kept running";
    }
    EXPECT_NE(process.exitCode(), 0);
    // Qt may print its own warnings first.
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    // The message must start a line and be followed by some detail that begins with a non-space
    // character.
    EXPECT_TRUE(errors.contains(QRegularExpression("(^|\\n)Could not create ModelContainer: \\S"))) << errors.toStdString();
    // Nothing may reach standard output; the error goes only to standard error.
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
}
