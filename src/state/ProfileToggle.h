#pragma once

#include "models/BrowserConfig.h"

namespace plovermantle {

class AppViewModel;
class ModelContext;

// Switching a profile into the selected profile set, or out of syncing, from
// the tray. Main thread only.
class ProfileToggle {
public:
    ProfileToggle() = delete;

    // On when the profile is enabled and belongs to the selected set (no set
    // while none is selected).
    static bool isOn(const BrowserConfig &config, const AppViewModel &viewModel);

    // `config` is a record of `context`. Switching on joins the selected set
    // and forgets what was synced before, so the next pass imports the
    // profile whole. Switching off also drops the profile's pending writes,
    // takes it out of the activity targets and deletes the hub nodes of the
    // selected set that no enabled profile still holds. Either way the store
    // is saved (a failed save leaves the changes for the next one) and, with
    // an engine, a full pass starts at once (its result is applied when it
    // is done).
    static void change(BrowserConfig &config, bool on, AppViewModel &viewModel, ModelContext &context);
};

} // namespace plovermantle
