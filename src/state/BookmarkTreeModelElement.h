#pragma once

#include "models/BookmarkType.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace plovermantle {

// One node of the bookmark browser's tree, as shown. `id` is a hub id when
// one profile set is shown and a path id when all sets are merged.
struct BookmarkTreeModelElement {
    QString id;
    QString title;
    std::optional<QString> url;
    BookmarkType type = BookmarkType::leaf;
    QDateTime mtime;
    std::optional<QString> parentId;
    int index = 0;
    // Absent for a bookmark; for a folder its children in sibling order,
    // empty when none of them is in the shown set.
    std::optional<std::vector<BookmarkTreeModelElement>> children;

    bool isFolder() const { return type == BookmarkType::folder; }
};

} // namespace plovermantle
