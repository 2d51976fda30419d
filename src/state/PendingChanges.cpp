/*
 * Counts, per (bundle id, profile name), the waiting activity records whose titles start with
 * "Add:", "Delete:" or "Update:", in one pass over the history; the per-profile of() looks its
 * profile up in that table and gets zero counts when the profile is absent.
 */
#include "state/PendingChanges.h"

namespace plovermantle {

PendingChanges PendingChanges::of(const BrowserConfig &config, const QList<DiffRecord> &history)
{
    return of(config, byProfile(history));
}

PendingChanges PendingChanges::of(const BrowserConfig &config, const ByProfile &counts)
{
    return counts.value({config.bundleId, config.profileName});
}

PendingChanges::ByProfile PendingChanges::byProfile(const QList<DiffRecord> &history)
{
    ByProfile counts;
    for (const DiffRecord &record : history) {
        if (!record.isWaiting)
            continue;
        const QString &title = record.bookmarkTitle;
        // A pointer to the counter to increment, so one loop serves all three kinds; titles with
        // none of the prefixes are skipped.
        int PendingChanges::*kind = nullptr;
        if (title.startsWith(QLatin1String("Add:")))
            kind = &PendingChanges::additions;
        else if (title.startsWith(QLatin1String("Delete:")))
            kind = &PendingChanges::deletions;
        else if (title.startsWith(QLatin1String("Update:")))
            kind = &PendingChanges::updates;
        else
            continue;
        // Every pairing of a target browser with a target name, each once:
        // the lists name the profile each on its own.
        const QStringList &bundleIds = record.targetBundleIds;
        const QStringList &names = record.targetProfileNames;
        for (qsizetype b = 0; b < bundleIds.size(); ++b) {
            // An earlier equal entry means this value was already counted: for bundle ids [a, b,
            // a] and names [x, x], only (a, x) and (b, x) are counted, once each.
            if (bundleIds.indexOf(bundleIds[b]) < b)
                continue;
            for (qsizetype n = 0; n < names.size(); ++n) {
                if (names.indexOf(names[n]) == n)
                    ++(counts[{bundleIds[b], names[n]}].*kind);
            }
        }
    }
    return counts;
}

} // namespace plovermantle
