#pragma once

#include "models/BookmarkNode.h"

#include <QHash>
#include <QString>

namespace plovermantle {

// Id -> node of a list of nodes (or of things `nodeOf` turns into nodes);
// for repeated ids the first one met stands.
template <class Nodes, class NodeOf>
QHash<QString, const BookmarkNode *> firstById(const Nodes &nodes, NodeOf &&nodeOf)
{
    QHash<QString, const BookmarkNode *> map;
    map.reserve(qsizetype(nodes.size()));
    for (auto it = nodes.crbegin(); it != nodes.crend(); ++it) {
        const BookmarkNode *node = nodeOf(*it);
        map.insert(node->id, node);
    }
    return map;
}

} // namespace plovermantle
