// The whole program on a large home, as a user meets it: how long, at each
// moment, the main thread's event loop could not answer, and the memory the
// process held.
//
// The home: Chromium with the profiles "Person 1" and "Work", which hold one
// generated collection of N bookmarks, and Firefox with "default-release" and
// "default", which hold another (no folder and no address in common), so the
// hub holds both. The moments are measured twice: first with Chromium and
// Firefox counted as running, so that the writes the passes decide on wait
// for them, as they do while the user browses; then with both closed, on a
// home of its own made anew for the run, so that every write goes out (a
// moment then lasts until its writes have landed). The sync state is active.
//
// The hub is made first, by a run of this program (`--prepare`) in a process
// of its own that switches the four profiles on from the panel; the measured
// run then starts the offscreen application on it as main() does and goes
// through the moments of the table it prints:
//   start-up             from the start of the process to the first pass (the
//                        hub read, the panel shown: with no tray host
//                        offscreen the panel is the program's window); the
//                        time of the event loop's first turn, when a tray
//                        icon would appear, is printed below the table
//   first pass           the first pass after start-up, to its "Idle"
//   change, window shut  a bookmark renamed in "Person 1", to the end of the
//                        pass the file watch starts
//   profile off / on     Firefox "default" switched off, then on, in the panel
//   open bookmarks       the "Unified Bookmarks" window opened from the panel
//   change, window open  the rename undone, with the window open
//   first letter / later letters   "Bookmark 432" typed into its search field
//   panel show / hide    the panel shown and hidden 18 times each
// For each: the longest gap of a timer due every 5 ms less those 5 ms (the
// longest the loop could not answer), the wall time, the main thread's CPU
// time, the peak resident memory while it ran (VmHWM, reset before it) and
// the resident size after it.
//
//   build/release/bench/bench_responsiveness [bookmarks per profile, default 10000] [home folder]
// A home folder given is kept and reused: its hub is made once.
#include "BenchFiles.h"
#include "ProcessMemory.h"
#include "StandInApplications.h"
#include "app/PlovermantleApp.h"
#include "app/TrayMenu.h"
#include "app/WindowRegistry.h"
#include "platform/TrayHostWatcher.h"
#include "base/BundleIds.h"
#include "base/Log.h"
#include "parsers/ChromeParser.h"
#include "parsers/FirefoxParser.h"
#include "state/AppViewModel.h"
#include "state/UserDefaults.h"
#include "store/HubStore.h"
#include "sync/SyncEngine.h"
#include "views/BookmarksTreeView.h"
#include "views/TrayBrowserSections.h"
#include "views/TrayProfileRow.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

using namespace plovermantle;
using plovermantle::bench::writeOrDie;

namespace {

const QString kChromiumProfile = QStringLiteral("org.chromium.Chromium:Person 1");
const QString kToggledProfile = QStringLiteral("org.mozilla.firefox:default");
const QStringList kProfiles = {kChromiumProfile, QStringLiteral("org.chromium.Chromium:Work"),
                               QStringLiteral("org.mozilla.firefox:default-release"), kToggledProfile};
const QString kChromiumFolder = QStringLiteral(".config/chromium/");
const QString kRenamed = QStringLiteral("Bookmark 4321");
const QString kTyped = QStringLiteral("Bookmark 432");
constexpr int kPanelCycles = 18;
constexpr int kTickMs = 5;
constexpr qint64 kPhaseTimeoutMs = 600'000;

// From the first line of main(): the start-up counts from there.
QElapsedTimer &processClock()
{
    static QElapsedTimer clock;
    return clock;
}

qint64 threadCpuNs()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The environment of the home, for this process and the one it starts.
void useHome(const QString &home)
{
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home + QStringLiteral("/usr/share")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Chromium and Firefox installed, their four profiles' files written by the
// program's writers, the welcome seen and syncing active.
void writeHome(const QString &home, int bookmarks)
{
    const QString applications = home + QStringLiteral("/usr/share/applications/");
    writeOrDie(applications + QStringLiteral("chromium.desktop"),
               "[Desktop Entry]\nType=Application\nName=Chromium\nExec=/usr/bin/chromium %U\n");
    writeOrDie(applications + QStringLiteral("firefox-esr.desktop"),
               "[Desktop Entry]\nType=Application\nName=Firefox ESR\nExec=/usr/bin/firefox-esr %u\n");

    const QString chromium = home + u'/' + kChromiumFolder;
    writeOrDie(chromium + QStringLiteral("Local State"),
               R"({"profile":{"info_cache":{"Default":{"name":"Person 1"},"Profile 1":{"name":"Work"}}}})");
    const std::vector<BookmarkNode> chromiumTree = bench::generatedTree(bookmarks, QStringLiteral("SET"));
    for (const QString &folder : {QStringLiteral("Default"), QStringLiteral("Profile 1")}) {
        const QString path = chromium + folder + QStringLiteral("/Bookmarks");
        writeOrDie(path, bench::kEmptyChromeBookmarks);
        ChromeParser(path).write(chromiumTree);
        bench::removeBackups(path);
    }

    const std::vector<BookmarkNode> firefoxTree = bench::generatedTree(bookmarks, QStringLiteral("SET"), QStringLiteral("fx "));
    for (const QString &folder : {QStringLiteral("k3b9x2qa.default-release"), QStringLiteral("p7d4m1zc.default")}) {
        const QString path = home + QStringLiteral("/.mozilla/firefox/") + folder + QStringLiteral("/places.sqlite");
        bench::copyEmptyPlaces(path);
        FirefoxParser(path).write(firefoxTree);
        bench::removeBackups(path);
    }

    QSettings defaults = userDefaults();
    defaults.setValue(QString::fromLatin1(kSyncStateKey), qint64(SyncState::active));
    defaults.setValue(TrayMenu::kHasSeenOnboardingKey, true);
}

// Names and places as main() gives them.
void nameApplication()
{
    QApplication::setOrganizationName(QStringLiteral("Plovermantle"));
    QApplication::setApplicationName(QStringLiteral("Plovermantle"));
    QApplication::setQuitOnLastWindowClosed(false);
}

// What one moment cost.
struct Moment {
    QString name;
    qint64 longestBlockNs = 0;
    qint64 wallNs = 0;
    qint64 cpuNs = 0;
    double peakMegabytes = -1;
    double residentMegabytes = -1;
    int tries = 1;
    int stalls = 0; // tries blocked longer than kStallMs
};

constexpr qint64 kStallMs = 100;

// A timer due every few milliseconds that notes how late it comes: the
// longest lateness within a moment is the longest the loop could not answer.
class LoopWatch : public QObject {
public:
    LoopWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        connect(&m_timer, &QTimer::timeout, this, &LoopWatch::tick);
        m_timer.start();
    }

    // Starts a moment now, or at `sinceNs` of the process clock.
    void begin(const QString &name, std::optional<qint64> sinceNs = std::nullopt)
    {
        m_current = Moment{name};
        m_peakReset = bench::resetPeakMemory();
        m_lastTick = sinceNs.value_or(processClock().nsecsElapsed());
        m_began = m_lastTick;
        m_cpuBegan = sinceNs ? 0 : threadCpuNs();
    }

    // Ends the moment now: the time since the last tick counts as blocked.
    Moment end()
    {
        tick();
        m_current.wallNs = processClock().nsecsElapsed() - m_began;
        m_current.cpuNs = threadCpuNs() - m_cpuBegan;
        m_current.peakMegabytes = m_peakReset ? bench::statusKilobytes("VmHWM:") / 1024.0 : -1;
        m_current.residentMegabytes = bench::statusKilobytes("VmRSS:") / 1024.0;
        // For profiles of one moment: perf record -k CLOCK_MONOTONIC, perf report --time FROM,TO.
        timespec monotonic{};
        clock_gettime(CLOCK_MONOTONIC, &monotonic);
        const double to = double(monotonic.tv_sec) + double(monotonic.tv_nsec) / 1e9;
        std::fprintf(stderr, "moment %s: monotonic %.6f,%.6f\n", qPrintable(m_current.name),
                     to - double(m_current.wallNs) / 1e9, to);
        return m_current;
    }

    qint64 sinceLastTickNs() const { return processClock().nsecsElapsed() - m_lastTick; }

private:
    void tick()
    {
        const qint64 at = processClock().nsecsElapsed();
        m_current.longestBlockNs = std::max(m_current.longestBlockNs, at - m_lastTick - kTickMs * 1'000'000);
        m_lastTick = at;
    }

    QTimer m_timer;
    Moment m_current;
    qint64 m_lastTick = 0;
    qint64 m_began = 0;
    qint64 m_cpuBegan = 0;
    bool m_peakReset = false;
};

// Runs the event loop until `done` holds; false after the timeout.
template<class Predicate>
bool waitUntil(Predicate &&done, qint64 timeoutMs = kPhaseTimeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // the watch ticks every few ms
    }
    return true;
}

// Runs the event loop until it has answered at once for `calmMs` on end.
void waitForCalm(const LoopWatch &watch, qint64 calmMs)
{
    QElapsedTimer calm;
    calm.start();
    waitUntil([&] {
        if (watch.sinceLastTickNs() > 50'000'000)
            calm.start();
        return calm.elapsed() >= calmMs;
    });
}

// Counts the passes that have gone back to "Idle".
class PassCounter : public QObject {
public:
    explicit PassCounter(AppViewModel &viewModel) : m_viewModel(viewModel)
    {
        connect(&viewModel, &AppViewModel::syncStatusChanged, this, [this] {
            const bool syncing = m_viewModel.syncStatus() == QLatin1String("Syncing...");
            if (syncing && !m_syncing && onStart)
                onStart();
            if (!syncing && m_syncing)
                ++settled;
            m_syncing = syncing;
        });
    }
    int settled = 0;
    std::function<void()> onStart;

private:
    AppViewModel &m_viewModel;
    bool m_syncing = false;
};

// Waits for the next pass to go back to "Idle" and for the writes due to
// land, then for the loop to calm.
bool waitForPass(PassCounter &passes, const LoopWatch &watch, WriteQueue &writeQueue, bool writesGoOut)
{
    const int before = passes.settled;
    const bool ended = waitUntil([&] { return passes.settled > before; })
        && (!writesGoOut || waitUntil([&] { return writeQueue.pendingWrites().empty(); }));
    waitForCalm(watch, 500);
    return ended;
}

QCheckBox *toggle(PlovermantleApp &app, const QString &configId)
{
    TrayProfileRow *row = app.trayMenu().browserSections()->row(configId);
    if (!row || !row->toggle())
        qFatal("no toggle for %s", qPrintable(configId));
    return row->toggle();
}

// The hub made from the home's four profiles, switched on one by one.
int prepare(const QString &home)
{
    const LogSink previous = setLogSink([](const QString &) {});
    nameApplication();
    PlovermantleApp app(std::make_unique<HubStore>(HubStore::defaultPath()));
    AppViewModel &viewModel = app.viewModel();
    bench::setRunning(viewModel.writeQueue(), {BundleIds::kChromium, BundleIds::kFirefox});
    PassCounter passes(viewModel);
    app.start(nullptr);
    if (!waitUntil([&] { return app.engine() && app.trayMenu().browserSections()->row(kToggledProfile); }))
        qFatal("the panel never listed the profiles of %s", qPrintable(home));
    LoopWatch watch;
    for (const QString &profile : kProfiles) {
        QElapsedTimer clock;
        clock.start();
        if (!toggle(app, profile)->isChecked())
            toggle(app, profile)->click();
        waitForPass(passes, watch, viewModel.writeQueue(), false);
        std::printf("prepared %s in %.1f s\n", qPrintable(profile), double(clock.elapsed()) / 1000.0);
    }
    setLogSink(previous);
    return 0;
}

QString megabytes(double value)
{
    return value < 0 ? QStringLiteral("-") : QString::number(value, 'f', 0);
}

QString milliseconds(qint64 nanoseconds)
{
    return QString::number(double(nanoseconds) / 1e6, 'f', 0);
}

void print(const std::vector<Moment> &moments, int bookmarks, bool browsersRun)
{
    std::printf("\n%d bookmarks per profile, %s\n", bookmarks,
                browsersRun ? "Chromium and Firefox running (writes wait)" : "browsers closed (writes go out)");
    std::printf("%-24s %12s %10s %10s %9s %9s %s\n", "moment", "blocked_ms", "wall_ms", "cpu_ms", "peak_MB", "rss_MB",
                "tries");
    double peak = 0;
    for (const Moment &moment : moments) {
        const QString tries = moment.tries > 1
            ? QStringLiteral("%1 (%2 over %3 ms)").arg(moment.tries).arg(moment.stalls).arg(kStallMs)
            : QString();
        std::printf("%-24s %12s %10s %10s %9s %9s %s\n", qPrintable(moment.name),
                    qPrintable(milliseconds(moment.longestBlockNs)), qPrintable(milliseconds(moment.wallNs)),
                    qPrintable(milliseconds(moment.cpuNs)), qPrintable(megabytes(moment.peakMegabytes)),
                    qPrintable(megabytes(moment.residentMegabytes)), qPrintable(tries));
        peak = std::max(peak, moment.peakMegabytes);
    }
    std::printf("peak resident memory of the run: %s MB\n", qPrintable(megabytes(peak)));
    std::fflush(stdout);
}

// Several tries of one action: the worst block, the stalls, the sums.
Moment combined(const QString &name, const std::vector<Moment> &tries)
{
    Moment all{name};
    all.tries = int(tries.size());
    for (const Moment &one : tries) {
        all.longestBlockNs = std::max(all.longestBlockNs, one.longestBlockNs);
        all.wallNs = std::max(all.wallNs, one.wallNs);
        all.cpuNs = std::max(all.cpuNs, one.cpuNs);
        all.peakMegabytes = std::max(all.peakMegabytes, one.peakMegabytes);
        all.residentMegabytes = one.residentMegabytes;
        all.stalls += one.longestBlockNs > kStallMs * 1'000'000 ? 1 : 0;
    }
    return all;
}

// Renames the bookmark in "Person 1" as Chromium would save it, or back.
void renameInChromium(const QString &home, bool renamed)
{
    const QString path = home + u'/' + kChromiumFolder + QStringLiteral("Default/Bookmarks");
    const QByteArray from = '"' + kRenamed.toUtf8() + (renamed ? "\"" : " renamed\"");
    const QByteArray to = '"' + kRenamed.toUtf8() + (renamed ? " renamed\"" : "\"");
    QByteArray bytes = bench::readOrDie(path);
    if (!bytes.contains(from))
        qFatal("no %s in %s", from.constData(), qPrintable(path));
    writeOrDie(path, bytes.replace(from, to));
}

int measure(const QString &home, int bookmarks, bool browsersRun)
{
    const LogSink previous = setLogSink([](const QString &) {});
    std::vector<Moment> moments;
    LoopWatch watch;
    watch.begin(QStringLiteral("start-up"), 0);

    PlovermantleApp app(std::make_unique<HubStore>(HubStore::defaultPath()));
    WriteQueue &writeQueue = app.viewModel().writeQueue();
    bench::setRunning(writeQueue, browsersRun ? QSet<QString>{BundleIds::kChromium, BundleIds::kFirefox} : QSet<QString>{});
    PassCounter passes(app.viewModel());
    bool firstPassStarted = false;
    passes.onStart = [&] {
        if (firstPassStarted)
            return;
        firstPassStarted = true;
        moments.push_back(watch.end());
        watch.begin(QStringLiteral("first pass"));
    };
    app.start(nullptr);
    // The first turn of the event loop: where a tray host runs, the icon appears now.
    qint64 firstAnswerNs = -1;
    QTimer::singleShot(0, &app, [&] { firstAnswerNs = processClock().nsecsElapsed(); });
    if (!waitUntil([&] { return passes.settled > 0; })
        || (!browsersRun && !waitUntil([&] { return writeQueue.pendingWrites().empty(); })))
        qFatal("the first pass never ended");
    waitForCalm(watch, 500);
    moments.push_back(watch.end());
    passes.onStart = nullptr;

    const auto pass = [&](const QString &name, const std::function<void()> &action) {
        watch.begin(name);
        action();
        if (!waitForPass(passes, watch, writeQueue, !browsersRun))
            qFatal("%s: no pass ended", qPrintable(name));
        moments.push_back(watch.end());
    };
    pass(QStringLiteral("change, window shut"), [&] { renameInChromium(home, true); });
    pass(QStringLiteral("profile off"), [&] { toggle(app, kToggledProfile)->click(); });
    pass(QStringLiteral("profile on"), [&] { toggle(app, kToggledProfile)->click(); });

    watch.begin(QStringLiteral("open bookmarks"));
    app.trayMenu().bookmarksButton()->click();
    waitForCalm(watch, 1000);
    moments.push_back(watch.end());
    auto *window = qobject_cast<BookmarksTreeView *>(app.windows().windows(BookmarksTreeView::kWindowTitle).value(0));
    if (!window)
        qFatal("no bookmark window");

    pass(QStringLiteral("change, window open"), [&] { renameInChromium(home, false); });

    std::vector<Moment> letters;
    for (const QChar letter : kTyped) {
        watch.begin(QStringLiteral("letter"));
        QTest::keyClick(window->searchField(), letter.toLatin1());
        waitForCalm(watch, 300);
        letters.push_back(watch.end());
    }
    moments.push_back(combined(QStringLiteral("first letter"), {letters.front()}));
    moments.push_back(combined(QStringLiteral("later letters"), {letters.begin() + 1, letters.end()}));

    std::vector<Moment> shows;
    std::vector<Moment> hides;
    for (int cycle = 0; cycle < kPanelCycles; ++cycle) {
        watch.begin(QStringLiteral("hide"));
        app.trayMenu().hide();
        waitForCalm(watch, 200);
        hides.push_back(watch.end());
        watch.begin(QStringLiteral("show"));
        app.trayMenu().show();
        waitForCalm(watch, 200);
        shows.push_back(watch.end());
    }
    moments.push_back(combined(QStringLiteral("panel show"), shows));
    moments.push_back(combined(QStringLiteral("panel hide"), hides));

    setLogSink(previous);
    print(moments, bookmarks, browsersRun);
    std::printf("the event loop first answered %s ms after the start of the process\n",
                qPrintable(milliseconds(firstAnswerNs)));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    processClock().start();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString mode = arguments.value(0).startsWith(QLatin1String("--")) ? arguments.takeFirst() : QString();
    const int bookmarks = arguments.value(0, QStringLiteral("10000")).toInt();
    std::optional<QTemporaryDir> ownHome;
    QString home = arguments.value(1);
    if (home.isEmpty()) {
        ownHome.emplace();
        home = ownHome->path();
    }
    useHome(home);
    nameApplication();

    if (mode == QLatin1String("--write-home")) {
        QCoreApplication application(argc, argv);
        writeHome(home, bookmarks);
        return 0;
    }
    if (mode == QLatin1String("--prepare")) {
        QApplication application(argc, argv);
        return prepare(home);
    }
    if (mode == QLatin1String("--measure") || mode == QLatin1String("--measure-closed")) {
        QApplication application(argc, argv);
        return measure(home, bookmarks, mode == QLatin1String("--measure"));
    }

    // Each run in a process of its own, so that neither the making of the
    // files nor the first filling of the hub counts in the measured one.
    const auto run = [&](const QString &runMode, const QString &runHome) {
        const int status = QProcess::execute(QString::fromLocal8Bit(argv[0]),
                                             {runMode, QString::number(bookmarks), runHome});
        if (status != 0)
            qFatal("%s failed (%d)", qPrintable(runMode), status);
    };
    QCoreApplication application(argc, argv);
    if (!QFileInfo::exists(HubStore::defaultPath())) {
        QElapsedTimer clock;
        clock.start();
        writeHome(home, bookmarks);
        run(QStringLiteral("--prepare"), home);
        std::printf("home and hub made in %.1f s\n", double(clock.elapsed()) / 1000.0);
        std::fflush(stdout);
    }
    run(QStringLiteral("--measure"), home);
    // The writes change the files, and the hub names them by their paths:
    // each run with the browsers closed makes a home and hub of its own.
    QTemporaryDir closedHome;
    run(QStringLiteral("--write-home"), closedHome.path());
    run(QStringLiteral("--prepare"), closedHome.path());
    run(QStringLiteral("--measure-closed"), closedHome.path());
    return 0;
}
