#pragma once

#include "models/BookmarkNode.h"
#include "models/SyncModels.h"

namespace plovermantle {

// Gives the record's texts (ids, title, address, set) the process-wide
// TextPool's copies, so that the hub, the reads and the observed states that
// hold the same node hold its texts once.
void shareNodeText(BookmarkNode &node);
void shareNodeText(BookmarkNodeRecord &record);

} // namespace plovermantle
