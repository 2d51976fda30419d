#pragma once

#include "models/BookmarkNode.h"

#include <QStringList>
#include <vector>

namespace plovermantle {
class ModelContext;
}

namespace plovermantle::test {

// Nodes as sorted lines "path id: title < parent path id" ("-" for none),
// hub ids without their set's prefix: a read and the hub compare as equal
// when they hold the same tree.
QStringList treeLines(const std::vector<BookmarkNode> &nodes);

// The same of every hub record the context holds.
QStringList hubTreeLines(ModelContext &context);

} // namespace plovermantle::test
