#include "state/PendingChanges.h"

namespace plovermantle {

PendingChanges PendingChanges::of(const BrowserConfig &config, const QList<DiffRecord> &history)
{
    PendingChanges counts;
    for (const DiffRecord &record : history) {
        if (!record.isWaiting || !record.targetBundleIds.contains(config.bundleId)
            || !record.targetProfileNames.contains(config.profileName))
            continue;
        const QString &title = record.bookmarkTitle;
        if (title.startsWith(QLatin1String("Add:")))
            ++counts.additions;
        else if (title.startsWith(QLatin1String("Delete:")))
            ++counts.deletions;
        else if (title.startsWith(QLatin1String("Update:")))
            ++counts.updates;
    }
    return counts;
}

} // namespace plovermantle
