/*
 * Times two AppViewModel operations on a hub store that holds a single bookmark set. HubOfOneSet
 * builds a temporary hub store, fills its model context with bookmarks and two browser configs,
 * saves it and hands the context to a view model. BM_CleanOrphanedNodes rebuilds that hub on every
 * iteration, disables Firefox and times only cleanOrphanedNodes. BM_NodeSyncStatus builds the hub
 * once and repeats the status query for one node. main starts a Qt core application and sends
 * user-scope settings to a temporary folder before the benchmarks run.
 */
#include "platform/RunningApplications.h"
#include "state/AppViewModel.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "sync/WriteQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace plovermantle;

namespace {

const QString kSet = QStringLiteral("S");

QString nodeId(int i)
{
    return QStringLiteral("S:bookmark_bar:example.com/%1").arg(i);
}

// A hub store of `count` bookmarks in set S, with Chrome and Firefox enabled
// in S; Chrome last saw the even bookmarks, Firefox the odd ones.
struct HubOfOneSet {
    explicit HubOfOneSet(int count)
    {
        NodeMap even;
        NodeMap odd;
        for (int i = 0; i < count; ++i) {
            const QString id = nodeId(i);
            // Every bookmark sits under S:bookmark_bar at position i with an empty timestamp.
            const BookmarkNode node{id, QStringLiteral("Bookmark %1").arg(i), QStringLiteral("https://example.com/%1").arg(i),
                                    BookmarkType::leaf, QStringLiteral("S:bookmark_bar"), {}, kSet, i};
            context.insert(std::make_shared<BookmarkNode>(node));
            (i % 2 == 0 ? even : odd).insert(id, node);
        }
        chrome = std::make_shared<BrowserConfig>(BrowserConfig{"com.google.Chrome:Default", "com.google.Chrome",
                                                               "Google Chrome", "Default", dir.filePath("Bookmarks"),
                                                               true, kSet, {}, even});
        firefox = std::make_shared<BrowserConfig>(BrowserConfig{"org.mozilla.firefox:default", "org.mozilla.firefox",
                                                                "Firefox", "default", dir.filePath("places.sqlite"),
                                                                true, kSet, {}, odd});
        context.insert(chrome);
        context.insert(firefox);
        // The context is saved before the view model is given it, so the store already holds the
        // bookmarks and both configs.
        context.save();
        viewModel.setModelContext(&context);
    }

    // Declaration order matters: dir comes before store, whose file lies in it; store before
    // context; writeQueue before viewModel. Each initialiser uses the member declared before it.
    QTemporaryDir dir;
    HubStore store{dir.filePath("hub.sqlite")};
    ModelContext context{store};
    WriteQueue writeQueue{createRunningApplications()};
    AppViewModel viewModel{writeQueue};
    BrowserConfigPtr chrome;
    BrowserConfigPtr firefox;
};

// Turning Firefox off: half of the set's nodes go, with a history of
// `count` / 2 waiting records to withdraw from.
void BM_CleanOrphanedNodes(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        // The hub is rebuilt inside the loop because the cleanup changes it; manual timing keeps
        // this setup out of the result.
        HubOfOneSet hub(count);
        // Records are added only for even indices, so there are count / 2 of them: 1,000 for 2,000
        // bookmarks.
        for (int i = 0; i < count; i += 2)
            hub.viewModel.addDiff(DiffRecord{QUuid::createUuid(), QStringLiteral("Add: Bookmark %1").arg(i),
                                             {"System"}, {"com.google.Chrome"}, {"System"}, {"Default"}, true, kSet});
        // This changes only the flag on the shared config in the context; nothing is saved
        // afterwards.
        hub.firefox->isEnabled = false;
        QElapsedTimer timer;
        timer.start();
        hub.viewModel.cleanOrphanedNodes(kSet);
        // The time is given in seconds, and with UseManualTime only this interval is reported.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_CleanOrphanedNodes)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The status of one node for one profile, as the detail pane asks it.
void BM_NodeSyncStatus(benchmark::State &state)
{
    HubOfOneSet hub(int(state.range(0)));
    // Chrome's latest nodes hold a single entry: nodeId(0) mapped to the first bookmark fetchAll
    // returns.
    hub.viewModel.setLatestBrowserNodes({{hub.chrome->id, {{nodeId(0), *hub.context.fetchAll<BookmarkNode>().front()}}}});
    for (auto _ : state)
        benchmark::DoNotOptimize(hub.viewModel.syncStatus(nodeId(0), *hub.chrome));
}
BENCHMARK(BM_NodeSyncStatus)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir settings;
    // User-scope native settings go to a temporary folder for the whole of main, so the view
    // model's settings stay out of the user's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
