#pragma once

#include "sync/DiscoveredProfile.h"

#include <QString>
#include <vector>

namespace plovermantle {

struct BrowserLayout;
class ApplicationLocator;

// Finds the installed browsers' bookmark-bearing profiles in the home folder.
// Only reads: the small files that name profiles and Safari's bookmark file.
class BrowserDiscoverer {
public:
    BrowserDiscoverer() = delete;

    // Safari's profiles, then the Chrome-family browsers in table order, then
    // Firefox's profiles. Never fails: whatever cannot be read is left out.
    static std::vector<DiscoveredProfile> discover();
    // The same with another platform's layout and application lookup.
    static std::vector<DiscoveredProfile> discover(const BrowserLayout &layout, ApplicationLocator &locator);

    // Whether the last discover() could read Safari's bookmark file as a
    // property list (which proves Full Disk Access).
    static bool isSafariAccessGranted();

private:
    static bool s_safariAccessGranted;
};

} // namespace plovermantle
