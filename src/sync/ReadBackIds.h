#pragma once

#include "models/BookmarkNode.h"

#include <QHash>
#include <QString>
#include <vector>

namespace plovermantle {

// The ids a read gives a profile set's hub nodes once a writer has put their
// tree into a file. The hub must hold exactly those, or every profile written
// from it would differ from it at its next read.
class ReadBackIds {
public:
    // Whether each id's own key may be taken as its node's: true for ids a
    // read gave, false once records moved into another folder keep ids of
    // their old place.
    enum class Keys { asRead, moved };

    // For the nodes whose id that changes: old hub id to new. Sibling order
    // is taken as it is; nodes out of reach of a root keep their ids.
    static QHash<QString, QString> of(const std::vector<BookmarkNodePtr> &nodes, const QString &setId,
                                      Keys keys = Keys::asRead);
};

} // namespace plovermantle
