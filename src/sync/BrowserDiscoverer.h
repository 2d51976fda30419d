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

    struct Discovery {
        // Safari's profiles, then the Chrome-family browsers in table order,
        // then Firefox's profiles.
        std::vector<DiscoveredProfile> profiles;
        // Whether Safari's bookmark file could be read as a property list
        // (which proves Full Disk Access).
        bool isSafariAccessGranted = false;
    };

    // Never fails: whatever cannot be read is left out.
    static Discovery discover();
    // The same with another platform's layout and application lookup.
    static Discovery discover(const BrowserLayout &layout, ApplicationLocator &locator);
};

} // namespace plovermantle
