/*
 * Acceptance tests for the tray's browser sections and activity list, run over a real sync engine
 * and a home holding two Chrome profiles and one Firefox profile. Switching a profile on goes
 * through its row's toggle; the pass it starts is run to completion with finishPasses, and
 * deliverReports brings the results to the widgets. The tests then check the bookmark titles the
 * store holds, the rows waiting to go to each profile, the pending badges, and the order in which
 * Tab walks every control of the panel.
 */
#include "TabWalk.h"
#include "../views/TrayTestSupport.h"

#include "app/DockManager.h"
#include "app/TrayMenu.h"
#include "app/WindowRegistry.h"
#include "sync/SyncEngine.h"
#include "views/ActivityList.h"
#include "views/PendingBadge.h"
#include "views/SymbolButton.h"
#include "views/TrayBrowserSections.h"
#include "views/TrayMenuActivityView.h"
#include "views/TrayProfileRow.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QUuid>

using namespace plovermantle;
using namespace plovermantle::test;

namespace {

// A home with Chrome (two profiles) and Firefox installed, holding the
// bookmark files those browsers wrote, and the tray over a real engine.
class TrayProfilesAcceptanceTest : public TrayStateTest {
protected:
    // The Local State file names the profiles, so their config ids use "Person 1" and "Work"
    // rather than the folder names Default and Profile 1. The Firefox id takes the part of the
    // folder name after the dot.
    void SetUp() override
    {
        installBrowser(home, "google-chrome");
        installBrowser(home, "firefox-esr");
        home.writeFile(".config/google-chrome/Local State",
                       R"({"profile":{"info_cache":{"Default":{"name":"Person 1"},"Profile 1":{"name":"Work"}}}})");
        for (const QString folder : {"Default", "Profile 1"})
            copyData("chromium/Bookmarks.json", home.makeFolder(".config/google-chrome/" + folder), "Bookmarks");
        copyData("firefox/places.sqlite", home.makeFolder(".mozilla/firefox/x1y2z3.default-esr"), "places.sqlite");
        userDefaults().setValue(TrayMenu::kHasSeenOnboardingKey, true);
        // Active syncing and an attached engine are needed for a toggle to start a pass.
        model.setSyncState(SyncState::active);
        model.setSyncEngine(&engine);
    }

    // The model belongs to the base fixture and outlives this class's engine member, so it is
    // detached here and never holds a pointer to a destroyed engine.
    void TearDown() override { model.setSyncEngine(nullptr); }

    void toggle(const QString &configId)
    {
        // Reports are delivered first so the sections, and the row for configId, exist before it
        // is looked up.
        deliverReports();
        TrayProfileRow *row = tray.browserSections()->row(configId);
        ASSERT_NE(row, nullptr) << qPrintable(configId);
        ASSERT_NE(row->toggle(), nullptr);
        row->toggle()->click();
        // The pass the switch starts computes on the engine's thread.
        engine.finishPasses();
        deliverReports();
    }

    QSet<QString> hubTitles()
    {
        QSet<QString> titles;
        for (const BookmarkNode &node : stored<BookmarkNode>())
            titles << node.title;
        return titles;
    }

    // Titles of the activity rows whose target icons include `tooltip`, grey while waiting.
    QStringList rowsTargeting(const QString &tooltip)
    {
        QStringList titles;
        const ActivityList *list = tray.activityView()->list();
        // The list is null while the activity view has nothing to show, and then no titles are
        // returned. Only greyscale icons, the ones still waiting, count.
        for (int row = 0; list && row < list->rowCount(); ++row) {
            for (const ActivityRow::Icon &icon : list->rowLayout(row).targets) {
                if (icon.toolTip == tooltip && icon.greyscale)
                    titles << list->record(row).bookmarkTitle;
            }
        }
        return titles;
    }

    // Built from the base fixture's context, model and write queue, so it writes to the same store
    // the tests read. The tray is declared last so the registry it takes already exists.
    SyncEngine engine{context, model, writeQueue};
    DockManager dock;
    WindowRegistry registry{dock};
    TrayMenu tray{model, context, registry};
};

} // namespace

TEST_F(TrayProfilesAcceptanceTest, SwitchingProfilesOnImportsThemAndListsWhatTheOthersWillReceive)
{
    tray.show();
    deliverReports();
    // Safari does not exist on Linux: no section for it.
    EXPECT_EQ(tray.browserSections()->sectionNames(), (QStringList{"Firefox", "Google Chrome"}));
    for (const QString id : {"com.google.Chrome:Person 1", "com.google.Chrome:Work", "org.mozilla.firefox:default-esr"}) {
        TrayProfileRow *row = tray.browserSections()->row(id);
        ASSERT_NE(row, nullptr) << qPrintable(id);
        EXPECT_FALSE(row->toggle()->isChecked());
    }
    // Before any profile is on, the empty activity line reads "Idle". After the first import it
    // reads "In sync".
    EXPECT_EQ(tray.activityView()->emptyLine()->text(), "Idle");

    toggle("com.google.Chrome:Person 1");
    const QSet<QString> chromeTitles = {"Dev folder", "Example", "Top level", "IDN"};
    EXPECT_TRUE(hubTitles().contains(chromeTitles)) << "the profile was imported";
    EXPECT_TRUE(tray.browserSections()->row("com.google.Chrome:Person 1")->toggle()->isChecked());
    EXPECT_TRUE(tray.browserSections()->row("com.google.Chrome:Person 1")->hasSyncDot());
    EXPECT_EQ(tray.activityView()->emptyLine()->text(), "In sync");

    toggle("org.mozilla.firefox:default-esr");
    EXPECT_TRUE(hubTitles().contains("Mozilla Firefox")) << "Firefox was imported too";

    // Bookmarks from one switched-on profile wait to go to the other: Firefox's title to Chrome,
    // Chrome's "Example" to Firefox.
    const QStringList toChrome = rowsTargeting("Chrome (Person 1)");
    const QStringList toFirefox = rowsTargeting("Firefox (default-esr)");
    EXPECT_TRUE(toChrome.contains("Add: Mozilla Firefox")) << qPrintable(toChrome.join(", "));
    EXPECT_TRUE(toFirefox.contains("Add: Example")) << qPrintable(toFirefox.join(", "));
    PendingBadge *badge = tray.browserSections()->row("com.google.Chrome:Person 1")->pendingBadge();
    ASSERT_NE(badge, nullptr);
    // The badge counts the rows waiting for Chrome (Person 1): with three such rows it reads "+3".
    EXPECT_EQ(badge->texts(), QStringList{QString("+%1").arg(toChrome.size())});
}

TEST_F(TrayProfilesAcceptanceTest, TabReachesEveryControlAndSpaceSwitchesTheFocusedProfile)
{
    // Two sets give two set buttons, and one record gives the activity list, so both show up in
    // the Tab order.
    addSet("SET-1", "Set 1");
    addSet("SET-2", "Set 2");
    context.save();
    model.addDiff(DiffRecord{QUuid::createUuid(), "Add: Example", {"System"}, {kChrome}, {"System"}, {"Work"}, true,
                             std::nullopt});
    // Registering these groups enables the bookmarks and backups buttons. Disabled buttons take no
    // focus and would be left out of the Tab walk.
    for (const QString id : {"bookmarks", "backups"})
        registry.registerGroup(id, id, [] { return new QWidget; });
    tray.show();
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    TrayProfileRow *work = tray.browserSections()->row("com.google.Chrome:Work");
    ASSERT_NE(work, nullptr);
    ASSERT_EQ(tray.setButtons().size(), 2);
    ASSERT_NE(tray.activityView()->list(), nullptr);

    // The expected Tab order is: state buttons, set buttons, add button, profile switches in
    // section order, activity controls and list, then window buttons and quit.
    std::vector<QWidget *> controls;
    for (SyncState state : {SyncState::stopped, SyncState::readOnly, SyncState::active})
        controls.push_back(tray.stateButton(state));
    for (QAbstractButton *button : tray.setButtons())
        controls.push_back(button);
    controls.push_back(tray.addSetButton());
    for (const QString id : {"org.mozilla.firefox:default-esr", "com.google.Chrome:Person 1", "com.google.Chrome:Work"})
        controls.push_back(tray.browserSections()->row(id)->toggle());
    controls.insert(controls.end(), {tray.activityView()->filterButton(), tray.activityView()->clearButton(),
                                     tray.activityView()->list(), tray.bookmarksButton(), tray.backupsButton(),
                                     tray.helpButton(), tray.quitButton()});
    const std::vector<TabStop> stops = walkTab(tray);
    expectTabOrder(stops, controls);

    // Space on the focused switch turns the profile on, and off again: the
    // focus stays on it while the sections are drawn anew.
    for (QWidget *toggle = work->toggle(); QApplication::focusWidget() != toggle;)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Space turns Work on, then off again. Each time the switch is checked, the focus stays on the
    // rebuilt switch, and the stored config's isEnabled follows it.
    for (const bool on : {true, false}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        deliverReports();
        QCheckBox *toggle = tray.browserSections()->row("com.google.Chrome:Work")->toggle();
        EXPECT_EQ(toggle->isChecked(), on);
        EXPECT_EQ(QApplication::focusWidget(), toggle);
        const auto configs = context.fetch<BrowserConfig>([](const BrowserConfig &c) { return c.id == "com.google.Chrome:Work"; });
        ASSERT_EQ(configs.size(), 1u);
        EXPECT_EQ(configs.front()->isEnabled, on);
    }
}
