#pragma once

#include "models/BookmarkNode.h"

#include <QHash>
#include <QString>

namespace plovermantle {

class ModelContext;

// The hub's records by id, for lookups made on every drawing (the bookmark
// window's profile statuses): one fetch for each revision of the store
// context's nodes instead of a scan of every record for each lookup.
class HubNodeIndex {
public:
    // The context's record with this id, or null. Throws Error when the
    // records can't be read.
    BookmarkNodePtr find(ModelContext &context, const QString &id);

private:
    const ModelContext *m_context = nullptr;
    quint64 m_revision = 0;
    bool m_valid = false;
    QHash<QString, BookmarkNodePtr> m_byId;
};

} // namespace plovermantle
