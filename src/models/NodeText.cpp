/*
 * Swaps each text field of a node or stored record for the shared TextPool's copy, with one pool
 * call per field; a record has no set id to share.
 */
#include "models/NodeText.h"

#include "base/TextPool.h"

namespace plovermantle {

void shareNodeText(BookmarkNode &node)
{
    TextPool &pool = TextPool::shared();
    pool.share(node.id);
    pool.share(node.title);
    pool.share(node.url);
    pool.share(node.parentId);
    pool.share(node.profileSetId);
}

void shareNodeText(BookmarkNodeRecord &record)
{
    TextPool &pool = TextPool::shared();
    pool.share(record.id);
    pool.share(record.title);
    pool.share(record.url);
    pool.share(record.parentId);
}

} // namespace plovermantle
