/*
 * Tests of the tray menu's activity view, built on a model and context owned by the state fixture.
 * Each test changes the model, then either calls redraw, which saves the context and refreshes the
 * view, or delivers queued reports, so the view updates from the model's own announcements. The
 * checks then read the view's parts: the empty-state line, the record list and its row layouts,
 * the filter and clear buttons, and the error banner. The tests also inspect painted pixels and
 * the set of child widgets.
 */
#include "TrayTestSupport.h"

#include "views/TrayMenuActivityView.h"
#include "views/ActivityList.h"
#include "views/ProfileSetIcon.h"
#include "views/WrappedText.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>

using namespace plovermantle;
using namespace plovermantle::test;

namespace {

// Two known sets; the tests below also use "GONE" and "S3", which name no set here.
const QList<ProfileSet> kSets = {{"S1", "Set 1"}, {"S2", "Set 2"}};

// Each record gets a fresh uuid so records with equal titles stay distinct. The source bundle and
// profile are "System", and by default there is one waiting Chrome "Default" target.
DiffRecord record(const QString &title, std::optional<QString> setId, QStringList targets = {kChrome},
                  QStringList targetNames = {"Default"}, bool waiting = true)
{
    return DiffRecord{QUuid::createUuid(), title, {"System"}, std::move(targets), {"System"},
                      std::move(targetNames), waiting, std::move(setId)};
}

class TrayMenuActivityViewTest : public TrayStateTest {
protected:
    // A fixed width makes the row rectangles the tests compare depend only on the record, not on
    // the platform's default size.
    TrayMenuActivityViewTest() { view.setFixedWidth(280); }

    void redraw()
    {
        // The context is saved before the refresh, so each check after redraw sees a view rebuilt
        // after that save.
        context.save();
        view.refresh();
    }

    QStringList shownTitles() const
    {
        QStringList titles;
        // The view has no list while it shows its empty line, so list() is checked on every pass
        // and the result is then an empty list.
        for (int row = 0; view.list() && row < view.list()->rowCount(); ++row)
            titles << view.list()->record(row).bookmarkTitle;
        return titles;
    }

    ActivityRow::Layout row(int position) const { return view.list()->rowLayout(position); }

    TrayMenuActivityView view{model, context};
};

} // namespace

TEST_F(TrayMenuActivityViewTest, EmptyLineSaysWhetherTheSelectedSetIsSynced)
{
    const struct {
        const char *name;
        bool enabled;
        std::optional<QString> profileSet;
        std::optional<QString> selected;
        const char *text;
    } cases[] = {
        {"enabled in the selected set", true, "S1", "S1", "In sync"},
        {"enabled without set, none selected", true, std::nullopt, std::nullopt, "In sync"},
        {"disabled in the selected set", false, "S1", "S1", "Idle"},
        {"enabled in another set", true, "S2", "S1", "Idle"},
    };
    // This first redraw happens before any set or profile exists, which gives the baseline "Idle".
    redraw();
    ASSERT_NE(view.emptyLine(), nullptr);
    EXPECT_EQ(view.emptyLine()->text(), "Idle") << "no profile at all";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        selectSets(kSets, c.selected);
        addProfile("Google Chrome", kChrome, "Default", c.enabled, c.profileSet);
        redraw();
        ASSERT_NE(view.emptyLine(), nullptr);
        EXPECT_EQ(view.emptyLine()->text(), c.text);
        EXPECT_EQ(view.list(), nullptr);
    }
}

TEST_F(TrayMenuActivityViewTest, FilterShowsEverySetOrTheSelectedOneAndClearRemovesAll)
{
    selectSets(kSets, "S1");
    addProfile("Google Chrome", kChrome, "Default", true, "S1");
    // History is given newest first. "GONE" is a set id with no ProfileSet, and the last record
    // has no set at all.
    model.setDiffHistory({record("Add: newest", "S2"), record("Add: mine", "S1"), record("Add: orphan", "GONE"),
                          record("Add: setless", std::nullopt)});
    redraw();

    EXPECT_EQ(view.filterText(), "Global");
    EXPECT_EQ(view.filterButton()->toolTip(), "Toggle Global/Profile Set Activity Filter");
    EXPECT_EQ(shownTitles(), (QStringList{"Add: newest", "Add: mine", "Add: orphan", "Add: setless"}));
    QStringList badges;
    for (int position = 0; position < view.list()->rowCount(); ++position)
        badges << (row(position).badge ? row(position).badge->setName : QString("-"));
    // A known set shows its name, the unknown "GONE" falls back to "Set", and a setless record has
    // no badge ("-").
    EXPECT_EQ(badges, (QStringList{"Set 2", "Set 1", "Set", "-"}));
    EXPECT_EQ(ProfileSetIcon::label("Set"), "S");

    // The click changes the model flag at once, but the button text and the list follow only after
    // the reports are delivered.
    view.filterButton()->click();
    EXPECT_FALSE(model.isActivityFilterGlobal());
    deliverReports();
    EXPECT_EQ(view.filterText(), "Profile");
    EXPECT_EQ(shownTitles(), QStringList{"Add: mine"});
    EXPECT_FALSE(row(0).badge) << "no set badge in Profile mode";

    // No record belongs to S3, so the Profile filter leaves nothing: the list is removed and the
    // empty line takes its place.
    model.setSelectedProfileSetId(QStringLiteral("S3"));
    redraw();
    EXPECT_EQ(view.list(), nullptr) << "only other sets' records";
    ASSERT_NE(view.emptyLine(), nullptr);
    EXPECT_EQ(view.emptyLine()->text(), "Idle");

    EXPECT_EQ(view.clearButton()->toolTip(), "Clear Activity");
    EXPECT_EQ(view.clearButton()->size(), QSize(22, 22));
    // Clearing empties the whole history, including records that the current filter hides.
    view.clearButton()->click();
    EXPECT_TRUE(model.diffHistory().isEmpty()) << "records of every set go";
    model.setActivityFilterGlobal(true);
    redraw();
    EXPECT_EQ(view.list(), nullptr);
}

TEST_F(TrayMenuActivityViewTest, ListIsTwentyFourPerRowUpToOneHundredFifty)
{
    const struct {
        int records;
        int height;
    } cases[] = {{1, 24}, {6, 144}, {7, 150}, {20, 150}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.records);
        QList<DiffRecord> history;
        for (int number = 0; number < c.records; ++number)
            history << record(QString("Add: %1").arg(number), std::nullopt);
        model.setDiffHistory(history);
        redraw();
        // The list must be shown and its layout events processed before its height is real.
        view.show();
        deliverReports(); // lays the list out
        ASSERT_NE(view.list(), nullptr);
        EXPECT_EQ(view.list()->height(), c.height);
        EXPECT_EQ(view.list()->rowCount(), c.records);
        EXPECT_EQ(view.list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(view.list()->verticalScrollBar()->maximum() > 0, c.records > 6);
    }
}

// A pass that could not save the hub is shown as a failed write is, above it,
// and each goes when it is cleared.
TEST_F(TrayMenuActivityViewTest, ErrorBannerShowsAFailedPassAndAFailedWrite)
{
    const QString failed = "Sync failed: database or disk is full";
    const QString write = "Write error (com.google.Chrome): No space left on device";
    view.show();
    // A sync error comes first, and a queue error follows after a Unicode line separator. With
    // neither error there is no banner at all.
    const struct {
        std::optional<QString> syncError;
        std::optional<QString> queueError;
        std::optional<QString> shown;
    } cases[] = {
        {failed, std::nullopt, failed},
        {failed, write, failed + QChar::LineSeparator + write},
        {std::nullopt, write, write},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        model.setSyncError(c.syncError);
        model.setQueueError(c.queueError);
        redraw();
        if (!c.shown) {
            EXPECT_EQ(view.errorBanner(), nullptr);
            continue;
        }
        ASSERT_NE(view.errorBanner(), nullptr) << c.shown->toStdString();
        EXPECT_EQ(view.errorBanner()->text(), *c.shown);
        // The line separator makes the write error start its own wrapped line, rather than
        // continuing the sync error's last line.
        if (c.queueError) {
            const QStringList lines = view.errorBanner()->shownLines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &line) {
                return line.startsWith("Write error");
            })) << "each error begins a line of its own";
        }
    }
}

TEST_F(TrayMenuActivityViewTest, RowsShowInstalledBrowsersIconsGreyWhileWaiting)
{
    // Only Chrome and Firefox get desktop entries, so the Brave target has no installed
    // application.
    installBrowser(home, "google-chrome");
    installBrowser(home, "firefox-esr");
    view.show();
    // Firefox's empty profile name yields a tooltip with no parenthesised profile.
    DiffRecord reorder = record("Reorder", "S1", {kChrome, kBrave, kFirefox}, {"Default", "Work", ""});
    model.setDiffHistory({reorder});
    redraw();

    ASSERT_EQ(view.list()->rowCount(), 1);
    ActivityRow::Layout waiting = row(0);
    EXPECT_TRUE(waiting.sources.empty()) << "System has no application";
    ASSERT_EQ(waiting.targets.size(), 2u) << "Brave is not installed";
    EXPECT_EQ(waiting.targets[0].toolTip, "Chrome (Default)");
    EXPECT_EQ(waiting.targets[1].toolTip, "Firefox");
    EXPECT_EQ(view.list()->toolTipAt(waiting.targets[1].rect.center()), "Firefox");
    // Only the icons carry tooltips; the title area returns an empty one.
    EXPECT_EQ(view.list()->toolTipAt(waiting.title.center()), "");
    // The installed icons are plain red, so equal colour channels at an icon's centre show that it
    // was drawn desaturated while the record waits.
    QImage painted = view.list()->viewport()->grab().toImage();
    for (const ActivityRow::Icon &icon : waiting.targets) {
        EXPECT_EQ(icon.rect.size(), QSize(16, 16));
        EXPECT_TRUE(isGrey(painted, icon.rect.center()));
    }
    // Left to right, a row is laid out as sources, title, arrow, then targets.
    EXPECT_LT(waiting.title.right(), waiting.arrow.left());
    EXPECT_LT(waiting.arrow.right(), waiting.targets[0].rect.left());

    // Once the record is no longer waiting and has a Firefox source, a source icon appears left of
    // the title and the targets are painted in colour.
    reorder.isWaiting = false;
    reorder.sourceBundleIds = {kFirefox};
    reorder.sourceProfileNames = {"abc.default"};
    model.setDiffHistory({reorder});
    redraw();
    const ActivityRow::Layout done = row(0);
    ASSERT_EQ(done.sources.size(), 1u);
    EXPECT_EQ(done.sources[0].toolTip, "Firefox (abc.default)");
    EXPECT_LT(done.sources[0].rect.right(), done.title.left());
    painted = view.list()->viewport()->grab().toImage();
    for (const ActivityRow::Icon &icon : done.targets)
        EXPECT_FALSE(isGrey(painted, icon.rect.center()));
    // Known bundle ids map to a name, and an unknown one such as Brave's is returned unchanged.
    EXPECT_EQ(ActivityRow::displayName(kSafari), "Safari");
    EXPECT_EQ(ActivityRow::displayName(kBrave), kBrave);
}

// A pass at 40,000 bookmarks records tens of thousands of changes, one
// announcement each, and every later click announces another change.
TEST_F(TrayMenuActivityViewTest, ManyRecordsAreListedWithoutAWidgetEachAndChangesUpdateInPlace)
{
    addProfile("Google Chrome", kChrome, "Default", true, std::nullopt);
    view.show();
    QList<DiffRecord> history;
    // Twenty-five thousand records check that rows are painted by one list, not built as child
    // widgets.
    for (int number = 0; number < 25'000; ++number)
        history << record(QString("Add: %1").arg(number), std::nullopt);
    model.setDiffHistory(history);
    redraw();
    ASSERT_EQ(view.list()->rowCount(), 25'000);

    const QList<QWidget *> widgets = view.findChildren<QWidget *>();
    EXPECT_LT(widgets.size(), 30) << "no widget per record";
    // QPointer becomes null if its widget is deleted, so it catches widgets that were destroyed
    // and then rebuilt.
    QList<QPointer<QWidget>> kept(widgets.begin(), widgets.end());
    // Each addition is followed by a state change, and all 200 announcements are delivered
    // together by one deliverReports.
    for (int number = 0; number < 100; ++number) {
        model.addDiff(record(QString("Add: more %1").arg(number), std::nullopt));
        model.setSyncState(SyncState::readOnly);
    }
    deliverReports();
    EXPECT_EQ(view.list()->rowCount(), 25'100);
    // The newest addition is listed first.
    EXPECT_EQ(shownTitles().first(), "Add: more 99");
    EXPECT_EQ(view.findChildren<QWidget *>(), widgets) << "the same widgets, brought up to date";
    EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](const QPointer<QWidget> &widget) { return widget; }));
}

TEST_F(TrayMenuActivityViewTest, LongTitleStopsBeforeTheArrow)
{
    // About 255 characters is far wider than a 280 px row, so the title has to be cut short before
    // the arrow.
    const QString title = "Add: " + QString("very long bookmark title ").repeated(10);
    model.setDiffHistory({record(title, std::nullopt)});
    view.show();
    redraw();
    const ActivityRow::Layout shown = row(0);
    // The full title is kept in the record even though it is drawn shortened.
    EXPECT_EQ(view.list()->record(0).bookmarkTitle, title);
    EXPECT_GT(shown.title.width(), 100);
    EXPECT_LT(shown.title.right(), shown.arrow.left());
    EXPECT_LE(shown.arrow.right(), view.list()->viewport()->width());
}
