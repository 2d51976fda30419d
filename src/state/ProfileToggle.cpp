#include "state/ProfileToggle.h"

#include "state/AppViewModel.h"
#include "state/BestEffortStore.h"
#include "sync/SyncTrigger.h"
#include "sync/WriteQueue.h"

namespace plovermantle {

namespace {

void forgetLatestNodes(const BrowserConfig &config, AppViewModel &viewModel)
{
    QHash<QString, AppViewModel::NodeMap> latestNodes = viewModel.latestBrowserNodes();
    latestNodes.remove(config.id);
    viewModel.setLatestBrowserNodes(std::move(latestNodes));
}

} // namespace

bool ProfileToggle::isOn(const BrowserConfig &config, const AppViewModel &viewModel)
{
    return config.isEnabled && config.profileSetId == viewModel.selectedProfileSetId();
}

void ProfileToggle::change(BrowserConfig &config, bool on, AppViewModel &viewModel, ModelContext &context)
{
    if (on) {
        config.profileSetId = viewModel.selectedProfileSetId();
        config.isEnabled = true;
        config.lastSyncTime.reset();
        config.observedStateData.reset();
        QHash<QString, QDateTime> syncTimes = viewModel.lastSyncTimes();
        syncTimes.remove(config.id);
        viewModel.setLastSyncTimes(std::move(syncTimes));
        forgetLatestNodes(config, viewModel);
    } else {
        config.profileSetId.reset();
        config.isEnabled = false;
        config.lastSyncTime.reset();
        config.observedStateData.reset();
        forgetLatestNodes(config, viewModel);
        viewModel.writeQueue().removePendingWrites(config.bookmarkFilePath);
        viewModel.removeDiffs(config.bundleId, config.profileName);
        viewModel.cleanOrphanedNodes(viewModel.selectedProfileSetId().value_or(QString()));
    }
    saveBestEffort(context);
    if (SyncTrigger *engine = viewModel.syncEngine())
        engine->triggerSync({}, true);
}

} // namespace plovermantle
