/*
 * Computes, and undoes, a profile's rows against the hub. A row exists only where the observed
 * state and the hub's node of the same id disagree in the fields sameRecord compares. It holds
 * either the profile's values or, when empty, the fact that the profile lacks that node. rowsFor
 * and rowFor build rows, rowCount sizes them without building any, applyEdits merges stored edits
 * into rows, and stateFrom turns rows plus hub back into a state.
 */
#include "store/ObservedRows.h"

namespace plovermantle::observed_rows {

namespace {

// What a stored record holds of a node: no time, no set.
bool sameRecord(const BookmarkNode &a, const BookmarkNode &b)
{
    // Times and set ids are left out, so a state rebuilt with a fresh mtime still matches the hub
    // and takes no row.
    return a.title == b.title && a.url == b.url && a.type == b.type && a.parentId == b.parentId && a.index == b.index;
}

ObservedRow shown(const BookmarkNode &node)
{
    return ObservedRow{BookmarkNodeRecord::from(node)};
}

} // namespace

// There are four cases. Neither state nor hub holds the id: no row. Only the hub holds it: an
// empty row. Both hold it alike: no row. Otherwise: a row with the state's values.
std::optional<ObservedRow> rowFor(const QString &id, const NodeMap &state, const BookmarkNode *held)
{
    const auto seen = state.constFind(id);
    if (seen == state.cend())
        return held ? std::optional(ObservedRow{}) : std::nullopt;
    if (held && sameRecord(seen.value(), *held))
        return std::nullopt;
    return shown(seen.value());
}

QStringList differingIds(const NodeMap &before, const NodeMap &after)
{
    QStringList ids;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto old = before.constFind(it.key());
        // An id whose compared fields are equal in both is left out, even when its time or set
        // differs.
        if (old == before.cend() || !sameRecord(old.value(), it.value()))
            ids.append(it.key());
    }
    // Ids dropped from the state come after every new or changed one.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            ids.append(it.key());
    }
    return ids;
}

ObservedRows rowsFor(const NodeMap &state, const HubIndex &hub)
{
    ObservedRows rows;
    for (auto it = state.cbegin(); it != state.cend(); ++it) {
        const auto held = hub.constFind(it.key());
        if (held == hub.cend() || !sameRecord(it.value(), *held.value()))
            rows.insert(it.key(), shown(it.value()));
    }
    for (auto it = hub.cbegin(); it != hub.cend(); ++it) {
        if (!state.contains(it.key()))
            rows.insert(it.key(), ObservedRow{});
    }
    return rows;
}

qsizetype rowCount(const NodeMap &state, const std::vector<const BookmarkNode *> &hub)
{
    // A row for each node of the hub the state lacks or holds otherwise, and
    // for each node of the state the hub lacks: the state's nodes found in
    // the hub tell both.
    qsizetype found = 0;
    qsizetype differing = 0;
    for (const BookmarkNode *node : hub) {
        const auto seen = state.constFind(node->id);
        if (seen == state.cend())
            continue;
        ++found;
        differing += sameRecord(seen.value(), *node) ? 0 : 1;
    }
    // Example: the hub holds A, B and C, and the state holds A alike, B altered and D. Then found
    // is 2 and differing is 1, giving (3 − 2) + 1 + (3 − 2) = 3 rows, for C, B and D. The count
    // assumes the hub list holds each id once.
    return (qsizetype(hub.size()) - found) + differing + (state.size() - found);
}

void applyEdits(ObservedRows &rows, const ObservedEdits &edits)
{
    for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
        // An edit holding a row replaces the stored row. One holding none drops it, so the id
        // falls back to the hub's node.
        if (it.value())
            rows.insert(it.key(), *it.value());
        else
            rows.remove(it.key());
    }
}

NodeMap stateFrom(const ObservedRows &rows, const HubIndex &hub, const std::optional<QString> &setId,
                  const QDateTime &rebuilt)
{
    NodeMap state;
    state.reserve(hub.size() + rows.size());
    for (auto it = hub.cbegin(); it != hub.cend(); ++it) {
        // A row overrides the hub node of its id, and so does an empty row, which leaves the id
        // out of the state altogether.
        if (rows.contains(it.key()))
            continue;
        BookmarkNode &node = *state.insert(it.key(), *it.value());
        node.mtime = rebuilt;
        node.profileSetId = setId;
    }
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        // An empty row stands for a hub node the profile lacks. That node was skipped above, so
        // the id stays absent.
        if (!it->record)
            continue;
        const BookmarkNodeRecord &record = *it->record;
        // A record with no index becomes a node at index 0.
        state.insert(it.key(), BookmarkNode{it.key(), record.title, record.url, record.type, record.parentId, rebuilt,
                                            setId, record.index.value_or(0)});
    }
    return state;
}

} // namespace plovermantle::observed_rows
