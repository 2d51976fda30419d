#pragma once

#include "models/BookmarkNode.h"
#include "models/BookmarkNodeRecord.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace plovermantle {

// How the hub store keeps a profile's observed state: as the rows by which it
// differs from the hub's nodes of its set. A profile that holds what the hub
// holds (the usual case once it is synced) takes no row at all, and a load
// rebuilds the state from the hub's nodes it shares them with.
struct ObservedRow {
    // What the profile showed for the hub id; none: it lacks the hub's node.
    std::optional<BookmarkNodeRecord> record;
    bool operator==(const ObservedRow &) const = default;
};

// Hub id -> row.
using ObservedRows = QHash<QString, ObservedRow>;
// The rows stored since a state's rows were last stored together: hub id ->
// the row it has now, or none when it has none any more.
using ObservedEdits = QHash<QString, std::optional<ObservedRow>>;
// Hub id -> the hub's node of the set the rows are relative to.
using HubIndex = QHash<QString, const BookmarkNode *>;

namespace observed_rows {

// The row of `id` for the observed `state` against the hub's node of that id
// (none: the hub has no such node); none when the two agree.
std::optional<ObservedRow> rowFor(const QString &id, const NodeMap &state, const BookmarkNode *held);

// The ids whose row can differ between two observed states: those in only
// one of them, and those whose stored values differ.
QStringList differingIds(const NodeMap &before, const NodeMap &after);

// Every row of `state` against `hub`.
ObservedRows rowsFor(const NodeMap &state, const HubIndex &hub);
// How many rows that is, with `hub` given as the list of its nodes.
qsizetype rowCount(const NodeMap &state, const std::vector<const BookmarkNode *> &hub);

// `rows` with `edits` made.
void applyEdits(ObservedRows &rows, const ObservedEdits &edits);

// The observed state that `rows` and `hub` give; its nodes carry the set
// `setId` and the time they were rebuilt.
NodeMap stateFrom(const ObservedRows &rows, const HubIndex &hub, const std::optional<QString> &setId,
                  const QDateTime &rebuilt);

} // namespace observed_rows

} // namespace plovermantle
