#include "state/AppViewModel.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "views/BookmarkSearchList.h"
#include "views/BookmarkTreeComponents.h"
#include "views/BookmarksTreeView.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <memory>

using namespace plovermantle;

namespace {

constexpr int kNodeCount = 40'000;
constexpr int kPerFolder = 100;

// A hub of 40,000 nodes in two sets of 20,000: folders of 99 bookmarks in
// the bookmark bar, every tenth folder holding a sub-folder. Half of the
// second set's paths are also in the first, so the merged view has work to do.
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

    // Profiles whose status the detail pane looks up on every selection.
    // Added once the window's rescan has run: the rescan drops profiles it
    // cannot find on disk, and the nodes of their sets with them.
    void addProfiles()
    {
        const char *browsers[][2] = {{"com.google.Chrome", "Google Chrome"}, {"org.mozilla.firefox", "Firefox"},
                                     {"com.brave.Browser", "Brave"}, {"org.chromium.Chromium", "Chromium"}};
        const auto sets = context.fetchAll<ProfileSet>();
        for (int b = 0; b < 4; ++b) {
            const QString bundleId = QString::fromLatin1(browsers[b][0]);
            context.insert(std::make_shared<BrowserConfig>(BrowserConfig{
                bundleId + QStringLiteral(":Default"), bundleId, QString::fromLatin1(browsers[b][1]),
                QStringLiteral("Default"), dir.filePath(bundleId), true, sets[size_t(b) % sets.size()]->id}));
        }
        context.save();
    }

    QTemporaryDir dir;
    HubStore store;
    ModelContext context;
};

struct Window {
    Window() : view(viewModel, hub.context)
    {
        viewModel.setModelContext(&hub.context);
        view.model().setUrlOpener([](const QUrl &) {});
        view.resize(900, 700);
        view.show();
        QCoreApplication::processEvents();
        hub.addProfiles();
        QCoreApplication::processEvents();
        if (view.model().filteredNodes().size() < kNodeCount / 2)
            qFatal("the hub lost its nodes");
    }
    QTemporaryDir home;
    bool homeSet = qputenv("HOME", home.path().toLocal8Bit());
    Hub hub;
    AppViewModel viewModel;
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

// Down arrow in the fully expanded tree, with the repaint and the new detail pane.
void BM_TreeKeyPress(benchmark::State &state)
{
    Window &w = window();
    w.view.model().setSearchQuery({});
    w.view.model().expandAll();
    w.view.model().setSelectedId(std::nullopt);
    w.view.treeList()->setFocus();
    settle();
    int presses = 0;
    for (auto _ : state) {
        QTest::keyClick(w.view.treeList(), ++presses % 50 == 0 ? Qt::Key_Up : Qt::Key_Down);
        settle();
    }
}
BENCHMARK(BM_TreeKeyPress)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(5);

// Right arrow that expands a folder and left arrow that collapses it again.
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

// One more character typed into the search field, with the list and count redrawn.
void BM_SearchCharacter(benchmark::State &state)
{
    Window &w = window();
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

// The tree built again after a store change (not per key press: cached).
void BM_RebuildAfterStoreChange(benchmark::State &state)
{
    Window &w = window();
    for (auto _ : state) {
        w.hub.context.notifyChanged();
        settle();
        benchmark::DoNotOptimize(w.view.model().getVisibleNodes().size());
    }
}
BENCHMARK(BM_RebuildAfterStoreChange)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);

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
