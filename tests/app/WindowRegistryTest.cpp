/*
 * Checks how a window registry opens and reuses the windows of each group. The fixture builds the
 * registry on a DockManager, which records the last active bookmarks window, registers two groups
 * whose factories make bare widgets, and installs a space test that treats any window listed in
 * `elsewhere` as being on another desktop. Tests make a window active by sending it a
 * WindowActivate event, then set `elsewhere` and call handleWindow, which either returns an
 * existing window of the group or creates one.
 */
#include "app/DockManager.h"
#include "app/WindowRegistry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSet>
#include <QWidget>
#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

const QString kBookmarks = QStringLiteral("Unified Bookmarks");
const QString kWelcome = QStringLiteral("Welcome to Plovermantle");

class WindowRegistryTest : public ::testing::Test {
protected:
    // The registry takes the dock manager; dock is declared before registry, so it is constructed
    // first and destroyed last.
    WindowRegistryTest() : registry(dock)
    {
        dock.startMonitoring();
        registry.registerGroup("bookmarks", kBookmarks, [] { return new QWidget; });
        registry.registerGroup("onboarding", kWelcome, [] { return new QWidget; });
        // The lambda reads `elsewhere` at each call, so a test can change the set between requests
        // and the next handleWindow sees it.
        registry.setSpaceTest([this](const QWidget *window) { return !elsewhere.contains(window); });
    }

    // sendEvent delivers the event at once, so the dock manager's record is already updated when
    // the next line runs.
    static void becomeActive(QWidget *window)
    {
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(window, &activate);
    }

    DockManager dock;
    WindowRegistry registry;
    QSet<const QWidget *> elsewhere; // windows on another desktop
};

} // namespace

TEST_F(WindowRegistryTest, OpensOnceThenBringsTheSameWindowForward)
{
    QWidget *first = registry.handleWindow("bookmarks", kBookmarks, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), kBookmarks);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(registry.handleWindow("bookmarks", kBookmarks, false), first);
    EXPECT_EQ(registry.windows(kBookmarks).size(), 1);
}

TEST_F(WindowRegistryTest, ForceNewAlwaysOpensAnother)
{
    QWidget *first = registry.handleWindow("bookmarks", kBookmarks, false);
    QWidget *second = registry.handleWindow("bookmarks", kBookmarks, true);
    QWidget *third = registry.handleWindow("bookmarks", kBookmarks, true);
    EXPECT_NE(second, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(registry.windows(kBookmarks), (QList<QWidget *>{first, second, third}));
}

TEST_F(WindowRegistryTest, ReuseOrder)
{
    QWidget *older = registry.handleWindow("bookmarks", kBookmarks, false);
    QWidget *newer = registry.handleWindow("bookmarks", kBookmarks, true);

    struct Case {
        const char *name;
        QWidget *remembered;
        QSet<const QWidget *> elsewhere;
        QWidget *expected;
    } cases[] = {
        {"remembered window on this desktop", newer, {}, newer},
        {"remembered elsewhere, other one here", newer, {newer}, older},
        {"both elsewhere: the remembered one", newer, {older, newer}, newer},
        {"first here when none is remembered yet", older, {older}, newer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        becomeActive(c.remembered);
        ASSERT_EQ(dock.lastActiveBookmarksWindow(), c.remembered);
        elsewhere = c.elsewhere;
        // Traced on case two: newer is remembered but elsewhere and older is here, so older comes
        // forward; in case three neither is here, so the remembered newer wins.
        EXPECT_EQ(registry.handleWindow("bookmarks", kBookmarks, false), c.expected);
    }
    EXPECT_EQ(registry.windows(kBookmarks).size(), 2);
}

TEST_F(WindowRegistryTest, OnlyWindowOnAnotherDesktopIsReused)
{
    QWidget *only = registry.handleWindow("bookmarks", kBookmarks, false);
    only->hide();
    elsewhere = {only};
    EXPECT_EQ(registry.handleWindow("bookmarks", kBookmarks, false), only);
    EXPECT_TRUE(only->isVisible());
}

TEST_F(WindowRegistryTest, NeverOpensASecondWelcomeWindow)
{
    QWidget *welcome = registry.handleWindow("onboarding", kWelcome, false);
    becomeActive(welcome);
    EXPECT_EQ(dock.lastActiveBookmarksWindow(), nullptr);
    EXPECT_EQ(registry.handleWindow("onboarding", kWelcome, false), welcome);
    EXPECT_EQ(registry.windows(kWelcome).size(), 1);

    // Closing deletes the window; the next request opens a fresh one.
    welcome->close();
    // close() only schedules the deletion; sending the posted DeferredDelete events carries it
    // out, so windows() no longer lists the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(registry.windows(kWelcome).isEmpty());
    EXPECT_NE(registry.handleWindow("onboarding", kWelcome, false), nullptr);
    EXPECT_EQ(registry.windows(kWelcome).size(), 1);
}

TEST_F(WindowRegistryTest, UnknownGroupOpensNothing)
{
    // A group that was never registered yields nullptr and does not become a group by being asked
    // for.
    EXPECT_EQ(registry.handleWindow("backups", "Backups Manager", false), nullptr);
    EXPECT_FALSE(registry.hasGroup("backups"));
}
