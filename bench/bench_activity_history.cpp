#include "platform/linux/ProcRunningApplications.h"
#include "platform/RunningApplications.h"
#include "state/AppViewModel.h"
#include "sync/WriteQueue.h"

#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace plovermantle;

namespace {

DiffRecord addRecord(int i, const QString &bundleId)
{
    return DiffRecord{QUuid::createUuid(), QString("Add: bookmark %1").arg(i), {"System"}, {bundleId},
                      {"System"}, {"Default"}, true, QString("S")};
}

// One pass that finds `range(0)` new bookmarks for each of three profiles,
// then the same pass again while the writes wait (all repeats).
void BM_AddDiffPass(benchmark::State &state)
{
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    const int count = int(state.range(0));
    const QStringList browsers{"com.google.Chrome", "org.mozilla.firefox", "com.brave.Browser"};
    WriteQueue writeQueue(createRunningApplications());
    for (auto _ : state) {
        AppViewModel viewModel(writeQueue);
        for (int pass = 0; pass < 2; ++pass)
            for (const auto &browser : browsers)
                for (int i = 0; i < count; ++i)
                    viewModel.addDiff(addRecord(i, browser));
        benchmark::DoNotOptimize(viewModel.diffHistory().size());
    }
    state.SetItemsProcessed(state.iterations() * count * 6);
}
BENCHMARK(BM_AddDiffPass)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One look at the running applications, as each poll and flush makes it.
void BM_ProcScan(benchmark::State &state)
{
    ProcRunningApplications applications;
    for (auto _ : state)
        benchmark::DoNotOptimize(applications.runningBundleIds());
}
BENCHMARK(BM_ProcScan)->Unit(benchmark::kMicrosecond);

} // namespace
