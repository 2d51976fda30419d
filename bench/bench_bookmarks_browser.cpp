#include "BenchFiles.h"
#include "platform/RunningApplications.h"
#include "state/AppViewModel.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "sync/WriteQueue.h"
#include "views/BookmarkSearchList.h"
#include "views/BookmarkTreeComponents.h"
#include "views/BookmarksTreeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <memory>

using namespace plovermantle;

namespace {

// The hub of four profiles of 40,000 bookmarks each: two trees of about
// 44,000 nodes, here one per set.
constexpr int kNodeCount = 88'000;
// A folder and the 200 bookmarks in it.
constexpr int kPerFolder = 201;

// A hub of 88,000 nodes in two sets of 44,000: folders of 200 bookmarks in
// the bookmark bar. Half of the second set's paths are also in the first, so
// the merged view has work to do.
struct Hub {
    Hub() : store(dir.filePath("hub.sqlite")), context(store)
    {
        const QString sets[] = {QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001"),
                                QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002")};
        const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        const int perSet = kNodeCount / 2;
        for (int s = 0; s < 2; ++s) {
            context.insert(std::make_shared<ProfileSet>(ProfileSet{sets[s], QStringLiteral("Set %1").arg(s + 1)}));
            const int offset = s * perSet / 2;
            for (int i = 0; i < perSet; ++i) {
                const int n = i + offset;
                const int folder = n / kPerFolder;
                const QString folderPath = QStringLiteral("bookmark_bar:Folder %1").arg(folder);
                auto node = std::make_shared<BookmarkNode>();
                node->profileSetId = sets[s];
                node->mtime = base.addSecs(i + s);
                if (n % kPerFolder == 0) {
                    node->id = sets[s] + u':' + folderPath;
                    node->title = QStringLiteral("Folder %1").arg(folder);
                    node->type = BookmarkType::folder;
                    node->parentId = sets[s] + QStringLiteral(":bookmark_bar");
                    node->index = folder;
                } else {
                    const QString url = QStringLiteral("https://site%1.example/page/%2").arg(n % 977).arg(n);
                    node->id = sets[s] + u':' + folderPath + u':' + url;
                    node->title = QStringLiteral("Bookmark %1 about topic %2").arg(n).arg(n % 313);
                    node->url = url;
                    node->type = BookmarkType::leaf;
                    node->parentId = sets[s] + u':' + folderPath;
                    node->index = n % kPerFolder;
                }
                context.insert(node);
            }
        }
        context.save();
    }

    // Profiles whose status the detail pane looks up on every selection,
    // installed in the home so that the window's rescan keeps them (it drops
    // profiles it cannot find, and the nodes of their sets with them).
    void addProfiles(const QDir &home)
    {
        const char *browsers[][4] = {
            {"com.google.Chrome", "Google Chrome", "google-chrome", ".config/google-chrome"},
            {"org.chromium.Chromium", "Chromium", "chromium", ".config/chromium"},
            {"com.brave.Browser", "Brave", "brave-browser", ".config/BraveSoftware/Brave-Browser"},
            {"com.vivaldi.Vivaldi", "Vivaldi", "vivaldi", ".config/vivaldi"}};
        const auto sets = context.fetchAll<ProfileSet>();
        for (int b = 0; b < 4; ++b) {
            const QString bundleId = QString::fromLatin1(browsers[b][0]);
            const QString program = QString::fromLatin1(browsers[b][2]);
            bench::writeOrDie(home.filePath(QStringLiteral("usr/share/applications/") + program + QStringLiteral(".desktop")),
                              "[Desktop Entry]\nType=Application\nName=" + program.toUtf8() + "\nExec=/usr/bin/"
                                  + program.toUtf8() + "\n");
            const QString file = home.filePath(QString::fromLatin1(browsers[b][3]) + QStringLiteral("/Default/Bookmarks"));
            bench::writeOrDie(file, bench::kEmptyChromeBookmarks);
            context.insert(std::make_shared<BrowserConfig>(BrowserConfig{
                bundleId + QStringLiteral(":Default"), bundleId, QString::fromLatin1(browsers[b][1]),
                QStringLiteral("Default"), file, true, sets[size_t(b) % sets.size()]->id}));
        }
        context.save();
    }

    QTemporaryDir dir;
    HubStore store;
    ModelContext context;
};

// The home the window's rescan looks at.
struct Home {
    Home()
    {
        qputenv("HOME", QFile::encodeName(dir.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral(".local/share"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("usr/share"))));
    }
    QTemporaryDir dir;
};

struct Window {
    Window() : view(viewModel, hub.context)
    {
        viewModel.setModelContext(&hub.context);
        view.model().setUrlOpener([](const QUrl &) {});
        view.resize(900, 700);
        view.show();
        QCoreApplication::processEvents();
        if (view.model().filteredNodes().size() < kNodeCount / 2)
            qFatal("the hub lost its nodes");
    }
    Home home;
    Hub hub;
    bool profilesAdded = (hub.addProfiles(QDir(home.dir.path())), true);
    WriteQueue writeQueue{createRunningApplications()};
    AppViewModel viewModel{writeQueue};
    BookmarksTreeView view;
};

std::unique_ptr<Window> shared;

Window &window()
{
    if (!shared)
        shared = std::make_unique<Window>();
    return *shared;
}

// Runs what the event loop would: posted events, repaints and the deletion
// of replaced widgets (which processEvents() alone leaves outside a loop).
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Selects a bookmark deep in the tree, so the detail pane is shown.
void showDetail(Window &w)
{
    const auto &nodes = w.view.model().filteredNodes();
    w.view.model().setSelectedId(nodes[nodes.size() / 2]->id);
    settle();
    if (!w.view.detailView())
        qFatal("no detail pane");
}

// Opening the window: the tree, the chips and the placeholder built, the
// profiles rescanned, the first paint.
void BM_OpenWindow(benchmark::State &state)
{
    Window &w = window();
    for (auto _ : state) {
        auto view = std::make_unique<BookmarksTreeView>(w.viewModel, w.hub.context);
        view->resize(900, 700);
        view->show();
        settle();
        state.PauseTiming();
        view.reset();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);

// Opening the window and typing the first letter into its search field,
// each until the window has answered (painted): the user's first search.
void BM_OpenWindowThenFirstLetter(benchmark::State &state)
{
    Window &w = window();
    qint64 opened = 0;
    qint64 typed = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto view = std::make_unique<BookmarksTreeView>(w.viewModel, w.hub.context);
        view->resize(900, 700);
        view->show();
        settle();
        opened += clock.nsecsElapsed();
        clock.restart();
        QTest::keyClick(view->searchField(), Qt::Key_B);
        settle();
        typed += clock.nsecsElapsed();
        state.PauseTiming();
        view.reset();
        settle();
        state.ResumeTiming();
    }
    state.counters["open_ms"] = double(opened) / 1e6 / double(state.iterations());
    state.counters["first_letter_ms"] = double(typed) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_OpenWindowThenFirstLetter)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

// Down arrow in the fully expanded tree, with the repaint and the new detail pane.
void BM_TreeKeyPress(benchmark::State &state)
{
    Window &w = window();
    w.view.model().setSearchQuery({});
    w.view.model().expandAll();
    w.view.model().setSelectedId(w.view.model().getVisibleNodes().front().element->id);
    w.view.treeList()->setFocus();
    settle();
    int presses = 0;
    for (auto _ : state) {
        QTest::keyClick(w.view.treeList(), ++presses % 50 == 0 ? Qt::Key_Up : Qt::Key_Down);
        settle();
    }
}
BENCHMARK(BM_TreeKeyPress)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(5);

// Right arrow that expands a folder of 200 bookmarks and left arrow that
// collapses it again.
void BM_TreeExpandKeyPress(benchmark::State &state)
{
    Window &w = window();
    w.view.model().setSearchQuery({});
    w.view.model().setExpandedIds({});
    w.view.model().setSelectedId(w.view.model().getVisibleNodes().front().element->id);
    w.view.treeList()->setFocus();
    settle();
    int presses = 0;
    for (auto _ : state) {
        QTest::keyClick(w.view.treeList(), ++presses % 2 ? Qt::Key_Right : Qt::Key_Left);
        settle();
    }
}
BENCHMARK(BM_TreeExpandKeyPress)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(5);

// One more character typed into the search field, with the list and count
// redrawn beside the detail pane.
void BM_SearchCharacter(benchmark::State &state)
{
    Window &w = window();
    showDetail(w);
    QLineEdit *field = w.view.searchField();
    for (auto _ : state) {
        state.PauseTiming();
        field->setText(QStringLiteral("topic 1"));
        settle();
        state.ResumeTiming();
        QTest::keyClick(field, Qt::Key_2);
        settle();
    }
}
BENCHMARK(BM_SearchCharacter)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(5);

// The first character typed, when every node matches.
void BM_SearchFirstCharacter(benchmark::State &state)
{
    Window &w = window();
    showDetail(w);
    QLineEdit *field = w.view.searchField();
    for (auto _ : state) {
        state.PauseTiming();
        field->clear();
        settle();
        state.ResumeTiming();
        QTest::keyClick(field, Qt::Key_B);
        settle();
    }
}
BENCHMARK(BM_SearchFirstCharacter)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(5);

// A click on a tree row: selection, repaint and detail pane.
void BM_RowClick(benchmark::State &state)
{
    Window &w = window();
    w.view.model().setSearchQuery({});
    w.view.model().expandAll();
    settle();
    BookmarkTreeList *list = w.view.treeList();
    int clicks = 0;
    for (auto _ : state) {
        const QPoint point = list->lineRect(++clicks % 20).center() + QPoint(30, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        settle();
    }
}
BENCHMARK(BM_RowClick)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(5);

// The tree built again after a pass renamed a bookmark (not per key press:
// cached).
void BM_RebuildAfterStoreChange(benchmark::State &state)
{
    Window &w = window();
    const BookmarkNodePtr record = w.hub.context.fetchAll<BookmarkNode>().front();
    const QString title = record->title;
    int changes = 0;
    for (auto _ : state) {
        record->title = ++changes % 2 ? title + QStringLiteral(" (renamed)") : title;
        w.hub.context.notifyChanged();
        settle();
        benchmark::DoNotOptimize(w.view.model().getVisibleNodes().size());
    }
    record->title = title;
    w.hub.context.notifyChanged();
    settle();
}
BENCHMARK(BM_RebuildAfterStoreChange)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);

// A pass's announcements while the window shows a node: one per activity
// record found, then the turn of the event loop that follows the pass.
void BM_PassAnnouncements(benchmark::State &state)
{
    Window &w = window();
    w.view.model().setSearchQuery({});
    showDetail(w);
    const auto configs = w.hub.context.fetchAll<BrowserConfig>();
    for (auto _ : state) {
        for (int n = 0; n < state.range(0); ++n) {
            DiffRecord diff;
            diff.bookmarkTitle = QStringLiteral("Add: Bookmark %1").arg(n);
            diff.sourceBundleIds = {QStringLiteral("System")};
            diff.sourceProfileNames = {QStringLiteral("System")};
            diff.targetBundleIds = {configs.front()->bundleId};
            diff.targetProfileNames = {configs.front()->profileName};
            w.viewModel.addDiff(std::move(diff));
        }
        settle();
        state.PauseTiming();
        w.viewModel.setDiffHistory({});
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PassAnnouncements)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
