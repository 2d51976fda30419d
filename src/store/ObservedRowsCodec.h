#pragma once

#include "store/ObservedRows.h"

#include <QByteArray>
#include <QByteArrayView>

namespace plovermantle::observed_rows {

// A profile's rows as the hub store keeps them: one blob per profile, so
// that storing or dropping a state of tens of thousands of nodes is one
// statement. Texts are UTF-8 with their length in front, and a parent id
// that begins the node's own id (as a path id's parent does) is kept as
// that length only.

QByteArray encode(const ObservedRows &rows);
// The rows of a state kept whole: a row per node it holds.
QByteArray encodeWhole(const NodeMap &state);
QByteArray encode(const ObservedEdits &edits);

// Throw Error when `bytes` are not rows, or edits, in this form. The texts
// come from the process's TextPool.
ObservedRows decode(QByteArrayView bytes);
ObservedEdits decodeEdits(QByteArrayView bytes);

} // namespace plovermantle::observed_rows
