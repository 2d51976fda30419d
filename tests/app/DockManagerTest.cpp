/*
 * Tests how DockManager's activation policy follows the windows given to prepareWindow(). A
 * counted window makes the policy regular and no counted window makes it accessory. The welcome
 * window is never counted, but it switches between a tool window and an ordinary window as the
 * policy changes. The fixture starts monitoring in its constructor and spies on
 * activationPolicyChanged; its window() helper prepares, shows and then activates each window, in
 * that order. A close takes effect only after processEvents().
 */
#include "app/DockManager.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace plovermantle;

namespace {

class DockManagerTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the dock exists before the spy connects to it.
    // startMonitoring() runs after both, so the spy sees every change.
    DockManagerTest() : changes(&dock, &DockManager::activationPolicyChanged) { dock.startMonitoring(); }

    std::unique_ptr<QWidget> window(const QString &title)
    {
        auto widget = std::make_unique<QWidget>();
        widget->setWindowTitle(title);
        dock.prepareWindow(widget.get());
        widget->show();
        activate(widget.get());
        return widget;
    }

    static void activate(QWidget *window)
    {
        // A synthetic WindowActivate event is delivered at once, so the dock sees the activation
        // without waiting for the window system.
        QEvent event(QEvent::WindowActivate);
        QCoreApplication::sendEvent(window, &event);
    }

    // A close is applied once the event loop has run.
    static void close(QWidget *window)
    {
        window->close();
        QCoreApplication::processEvents();
    }

    DockManager dock;
    QSignalSpy changes;
};

} // namespace

TEST_F(DockManagerTest, PolicyFollowsTheCountedWindows)
{
    // Before the first update the policy has no value. updateDockIcon() with no counted window
    // sets accessory.
    EXPECT_FALSE(dock.activationPolicy().has_value());
    dock.updateDockIcon();
    EXPECT_EQ(dock.activationPolicy(), ActivationPolicy::accessory);

    auto bookmarks = window("Unified Bookmarks");
    EXPECT_EQ(dock.activationPolicy(), ActivationPolicy::regular);
    auto backups = window("Backups Manager");
    // The last active backups window and the last active bookmarks window are remembered
    // separately, so opening backups leaves the bookmarks one in place.
    EXPECT_EQ(dock.lastActiveBackupsWindow(), backups.get());
    EXPECT_EQ(dock.lastActiveBookmarksWindow(), bookmarks.get());

    close(bookmarks.get());
    EXPECT_EQ(dock.activationPolicy(), ActivationPolicy::regular);
    close(backups.get());
    EXPECT_EQ(dock.activationPolicy(), ActivationPolicy::accessory);
    // Closing keeps the remembered window; destroying it clears it.
    EXPECT_EQ(dock.lastActiveBookmarksWindow(), bookmarks.get());
    bookmarks.reset();
    EXPECT_EQ(dock.lastActiveBookmarksWindow(), nullptr);

    // accessory, regular, accessory: repeated key changes set nothing again.
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(DockManagerTest, WelcomeWindowNeverCounts)
{
    auto welcome = window("Welcome to Plovermantle");
    // With only the welcome window open, the policy stays accessory.
    EXPECT_EQ(dock.activationPolicy(), ActivationPolicy::accessory);
    EXPECT_EQ(welcome->windowType(), Qt::Tool) << "out of the task bar";
    EXPECT_TRUE(welcome->isVisible());

    auto bookmarks = window("Unified Bookmarks");
    EXPECT_EQ(dock.activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(welcome->windowType(), Qt::Window) << "an ordinary window again";
    EXPECT_TRUE(welcome->isVisible());
    close(bookmarks.get());
    EXPECT_EQ(dock.activationPolicy(), ActivationPolicy::accessory);
    EXPECT_EQ(welcome->windowType(), Qt::Tool);
    EXPECT_TRUE(welcome->isVisible());
}

// The welcome window turns into a tool window when it is first activated;
// made anew, it stays the active window with its focus where it was, so
// that Tab and Space work in it.
TEST_F(DockManagerTest, AWindowMadeAnewForTheTaskBarStaysActiveWithItsFocus)
{
    QWidget welcome;
    welcome.setWindowTitle("Welcome to Plovermantle");
    auto *layout = new QVBoxLayout(&welcome);
    auto *first = new QPushButton("First", &welcome);
    auto *second = new QPushButton("Second", &welcome);
    layout->addWidget(first);
    layout->addWidget(second);
    dock.prepareWindow(&welcome);
    welcome.show();
    welcome.activateWindow();
    // A real activation is awaited here, because that activation turns the welcome window into a
    // tool window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&welcome));
    ASSERT_EQ(welcome.windowType(), Qt::Tool) << "not made anew";
    // Queued events run first so that the checks see the window after it was made anew.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &welcome);
    EXPECT_EQ(QApplication::focusWidget(), first);
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), second);

    // Made anew while another window is active: it takes nothing from it.
    auto bookmarks = window("Unified Bookmarks");
    bookmarks->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(bookmarks.get()));
    QCoreApplication::processEvents();
    // The counted bookmarks window made the welcome window ordinary again, and the bookmarks
    // window keeps the activation.
    EXPECT_EQ(welcome.windowType(), Qt::Window);
    EXPECT_EQ(QApplication::activeWindow(), bookmarks.get());
}

TEST_F(DockManagerTest, MinimisedWindowIsNotVisible)
{
    auto bookmarks = window("Unified Bookmarks");
    EXPECT_EQ(dock.activationPolicy(), ActivationPolicy::regular);
    // The minimised window no longer counts, so the welcome window that opens after it leaves the
    // policy at accessory. The bookmarks window keeps its ordinary type.
    bookmarks->showMinimized();
    auto other = window("Welcome to Plovermantle");
    EXPECT_EQ(dock.activationPolicy(), ActivationPolicy::accessory);
    EXPECT_EQ(bookmarks->windowType(), Qt::Window);
}
