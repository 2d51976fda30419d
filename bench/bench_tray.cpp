// The tray at 40,000 hub nodes, each from the user's action to the repaint
// being done: (a) a profile toggled on and off while the bookmark window
// shows a node, with the time the forced pass took; (b) the activity list
// of 25,000 records redrawn after a change; (c) the first opening of the
// panel after a restart, to its first paint and to the end of the first pass.
#include "BenchFiles.h"
#include "app/PlovermantleApp.h"
#include "app/TrayMenu.h"
#include "app/WindowRegistry.h"
#include "base/Log.h"
#include "parsers/ChromeParser.h"
#include "platform/RunningApplications.h"
#include "platform/TrayHostWatcher.h"
#include "state/AppViewModel.h"
#include "state/UserDefaults.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "sync/SyncEngine.h"
#include "sync/WriteQueue.h"
#include "views/BookmarksTreeView.h"
#include "views/TrayBrowserSections.h"
#include "views/TrayMenuActivityView.h"
#include "views/TrayProfileRow.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <memory>

using namespace plovermantle;
using plovermantle::bench::writeOrDie;

namespace {

// Bookmarks in ten-bookmark folders of ten-folder topics: 39,960 nodes.
constexpr int kBookmarks = 36'000;
constexpr int kActivityRecords = 25'000;
const QString kChrome = QStringLiteral("com.google.Chrome");
const QString kFullProfile = QStringLiteral("com.google.Chrome:Person 1");
const QString kEmptyProfile = QStringLiteral("com.google.Chrome:Work");

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A home with Chrome installed (with an icon) and two of its profiles: one
// holding the bookmarks, one empty. User defaults start read-only, welcome
// seen. The home stays the process's for its whole run.
struct Home {
    QTemporaryDir dir;

    Home()
    {
        qputenv("HOME", QFile::encodeName(dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral(".config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral(".local/share"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("usr/share"))));
        const QString icon = dir.filePath(QStringLiteral("chrome.png"));
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::red);
        image.save(icon);
        writeOrDie(dir.filePath(QStringLiteral("usr/share/applications/google-chrome.desktop")),
                   "[Desktop Entry]\nType=Application\nName=Google Chrome\nExec=/usr/bin/google-chrome %U\nIcon="
                       + QFile::encodeName(icon) + "\n");
        const QString chrome = dir.filePath(QStringLiteral(".config/google-chrome/"));
        writeOrDie(chrome + QStringLiteral("Local State"),
                   R"({"profile":{"info_cache":{"Default":{"name":"Person 1"},"Profile 1":{"name":"Work"}}}})");
        for (const QString &folder : {QStringLiteral("Default"), QStringLiteral("Profile 1")})
            writeOrDie(chrome + folder + QStringLiteral("/Bookmarks"), bench::kEmptyChromeBookmarks);
        ChromeParser(chrome + QStringLiteral("Default/Bookmarks")).write(bench::hubTree(kBookmarks, QStringLiteral("SET")));

        QSettings defaults = userDefaults();
        defaults.setValue(QString::fromLatin1(kSyncStateKey), qint64(SyncState::readOnly));
        defaults.setValue(TrayMenu::kHasSeenOnboardingKey, true);
    }

    QString hubPath() const { return dir.filePath(QStringLiteral("hub.sqlite")); }
};

Home &home()
{
    static Home made;
    return made;
}

// Times the passes the tray forces.
struct TimedTrigger : SyncTrigger {
    SyncTrigger *engine = nullptr;
    qint64 nanoseconds = 0;
    void triggerSync(const QStringList &changedPaths, bool forceImmediate) override
    {
        QElapsedTimer timer;
        timer.start();
        engine->triggerSync(changedPaths, forceImmediate);
        nanoseconds += timer.nsecsElapsed();
    }
};

// The program over the home's hub, its panel open (no tray host offscreen).
struct Program {
    PlovermantleApp app{std::make_unique<HubStore>(home().hubPath())};
    TimedTrigger trigger;

    Program()
    {
        app.start(nullptr);
        // The engine comes once the hub's records are read.
        while (!app.engine())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        settle();
        trigger.engine = app.engine();
        app.viewModel().setSyncEngine(&trigger);
    }
    ~Program() { app.viewModel().setSyncEngine(nullptr); }

    QCheckBox *toggle(const QString &configId)
    {
        TrayProfileRow *row = app.trayMenu().browserSections()->row(configId);
        if (!row || !row->toggle())
            qFatal("no toggle for %s", qPrintable(configId));
        return row->toggle();
    }

    // Switches the profile on or off as the user would, unless it is so already.
    void setProfile(const QString &configId, bool on)
    {
        if (toggle(configId)->isChecked() != on)
            toggle(configId)->click();
        settle();
    }

    // The bookmark window open beside the panel, showing a bookmark.
    void openBookmarks()
    {
        app.trayMenu().bookmarksButton()->click();
        settle();
        auto *view = qobject_cast<BookmarksTreeView *>(app.windows().windows(BookmarksTreeView::kWindowTitle).value(0));
        if (!view)
            qFatal("no bookmark window");
        const auto &nodes = view->model().filteredNodes();
        view->model().setSelectedId(nodes[nodes.size() / 2]->id);
        settle();
    }
};

// The log of 40,000 adds would drown the figures.
struct QuietLog {
    LogSink previous = setLogSink([](const QString &) {});
    ~QuietLog() { setLogSink(previous); }
};

// The hub filled from the full profile once: the first run's work.
void fillHubOnce()
{
    static bool filled = false;
    if (filled)
        return;
    Program program;
    program.setProfile(kFullProfile, true);
    filled = true;
}

// (a) The empty profile switched on (its first sync finds every bookmark
// to add) or off (its records go, the orphans are cleaned), the click
// handled and the panel and the window repainted.
void BM_ProfileToggle(benchmark::State &state, bool on)
{
    const QuietLog quiet;
    fillHubOnce();
    Program program;
    program.openBookmarks();
    qint64 passes = 0;
    qint64 handlers = 0;
    qint64 redraws = 0;
    for (auto _ : state) {
        state.PauseTiming();
        program.setProfile(kEmptyProfile, !on);
        program.trigger.nanoseconds = 0;
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        program.toggle(kEmptyProfile)->click();
        const qint64 handled = clock.nsecsElapsed();
        settle();
        handlers += handled;
        redraws += clock.nsecsElapsed() - handled;
        passes += program.trigger.nanoseconds;
    }
    // The click's handler is the save, the clean-up of orphans and the pass;
    // the redraw is the next turn of the event loop.
    const double iterations = double(state.iterations());
    state.counters["pass_ms"] = double(passes) / 1e6 / iterations;
    state.counters["before_pass_ms"] = double(handlers - passes) / 1e6 / iterations;
    state.counters["redraw_ms"] = double(redraws) / 1e6 / iterations;
    state.counters["records"] = double(program.app.viewModel().diffHistory().size());
    program.setProfile(kEmptyProfile, false);
}
BENCHMARK_CAPTURE(BM_ProfileToggle, on, true)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK_CAPTURE(BM_ProfileToggle, off, false)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

DiffRecord addRecord(int n, bool waiting)
{
    return DiffRecord{QUuid::createUuid(), QStringLiteral("Add: Bookmark %1").arg(n), {QStringLiteral("System")},
                      {kChrome}, {QStringLiteral("System")}, {QStringLiteral("Work")}, waiting, std::nullopt};
}

// (b) The activity list of 25,000 records in a panel-wide view: one more
// record found, or a change the list does not show (a state button).
void BM_ActivityList(benchmark::State &state, bool newRecord)
{
    QTemporaryDir dir;
    HubStore store(dir.filePath(QStringLiteral("hub.sqlite")));
    ModelContext context(store);
    WriteQueue writeQueue(createRunningApplications());
    AppViewModel viewModel(writeQueue);
    QList<DiffRecord> history;
    for (int n = 0; n < kActivityRecords; ++n)
        history << addRecord(n, n % 2 == 0);
    viewModel.setDiffHistory(history);
    TrayMenuActivityView view(viewModel, context);
    view.setFixedWidth(TrayMenu::kWidth);
    view.show();
    // The history's first addition builds its lookup index: a pass's work.
    int n = kActivityRecords;
    viewModel.addDiff(addRecord(n++, true));
    settle();
    for (auto _ : state) {
        if (newRecord)
            viewModel.addDiff(addRecord(n++, true));
        else
            viewModel.setSyncState(SyncState::readOnly);
        settle();
    }
}
BENCHMARK_CAPTURE(BM_ActivityList, new_record, true)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5);
BENCHMARK_CAPTURE(BM_ActivityList, state_button, false)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5);

// Notes the first paint of a widget.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(const QElapsedTimer &clock) : m_clock(clock) {}
    qint64 at = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && at < 0)
            at = m_clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer &m_clock;
};

// (c) A restart with the full profile on: the panel opened (at once, as no
// tray host runs offscreen), to its first paint (the time measured) and to
// the end of the first pass.
void BM_FirstPanelAfterRestart(benchmark::State &state)
{
    const QuietLog quiet;
    fillHubOnce();
    qint64 passEnded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<PlovermantleApp>(std::make_unique<HubStore>(home().hubPath()));
        QElapsedTimer clock;
        FirstPaint paint(clock);
        app->trayMenu().installEventFilter(&paint);
        state.ResumeTiming();
        clock.start();
        app->start(nullptr);
        while ((paint.at < 0 || app->viewModel().lastSyncTimes().isEmpty()) && clock.elapsed() < 60'000)
            settle();
        passEnded += clock.nsecsElapsed();
        state.SetIterationTime(double(paint.at) / 1e9);
        state.PauseTiming();
        app.reset();
        settle();
        state.ResumeTiming();
    }
    state.counters["pass_ended_ms"] = double(passEnded) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_FirstPanelAfterRestart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Before the application: Qt keeps the folders it read at its start.
    home();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
