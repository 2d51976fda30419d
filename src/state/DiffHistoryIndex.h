#pragma once

#include "models/DiffRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace plovermantle {

// What adding to the activity history looks up on every call, so a pass that
// records thousands of differences stays linear: how many records share a
// duplicate key (title, set of sources, set of targets), and where the first
// waiting "Reorder" is. Kept in step by the adding code; any other change of
// the history invalidates it and the next update() rebuilds it.
class DiffHistoryIndex {
public:
    static bool isWaitingReorder(const DiffRecord &record);

    void invalidate() { m_valid = false; }
    // Rebuilds from `history` (newest first) unless in step with it.
    void update(const QList<DiffRecord> &history);
    // Records were removed from `history`, or their waiting flags changed,
    // and their keys were removed or replaced through removeKey and addKey:
    // finds the first waiting "Reorder" again.
    void historyEdited(const QList<DiffRecord> &history);

    bool containsKeyOf(const DiffRecord &record) const;
    void addKey(const DiffRecord &record);
    void removeKey(const DiffRecord &record);

    // Position in `history` of its first waiting "Reorder", or -1.
    qsizetype firstWaitingReorder(const QList<DiffRecord> &history) const;
    // `history` gained the record at its head.
    void headInserted(const QList<DiffRecord> &history);
    // The first waiting "Reorder" was removed from `position` of `history`.
    void firstWaitingReorderRemoved(const QList<DiffRecord> &history, qsizetype position);

private:
    struct Key {
        QString title;
        QStringList sources;
        QStringList targets;
        bool operator==(const Key &) const = default;
        friend size_t qHash(const Key &key, size_t seed) { return qHashMulti(seed, key.title, key.sources, key.targets); }
    };
    static Key keyOf(const DiffRecord &record);
    void findWaitingReorderFrom(const QList<DiffRecord> &history, qsizetype position);

    QHash<Key, int> m_keyCounts;
    // Counted from the oldest record, which insertions at the head leave
    // unchanged; -1 when there is none.
    qsizetype m_reorderFromOldest = -1;
    bool m_valid = false;
};

} // namespace plovermantle
