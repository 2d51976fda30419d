/*
 * Shares node and record texts through the TextPool, looking up parent and set texts only when
 * they differ from the previous record's.
 */
#include "models/NodeTextSharing.h"

#include "base/TextPool.h"

namespace plovermantle {

template<class Record>
void NodeTextSharing::shareTexts(Record &record)
{
    TextPool &pool = TextPool::shared();
    pool.share(record.id);
    pool.share(record.title);
    pool.share(record.url);
    shareRepeated(record.parentId, m_parent);
}

void NodeTextSharing::share(BookmarkNode &node)
{
    shareTexts(node);
    shareRepeated(node.profileSetId, m_set);
}

void NodeTextSharing::share(BookmarkNodeRecord &record)
{
    shareTexts(record);
}

void NodeTextSharing::shareRepeated(std::optional<QString> &text, Repeat &last)
{
    if (!text)
        return;
    // isSharedWith spots the same data cheaply; equal text held in separate data still matches and
    // is swapped for the pooled copy.
    if (text->isSharedWith(last.given) || *text == last.given) {
        *text = last.shared;
        return;
    }
    last.given = *text;
    TextPool::shared().share(*text);
    last.shared = *text;
}

} // namespace plovermantle
