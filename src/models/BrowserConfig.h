#pragma once

#include "models/BookmarkNode.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

namespace plovermantle {

// One discovered browser profile with its sync settings and bookkeeping.
// `id` is `bundleId` + ":" + `profileName`.
struct BrowserConfig {
    QString id;
    QString bundleId;
    QString browserName;
    QString profileName;
    QString bookmarkFilePath;
    bool isEnabled = false;
    std::optional<QString> profileSetId;
    std::optional<QDateTime> lastSyncTime;
    // The browser's tree as it was seen at the last pass (its observed
    // state): hub id -> node as read.
    std::optional<NodeMap> observedStateData;

    bool operator==(const BrowserConfig &) const = default;
};

using BrowserConfigPtr = std::shared_ptr<BrowserConfig>;

} // namespace plovermantle
