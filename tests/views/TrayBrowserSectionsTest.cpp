/*
 * Tests TrayBrowserSections, which builds one tray section per browser name, holding a row for
 * each profile, from the model and the stored context of the TrayStateTest fixture. redraw() saves
 * the context and rebuilds the sections, while row(), glyphs() and onlyLabelText() read back what
 * was drawn. The tests cover how sections are ordered and decorated, the Safari placeholder and
 * Full Disk Access notice, and how each platform layout changes them. They also cover set badges
 * versus toggles, and the side effects of switching a profile on or off. Pending-change counts and
 * the recent-sync dot are checked last.
 */
#include "TrayTestSupport.h"

#include "views/TrayBrowserSections.h"
#include "platform/BrowserLayout.h"
#include "state/PendingChanges.h"
#include "sync/SyncTrigger.h"
#include "views/FullDiskAccessNotice.h"
#include "views/PendingBadge.h"
#include "views/ProfileSetIcon.h"
#include "views/TrayProfileRow.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <stdexcept>

using namespace plovermantle;
using namespace plovermantle::test;

namespace {

// Receives URLs that QDesktopServices routes to it for a registered scheme, so opening System
// Settings can be checked without launching anything; setUrlHandler is given the slot name "open".
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl &url) { opened << url; }

public:
    QList<QUrl> opened;
};

// Two profile sets, given as id and display name; selectSets picks which one is selected.
const QList<ProfileSet> kSets = {{"S1", "Set 1"}, {"S2", "Set 2"}};

class TrayBrowserSectionsTest : public TrayStateTest {
protected:
    // Saves what the test set up and draws the sections from it.
    void redraw()
    {
        context.save();
        sections.redraw();
    }

    // Fails the test (by throwing) when the profile has no row.
    TrayProfileRow &row(const BrowserConfig &config)
    {
        // sections.row() returns null for a profile that has no row, such as a Safari profile
        // hidden behind the notice.
        TrayProfileRow *found = sections.row(config.id);
        if (!found)
            throw std::runtime_error("no row for " + config.id.toStdString());
        return *found;
    }

    // The tree glyph of each widget in a section, in order; qobject_cast gives null for a widget
    // that is not a profile row, so this is used only on sections made of rows.
    QStringList glyphs(const QString &section) const
    {
        QStringList result;
        for (QWidget *widget : sections.sectionBody(section))
            result << qobject_cast<TrayProfileRow *>(widget)->glyph();
        return result;
    }

    // The layout where Safari exists, so its section and notice show.
    TrayBrowserSections sections{model, context, BrowserLayout::macOS()};
};

// Yields the text only when the widget has exactly one QLabel, and an empty string otherwise, so a
// placeholder with extra labels fails the comparison.
QString onlyLabelText(QWidget *widget)
{
    const QList<QLabel *> labels = widget->findChildren<QLabel *>();
    return labels.size() == 1 ? labels.first()->text() : QString();
}

} // namespace

TEST_F(TrayBrowserSectionsTest, OneSectionPerBrowserNameSortedWithSafariAlwaysThere)
{
    // Chrome is installed but has no profiles, so only the Safari section shows, holding a
    // placeholder label.
    installBrowser(home, "google-chrome");
    redraw();
    EXPECT_EQ(sections.sectionNames(), QStringList{"Safari"});
    ASSERT_EQ(sections.sectionBody("Safari").size(), 1);
    EXPECT_EQ(onlyLabelText(sections.sectionBody("Safari").first()), "No profiles found. Click Rescan.");
    EXPECT_EQ(sections.sectionIcon("Safari"), nullptr) << "Safari is never installed here";

    addProfile("Google Chrome", kChrome, "Default");
    addProfile("Firefox", kFirefox, "default-esr");
    addProfile("Google Chrome", kChrome, "Work");
    addProfile("Brave Browser", kBrave, "Default");
    addProfile("chromium", "org.chromium.Chromium", "Default");
    redraw();

    // The order is plain character-code order: the lowercase "chromium" sorts after every
    // capitalised name.
    EXPECT_EQ(sections.sectionNames(),
              (QStringList{"Brave Browser", "Firefox", "Google Chrome", "Safari", "chromium"}));
    EXPECT_EQ(sections.sectionBody("Google Chrome").size(), 2);
    EXPECT_NE(sections.row("com.google.Chrome:Default"), nullptr);
    EXPECT_NE(sections.row("com.google.Chrome:Work"), nullptr);
    EXPECT_NE(sections.sectionIcon("Google Chrome"), nullptr);
    // Only an installed browser's section gets an icon, here 18 by 18.
    EXPECT_EQ(sections.sectionIcon("Google Chrome")->size(), QSize(18, 18));
    EXPECT_EQ(sections.sectionIcon("Firefox"), nullptr) << "not installed: the name stands alone";
    EXPECT_EQ(onlyLabelText(sections.sectionBody("Safari").first()), "No profiles found. Click Rescan.");
}

TEST_F(TrayBrowserSectionsTest, FullDiskAccessNoticeStandsInForSafariRowsOnly)
{
    const auto safari = addProfile("Safari", kSafari, "Default", true);
    const auto chrome = addProfile("Google Chrome", kChrome, "Default");
    // Without Full Disk Access, Safari's rows give way to one notice, while Chrome keeps its row.
    model.setFullDiskAccessGranted(false);
    redraw();

    ASSERT_EQ(sections.sectionBody("Safari").size(), 1);
    auto *notice = qobject_cast<FullDiskAccessNotice *>(sections.sectionBody("Safari").first());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(sections.row(safari->id), nullptr);
    EXPECT_NE(sections.row(chrome->id), nullptr);
    QStringList texts;
    for (const QLabel *label : notice->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Full Disk Access Required"));
    EXPECT_EQ(notice->openSettingsButton()->text(), "Open System Settings");

    UrlCatcher catcher;
    // The handler is removed right after the click so that later tests do not route the scheme to
    // a destroyed catcher.
    QDesktopServices::setUrlHandler("x-apple.systempreferences", &catcher, "open");
    notice->openSettingsButton()->click();
    QDesktopServices::unsetUrlHandler("x-apple.systempreferences");
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.first().toString(),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");

    // Once access is granted, the Safari profile gets its row back.
    model.setFullDiskAccessGranted(true);
    redraw();
    EXPECT_NE(sections.row(safari->id), nullptr);
}

TEST_F(TrayBrowserSectionsTest, SafariSectionAndNoticeOnlyWhereThePlatformHasSafari)
{
    model.setFullDiskAccessGranted(false);
    const struct {
        const char *name;
        const BrowserLayout &layout;
        QStringList withoutProfiles;
        QStringList withChrome;
        bool notice;
    } cases[] = {
        {"macOS", BrowserLayout::macOS(), {"Safari"}, {"Google Chrome", "Safari"}, true},
        {"Linux", BrowserLayout::linuxDesktop(), {}, {"Google Chrome"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new TrayBrowserSections per case, with no redraw call: the sections are built as it is
        // constructed.
        TrayBrowserSections shown(model, context, c.layout);
        EXPECT_EQ(shown.sectionNames(), c.withoutProfiles);
        // The notice shows on macOS even with no Safari profile, and never on Linux.
        EXPECT_EQ(shown.findChildren<FullDiskAccessNotice *>().size(), c.notice ? 1 : 0);
    }

    const auto chrome = addProfile("Google Chrome", kChrome, "Default");
    // Stored before the sections are built, so that the Chrome profile is part of what they show.
    context.save();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TrayBrowserSections shown(model, context, c.layout);
        EXPECT_EQ(shown.sectionNames(), c.withChrome);
        EXPECT_EQ(shown.findChildren<FullDiskAccessNotice *>().size(), c.notice ? 1 : 0);
        EXPECT_NE(shown.row(chrome->id), nullptr);
    }
}

TEST_F(TrayBrowserSectionsTest, TreeGlyphsMarkTheLastRow)
{
    for (const QString name : {"A", "B", "C"})
        addProfile("Google Chrome", kChrome, name);
    addProfile("Firefox", kFirefox, "default-esr");
    redraw();
    // Every row but the last gets "├─" and the last "└─", so a one-row section holds only "└─".
    EXPECT_EQ(glyphs("Google Chrome"), (QStringList{"├─", "├─", "└─"}));
    EXPECT_EQ(glyphs("Firefox"), QStringList{"└─"});
}

TEST_F(TrayBrowserSectionsTest, ProfileOfAnotherSetShowsThatSetsBadgeInsteadOfAToggle)
{
    selectSets(kSets, "S1");
    // While S1 is selected, one profile belongs to S2 and one to an id that is not among kSets.
    const auto second = addProfile("Google Chrome", kChrome, "Second", true, "S2");
    const auto gone = addProfile("Google Chrome", kChrome, "Gone", true, "REMOVED");
    redraw();

    const struct {
        const BrowserConfigPtr *config;
        const char *setName;
        const char *label;
    } cases[] = {{&second, "Set 2", "2"}, {&gone, "Other Set", "O"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setName);
        TrayProfileRow &shown = row(**c.config);
        EXPECT_EQ(shown.toggle(), nullptr);
        ASSERT_NE(shown.setBadge(), nullptr);
        EXPECT_EQ(shown.setBadge()->name(), c.setName);
        EXPECT_FALSE(shown.setBadge()->isActive());
        EXPECT_EQ(ProfileSetIcon::label(shown.setBadge()->name()), c.label);
        EXPECT_EQ(shown.setBadge()->toolTip(), QString("Syncing in ") + c.setName);
    }

    // Once S2 is selected, its profile shows a checked toggle, titled with the profile name, in
    // place of the badge.
    model.setSelectedProfileSetId(QStringLiteral("S2"));
    redraw();
    ASSERT_NE(row(*second).toggle(), nullptr);
    EXPECT_TRUE(row(*second).toggle()->isChecked());
    EXPECT_EQ(row(*second).toggle()->text(), "Second");
}

TEST_F(TrayBrowserSectionsTest, ToggleIsOnForEnabledProfilesOfTheSelectedSetOrOfNoneWhileNoneIsSelected)
{
    // A profile with no set is on only while no set is selected; a profile in a set is on only
    // while that set is selected, and a disabled one never is.
    const struct {
        const char *name;
        bool enabled;
        std::optional<QString> profileSet;
        std::optional<QString> selected;
        bool on;
    } cases[] = {
        {"enabled, selected set", true, "S1", "S1", true},
        {"disabled, selected set", false, "S1", "S1", false},
        {"enabled without set, a set selected", true, std::nullopt, "S1", false},
        {"enabled without set, none selected", true, std::nullopt, std::nullopt, true},
        {"disabled without set, none selected", false, std::nullopt, std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        selectSets(kSets, c.selected);
        const auto config = addProfile("Google Chrome", kChrome, "Default", c.enabled, c.profileSet);
        redraw();
        ASSERT_NE(row(*config).toggle(), nullptr);
        EXPECT_EQ(row(*config).toggle()->isChecked(), c.on);
    }
}

TEST_F(TrayBrowserSectionsTest, SwitchingOnJoinsTheSelectedSetAndForgetsThePreviousSync)
{
    CountingTrigger engine;
    model.setSyncEngine(&engine);
    selectSets(kSets, "S1");
    const auto config = addProfile("Google Chrome", kChrome, "Default", false, std::nullopt);
    // Sync state is also given to the id "other", so the test can check that only this profile's
    // entries are dropped.
    config->lastSyncTime = clock.now();
    observe(*config, {"S1:bookmark_bar:a"});
    model.setLastSyncTimes({{config->id, clock.now()}, {"other", clock.now()}});
    model.setLatestBrowserNodes({{config->id, {}}, {"other", {}}});
    redraw();

    row(*config).toggle()->click();

    // The stored record must now be enabled and in S1, with its last sync time and observed state
    // cleared.
    BrowserConfig expected = *config;
    expected.isEnabled = true;
    expected.profileSetId = "S1";
    expected.lastSyncTime.reset();
    expected.observedStateData.reset();
    EXPECT_EQ(stored<BrowserConfig>(), std::vector<BrowserConfig>{expected});
    EXPECT_EQ(model.lastSyncTimes().keys(), QStringList{"other"});
    EXPECT_EQ(model.latestBrowserNodes().keys(), QStringList{"other"});
    // Switching on forces exactly one sync pass.
    EXPECT_EQ(engine.forcedPasses, 1);

    deliverReports();
    EXPECT_TRUE(row(*config).toggle()->isChecked()) << "redrawn from the record";

    // Without a selected set the profile is enabled without one.
    const auto setless = addProfile("Firefox", kFirefox, "default-esr");
    model.setSelectedProfileSetId(std::nullopt);
    redraw();
    row(*setless).toggle()->click();
    EXPECT_TRUE(setless->isEnabled);
    EXPECT_EQ(setless->profileSetId, std::nullopt);
    EXPECT_EQ(engine.forcedPasses, 2);
    // Detaches the engine before the local CountingTrigger goes out of scope, because the model
    // holds its address.
    model.setSyncEngine(nullptr);
}

TEST_F(TrayBrowserSectionsTest, SwitchingOffDropsWritesActivityAndOrphanedNodesThenRunsAPass)
{
    CountingTrigger engine;
    model.setSyncEngine(&engine);
    selectSets(kSets, "S1");
    // In S1, "mine" is observed only by the profile that leaves, "shared" by both profiles and
    // "nobodys" by neither; "elsewhere" lies in S2.
    for (const QString name : {"mine", "shared", "nobodys"})
        addNode("S1:bookmark_bar:" + name, name, "S1");
    addNode("S2:bookmark_bar:elsewhere", "elsewhere", "S2");
    const auto leaving = addProfile("Google Chrome", kChrome, "Default", true, "S1");
    observe(*leaving, {"S1:bookmark_bar:mine", "S1:bookmark_bar:shared"});
    leaving->lastSyncTime = clock.now();
    const auto staying = addProfile("Firefox", kFirefox, "default-esr", true, "S1");
    observe(*staying, {"S1:bookmark_bar:shared"});
    model.setLatestBrowserNodes({{leaving->id, {}}, {staying->id, {}}});
    context.save();
    // A held write for the leaving profile, which must no longer be pending once it is switched
    // off.
    holdWrite(*leaving);
    // This record targets both profiles, so it must survive with Firefox as its only target, while
    // "Add: only mine" goes.
    DiffRecord both = diff("Add: both", *leaving, "S1");
    both.targetBundleIds << staying->bundleId;
    both.targetProfileNames << staying->profileName;
    model.setDiffHistory({diff("Add: only mine", *leaving, "S1"), both});
    redraw();
    ASSERT_TRUE(row(*leaving).toggle()->isChecked());

    row(*leaving).toggle()->click();

    EXPECT_FALSE(leaving->isEnabled);
    EXPECT_EQ(leaving->profileSetId, std::nullopt);
    EXPECT_EQ(leaving->lastSyncTime, std::nullopt);
    EXPECT_EQ(leaving->observedStateData, std::nullopt);
    EXPECT_EQ(model.latestBrowserNodes().keys(), QStringList{staying->id});
    EXPECT_FALSE(isPending(*leaving));
    ASSERT_EQ(model.diffHistory().size(), 1);
    EXPECT_EQ(model.diffHistory().first().bookmarkTitle, "Add: both");
    EXPECT_EQ(model.diffHistory().first().targetBundleIds, QStringList{kFirefox});
    QStringList kept;
    for (const BookmarkNode &node : stored<BookmarkNode>())
        kept << node.id;
    kept.sort();
    // Only the node still observed by the staying profile and the node of the other set survive;
    // "nobodys" goes too.
    EXPECT_EQ(kept, (QStringList{"S1:bookmark_bar:shared", "S2:bookmark_bar:elsewhere"}));
    EXPECT_FALSE(stored<BrowserConfig>().front().isEnabled) << "saved";
    EXPECT_EQ(engine.forcedPasses, 1);
    model.setSyncEngine(nullptr);
}

TEST_F(TrayBrowserSectionsTest, PendingCountsTakeWaitingRecordsThatNameTheProfileInBothLists)
{
    const auto work = addProfile("Google Chrome", kChrome, "Work");
    // The bundle-id list comes fourth and the profile-name list sixth; records are waiting unless
    // told otherwise.
    const auto record = [](const QString &title, QStringList bundleIds, QStringList names, bool waiting = true) {
        return DiffRecord{QUuid::createUuid(), title, {"System"}, bundleIds, {"System"}, names, waiting};
    };
    const struct {
        const char *name;
        QList<DiffRecord> history;
        PendingChanges expected;
    } cases[] = {
        {"two additions and a deletion",
         {record("Add: a", {kChrome}, {"Work"}), record("Add: b", {kChrome}, {"Work"}),
          record("Delete: c", {kChrome}, {"Work"})},
         {2, 0, 1}},
        {"update and reorder", {record("Update: a", {kChrome}, {"Work"}), record("Reorder", {kChrome}, {"Work"})},
         {0, 1, 0}},
        {"lists tested on their own", {record("Add: a", {kChrome, kBrave}, {"Default", "Work"})}, {1, 0, 0}},
        {"a target named twice counts once", {record("Add: a", {kChrome, kChrome}, {"Work", "Work"})}, {1, 0, 0}},
        {"finished", {record("Add: a", {kChrome}, {"Work"}, false)}, {}},
        {"another profile", {record("Add: a", {kChrome}, {"Default"})}, {}},
        {"another browser", {record("Add: a", {kBrave}, {"Work"})}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The two-additions case expects {2, 0, 1} and the update-plus-reorder case expects {0, 1,
        // 0}, so a reorder counts with updates. Bundle ids and profile names are matched each in
        // their own list, not in pairs, and a target named twice counts once.
        EXPECT_EQ(PendingChanges::of(*work, c.history), c.expected);
    }

    model.setDiffHistory(cases[0].history);
    redraw();
    ASSERT_NE(row(*work).pendingBadge(), nullptr);
    // The badge shows "+2" and "-1", and nothing for the zero count between them.
    EXPECT_EQ(row(*work).pendingBadge()->texts(), (QStringList{"+2", "-1"}));

    QList<DiffRecord> finished = cases[0].history;
    for (DiffRecord &each : finished)
        each.isWaiting = false;
    model.setDiffHistory(finished);
    redraw();
    // Once no record is waiting, the row has no badge at all.
    EXPECT_EQ(row(*work).pendingBadge(), nullptr);
}

TEST_F(TrayBrowserSectionsTest, GreenDotForASyncLessThanThreeHundredSecondsAgo)
{
    const auto never = addProfile("Google Chrome", kChrome, "Never");
    const auto recent = addProfile("Google Chrome", kChrome, "Recent");
    // 299 seconds ago lies within the 300-second window; one more second puts it at 300, outside.
    recent->lastSyncTime = clock.now().addSecs(-299);
    redraw();
    EXPECT_TRUE(row(*recent).hasSyncDot());
    EXPECT_FALSE(row(*never).hasSyncDot());

    clock.advance(1);
    // The dot is decided when the row is drawn, so advancing the clock alone leaves it in place.
    EXPECT_TRUE(row(*recent).hasSyncDot()) << "only a redraw takes the dot away";
    redraw();
    EXPECT_FALSE(row(*recent).hasSyncDot());
}

#include "TrayBrowserSectionsTest.moc"
