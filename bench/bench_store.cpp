// Hub store and URL key speed: normalizeURL throughput, loading 100,000 node
// records into a fresh context, saving 10,000 changed records.
#include "models/Identifiers.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace plovermantle;

namespace {

QStringList sampleUrls()
{
    QStringList urls;
    for (int i = 0; i < 1000; ++i)
        urls << QStringLiteral("https://www.Example%1.com/Docs/Page-%2/?q=%3#Top").arg(i % 97).arg(i).arg(i * 7);
    return urls;
}

void NormalizeUrl(benchmark::State &state)
{
    const QStringList urls = sampleUrls();
    for (auto _ : state) {
        for (const QString &url : urls)
            benchmark::DoNotOptimize(normalizeURL(url));
    }
    // Each iteration normalizes all 1,000 URLs, so the item count is iterations × 1,000.
    state.SetItemsProcessed(state.iterations() * urls.size());
}
BENCHMARK(NormalizeUrl)->Unit(benchmark::kMillisecond);

// A store file of `count` nodes of one set, made once per run.
struct StoreFile {
    // Declared before path, because path's initializer calls dir.filePath.
    QTemporaryDir dir;
    QString path;
    explicit StoreFile(int count)
        : path(dir.filePath("hub.sqlite"))
    {
        HubStore store(path);
        ModelContext context(store);
        const QDateTime mtime = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < count; ++i) {
            // i / 100 puts 100 nodes in each folder; i = 250 lands in "Folder 2" at index 50.
            const QString folder = QStringLiteral("SET:bookmark_bar:Folder %1").arg(i / 100);
            context.insert(std::make_shared<BookmarkNode>(BookmarkNode{
                folder + QStringLiteral(":example.com/page/%1").arg(i), QStringLiteral("Bookmark %1").arg(i),
                QStringLiteral("https://example.com/page/%1").arg(i), BookmarkType::leaf, folder, mtime,
                QStringLiteral("SET"), i % 100}));
        }
        // All records are saved in one call.
        context.save();
    }
};

void LoadNodes(benchmark::State &state)
{
    // Built before the loop, so making the file is not timed.
    StoreFile file(100'000);
    for (auto _ : state) {
        // A new store and context in each iteration, so every fetchAll loads the records afresh
        // into an empty context.
        HubStore store(file.path);
        ModelContext context(store);
        benchmark::DoNotOptimize(context.fetchAll<BookmarkNode>());
    }
}
BENCHMARK(LoadNodes)->Unit(benchmark::kMillisecond)->Iterations(10);

void SaveChangedNodes(benchmark::State &state)
{
    StoreFile file(100'000);
    HubStore store(file.path);
    ModelContext context(store);
    auto nodes = context.fetchAll<BookmarkNode>();
    int round = 0;
    for (auto _ : state) {
        // The renaming is not timed, only the save.
        state.PauseTiming();
        ++round;
        for (int i = 0; i < 10'000; ++i)
            nodes[size_t(i) * 10]->title = QStringLiteral("Renamed %1 %2").arg(round).arg(i);
        state.ResumeTiming();
        context.save();
    }
}
BENCHMARK(SaveChangedNodes)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
