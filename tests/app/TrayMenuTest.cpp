/*
 * Tests the tray panel's widgets against a view model, model context and window registry built
 * from scratch for each test, with no sync engine unless a test attaches one. Each test changes
 * the view model (profile sets, selection, queue error) or clicks and types on the panel, then
 * checks the panel's buttons, the view model, the stored user defaults and the windows the
 * registry holds. Settings and home are isolated per test, so a value stored by one test does not
 * reach the next.
 */
#include "IsolatedSettings.h"
#include "TemporaryHome.h"
#include "../views/TrayTestSupport.h"

#include "app/DockManager.h"
#include "app/TrayMenu.h"
#include "app/WindowRegistry.h"
#include "state/AppViewModel.h"
#include "state/UserDefaults.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "sync/SyncTrigger.h"
#include "views/SymbolButton.h"
#include "views/SystemColors.h"
#include "views/TrayMenuActivityView.h"
#include "views/WrappedText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace plovermantle;
using plovermantle::test::CountingTrigger;

namespace {

// Numbers sets from 1 with ids "ID-n" and names "Set n", so sets(3) gives ID-1, ID-2 and ID-3; the
// tests below rely on these exact ids and names.
QList<ProfileSet> sets(int count)
{
    QList<ProfileSet> result;
    for (int number = 1; number <= count; ++number)
        result.append({QStringLiteral("ID-%1").arg(number), QStringLiteral("Set %1").arg(number)});
    return result;
}

// Members are built in declaration order, so the store can use the temporary folder's path and the
// registry can take the dock. Moving a member above one it depends on would hand it an object not
// yet built.
class TrayMenuTest : public ::testing::Test {
protected:
    TrayMenuTest()
        : store(folder.filePath("hub.sqlite")), context(store), registry(dock),
          tray(viewModel, context, registry)
    {
    }

    test::TemporaryHome home;
    test::IsolatedSettings settings;
    QTemporaryDir folder;
    HubStore store;
    ModelContext context;
    WriteQueue writeQueue{std::make_unique<test::FakeRunningApplications>()};
    AppViewModel viewModel{writeQueue};
    DockManager dock;
    WindowRegistry registry;
    TrayMenu tray;
};

} // namespace

// The panel's width comes from TrayMenu::kWidth, even with nine sets, the count at which the add
// button is hidden.
TEST_F(TrayMenuTest, IsTwoHundredEightyWide)
{
    viewModel.setProfileSets(sets(9));
    EXPECT_EQ(tray.width(), TrayMenu::kWidth);
    EXPECT_GT(tray.height(), 0);
}

TEST_F(TrayMenuTest, StateButtonsStoreTheirStateAndOnlyTheCurrentOneIsColoured)
{
    // The fourth case repeats stopped after the stored key is removed, while stopped is already
    // current. It passes only if clicking the current state's button still stores its value (0).
    const struct {
        SyncState state;
        QColor colour;
        const char *help;
        qint64 stored;
    } cases[] = {
        {SyncState::active, SystemColors::green(), "Start (Active Syncing)", 2},
        {SyncState::readOnly, SystemColors::orange(), "Pause (Read-Only Mode)", 1},
        {SyncState::stopped, SystemColors::red(), "Stop Syncing", 0},
        {SyncState::stopped, SystemColors::red(), "Stop Syncing", 0},
    };
    const QColor secondary = SystemColors::secondary(tray.palette());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.help);
        userDefaults().remove(kSyncStateKey);
        SymbolButton *button = tray.stateButton(c.state);
        EXPECT_EQ(button->toolTip(), c.help);
        EXPECT_EQ(button->size(), QSize(22, 22));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(viewModel.syncState(), c.state);
        EXPECT_EQ(userDefaults().value(kSyncStateKey).toLongLong(), c.stored);
        // Exactly one button carries its state's colour. The other two use the palette's secondary
        // colour.
        for (SyncState other : {SyncState::stopped, SyncState::readOnly, SyncState::active})
            EXPECT_EQ(tray.stateButton(other)->tint(), other == c.state ? c.colour : secondary);
    }
}

TEST_F(TrayMenuTest, SetButtonsAndAddButtonFollowTheNumberOfSets)
{
    // A single set gets no buttons. From 2 up to 8 sets there is one button each, and at 9 the add
    // button is hidden. Visibility is checked relative to the tray, because the tray itself is
    // never shown here.
    const struct {
        int sets;
        int setButtons;
        bool addButton;
    } cases[] = {{0, 0, true}, {1, 0, true}, {2, 2, true}, {8, 8, true}, {9, 9, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sets);
        viewModel.setProfileSets(sets(c.sets));
        EXPECT_EQ(tray.setButtons().size(), c.setButtons);
        EXPECT_EQ(tray.addSetButton()->isVisibleTo(&tray), c.addButton);
    }
    EXPECT_EQ(tray.addSetButton()->toolTip(), "Add Profile Set");
    EXPECT_EQ(tray.setButtons().first()->toolTip(), "Set 1");
}

// Without an engine, a click only selects the set and stores its id. Once an engine is wired,
// every click forces a pass, even a click on the set already selected, as the count of 1 after the
// second click shows.
TEST_F(TrayMenuTest, SetButtonSelectsStoresAndRunsAPassOnceWired)
{
    viewModel.setProfileSets(sets(3));
    viewModel.setSelectedProfileSetId(QStringLiteral("ID-1"));

    // Before the engine exists: selection and stored key only.
    QTest::mouseClick(tray.setButtons()[1], Qt::LeftButton);
    EXPECT_EQ(viewModel.selectedProfileSetId(), QStringLiteral("ID-2"));
    EXPECT_EQ(userDefaults().value(kSelectedProfileSetIdKey).toString(), "ID-2");

    CountingTrigger engine;
    viewModel.setSyncEngine(&engine);
    // The buttons were rebuilt for the new selection; click the selected one again.
    QTest::mouseClick(tray.setButtons()[1], Qt::LeftButton);
    EXPECT_EQ(viewModel.selectedProfileSetId(), QStringLiteral("ID-2"));
    EXPECT_EQ(engine.forcedPasses, 1);
    QTest::mouseClick(tray.setButtons()[2], Qt::LeftButton);
    EXPECT_EQ(userDefaults().value(kSelectedProfileSetIdKey).toString(), "ID-3");
    EXPECT_EQ(engine.forcedPasses, 2);
    // Detaches the engine before the local CountingTrigger is destroyed at the end of the test.
    viewModel.setSyncEngine(nullptr);
}

// The set buttons are made anew for the new selection: the focus moves to
// the new button of the set the user pressed Space on.
TEST_F(TrayMenuTest, SpaceOnASetButtonLeavesTheFocusOnIt)
{
    // The window must be active for focus to land on a button and for the Space key to reach it.
    tray.show();
    tray.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tray));
    viewModel.setProfileSets(sets(3));
    viewModel.setSelectedProfileSetId(QStringLiteral("ID-1"));
    ASSERT_EQ(tray.setButtons().size(), 3);
    QCoreApplication::processEvents();
    // The order 1, 2, 0 moves the selection both forwards and back. The focus is expected on the
    // rebuilt button at the same index each time.
    for (const int pressed : {1, 2, 0}) {
        SCOPED_TRACE(pressed);
        tray.setButtons()[pressed]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tray.setButtons()[pressed], Qt::Key_Space);
        EXPECT_EQ(viewModel.selectedProfileSetId(), QStringLiteral("ID-%1").arg(pressed + 1));
        EXPECT_EQ(QApplication::focusWidget(), tray.setButtons()[pressed]);
        QCoreApplication::processEvents();
    }
}

// Only the bookmarks and onboarding groups are registered, so the backups button stays disabled.
// The onboarding flag is set so that showing the tray does not open the welcome window itself.
TEST_F(TrayMenuTest, WindowButtonsOpenOrReuseAndOptionForcesANewWindow)
{
    registry.registerGroup("bookmarks", "Unified Bookmarks", [] { return new QWidget; });
    registry.registerGroup("onboarding", "Welcome to Plovermantle", [] { return new QWidget; });
    userDefaults().setValue(TrayMenu::kHasSeenOnboardingKey, true);
    tray.show();
    EXPECT_TRUE(tray.bookmarksButton()->isEnabled());
    EXPECT_FALSE(tray.backupsButton()->isEnabled()) << "no backups window content registered";

    // Two plain clicks reuse the one bookmarks window. An Alt click adds a second one.
    QTest::mouseClick(tray.bookmarksButton(), Qt::LeftButton);
    QTest::mouseClick(tray.bookmarksButton(), Qt::LeftButton);
    EXPECT_EQ(registry.windows("Unified Bookmarks").size(), 1);
    QTest::mouseClick(tray.bookmarksButton(), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(registry.windows("Unified Bookmarks").size(), 2);

    EXPECT_EQ(tray.helpButton()->toolTip(), "Open Onboarding & Help");
    // An Alt click opens the first help window and the plain click then reuses it, so one window
    // is left.
    QTest::mouseClick(tray.helpButton(), Qt::LeftButton, Qt::AltModifier);
    QTest::mouseClick(tray.helpButton(), Qt::LeftButton);
    EXPECT_EQ(registry.windows("Welcome to Plovermantle").size(), 1);
}

TEST_F(TrayMenuTest, ErrorBannerInTheTrayWrapsTheWholeTextWhileTheQueueReportsOne)
{
    TrayMenuActivityView &shown = *tray.activityView();
    // No banner exists before an error is set.
    EXPECT_EQ(shown.errorBanner(), nullptr);

    // One error breaks at spaces. The other is a single long path with no spaces, which must still
    // wrap onto at least two lines.
    const struct {
        const char *name;
        QString error;
    } cases[] = {
        {"words", "Failed to write the bookmarks of Google Chrome (Work): the disk is full and nothing more can be "
                  "written there until some room is made"},
        {"one long path", "/home/someone/.config/google-chrome/Profile_with_a_very_long_folder_name/Bookmarks"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        viewModel.setQueueError(c.error);
        // Delivers posted events, so any update the view defers through the event queue has
        // happened before the banner is looked up.
        QCoreApplication::sendPostedEvents();
        tray.show();
        ASSERT_NE(shown.errorBanner(), nullptr);
        const WrappedText &banner = *shown.errorBanner();
        EXPECT_EQ(banner.text(), c.error);
        // At least two lines at the banner's own width, and a height at least what heightForWidth
        // asks for, so the last line is not cut off. The right and bottom edges must stay inside
        // the tray.
        EXPECT_GE(banner.lineCount(banner.width()), 2);
        EXPECT_GE(banner.height(), banner.heightForWidth(banner.width())) << "no line cut off";
        EXPECT_LE(banner.mapTo(&tray, QPoint(banner.width(), 0)).x(), tray.width());
        EXPECT_LE(banner.mapTo(&tray, QPoint(0, banner.height())).y(), tray.height());
    }

    // Clearing the error removes the banner again rather than leaving an empty one.
    viewModel.setQueueError(std::nullopt);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shown.errorBanner(), nullptr);
}
