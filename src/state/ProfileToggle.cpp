/*
 * Switches a profile in or out of the selected profile set by editing its config in place, then
 * saves the store and, when there is an engine, asks it for a full pass. Switching off also clears
 * the profile's pending writes, its activity targets and the hub nodes left without an enabled
 * holder.
 */
#include "state/ProfileToggle.h"

#include "state/AppViewModel.h"
#include "state/BestEffortStore.h"
#include "sync/SyncTrigger.h"
#include "sync/WriteQueue.h"

namespace plovermantle {

bool ProfileToggle::isOn(const BrowserConfig &config, const AppViewModel &viewModel)
{
    return config.isEnabled && config.profileSetId == viewModel.selectedProfileSetId();
}

void ProfileToggle::change(BrowserConfig &config, bool on, AppViewModel &viewModel, ModelContext &context)
{
    if (on) {
        config.profileSetId = viewModel.selectedProfileSetId();
        config.isEnabled = true;
        viewModel.forgetProfile(config, true);
    } else {
        config.profileSetId.reset();
        config.isEnabled = false;
        viewModel.forgetProfile(config, false);
        viewModel.writeQueue().removePendingWrites(config.bookmarkFilePath);
        viewModel.removeDiffs(config.bundleId, config.profileName);
        // With no set selected, an empty id is passed.
        viewModel.cleanOrphanedNodes(viewModel.selectedProfileSetId().value_or(QString()));
    }
    saveBestEffort(context);
    if (SyncTrigger *engine = viewModel.syncEngine())
        engine->triggerSync({}, true);
}

} // namespace plovermantle
