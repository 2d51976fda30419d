#include "IsolatedSettings.h"
#include "StandInTrayHosts.h"
#include "TemporaryHome.h"
#include "TestSupport.h"
#include "../views/TrayTestSupport.h"

#include "app/PlovermantleApp.h"
#include "app/TrayMenu.h"
#include "app/WindowFit.h"
#include "app/WindowRegistry.h"
#include "state/AppViewModel.h"
#include "state/UserDefaults.h"
#include "store/HubStore.h"
#include "views/BackupsView.h"
#include "views/BookmarksTreeView.h"
#include "views/OnboardingView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

using namespace plovermantle;

// These tests run on a 1366 × 768 screen at scale 2 (683 × 384 points):
// CTest starts them with the offscreen platform configured so
// (tests/data/screens/1366x768.json and QT_SCALE_FACTOR=2).
namespace {

constexpr int kChromeProfiles = 12;
constexpr int kActivityRecords = 40;

class SmallScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(area().size(), QSize(683, 384)) << "run through CTest, which sets up the small screen";
        // Chrome with many profiles, each with its bookmark file.
        test::installBrowser(home, "google-chrome");
        QJsonObject profiles;
        for (int n = 0; n < kChromeProfiles; ++n) {
            const QString folder = n == 0 ? QStringLiteral("Default") : QStringLiteral("Profile %1").arg(n);
            profiles.insert(folder, QJsonObject{{"name", QStringLiteral("Person %1").arg(n + 1)}});
            test::copyData("chromium/Bookmarks.json", home.makeFolder(".config/google-chrome/" + folder), "Bookmarks");
        }
        home.writeFile(".config/google-chrome/Local State",
                       QJsonDocument(QJsonObject{{"profile", QJsonObject{{"info_cache", profiles}}}}).toJson());
        userDefaults().setValue(TrayMenu::kHasSeenOnboardingKey, true);
    }

    static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // The program with many profiles and activity records; its panel a
    // window, or with `intoTray` the tray icon's popup.
    std::unique_ptr<PlovermantleApp> launch(bool intoTray = false)
    {
        auto app = std::make_unique<PlovermantleApp>(std::make_unique<HubStore>(folder.filePath("hub.sqlite")));
        auto hosts = std::make_unique<test::StandInTrayHosts>();
        test::StandInTrayHosts *host = hosts.get();
        app->start(std::move(hosts));
        if (intoTray)
            host->hostStarts();
        QList<DiffRecord> history;
        for (int n = 0; n < kActivityRecords; ++n)
            history << DiffRecord{QUuid::createUuid(), QStringLiteral("Add: Bookmark %1").arg(n), {"System"},
                                  {"com.google.Chrome"}, {"System"}, {"Person 1"}, true, std::nullopt};
        app->viewModel().setDiffHistory(history);
        settle();
        return app;
    }

    static void settle()
    {
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }

    // The widget lies wholly within the screen's available area and within
    // the part of its window that is on view (no scroll area hides it).
    static void expectReachable(const QWidget &widget)
    {
        ASSERT_TRUE(widget.isVisible());
        const QRect onScreen(widget.mapToGlobal(QPoint(0, 0)), widget.size());
        EXPECT_TRUE(area().contains(onScreen)) << "at " << onScreen.y() << ", bottom " << onScreen.bottom();
        EXPECT_EQ(widget.visibleRegion().boundingRect(), widget.rect()) << "partly hidden";
    }

    static void expectWithinScreen(const QWidget &window)
    {
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(area().contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width()
                                           << "×" << frame.height();
    }

    test::TemporaryHome home;
    test::IsolatedSettings settings;
    QTemporaryDir folder;
};

// The frame of openbox's default theme, in device pixels: a 20 pixel title
// bar, a border of 1 and a bottom edge of 5. Until a window is shown, the
// window manager keeps its frame to itself.
constexpr QMargins kOpenboxFrame(1, 20, 1, 5);

void showPlaced(QWidget &window)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
}

} // namespace

TEST_F(SmallScreen, PanelWindowFitsAndItsBodyScrolls)
{
    const auto app = launch();
    TrayMenu &panel = app->trayMenu();
    ASSERT_TRUE(panel.isVisible());
    expectWithinScreen(panel);
    expectReachable(*panel.quitButton());
    expectReachable(*panel.bookmarksButton());
    EXPECT_GT(panel.body()->verticalScrollBar()->maximum(), 0) << "all of it fits: too few profiles to test";
}

TEST_F(SmallScreen, PanelPopupFitsBelowOrAboveTheIcon)
{
    const auto app = launch(true);
    auto *icon = app->findChild<QSystemTrayIcon *>();
    ASSERT_NE(icon, nullptr);
    // Offscreen the icon has no place of its own: the panel opens at the pointer.
    for (const QPoint pointer : {area().topLeft(), area().bottomLeft(), area().center()}) {
        SCOPED_TRACE(pointer.y());
        QTest::qWait(400); // the panel opens only a moment after it closed
        QCursor::setPos(pointer);
        emit icon->activated(QSystemTrayIcon::Trigger);
        settle();
        ASSERT_TRUE(app->trayMenu().isVisible());
        expectWithinScreen(app->trayMenu());
        expectReachable(*app->trayMenu().quitButton());
        app->trayMenu().hide();
    }
}

TEST_F(SmallScreen, EveryWindowFitsAndItsLastButtonIsInside)
{
    const auto app = launch();
    const struct {
        QString id;
        QString title;
    } windows[] = {
        {OnboardingView::kWindowId, OnboardingView::kWindowTitle},
        {BackupsView::kWindowId, BackupsView::kWindowTitle},
        {BookmarksTreeView::kWindowId, BookmarksTreeView::kWindowTitle},
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.title.toStdString());
        QWidget *window = app->windows().handleWindow(w.id, w.title, false);
        ASSERT_NE(window, nullptr);
        settle();
        expectWithinScreen(*window);
    }

    auto *welcome = qobject_cast<OnboardingView *>(app->windows().windows(OnboardingView::kWindowTitle).value(0));
    ASSERT_NE(welcome, nullptr);
    expectReachable(*welcome->nextButton());
    welcome->setCurrentPage(OnboardingView::slides().size() - 1);
    settle();
    expectReachable(*welcome->getStartedButton());
    expectReachable(*welcome->backButton());
}

// Qt hands the window manager a place only for a window that was moved;
// one that was not is placed where the window manager chooses (openbox
// cascades or centres it), not every window in one corner.
TEST_F(SmallScreen, AWindowThatFitsIsLeftWhereThePlatformPutsIt)
{
    QWidget unfitted;
    unfitted.resize(300, 200);
    showPlaced(unfitted);

    QWidget window;
    window.resize(300, 200);
    WindowFit::fit(window);
    EXPECT_FALSE(window.testAttribute(Qt::WA_Moved)) << "the window was given a place of its own";
    showPlaced(window);
    EXPECT_EQ(window.geometry(), unfitted.geometry());

    // Brought forward again where it fits: it stays.
    window.move(100, 80);
    QCoreApplication::processEvents();
    const QRect before = window.geometry();
    WindowFit::fit(window);
    EXPECT_EQ(window.geometry(), before);
}

TEST_F(SmallScreen, AWindowPlacedPartlyOffScreenIsMovedIn)
{
    const struct {
        const char *name;
        QPoint at;
    } cases[] = {
        {"past the right and bottom edges", area().bottomRight() - QPoint(150, 100)},
        {"past the bottom edge", QPoint(100, area().bottom() - 50)},
        {"past the right edge", QPoint(area().right() - 40, 60)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(300, 200);
        window.move(c.at);
        WindowFit::fit(window);
        showPlaced(window);
        expectWithinScreen(window);
        // Moved no further than it had to go.
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(frame.right() == area().right() || frame.bottom() == area().bottom());
    }
}

// The frame is not known when the window is fitted: room is left for a
// title bar, so that the window manager can place the window with its title
// bar on screen.
TEST_F(SmallScreen, AWindowLargerThanTheScreenIsCappedSoItsTitleBarStaysOnScreen)
{
    const struct {
        const char *name;
        QSize size;
        bool fixed;
    } cases[] = {
        {"resizable, wider and taller", QSize(900, 700), false},
        {"resizable, taller", QSize(300, 600), false},
        {"fixed, taller", QSize(450, 450), true},
    };
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        if (c.fixed)
            window.setFixedSize(c.size);
        else
            window.resize(c.size);
        WindowFit::fit(window);
        const QSize underOpenbox = area().size().shrunkBy(kOpenboxFrame / scale);
        EXPECT_LE(window.width(), underOpenbox.width());
        EXPECT_LE(window.height(), underOpenbox.height());
        if (c.size.width() < underOpenbox.width()) {
            EXPECT_EQ(window.width(), c.size.width()) << "narrowed though it fit";
        }

        showPlaced(window);
        expectWithinScreen(window);
        if (c.fixed) {
            EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "no longer of a fixed size";
        }
    }
}
