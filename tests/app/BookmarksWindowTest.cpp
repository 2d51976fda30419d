/*
 * Checks that two clicks on the tray's bookmarks button leave exactly one visible bookmarks
 * window, a BookmarksTreeView, and that the view model uses the app's own model context.
 */
#include "IsolatedSettings.h"
#include "TemporaryHome.h"
#include "app/PlovermantleApp.h"
#include "app/TrayMenu.h"
#include "app/WindowRegistry.h"
#include "platform/TrayHostWatcher.h"
#include "state/AppViewModel.h"
#include "store/HubStore.h"
#include "views/BookmarksTreeView.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

TEST(BookmarksWindowTest, TheBookmarksButtonOpensTheBookmarkBrowserOnceAndReusesIt)
{
    test::TemporaryHome home;
    test::IsolatedSettings settings;
    QTemporaryDir folder;
    // The hub store lives in a temporary folder, and start(nullptr) passes no tray host watcher.
    PlovermantleApp app(std::make_unique<HubStore>(folder.filePath("hub.sqlite")));
    app.start(nullptr);
    QPushButton *button = app.trayMenu().bookmarksButton();
    ASSERT_TRUE(button->isEnabled());

    QTest::mouseClick(button, Qt::LeftButton);
    // The second click must reuse the window from the first, so the count stays at one.
    QTest::mouseClick(button, Qt::LeftButton);
    const QList<QWidget *> windows = app.windows().windows(QStringLiteral("Unified Bookmarks"));
    ASSERT_EQ(windows.size(), 1);
    EXPECT_NE(qobject_cast<BookmarksTreeView *>(windows.first()), nullptr);
    EXPECT_TRUE(windows.first()->isVisible());
    EXPECT_EQ(app.viewModel().modelContext(), &app.modelContext());
}

} // namespace
