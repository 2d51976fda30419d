/*
 * Walks the Tab order of the welcome window, the backups manager, unified bookmarks and the tray
 * panel under a light and a dark palette. Each walk must reach a minimum number of stops, and each
 * stop must show a focus mark. The fixture builds on TrayStateTest for the home, settings, model
 * and context that the windows read, and keeps the parameter's palette in an ApplicationPalette
 * member for the length of each test.
 */
#include "Palettes.h"
#include "TabWalk.h"
#include "../views/TrayTestSupport.h"

#include "app/DockManager.h"
#include "app/TrayMenu.h"
#include "app/WindowRegistry.h"
#include "sync/BackupRestorer.h"
#include "views/BackupsView.h"
#include "views/BookmarkTreeDetailView.h"
#include "views/BookmarksTreeView.h"
#include "views/OnboardingView.h"

#include <QDir>
#include <QUuid>

using namespace plovermantle;
using namespace plovermantle::test;

// Every control that Tab reaches in each window shows a mark that stands
// out from it, in a light and in a dark palette: the filled buttons, the
// chip of the shown set, the search field, the links and the standard
// controls alike.
namespace {

struct Palette {
    const char *name;
    QPalette (*make)();
};

// GoogleTest uses this to print the parameter by its name in test output instead of as raw bytes.
void PrintTo(const Palette &palette, std::ostream *out)
{
    *out << palette.name;
}

class FocusMarks : public TrayStateTest, public ::testing::WithParamInterface<Palette> {
protected:
    // The palette is built in the initialiser, before the test body creates any window.
    FocusMarks() : palette(GetParam().make()) {}

    // Walks the window and expects a mark at every stop.
    static void expectEveryStopMarked(QWidget &window, size_t fewestStops)
    {
        const std::vector<TabStop> stops = walkTab(window);
        // The minimum keeps a walk that reaches almost nothing from passing without checking
        // anything.
        EXPECT_GE(stops.size(), fewestStops) << "Tab reaches too few controls";
        for (const TabStop &stop : stops) {
            EXPECT_TRUE(stop.showsFocus) << "no mark that stands out on " << stop.widget->metaObject()->className()
                                         << " \"" << stop.widget->objectName().toStdString() << "\"";
        }
    }

    ApplicationPalette palette;
};

} // namespace

TEST_P(FocusMarks, OnEveryStopOfTheWelcomeWindow)
{
    OnboardingView view;
    view.show();
    // Two pages are walked, and each is traced so that a failure names its page.
    for (const int page : {2, 5}) {
        SCOPED_TRACE(page);
        view.setCurrentPage(page);
        expectEveryStopMarked(view, 8);
    }
}

TEST_P(FocusMarks, OnEveryStopOfTheBackupsManager)
{
    const BrowserConfigPtr chrome = addProfile("Google Chrome", kChrome, "Default");
    QDir().mkpath(QFileInfo(chrome->bookmarkFilePath).path());
    // A backup file beside the profile's bookmark file gives the backups manager an entry to show.
    writeFile(chrome->bookmarkFilePath + ".backup.1", "{}");
    BackupsView view(context, BackupRestorer([] {}, std::make_unique<FakeRunningApplications>()));
    view.show();
    expectEveryStopMarked(view, 2);
}

TEST_P(FocusMarks, OnEveryStopOfUnifiedBookmarks)
{
    const QString set = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
    addSet(set, "Set 1");
    addSet(QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002"), "Set 2");
    auto folder = addNode(set + ":bookmark_bar:Folder", "Folder", set, std::nullopt, set + ":bookmark_bar");
    folder->type = BookmarkType::folder;
    addNode(set + ":bookmark_bar:Folder:alpha.example", "Alpha", set, "https://alpha.example", folder->id);
    context.save();
    BookmarksTreeView view(model, context);
    view.resize(700, 500);
    view.show();
    // Filtering to the set and selecting the bookmark brings up the detail view, whose controls
    // join the walk. The assertion confirms the detail view exists before the walk.
    view.model().setFilterProfileSetId(set);
    view.model().setSelectedId(set + ":bookmark_bar:Folder:alpha.example");
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.detailView());
    expectEveryStopMarked(view, 12);
}

TEST_P(FocusMarks, OnEveryStopOfTheTrayPanel)
{
    installBrowser(home, "google-chrome");
    home.writeFile(".config/google-chrome/Local State", R"({"profile":{"info_cache":{"Default":{"name":"Person 1"}}}})");
    copyData("chromium/Bookmarks.json", home.makeFolder(".config/google-chrome/Default"), "Bookmarks");
    userDefaults().setValue(TrayMenu::kHasSeenOnboardingKey, true);
    addSet("SET-1", "Set 1");
    addSet("SET-2", "Set 2");
    context.save();
    // A pending diff gives the panel a change to show while it is walked.
    model.addDiff(DiffRecord{QUuid::createUuid(), "Add: Example", {"System"}, {kChrome}, {"System"}, {"Person 1"},
                             true, std::nullopt});
    DockManager dock;
    WindowRegistry registry(dock);
    // Both groups register factories that return bare widgets, so the panel's buttons have a
    // window to open without building the real windows.
    for (const QString id : {"bookmarks", "backups"})
        registry.registerGroup(id, id, [] { return new QWidget; });
    TrayMenu tray(model, context, registry);
    tray.show();
    // Three turns of the event loop let queued work finish before the set buttons are counted.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    ASSERT_EQ(tray.setButtons().size(), 2);
    expectEveryStopMarked(tray, 14);
}

// The third argument names each instance after its palette, so the test names end in light and
// dark.
INSTANTIATE_TEST_SUITE_P(Palettes, FocusMarks,
                         ::testing::Values(Palette{"light", &lightPalette}, Palette{"dark", &darkPalette}),
                         [](const ::testing::TestParamInfo<Palette> &info) { return std::string(info.param.name); });
