// Sync pass speed over four profiles (two Chrome-family, one Firefox, one
// Safari) that hold the same tree of N bookmarks: (a) the first pass, which
// imports them all, (b) a pass with nothing changed, (c) a pass after one
// bookmark changed in one profile, with the three writes it queues waiting
// for their browsers, and the same with the writes carried out in the pass.
// Every benchmark reports the peak resident memory while it ran: the peak is
// reset before its hub is built, so the earlier benchmarks and the making of
// the bookmark files do not count.
#include "BenchFiles.h"
#include "core/Log.h"
#include "core/SyncEngine.h"
#include "core/WriteQueue.h"
#include "parsers/ChromeParser.h"
#include "parsers/FirefoxParser.h"
#include "parsers/SafariParser.h"
#include "platform/RunningApplications.h"
#include "state/AppViewModel.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <map>
#include <sys/resource.h>

using namespace plovermantle;
using plovermantle::bench::readOrDie;
using plovermantle::bench::writeOrDie;

namespace {

const QString kSet = QStringLiteral("SET");

// Applications as the benchmark says, so writes wait or go out at once.
class StandInApplications : public RunningApplications {
public:
    explicit StandInApplications(QSet<QString> running) : m_running(std::move(running)) {}
    QSet<QString> runningBundleIds() override { return m_running; }
    void setWatching(bool) override {}

private:
    QSet<QString> m_running;
};

// The four bookmark files, each written by its own parser from one tree.
struct Profiles {
    QTemporaryDir dir;
    std::vector<BrowserConfig> configs;

    explicit Profiles(int bookmarks)
    {
        const std::vector<BookmarkNode> tree = bench::hubTree(bookmarks, kSet);
        for (const QString &browser : {QStringLiteral("google-chrome"), QStringLiteral("chromium")}) {
            const QString path = dir.filePath(browser + QStringLiteral("/Default/Bookmarks"));
            writeOrDie(path, bench::kEmptyChromeBookmarks);
            ChromeParser(path).write(tree);
            const QString bundleId = browser == QLatin1String("chromium") ? QStringLiteral("org.chromium.Chromium")
                                                                          : QStringLiteral("com.google.Chrome");
            add(bundleId, browser, QStringLiteral("Default"), path);
        }

        const QString places = dir.filePath(QStringLiteral("firefox/bench.default/places.sqlite"));
        QDir().mkpath(QFileInfo(places).path());
        const QString fixture = QFileInfo(QStringLiteral(__FILE__)).dir().filePath(
            QStringLiteral("../tests/data/firefox-places.sqlite"));
        if (!QFile::copy(fixture, places))
            std::abort();
        QFile::setPermissions(places, QFile::ReadOwner | QFile::WriteOwner);
        FirefoxParser(places).write(tree);
        add(QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox"), QStringLiteral("bench.default"), places);

        const QString plist = dir.filePath(QStringLiteral("Safari/Bookmarks.plist"));
        writeOrDie(plist, bench::emptySafariBookmarks({"BookmarksBar", "BookmarksMenu"}));
        SafariParser(plist, SafariParser::kDefaultProfile).write(tree);
        add(QStringLiteral("com.apple.Safari"), QStringLiteral("Safari"), SafariParser::kDefaultProfile, plist);
    }

    void add(const QString &bundleId, const QString &browser, const QString &profile, const QString &path)
    {
        configs.push_back(BrowserConfig{bundleId + ':' + profile, bundleId, browser, profile, path, true, kSet});
    }

    QSet<QString> bundleIds() const
    {
        QSet<QString> ids;
        for (const BrowserConfig &config : configs)
            ids.insert(config.bundleId);
        return ids;
    }
};

// A fresh hub over the profiles.
struct World {
    QTemporaryDir dir;
    HubStore store{dir.filePath(QStringLiteral("hub.sqlite"))};
    ModelContext context{store};
    AppViewModel viewModel;
    SyncEngine engine{context, viewModel};

    explicit World(const Profiles &profiles)
    {
        viewModel.setSyncState(SyncState::active);
        viewModel.setFullDiskAccessGranted(true);
        context.insert(std::make_shared<ProfileSet>(ProfileSet{kSet, QStringLiteral("Set 1")}));
        for (const BrowserConfig &config : profiles.configs)
            context.insert(std::make_shared<BrowserConfig>(config));
        context.save();
    }
};

// Counts the lines of the import and export instead of printing them.
struct QuietLog {
    int importLines = 0;
    int exportLines = 0;
    LogSink previous = setLogSink([this](const QString &line) {
        if (line.startsWith(QLatin1String("SyncEngine [Import]")))
            ++importLines;
        else if (line.startsWith(QLatin1String("SyncEngine [Export]")))
            ++exportLines;
    });
    ~QuietLog() { setLogSink(previous); }
    void resetCounts() { importLines = exportLines = 0; }
};

const Profiles &profiles(int bookmarks)
{
    static std::map<int, std::unique_ptr<Profiles>> made;
    auto &slot = made[bookmarks];
    if (!slot)
        slot = std::make_unique<Profiles>(bookmarks);
    return *slot;
}

// Measures the peak resident memory from here on. The kernel's high-water
// mark (VmHWM) is reset to the current size, after freed memory went back
// to the system; where the reset is refused the process-wide peak
// (ru_maxrss) stands in.
class PeakMemory {
public:
    PeakMemory()
    {
        malloc_trim(0);
        QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
        m_reset = clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1 && clearRefs.flush();
    }

    void report(benchmark::State &state) const
    {
        const double kilobytes = m_reset ? highWaterMark() : -1;
        if (kilobytes >= 0) {
            state.counters["peak_rss_MB"] = kilobytes / 1024.0;
            return;
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
        state.counters["peak_is_process_wide"] = 1;
    }

private:
    // VmHWM of /proc/self/status in kB; -1 when it can't be read.
    static double highWaterMark()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble();
        }
        return -1;
    }

    bool m_reset = false;
};

void releaseWrites(const Profiles &files)
{
    for (const BrowserConfig &config : files.configs)
        WriteQueue::shared().removePendingWrites(config.bookmarkFilePath);
    QCoreApplication::processEvents();
}

// (a) The first pass: every profile's first sync, one of them fills the hub.
void FirstPass(benchmark::State &state)
{
    const Profiles &files = profiles(int(state.range(0)));
    QuietLog log;
    const PeakMemory peak;
    for (auto _ : state) {
        World world(files);
        QElapsedTimer timer;
        timer.start();
        world.engine.executeSync({});
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QCoreApplication::processEvents();
    }
    state.counters["import_lines"] = log.importLines;
    peak.report(state);
}
BENCHMARK(FirstPass)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// (b) Nothing changed since the last pass.
void UnchangedPass(benchmark::State &state)
{
    const Profiles &files = profiles(int(state.range(0)));
    QuietLog log;
    const PeakMemory peak;
    World world(files);
    world.engine.executeSync({});
    log.resetCounts();
    for (auto _ : state)
        world.engine.executeSync({});
    // A pass that finds anything here means the four trees are not the same.
    state.counters["sync_lines"] = log.importLines + log.exportLines;
    peak.report(state);
}
BENCHMARK(UnchangedPass)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(100);

// (c) One bookmark renamed in the first Chrome profile, back and forth; the
// pass imports it and queues a write to each of the other three profiles.
void OneChange(benchmark::State &state, bool browsersRunning)
{
    // A copy of its own: the renames change the files.
    Profiles files(int(state.range(0)));
    WriteQueue::shared().setRunningApplications(
        std::make_unique<StandInApplications>(browsersRunning ? files.bundleIds() : QSet<QString>()));
    QuietLog log;
    const PeakMemory peak;
    World world(files);
    world.engine.executeSync({});
    log.resetCounts();
    const QString path = files.configs[0].bookmarkFilePath;
    const QByteArray original = readOrDie(path);
    const QByteArray renamed = QByteArray(original).replace("\"Bookmark 4321\"", "\"Bookmark 4321 renamed\"");
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        writeOrDie(path, flip ? renamed : original);
        QElapsedTimer timer;
        timer.start();
        world.engine.executeSync({path});
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QCoreApplication::processEvents();
    }
    state.counters["import_lines"] = log.importLines;
    releaseWrites(files);
    WriteQueue::shared().setRunningApplications(std::make_unique<StandInApplications>(QSet<QString>()));
    peak.report(state);
}
BENCHMARK_CAPTURE(OneChange, writes_waiting, true)
    ->Arg(10'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK_CAPTURE(OneChange, writes_done, false)
    ->Arg(10'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    // User defaults and the watcher's folders stay in a temporary place.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QCoreApplication application(argc, argv);
    WriteQueue::shared().setRunningApplications(std::make_unique<StandInApplications>(QSet<QString>()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
