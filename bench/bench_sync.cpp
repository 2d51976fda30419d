// Sync pass cost over four profiles (two Chrome-family, one Firefox, one
// Safari) that hold the same generated tree of N bookmarks, written by the
// program's own writers: topic folders of ten folders of ten bookmarks, and in
// each topic three sibling folders titled "New folder" of which two are empty,
// with unicode titles here and there.
//
// For each case: the time of the pass, the peak resident memory while the
// case ran (reset before it, so earlier cases and the making of the files do
// not count), the bytes the process wrote to storage during the measured
// passes (/proc/self/io), and the size of the hub's files.
//   FirstPass      every profile's first sync into an empty hub (the writes it
//                  queues wait for their browsers)
//   RestartPass    the program starts again on a settled hub: a new store
//                  connection, model context, state and engine, and its pass
//   OneChange      one bookmark renamed in one profile, writes waiting (or
//                  carried out in the pass)
//   UnchangedPass  nothing changed since the last pass
#include "BenchFiles.h"
#include "ProcessMemory.h"
#include "StandInApplications.h"
#include "base/Log.h"
#include "models/Identifiers.h"
#include "parsers/ChromeParser.h"
#include "parsers/FirefoxParser.h"
#include "parsers/SafariParser.h"
#include "state/AppViewModel.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "sync/SyncEngine.h"
#include "sync/WriteQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <sys/resource.h>

using namespace plovermantle;
using plovermantle::bench::readOrDie;
using plovermantle::bench::setRunning;
using plovermantle::bench::StandInApplications;
using plovermantle::bench::writeOrDie;

namespace {

const QString kSet = QStringLiteral("SET");

// The four bookmark files, each written by its own parser from one tree.
struct Profiles {
    QTemporaryDir dir;
    std::vector<BrowserConfig> configs;

    explicit Profiles(int bookmarks)
    {
        const std::vector<BookmarkNode> tree = bench::generatedTree(bookmarks, kSet);
        for (const QString &browser : {QStringLiteral("google-chrome"), QStringLiteral("chromium")}) {
            const QString path = dir.filePath(browser + QStringLiteral("/Default/Bookmarks"));
            writeOrDie(path, bench::kEmptyChromeBookmarks);
            ChromeParser(path).write(tree);
            const QString bundleId = browser == QLatin1String("chromium") ? QStringLiteral("org.chromium.Chromium")
                                                                          : QStringLiteral("com.google.Chrome");
            add(bundleId, browser, QStringLiteral("Default"), path);
        }

        const QString places = dir.filePath(QStringLiteral("firefox/bench.default/places.sqlite"));
        bench::copyEmptyPlaces(places);
        FirefoxParser(places).write(tree);
        add(QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox"), QStringLiteral("bench.default"), places);

        const QString plist = dir.filePath(QStringLiteral("Safari/Bookmarks.plist"));
        writeOrDie(plist, bench::emptySafariBookmarks({"BookmarksBar", "BookmarksMenu"}));
        SafariParser(plist, SafariParser::kDefaultProfile).write(tree);
        add(QStringLiteral("com.apple.Safari"), QStringLiteral("Safari"), SafariParser::kDefaultProfile, plist);
        // Each writer backed up the empty file it started from.
        for (const BrowserConfig &config : configs)
            bench::removeBackups(config.bookmarkFilePath);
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

// The program over a hub file: store connection, context, write queue, state
// and engine. No browser runs until the benchmark says so.
struct Program {
    HubStore store;
    ModelContext context{store};
    WriteQueue writeQueue{std::make_unique<StandInApplications>(QSet<QString>())};
    AppViewModel viewModel{writeQueue};
    SyncEngine engine{context, viewModel, writeQueue};

    explicit Program(const QString &hubPath) : store(hubPath)
    {
        viewModel.setSyncState(SyncState::active);
        viewModel.setFullDiskAccessGranted(true);
    }
};

// A hub of its own over the profiles; the program on it can be restarted.
struct World {
    QTemporaryDir dir;
    QString hubPath = dir.filePath(QStringLiteral("hub.sqlite"));
    std::unique_ptr<Program> program;

    explicit World(const Profiles &profiles)
    {
        program = std::make_unique<Program>(hubPath);
        ModelContext &context = program->context;
        context.insert(std::make_shared<ProfileSet>(ProfileSet{kSet, QStringLiteral("Set 1")}));
        for (const BrowserConfig &config : profiles.configs)
            context.insert(std::make_shared<BrowserConfig>(config));
        context.save();
    }

    void pass(const QStringList &changed = {})
    {
        program->engine.executeSync(changed);
        program->engine.finishPasses();
        QCoreApplication::processEvents(); // the writes' reports and states
    }

    void restart()
    {
        program.reset();
        program = std::make_unique<Program>(hubPath);
    }

    double hubMegabytes() const
    {
        qint64 bytes = 0;
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            bytes += QFileInfo(hubPath + suffix).size();
        return double(bytes) / 1e6;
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
    int syncLines() const { return importLines + exportLines; }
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
    PeakMemory() : m_reset(bench::resetPeakMemory()) {}

    void report(benchmark::State &state) const
    {
        const double kilobytes = m_reset ? bench::statusKilobytes("VmHWM:") : -1;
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
    bool m_reset = false;
};

// Bytes this process has sent to storage so far (write_bytes of /proc/self/io).
qint64 bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("write_bytes:"))
            return line.mid(12).trimmed().toLongLong();
    }
    return -1;
}

// Time and bytes written of the measured parts of a benchmark.
class Meter {
public:
    template<class Work>
    void measure(benchmark::State &state, Work &&work)
    {
        const qint64 before = bytesWritten();
        QElapsedTimer timer;
        timer.start();
        work();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        m_bytes += bytesWritten() - before;
        ++m_runs;
    }
    void report(benchmark::State &state) const
    {
        state.counters["written_MB_per_pass"] = m_runs ? double(m_bytes) / 1e6 / m_runs : 0;
    }

private:
    qint64 m_bytes = 0;
    int m_runs = 0;
};

// Passes, with writes going out, until one changes no file and logs nothing.
void settle(World &world, QuietLog &log, benchmark::State &state)
{
    setRunning(world.program->writeQueue, {});
    for (int round = 0; round < 6; ++round) {
        log.resetCounts();
        world.pass();
        if (log.syncLines() == 0)
            return;
    }
    state.SkipWithError("the profiles never settle");
}

void FirstPass(benchmark::State &state)
{
    const Profiles &files = profiles(int(state.range(0)));
    QuietLog log;
    const PeakMemory peak;
    Meter meter;
    double hub = 0;
    for (auto _ : state) {
        World world(files);
        setRunning(world.program->writeQueue, files.bundleIds());
        meter.measure(state, [&] { world.program->engine.executeSync({}); world.program->engine.finishPasses(); });
        QCoreApplication::processEvents();
        hub = world.hubMegabytes();
    }
    state.counters["import_lines"] = log.importLines;
    state.counters["hub_MB"] = hub;
    meter.report(state);
    peak.report(state);
}
BENCHMARK(FirstPass)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void RestartPass(benchmark::State &state)
{
    // A copy of its own: settling writes the files.
    Profiles files(int(state.range(0)));
    QuietLog log;
    World world(files);
    settle(world, log, state);
    world.program.reset();
    const PeakMemory peak;
    Meter meter;
    log.resetCounts();
    for (auto _ : state) {
        meter.measure(state, [&] {
            world.restart();
            world.program->engine.executeSync({});
            world.program->engine.finishPasses();
        });
        QCoreApplication::processEvents();
        world.program.reset();
    }
    // A pass that finds anything here means the settled files did not stay so.
    state.counters["sync_lines"] = log.syncLines();
    state.counters["hub_MB"] = world.hubMegabytes();
    meter.report(state);
    peak.report(state);
}
BENCHMARK(RestartPass)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// One bookmark renamed in the first Chrome profile, back and forth; the pass
// imports it and queues a write to each of the other three profiles.
void OneChange(benchmark::State &state, bool browsersRunning)
{
    Profiles files(int(state.range(0)));
    QuietLog log;
    World world(files);
    settle(world, log, state);
    setRunning(world.program->writeQueue, browsersRunning ? files.bundleIds() : QSet<QString>());
    const PeakMemory peak;
    Meter meter;
    log.resetCounts();
    const QString path = files.configs[0].bookmarkFilePath;
    const QByteArray original = readOrDie(path);
    const QByteArray renamed = QByteArray(original).replace("\"Bookmark 4321\"", "\"Bookmark 4321 renamed\"");
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        writeOrDie(path, flip ? renamed : original);
        meter.measure(state, [&] { world.program->engine.executeSync({path}); world.program->engine.finishPasses(); });
        QCoreApplication::processEvents();
    }
    state.counters["import_lines"] = log.importLines;
    meter.report(state);
    peak.report(state);
}
BENCHMARK_CAPTURE(OneChange, writes_waiting, true)
    ->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK_CAPTURE(OneChange, writes_done, false)
    ->Arg(10'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Nothing changed since the last pass.
void UnchangedPass(benchmark::State &state)
{
    Profiles files(int(state.range(0)));
    QuietLog log;
    World world(files);
    settle(world, log, state);
    const PeakMemory peak;
    Meter meter;
    log.resetCounts();
    for (auto _ : state)
        meter.measure(state, [&] { world.program->engine.executeSync({}); world.program->engine.finishPasses(); });
    state.counters["sync_lines"] = log.syncLines();
    meter.report(state);
    peak.report(state);
}
BENCHMARK(UnchangedPass)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

} // namespace

int main(int argc, char **argv)
{
    // User defaults and the watcher's folders stay in a temporary place.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
