#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace plovermantle {

// One entry of the activity history, kept in memory only. The profile-name
// lists run position for position with their bundle-id lists.
struct DiffRecord {
    QUuid id = QUuid::createUuid();
    QString bookmarkTitle;
    QStringList sourceBundleIds;
    QStringList targetBundleIds;
    QStringList sourceProfileNames;
    QStringList targetProfileNames;
    bool isWaiting = true;
    std::optional<QString> profileSetId;

    bool operator==(const DiffRecord &) const = default;
};

} // namespace plovermantle
