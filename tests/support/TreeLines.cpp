/*
 * Turns bookmark nodes into sorted lines so that a tree read from a profile and the hub's records
 * compare with plain equality. hubTreeLines first copies every hub record out of the context.
 */
#include "TreeLines.h"

#include "models/Identifiers.h"
#include "store/ModelContext.h"

namespace plovermantle::test {

QStringList treeLines(const std::vector<BookmarkNode> &nodes)
{
    QStringList lines;
    for (const BookmarkNode &node : nodes)
        lines << stripProfileSetPrefix(node.id) + QStringLiteral(": ") + node.title + QStringLiteral(" < ")
                     + (node.parentId ? stripProfileSetPrefix(*node.parentId) : QStringLiteral("-"));
    // Sorting makes the result independent of the order the nodes came in.
    lines.sort();
    return lines;
}

QStringList hubTreeLines(ModelContext &context)
{
    std::vector<BookmarkNode> nodes;
    for (const BookmarkNodePtr &node : context.fetchAll<BookmarkNode>())
        nodes.push_back(*node);
    return treeLines(nodes);
}

} // namespace plovermantle::test
