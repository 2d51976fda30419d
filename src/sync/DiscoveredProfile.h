#pragma once

#include <QString>

namespace plovermantle {

// One browser profile found on disk.
struct DiscoveredProfile {
    QString bundleId;
    QString browserName;
    QString profileName;
    QString bookmarkFilePath;
    QString appPath;

    bool operator==(const DiscoveredProfile &) const = default;
};

} // namespace plovermantle
