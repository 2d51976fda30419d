#pragma once

#include "models/BookmarkNode.h"
#include "models/BookmarkNodeRecord.h"

#include <QString>

namespace plovermantle {

// Gives the texts of a run of records (ids, title, address, parent, set)
// the process-wide TextPool's copies, so that the hub, the reads and the
// observed states that hold the same node hold its texts once. Records come
// in reading order, where siblings follow each other: a parent or set text
// equal to the one before is taken from there instead of being looked up.
class NodeTextSharing {
public:
    void share(BookmarkNode &node);
    void share(BookmarkNodeRecord &record);

private:
    struct Repeat {
        QString given;
        QString shared;
    };
    // The texts a node and a stored record have alike.
    template<class Record>
    void shareTexts(Record &record);
    void shareRepeated(std::optional<QString> &text, Repeat &last);

    Repeat m_parent;
    Repeat m_set;
};

} // namespace plovermantle
