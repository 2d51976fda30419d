#pragma once

#include "models/BookmarkNode.h"

#include <QHash>
#include <QString>
#include <vector>

namespace plovermantle {

// Once a queued write is in place the file holds the nodes written, at the
// positions the writer gives them; that, not the tree read before the write,
// is what the profile has seen. Otherwise a bookmark the write brought in and
// the user then deletes in that browser would not count as deleted, and would
// be written back. The writes of one pass that write the same nodes share
// this state.
struct WrittenState {
    NodeMap nodes;

    // `written` as its format keeps it: the nodes `writable` holds, each
    // group of siblings in the writer's order (index, then the given order)
    // and numbered from 0 as a read numbers them.
    WrittenState(const QHash<QString, const BookmarkNode *> &writable, const std::vector<BookmarkNode> &written);
};

} // namespace plovermantle
