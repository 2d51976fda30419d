#pragma once

#include "store/ModelContext.h"

#include <QStringList>

namespace plovermantle::test {

// The titles of every bookmark and folder of the hub, sorted.
inline QStringList hubTitles(ModelContext &context)
{
    QStringList titles;
    for (const BookmarkNodePtr &node : context.fetchAll<BookmarkNode>())
        titles << node->title;
    titles.sort();
    return titles;
}

} // namespace plovermantle::test
