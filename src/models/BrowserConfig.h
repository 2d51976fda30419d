#pragma once

#include <QByteArray>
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
    // JSON of the browser tree seen at the last pass (see encodeObservedState).
    std::optional<QByteArray> observedStateData;

    bool operator==(const BrowserConfig &) const = default;
};

using BrowserConfigPtr = std::shared_ptr<BrowserConfig>;

} // namespace plovermantle
