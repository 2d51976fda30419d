/*
 * Edits the activity history while keeping m_diffIndex in step with it. Before a record's targets
 * change, its key leaves the index, and the key goes back afterwards. Structural edits are
 * reported to the index through headInserted, historyEdited or firstWaitingReorderRemoved. There
 * is at most one waiting "Reorder" record that the code merges into, the first one the index
 * finds. Reorders merge into it, while any other change for a browser withdraws that browser from
 * it. Listeners are told through announceDiffHistory, mostly only when something actually changed.
 */
#include "state/AppViewModel.h"

#include <QSet>

#include <algorithm>

namespace plovermantle {

namespace {

// Title of the reorder records, which merge with one another instead of piling up.
const QString kReorderTitle = QStringLiteral("Reorder");

// Gives `record` the lists of `other` that it equals.
void shareLists(DiffRecord &record, const DiffRecord &other)
{
    // Assigning a list that is already equal makes the two implicitly shared QLists point at one
    // buffer, so the contents stay the same and memory is shared.
    for (auto list : {&DiffRecord::sourceBundleIds, &DiffRecord::targetBundleIds, &DiffRecord::sourceProfileNames,
                      &DiffRecord::targetProfileNames}) {
        if (record.*list == other.*list)
            record.*list = other.*list;
    }
}

// A title without its change prefixes, wherever they stand.
QString cancelKey(QString title)
{
    // Removes every occurrence, wherever it stands: "Update: Add: Foo" and "Delete: Foo" both
    // become "Foo".
    return title.remove(QStringLiteral("Add: ")).remove(QStringLiteral("Update: ")).remove(QStringLiteral("Delete: "));
}

} // namespace

void AppViewModel::announceDiffHistory()
{
    emit diffHistoryChanged();
    emit changed();
}

void AppViewModel::addDiff(DiffRecord record)
{
    // Records whose title begins with "System:" never enter the history.
    if (record.bookmarkTitle.startsWith(QLatin1String("System:")))
        return;
    // Brings the index up to date first, since setDiffHistory may have replaced the list behind
    // it.
    m_diffIndex.update(m_diffHistory);

    if (record.bookmarkTitle == kReorderTitle) {
        // Merges into the first waiting reorder. If it targets [A] and the record targets [A, B]
        // with profiles [p, q], it gains B with q.
        if (const qsizetype position = m_diffIndex.firstWaitingReorder(m_diffHistory); position >= 0) {
            DiffRecord &waiting = m_diffHistory[position];
            // The key covers the target sets, so it leaves the index before the edit and returns
            // after it.
            m_diffIndex.removeKey(waiting);
            bool merged = false;
            for (qsizetype i = 0; i < record.targetBundleIds.size(); ++i) {
                // One entry per browser: a second profile of it adds nothing.
                if (waiting.targetBundleIds.contains(record.targetBundleIds[i]))
                    continue;
                waiting.targetBundleIds.append(record.targetBundleIds[i]);
                // value(i) gives an empty name when the record carries fewer profile names than
                // browsers.
                waiting.targetProfileNames.append(record.targetProfileNames.value(i));
                merged = true;
            }
            m_diffIndex.addKey(waiting);
            if (merged)
                announceDiffHistory();
            // Returns even when nothing merged, because those browsers already wait for a reorder.
            return;
        }
    }

    bool changed = false;
    // Each browser this change targets leaves the waiting reorder, since its own write supersedes
    // the reorder.
    if (record.bookmarkTitle != kReorderTitle) {
        for (const auto &bundleId : std::as_const(record.targetBundleIds))
            changed |= withdrawFromWaitingReorder(bundleId);
    }
    // A record whose key is already held is dropped. Any withdrawal done above still stands and is
    // announced.
    if (!m_diffIndex.containsKeyOf(record)) {
        // A pass records thousands of differences for the same profiles:
        // their lists share one copy.
        if (!m_diffHistory.isEmpty())
            shareLists(record, m_diffHistory.first());
        // The history is kept newest first, so the record goes to the head, and headInserted
        // shifts the index.
        m_diffHistory.prepend(std::move(record));
        m_diffIndex.headInserted(m_diffHistory);
        changed = true;
    }
    if (changed)
        announceDiffHistory();
}

// A change of its own for a browser supersedes a pending reorder of it.
bool AppViewModel::withdrawFromWaitingReorder(const QString &bundleId)
{
    // A waiting reorder targeting [A, B] loses A and keeps [B]. Withdrawing B afterwards removes
    // the record entirely.
    const qsizetype position = m_diffIndex.firstWaitingReorder(m_diffHistory);
    if (position < 0)
        return false;
    DiffRecord &waiting = m_diffHistory[position];
    const qsizetype target = waiting.targetBundleIds.indexOf(bundleId);
    if (target < 0)
        return false;
    m_diffIndex.removeKey(waiting);
    waiting.targetBundleIds.removeAt(target);
    // The names list may be shorter than the bundle id list, so a name is removed only where one
    // exists.
    if (target < waiting.targetProfileNames.size())
        waiting.targetProfileNames.removeAt(target);
    if (waiting.targetBundleIds.isEmpty()) {
        m_diffHistory.removeAt(position);
        m_diffIndex.firstWaitingReorderRemoved(m_diffHistory, position);
    } else {
        m_diffIndex.addKey(waiting);
    }
    return true;
}

void AppViewModel::markBrowserSynced(const QString &bundleId)
{
    const auto targets = [&](const DiffRecord &record) { return record.targetBundleIds.contains(bundleId); };
    const auto firstTarget = std::find_if(m_diffHistory.cbegin(), m_diffHistory.cend(), targets);
    // Returns silently when no record targets the browser. Otherwise it announces even when every
    // such record had already finished.
    if (firstTarget == m_diffHistory.cend())
        return;
    // The views share the history: it is copied only when a record changes.
    if (std::any_of(firstTarget, m_diffHistory.cend(),
                    [&](const DiffRecord &record) { return record.isWaiting && targets(record); })) {
        // Clears the flag on every record that targets the browser, finished ones included, which
        // changes nothing for them.
        for (DiffRecord &record : m_diffHistory) {
            if (targets(record))
                record.isWaiting = false;
        }
        m_diffIndex.historyEdited(m_diffHistory);
    }
    announceDiffHistory();
}

// Removes a profile as a target by matching the bundle id and the profile name at the same index.
void AppViewModel::removeDiffs(const QString &bundleId, const QString &profileName)
{
    const auto isTheProfile = [&](const DiffRecord &record, qsizetype i) {
        return record.targetBundleIds[i] == bundleId && i < record.targetProfileNames.size()
               && record.targetProfileNames[i] == profileName;
    };
    const auto targets = [&](const DiffRecord &record) {
        for (qsizetype i = 0; i < record.targetBundleIds.size(); ++i) {
            if (isTheProfile(record, i))
                return true;
        }
        return false;
    };
    // Records already without any targets also count as changes, and they are dropped below.
    const auto changes = [&](const DiffRecord &record) { return record.targetBundleIds.isEmpty() || targets(record); };
    // Returns before copying anything when no record needs a change.
    if (std::none_of(m_diffHistory.cbegin(), m_diffHistory.cend(), changes))
        return;

    // The views share the history: the records left are copied once into a
    // history of their own, and only those that target the profile change.
    QList<DiffRecord> kept;
    kept.reserve(m_diffHistory.size());
    for (const DiffRecord &record : std::as_const(m_diffHistory)) {
        if (!changes(record)) {
            kept.append(record);
            continue;
        }
        // Removes the old key from the index before the record's targets change.
        m_diffIndex.removeKey(record);
        DiffRecord changed = record;
        changed.targetBundleIds.clear();
        changed.targetProfileNames.clear();
        // For example, targets [A, A, B] with names [p, q, r], after removing A with q, leave [A,
        // B] with [p, r].
        for (qsizetype i = 0; i < record.targetBundleIds.size(); ++i) {
            if (isTheProfile(record, i))
                continue;
            changed.targetBundleIds.append(record.targetBundleIds[i]);
            if (i < record.targetProfileNames.size())
                changed.targetProfileNames.append(record.targetProfileNames[i]);
        }
        // A record left with no targets is not kept, and its key stays out of the index.
        if (changed.targetBundleIds.isEmpty())
            continue;
        m_diffIndex.addKey(changed);
        kept.append(std::move(changed));
    }
    m_diffHistory = std::move(kept);
    // The list was rebuilt, so the index re-reads the whole history.
    m_diffIndex.historyEdited(m_diffHistory);
    announceDiffHistory();
}

void AppViewModel::cancelPendingDiffs(const QString &title, const std::optional<QString> &bundleId)
{
    cancelPendingDiffs(QStringList{title}, bundleId);
}

void AppViewModel::cancelPendingDiffs(const QStringList &titles, const std::optional<QString> &bundleId)
{
    // An empty list cancels nothing and emits nothing.
    if (titles.isEmpty())
        return;
    QSet<QString> keys;
    keys.reserve(titles.size());
    for (const QString &title : titles)
        keys.insert(cancelKey(title));
    // Removes only waiting records whose cancel key matches, for example "Add: Foo" against the
    // title "Update: Foo". With a bundleId, only records that target that browser go; without one,
    // records for any browser go.
    const qsizetype removed = m_diffHistory.removeIf([&](const DiffRecord &record) {
        const bool cancelled = record.isWaiting && (!bundleId || record.targetBundleIds.contains(*bundleId))
                               && keys.contains(cancelKey(record.bookmarkTitle));
        if (cancelled)
            m_diffIndex.removeKey(record);
        return cancelled;
    });
    // Nothing matched, so the index and the listeners are left untouched.
    if (removed == 0)
        return;
    m_diffIndex.historyEdited(m_diffHistory);
    announceDiffHistory();
}

} // namespace plovermantle
