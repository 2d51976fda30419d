/*
 * Keeps, for a newest-first history, a count per duplicate key and where the first waiting
 * "Reorder" lies. update() rebuilds both only after invalidate(); between rebuilds the adding code
 * keeps them current through addKey, removeKey, headInserted and the removal hooks, so no call
 * rescans the whole history. The "Reorder" position is stored counted from the oldest record, so
 * inserting at the head doesn't move it.
 */
#include "state/DiffHistoryIndex.h"

namespace plovermantle {

namespace {

QStringList asSet(QStringList list)
{
    // A list of one shares the record's own; sorting would copy it.
    if (list.size() > 1) {
        list.sort();
        list.removeDuplicates();
    }
    return list;
}

} // namespace

bool DiffHistoryIndex::isWaitingReorder(const DiffRecord &record)
{
    return record.isWaiting && record.bookmarkTitle == QLatin1String("Reorder");
}

DiffHistoryIndex::Key DiffHistoryIndex::keyOf(const DiffRecord &record)
{
    return {record.bookmarkTitle, asSet(record.sourceBundleIds), asSet(record.targetBundleIds)};
}

void DiffHistoryIndex::update(const QList<DiffRecord> &history)
{
    if (m_valid)
        return;
    m_keyCounts.clear();
    for (const auto &record : history)
        addKey(record);
    findWaitingReorderFrom(history, 0);
    m_valid = true;
}

void DiffHistoryIndex::historyEdited(const QList<DiffRecord> &history)
{
    if (m_valid)
        findWaitingReorderFrom(history, 0);
}

bool DiffHistoryIndex::containsKeyOf(const DiffRecord &record) const
{
    return m_keyCounts.contains(keyOf(record));
}

void DiffHistoryIndex::addKey(const DiffRecord &record)
{
    ++m_keyCounts[keyOf(record)];
}

void DiffHistoryIndex::removeKey(const DiffRecord &record)
{
    const auto found = m_keyCounts.find(keyOf(record));
    // An unknown key is ignored; a count reaching zero removes the entry, so containsKeyOf turns
    // false once no record holds the key.
    if (found != m_keyCounts.end() && --found.value() == 0)
        m_keyCounts.erase(found);
}

qsizetype DiffHistoryIndex::firstWaitingReorder(const QList<DiffRecord> &history) const
{
    // Turns the stored offset back into a position: with 5 records and an offset of 1 from the
    // oldest, the position is 5 - 1 - 1 = 3.
    return m_reorderFromOldest < 0 ? -1 : history.size() - 1 - m_reorderFromOldest;
}

void DiffHistoryIndex::headInserted(const QList<DiffRecord> &history)
{
    addKey(history.first());
    if (isWaitingReorder(history.first()))
        m_reorderFromOldest = history.size() - 1;
}

void DiffHistoryIndex::firstWaitingReorderRemoved(const QList<DiffRecord> &history, qsizetype position)
{
    // Every record before `position` is newer and was no waiting "Reorder".
    findWaitingReorderFrom(history, position);
}

void DiffHistoryIndex::findWaitingReorderFrom(const QList<DiffRecord> &history, qsizetype position)
{
    m_reorderFromOldest = -1;
    for (qsizetype i = position; i < history.size(); ++i) {
        if (isWaitingReorder(history[i])) {
            m_reorderFromOldest = history.size() - 1 - i;
            return;
        }
    }
}

} // namespace plovermantle
