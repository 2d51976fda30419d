#include "IsolatedSettings.h"
#include "TemporaryHome.h"
#include "app/DockManager.h"
#include "app/TrayMenu.h"
#include "app/WindowRegistry.h"
#include "state/AppViewModel.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "views/BookmarksTreeView.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

TEST(BookmarksWindowTest, TrayButtonOpensTheBookmarkBrowserOnce)
{
    test::TemporaryHome home;
    test::IsolatedSettings settings;
    QTemporaryDir folder;
    HubStore store(folder.filePath("hub.sqlite"));
    ModelContext context(store);
    AppViewModel viewModel;
    DockManager dock;
    WindowRegistry registry(dock);
    TrayMenu tray(viewModel, context, registry);
    ASSERT_TRUE(registry.hasGroup("bookmarks"));
    ASSERT_TRUE(tray.bookmarksButton()->isEnabled());

    QTest::mouseClick(tray.bookmarksButton(), Qt::LeftButton);
    QTest::mouseClick(tray.bookmarksButton(), Qt::LeftButton);
    const auto windows = registry.windows("Unified Bookmarks");
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(qobject_cast<BookmarksTreeView *>(windows.front()));
    EXPECT_EQ(viewModel.modelContext(), &context) << "the window handed over the store when it appeared";
}

} // namespace
