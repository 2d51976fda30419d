#pragma once

#include "models/BrowserConfig.h"

#include <QString>
#include <vector>

namespace plovermantle {

// The profiles of one browser, as the tray groups them.
struct BrowserSection {
    QString name;
    // Of the first profile; BundleIds::kSafari for an empty Safari section.
    QString bundleId;
    // In the order they were given.
    std::vector<BrowserConfigPtr> configs;
};

// One section per browser name, sorted by name. Where Safari can exist
// (`withSafari`), "Safari" is always among them, with or without profiles.
std::vector<BrowserSection> browserSections(const std::vector<BrowserConfigPtr> &configs, bool withSafari);

} // namespace plovermantle
